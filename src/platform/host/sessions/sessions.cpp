// What every source of sessions shares: the one choice of a source from the table of them,
// the source the host reads for a choice, and the mapping of a source's stations to the
// server's connections (their order, object ids, login times and addresses) and of their
// addresses to the lines of a station description file.
#include "platform/host/sessions/sessions.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "format/dos_glyphs.h"
#include "format/text_helpers.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

constexpr std::size_t kNodeBytes = 6;

bool HostFindUser(const std::string& name, std::uint32_t& uid) {
  const std::optional<std::uint32_t> found = HostUserId(name);
  if (found) uid = *found;
  return found.has_value();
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
void FillServer(const std::vector<StationRow>& rows, std::optional<std::size_t> own,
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

/// Every source, in the order their `chosen` is asked.
constexpr std::array<const SourceInterface*, 3> kSources = {&kSambaSource, &kUtmpSource,
                                                            &kLogindSource};

}  // namespace

const SourceInterface& ChooseSource(const SessionsChoice& choice, const SourceFacts& facts) {
  for (const SourceInterface* source : kSources) {
    if (source->chosen(choice, facts)) return *source;
  }
  return kUtmpSource;
}

const SourceInterface& SourceOfKind(SessionKind kind) {
  for (const SourceInterface* source : kSources) {
    if (source->kind == kind) return *source;
  }
  return kUtmpSource;
}

SessionKind ChooseSessionKind(const SessionsChoice& choice, bool logindRunning) {
  return ChooseSource(choice, SourceFacts{logindRunning}).kind;
}

SourceFacts HostSourceFacts(const SessionsChoice& choice) {
  SourceFacts facts;
  if (choice.from != SessionsFrom::kSamba) facts.logindRuns = LogindRunsUnder("/run");
  return facts;
}

SessionSource SourceOfChoice(const SessionsChoice& choice) {
  SessionSource source;
  source.kind = ChooseSource(choice, HostSourceFacts(choice)).kind;
  if (source.kind == SessionKind::kSamba) {
    source.samba.choice = choice.samba;
    if (const char* tz = std::getenv("TZ")) source.samba.tz = tz;
    source.samba.asRoot = geteuid() == 0;
    source.samba.now = LocalSambaTime(std::time(nullptr));
    return source;
  }
  source.utmpPath = choice.utmpPath;
  return source;
}

SessionSource HostSessionSource(const SessionsChoice& choice) {
  SessionSource source = SourceOfChoice(choice);
  if (source.kind == SessionKind::kSamba) return source;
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

LoadedSessions LoadSessions(const SessionSource& source, server::FileServer& server) {
  const SourceInterface& from = SourceOfKind(source.kind);
  SourceReading reading = from.read(source);
  LoadedSessions loaded;
  loaded.failure = reading.failure;
  loaded.notes = reading.notes;
  loaded.notLoggedIn = reading.notLoggedIn;
  // Every session of the workstation's user was read, and enough of the others' to fill the
  // table.
  FillServer(reading.rows, reading.own, source.processUser, reading.usersFirst, source.findUser,
             server, loaded);
  loaded.traceLines = from.traceLines(source, reading, server);
  loaded.checkLines = from.checkLines(source, reading);
  loaded.checkTellsFailure = from.checkTellsFailure;
  loaded.auditUser = std::move(reading.auditUser);
  loaded.auditStations = std::move(reading.auditStations);
  loaded.seen = std::move(reading.seen);
  return loaded;
}

}  // namespace kelvoran::host
