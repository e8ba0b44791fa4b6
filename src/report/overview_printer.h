// The printer of an overview of the users logged on at more than one station: told once, when
// every fact is known. The overview is given one printer, chosen once (the DOS report or the
// JSON object), and never asks which one it has.
#pragma once

#include "report/overview_facts.h"
#include "report/run_options.h"

namespace kelvoran {

/// The one event of an overview. A printer may end the run (a failed write).
class OverviewPrinter {
 public:
  virtual ~OverviewPrinter() = default;
  /// Writes the overview of `facts`, read with the program's words in `options`.
  virtual void OnOverview(const RunOptions& options, const OverviewFacts& facts) = 0;
};

}  // namespace kelvoran
