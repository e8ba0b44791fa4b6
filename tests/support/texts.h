// The program's own lines that many tests expect in its output: the keystroke prompt and the
// lines of a run that finds nobody logged in or no other login, each with its CR LF.
#pragma once

namespace kelvoran::testing {

/// The prompt of every keystroke wait.
inline constexpr const char* kPrompt = "Press any key to continue . . .\r\n";
/// The line of a run whose workstation is not logged in.
inline constexpr const char* kNobody = "Nobody at this station is logged on to a fileserver.\r\n";
/// The line of a VERBOSE run that finds no other login.
inline constexpr const char* kNoDuplicates = "No duplicate logins for you were found.\r\n";

}  // namespace kelvoran::testing
