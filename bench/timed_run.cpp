// Runs one command as a child process and writes its wall time, its processor time (user and
// system, from the kernel's account of the child), its exit status and its context switches to
// a file:
//   kelvoran_timed REPORT_FILE COMMAND [WORDS...]
// The report is one line: "wall_seconds cpu_seconds status voluntary involuntary", the last two
// the child's voluntary context switches (each a wake-up from a wait) and involuntary ones. Used
// for the waits, which need a terminal and so run inside tmux, where standard output is the
// pane.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double Seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelvoran_timed REPORT_FILE COMMAND [WORDS...]\n");
    return 2;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 1;
  std::fprintf(report, "%.6f %.6f %d %ld %ld\n", Seconds(end) - Seconds(start),
               Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_nvcsw,
               usage.ru_nivcsw);
  return std::fclose(report) == 0 ? 0 : 1;
}
