// The overview's two printers: the DOS report, written through the driver's console as the
// program's other lines are (so --output=text makes it UTF-8 text), and one JSON object of its
// own version 1 for scripts and monitoring. Neither clears the screen nor waits for a key: an
// overview runs from cron and monitoring checks, with no one at a screen.
#pragma once

#include <string>

#include "report/console.h"
#include "report/overview_printer.h"

namespace kelvoran {

/// The overview as the DOS report shows it: nothing when no user is at more than one station
/// (with VERBOSE the line "No user is logged on at more than one station."); otherwise a line
/// with the number of such users and an empty line, then for each user a heading with the
/// name and the count of stations and one block per station (its number, its description or,
/// without one, its address, or with VERBOSE both, then its login time in words), the same
/// blocks as the listing of the user's own run. When the sessions could not be read, nothing
/// (the host has said why).
std::string OverviewReportText(const RunOptions& options, const OverviewFacts& facts);

/// Writes OverviewReportText as one write (nothing when it is empty).
class DosOverviewPrinter final : public OverviewPrinter {
 public:
  void OnOverview(const RunOptions& options, const OverviewFacts& facts) override;
};

/// The JSON object of the overview, ending in a line feed: {"version":1,"all_users":true,
/// "read":false} when the sessions could not be read, else the server's clock, the users with
/// their stations and the count of users (docs/json.md). Texts are drawn from code page 437 as
/// the run's JSON report draws them.
std::string JsonOverviewLine(const OverviewFacts& facts);

/// Writes JsonOverviewLine to standard output as one write operation, with the DOS line end
/// (CR LF) that the host's text drawing writes as a line feed, as the run's JSON report does.
class JsonOverviewPrinter final : public OverviewPrinter {
 public:
  void OnOverview(const RunOptions& options, const OverviewFacts& facts) override;
};

}  // namespace kelvoran
