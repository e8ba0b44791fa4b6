// The words of a site-file fault that the TOML reader found: its own texts for a malformed
// file, rewritten where this program can say more (a DOS path in double quotes, a date or time
// out of range).
#pragma once

#include <string>
#include <string_view>

namespace kelvoran::host {

/// The problem to report for the TOML reader's description of a malformed file, whose line
/// `faultLine` is where the reader stopped: a backslash taken for an escape (one that TOML does
/// not have, a \u or \U sequence that is no character, a \" that leaves the string open to the
/// end of its line) gets the hint to write DOS paths in single quotes; a month, day, hour,
/// minute or second out of range is named with its own range ("the hour of a time must be 0
/// to 23 (found 25)"); any other description is kept as it is.
std::string SiteParserProblem(std::string_view description, std::string_view faultLine = {});

}  // namespace kelvoran::host
