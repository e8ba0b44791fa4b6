// The run: one pass from start-up to exit through fixed stages, ending with the exit status
// that tells the calling script whether the user is logged in elsewhere.
#pragma once

#include <cstdint>

#include "report/report_facts.h"
#include "report/report_printer.h"

namespace kelvoran {

/// Chooses the upper-case mapping for characters 80h and above: the country routine on DOS 3
/// and later when the system offers one, else the built-in mapping. Run once at start-up.
void InitCaseMapping();
/// Runs the program on the platform's command words with its report to `printer` and ends the
/// process with the run's exit status (RunReport).
[[noreturn]] void Run(ReportPrinter& printer);

/// Runs the program on the platform's command words, gathers the report's facts into `facts`
/// (a fresh record), hands its events to `printer` and gives the exit status: 255 for a
/// wildcard in the station file's name and for nobody logged on, else the count of other
/// stations with Q, else 1 when it is above 0 and 0 when it is 0. The help screen, a failed
/// write and the break key taken by a wait end the process instead, with every printer.
std::uint8_t RunReport(ReportPrinter& printer, ReportFacts& facts);

}  // namespace kelvoran
