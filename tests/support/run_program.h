// The runner of the whole program in a simulated world: the words become the world's command
// tail as a platform splits it, the run goes from start-up to its end, and what came out is
// returned. It lives with the tests so that the simulated world stays an implementation of the
// platform's calls only.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"
#include "format/text_helpers.h"
#include "platform/common/command_tail.h"
#include "platform/sim/world.h"
#include "report/dos_report.h"

namespace kelvoran::sim {

/// Runs the whole program with the DOS report and a command tail made of `words` joined with
/// blanks. The upper-case mapping is the built-in one again afterwards, since a country routine
/// answers from this world only.
inline RunResult RunProgram(World& world, const std::vector<std::string>& words) {
  world.words = platform::SplitCommandTail(words);
  RunResult result = RunIn(world, [] {
    DosReportPrinter printer;
    Run(printer);
  });
  ResetCaseMapping();
  return result;
}

}  // namespace kelvoran::sim
