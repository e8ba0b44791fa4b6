// The station description files that the command words name, as a run would find and read
// them, for the host's check of a site: each F word's name as the run reads it, whether the run
// would find the file (and the error of the name as given when it would not), and the lines of
// a found file that cannot describe a station as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "format/text.h"
#include "platform/dos.h"

namespace kelvoran {

/// Why a line of a station description file cannot describe a station as it stands.
enum class StationLineFault : std::uint8_t {
  kTab,            ///< a TAB within the first 23 columns, which are fixed, not separated
  kShort,          ///< not blank, but shorter than 23 columns
  kNetworkNotHex,  ///< columns 1 to 9 hold no hexadecimal number
  kNodeNotHex,     ///< columns 11 to 22 hold no hexadecimal number
};

/// One line of a station description file that cannot describe a station.
struct StationLineProblem {
  std::uint32_t lineNumber = 0;  ///< counted from 1
  StationLineFault fault = StationLineFault::kTab;
};

/// The most line problems a check keeps; the others are counted.
inline constexpr std::size_t kMostLineProblems = 10;

/// What a run would make of one F word that names a file.
struct StationWordCheck {
  LongText word;          ///< the command word as the program is given it
  LongText name;          ///< the station file's name as the run reads it, upper-cased
  Text<64> bareName;      ///< its file name without drive and folders, which the search looks for
  bool wildcard = false;  ///< the run refuses the name and ends
  bool found = false;     ///< the run finds the file
  LongText foundName;     ///< found: the name the run reads (the full path when searched)
  DosError error = kNoError;      ///< not found: the attribute query's error for the name as given
                                  ///< (0: it names a folder)
  DosError readError = kNoError;  ///< found: the error of its open or of a line read, if any
  std::vector<StationLineProblem> problems;  ///< the first kMostLineProblems, in line order
  std::uint32_t moreProblems = 0;            ///< the problems past those
};

/// The fault of one line as a line read gives it (its first 255 characters), if any. A line of
/// blanks is passed over by every lookup and has none; the first fault in the order of
/// StationLineFault is given.
std::optional<StationLineFault> StationLineFaultOf(std::string_view line);

/// The fault in words, as the check's warning about the line gives it.
std::string_view StationLineFaultText(StationLineFault fault);

/// Each F word of the command tail that names a file, in the order of the words: located as
/// the run locates its station file (the country's letters apply after InitCaseMapping), and a
/// found file read through to its end as a lookup reads it, with read access, deny write.
/// Makes the platform calls a run would make for it, and nothing else.
std::vector<StationWordCheck> CheckStationWords();

}  // namespace kelvoran
