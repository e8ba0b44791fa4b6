// The station description file as the run holds it: its name (from the command line, or the
// full path where the search found it), the found flag, and the shared-access text file
// through which the lookup reads it.
#pragma once

#include "format/text.h"
#include "stations/shared_text_file.h"

namespace kelvoran {

struct StationFile {
  LongText name;
  bool found = false;
  SharedTextFile file;
};

}  // namespace kelvoran
