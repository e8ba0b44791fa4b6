// Console output and the keystroke wait: every report text goes to standard output, each write
// followed by the outcome test (a failed write ends the run with its error number), and the
// wait for a key with its optional time limit of 900 passes of a 1 ms delay per second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran {

/// Writes a text without a line end as one write (nothing for no text); the system's error code
/// of a failed write, or the disk write error number of a short one, ends the run.
void WriteText(std::string_view text);
/// Writes a carriage return and a line feed; a failed or short write ends the run.
void WriteLineEnd();
/// Writes a text followed by a line end as one write; a failed or short write ends the run.
void WriteLine(std::string_view text);
/// Writes the prompt, waits for a key (no limit when `seconds` is 0, else `seconds` x 900
/// passes of a 1 ms delay), takes one key code and writes a line end. The break key ends the
/// run with status 255 after the break echo on the display.
void WaitForKey(std::int32_t seconds);

}  // namespace kelvoran
