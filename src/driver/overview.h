// The overview: every user of the server who is logged on at more than one station, each with
// those stations oldest first, and an exit status that tells a monitoring check whether there
// is any. It needs no station and no login of its own: it asks the platform for every user's
// stations and the server's clock, never whether this workstation is logged on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/logins.h"
#include "report/overview_facts.h"
#include "report/overview_printer.h"

namespace kelvoran {

/// The users with more than one station among `stations`, in byte order of their names (a
/// name is compared as the server holds it), each with their stations ordered by login time
/// (LoginKey, then network and node), every login time worded against `serverTime`. Stations
/// of one user with the same network and node are one station, at the earliest of their
/// login times.
std::vector<OverviewUser> UsersAtSeveralStations(const std::vector<UserStation>& stations,
                                                 const DateTime& serverTime);

/// The exit status of an overview: 255 when the sessions could not be read; with Q the number
/// of users at more than one station, held at 254; else 1 when there is any and 0 when none.
std::uint8_t OverviewStatus(const RunOptions& options, const OverviewFacts& facts);

/// Runs the overview on the platform's command words (read as a run reads them; H shows the
/// help screen and ends the process), gathers its facts into `facts` (a fresh record), hands
/// them to `printer` and gives the exit status (OverviewStatus).
std::uint8_t RunOverviewReport(OverviewPrinter& printer, OverviewFacts& facts);

/// RunOverviewReport, ending the process with its status.
[[noreturn]] void RunOverview(OverviewPrinter& printer);

}  // namespace kelvoran
