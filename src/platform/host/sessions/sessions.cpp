// The host's login sessions as the file server: reading the records (the C library's utmpx
// layout) of a utmp-format file opened once, the choice between logind and utmp, the mapping of a
// session to a connection and of its address to words, the line that says why no session is the
// workstation's, and the name of this process's controlling terminal. The logind reader lives
// in sessions_logind.cpp.
#include "platform/host/sessions/sessions.h"

#include <arpa/inet.h>
#include <errno.h>
#include <paths.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>
#include <utmpx.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "format/dos_glyphs.h"
#include "format/text_helpers.h"
#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_files.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/machine_stations.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

constexpr std::size_t kNodeBytes = 6;

// The kernel's fixed terminal numbering.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstSerialMinor = 64;
constexpr unsigned kFirstPseudoTerminalMajor = 136;
constexpr unsigned kLastPseudoTerminalMajor = 143;
constexpr unsigned kMinorsPerMajor = 256;

bool HostProcessExists(std::int32_t pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool HostFindUser(const std::string& name, std::uint32_t& uid) {
  const std::optional<std::uint32_t> found = HostUserId(name);
  if (found) uid = *found;
  return found.has_value();
}

/// A fixed-width character field up to its first NUL, never past its width.
template <std::size_t Width>
std::string FieldText(const char (&field)[Width]) {
  return std::string(field, strnlen(field, Width));
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

/// The IPv4 address of a remote session, if it has one: stored alone in the first four bytes,
/// or as an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
std::optional<std::array<std::uint8_t, 4>> IPv4Address(const std::array<std::uint8_t, 16>& a) {
  const std::span<const std::uint8_t> all(a);
  if (!AllZero(all.first(4)) && AllZero(all.subspan(4))) return std::array{a[0], a[1], a[2], a[3]};
  if (AllZero(all.first(10)) && a[10] == 0xFF && a[11] == 0xFF) {
    return std::array{a[12], a[13], a[14], a[15]};
  }
  return std::nullopt;
}

template <std::size_t Size>
void AppendHex(std::string& line, const std::array<std::uint8_t, Size>& bytes) {
  for (std::uint8_t b : bytes) line += HexByte(b).View();
}

/// The line for standard error that says what was looked for when no session is the
/// workstation's.
std::string NotLoggedInLine(const SessionSource& source) {
  if (source.user) {
    const std::string user = QuotedValue(*source.user);
    if (source.kind == SessionKind::kLogind)
      return "kelvoran: no login session of " + user + " is recorded (systemd-logind)";
    const std::string file = UtmpFileOf(source.utmpPath);
    const std::string problem = UtmpFileProblem(file);
    if (!problem.empty()) {
      return "kelvoran: the sessions of " + user + " cannot be looked up: the utmp file " +
             QuotedValue(file) + " " + problem;
    }
    return "kelvoran: no login session of " + user + " is recorded (" + QuotedValue(file) + ")";
  }
  const std::string terminal = "/dev/" + QuotedValue(source.controllingTerminal);
  if (source.kind == SessionKind::kUtmp) {
    if (source.controllingTerminal.empty())
      return "kelvoran: no controlling terminal, so no session can be this workstation's";
    const std::string file = UtmpFileOf(source.utmpPath);
    const std::string problem = UtmpFileProblem(file);
    if (!problem.empty()) {
      return "kelvoran: the session on " + terminal + " cannot be looked up: the utmp file " +
             QuotedValue(file) + " " + problem;
    }
    return "kelvoran: no login session is recorded for " + terminal + " (" + QuotedValue(file) +
           ")";
  }
  if (source.processSession.empty()) {
    if (source.controllingTerminal.empty()) {
      return "kelvoran: this process belongs to no login session and has no controlling "
             "terminal, so no session can be this workstation's";
    }
    return "kelvoran: no login session is recorded for " + terminal + " (systemd-logind)";
  }
  const std::string own = "kelvoran: this process's login session " +
                          QuotedValue(source.processSession) + " is no open login of a user";
  if (source.controllingTerminal.empty()) return own + " (systemd-logind)";
  return own + ", and no login session is recorded for " + terminal + " (systemd-logind)";
}

/// The line for standard error when this process's terminal is a multiplexer's pane whose
/// login cannot be known.
std::string PaneNotLoggedInLine(const SessionSource& source, const std::string& pane) {
  return "kelvoran: /dev/" + QuotedValue(source.controllingTerminal) +
         " is a terminal multiplexer's pane (" + QuotedValue(PrintableDescriptionUtf8(pane)) +
         "), and the login it was started from cannot be known (" +
         (source.kind == SessionKind::kUtmp ? QuotedValue(UtmpFileOf(source.utmpPath))
                                            : std::string("systemd-logind")) +
         ")";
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

/// A 32-bit FNV-1a hash of a name.
std::uint32_t NameHash(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;  // wraps around on purpose
  }
  return hash;
}

/// A login name as the server keeps it beside the object name: its first kMostLoginNameBytes
/// bytes, without the first bytes of a UTF-8 character that the cut would leave.
std::string KeptLoginName(std::string_view user) {
  const std::string_view kept = user.substr(0, server::kMostLoginNameBytes);
  return std::string(kept.substr(0, LengthBeforeCutCharacter(kept)));
}

}  // namespace

std::string SessionAddressText(const std::array<std::uint8_t, 16>& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (const auto ipv4 = IPv4Address(address)) {
    if (inet_ntop(AF_INET, ipv4->data(), text, sizeof text) == nullptr) return {};
    return text;
  }
  if (AllZero(address)) return {};
  if (inet_ntop(AF_INET6, address.data(), text, sizeof text) == nullptr) return {};
  return text;
}

std::string PrintableDescription(std::string_view text) {
  return DosDescriptionOfUtf8(text, kMostDescriptionCharacters);
}

std::string PrintableDescriptionUtf8(std::string_view text) {
  return DrawDosLine(PrintableDescription(text), GlyphSet::kUtf8);
}

std::uint32_t ObjectIdOfUser(const std::string& user, const UserLookup& findUser) {
  std::uint32_t uid = 0;
  const bool known = findUser ? findUser(user, uid) : HostFindUser(user, uid);
  return ObjectIdOfUserId(user, known ? std::optional<std::uint32_t>(uid) : std::nullopt);
}

std::uint32_t ObjectIdOfUserId(const std::string& user, std::optional<std::uint32_t> uid) {
  const std::uint32_t id = uid.value_or(0) + 1u;  // wraps to 0 for the id (uid_t)-1, no user's
  if (uid && id != 0) return id;
  return NameHash(user) | 1u;
}

server::Connection ConnectionOfSession(const HostSession& session, std::uint8_t number,
                                       std::uint32_t objectId) {
  server::Connection connection;
  connection.number = number;
  connection.objectName = ObjectNameOfLogin(session.user);
  connection.loginName = KeptLoginName(session.user);
  connection.objectType = kObjectTypeUser;
  connection.objectId = objectId;

  std::tm local{};
  const std::time_t start = session.start;
  if (localtime_r(&start, &local) != nullptr)
    connection.loginTime = ServerTimeBytes(local);
  else
    connection.loginTime = ServerTimeBytes(std::tm{});

  const auto& address = session.address;
  if (const auto ipv4 = IPv4Address(address)) {
    connection.network = *ipv4;
  } else if (!AllZero(address)) {
    std::copy(address.end() - kNodeBytes, address.end(), connection.node.begin());
  } else {
    const std::size_t count = std::min(session.terminal.size(), kNodeBytes);
    std::copy_n(session.terminal.begin(), count, connection.node.begin());
  }
  return connection;
}

std::string SessionDescription(const HostSession& session) {
  const std::string address = SessionAddressText(session.address);
  std::string text;
  if (!address.empty() && !session.hostName.empty()) {
    text = "from " + session.hostName + " (" + address + ")";
  } else if (!address.empty()) {
    text = "from " + address;
  } else if (!session.hostName.empty()) {
    text = "from " + session.hostName;
  } else if (!session.terminal.empty()) {
    text = session.terminal;
  } else {
    text = "no terminal";
  }
  return PrintableDescription(text);
}

std::string StationLineOf(const server::Connection& connection, std::string_view description) {
  std::string line;
  AppendHex(line, connection.network);
  line += "  ";
  AppendHex(line, connection.node);
  line += ' ';
  line += description;
  line += "\r\n";
  return line;
}

namespace {

/// One station as a connection is made of it: the station as one session, its description
/// and its terminals.
struct StationRow {
  HostSession session;
  std::string description;
  std::vector<std::string> terminals;
};

/// The places of the rows that become connections, in their order: with `usersFirst`, the rows
/// of `user` (the workstation's user) first, then the others, each in the order given; past the
/// server's 255, the other users' rows are left out first, and the own row is always kept. `cut`
/// is set to how many rows were left out.
std::vector<std::size_t> ConnectionOrder(const std::vector<StationRow>& rows,
                                         std::optional<std::size_t>& own, const std::string& user,
                                         bool usersFirst, std::size_t& cut) {
  std::vector<std::size_t> users;
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool first = !usersFirst || rows[i].session.user == user || (own && *own == i);
    (first ? users : others).push_back(i);
  }
  if (users.size() > server::kMostConnections) {
    const auto ownAt = own ? std::find(users.begin(), users.end(), *own) : users.end();
    if (ownAt != users.end() && ownAt - users.begin() >= std::ptrdiff_t{server::kMostConnections})
      users[server::kMostConnections - 1] = *ownAt;
    users.resize(server::kMostConnections);
  }
  others.resize(std::min(others.size(), server::kMostConnections - users.size()));
  cut = rows.size() - users.size() - others.size();
  users.insert(users.end(), others.begin(), others.end());
  if (own) {
    own = static_cast<std::size_t>(std::find(users.begin(), users.end(), *own) - users.begin());
  }
  return users;
}

/// Fills the server from the stations, the workstation's at `own`, with `usersFirst` the
/// workstation's user's first (ConnectionOrder; with no own station, `user`'s).
void FillServer(std::vector<StationRow> rows, std::optional<std::size_t> own,
                const std::string& user, bool usersFirst, const UserLookup& findUser,
                server::FileServer& server, LoadedSessions& loaded) {
  std::size_t cut = 0;
  const std::vector<std::size_t> order =
      ConnectionOrder(rows, own, own ? rows[*own].session.user : user, usersFirst, cut);
  if (cut > 0) {
    // Of other users' sessions a reader may have kept no more than it could list, so the
    // note gives no count.
    loaded.notes.push_back(
        "kelvoran: a file server lists at most 255 connections: other users' stations are left "
        "out first");
  }

  // Stations that share an address share one line: the first one's, as a scan would find it.
  std::set<std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 6>>> described;
  // Each user is looked up once, however many stations the user has.
  std::map<std::string, std::uint32_t> objectIds;
  const auto objectIdOf = [&](const HostSession& session) {
    if (session.uid) return ObjectIdOfUserId(session.user, session.uid);
    const auto known = objectIds.find(session.user);
    if (known != objectIds.end()) return known->second;
    const std::uint32_t id = ObjectIdOfUser(session.user, findUser);
    objectIds.emplace(session.user, id);
    return id;
  };
  server.connections.clear();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const StationRow& row = rows[order[i]];
    server::Connection& connection = server.connections.emplace_back(ConnectionOfSession(
        row.session, static_cast<std::uint8_t>(i + 1), objectIdOf(row.session)));
    // What the server answers of the connection's station besides the shell's replies.
    ConnectionStation& origin = connection.station;
    origin.clusterNode = row.session.clusterNode;
    origin.address = SessionAddressText(row.session.address);
    origin.host = PrintableDescriptionUtf8(row.session.hostName);
    for (const std::string& terminal : row.terminals)
      origin.terminals.push_back(PrintableDescriptionUtf8(terminal));
    origin.loginAt = Rfc3339LocalTime(row.session.start);
    if (described.emplace(connection.network, connection.node).second)
      loaded.descriptionFile += StationLineOf(connection, row.description);
  }
  if (own) {
    server.state = server::ShellState::kLoggedIn;
    server.ownConnection = static_cast<std::uint8_t>(*own + 1);
  } else {
    server.state = server::ShellState::kLoggedOut;
    server.ownConnection = 0;
  }
}

/// The Samba server's stations as the server's connections: every station of one user
/// carries that user's id, from the first of its sessions that has one.
void LoadSambaSessions(const SessionSource& source, server::FileServer& server,
                       LoadedSessions& loaded) {
  loaded.samba = ReadSambaSessions(source.samba);
  SambaReading& reading = loaded.samba;
  loaded.failure = reading.failure;
  loaded.notes = reading.notes;
  loaded.notLoggedIn = reading.notLoggedIn;
  std::vector<StationRow> rows;
  std::map<std::string, std::uint32_t> uids;
  for (const SambaStation& station : reading.stations) {
    rows.push_back({station.session, station.description, {}});
    if (station.uid >= 0)
      uids.emplace(station.session.user, static_cast<std::uint32_t>(station.uid));
  }
  for (StationRow& row : rows) {
    if (const auto found = uids.find(row.session.user); found != uids.end())
      row.session.uid = found->second;
  }
  // The Samba source reads the user's sessions apart from the others' (smbstatus -u), so its
  // stations keep the order it gives them.
  FillServer(std::move(rows), reading.own, source.processUser, false, source.findUser, server,
             loaded);
}

}  // namespace

LoadedSessions LoadSessions(const SessionSource& source, server::FileServer& server) {
  LoadedSessions loaded;
  if (source.kind == SessionKind::kSamba) {
    LoadSambaSessions(source, server, loaded);
    return loaded;
  }
  const auto record = [&loaded](const HostSession& entry, bool lives) {
    if (loaded.entriesSeen.size() < kMostEntriesSeen) {
      loaded.entriesSeen.push_back({entry.user, entry.terminal, lives});
    } else {
      ++loaded.entriesNotKept;
    }
  };
  // Every session of the workstation's user is read, and enough of the others' to fill the
  // table.
  std::vector<HostSession> sessions;
  if (source.kind == SessionKind::kLogind) {
    LogindReading reading =
        ReadLogindSessions(source.processSession, server::kMostConnections, source.processUid);
    if (!reading.failure.empty()) {
      loaded.failure = std::move(reading.failure);
      return loaded;
    }
    sessions = std::move(reading.sessions);
  } else {
    sessions = ReadUtmpSessions(
        source.utmpPath, source.processExists, source.controllingTerminal, server::kMostConnections,
        record,
        source.user ? std::string_view(*source.user) : std::string_view(source.processUser));
  }

  std::optional<std::size_t> own;
  if (source.user) {
    // As from a station of the named user's: the latest of their logins (never a pane).
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const HostSession& session = sessions[i];
      if (session.user != *source.user || !session.multiplexer.empty()) continue;
      if (!own || session.start >= sessions[*own].start) own = i;
    }
  }
  // The session this process belongs to, and only then the one on its terminal.
  const auto ownBy = [&sessions, &own](auto&& isOwn) {
    if (own) return;
    const auto found = std::find_if(sessions.begin(), sessions.end(), isOwn);
    if (found != sessions.end()) own = static_cast<std::size_t>(found - sessions.begin());
  };
  if (!source.user && !source.processSession.empty())
    ownBy([&](const HostSession& s) { return s.id == source.processSession; });
  if (!source.user && !source.controllingTerminal.empty())
    ownBy([&](const HostSession& s) { return s.terminal == source.controllingTerminal; });
  std::string pane;
  if (own && !sessions[*own].multiplexer.empty()) {
    pane = sessions[*own].multiplexer;
    own = LoginOfPane(sessions, *own);
  }
  // A pane is no login: it is never a station, and its login is the workstation.
  std::vector<HostSession> logins;
  std::optional<std::size_t> ownLogin;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (!sessions[i].multiplexer.empty()) continue;
    if (own && *own == i) ownLogin = logins.size();
    logins.push_back(std::move(sessions[i]));
  }
  // The workstation is the user's whom the process runs as, at its own session's machine.
  if (ownLogin && !source.processUser.empty()) {
    const HostSession& login = logins[*ownLogin];
    const bool sameUser = login.uid && source.processUid ? *login.uid == *source.processUid
                                                         : login.user == source.processUser;
    if (!sameUser) {
      HostSession mine = login;
      mine.id.clear();
      mine.user = source.processUser;
      mine.uid = source.processUid;
      ownLogin = logins.size();
      logins.push_back(std::move(mine));
    }
  }
  const HostStations grouped = OneStationPerMachine(logins, ownLogin);
  std::vector<StationRow> rows;
  for (const HostStation& station : grouped.stations)
    rows.push_back({station.session, StationDescription(station), station.terminals});
  FillServer(std::move(rows), grouped.own, source.processUser, true, source.findUser, server,
             loaded);
  if (!grouped.own) {
    loaded.notLoggedIn = pane.empty() ? NotLoggedInLine(source) : PaneNotLoggedInLine(source, pane);
  }
  return loaded;
}

bool IsMultiplexerPane(std::string_view host) {
  // tmux: "tmux(" the server's process id ").%" the pane's number.
  constexpr std::string_view kTmux = "tmux(";
  if (host.starts_with(kTmux)) {
    const std::string_view rest = host.substr(kTmux.size());
    const std::size_t close = rest.find(").%");
    if (close != std::string_view::npos && AllDigits(rest.substr(0, close)) &&
        AllDigits(rest.substr(close + 3))) {
      return true;
    }
  }
  // screen: the host field of the terminal it was started on, ":S." and the window's number.
  const std::size_t window = host.rfind(":S.");
  return window != std::string_view::npos && AllDigits(host.substr(window + 3));
}

std::optional<std::size_t> LoginOfPane(std::vector<HostSession>& sessions, std::size_t pane) {
  const std::string host = sessions[pane].multiplexer;
  const std::size_t window = host.rfind(":S.");
  if (window == std::string::npos || host.starts_with("tmux(")) return std::nullopt;
  const std::string started = host.substr(0, window);
  if (started.empty() || IsMultiplexerPane(started)) return std::nullopt;
  HostSession login;
  login.user = sessions[pane].user;
  login.uid = sessions[pane].uid;
  login.start = sessions[pane].start;
  if (started.starts_with(':')) {
    // The terminal screen was started on, whose own record screen takes away while it runs.
    const std::string terminal = started.substr(1);
    if (!terminal.starts_with("pts/") && !terminal.starts_with("tty")) return std::nullopt;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const HostSession& session = sessions[i];
      if (session.multiplexer.empty() && session.terminal == terminal &&
          session.user == login.user && AllZero(session.address)) {
        return i;
      }
    }
    login.terminal = terminal;
  } else {
    // The host field of a remote login: its address, or the name of its machine.
    login.address = AddressOfRemoteHost(started);
    if (AllZero(login.address)) login.hostName = started;
  }
  sessions.push_back(std::move(login));
  return sessions.size() - 1;
}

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
    if (!AllZero(session.address)) {
      if (AllZero(AddressOfRemoteHost(host))) session.hostName = std::move(host);
    } else if (IsMultiplexerPane(host)) {
      session.multiplexer = std::move(host);
    }
    sessions.push_back(std::move(session));
  }
  ::close(fd);
  return sessions;
}

SessionKind ChooseSessionKind(const SessionsChoice& choice, bool logindRunning) {
  if (choice.from == SessionsFrom::kSamba) return SessionKind::kSamba;
  if (!choice.utmpPath.empty()) return SessionKind::kUtmp;
  return logindRunning ? SessionKind::kLogind : SessionKind::kUtmp;
}

bool LogindRunsUnder(const std::string& runFolder) {
  return IsHostFolder(runFolder + "/systemd/system") && IsHostFolder(runFolder + "/systemd/seats");
}

HostSessionKind ChooseHostSessionKind(const SessionsChoice& choice) {
  HostSessionKind chosen;
  if (choice.from == SessionsFrom::kSamba) {
    chosen.kind = SessionKind::kSamba;
    return chosen;
  }
  chosen.logindRuns = LogindRunsUnder("/run");
  chosen.kind = ChooseSessionKind(choice, chosen.logindRuns);
  return chosen;
}

SessionSource HostSessionSource(const SessionsChoice& choice) {
  SessionSource source;
  source.kind = ChooseHostSessionKind(choice).kind;
  if (source.kind == SessionKind::kSamba) {
    source.samba.choice = choice.samba;
    if (const char* tz = std::getenv("TZ")) source.samba.tz = tz;
    source.samba.asRoot = geteuid() == 0;
    source.samba.now = LocalSambaTime(std::time(nullptr));
    return source;
  }
  source.utmpPath = choice.utmpPath;
  if (choice.user) {
    // A named user's report is as from a station of theirs, never from this process's own:
    // that user is the workstation's, whose sessions are all read.
    source.user = choice.user;
    source.processUser = *choice.user;
    source.processUid = HostUserId(*choice.user);
    return source;
  }
  source.controllingTerminal = ControllingTerminalName();
  // The user the process runs as: after `su - ann` in joe's login, ann.
  const uid_t uid = ::geteuid();
  source.processUid = static_cast<std::uint32_t>(uid);
  source.processUser = HostUserName(static_cast<std::uint32_t>(uid));
  if (source.kind == SessionKind::kLogind) source.processSession = LogindSessionOfProcess();
  return source;
}

std::uint32_t TerminalNumberOfStatLine(std::string_view statLine) {
  // The command name in parentheses may hold blanks and parentheses: fields are counted from
  // the last ')'. After it come state, ppid, pgrp, session, tty_nr.
  const std::size_t close = statLine.rfind(')');
  if (close == std::string_view::npos) return 0;
  std::string_view rest = statLine.substr(close + 1);
  for (int field = 0; field < 5; ++field) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return 0;
    rest = rest.substr(begin);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (field == 4) {
      // A negative number (which no terminal has) is no number of digits.
      const std::optional<std::uint64_t> value = DecimalValue(rest.substr(0, end), 10);
      if (!value || *value > 0xFFFFFFFFu) return 0;
      return static_cast<std::uint32_t>(*value);
    }
    rest = rest.substr(end);
  }
  return 0;
}

std::string TerminalNameOfDevice(std::uint32_t deviceNumber) {
  // tty_nr is a device number as the kernel encodes one, which major() and minor() take apart.
  const dev_t device = deviceNumber;
  const unsigned major = major(device);
  const unsigned minor = minor(device);
  if (major >= kFirstPseudoTerminalMajor && major <= kLastPseudoTerminalMajor) {
    return "pts/" + std::to_string((major - kFirstPseudoTerminalMajor) * kMinorsPerMajor + minor);
  }
  if (major == kVirtualConsoleMajor && minor >= 1 && minor < kFirstSerialMinor) {
    return "tty" + std::to_string(minor);
  }
  if (major == kVirtualConsoleMajor && minor >= kFirstSerialMinor && minor < kMinorsPerMajor) {
    return "ttyS" + std::to_string(minor - kFirstSerialMinor);
  }
  return {};
}

std::string ControllingTerminalName() {
  // The one line of the process's status; its fields fit well within the bound.
  constexpr std::size_t kMostStatBytes = 4096;
  std::string line;
  if (!ReadRegularFile("/proc/self/stat", kMostStatBytes, line)) return {};
  line.resize(std::min(line.size(), line.find('\n')));
  if (line.empty()) return {};
  const std::uint32_t device = TerminalNumberOfStatLine(line);
  if (device == 0) return {};
  std::string name = TerminalNameOfDevice(device);
  if (!name.empty()) return name;
  // Another kind of terminal: its name from a standard stream on the same device.
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat status {};
    if (!isatty(fd) || fstat(fd, &status) != 0) continue;
    if (major(status.st_rdev) != major(dev_t{device}) ||
        minor(status.st_rdev) != minor(dev_t{device})) {
      continue;
    }
    char buffer[256];
    if (ttyname_r(fd, buffer, sizeof buffer) != 0) continue;
    std::string_view path(buffer);
    if (path.starts_with("/dev/")) path.remove_prefix(5);
    return std::string(path);
  }
  return {};
}

}  // namespace kelvoran::host
