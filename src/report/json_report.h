// The machine-readable report: the report's facts as one JSON object of version 1, UTF-8 on
// one line, for scripts and monitoring that read the result of a run. Nothing is written,
// cleared or waited for as the run goes; the line is written when the run ends, through
// standard output as every write of the program is.
#pragma once

#include <string>

#include "report/report_printer.h"

namespace kelvoran {

/// The JSON object of the facts, ending in a line feed. Every text is drawn from code page 437
/// as a terminal shows it (DrawDosLine with UTF-8 glyphs) and then escaped. A run stopped by a
/// wildcard gives {"version":1,"error":...}; one with nobody logged on
/// {"version":1,"logged_in":false}; a finished run the user, the connection, the server's
/// clock, the station file, the other stations and their count. A date and time that the shell
/// reported with a field out of range is null, and so is a station's `cluster_node` outside a
/// cluster; a station's `address`, `host` and `login_at` that the server does not know are
/// null, and its `terminals` then an empty list. `user` is the facts' `loginName`, drawn as a
/// station file's line is, or the object name when the server holds no login name.
std::string JsonReportLine(const ReportFacts& facts);

/// The printer of the JSON report: at the run's end, early or not, it writes JsonReportLine of
/// the facts to standard output as one write operation, with the DOS line end (CR LF) that the
/// host's text drawing writes as a line feed; the line holds no other CR LF and no control
/// character, so that drawing leaves the rest as it is. A failed or short write ends the run
/// with its error number, as every write of the report does.
class JsonReportPrinter final : public ReportPrinter {
 public:
  void OnEarlyEnd(const ReportFacts& facts) override;
  void OnListingStart(const RunOptions&, const ReportFacts&) override {}
  void OnStationStart(const ReportFacts&) override {}
  void OnStationRead(const RunOptions&, const ReportFacts&, const ReportStation&) override {}
  void OnListingEnd(const RunOptions&, const ReportFacts&) override {}
  void OnRunEnd(const RunOptions& options, const ReportFacts& facts) override;
};

}  // namespace kelvoran
