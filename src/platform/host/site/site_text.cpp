// The site file's text: one bounded read of a regular file, whatever the name stands for.
#include "platform/host/site/site_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvoran::host {

bool ReadSiteText(const std::string& path, std::string& text, std::string& problem) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    problem = std::string("cannot read the site file: ") + std::strerror(errno);
    return false;
  }
  auto fail = [fd, &problem](std::string why) {
    ::close(fd);
    problem = std::move(why);
    return false;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return fail(std::string("cannot read the site file: ") + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) return fail("cannot read the site file: it is a directory");
  if (!S_ISREG(status.st_mode)) return fail("cannot read the site file: it is not a regular file");
  const std::string tooLarge = "the site file is larger than 1 MiB";
  if (status.st_size > static_cast<off_t>(kMaxSiteFileBytes)) return fail(tooLarge);
  // The buffer starts at the size the file has, and a byte more: the read that finds the end
  // then has room, and a file that grows while it is read is taken in larger steps, up to one
  // byte more than the bound, which is enough to tell. A regular file gives fewer bytes than
  // asked only where it ends, so a short read is the last.
  constexpr std::size_t kReadLimit = kMaxSiteFileBytes + 1;
  text.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) {
      if (size == kReadLimit) break;
      text.resize(std::min(2 * size, kReadLimit));
    }
    const std::size_t asked = text.size() - size;
    const ssize_t got = ::read(fd, text.data() + size, asked);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the site file: ") + std::strerror(errno));
    }
    size += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < asked) break;
  }
  ::close(fd);
  if (size > kMaxSiteFileBytes) {
    problem = tooLarge;
    return false;
  }
  text.resize(size);
  text.shrink_to_fit();
  return true;
}

}  // namespace kelvoran::host
