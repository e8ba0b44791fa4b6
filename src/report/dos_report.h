// The DOS rendering of the report's facts: the heading, one block per other station with the
// page breaks of a 25-line screen, the reminder and the waits after the listing, the closing
// lines of the run and the one line of a run that ends early. Each piece is written as soon as
// its facts are known, so that the report reaches standard output as the run goes.
#pragma once

#include <cstdint>

#include "driver/command_line.h"
#include "driver/report_facts.h"

namespace kelvoran {

/// Where the listing stands on the screen: the lines written since the heading or the last
/// page break, and the running number of the last block.
struct DosPage {
  std::int16_t lineCount = 0;
  std::int16_t stationNumber = 0;
};

/// Clears the screen when `clearScreen` is on, then writes the heading that names the user and
/// the count of other stations, and an empty line.
void WriteHeading(const RunOptions& options, const ReportFacts& facts, DosPage& page);
/// Raises the running number and writes a block's number column and a blank: three blanks when
/// there is one other station, else the number right-aligned in three columns.
void WriteNumberColumn(const ReportFacts& facts, DosPage& page);
/// Writes the rest of a block (the station text, the login time, an empty line), then a page
/// break (a wait with the PAUSE limit and a cleared screen) when the page is full.
void WriteStationBlock(const RunOptions& options, const ReportFacts& facts,
                       const ReportStation& station, DosPage& page);
/// The reminder to log off (NAG) and the wait (PAUSE) after the listing.
void WriteListingEnd(const RunOptions& options, const ReportFacts& facts);
/// The closing lines of the run: the no-duplicates message (VERBOSE, no other station) and the
/// notice of a station file that was named but not found, each with its wait.
void WriteRunEnd(const RunOptions& options, const ReportFacts& facts);
/// The one line of a run that ended early: the wildcard refusal or the not-logged-on line.
void WriteEarlyEnd(const ReportFacts& facts);

}  // namespace kelvoran
