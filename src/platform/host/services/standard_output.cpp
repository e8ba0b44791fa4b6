// Standard output on the host: each write whole (WriteAllBytes), a failure kept in the
// installed state until the process ends and the host says how the write failed.
#include "platform/host/services/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/services/host_state.h"
#include "platform/host/services/host_text.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/writes.h"

namespace kelvoran::host {

DosError WriteOutputBytes(std::string_view bytes, std::size_t& written) {
  EndKeyboardWait();
  WriteFailure& failure = CurrentHost().writeFailure;
  const int error = WriteAllBytes(STDOUT_FILENO, bytes, written);
  if (error != 0) {
    failure = {true, error, written, bytes.size()};
    return WriteErrorOf(error);
  }
  if (written < bytes.size()) failure = {true, 0, written, bytes.size()};
  return kNoError;
}

void TellWriteFailure() {
  const WriteFailure& failure = CurrentHost().writeFailure;
  if (!failure.failed) return;
  std::string line = "kelvoran: write error on standard output: ";
  if (failure.error != 0) {
    line += std::strerror(failure.error);
  } else {
    line += "only " + std::to_string(failure.written) + " of " + std::to_string(failure.asked) +
            " bytes written";
  }
  WriteStandardError(EscapedForMessage(line) + '\n');
}

DosError WriteErrorOf(int error) {
  switch (error) {
    case EBADF:
      return kErrorInvalidHandle;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EIO:
      return kErrorDeviceWriteFault;
    default:
      return kErrorDiskWrite;
  }
}

}  // namespace kelvoran::host
