// The DOS report: the heading, one block per other station with the page breaks of a 25-line
// screen, the reminder and the waits after the listing, the closing lines of the run and the
// one line of a run that ends early. Each piece is written as soon as its facts are known, so
// that the report reaches standard output as the run goes.
#pragma once

#include <cstdint>

#include "report/report_printer.h"

namespace kelvoran {

/// The printer of the DOS report on standard output, with its screen clearing, page breaks and
/// keystroke waits. A failed write or the break key at a wait ends the run.
class DosReportPrinter final : public ReportPrinter {
 public:
  /// The one line of a run that ended early: the wildcard refusal or the not-logged-on line.
  void OnEarlyEnd(const ReportFacts& facts) override;
  /// Clears the screen when `clearScreen` is on, then writes the heading that names the user
  /// and the count of other stations, and an empty line.
  void OnListingStart(const RunOptions& options, const ReportFacts& facts) override;
  /// Raises the running number and writes a block's number column and a blank: three blanks
  /// when there is one other station, else the number right-aligned in three columns.
  void OnStationStart(const ReportFacts& facts) override;
  /// Writes the rest of a block (the station text, the login time, an empty line), then a
  /// page break (a wait with the PAUSE limit and a cleared screen) when the page is full.
  void OnStationRead(const RunOptions& options, const ReportFacts& facts,
                     const ReportStation& station) override;
  /// The reminder to log off (NAG) and the wait (PAUSE) after the listing.
  void OnListingEnd(const RunOptions& options, const ReportFacts& facts) override;
  /// The closing lines of the run: the no-duplicates message (VERBOSE, no other station) and
  /// the notice of a station file that was named but not found, each with its wait.
  void OnRunEnd(const RunOptions& options, const ReportFacts& facts) override;

 private:
  /// The lines written since the heading or the last page break.
  std::int16_t lineCount_ = 0;
  /// The running number of the last block.
  std::int16_t stationNumber_ = 0;
};

}  // namespace kelvoran
