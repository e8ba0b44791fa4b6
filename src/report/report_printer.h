// The printer of a run's report: the events that the run hands to it as the report's facts
// become known, in the run's order. The run is given one printer, chosen once before it starts
// (the DOS report or the JSON report), and never asks which one it has; each printer writes
// what it shows when it chooses to, the DOS report as the run goes and the JSON report at the
// end.
#pragma once

#include "report/report_facts.h"
#include "report/run_options.h"

namespace kelvoran {

/// The events of one run's report. A run gives either OnEarlyEnd alone, or OnRunEnd after the
/// listing's events (when there are other stations): OnListingStart, then for each other
/// station OnStationStart before its facts are read and OnStationRead after, then
/// OnListingEnd. A printer may end the run (a failed write, the break key at a wait).
class ReportPrinter {
 public:
  virtual ~ReportPrinter() = default;

  /// The run ends early: `facts.end` is kWildcardRefused or kNotLoggedIn.
  virtual void OnEarlyEnd(const ReportFacts& facts) = 0;
  /// The listing begins: the user, the connection and the count of other stations are known.
  virtual void OnListingStart(const RunOptions& options, const ReportFacts& facts) = 0;
  /// The next other station is about to be read.
  virtual void OnStationStart(const ReportFacts& facts) = 0;
  /// The facts of `station`, the last entry of `facts.stations`, are read.
  virtual void OnStationRead(const RunOptions& options, const ReportFacts& facts,
                             const ReportStation& station) = 0;
  /// Every other station is listed.
  virtual void OnListingEnd(const RunOptions& options, const ReportFacts& facts) = 0;
  /// The run has all its facts (`facts.end` is kFinished); its exit status follows.
  virtual void OnRunEnd(const RunOptions& options, const ReportFacts& facts) = 0;
};

}  // namespace kelvoran
