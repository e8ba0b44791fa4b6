// The process's own writes: all the bytes of one write to a descriptor, and the host's own
// lines on standard error.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvoran::host {

/// Writes all of `bytes` to `fd`, as the one write operation of the caller. A write that would
/// block (a non-blocking descriptor whose pipe or terminal is full) waits in poll until the
/// descriptor takes more, and one interrupted by a signal is made again: only a real failure
/// ends it. Gives the host's errno of that failure, or 0; `written` counts the bytes that got
/// through either way.
int WriteAllBytes(int fd, std::string_view bytes, std::size_t& written);

/// Writes a text of the host's own (already escaped, with its line feeds) to standard error,
/// whole; a failure is dropped, since there is nowhere left to tell it.
void WriteStandardError(std::string_view text);

}  // namespace kelvoran::host
