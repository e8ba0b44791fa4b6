// The child's start (fork, its descriptors and signals made plain, execve) and the reading of
// its pipes until it ends, within the bytes and the time of its command.
#include "platform/host/sessions/bounded_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

namespace kelvoran::host {
namespace {

/// The descriptor the child reports a failed start on, until the program replaces it.
constexpr int kReportDescriptor = 3;

/// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// In the child: a process group of its own (so that what it starts in turn is ended with it),
/// standard input from /dev/null, standard output and error into the pipes, the report pipe at
/// descriptor 3 (closed by a successful start), every other descriptor closed, every signal at
/// its default and none blocked; then the program. Only calls that are safe between fork and
/// exec.
[[noreturn]] void StartChild(int input, int output, int error, int report, char* const argv[],
                             char* const envp[]) {
  setpgid(0, 0);
  // Moved above the standard ones first, so that no dup2 below overwrites a source.
  const int moved[] = {fcntl(input, F_DUPFD_CLOEXEC, 10), fcntl(output, F_DUPFD_CLOEXEC, 10),
                       fcntl(error, F_DUPFD_CLOEXEC, 10), fcntl(report, F_DUPFD_CLOEXEC, 10)};
  int failure = 0;
  for (int fd : moved) {
    if (fd < 0) failure = errno;
  }
  if (failure == 0 && (dup2(moved[0], 0) < 0 || dup2(moved[1], 1) < 0 || dup2(moved[2], 2) < 0)) {
    failure = errno;
  }
  if (failure == 0 && dup3(moved[3], kReportDescriptor, O_CLOEXEC) < 0) failure = errno;
  if (failure == 0) {
    report = kReportDescriptor;
    if (close_range(kReportDescriptor + 1, ~0U, 0) != 0) {
      const long most = sysconf(_SC_OPEN_MAX);
      for (long fd = kReportDescriptor + 1; fd < std::min<long>(most, 1L << 20); ++fd) {
        close(static_cast<int>(fd));
      }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    execve(argv[0], argv, envp);
    failure = errno;
  }
  [[maybe_unused]] const ssize_t written = write(report, &failure, sizeof failure);
  _exit(127);
}

/// Ends the child and every process of its group (a script's own children, which may hold its
/// output open after the child itself ended), and reaps the child when it has not been.
void EndChild(pid_t pid, bool ended, int& status) {
  kill(-pid, SIGKILL);
  if (ended) return;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

/// Whether a program can be started by its path: an absolute path to a regular file with an
/// execute permission. The failure when it cannot, else kNone.
ChildFailure ProgramFailure(const std::string& program, int& error) {
  struct stat status {};
  if (program.empty() || program[0] != '/' || stat(program.c_str(), &status) != 0) {
    const bool missing =
        program.empty() || program[0] != '/' || errno == ENOENT || errno == ENOTDIR;
    error = missing ? 0 : errno;
    return missing ? ChildFailure::kProgramMissing : ChildFailure::kCannotStart;
  }
  if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return ChildFailure::kProgramNotExecutable;
  }
  return ChildFailure::kNone;
}

}  // namespace

struct StartedChild::Running {
  ChildResult result;  ///< holds a failure to start, else what is read
  pid_t pid = -1;
  Descriptor outRead, errRead, reportRead;
  Descriptor processFd;  ///< the child's process descriptor, where the kernel has them
  std::int64_t deadline = 0;
  std::size_t mostBytes = 0;
  int mostMilliseconds = 0;
  bool finished = false;
};

StartedChild::StartedChild(std::unique_ptr<Running> running) : running_(std::move(running)) {}
StartedChild::StartedChild(StartedChild&&) noexcept = default;
StartedChild& StartedChild::operator=(StartedChild&& other) noexcept {
  if (this != &other) {
    StartedChild dropped(std::move(*this));
    running_ = std::move(other.running_);
  }
  return *this;
}

StartedChild::~StartedChild() {
  if (running_ && !running_->finished && running_->pid > 0) {
    int status = 0;
    EndChild(running_->pid, false, status);
  }
}

StartedChild StartedChild::Start(const ChildCommand& command) {
  auto running = std::make_unique<Running>();
  running->mostBytes = command.mostBytes;
  running->mostMilliseconds = command.mostMilliseconds;
  ChildResult& result = running->result;
  const std::string program = command.arguments.empty() ? std::string() : command.arguments[0];
  result.failure = ProgramFailure(program, result.error);
  if (result.failure != ChildFailure::kNone) return StartedChild(std::move(running));

  // Everything the child needs is made before it exists.
  std::vector<std::string> arguments = command.arguments;
  std::vector<std::string> environment = command.environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  for (std::string& variable : environment) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  auto cannotStart = [&running](int error) {
    running->result.failure = ChildFailure::kCannotStart;
    running->result.error = error;
    return StartedChild(std::move(running));
  };
  Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input.Get() < 0) return cannotStart(errno);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  running->outRead.Reset(fds[0]);
  Descriptor outWrite(fds[1]);
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  running->errRead.Reset(fds[0]);
  Descriptor errWrite(fds[1]);
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  running->reportRead.Reset(fds[0]);
  Descriptor reportWrite(fds[1]);

  running->deadline = MonotonicMilliseconds() + command.mostMilliseconds;
  const pid_t pid = fork();
  if (pid < 0) return cannotStart(errno);
  if (pid == 0) {
    StartChild(input.Get(), outWrite.Get(), errWrite.Get(), reportWrite.Get(), argv.data(),
               envp.data());
  }
  setpgid(pid, pid);  // also here, so that the group exists whichever runs first
  running->pid = pid;
  // The child's end is watched with a process descriptor where the kernel has them, else by
  // asking after the pipes have closed.
  running->processFd.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  return StartedChild(std::move(running));
}

ChildResult StartedChild::Finish() {
  if (!running_ || running_->finished) {
    ChildResult again;
    again.failure = ChildFailure::kCannotStart;
    again.error = ECHILD;
    return again;
  }
  Running& child = *running_;
  child.finished = true;
  ChildResult& result = child.result;
  if (result.failure != ChildFailure::kNone) return result;

  int startError = 0;
  int waitStatus = 0;
  bool ended = false;
  const auto fail = [&](ChildFailure failure, int error = 0) {
    EndChild(child.pid, ended, waitStatus);
    result.failure = failure;
    result.error = error;
    result.output.clear();
    return result;
  };
  std::array<char, 65536> buffer{};
  for (;;) {
    const bool pipesOpen =
        child.outRead.Get() >= 0 || child.errRead.Get() >= 0 || child.reportRead.Get() >= 0;
    if (!pipesOpen && !ended && child.processFd.Get() < 0) {
      if (waitpid(child.pid, &waitStatus, WNOHANG) == child.pid) ended = true;
    }
    if (!pipesOpen && ended) break;
    const std::int64_t left = child.deadline - MonotonicMilliseconds();
    if (left <= 0) return fail(ChildFailure::kTooSlow);
    std::array<pollfd, 4> watched{};
    std::size_t count = 0;
    for (const Descriptor* fd : {&child.outRead, &child.errRead, &child.reportRead}) {
      if (fd->Get() >= 0) watched[count++] = {fd->Get(), POLLIN, 0};
    }
    if (!ended && child.processFd.Get() >= 0) watched[count++] = {child.processFd.Get(), POLLIN, 0};
    const bool asking = !ended && child.processFd.Get() < 0 && !pipesOpen;
    const int wait = asking ? 1 : static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
    const int ready = poll(watched.data(), count, wait);
    if (ready < 0 && errno != EINTR) return fail(ChildFailure::kCannotStart, errno);
    for (std::size_t i = 0; ready > 0 && i < count; ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      if (fd == child.processFd.Get()) {
        if (waitpid(child.pid, &waitStatus, WNOHANG) == child.pid) ended = true;
        continue;
      }
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      Descriptor& source = fd == child.outRead.Get()   ? child.outRead
                           : fd == child.errRead.Get() ? child.errRead
                                                       : child.reportRead;
      if (got <= 0) {
        source.Close();
        continue;
      }
      const auto bytes = static_cast<std::size_t>(got);
      if (&source == &child.reportRead) {
        if (bytes >= sizeof startError) std::memcpy(&startError, buffer.data(), sizeof startError);
        continue;
      }
      std::string& into = &source == &child.outRead ? result.output : result.errors;
      into.append(buffer.data(), bytes);
      if (result.output.size() + result.errors.size() > child.mostBytes) {
        return fail(ChildFailure::kTooMuchOutput);
      }
    }
  }

  if (startError != 0) {
    const bool missing = startError == ENOENT || startError == ENOTDIR;
    const bool notExecutable = startError == EACCES || startError == ENOEXEC ||
                               startError == EISDIR || startError == EPERM;
    result.failure = missing         ? ChildFailure::kProgramMissing
                     : notExecutable ? ChildFailure::kProgramNotExecutable
                                     : ChildFailure::kCannotStart;
    result.error = startError;
    result.output.clear();
    return result;
  }
  if (WIFEXITED(waitStatus)) result.exitStatus = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
  // Finished once: what it wrote is handed on rather than copied (16 MiB at most).
  return std::move(result);
}

ChildResult RunChild(const ChildCommand& command) {
  return StartedChild::Start(command).Finish();
}

std::string BoundBytesText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string BoundTimeText(int milliseconds) {
  if (milliseconds % 1000 == 0) {
    const int seconds = milliseconds / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(milliseconds) + " ms";
}

}  // namespace kelvoran::host
