// The machine-readable rendering of the report's facts: one JSON object of version 1, UTF-8
// on one line, for scripts and monitoring that read the result of a run.
#pragma once

#include <string>

#include "driver/report_facts.h"

namespace kelvoran {

/// The JSON object of the facts, ending in a line feed. Every text is drawn from code page 437
/// as a terminal shows it (DrawDosLine with UTF-8 glyphs) and then escaped. A run stopped by a
/// wildcard gives {"version":1,"error":...}; one with nobody logged on
/// {"version":1,"logged_in":false}; a finished run the user, the connection, the server's
/// clock, the station file, the other stations and their count. A date and time that the shell
/// reported with a field out of range is null.
std::string JsonReportLine(const ReportFacts& facts);

}  // namespace kelvoran
