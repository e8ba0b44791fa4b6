// The utmp source: a utmp-format file's records (the C library's utmpx layout) read from one
// descriptor a block at a time, each entry counted while its login process lives; the
// workstation among them found as for every login of the host; what the trace and --check say
// of the file; and the overview of every user's stations in it.
#include "platform/host/sessions/utmp_source.h"

#include <errno.h>
#include <paths.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utmpx.h>

#include <array>
#include <cstring>
#include <utility>

#include "platform/host/services/host_files.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/host_logins.h"
#include "platform/host/sessions/logind_source.h"

namespace kelvoran::host {
namespace {

bool HostProcessExists(std::int32_t pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

/// A fixed-width character field up to its first NUL, never past its width.
template <std::size_t Width>
std::string FieldText(const char (&field)[Width]) {
  return std::string(field, strnlen(field, Width));
}

/// The records of an open utmp-format file, in file order, read a block at a time. A record cut
/// short at the end of the file, or by a failed read, is none.
struct UtmpRecords {
  int fd = -1;
  std::array<utmpx, 64> block{};
  std::size_t next = 0;   ///< the index of the next record in the block
  std::size_t count = 0;  ///< the whole records in the block
  std::size_t bytes = 0;  ///< the bytes read into the block

  bool Next(utmpx& entry) {
    if (next == count && !Refill()) return false;
    entry = block[next++];
    return true;
  }

  // Reads the next whole records, keeping the part of one that a read left unfinished.
  bool Refill() {
    auto* raw = reinterpret_cast<char*>(block.data());
    const std::size_t kept = bytes - count * sizeof(utmpx);
    std::memmove(raw, raw + count * sizeof(utmpx), kept);
    bytes = kept;
    next = 0;
    count = 0;
    while (count == 0) {
      const ssize_t got = ::read(fd, raw + bytes, sizeof block - bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += static_cast<std::size_t>(got);
      count = bytes / sizeof(utmpx);
    }
    return true;
  }
};

}  // namespace

std::string SystemUtmpPath() {
  return _PATH_UTMPX;
}

std::string UtmpFileOf(const std::string& utmpPath) {
  return utmpPath.empty() ? SystemUtmpPath() : utmpPath;
}

std::string UtmpFileProblem(const std::string& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  if (::access(file.c_str(), R_OK) != 0)
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  return {};
}

bool LoginProcessLives(const ProcessCheck& processExists, std::int32_t pid) {
  return processExists ? processExists(pid) : HostProcessExists(pid);
}

std::vector<HostSession> ReadUtmpSessions(const std::string& path,
                                          const ProcessCheck& processExists,
                                          std::string_view ownTerminal, std::size_t most,
                                          const EntryCheck& checked, std::string_view ownUser) {
  // Opened once, without waiting, and only a regular file read: a FIFO or a device put in the
  // file's place would block the reader or never end. Its records are read from that
  // descriptor, never through the name again.
  int error = 0;
  const int fd = OpenRegularFile(UtmpFileOf(path), error);
  if (fd < 0) return {};
  UtmpRecords records{fd};

  std::vector<HostSession> sessions;
  bool ownKept = false;
  std::size_t othersKept = 0;
  std::size_t usersKept = 0;
  utmpx entry{};
  while (records.Next(entry)) {
    if (entry.ut_type != USER_PROCESS) continue;
    HostSession session;
    session.terminal = FieldText(entry.ut_line);
    session.user = FieldText(entry.ut_user);
    if (session.user.empty()) continue;
    // The user's own sessions are all wanted; of the others, past the ones kept, only the
    // first one on the own terminal.
    const bool own = !ownTerminal.empty() && session.terminal == ownTerminal;
    const bool usersOwn = !ownUser.empty() && session.user == ownUser;
    if (usersOwn ? usersKept >= kMostUserSessions : othersKept >= most && (ownKept || !own))
      continue;
    // An entry whose login process has gone was left behind by a crash: it is no session.
    const std::int32_t pid = entry.ut_pid;
    if (pid <= 0) continue;
    const bool lives = LoginProcessLives(processExists, pid);
    if (checked) checked(session, lives);
    if (!lives) continue;
    ownKept = ownKept || own;
    ++(usersOwn ? usersKept : othersKept);
    session.start = static_cast<std::time_t>(entry.ut_tv.tv_sec);
    static_assert(sizeof(entry.ut_addr_v6) == 16);
    std::memcpy(session.address.data(), entry.ut_addr_v6, session.address.size());
    // The host field of a local entry names a display or a multiplexer, not a machine; that
    // of a remote one may hold the address itself as text.
    std::string host = FieldText(entry.ut_host);
    if (!IsLocalAddress(session.address)) {
      if (IsLocalAddress(AddressOfRemoteHost(host))) session.hostName = std::move(host);
    } else if (IsMultiplexerPane(host)) {
      session.multiplexer = std::move(host);
    }
    sessions.push_back(std::move(session));
  }
  ::close(fd);
  return sessions;
}

namespace {

/// What a load saw of the file, for the trace: the first kMostEntriesSeen entries whose login
/// process was checked, in file order, and how many more were checked.
struct UtmpSeen {
  std::vector<UtmpEntrySeen> entries;
  std::size_t notKept = 0;
};

/// The line for standard error that says what was looked for when no session is the
/// workstation's.
std::string NotLoggedInLine(const SessionSource& source) {
  const std::string file = UtmpFileOf(source.utmpPath);
  if (source.user) {
    const std::string user = QuotedValue(*source.user);
    const std::string problem = UtmpFileProblem(file);
    if (!problem.empty()) {
      return "kelvoran: the sessions of " + user + " cannot be looked up: the utmp file " +
             QuotedValue(file) + " " + problem;
    }
    return "kelvoran: no login session of " + user + " is recorded (" + QuotedValue(file) + ")";
  }
  if (source.controllingTerminal.empty())
    return "kelvoran: no controlling terminal, so no session can be this workstation's";
  const std::string terminal = "/dev/" + QuotedValue(source.controllingTerminal);
  const std::string problem = UtmpFileProblem(file);
  if (!problem.empty()) {
    return "kelvoran: the session on " + terminal + " cannot be looked up: the utmp file " +
           QuotedValue(file) + " " + problem;
  }
  return "kelvoran: no login session is recorded for " + terminal + " (" + QuotedValue(file) + ")";
}

bool Chosen(const SessionsChoice& choice, const SourceFacts& facts) {
  return choice.from != SessionsFrom::kSamba && (!choice.utmpPath.empty() || !facts.logindRuns);
}

SourceReading Read(const SessionSource& source) {
  UtmpSeen seen;
  const auto record = [&seen](const HostSession& entry, bool lives) {
    if (seen.entries.size() < kMostEntriesSeen) {
      seen.entries.push_back({entry.user, entry.terminal, lives});
    } else {
      ++seen.notKept;
    }
  };
  // Every session of the workstation's user is read, and enough of the others' to fill the
  // table.
  std::vector<HostSession> sessions = ReadUtmpSessions(
      source.utmpPath, source.processExists, source.controllingTerminal, server::kMostConnections,
      record, source.user ? std::string_view(*source.user) : std::string_view(source.processUser));
  std::string pane;
  SourceReading reading = ReadingOfLogins(std::move(sessions), source, pane);
  if (!reading.own) {
    reading.notLoggedIn =
        pane.empty() ? NotLoggedInLine(source)
                     : PaneNotLoggedInLine(source, pane, QuotedValue(UtmpFileOf(source.utmpPath)));
  }
  reading.seen = std::move(seen);
  return reading;
}

std::vector<std::string> TraceLines(const SessionSource& source, const SourceReading& reading,
                                    const server::FileServer& server) {
  std::vector<std::string> lines;
  lines.push_back(LoginTraceLine(
      source, "utmp file \"" + EscapedForMessage(UtmpFileOf(source.utmpPath)) + "\"", server));
  const auto* seen = std::any_cast<UtmpSeen>(&reading.seen);
  if (seen == nullptr) return lines;
  for (const UtmpEntrySeen& entry : seen->entries) {
    lines.push_back("session of \"" + EscapedForMessage(entry.user) + "\" on \"" +
                    EscapedForMessage(entry.terminal) + "\" -> " +
                    (entry.lives ? "counts" : "does not count: its login process has gone"));
  }
  if (seen->notKept != 0) {
    const std::string count = std::to_string(seen->notKept);
    lines.push_back("(" + count + " more entries of the file)");
  }
  return lines;
}

std::vector<CheckLine> CheckLines(const SessionSource& source, const SourceReading&) {
  // The system's own file as much as one the site file names: with neither there are no
  // sessions, so nobody is logged on at any login.
  std::vector<CheckLine> lines;
  const std::string file = UtmpFileOf(source.utmpPath);
  const std::string problem = UtmpFileProblem(file);
  if (!problem.empty()) {
    lines.push_back({"the utmp file " + EscapedForMessage(file) + " " + problem + ": no sessions" +
                         (HoldsEscapedControl(file) ? std::string(BackslashHint()) : std::string()),
                     true});
  }
  lines.push_back({"connections from: the host's login sessions, from the utmp file " +
                   EscapedForMessage(file) + " (" + (problem.empty() ? "readable" : problem) +
                   ")"});
  lines.push_back(TerminalCheckLine(source));
  return lines;
}

std::vector<UserStation> EveryStation(const SessionSource& source, EveryStationReading& reading) {
  const std::string file = UtmpFileOf(source.utmpPath);
  reading.where = "the utmp file \"" + EscapedForMessage(file) + "\"";
  if (const std::string problem = UtmpFileProblem(file); !problem.empty()) {
    reading.failure =
        "kelvoran: the sessions cannot be read: the utmp file " + QuotedValue(file) + " " + problem;
    return {};
  }
  const std::vector<HostSession> sessions =
      ReadUtmpSessions(file, {}, {}, kMostOverviewSessions + 1);
  if (sessions.size() > kMostOverviewSessions) {
    reading.failure = OverviewTooManyLine("the utmp file " + QuotedValue(file));
    return {};
  }
  reading.sessions = sessions.size();
  return StationsOfHostSessions(sessions);
}

}  // namespace

const SourceInterface kUtmpSource{SessionKind::kUtmp, "utmp",     Chosen,       Read,
                                  TraceLines,         CheckLines, EveryStation, false};

}  // namespace kelvoran::host
