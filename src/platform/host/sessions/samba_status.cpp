// smbstatus run as a child and read within its bounds, the texts it writes on standard error,
// the lines that name each cause of a failure, and the process table's view of smbd: which
// configuration each smbd reads, and when a process started.
#include "platform/host/sessions/samba_status.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

constexpr std::string_view kNotRootText = "smbstatus only works as root!";
constexpr std::string_view kCannotLoadStart = "Can't load ";
constexpr std::string_view kCannotLoadEnd = " - run testparm to debug it";
constexpr std::string_view kLockDatabaseEnd = "locking.tdb not initialised";
constexpr std::string_view kLockDatabaseNote =
    "This is normal if an SMB client has never connected to your server.";
/// The most bytes read of a process's command line or stat line.
constexpr std::size_t kMostProcessText = 64 * 1024;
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

std::string AmountText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string DurationText(int milliseconds) {
  if (milliseconds % 1000 == 0) {
    const int seconds = milliseconds / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(milliseconds) + " ms";
}

/// At most `most` bytes of a file (a process table entry has no size to ask for).
bool ReadSmallFile(const std::string& path, std::size_t most, std::string& text) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return false;
  text.clear();
  char buffer[4096];
  while (text.size() < most) {
    const ssize_t got = read(fd.Get(), buffer, std::min(sizeof buffer, most - text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool LinkTarget(const std::string& path, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

/// The real path of a file, or the path itself when it does not resolve.
std::string RealPathOr(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> SmbstatusArguments(const SmbstatusCommand& command) {
  std::vector<std::string> arguments{command.program, "--json"};
  if (!command.smbConf.empty()) arguments.push_back("--configfile=" + command.smbConf);
  return arguments;
}

std::vector<std::string> SmbstatusEnvironment(const SmbstatusCommand& command) {
  std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
  if (command.tz) environment.push_back("TZ=" + *command.tz);
  return environment;
}

void ReadSmbstatusErrors(std::string_view text, SmbstatusRun& run) {
  bool afterLockDatabase = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const bool noted = afterLockDatabase && line == kLockDatabaseNote;
    afterLockDatabase = false;
    if (line.empty() || noted) continue;
    if (line == kNotRootText) {
      run.rootRefused = true;
    } else if (line.starts_with(kCannotLoadStart) && line.ends_with(kCannotLoadEnd) &&
               line.size() > kCannotLoadStart.size() + kCannotLoadEnd.size()) {
      run.unloadedConfiguration = std::string(line.substr(
          kCannotLoadStart.size(), line.size() - kCannotLoadStart.size() - kCannotLoadEnd.size()));
    } else if (line.ends_with(kLockDatabaseEnd)) {
      run.lockDatabaseMissing = true;
      afterLockDatabase = true;
    } else if (run.otherErrorLines.size() < kMostPassedLines) {
      run.otherErrorLines.emplace_back(line);
    } else {
      ++run.moreErrorLines;
    }
  }
}

SmbstatusRun RunSmbstatus(const SmbstatusCommand& command) {
  SmbstatusRun run;
  if (!command.asRoot) {
    run.failure = SmbstatusFailure::kNotRoot;
    return run;
  }
  struct stat status {};
  if (command.program.empty() || command.program[0] != '/' ||
      stat(command.program.c_str(), &status) != 0) {
    const bool missing =
        command.program.empty() || command.program[0] != '/' || errno == ENOENT || errno == ENOTDIR;
    run.failure = missing ? SmbstatusFailure::kProgramMissing : SmbstatusFailure::kCannotStart;
    run.error = missing ? 0 : errno;
    return run;
  }
  if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    run.failure = SmbstatusFailure::kProgramNotExecutable;
    return run;
  }

  // Everything the child needs is made before it exists.
  std::vector<std::string> arguments = SmbstatusArguments(command);
  std::vector<std::string> environment = SmbstatusEnvironment(command);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  for (std::string& variable : environment) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  auto cannotStart = [&run](int error) {
    run.failure = SmbstatusFailure::kCannotStart;
    run.error = error;
    return run;
  };
  Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input.Get() < 0) return cannotStart(errno);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  Descriptor outRead(fds[0]), outWrite(fds[1]);
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  Descriptor errRead(fds[0]), errWrite(fds[1]);
  if (pipe2(fds, O_CLOEXEC) != 0) return cannotStart(errno);
  Descriptor reportRead(fds[0]), reportWrite(fds[1]);

  const std::int64_t deadline = MonotonicMilliseconds() + command.mostMilliseconds;
  const pid_t pid = fork();
  if (pid < 0) return cannotStart(errno);
  if (pid == 0) {
    StartChild(input.Get(), outWrite.Get(), errWrite.Get(), reportWrite.Get(), argv.data(),
               envp.data());
  }
  setpgid(pid, pid);  // also here, so that the group exists whichever runs first
  input.Close();
  outWrite.Close();
  errWrite.Close();
  reportWrite.Close();
  // The child's end is watched with a process descriptor where the kernel has them, else by
  // asking after the pipes have closed.
  Descriptor processFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));

  std::string errors;
  int startError = 0;
  int waitStatus = 0;
  bool ended = false;
  std::array<char, 65536> buffer{};
  for (;;) {
    const bool pipesOpen = outRead.Get() >= 0 || errRead.Get() >= 0 || reportRead.Get() >= 0;
    if (!pipesOpen && !ended && processFd.Get() < 0) {
      const pid_t done = waitpid(pid, &waitStatus, WNOHANG);
      if (done == pid) ended = true;
    }
    if (!pipesOpen && ended) break;
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) {
      EndChild(pid, ended, waitStatus);
      run.failure = SmbstatusFailure::kTooSlow;
      return run;
    }
    std::array<pollfd, 4> watched{};
    std::size_t count = 0;
    for (const Descriptor* fd : {&outRead, &errRead, &reportRead}) {
      if (fd->Get() >= 0) watched[count++] = {fd->Get(), POLLIN, 0};
    }
    if (!ended && processFd.Get() >= 0) watched[count++] = {processFd.Get(), POLLIN, 0};
    const bool asking = !ended && processFd.Get() < 0 && !pipesOpen;
    const int wait = asking ? 1 : static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
    const int ready = poll(watched.data(), count, wait);
    if (ready < 0 && errno != EINTR) {
      const int error = errno;
      EndChild(pid, ended, waitStatus);
      return cannotStart(error);
    }
    for (std::size_t i = 0; ready > 0 && i < count; ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      if (fd == processFd.Get()) {
        if (waitpid(pid, &waitStatus, WNOHANG) == pid) ended = true;
        continue;
      }
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      Descriptor& source = fd == outRead.Get()   ? outRead
                           : fd == errRead.Get() ? errRead
                                                 : reportRead;
      if (got <= 0) {
        source.Close();
        continue;
      }
      const auto bytes = static_cast<std::size_t>(got);
      if (&source == &reportRead) {
        if (bytes >= sizeof startError) std::memcpy(&startError, buffer.data(), sizeof startError);
        continue;
      }
      std::string& into = &source == &outRead ? run.output : errors;
      into.append(buffer.data(), bytes);
      if (run.output.size() + errors.size() > command.mostBytes) {
        EndChild(pid, ended, waitStatus);
        run.output.clear();
        run.failure = SmbstatusFailure::kTooMuchOutput;
        return run;
      }
    }
  }

  if (startError != 0) {
    const bool missing = startError == ENOENT || startError == ENOTDIR;
    const bool notExecutable = startError == EACCES || startError == ENOEXEC ||
                               startError == EISDIR || startError == EPERM;
    run.failure = missing         ? SmbstatusFailure::kProgramMissing
                  : notExecutable ? SmbstatusFailure::kProgramNotExecutable
                                  : SmbstatusFailure::kCannotStart;
    run.error = startError;
    return run;
  }
  ReadSmbstatusErrors(errors, run);
  if (WIFEXITED(waitStatus)) run.exitStatus = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) run.signal = WTERMSIG(waitStatus);
  if (run.rootRefused) {
    run.failure = SmbstatusFailure::kNotRoot;
  } else if (run.exitStatus != 0 || run.signal != 0) {
    run.failure = SmbstatusFailure::kFailed;
  } else if (!run.unloadedConfiguration.empty()) {
    run.failure = SmbstatusFailure::kConfigurationNotLoaded;
  }
  return run;
}

std::string SmbstatusFailureText(const SmbstatusCommand& command, const SmbstatusRun& run,
                                 std::string_view configuration, std::string_view detail) {
  const std::string program = QuotedValue(command.program);
  switch (run.failure) {
    case SmbstatusFailure::kNone:
      return {};
    case SmbstatusFailure::kNotRoot:
      return "kelvoran: the Samba sessions can be read only as root (smbstatus works only as "
             "root)";
    case SmbstatusFailure::kProgramMissing:
      return "kelvoran: the Samba status program " + program + " does not exist";
    case SmbstatusFailure::kProgramNotExecutable:
      return "kelvoran: the Samba status program " + program + " is not an executable file";
    case SmbstatusFailure::kCannotStart:
      return "kelvoran: cannot run " + program + ": " + strerror(run.error);
    case SmbstatusFailure::kFailed:
      if (run.signal != 0) {
        return "kelvoran: " + program + " was ended by signal " + std::to_string(run.signal);
      }
      return "kelvoran: " + program + " ended with status " + std::to_string(run.exitStatus);
    case SmbstatusFailure::kConfigurationNotLoaded:
      return "kelvoran: " + program + " could not load the Samba configuration " +
             QuotedValue(run.unloadedConfiguration);
    case SmbstatusFailure::kNotExpectedJson:
      return "kelvoran: the output of " + program + " is not JSON of the expected shape (" +
             QuotedValue(detail) + ")";
    case SmbstatusFailure::kTooMuchOutput:
      return "kelvoran: " + program + " wrote more than " + AmountText(command.mostBytes);
    case SmbstatusFailure::kTooSlow:
      return "kelvoran: " + program + " did not end within " +
             DurationText(command.mostMilliseconds);
    case SmbstatusFailure::kNoSmbd:
      return "kelvoran: no smbd runs for the Samba configuration " + QuotedValue(configuration);
  }
  return {};
}

std::string SmbdConfigurationOfCommandLine(std::string_view commandLine) {
  std::vector<std::string_view> words;
  while (!commandLine.empty()) {
    const std::size_t end = std::min(commandLine.find('\0'), commandLine.size());
    words.push_back(commandLine.substr(0, end));
    commandLine.remove_prefix(std::min(end + 1, commandLine.size()));
  }
  // smbd's options that take a value, which may be the next word.
  constexpr std::string_view kValuedShort = "pPdsl";
  constexpr std::string_view kValuedLong[] = {"port",       "profiling-level", "debuglevel",
                                              "configfile", "option",          "log-basename"};
  std::string configuration(kDefaultSmbConf);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") break;
    auto next = [&]() { return i + 1 < words.size() ? words[++i] : std::string_view(); };
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name =
          word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const bool valued =
          std::find(std::begin(kValuedLong), std::end(kValuedLong), name) != std::end(kValuedLong);
      if (!valued) continue;
      const std::string_view value =
          equals != std::string_view::npos ? word.substr(equals + 1) : next();
      if (name == "configfile") configuration = std::string(value);
    } else if (word.size() > 1 && word[0] == '-') {
      for (std::size_t at = 1; at < word.size(); ++at) {
        if (kValuedShort.find(word[at]) == std::string_view::npos) continue;
        const std::string_view value = at + 1 < word.size() ? word.substr(at + 1) : next();
        if (word[at] == 's') configuration = std::string(value);
        break;
      }
    }
  }
  return configuration;
}

bool IsSmbdProgram(std::string_view path) {
  constexpr std::string_view kReplaced = " (deleted)";
  if (path.ends_with(kReplaced)) path.remove_suffix(kReplaced.size());
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "smbd";
}

bool SmbdRunsFor(const std::string& configuration, const std::string& procRoot) {
  const std::string wanted = RealPathOr(configuration);
  DIR* table = opendir(procRoot.c_str());
  if (table == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(table);
    if (entry == nullptr) break;
    if (!AllDigits(entry->d_name)) continue;
    const std::string process = procRoot + "/" + entry->d_name;
    std::string program;
    std::string commandLine;
    if (!LinkTarget(process + "/exe", program) || !IsSmbdProgram(program)) continue;
    if (!ReadSmallFile(process + "/cmdline", kMostProcessText, commandLine)) continue;
    std::string file = SmbdConfigurationOfCommandLine(commandLine);
    std::string folder;
    if (!file.starts_with('/') && LinkTarget(process + "/cwd", folder)) file = folder + "/" + file;
    found = RealPathOr(file) == wanted;
  }
  closedir(table);
  return found;
}

SambaTime LocalSambaTime(std::int64_t secondsSinceEpoch, int microsecond) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  SambaTime time;
  if (localtime_r(&seconds, &local) == nullptr) return time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.microsecond = microsecond;
  return time;
}

bool ProcessStartOf(std::int32_t pid, SambaTime& start, const std::string& procRoot) {
  std::string line;
  if (pid <= 0 || !ReadSmallFile(procRoot + "/" + std::to_string(pid) + "/stat", 4096, line)) {
    return false;
  }
  // Fields are counted from the last ')', as the command name may hold blanks and
  // parentheses; the start time (in clock ticks since boot) is the 20th after it.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::string_view rest = std::string_view(line).substr(close + 1);
  std::string_view field;
  for (int i = 0; i < 20; ++i) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return false;
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    field = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  std::string table;
  if (!AllDigits(field) || field.size() > 18 ||
      !ReadSmallFile(procRoot + "/stat", kMostProcessText, table)) {
    return false;
  }
  const std::size_t at = table.find("\nbtime ");
  if (at == std::string::npos) return false;
  const std::string_view boot =
      std::string_view(table).substr(at + 7, table.find('\n', at + 7) - (at + 7));
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!AllDigits(boot) || boot.size() > 18 || ticks <= 0) return false;
  const std::int64_t since = std::stoll(std::string(field));
  const std::int64_t seconds = std::stoll(std::string(boot)) + since / ticks;
  start = LocalSambaTime(seconds, static_cast<int>((since % ticks) * 1000000 / ticks));
  return true;
}

}  // namespace kelvoran::host
