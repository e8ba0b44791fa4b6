// The station description file as the run holds it: its name (from the command line, or the
// full path where the search found it) and the found flag.
#pragma once

#include "format/text.h"

namespace kelvoran {

/// The station description file of a run: its name, and whether it was found.
struct StationFile {
  LongText name;
  bool found = false;
};

}  // namespace kelvoran
