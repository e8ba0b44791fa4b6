// A helper of the process-level tests: opens a file for writing, takes a whole-file write
// lock on it (an open-file-description lock, as a writer sharing the file would), then runs
// a command and gives its exit status. The file's bytes are not changed.
//   kelvoran_hold_lock FILE COMMAND [ARG ...]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelvoran_hold_lock FILE COMMAND [ARG ...]\n");
    return 125;
  }
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 125;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    std::perror("lock");
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
