// `kelvoran --check`: what the site file (or the host defaults) describes, in words, with a
// warning for each thing that is accepted but likely wrong: connections with no shell to log
// in, a utmp file that is not there, a program or PATH on a drive that is not mapped, a
// workstation whose connection has no user.
#pragma once

#include <string>

#include "platform/host/services/host_config.h"

namespace kelvoran::host {

/// What the check found: the report (lines ending in a line feed) and the number of warnings
/// in it.
struct SiteCheck {
  std::string report;
  int warnings = 0;
};

/// Describes a loaded configuration: `siteName` is the site file it came from (empty for the
/// host defaults). The drives and their host folders, the current directory, the program's
/// path and the DOS PATH pieces, each with whether it exists; the sessions source and whether
/// it can be read; the workstation and its connection; the connections of each user. The
/// server must already hold the host's sessions when the configuration uses them.
SiteCheck CheckSite(const HostConfig& config, const std::string& siteName);

}  // namespace kelvoran::host
