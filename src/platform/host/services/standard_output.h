// The program's standard output on the host: the one write of its bytes, the run's I/O error
// number of a failed one, and the line at the end of the process that says how it failed.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran::host {

/// The one write of standard output, of the bytes as they are (a keystroke wait is ended
/// first); `written` is the count that reached it, and a failure is recorded in the installed
/// state for TellWriteFailure.
DosError WriteOutputBytes(std::string_view bytes, std::size_t& written);

/// Writes the line "kelvoran: write error on standard output: ..." to standard error when a
/// write to standard output failed since the state was installed; nothing otherwise.
void TellWriteFailure();

/// Maps the host's errno of a failed write to standard output to the run's I/O error number:
/// EBADF 6, EACCES and EPERM 5, EIO 160, anything else 101.
DosError WriteErrorOf(int error);

}  // namespace kelvoran::host
