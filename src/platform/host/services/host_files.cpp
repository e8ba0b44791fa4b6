// The host's own reads of files by name: one open that does not wait, a check of what it
// opened, bounded reads from that descriptor.
#include "platform/host/services/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kelvoran::host {

namespace {

// OpenRegularFile, also telling the size fstat gave (0 for the files of /proc, whose size is
// known only by reading them).
int OpenRegular(const std::string& path, int& error, off_t& size) {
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
  // The flag that kept the open from waiting stays: a read of a regular file never waits.
  error = 0;
  size = status.st_size;
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path, int& error) {
  off_t size = 0;
  return OpenRegular(path, error, size);
}

bool ReadRegularFile(const std::string& path, std::size_t most, std::string& text) {
  int error = 0;
  off_t size = 0;
  const int fd = OpenRegular(path, error, size);
  if (fd < 0) return false;
  constexpr std::size_t kStep = 64 * 1024;
  // A file whose size is known is read up to it (one read for a small file); one of unknown
  // size until a read gives nothing.
  const std::size_t known = size > 0 ? static_cast<std::size_t>(size) : 0;
  text.clear();
  bool read = true;
  while (text.size() < most && (known == 0 || text.size() < known)) {
    const std::size_t offset = text.size();
    const std::size_t wanted = known > offset ? known - offset : kStep;
    text.resize(offset + std::min(wanted, most - offset));
    const ssize_t got = ::read(fd, text.data() + offset, text.size() - offset);
    if (got < 0 && errno == EINTR) {
      text.resize(offset);
      continue;
    }
    text.resize(offset + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) {
      read = got == 0;
      break;
    }
  }
  ::close(fd);
  return read;
}

}  // namespace kelvoran::host
