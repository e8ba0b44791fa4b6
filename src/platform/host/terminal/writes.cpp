// The process's writes: every byte of a write made to go through, waiting where a descriptor is
// full and writing again after a signal.
#include "platform/host/terminal/writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvoran::host {
int WriteAllBytes(int fd, std::string_view bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return 0;  // nothing taken and no error: a short write
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    struct pollfd poller {};
    poller.fd = fd;
    poller.events = POLLOUT;
    // Whatever poll reports (ready, hung up, an error on the descriptor), the next write
    // tells what it means.
    if (::poll(&poller, 1, -1) < 0 && errno != EINTR && errno != EAGAIN) return errno;
  }
  return 0;
}

void WriteStandardError(std::string_view text) {
  std::size_t written = 0;
  WriteAllBytes(STDERR_FILENO, text, written);
}

}  // namespace kelvoran::host
