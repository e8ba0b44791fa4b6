// The baseline of the 250-login run as a whole process: a C++ program, built as the kelvoran
// executable is, that makes the system calls of N station lookups and nothing else:
//   kelvoran_read_loops FILE N
// Each loop opens FILE as a lookup does (read only, no wait, no controlling terminal, closed on
// exec), makes sure that it is a regular file, takes the shared lock on the whole file, reads
// it in 25,600-byte blocks until a block comes back short (the block that holds the end, where
// the 250-login run's lookups find their lines) and closes it. The run of kelvoran is set beside
// this process, started and ended like it, rather than beside a read loop timed in a hot
// benchmark, whose reads cost less than those of a short process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kBlockSize = 25600;
alignas(64) unsigned char block[kBlockSize];

bool ReadLoop(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  bool good =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  while (good) {
    const ssize_t got = ::read(fd, block, kBlockSize);
    if (got < 0) good = false;
    if (got < static_cast<ssize_t>(kBlockSize)) break;
  }
  return ::close(fd) == 0 && good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kelvoran_read_loops FILE N\n");
    return 2;
  }
  const long loops = std::strtol(argv[2], nullptr, 10);
  if (loops < 0 || loops > 100000) {
    std::fprintf(stderr, "kelvoran_read_loops: 0 to 100000 loops\n");
    return 2;
  }
  for (long i = 0; i < loops; ++i) {
    if (!ReadLoop(argv[1])) {
      std::fprintf(stderr, "kelvoran_read_loops: cannot read %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
