// `kelvoran --check`: what the site file (or the host defaults) describes, in words, with a
// warning for each thing that is accepted but likely wrong: connections with no shell to log
// in, a utmp file that is not there, a program or PATH on a drive that is not mapped, a
// workstation whose connection has no user, no session that is this workstation's, and station
// files of the words that a run would not find or whose lines cannot describe a station.
#pragma once

#include <string>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/sessions.h"
#include "platform/host/site/station_words.h"

namespace kelvoran::host {

/// What the check found: the report (lines ending in a line feed) and the number of warnings
/// in it.
struct SiteCheck {
  std::string report;
  int warnings = 0;
};

/// Describes a loaded configuration: `siteName` is the site file it came from (empty for the
/// host defaults). The drives and their host folders, the current directory, the program's
/// path and the DOS PATH pieces, each with whether it exists; with the sessions (`sessions`, as
/// their load found them), the source's own check lines (SourceInterface::checkLines) and what
/// a run would say when no session is the workstation's as a warning; the workstation and its
/// connection; the connections of each user. The server must already hold
/// the sessions when the configuration uses them. The count of warnings is not written yet
/// (EndSiteCheck).
SiteCheck CheckSite(const HostConfig& config, const std::string& siteName,
                    const LoadedSessions* sessions = nullptr);

/// Adds what a run would make of each F word's station file: a line for a file it finds, and a
/// warning for a name it refuses (a wildcard) or would not find, with why (a drive that is not
/// mapped, a folder, a missing folder or file, and the backslashes a shell drops from a word that
/// is not quoted); for a file it finds, a warning for a read that fails and for each of its
/// first lines that cannot describe a station, with the line's number, then the count of the
/// others.
void DescribeStationWords(const HostConfig& config,
                          const std::vector<StationWordFinding>& stationWords, SiteCheck& check);

/// Ends the report with the count of its warnings: "no warnings", "1 warning", "3 warnings".
void EndSiteCheck(SiteCheck& check);

}  // namespace kelvoran::host
