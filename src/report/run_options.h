// The options of a run as the command words set them: what the report clears, shows and waits
// for. The command line fills them; the report's printers read them.
#pragma once

#include <cstdint>

namespace kelvoran {

/// The options of a run as the command words set them.
struct RunOptions {
  bool clearScreen = false;
  bool verbose = false;
  bool exitWithCount = false;
  bool nag = false;
  bool stationFileGiven = false;
  bool pause = false;
  std::int32_t pauseSeconds = 0;  ///< time limit of every keystroke wait; 0 = none
};

}  // namespace kelvoran
