// What the program found of the station files that the command words name, as --check is told
// it: the host describes these findings, and the program makes them (main hands them over), so
// that the host needs none of the program's own headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace kelvoran::host {

/// A line of a station file that cannot describe a station: its number (from 1) and why.
struct StationLineFinding {
  std::uint32_t lineNumber = 0;
  std::string fault;  ///< in words, as the check's warning gives it
};

/// What a run would make of one F word that names a file; the names are DOS bytes.
struct StationWordFinding {
  std::string word;       ///< the command word as the program is given it
  std::string name;       ///< the station file's name as the run reads it, upper-cased
  std::string bareName;   ///< its file name without drive and folders, which the search looks for
  bool wildcard = false;  ///< the run refuses the name and ends
  bool found = false;     ///< the run finds the file
  std::string foundName;  ///< found: the name the run reads (the full path when searched)
  DosError error = kNoError;      ///< not found: the attribute query's error for the name as
                                  ///< given (0: it names a folder)
  DosError readError = kNoError;  ///< found: the error of its open or of a line read, if any
  std::vector<StationLineFinding> problems;  ///< the first ones, in line order
  std::uint32_t moreProblems = 0;            ///< the problems past those
};

}  // namespace kelvoran::host
