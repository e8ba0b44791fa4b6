// The site-file loader. A site file is a TOML file that describes the workstation's DOS view
// (version, program path, current directory, PATH, country upper-case table, drives) and the
// file server it is attached to (clock, the workstation's shell state and own connection, and
// the server's connection table). The loader checks every table, key and value, fills a
// HostConfig from the file on top of the defaults, and reports the first fault as one line
// naming the file, the line and column, and the problem.
#include "platform/host/site/site_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// toml++ is compiled in here outside the instrumented builds. Its internal consistency checks
// stay off in every build, as in its shared library: a site file that trips one gets the
// parser's error message like any other fault instead of ending the process.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_cast<void>(0)
#endif
#include <toml++/toml.h>

#include "format/text_helpers.h"
#include "platform/common/dos_path.h"
#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/server_time.h"
#include "platform/host/site/site_messages.h"
#include "platform/host/site/toml_bounds.h"

namespace kelvoran::host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSiteFileBytes = 1024 * 1024;
constexpr std::uint32_t kFirstObjectId = 0x01000000;

// The file being read: its name as given (for messages), the folder relative drive folders
// are taken from, and where the fault goes.
struct Site {
  std::string name;
  fs::path folder;
  std::string* error = nullptr;
};

// Writes the one-line fault; always false so that callers can `return Fail(...)`.
bool Fail(const Site& site, const toml::source_region& where, std::string_view problem) {
  std::string line = site.name;
  if (where.begin) {
    line += ':' + std::to_string(where.begin.line) + ':' + std::to_string(where.begin.column);
  }
  line += ": ";
  line += problem;
  // The fault must stay one line, with no control character, whatever the file held.
  *site.error = EscapedForMessage(line);
  return false;
}

bool Fail(const Site& site, const toml::node& where, std::string_view problem) {
  return Fail(site, where.source(), problem);
}

std::string Quoted(std::string_view text) {
  return '"' + QuotedValue(text) + '"';
}

std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return node.as_date_time()->get().offset ? "an offset date-time" : "a date-time";
    default:
      return "nothing";
  }
}

// Refuses keys that the table does not know. `prefix` names the table in messages ("[dos] ").
bool OnlyKnownKeys(const Site& site, const toml::table& table, std::string_view prefix,
                   std::initializer_list<std::string_view> known) {
  for (auto&& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
    const auto& where = key.source().begin ? key.source() : node.source();
    return Fail(site, where, std::string(prefix) + "unknown key '" + QuotedValue(key.str()) + "'");
  }
  return true;
}

bool ReadInteger(const Site& site, const toml::table& table, std::string_view prefix,
                 std::string_view key, std::int64_t low, std::int64_t high, std::string_view range,
                 std::optional<std::int64_t>& value) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return true;
  const std::string subject = std::string(prefix) + std::string(key);
  const auto* integer = node->as_integer();
  if (integer == nullptr) {
    return Fail(site, *node, subject + " must be an integer, not " + TypeName(*node));
  }
  const std::int64_t number = integer->get();
  if (number < low || number > high) {
    return Fail(
        site, *node,
        subject + " must be " + std::string(range) + " (found " + std::to_string(number) + ")");
  }
  value = number;
  return true;
}

bool ReadString(const Site& site, const toml::table& table, std::string_view prefix,
                std::string_view key, std::optional<std::string>& value) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return true;
  const auto* text = node->as_string();
  if (text == nullptr) {
    return Fail(
        site, *node,
        std::string(prefix) + std::string(key) + " must be a string, not " + TypeName(*node));
  }
  value = text->get();
  return true;
}

// The text of line `number` (counted from 1) of `text`, without its line end; empty past the end.
std::string_view LineOf(std::string_view text, toml::source_index number) {
  for (toml::source_index line = 1; line < number; ++line) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find('\n'));
}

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

// The byte written as two hexadecimal digits, high half first; false when either is not one.
bool HexPair(char high, char low, std::uint8_t& byte) {
  std::uint8_t highValue = 0;
  std::uint8_t lowValue = 0;
  if (!HexDigitValue(static_cast<std::uint8_t>(high), highValue) ||
      !HexDigitValue(static_cast<std::uint8_t>(low), lowValue)) {
    return false;
  }
  byte = static_cast<std::uint8_t>(highValue << 4 | lowValue);
  return true;
}

// Reads a string of exactly 2 x bytes.size() hexadecimal digits into bytes, first byte first.
bool ReadHexBytes(const Site& site, const toml::table& table, std::string_view prefix,
                  std::string_view key, std::span<std::uint8_t> bytes) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return true;
  const std::string subject = std::string(prefix) + std::string(key) + " must be " +
                              std::to_string(bytes.size() * 2) + " hexadecimal digits";
  const auto* text = node->as_string();
  if (text == nullptr) {
    return Fail(site, *node, subject + " in a string, not " + TypeName(*node));
  }
  const std::string& digits = text->get();
  std::vector<std::uint8_t> read(bytes.size());
  bool valid = digits.size() == bytes.size() * 2;
  for (std::size_t i = 0; valid && i < read.size(); ++i) {
    valid = HexPair(digits[2 * i], digits[2 * i + 1], read[i]);
  }
  if (!valid) return Fail(site, *node, subject + " (found " + Quoted(digits) + ")");
  std::copy(read.begin(), read.end(), bytes.begin());
  return true;
}

// --- Dates and times ---

// The host's clock as the server sends it: held at the nearest end of 1980 to 2079, as login
// times are, so that a clock the date bytes cannot hold never words an old login as "Today".
// The weekday is computed from the date.
std::array<std::uint8_t, 7> HostClockBytes(const std::tm& now) {
  std::tm local = now;
  local.tm_wday = -1;
  return ServerTimeBytes(local);
}

// A TOML local date-time, year 1980 to 2079. A date alone, a time alone and a date-time with a
// time zone offset are refused.
bool ReadStamp(const Site& site, const toml::node& node, const std::string& subject,
               ServerDate& stamp) {
  const auto* value = node.as_date_time();
  if (value == nullptr || value->get().offset) {
    return Fail(
        site, node,
        subject + " must be a local date-time such as 1993-03-22T08:01:15, not " + TypeName(node));
  }
  const toml::date_time& when = value->get();
  stamp = {when.date.year, when.date.month,  when.date.day,
           when.time.hour, when.time.minute, when.time.second};
  if (stamp.year < server::kFirstServerYear || stamp.year > server::kLastServerYear) {
    return Fail(
        site, node,
        subject + " must lie in the years 1980 to 2079 (found " + std::to_string(stamp.year) + ")");
  }
  if (stamp.second > 59) return Fail(site, node, subject + " must have seconds 0 to 59");
  return true;
}

// --- Host paths written as DOS paths ---

// A host text as the DOS view holds it: in code page 437 when the host's names are UTF-8.
std::string DosTextOfHost(const HostConfig& config, std::string_view text) {
  return config.utf8Names ? DosTextOfUtf8(text) : std::string(text);
}

// The components of a host path, with empty and "." components left out and ".." resolved.
std::vector<std::string> HostComponents(std::string_view path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
  return components;
}

// "\" followed by the components joined with "\": the DOS form of a path from a drive's root.
std::string DosDirectory(const std::vector<std::string>& components) {
  std::string dos = "\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) dos += '\\';
    dos += components[i];
  }
  return dos;
}

std::string DosDirectory(std::string_view hostPath) {
  return DosDirectory(HostComponents(hostPath));
}

// The host PATH as a DOS PATH on C: (whose root is the host's root): the absolute entries in
// order, joined with ";".
std::string DosPathOfHostPath(std::string_view hostPath) {
  std::string dos;
  std::size_t start = 0;
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find(':', start);
    if (end == std::string_view::npos) end = hostPath.size();
    const std::string_view entry = hostPath.substr(start, end - start);
    if (!entry.empty() && entry.front() == '/') {
      if (!dos.empty()) dos += ';';
      dos += "C:" + DosDirectory(entry);
    }
    start = end + 1;
  }
  return dos;
}

// The DOS path of a host file under one of the drives: the drive with the longest folder
// that holds it (the lowest letter among equals), or the empty text when none does.
std::string DosPathUnderDrives(const std::map<char, std::string>& drives,
                               std::string_view hostFile) {
  const std::vector<std::string> file = HostComponents(hostFile);
  if (hostFile.empty() || hostFile.front() != '/') return "";
  std::string best;
  std::size_t bestDepth = 0;
  for (const auto& [letter, folder] : drives) {
    const std::vector<std::string> root = HostComponents(folder);
    if (root.size() >= file.size() || !std::equal(root.begin(), root.end(), file.begin())) {
      continue;
    }
    if (!best.empty() && root.size() <= bestDepth) continue;
    best = std::string(1, letter) + ':' +
           DosDirectory(std::vector<std::string>(
               file.begin() + static_cast<std::ptrdiff_t>(root.size()), file.end()));
    bestDepth = root.size();
  }
  return best;
}

// True when a directory from the root of `drive` names an existing host folder, its
// components matched as every DOS name is.
bool HostFolderExists(const HostConfig& config, char drive, std::string_view dosDirectory) {
  std::string hostPath;
  const std::string name = std::string(1, drive) + ":" + std::string(dosDirectory);
  if (ResolveDosName(config, name, hostPath) != kNoError) return false;
  std::error_code ec;
  return fs::is_directory(hostPath, ec);
}

// --- The [dos] texts ---

// "MAJOR.MINOR": major 0 to 255 in up to three digits, minor two digits.
bool ParseVersion(std::string_view text, DosVersionNumber& version) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 3 || text.size() != dot + 3) {
    return false;
  }
  int major = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    major = major * 10 + (text[i] - '0');
  }
  const char tens = text[dot + 1];
  const char ones = text[dot + 2];
  if (major > 255 || tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  version.major = static_cast<std::uint8_t>(major);
  version.minor = static_cast<std::uint8_t>((tens - '0') * 10 + (ones - '0'));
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

// --- Reading the file ---

// Reads the site file whole. Only a regular file is read: the open does not wait (a FIFO
// with no writer, a device), and what the open found is checked before anything is read. A
// file of more than kMaxSiteFileBytes is refused without being read past that size.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& problem) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    problem = std::string("cannot read the site file: ") + std::strerror(errno);
    return false;
  }
  auto fail = [fd, &problem](std::string why) {
    ::close(fd);
    problem = std::move(why);
    return false;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return fail(std::string("cannot read the site file: ") + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) return fail("cannot read the site file: it is a directory");
  if (!S_ISREG(status.st_mode)) return fail("cannot read the site file: it is not a regular file");
  const std::string tooLarge = "the site file is larger than 1 MiB";
  if (status.st_size > static_cast<off_t>(kMaxSiteFileBytes)) return fail(tooLarge);
  // The buffer starts at the size the file has, and a byte more: the read that finds the end
  // then has room, and a file that grows while it is read is taken in larger steps, up to one
  // byte more than the bound, which is enough to tell.
  constexpr std::size_t kReadLimit = kMaxSiteFileBytes + 1;
  text.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) {
      if (size == kReadLimit) break;
      text.resize(std::min(2 * size, kReadLimit));
    }
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the site file: ") + std::strerror(errno));
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (size > kMaxSiteFileBytes) {
    problem = tooLarge;
    return false;
  }
  text.resize(size);
  text.shrink_to_fit();
  return true;
}

// --- The tables ---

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
                  "[drives] '" + std::string(name) + "' is not a drive letter A to Z");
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
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) {
        return Fail(
            site, node,
            subject + " folder " + folder.string() + " does not exist" +
                (HoldsEscapedControl(text->get()) ? std::string(BackslashHint()) : std::string()));
      }
      return Fail(site, node, subject + " folder " + folder.string() + ": " + ec.message());
    }
    if (!fs::is_directory(real, ec)) {
      return Fail(site, node, subject + " " + folder.string() + " is not a folder");
    }
    drives[letter] = real.string();
  }
  return true;
}

bool ReadDos(const Site& site, const toml::table& dos, HostConfig& config) {
  if (!OnlyKnownKeys(site, dos, "[dos] ", {"version", "program", "current", "path", "upper"})) {
    return false;
  }
  std::optional<std::string> version;
  if (!ReadString(site, dos, "[dos] ", "version", version)) return false;
  if (version && !ParseVersion(*version, config.version)) {
    return Fail(site, *dos.get("version"),
                "[dos] version must be \"MAJOR.MINOR\" with major 0 to 255 and a two-digit minor,"
                " such as \"6.22\" (found " +
                    Quoted(*version) + ")");
  }
  std::optional<std::string> program;
  std::optional<std::string> path;
  if (!ReadDosText(site, dos, "program", program) || !ReadDosText(site, dos, "path", path)) {
    return false;
  }
  if (program) config.program = DosTextOfHost(config, *program);
  if (path) config.path = DosTextOfHost(config, *path);

  std::optional<std::string> upper;
  if (!ReadString(site, dos, "[dos] ", "upper", upper)) return false;
  if (upper) {
    std::array<std::uint8_t, 128> table{};
    std::string problem;
    if (!ParseUpper(*upper, table, problem)) {
      return Fail(site, *dos.get("upper"), "[dos] upper " + problem);
    }
    config.upper = table;
  }

  std::optional<std::string> current;
  if (!ReadDosText(site, dos, "current", current)) return false;
  if (current) {
    const toml::node& where = *dos.get("current");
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
                  std::string("[dos] current directory ") + drive + ':' + directory +
                      " does not exist under " + folder->second);
    }
    config.currentDrive = drive;
    config.currentDirectory[drive] = dosDirectory;
  }
  return true;
}

// Where the connections come from: the site file's own tables, or the host's login sessions
// (from a utmp-format file when `utmp` names one).
bool ReadServerSource(const Site& site, const toml::table& server, HostConfig& config) {
  std::optional<std::string> source;
  if (!ReadString(site, server, "[server] ", "source", source)) return false;
  if (source && *source != "sessions" && *source != "connections") {
    return Fail(
        site, *server.get("source"),
        "[server] source must be \"connections\" or \"sessions\" (found " + Quoted(*source) + ")");
  }
  config.sessions.use = source && *source == "sessions";
  std::optional<std::string> utmp;
  if (!ReadString(site, server, "[server] ", "utmp", utmp)) return false;
  if (!utmp) return true;
  if (!config.sessions.use) {
    return Fail(site, *server.get("utmp"), "[server] utmp needs source = \"sessions\"");
  }
  if (utmp->empty()) return Fail(site, *server.get("utmp"), "[server] utmp must name a file");
  fs::path file = *utmp;
  if (file.is_relative()) file = site.folder / file;
  config.sessions.utmpPath = file.lexically_normal().string();
  return true;
}

bool ReadServer(const Site& site, const toml::table& server, const HostFacts& facts,
                HostConfig& config) {
  if (!OnlyKnownKeys(site, server, "[server] ", {"clock", "source", "utmp"})) return false;
  if (!ReadServerSource(site, server, config)) return false;
  const toml::node* clock = server.get("clock");
  if (clock == nullptr) return true;
  if (const auto* text = clock->as_string()) {
    if (text->get() != "host") {
      return Fail(site, *clock,
                  "[server] clock must be a local date-time or \"host\" (found " +
                      Quoted(text->get()) + ")");
    }
    config.server.clock = HostClockBytes(facts.localNow);
    return true;
  }
  ServerDate stamp;
  if (!ReadStamp(site, *clock, "[server] clock", stamp)) return false;
  config.server.clock =
      ServerDateBytes(stamp, server::WeekdayOf(stamp.year, stamp.month, stamp.day));
  return true;
}

bool ReadConnection(const Site& site, const toml::table& entry, std::size_t index,
                    const std::vector<std::size_t>& entryOfNumber, server::Connection& connection) {
  const std::string prefix = "connection entry " + std::to_string(index) + ": ";
  if (!OnlyKnownKeys(site, entry, prefix,
                     {"number", "user", "type", "object_id", "login", "weekday", "network", "node",
                      "socket"})) {
    return false;
  }
  for (const char* required : {"number", "user", "login"}) {
    if (entry.get(required) == nullptr) {
      return Fail(site, entry, prefix + required + " is required");
    }
  }

  std::optional<std::int64_t> number;
  if (!ReadInteger(site, entry, prefix, "number", 1, 255, "1 to 255", number)) return false;
  if (const std::size_t earlier = entryOfNumber[static_cast<std::size_t>(*number)]; earlier != 0) {
    return Fail(site, *entry.get("number"),
                prefix + "number " + std::to_string(*number) +
                    " is already used by connection entry " + std::to_string(earlier));
  }
  connection.number = static_cast<std::uint8_t>(*number);

  std::optional<std::string> user;
  if (!ReadString(site, entry, prefix, "user", user)) return false;
  Cp437Fault fault;
  if (!Cp437FromUtf8(*user, connection.objectName, fault)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
    return Fail(site, *entry.get("user"),
                prefix + "user: character " + std::to_string(fault.position) + " (" + code +
                    ") is not a printable code page 437 character");
  }
  if (connection.objectName.empty() || connection.objectName.size() > server::kObjectNameBytes) {
    return Fail(site, *entry.get("user"),
                prefix + "user must be 1 to 48 characters (found " +
                    std::to_string(connection.objectName.size()) + ")");
  }

  std::optional<std::int64_t> type;
  std::optional<std::int64_t> objectId;
  std::optional<std::int64_t> weekday;
  std::optional<std::int64_t> socket;
  if (!ReadInteger(site, entry, prefix, "type", 0, 0xFFFF, "0 to 65535", type) ||
      !ReadInteger(site, entry, prefix, "object_id", 0, 0xFFFFFFFF, "0 to 0xFFFFFFFF", objectId) ||
      !ReadInteger(site, entry, prefix, "weekday", 0, 6, "0 (Sunday) to 6 (Saturday)", weekday) ||
      !ReadInteger(site, entry, prefix, "socket", 0, 0xFFFF, "0 to 65535", socket)) {
    return false;
  }
  connection.objectType = static_cast<std::uint16_t>(type.value_or(1));
  connection.objectId =
      objectId ? static_cast<std::uint32_t>(*objectId) : kFirstObjectId + connection.number;
  connection.socket = static_cast<std::uint16_t>(socket.value_or(0x4003));

  ServerDate login;
  if (!ReadStamp(site, *entry.get("login"), prefix + "login", login)) return false;
  connection.loginTime =
      ServerDateBytes(login, weekday ? static_cast<std::uint8_t>(*weekday)
                                     : server::WeekdayOf(login.year, login.month, login.day));

  connection.network = {};
  connection.node = {};
  return ReadHexBytes(site, entry, prefix, "network", connection.network) &&
         ReadHexBytes(site, entry, prefix, "node", connection.node);
}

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
    if (!ReadConnection(site, *entry, index, entryOfNumber, connection)) return false;
    entryOfNumber[connection.number] = index;
    config.server.connections.push_back(std::move(connection));
  }
  return true;
}

bool ReadWorkstation(const Site& site, const toml::table& workstation, HostConfig& config) {
  if (!OnlyKnownKeys(site, workstation, "[workstation] ", {"state", "connection"})) return false;
  std::optional<std::string> state;
  if (!ReadString(site, workstation, "[workstation] ", "state", state)) return false;
  config.server.state = server::ShellState::kLoggedIn;
  if (state) {
    if (*state == "logged-out") {
      config.server.state = server::ShellState::kLoggedOut;
    } else if (*state == "no-shell") {
      config.server.state = server::ShellState::kNoShell;
    } else if (*state != "logged-in") {
      return Fail(
          site, *workstation.get("state"),
          "[workstation] state must be \"logged-in\", \"logged-out\" or \"no-shell\" (found " +
              Quoted(*state) + ")");
    }
  }
  std::optional<std::int64_t> connection;
  if (!ReadInteger(site, workstation, "[workstation] ", "connection", 1, 255, "1 to 255",
                   connection)) {
    return false;
  }
  if (!connection) {
    if (config.server.state == server::ShellState::kLoggedIn) {
      return Fail(site, workstation,
                  "[workstation] connection is required when the state is \"logged-in\"");
    }
    return true;
  }
  config.server.ownConnection = static_cast<std::uint8_t>(*connection);
  const auto& list = config.server.connections;
  const bool listed = std::any_of(list.begin(), list.end(), [&](const server::Connection& c) {
    return c.number == config.server.ownConnection;
  });
  if (config.server.state == server::ShellState::kLoggedIn && !listed) {
    return Fail(
        site, *workstation.get("connection"),
        "[workstation] connection " + std::to_string(*connection) + " has no [[connection]] entry");
  }
  return true;
}

}  // namespace

HostConfig DefaultHostConfig(const HostFacts& facts) {
  HostConfig config;
  config.utf8Names = facts.utf8Locale;
  config.drives['C'] = "/";
  config.currentDrive = 'C';
  config.currentDirectory['C'] = DosTextOfHost(config, DosDirectory(facts.workingDirectory));
  config.path = DosTextOfHost(config, DosPathOfHostPath(facts.hostPath));
  config.program = DosTextOfHost(config, DosPathUnderDrives(config.drives, facts.executable));
  config.server.state = server::ShellState::kNoShell;
  config.server.clock = HostClockBytes(facts.localNow);
  return config;
}

bool LoadSiteFile(const std::string& sitePath, const HostFacts& facts, HostConfig& config,
                  std::string& error) {
  Site site;
  site.name = sitePath;
  site.error = &error;
  fs::path file = sitePath;
  if (file.is_relative() && !facts.workingDirectory.empty()) file = facts.workingDirectory / file;
  site.folder = file.lexically_normal().parent_path();

  std::string text;
  std::string problem;
  if (!ReadWholeFile(sitePath, text, problem)) return Fail(site, toml::source_region{}, problem);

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
    root = toml::parse(text, sitePath);
  } catch (const toml::parse_error& fault) {
    // The toolkit reports a malformed file by an exception; it ends here as a fault line.
    return Fail(site, fault.source(),
                SiteParserProblem(fault.description(), LineOf(text, fault.source().begin.line)));
  }

  for (auto&& [key, node] : root) {
    const std::string_view name = key.str();
    if (name == "dos" || name == "drives" || name == "server" || name == "workstation" ||
        name == "connection") {
      continue;
    }
    const auto& where = key.source().begin ? key.source() : node.source();
    if (node.is_table()) return Fail(site, where, "unknown table [" + QuotedValue(name) + "]");
    if (node.is_array_of_tables()) {
      return Fail(site, where, "unknown table [[" + QuotedValue(name) + "]]");
    }
    return Fail(site, where, "unknown key '" + QuotedValue(name) + "'");
  }

  HostConfig result = DefaultHostConfig(facts);
  const toml::table* dos = nullptr;
  const toml::table* drives = nullptr;
  const toml::table* server = nullptr;
  const toml::table* workstation = nullptr;
  if (!TableOf(site, root, "dos", dos) || !TableOf(site, root, "drives", drives) ||
      !TableOf(site, root, "server", server) || !TableOf(site, root, "workstation", workstation)) {
    return false;
  }

  if (drives != nullptr) {
    result.drives.clear();
    if (!ReadDrives(site, *drives, result.drives)) return false;
    result.currentDrive = result.drives.count('C') != 0 ? 'C' : result.drives.begin()->first;
    result.currentDirectory.clear();
    for (const auto& [letter, folder] : result.drives) result.currentDirectory[letter] = "\\";
    result.path.clear();
    result.program = DosTextOfHost(result, DosPathUnderDrives(result.drives, facts.executable));
  }
  if (dos != nullptr && !ReadDos(site, *dos, result)) return false;
  if (server != nullptr && !ReadServer(site, *server, facts, result)) return false;
  if (result.sessions.use) {
    // The host's sessions are the connections and tell the workstation's state.
    if (const toml::node* connections = root.get("connection")) {
      return Fail(site, *connections,
                  "[[connection]] tables cannot be given with [server] source = \"sessions\"");
    }
    if (workstation != nullptr) {
      return Fail(site, *workstation,
                  "[workstation] cannot be given with [server] source = \"sessions\"");
    }
  }
  if (const toml::node* connections = root.get("connection")) {
    if (!ReadConnections(site, *connections, result)) return false;
  }
  if (workstation != nullptr && !ReadWorkstation(site, *workstation, result)) return false;

  config = std::move(result);
  return true;
}

}  // namespace kelvoran::host
