// Locating the station description file named with -F: names with wildcard characters are
// refused, a name that exists as given is taken as it stands, and otherwise its bare file name
// is looked for in the current directory, beside the program and along PATH. The outcome is
// left in StationFile (found flag, and the full path when the search found the file).
#pragma once

#include <cstdint>

#include "format/text.h"
#include "stations/station_file.h"

namespace kelvoran {

/// The outcome of LocateStationFile for the run.
enum class LocateOutcome : std::uint8_t {
  kDone,             ///< found flag (and possibly the name) set; the run goes on
  kWildcardRefused,  ///< the name holds '*' or '?': the run reports it and ends with 255
};

/// Sets the found flag of `file`: false first; refuses a name with '*' or '?' anywhere; found
/// with the name unchanged when it exists as named; else found by FindFileOnPath on its bare
/// name, the name then replaced by the expanded full path. Not found leaves the name alone.
LocateOutcome LocateStationFile(StationFile& file);

/// True when `name` is not empty, does not end in ':' or '\', and its attribute query succeeds
/// without the directory or volume-label bit. A failed query counts as missing.
bool FileExists(const LongText& name);

/// Looks for the bare name `name` in the current directory, the program's directory (DOS 3 and
/// later) and each non-empty piece of PATH, in that order; `foundPath` gets the first candidate
/// that exists. False with `foundPath` = `name` when none does; false with `foundPath` untouched
/// for an empty name. A candidate that would be longer than 255 characters is not tried.
bool FindFileOnPath(const LongText& name, LongText& foundPath);

/// The characters after the last ':' or '\' of `path` (all of it when it has none), at most 64.
Text<64> FileNamePart(const LongText& path);
/// The directory of `path`: empty without a delimiter; the root "\" or "C:\" keeps its
/// backslash; otherwise the text before the last backslash, or through the last colon.
LongText DirectoryPart(const LongText& path);
/// `directory` followed by a backslash, unless it is empty or already ends in ':' or '\'.
LongText AsDirectoryPrefix(const LongText& directory);

}  // namespace kelvoran
