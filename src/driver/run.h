// The run: one pass from start-up to exit through fixed stages, ending with the exit status
// that tells the calling script whether the user is logged in elsewhere.
#pragma once

namespace kelvoran {

/// Runs the program on the platform's command words and ends the process.
[[noreturn]] void Run();

}  // namespace kelvoran
