// smbstatus run as a child and read within its bounds (bounded_child.h), the texts it writes
// on standard error, the lines that name each cause of a failure, and the process table's view
// of smbd: which configuration each smbd reads, and when a process started.
#include "platform/host/sessions/samba_status.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/host/services/host_files.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/bounded_child.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/process_stat.h"
#include "platform/host/sessions/samba_sessions.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

// ReadSmbstatusErrors compares these texts character by character, as whole lines or as line
// starts and ends, so a change of a single blank makes the line count as an unrecognised one.
constexpr std::string_view kNotRootText = "smbstatus only works as root!";
constexpr std::string_view kCannotLoadStart = "Can't load ";
constexpr std::string_view kCannotLoadEnd = " - run testparm to debug it";
constexpr std::string_view kLockDatabaseEnd = "locking.tdb not initialised";
// Follows the lock database line as an explanation of it. It is dropped only directly after that
// line; anywhere else it is passed on like other text.
constexpr std::string_view kLockDatabaseNote =
    "This is normal if an SMB client has never connected to your server.";
constexpr std::string_view kCtdbdStart = "ctdbd_init_connection: ";
constexpr std::string_view kCtdbdNote = "Unable to initialize messaging context!";
/// The most characters of smbstatus's reason that a failure line quotes.
constexpr std::size_t kMostReason = 200;
/// The most bytes read of a process's command line or stat line.
constexpr std::size_t kMostProcessText = 64 * 1024;

// readlink writes no terminating NUL and cuts a long target silently, so a result that fills the
// whole buffer is taken as cut and refused rather than returned as a wrong path.
bool LinkTarget(const std::string& path, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

/// The real path of a file, or the path itself when it does not resolve.
std::string RealPathOr(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it is copied and then
  // released with free. It fails for a path that does not exist, and the caller then compares the
  // text as given.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

SmbstatusRun SmbstatusRunOfChild(ChildResult child);

}  // namespace

std::vector<std::string> SmbstatusArguments(const SmbstatusCommand& command) {
  std::vector<std::string> arguments{command.program};
  switch (command.listing) {
    case SmbstatusListing::kSessions:
      arguments.insert(arguments.end(), {"--json", "-p"});
      break;
    case SmbstatusListing::kTcons:
      arguments.insert(arguments.end(), {"--json", "-S"});
      break;
    case SmbstatusListing::kSessionsText:
      arguments.insert(arguments.end(), {"-p", "-n"});
      break;
  }
  if (command.user) arguments.push_back("--user=" + *command.user);
  if (!command.smbConf.empty()) arguments.push_back("--configfile=" + command.smbConf);
  return arguments;
}

std::vector<std::string> SmbstatusEnvironment(const SmbstatusCommand& command) {
  // The child gets these entries and nothing inherited. LC_ALL=C keeps the locale of the caller
  // from changing the texts that ReadSmbstatusErrors looks for.
  std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
  // The test is whether TZ was set, not whether it holds text: a TZ that is set but empty is still
  // passed on as "TZ=".
  if (command.tz) environment.push_back("TZ=" + *command.tz);
  return environment;
}

// Works through the text line by line, and each recognised line sets the field of `run` that
// RunSmbstatus or ReadSambaSessions later decides by. The two flags remember only the line just
// before, so an explanatory line is swallowed in its place and nowhere else.
void ReadSmbstatusErrors(std::string_view text, SmbstatusRun& run) {
  bool afterLockDatabase = false;
  bool afterCtdbd = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may have no line end; `end` is then the size of the text, and stepping over
    // end + 1 characters would run past it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Worked out before the flags are cleared, as it depends on the previous line. Clearing them
    // for every line, empty ones too, limits the effect to the line that follows directly.
    const bool noted =
        (afterLockDatabase && line == kLockDatabaseNote) || (afterCtdbd && line == kCtdbdNote);
    afterLockDatabase = false;
    afterCtdbd = false;
    if (line.empty() || noted) continue;
    if (line == kNotRootText) {
      run.rootRefused = true;
    } else if (line.starts_with(kCannotLoadStart) && line.ends_with(kCannotLoadEnd) &&
               line.size() > kCannotLoadStart.size() + kCannotLoadEnd.size()) {
      // The size test before this ensures that the start and end texts do not overlap and that a
      // name stands between them. For "Can't load /a/b.conf - run testparm to debug it" the sizes
      // are 47 - 11 - 27 = 9, the length of "/a/b.conf".
      run.unloadedConfiguration = std::string(line.substr(
          kCannotLoadStart.size(), line.size() - kCannotLoadStart.size() - kCannotLoadEnd.size()));
    } else if (line.starts_with(kCtdbdStart)) {
      std::string_view reason = line.substr(kCtdbdStart.size());
      // The last "(" is taken, as the text before the reason may hold parentheses too. For "failed
      // (Connection refused)" it is at 7 of 27 characters, so 27 - 7 - 2 = 18 characters are kept:
      // "Connection refused".
      const std::size_t open = reason.rfind('(');
      if (open != std::string_view::npos && reason.ends_with(')')) {
        reason = reason.substr(open + 1, reason.size() - open - 2);
      }
      run.ctdbdUnreachable = std::string(reason.substr(0, kMostReason));
      // RunSmbstatus recognises this failure by the text not being empty, so an empty reason must
      // be replaced or the failure would be lost.
      if (run.ctdbdUnreachable.empty()) run.ctdbdUnreachable = "no reason given";
      afterCtdbd = true;
    } else if (line.ends_with(kLockDatabaseEnd)) {
      run.lockDatabaseMissing = true;
      afterLockDatabase = true;
    } else if (run.otherErrorLines.size() < kMostPassedLines) {
      // Kept as it came; NoteOf escapes and cuts it later. Beyond kMostPassedLines, lines are only
      // counted, so a talkative smbstatus cannot fill the list.
      run.otherErrorLines.emplace_back(line);
    } else {
      ++run.moreErrorLines;
    }
  }
}

SmbstatusAnswer StartSmbstatus(const SmbstatusCommand& command) {
  if (!command.asRoot) {
    return [] {
      SmbstatusRun run;
      run.failure = SmbstatusFailure::kNotRoot;
      return run;
    };
  }
  // Shared, since an answer is copied as a function; the last copy dropped ends the child.
  auto started = std::make_shared<StartedChild>(
      StartedChild::Start({SmbstatusArguments(command), SmbstatusEnvironment(command),
                           command.mostBytes, command.mostMilliseconds}));
  return [started] { return SmbstatusRunOfChild(started->Finish()); };
}

SmbstatusRun RunSmbstatus(const SmbstatusCommand& command) {
  return StartSmbstatus(command)();
}

namespace {

/// The degree of an encryption or signing cell: "-" is none, "partial(...)" partial.
std::string DegreeOfCell(std::string_view cell) {
  if (cell == "-") return "none";
  return std::string(cell.substr(0, std::min(cell.find('('), std::size_t{20})));
}

}  // namespace

bool ReadSambaSessionsText(std::string_view text, std::vector<SambaSession>& sessions) {
  const std::size_t before = sessions.size();
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The machine's name, between the group and the address, is the client's (a NetBIOS name
    // may hold blanks), so the cells are taken from both ends: process, user and group from
    // the left; address, protocol, encryption and signing from the right.
    constexpr std::size_t kMostCells = 32;
    std::array<std::string_view, kMostCells> cells;
    std::size_t count = 0;
    while (count < cells.size()) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = std::min(line.find(' '), line.size());
      cells[count++] = line.substr(0, stop);
      line.remove_prefix(stop);
    }
    if (count < 7 || line.find_first_not_of(' ') != std::string_view::npos) continue;
    const std::string_view address = cells[count - 4];
    // The name as written, its own blanks kept: from its first cell to the end of its last.
    std::string machine;
    if (count > 7) {
      const std::string_view last = cells[count - 5];
      machine.assign(cells[3].data(),
                     static_cast<std::size_t>(last.data() + last.size() - cells[3].data()));
    }
    std::int32_t rowPid = 0;
    // In a cluster a process is written NODE:PID.
    std::string_view pidCell = cells[0];
    std::optional<std::uint64_t> node;
    if (const std::size_t colon = pidCell.find(':'); colon != std::string_view::npos) {
      node = DecimalValue(pidCell.substr(0, colon), 10);
      if (!node || *node >= kSambaNoClusterNode) continue;
      pidCell.remove_prefix(colon + 1);
    }
    const std::optional<std::uint64_t> uid = DecimalValue(cells[1], 10);
    const std::optional<std::uint64_t> gid = DecimalValue(cells[2], 10);
    if (!ParseSambaPid(pidCell, rowPid) || !uid || !gid ||
        *uid > std::numeric_limits<std::uint32_t>::max() ||
        *gid > std::numeric_limits<std::uint32_t>::max() || address.size() < 3 ||
        !address.starts_with('(') || !address.ends_with(')')) {
      continue;
    }
    SambaSession& row = sessions.emplace_back();
    row.pid = rowPid;
    row.vnn = node ? static_cast<std::uint32_t>(*node) : kSambaNoClusterNode;
    row.uid = static_cast<std::int64_t>(*uid);
    row.gid = static_cast<std::int64_t>(*gid);
    row.remoteMachine = std::move(machine);
    row.hostname = std::string(address.substr(1, address.size() - 2));
    row.encryptionDegree = DegreeOfCell(cells[count - 2]);
    row.signingDegree = DegreeOfCell(cells[count - 1]);
  }
  return sessions.size() != before;
}

bool FindSambaSessionInText(std::string_view text, std::int32_t pid, const SambaAddress& station,
                            SambaSession& session, bool& anySession) {
  std::vector<SambaSession> rows;
  anySession = ReadSambaSessionsText(text, rows);
  for (SambaSession& row : rows) {
    SambaAddress address{};
    if (row.pid != pid || !SambaSessionAddress(row, address) || address != station) continue;
    session = std::move(row);
    return true;
  }
  return false;
}

bool SambaGuestUid(const std::string& smbConf, std::int64_t& uid, std::string& failure) {
  std::vector<std::string> arguments{std::string(kTestparm), "-s",
                                     "--parameter-name=guest account"};
  if (!smbConf.empty()) arguments.push_back(smbConf);
  const ChildResult child = RunChild({arguments,
                                      {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"},
                                      std::size_t{1} << 20,
                                      kMostSmbstatusMilliseconds});
  const std::string program = QuotedValue(kTestparm);
  std::string name = child.output.substr(0, child.output.find('\n'));
  if (child.failure != ChildFailure::kNone || child.exitStatus != 0 || child.signal != 0 ||
      name.empty()) {
    failure = "kelvoran: " + program + " does not tell Samba's guest account";
    return false;
  }
  const std::optional<std::uint32_t> found = HostUserId(name);
  if (!found) {
    failure = "kelvoran: Samba's guest account " + QuotedValue(name) + " is no user";
    return false;
  }
  uid = *found;
  return true;
}

namespace {

SmbstatusRun SmbstatusRunOfChild(ChildResult child) {
  SmbstatusRun run;
  run.error = child.error;
  switch (child.failure) {
    case ChildFailure::kNone:
      break;
    case ChildFailure::kProgramMissing:
      run.failure = SmbstatusFailure::kProgramMissing;
      return run;
    case ChildFailure::kProgramNotExecutable:
      run.failure = SmbstatusFailure::kProgramNotExecutable;
      return run;
    case ChildFailure::kCannotStart:
      run.failure = SmbstatusFailure::kCannotStart;
      return run;
    case ChildFailure::kTooMuchOutput:
      run.failure = SmbstatusFailure::kTooMuchOutput;
      return run;
    case ChildFailure::kTooSlow:
      run.failure = SmbstatusFailure::kTooSlow;
      return run;
  }
  run.output = std::move(child.output);
  run.exitStatus = child.exitStatus;
  run.signal = child.signal;
  ReadSmbstatusErrors(child.errors, run);
  if (run.rootRefused) {
    run.failure = SmbstatusFailure::kNotRoot;
  } else if (!run.ctdbdUnreachable.empty()) {
    run.failure = SmbstatusFailure::kNoCtdbd;
  } else if (run.exitStatus != 0 || run.signal != 0) {
    run.failure = SmbstatusFailure::kFailed;
  } else if (!run.unloadedConfiguration.empty()) {
    run.failure = SmbstatusFailure::kConfigurationNotLoaded;
  }
  return run;
}

}  // namespace

// Chooses by run.failure alone, which ReadSambaSessions may set after the run, for
// kNotExpectedJson and kNoSmbd. The other fields must belong to that failure: kFailed needs the
// status or signal, kCannotStart the errno value.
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
      // Asked first because exitStatus is 0 after a signal, and the line would otherwise report an
      // end with status 0.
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
      return "kelvoran: " + program + " wrote more than " + BoundBytesText(command.mostBytes);
    case SmbstatusFailure::kTooSlow:
      return "kelvoran: " + program + " did not end within " +
             BoundTimeText(command.mostMilliseconds);
    case SmbstatusFailure::kNoSmbd:
      return "kelvoran: no smbd runs for the Samba configuration " + QuotedValue(configuration);
    case SmbstatusFailure::kNoCtdbd:
      return "kelvoran: the cluster cannot be seen whole: " + program +
             " cannot reach this node's ctdbd (" + EscapedForMessage(run.ctdbdUnreachable) + ")";
  }
  return {};
}

// Splits the text at its NUL bytes and walks the words as option parsing would, so that the value
// of another option is not mistaken for a configuration option. A later file replaces an earlier
// one.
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
    // Moves `i` on as well, so the loop does not read the value again as an option. After the last
    // word it gives an empty text.
    auto next = [&]() { return i + 1 < words.size() ? words[++i] : std::string_view(); };
    if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      // For "--configfile=/a" the "=" is at 12, so the name is the 10 characters from 2 and the
      // value starts at 13.
      const std::string_view name =
          word.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      const bool valued =
          std::find(std::begin(kValuedLong), std::end(kValuedLong), name) != std::end(kValuedLong);
      if (!valued) continue;
      // Fetched for every valued option, not just configfile: in "--debuglevel 3" the "3" has to
      // be consumed here.
      const std::string_view value =
          equals != std::string_view::npos ? word.substr(equals + 1) : next();
      if (name == "configfile") configuration = std::string(value);
    } else if (word.size() > 1 && word[0] == '-') {
      // Letters without a value can be joined before one that takes it: "-Ds/a.conf" passes over
      // D, and s takes "/a.conf". The first valued letter ends the word, so in "-d3s" the s
      // belongs to the value of d.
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
  // The whole last part must match, so "/usr/sbin/smbd (deleted)" passes and "/usr/sbin/smbd.old"
  // does not.
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "smbd";
}

// Goes through the numbered entries of the process table until one matches. A process may end
// between two reads, so an entry that cannot be read is passed over and the search goes on. A
// table that cannot be opened gives false.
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
    if (!ReadRegularFile(process + "/cmdline", kMostProcessText, commandLine)) continue;
    std::string file = SmbdConfigurationOfCommandLine(commandLine);
    std::string folder;
    // With the working folder "/srv", "-s smb.conf" becomes "/srv/smb.conf". The folder must be
    // that of the smbd, as this process may run elsewhere.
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
  // An instant that cannot be converted gives a SambaTime with its initial values.
  if (localtime_r(&seconds, &local) == nullptr) return time;
  // The C library counts years from 1900 and months from 0, so 100 and 0 mean January 2000.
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
  if (pid <= 0 || !ReadRegularFile(procRoot + "/" + std::to_string(pid) + "/stat", 4096, line)) {
    return false;
  }
  const std::optional<std::string_view> field = ProcessStatField(line, 20);  // the start
  if (!field) return false;
  // The start is in clock ticks since boot; it is set against the clock now and the time since
  // boot now (CLOCK_BOOTTIME, which counts as the kernel counts it), since the boot time the
  // process table gives is cut to whole seconds.
  const std::optional<std::uint64_t> since = DecimalValue(*field, 18);
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  timespec booted{};
  if (!since || ticks <= 0 || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      clock_gettime(CLOCK_BOOTTIME, &booted) != 0) {
    return false;
  }
  const auto perSecond = static_cast<std::uint64_t>(ticks);
  const std::int64_t startMicroseconds =
      static_cast<std::int64_t>(*since / perSecond) * 1000000 +
      static_cast<std::int64_t>((*since % perSecond) * 1000000 / perSecond);
  const std::int64_t bootedMicroseconds =
      static_cast<std::int64_t>(booted.tv_sec) * 1000000 + booted.tv_nsec / 1000;
  const std::int64_t nowMicroseconds =
      static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  const std::int64_t at = nowMicroseconds - (bootedMicroseconds - startMicroseconds);
  start = LocalSambaTime(at / 1000000, static_cast<int>(at % 1000000));
  return true;
}

}  // namespace kelvoran::host
