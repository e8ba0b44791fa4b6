// The host's own reads of files by name: one open that does not wait, a check of what it
// opened, bounded reads from that descriptor.
#include "platform/host/services/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kelvoran::host {

int OpenRegularFile(const std::string& path, int& error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = 0;
    return -1;
  }
  // A regular file never makes a read wait; the flag goes all the same, so that the reads see
  // the file as any reader does.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  error = 0;
  return fd;
}

bool ReadRegularFile(const std::string& path, std::size_t most, std::string& text) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return false;
  constexpr std::size_t kStep = 64 * 1024;
  text.clear();
  bool read = true;
  while (text.size() < most) {
    const std::size_t size = text.size();
    text.resize(size + std::min(kStep, most - size));
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) {
      text.resize(size);
      continue;
    }
    text.resize(size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) {
      read = got == 0;
      break;
    }
  }
  ::close(fd);
  return read;
}

}  // namespace kelvoran::host
