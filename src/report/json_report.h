// The machine-readable report: the report's facts as one JSON object of version 1, UTF-8 on
// one line, for scripts and monitoring that read the result of a run. Nothing is written,
// cleared or waited for as the run goes; the line is written when the run ends.
#pragma once

#include <string>

#include "driver/console.h"
#include "report/report_printer.h"

namespace kelvoran {

/// The JSON object of the facts, ending in a line feed. Every text is drawn from code page 437
/// as a terminal shows it (DrawDosLine with UTF-8 glyphs) and then escaped. A run stopped by a
/// wildcard gives {"version":1,"error":...}; one with nobody logged on
/// {"version":1,"logged_in":false}; a finished run the user, the connection, the server's
/// clock, the station file, the other stations and their count. A date and time that the shell
/// reported with a field out of range is null.
std::string JsonReportLine(const ReportFacts& facts);

/// The printer of the JSON report: at the run's end, early or not, it writes JsonReportLine of
/// the facts with its writer as one write operation; the line is UTF-8 already, so the writer
/// takes it as it is and never draws it. A failed or short write ends the run with its error
/// number, as every write of the report does.
class JsonReportPrinter final : public ReportPrinter {
 public:
  /// A printer that writes its line with `write`.
  explicit JsonReportPrinter(OutputWriter write) : write_(write) {}

  void OnEarlyEnd(const ReportFacts& facts) override;
  void OnListingStart(const RunOptions&, const ReportFacts&) override {}
  void OnStationStart(const ReportFacts&) override {}
  void OnStationRead(const RunOptions&, const ReportFacts&, const ReportStation&) override {}
  void OnListingEnd(const RunOptions&, const ReportFacts&) override {}
  void OnRunEnd(const RunOptions& options, const ReportFacts& facts) override;

 private:
  OutputWriter write_;
};

}  // namespace kelvoran
