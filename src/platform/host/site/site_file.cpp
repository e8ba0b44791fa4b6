// The site-file loader. A site file is a TOML file that describes the workstation's DOS view
// (version, program path, current directory, PATH, country upper-case table, drives) and the
// file server it is attached to (clock, the workstation's shell state and own connection, and
// the server's connection table). The loader checks every table, key and value, fills a
// HostConfig from the file on top of the defaults, and reports the first fault as one line
// naming the file, the line and column, and the problem. Each table's keys are listed once, in
// the order they are read, each with its reader; a key the file leaves out keeps the default
// (the host's, or the server's own for a connection).
#include "platform/host/site/site_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "format/text_helpers.h"
#include "platform/common/dos_path.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/server_time.h"
#include "platform/host/site/host_defaults.h"
#include "platform/host/site/host_paths.h"
#include "platform/host/site/site_messages.h"
#include "platform/host/site/site_text.h"
#include "platform/host/site/toml_bounds.h"
#include "platform/host/site/toml_values.h"
#include "platform/shell.h"

namespace kelvoran::host {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFirstObjectId = 0x01000000;

// A key of a table: its name and its reader, which is called whether the file gives the key or
// not (and leaves the default when it does not). `required`: an entry must give it.
template <typename Reading>
struct Key {
  std::string_view name;
  bool (*read)(const Site& site, const toml::table& table, std::string_view key, Reading& reading);
  bool required = false;
};

// Refuses unknown keys and missing required ones, then reads every key in the table's order.
template <typename Reading, std::size_t Count>
bool ReadKeys(const Site& site, const toml::table& table, std::string_view prefix,
              const Key<Reading> (&keys)[Count], Reading& reading) {
  if (!OnlyKnownKeys(site, table, prefix, keys, [](const Key<Reading>& k) { return k.name; })) {
    return false;
  }
  for (const Key<Reading>& key : keys) {
    if (key.required && table.get(key.name) == nullptr) {
      return Fail(site, table, std::string(prefix) + std::string(key.name) + " is required");
    }
  }
  for (const Key<Reading>& key : keys) {
    if (!key.read(site, table, key.name, reading)) return false;
  }
  return true;
}

// What the readers of the top-level tables fill, and the host facts they may take.
struct SiteReading {
  HostConfig& config;
  HostFacts& facts;
};

// --- DOS texts ---

// A DOS text of the view (program, current, path): any characters but control characters.
bool ReadDosText(const Site& site, const toml::table& table, std::string_view key,
                 std::optional<std::string>& value) {
  if (!ReadString(site, table, "[dos] ", key, value)) return false;
  if (value && std::any_of(value->begin(), value->end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    return Fail(site, *table.get(key),
                "[dos] " + std::string(key) + " must not hold control characters" +
                    (HoldsEscapedControl(*value) ? std::string(BackslashHint()) : std::string()));
  }
  return true;
}

// "MAJOR.MINOR": major 0 to 255 in up to three digits, minor two digits.
bool ParseVersion(std::string_view text, DosVersionNumber& version) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() != dot + 3) return false;
  const std::optional<std::uint64_t> major = DecimalValue(text.substr(0, dot), 3);
  const std::optional<std::uint64_t> minor = DecimalValue(text.substr(dot + 1), 2);
  if (!major || *major > 255 || !minor) return false;
  version.major = static_cast<std::uint8_t>(*major);
  version.minor = static_cast<std::uint8_t>(*minor);
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// 128 bytes of two hexadecimal digits each, separated by blanks (line ends count as blanks).
bool ParseUpper(std::string_view text, std::array<std::uint8_t, 128>& upper, std::string& problem) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    ++count;
    std::uint8_t byte = 0;
    if (word.size() != 2 || !HexPair(word[0], word[1], byte)) {
      problem =
          "byte " + std::to_string(count) + " (" + Quoted(word) + ") is not two hexadecimal digits";
      return false;
    }
    if (count <= upper.size()) upper[count - 1] = byte;
  }
  if (count != upper.size()) {
    problem =
        "must hold 128 bytes, one for each of 80h to FFh (found " + std::to_string(count) + ")";
    return false;
  }
  return true;
}

// "X:" and a directory: the drive letter (upper case) and the directory from the drive's root,
// "." and ".." resolved (never above the root), letter case kept.
bool ParseCurrent(std::string_view text, char& drive, std::string& directory) {
  if (text.size() < 2 || text[1] != ':') return false;
  drive = platform::UpperAscii(text[0]);
  if (drive < 'A' || drive > 'Z') return false;
  std::vector<std::string> components;
  platform::AddDosComponents(text.substr(2), components);
  directory = DosDirectory(components);
  return true;
}

// --- [dos] ---

bool ReadVersion(const Site& site, const toml::table& dos, std::string_view key,
                 SiteReading& reading) {
  std::optional<std::string> version;
  if (!ReadString(site, dos, "[dos] ", key, version)) return false;
  if (version && !ParseVersion(*version, reading.config.version)) {
    return Fail(site, *dos.get(key),
                "[dos] version must be \"MAJOR.MINOR\" with major 0 to 255 and a two-digit minor,"
                " such as \"6.22\" (found " +
                    Quoted(*version) + ")");
  }
  return true;
}

// The program's path or the DOS PATH: a DOS text of the view, into its field.
template <std::string HostConfig::*field>
bool ReadDosValue(const Site& site, const toml::table& dos, std::string_view key,
                  SiteReading& reading) {
  std::optional<std::string> value;
  if (!ReadDosText(site, dos, key, value)) return false;
  if (value) reading.config.*field = DosTextOfHost(reading.config, *value);
  return true;
}

bool ReadUpper(const Site& site, const toml::table& dos, std::string_view key,
               SiteReading& reading) {
  std::optional<std::string> upper;
  if (!ReadString(site, dos, "[dos] ", key, upper)) return false;
  if (upper) {
    std::array<std::uint8_t, 128> table{};
    std::string problem;
    if (!ParseUpper(*upper, table, problem)) {
      return Fail(site, *dos.get(key), "[dos] upper " + problem);
    }
    reading.config.upper = table;
  }
  return true;
}

bool ReadCurrent(const Site& site, const toml::table& dos, std::string_view key,
                 SiteReading& reading) {
  HostConfig& config = reading.config;
  std::optional<std::string> current;
  if (!ReadDosText(site, dos, key, current)) return false;
  if (!current) return true;
  const toml::node& where = *dos.get(key);
  char drive = 0;
  std::string directory;
  if (!ParseCurrent(*current, drive, directory)) {
    return Fail(site, where,
                "[dos] current must start with a drive letter and a colon, such as 'C:\\WORK'"
                " (found " +
                    Quoted(*current) + ")");
  }
  const auto folder = config.drives.find(drive);
  if (folder == config.drives.end()) {
    return Fail(
        site, where,
        std::string("[dos] current names drive ") + drive + ":, which is not one of the drives");
  }
  const std::string dosDirectory = DosTextOfHost(config, directory);
  if (!HostFolderExists(config, drive, dosDirectory)) {
    return Fail(site, where,
                "[dos] current directory " + QuotedValue(std::string(1, drive) + ':' + directory) +
                    " does not exist under " + QuotedValue(folder->second));
  }
  config.currentDrive = drive;
  config.currentDirectory[drive] = dosDirectory;
  return true;
}

// The current directory last: it is looked up with the country's table and the drives' names.
constexpr Key<SiteReading> kDosKeys[] = {
    {"version", ReadVersion},
    {"program", ReadDosValue<&HostConfig::program>},
    {"path", ReadDosValue<&HostConfig::path>},
    {"upper", ReadUpper},
    {"current", ReadCurrent},
};

// --- [drives] ---

// The table under a top-level name; `table` stays null when the file has none.
bool TableOf(const Site& site, const toml::table& root, std::string_view name,
             const toml::table*& table) {
  table = nullptr;
  const toml::node* node = root.get(name);
  if (node == nullptr) return true;
  table = node->as_table();
  if (table == nullptr) {
    return Fail(site, *node, "[" + std::string(name) + "] must be a table, not " + TypeName(*node));
  }
  return true;
}

bool ReadDrives(const Site& site, const toml::table& table, std::map<char, std::string>& drives) {
  if (table.empty()) return Fail(site, table, "[drives] must name at least one drive");
  for (auto&& [key, node] : table) {
    const auto& keyPlace = key.source().begin ? key.source() : node.source();
    const std::string_view name = key.str();
    const char letter = name.size() == 1 ? platform::UpperAscii(name[0]) : '\0';
    if (letter < 'A' || letter > 'Z') {
      return Fail(site, keyPlace,
                  "[drives] '" + QuotedValue(name) + "' is not a drive letter A to Z");
    }
    const std::string subject = std::string("[drives] ") + letter + ':';
    if (drives.count(letter) != 0) return Fail(site, keyPlace, subject + " is given twice");
    const auto* text = node.as_string();
    if (text == nullptr) {
      return Fail(site, node,
                  subject + " must be a string naming a host folder, not " + TypeName(node));
    }
    if (text->get().empty()) return Fail(site, node, subject + " must name a host folder");
    fs::path folder = text->get();
    if (folder.is_relative()) folder = site.folder / folder;
    folder = folder.lexically_normal();
    if (std::string real; RealFolderPath(folder.string(), real)) {
      drives[letter] = std::move(real);
      continue;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) {
        return Fail(
            site, node,
            subject + " folder " + QuotedValue(folder.string()) + " does not exist" +
                (HoldsEscapedControl(text->get()) ? std::string(BackslashHint()) : std::string()));
      }
      return Fail(site, node,
                  subject + " folder " + QuotedValue(folder.string()) + ": " + ec.message());
    }
    if (!fs::is_directory(real, ec)) {
      return Fail(site, node, subject + " " + QuotedValue(folder.string()) + " is not a folder");
    }
    drives[letter] = real.string();
  }
  return true;
}

// --- [server] ---

// The words of [server] source: where the connections come from, the site file's own tables
// or the sessions of a source the host chooses among.
struct SourceWord {
  std::string_view word;
  bool sessions = false;  ///< the connections are sessions
  SessionsFrom from = SessionsFrom::kHost;
};
constexpr SourceWord kSourceWords[] = {
    {"connections", false, SessionsFrom::kHost},
    {"sessions", true, SessionsFrom::kHost},
    {"samba", true, SessionsFrom::kSamba},
};

// The word of a choice of sessions, in double quotes, as the site file writes it.
std::string SourceWordOf(const SessionsChoice& choice) {
  for (const SourceWord& word : kSourceWords) {
    if (word.sessions == choice.use && word.from == choice.from) return Quoted(word.word);
  }
  return {};
}

bool ReadSource(const Site& site, const toml::table& server, std::string_view key,
                SiteReading& reading) {
  std::optional<std::string> source;
  if (!ReadString(site, server, "[server] ", key, source)) return false;
  // Without the key the connections are the site file's own.
  const std::string given = source.value_or("connections");
  const auto found = std::find_if(std::begin(kSourceWords), std::end(kSourceWords),
                                  [&](const SourceWord& word) { return word.word == given; });
  if (found == std::end(kSourceWords)) {
    std::string words;
    for (std::size_t i = 0; i < std::size(kSourceWords); ++i) {
      if (i != 0) words += i + 1 == std::size(kSourceWords) ? " or " : ", ";
      words += Quoted(kSourceWords[i].word);
    }
    return Fail(site, *server.get(key),
                "[server] source must be " + words + " (found " + Quoted(given) + ")");
  }
  reading.config.sessions.use = found->sessions;
  reading.config.sessions.from = found->from;
  return true;
}

bool SambaChosen(const SiteReading& reading) {
  return reading.config.sessions.use && reading.config.sessions.from == SessionsFrom::kSamba;
}

// The utmp-format file the sessions are read from, relative to the site file's folder.
bool ReadUtmp(const Site& site, const toml::table& server, std::string_view key,
              SiteReading& reading) {
  std::optional<std::string> utmp;
  if (!ReadString(site, server, "[server] ", key, utmp)) return false;
  if (!utmp) return true;
  if (!reading.config.sessions.use || SambaChosen(reading)) {
    return Fail(site, *server.get(key), "[server] utmp needs source = \"sessions\"");
  }
  if (utmp->empty()) return Fail(site, *server.get(key), "[server] utmp must name a file");
  fs::path file = *utmp;
  if (file.is_relative()) file = site.folder / file;
  reading.config.sessions.utmpPath = file.lexically_normal().string();
  return true;
}

// The Samba configuration smbstatus reads, relative to the site file's folder.
bool ReadSmbConf(const Site& site, const toml::table& server, std::string_view key,
                 SiteReading& reading) {
  std::optional<std::string> conf;
  if (!ReadString(site, server, "[server] ", key, conf)) return false;
  if (!conf) return true;
  if (!SambaChosen(reading)) {
    return Fail(site, *server.get(key), "[server] smb_conf needs source = \"samba\"");
  }
  if (conf->empty()) return Fail(site, *server.get(key), "[server] smb_conf must name a file");
  fs::path file = *conf;
  if (file.is_relative()) file = site.folder / file;
  reading.config.sessions.samba.smbConf = file.lexically_normal().string();
  return true;
}

// A path of the Samba source that is used as root (a program, ctdbd's socket), absolute: no
// search of a PATH and no folder of the caller's.
bool ReadSambaAbsolutePath(const Site& site, const toml::table& server, std::string_view key,
                           SiteReading& reading, std::string SambaChoice::*into) {
  std::optional<std::string> path;
  if (!ReadString(site, server, "[server] ", key, path)) return false;
  if (!path) return true;
  const std::string name = "[server] " + std::string(key);
  if (!SambaChosen(reading)) {
    return Fail(site, *server.get(key), name + " needs source = \"samba\"");
  }
  if (!path->starts_with('/')) {
    return Fail(site, *server.get(key),
                name + " must be an absolute path (found " + Quoted(*path) + ")");
  }
  reading.config.sessions.samba.*into = *path;
  return true;
}

bool ReadSmbstatus(const Site& site, const toml::table& server, std::string_view key,
                   SiteReading& reading) {
  return ReadSambaAbsolutePath(site, server, key, reading, &SambaChoice::smbstatus);
}

bool ReadCtdb(const Site& site, const toml::table& server, std::string_view key,
              SiteReading& reading) {
  return ReadSambaAbsolutePath(site, server, key, reading, &SambaChoice::ctdb);
}

bool ReadCtdbdSocket(const Site& site, const toml::table& server, std::string_view key,
                     SiteReading& reading) {
  return ReadSambaAbsolutePath(site, server, key, reading, &SambaChoice::ctdbdSocket);
}

bool ReadClock(const Site& site, const toml::table& server, std::string_view key,
               SiteReading& reading) {
  const toml::node* clock = server.get(key);
  if (clock == nullptr) return true;
  if (const auto* text = clock->as_string()) {
    if (text->get() != "host") {
      return Fail(site, *clock,
                  "[server] clock must be a local date-time or \"host\" (found " +
                      Quoted(text->get()) + ")");
    }
    reading.config.server.clock =
        ServerClockBytes(Knowing(reading.facts, HostFact::kLocalNow).localNow);
    return true;
  }
  ServerDate stamp;
  if (!ReadStamp(site, *clock, "[server] ", "clock", stamp)) return false;
  reading.config.server.clock =
      ServerDateBytes(stamp, server::WeekdayOf(stamp.year, stamp.month, stamp.day));
  return true;
}

constexpr Key<SiteReading> kServerKeys[] = {
    {"source", ReadSource},       {"utmp", ReadUtmp}, {"smb_conf", ReadSmbConf},
    {"smbstatus", ReadSmbstatus}, {"ctdb", ReadCtdb}, {"ctdbd_socket", ReadCtdbdSocket},
    {"clock", ReadClock},
};

// --- [workstation] ---

bool ReadState(const Site& site, const toml::table& workstation, std::string_view key,
               SiteReading& reading) {
  std::optional<std::string> state;
  if (!ReadString(site, workstation, "[workstation] ", key, state)) return false;
  server::ShellState& shell = reading.config.server.state;
  shell = server::ShellState::kLoggedIn;
  if (!state) return true;
  if (*state == "logged-out") {
    shell = server::ShellState::kLoggedOut;
  } else if (*state == "no-shell") {
    shell = server::ShellState::kNoShell;
  } else if (*state != "logged-in") {
    return Fail(site, *workstation.get(key),
                "[workstation] state must be \"logged-in\", \"logged-out\" or \"no-shell\" "
                "(found " +
                    Quoted(*state) + ")");
  }
  return true;
}

bool ReadOwnConnection(const Site& site, const toml::table& workstation, std::string_view key,
                       SiteReading& reading) {
  server::FileServer& server = reading.config.server;
  std::optional<std::int64_t> connection;
  if (!ReadInteger(site, workstation, "[workstation] ", key, 1, 255, "1 to 255", connection)) {
    return false;
  }
  if (!connection) {
    if (server.state == server::ShellState::kLoggedIn) {
      return Fail(site, workstation,
                  "[workstation] connection is required when the state is \"logged-in\"");
    }
    return true;
  }
  server.ownConnection = static_cast<std::uint8_t>(*connection);
  const auto& list = server.connections;
  const bool listed = std::any_of(list.begin(), list.end(), [&](const server::Connection& c) {
    return c.number == server.ownConnection;
  });
  if (server.state == server::ShellState::kLoggedIn && !listed) {
    return Fail(
        site, *workstation.get(key),
        "[workstation] connection " + std::to_string(*connection) + " has no [[connection]] entry");
  }
  return true;
}

constexpr Key<SiteReading> kWorkstationKeys[] = {
    {"state", ReadState},
    {"connection", ReadOwnConnection},
};

// --- [[connection]] ---

// The start of an entry's faults, "connection entry N: ", written into a buffer of its own
// (no allocation for each of up to 255 entries that have no fault).
struct EntryPrefix {
  std::array<char, 32> text{};
  std::size_t length = 0;

  explicit EntryPrefix(std::size_t index) {
    constexpr std::string_view kStart = "connection entry ";
    char* out = std::copy(kStart.begin(), kStart.end(), text.data());
    out = std::to_chars(out, text.data() + text.size() - 2, index).ptr;
    *out++ = ':';
    *out++ = ' ';
    length = static_cast<std::size_t>(out - text.data());
  }
  std::string_view View() const { return {text.data(), length}; }
};

// One entry being read: its place in the file, the entries that hold each number so far, the
// weekday it gives, and the connection it describes (the server's defaults where it is silent).
struct EntryReading {
  std::string_view prefix;
  const std::vector<std::size_t>& entryOfNumber;
  server::Connection& connection;
  std::optional<std::int64_t> weekday;
};

bool ReadNumber(const Site& site, const toml::table& entry, std::string_view key,
                EntryReading& reading) {
  std::optional<std::int64_t> number;
  if (!ReadInteger(site, entry, reading.prefix, key, 1, 255, "1 to 255", number)) return false;
  if (const std::size_t earlier = reading.entryOfNumber[static_cast<std::size_t>(*number)];
      earlier != 0) {
    return Fail(site, *entry.get(key),
                std::string(reading.prefix) + "number " + std::to_string(*number) +
                    " is already used by connection entry " + std::to_string(earlier));
  }
  reading.connection.number = static_cast<std::uint8_t>(*number);
  return true;
}

bool ReadUser(const Site& site, const toml::table& entry, std::string_view key,
              EntryReading& reading) {
  std::optional<std::string> user;
  if (!ReadString(site, entry, reading.prefix, key, user)) return false;
  std::string& name = reading.connection.objectName;
  Cp437Fault fault;
  if (!Cp437FromUtf8(*user, name, fault)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
    return Fail(site, *entry.get(key),
                std::string(reading.prefix) + "user: character " + std::to_string(fault.position) +
                    " (" + code + ") is not a printable code page 437 character");
  }
  // A longer name could not be asked for: a request carries at most 47 characters of it.
  if (name.empty() || name.size() > kLongestObjectName) {
    return Fail(site, *entry.get(key),
                std::string(reading.prefix) + "user must be 1 to " +
                    std::to_string(kLongestObjectName) + " characters (found " +
                    std::to_string(name.size()) + ")");
  }
  return true;
}

bool ReadType(const Site& site, const toml::table& entry, std::string_view key,
              EntryReading& reading) {
  std::optional<std::int64_t> type;
  if (!ReadInteger(site, entry, reading.prefix, key, 0, 0xFFFF, "0 to 65535", type)) return false;
  if (type) reading.connection.objectType = static_cast<std::uint16_t>(*type);
  return true;
}

// Without one, the entry's object id is made from its number.
bool ReadObjectId(const Site& site, const toml::table& entry, std::string_view key,
                  EntryReading& reading) {
  std::optional<std::int64_t> id;
  if (!ReadInteger(site, entry, reading.prefix, key, 0, 0xFFFFFFFF, "0 to 0xFFFFFFFF", id)) {
    return false;
  }
  reading.connection.objectId =
      id ? static_cast<std::uint32_t>(*id) : kFirstObjectId + reading.connection.number;
  return true;
}

bool ReadWeekday(const Site& site, const toml::table& entry, std::string_view key,
                 EntryReading& reading) {
  return ReadInteger(site, entry, reading.prefix, key, 0, 6, "0 (Sunday) to 6 (Saturday)",
                     reading.weekday);
}

bool ReadSocket(const Site& site, const toml::table& entry, std::string_view key,
                EntryReading& reading) {
  std::optional<std::int64_t> socket;
  if (!ReadInteger(site, entry, reading.prefix, key, 0, 0xFFFF, "0 to 65535", socket)) {
    return false;
  }
  if (socket) reading.connection.socket = static_cast<std::uint16_t>(*socket);
  return true;
}

// The login time, with the weekday read before it or the one of its date.
bool ReadLogin(const Site& site, const toml::table& entry, std::string_view key,
               EntryReading& reading) {
  ServerDate login;
  if (!ReadStamp(site, *entry.get(key), reading.prefix, key, login)) return false;
  reading.connection.loginTime = ServerDateBytes(
      login, reading.weekday ? static_cast<std::uint8_t>(*reading.weekday)
                             : server::WeekdayOf(login.year, login.month, login.day));
  return true;
}

bool ReadNetwork(const Site& site, const toml::table& entry, std::string_view key,
                 EntryReading& reading) {
  return ReadHexBytes(site, entry, reading.prefix, key, reading.connection.network);
}

bool ReadNode(const Site& site, const toml::table& entry, std::string_view key,
              EntryReading& reading) {
  return ReadHexBytes(site, entry, reading.prefix, key, reading.connection.node);
}

constexpr Key<EntryReading> kConnectionKeys[] = {
    {"number", ReadNumber, true}, {"user", ReadUser, true}, {"type", ReadType},
    {"object_id", ReadObjectId},  {"weekday", ReadWeekday}, {"socket", ReadSocket},
    {"login", ReadLogin, true},   {"network", ReadNetwork}, {"node", ReadNode},
};

bool ReadConnections(const Site& site, const toml::node& node, HostConfig& config) {
  const toml::array* entries = node.as_array();
  if (entries == nullptr) {
    return Fail(site, node,
                "connection must be written as [[connection]] tables, not " + TypeName(node));
  }
  std::vector<std::size_t> entryOfNumber(256, 0);
  std::size_t index = 0;
  for (const toml::node& element : *entries) {
    ++index;
    if (index > server::kMostConnections) {
      return Fail(site, element, "there can be at most 255 [[connection]] entries");
    }
    const toml::table* entry = element.as_table();
    if (entry == nullptr) {
      return Fail(site, element,
                  "connection entry " + std::to_string(index) + " must be a table, not " +
                      TypeName(element));
    }
    server::Connection connection;
    const EntryPrefix prefix(index);
    EntryReading reading{prefix.View(), entryOfNumber, connection, std::nullopt};
    if (!ReadKeys(site, *entry, reading.prefix, kConnectionKeys, reading)) return false;
    entryOfNumber[connection.number] = index;
    config.server.connections.push_back(std::move(connection));
  }
  return true;
}

// --- The file ---

// The top-level tables, in the order their kinds are checked.
enum class Top : std::uint8_t { kDos, kDrives, kServer, kWorkstation, kConnection, kCount };
struct TopTable {
  std::string_view name;
  bool arrayOfTables = false;
};
constexpr TopTable kTopTables[] = {
    {"dos"}, {"drives"}, {"server"}, {"workstation"}, {"connection", true},
};
static_assert(std::size(kTopTables) == static_cast<std::size_t>(Top::kCount));

// Refuses a top-level key, table or array of tables that the site file does not have.
bool OnlyKnownTables(const Site& site, const toml::table& root) {
  for (auto&& [key, node] : root) {
    const std::string_view name = key.str();
    if (std::any_of(std::begin(kTopTables), std::end(kTopTables),
                    [name](const TopTable& t) { return t.name == name; })) {
      continue;
    }
    const auto& where = key.source().begin ? key.source() : node.source();
    if (node.is_table()) return Fail(site, where, "unknown table [" + QuotedValue(name) + "]");
    if (node.is_array_of_tables()) {
      return Fail(site, where, "unknown table [[" + QuotedValue(name) + "]]");
    }
    return Fail(site, where, "unknown key '" + QuotedValue(name) + "'");
  }
  return true;
}

// Whether a table the file gives holds a key.
bool Gives(const toml::table* table, std::string_view key) {
  return table != nullptr && table->get(key) != nullptr;
}

}  // namespace

bool LoadSiteFile(const std::string& sitePath, HostFacts& facts, HostConfig& config,
                  std::string& error) {
  Site site;
  site.name = sitePath;
  site.error = &error;
  fs::path file = sitePath;
  if (file.is_relative()) {
    const std::string& here = Knowing(facts, HostFact::kWorkingDirectory).workingDirectory;
    if (!here.empty()) file = here / file;
  }
  site.folder = file.lexically_normal().parent_path();

  std::string text;
  std::string problem;
  if (!ReadSiteText(sitePath, text, problem)) return Fail(site, toml::source_region{}, problem);

  // The reader descends once per level of nesting and keeps every value: the file is held to
  // its bounds before the reader sees it.
  TomlBoundsFault bounds;
  if (!WithinTomlBounds(text, bounds)) {
    toml::source_region where;
    where.begin = {bounds.line, bounds.column};
    return Fail(site, where, bounds.problem);
  }

  toml::table root;
  try {
    // No source path: the faults name the file from `site`, and the reader would otherwise
    // share the path with every node it makes.
    root = toml::parse(text);
  } catch (const toml::parse_error& fault) {
    // The toolkit reports a malformed file by an exception; it ends here as a fault line.
    return Fail(site, fault.source(),
                SiteParserProblem(fault.description(), LineOf(text, fault.source().begin.line)));
  }
  if (!OnlyKnownTables(site, root)) return false;

  // Each table the file gives (null: none); an array of tables is read where it is used.
  const toml::table* tables[static_cast<std::size_t>(Top::kCount)] = {};
  for (std::size_t i = 0; i < std::size(kTopTables); ++i) {
    if (!kTopTables[i].arrayOfTables && !TableOf(site, root, kTopTables[i].name, tables[i])) {
      return false;
    }
  }
  const auto table = [&tables](Top top) { return tables[static_cast<std::size_t>(top)]; };
  const toml::node* connections =
      root.get(kTopTables[static_cast<std::size_t>(Top::kConnection)].name);

  // The host's defaults (DefaultHostConfig) for what the file does not give, each made only
  // when it is not given: the view of the host's root from its working directory without
  // [drives], the program's path from the executable, the server's clock from the host's.
  HostConfig result;
  result.utf8Names = facts.utf8Locale;
  result.server.state = server::ShellState::kNoShell;
  SiteReading reading{result, facts};
  const toml::table* dos = table(Top::kDos);
  const toml::table* server = table(Top::kServer);
  if (const toml::table* drives = table(Top::kDrives)) {
    if (!ReadDrives(site, *drives, result.drives)) return false;
    result.currentDrive = result.drives.count('C') != 0 ? 'C' : result.drives.begin()->first;
    for (const auto& [letter, folder] : result.drives) result.currentDirectory[letter] = "\\";
  } else {
    result.drives.emplace('C', "/");
    result.currentDrive = 'C';
    // [dos] current names this one drive's directory when it is given.
    result.currentDirectory['C'] =
        Gives(dos, "current")
            ? "\\"
            : DosTextOfHost(
                  result,
                  DosDirectory(Knowing(facts, HostFact::kWorkingDirectory).workingDirectory));
    result.path = DosTextOfHost(result, DosPathOfHostPath(facts.hostPath));
  }
  if (!Gives(dos, "program")) {
    result.program = DosTextOfHost(
        result,
        DosPathUnderDrives(result.drives, Knowing(facts, HostFact::kExecutable).executable));
  }
  if (!Gives(server, "clock")) {
    result.server.clock = ServerClockBytes(Knowing(facts, HostFact::kLocalNow).localNow);
  }
  if (dos != nullptr && !ReadKeys(site, *dos, "[dos] ", kDosKeys, reading)) return false;
  if (server != nullptr && !ReadKeys(site, *server, "[server] ", kServerKeys, reading)) {
    return false;
  }
  const toml::table* workstation = table(Top::kWorkstation);
  if (result.sessions.use) {
    // The sessions are the connections and tell the workstation's state.
    const std::string source = SourceWordOf(result.sessions);
    if (connections != nullptr) {
      return Fail(site, *connections,
                  "[[connection]] tables cannot be given with [server] source = " + source);
    }
    if (workstation != nullptr) {
      return Fail(site, *workstation,
                  "[workstation] cannot be given with [server] source = " + source);
    }
  }
  if (connections != nullptr && !ReadConnections(site, *connections, result)) return false;
  if (workstation != nullptr &&
      !ReadKeys(site, *workstation, "[workstation] ", kWorkstationKeys, reading)) {
    return false;
  }

  config = std::move(result);
  return true;
}

}  // namespace kelvoran::host
