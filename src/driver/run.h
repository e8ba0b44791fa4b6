// The run: one pass from start-up to exit through fixed stages, ending with the exit status
// that tells the calling script whether the user is logged in elsewhere.
#pragma once

namespace kelvoran {

/// Chooses the upper-case mapping for characters 80h and above: the country routine on DOS 3
/// and later when the system offers one, else the built-in mapping. Run once at start-up.
void InitCaseMapping();
/// Runs the program on the platform's command words and ends the process.
[[noreturn]] void Run();

}  // namespace kelvoran
