// The host's login sessions as systemd-logind holds them, read from the state files it keeps
// for them under /run/systemd/sessions, as its own client library reads them: one file a
// session, named by the session's id, of KEY=VALUE lines in the environment-file form. Each
// file is read once, up to a bound and only when it is a regular file; there is no library to
// load and no lookup of the user (the record names the user and the user's id).
// Only user sessions that are online or active count, in the class "user" or one of its
// variants (logind puts root's logins in "user-early" and those of system users in
// "user-light"); a session that is closing has ended for its user.
// A numeric remote host is the session's address; a name is kept to describe it, never
// looked up.
// The session this process belongs to comes from its control group, which logind made the
// session's scope unit ("session-3.scope") when the login began.
#include "platform/host/sessions/sessions.h"

#include <arpa/inet.h>
#include <dirent.h>

#include <algorithm>
#include <optional>

#include "platform/host/services/host_files.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

constexpr std::string_view kWhitespace = " \t\n\r";
constexpr std::string_view kNewline = "\n\r";
/// The characters that a backslash inside double quotes stands for; before any other it is kept.
constexpr std::string_view kEscapedInDoubleQuotes = "\"\\`$";
constexpr std::size_t kMostHostNameBytes = 256;
/// The most bytes of a process's control-group file that are read.
constexpr std::size_t kMostControlGroupBytes = 64 * 1024;

bool In(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

/// Whether `text` is UTF-8 as logind's library takes it: no overlong form, no surrogate, nothing
/// above U+10FFFF, and none of the code points that are no character (U+FDD0 to U+FDEF, and the
/// last two of every plane).
bool IsLogindUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    const std::size_t shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (shortest != length || code >= 0x110000 || (code & 0xFFFFF800u) == 0xD800 ||
        (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFEu) == 0xFFFE) {
      return false;
    }
    i += length;
  }
  return true;
}

/// The value kept for a key of the record; null for a key the reader does not ask for.
std::string* FieldOf(LogindRecord& record, std::string_view key) {
  if (key == "UID") return &record.uid;
  if (key == "USER") return &record.user;
  if (key == "CLASS") return &record.sessionClass;
  if (key == "STATE") return &record.state;
  if (key == "TTY") return &record.tty;
  if (key == "REMOTE") return &record.remote;
  if (key == "REMOTE_HOST") return &record.remoteHost;
  if (key == "REALTIME") return &record.realtime;
  return nullptr;
}

/// A boolean as logind's library reads one: 1 for yes, 0 for no, -1 for neither.
int LogindBoolean(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* yes : {"1", "yes", "y", "true", "t", "on"}) {
    if (lower == yes) return 1;
  }
  for (const char* no : {"0", "no", "n", "false", "f", "off"}) {
    if (lower == no) return 0;
  }
  return -1;
}

/// A user id as logind's library reads one: decimal digits after any blanks, with no leading
/// zero, below 2^32, and neither of the two ids that mean no user (2^32 - 1 and 2^16 - 1).
std::optional<std::uint32_t> LogindUserId(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kWhitespace);
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  const std::optional<std::uint64_t> value = DecimalValue(text, 10);
  if (!value || *value >= 0xFFFFFFFFu || *value == 0xFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

/// Whether a unit name (one path component of a control group, its leading '_' of an escaped
/// name already taken off) holds only the characters a unit's name may.
bool IsUnitName(std::string_view name, bool instance) {
  if (name.empty() || name.size() > 255) return false;
  return std::all_of(name.begin(), name.end(), [instance](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '.' || c == '-' || c == '\\' || (instance && c == '@');
  });
}

std::string_view Unescaped(std::string_view component) {
  if (component.starts_with('_')) component.remove_prefix(1);
  return component;
}

/// The control-group path of systemd's own hierarchy in a /proc/PID/cgroup text: the line of
/// the named hierarchy "name=systemd" where there is one (a system with the old hierarchies),
/// else the one of the unified hierarchy ("0::PATH"); empty when there is neither.
std::string_view SystemdControlGroup(std::string_view text) {
  std::string_view unified;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view hierarchy = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (controllers == "name=systemd") return path;
    if (hierarchy == "0" && controllers.empty() && unified.empty()) unified = path;
  }
  return unified;
}

}  // namespace

bool IsUserSessionClass(std::string_view sessionClass) {
  return sessionClass == "user" || sessionClass.starts_with("user-");
}

bool IsLogindSessionId(std::string_view id) {
  return !id.empty() && id.size() <= 255 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::optional<LogindRecord> ParseLogindRecord(std::string_view text) {
  // The environment-file reading of logind's library, state by state: blanks around a key and
  // before a value go, a value may be quoted ('...' as it stands, "..." with \" \\ \` \$) or
  // escaped with a backslash, trailing blanks of an unquoted value go, lines starting with '#'
  // or ';' are comments, a line with no '=' is none, and of a key given twice the last counts.
  // A NUL in the text makes that library refuse it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  enum class State {
    kPreKey,
    kKey,
    kPreValue,
    kValue,
    kValueEscape,
    kSingleQuoted,
    kDoubleQuoted,
    kDoubleQuotedEscape,
    kComment,
    kCommentEscape,
  };
  LogindRecord record;
  bool utf8 = true;
  std::string key;
  std::string value;
  std::size_t keyBlanks = std::string::npos;    // where the key's trailing blanks begin
  std::size_t valueBlanks = std::string::npos;  // where an unquoted value's trailing blanks begin
  auto push = [&](bool trimValue) {
    if (keyBlanks != std::string::npos) key.resize(keyBlanks);
    if (trimValue && valueBlanks != std::string::npos) value.resize(valueBlanks);
    if (!IsLogindUtf8(key) || !IsLogindUtf8(value)) utf8 = false;
    if (std::string* field = FieldOf(record, key)) *field = value;
    key.clear();
    value.clear();
  };
  State state = State::kPreKey;
  for (const char c : text) {
    switch (state) {
      case State::kPreKey:
        if (c == '#' || c == ';') {
          state = State::kComment;
        } else if (!In(kWhitespace, c)) {
          state = State::kKey;
          keyBlanks = std::string::npos;
          key.push_back(c);
        }
        break;
      case State::kKey:
        if (In(kNewline, c)) {
          state = State::kPreKey;
          key.clear();
        } else if (c == '=') {
          state = State::kPreValue;
          valueBlanks = std::string::npos;
        } else {
          if (!In(kWhitespace, c)) {
            keyBlanks = std::string::npos;
          } else if (keyBlanks == std::string::npos) {
            keyBlanks = key.size();
          }
          key.push_back(c);
        }
        break;
      case State::kPreValue:
        if (In(kNewline, c)) {
          state = State::kPreKey;
          push(false);
        } else if (c == '\'') {
          state = State::kSingleQuoted;
        } else if (c == '"') {
          state = State::kDoubleQuoted;
        } else if (c == '\\') {
          state = State::kValueEscape;
        } else if (!In(kWhitespace, c)) {
          state = State::kValue;
          value.push_back(c);
        }
        break;
      case State::kValue:
        if (In(kNewline, c)) {
          state = State::kPreKey;
          push(true);
        } else if (c == '\\') {
          state = State::kValueEscape;
          valueBlanks = std::string::npos;
        } else {
          if (!In(kWhitespace, c)) {
            valueBlanks = std::string::npos;
          } else if (valueBlanks == std::string::npos) {
            valueBlanks = value.size();
          }
          value.push_back(c);
        }
        break;
      case State::kValueEscape:
        state = State::kValue;
        if (!In(kNewline, c)) value.push_back(c);  // an escaped line end joins the lines
        break;
      case State::kSingleQuoted:
        if (c == '\'') {
          state = State::kPreValue;
        } else {
          value.push_back(c);
        }
        break;
      case State::kDoubleQuoted:
        if (c == '"') {
          state = State::kPreValue;
        } else if (c == '\\') {
          state = State::kDoubleQuotedEscape;
        } else {
          value.push_back(c);
        }
        break;
      case State::kDoubleQuotedEscape:
        state = State::kDoubleQuoted;
        if (In(kEscapedInDoubleQuotes, c)) {
          value.push_back(c);
        } else if (c != '\n') {
          value.push_back('\\');
          value.push_back(c);
        }
        break;
      case State::kComment:
        if (c == '\\') {
          state = State::kCommentEscape;
        } else if (In(kNewline, c)) {
          state = State::kPreKey;
        }
        break;
      case State::kCommentEscape:
        state = State::kComment;
        break;
    }
  }
  switch (state) {
    case State::kPreValue:
    case State::kValueEscape:
    case State::kSingleQuoted:
    case State::kDoubleQuoted:
    case State::kDoubleQuotedEscape:
      push(false);
      break;
    case State::kValue:
      push(true);
      break;
    default:
      break;
  }
  // A key or value that is not UTF-8 makes the library refuse the whole file.
  if (!utf8) return std::nullopt;
  return record;
}

std::optional<HostSession> LogindSessionOfRecord(std::string_view id, const LogindRecord& record,
                                                 const UserNameOfId& userName) {
  if (!IsUserSessionClass(record.sessionClass)) return std::nullopt;
  if (record.state != "online" && record.state != "active") return std::nullopt;
  const std::optional<std::uint32_t> uid = LogindUserId(record.uid);
  if (!uid) return std::nullopt;

  HostSession session;
  session.id = std::string(id);
  session.uid = uid;
  std::string_view terminal(record.tty);
  if (terminal.starts_with("/dev/")) terminal.remove_prefix(5);
  session.terminal = std::string(terminal);
  if (LogindBoolean(record.remote) == 1 && !record.remoteHost.empty()) {
    session.address = AddressOfRemoteHost(record.remoteHost);
    // A name, kept to the length of utmp's host field: it is only ever described.
    if (session.address == std::array<std::uint8_t, 16>{}) {
      session.hostName = record.remoteHost.substr(0, kMostHostNameBytes);
    }
  }
  if (const std::optional<std::uint64_t> micros = DecimalValue(record.realtime, 19)) {
    session.start = static_cast<std::time_t>(*micros / 1000000u);
  }
  session.user = !record.user.empty() ? record.user : (userName ? userName(*uid) : std::string());
  if (session.user.empty()) return std::nullopt;
  return session;
}

std::string LogindRecordText(const std::string& folder, std::string_view id) {
  std::string text;
  if (!ReadRegularFile(folder + "/" + std::string(id), kMostLogindRecordBytes, text)) return {};
  return text;
}

std::array<std::uint8_t, 16> AddressOfRemoteHost(const std::string& host) {
  std::array<std::uint8_t, 16> address{};
  if (inet_pton(AF_INET, host.c_str(), address.data()) == 1) return address;
  if (inet_pton(AF_INET6, host.c_str(), address.data()) == 1) return address;
  return {};
}

std::vector<HostSession> ReadLogindSessionsIn(const std::string& folder, std::string_view ownId,
                                              std::size_t most, const UserNameOfId& userName) {
  std::vector<HostSession> sessions;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return sessions;
  bool ownKept = false;
  // In the folder's own order, as logind's library lists it: every regular file (or link, or
  // entry of unknown type) whose name is a session id; the FIFOs logind keeps beside them, and
  // hidden and backup files, have names that are none.
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    const std::string_view id(entry->d_name);
    if (!IsLogindSessionId(id)) continue;
    // After the first `most` sessions only the own one is still looked for.
    const bool own = !ownId.empty() && id == ownId;
    if (sessions.size() >= most) {
      if (ownId.empty() || ownKept) break;
      if (!own) continue;
    }
    const std::optional<LogindRecord> record = ParseLogindRecord(LogindRecordText(folder, id));
    if (!record) continue;
    if (auto session = LogindSessionOfRecord(id, *record, userName)) {
      sessions.push_back(std::move(*session));
      ownKept = ownKept || own;
    }
  }
  ::closedir(directory);
  return sessions;
}

std::vector<HostSession> ReadLogindSessions(std::string_view ownId, std::size_t most) {
  return ReadLogindSessionsIn("/run/systemd/sessions", ownId, most, HostUserName);
}

std::string LogindSessionOfControlGroups(std::string_view own, std::string_view init) {
  std::string_view path = SystemdControlGroup(own);
  // Inside a container the control groups are seen from its root: the group of the first
  // process, less its own unit, is taken off the front.
  std::string_view root = SystemdControlGroup(init);
  for (std::string_view unit : {"/init.scope", "/system.slice", "/system"}) {
    if (root.ends_with(unit)) {
      root.remove_suffix(unit.size());
      break;
    }
  }
  if (!root.empty() && root != "/" && path.starts_with(root) &&
      (path.size() == root.size() || path[root.size()] == '/')) {
    path.remove_prefix(root.size());
  }
  // The slices the unit lies in are passed over; the unit after them is the session's scope.
  for (;;) {
    while (path.starts_with('/')) path.remove_prefix(1);
    const std::string_view component = path.substr(0, path.find('/'));
    if (component.size() < 7 || !component.ends_with(".slice") ||
        !IsUnitName(Unescaped(component), false)) {
      break;
    }
    path.remove_prefix(component.size());
  }
  const std::string_view component = path.substr(0, path.find('/'));
  if (component.size() < 3) return {};
  const std::string_view unit = Unescaped(component);
  if (!IsUnitName(unit, true) || unit.ends_with(".slice")) return {};
  constexpr std::string_view kPrefix = "session-";
  constexpr std::string_view kSuffix = ".scope";
  if (!unit.starts_with(kPrefix) || !unit.ends_with(kSuffix) ||
      unit.size() < kPrefix.size() + kSuffix.size()) {
    return {};
  }
  const std::string_view id =
      unit.substr(kPrefix.size(), unit.size() - kPrefix.size() - kSuffix.size());
  if (!IsLogindSessionId(id)) return {};
  return std::string(id);
}

std::string LogindSessionOfProcess() {
  std::string own;
  std::string init;
  if (!ReadRegularFile("/proc/self/cgroup", kMostControlGroupBytes, own)) return {};
  if (!ReadRegularFile("/proc/1/cgroup", kMostControlGroupBytes, init)) init.clear();
  return LogindSessionOfControlGroups(own, init);
}

}  // namespace kelvoran::host
