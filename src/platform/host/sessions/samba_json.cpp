// The output of `smbstatus --json` read with nlohmann-json into the Samba source's records.
// The text is bounded by its reader (16 MiB); here its nesting is bounded, and every value is
// checked for its type before it is used, so that an output of another shape is one fault and
// never an exception. Only the top-level tables the source uses are kept while parsing.
#include "platform/host/sessions/samba_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace kelvoran::host {
namespace {

using Json = nlohmann::json;

/// A text value of an object, or empty when the key is missing or not a text.
const std::string* TextOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

/// A whole number given as a number or as decimal digits in a text (smbstatus writes process
/// ids and node numbers as texts), within [least, most].
bool WholeNumberOf(const Json& value, std::int64_t least, std::int64_t most, std::int64_t& number) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto unsignedValue = value.get<std::uint64_t>();
      if (unsignedValue > static_cast<std::uint64_t>(most)) return false;
      number = static_cast<std::int64_t>(unsignedValue);
    } else {
      number = value.get<std::int64_t>();
    }
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || text.empty()) return false;
  } else {
    return false;
  }
  return number >= least && number <= most;
}

bool ReadSession(const std::string& key, const Json& entry, SambaSession& session,
                 std::string& fault) {
  const std::string where = "session " + key.substr(0, 20) + ": ";
  if (!entry.is_object()) {
    fault = where + "not an object";
    return false;
  }
  const std::string* id = TextOf(entry, "session_id");
  session.sessionId = id != nullptr ? *id : key;
  struct Field {
    const char* name;
    std::string* into;
  } const fields[] = {{"username", &session.username},
                      {"remote_machine", &session.remoteMachine},
                      {"hostname", &session.hostname}};
  for (const Field& field : fields) {
    const std::string* text = TextOf(entry, field.name);
    if (text == nullptr) {
      fault = where + "no \"" + field.name + "\" text";
      return false;
    }
    *field.into = *text;
  }
  const auto server = entry.find("server_id");
  if (server == entry.end() || !server->is_object()) {
    fault = where + "no \"server_id\" object";
    return false;
  }
  std::int64_t number = 0;
  const auto pid = server->find("pid");
  if (pid == server->end() ||
      !WholeNumberOf(*pid, 1, std::numeric_limits<std::int32_t>::max(), number)) {
    fault = where + "no process id in \"server_id\"";
    return false;
  }
  session.pid = static_cast<std::int32_t>(number);
  if (const auto vnn = server->find("vnn"); vnn != server->end()) {
    if (!WholeNumberOf(*vnn, 0, std::numeric_limits<std::uint32_t>::max(), number)) {
      fault = where + "a \"vnn\" that is no node number";
      return false;
    }
    session.vnn = static_cast<std::uint32_t>(number);
  }
  struct Id {
    const char* name;
    std::optional<std::int64_t>* into;
  } const ids[] = {{"uid", &session.uid}, {"gid", &session.gid}};
  for (const Id& item : ids) {
    const auto found = entry.find(item.name);
    if (found == entry.end()) continue;
    if (!WholeNumberOf(*found, -1, std::numeric_limits<std::uint32_t>::max(), number)) {
      fault = where + "a \"" + item.name + "\" that is no number";
      return false;
    }
    *item.into = number;
  }
  return true;
}

bool ReadTcon(const std::string& key, const Json& entry, SambaTcon& tcon, std::string& fault) {
  const std::string where = "tree connect " + key.substr(0, 20) + ": ";
  if (!entry.is_object()) {
    fault = where + "not an object";
    return false;
  }
  struct Field {
    const char* name;
    std::string* into;
  } const fields[] = {
      {"service", &tcon.service}, {"session_id", &tcon.sessionId}, {"machine", &tcon.machine}};
  for (const Field& field : fields) {
    const std::string* text = TextOf(entry, field.name);
    if (text == nullptr) {
      fault = where + "no \"" + field.name + "\" text";
      return false;
    }
    *field.into = *text;
  }
  const std::string* connected = TextOf(entry, "connected_at");
  if (connected == nullptr || !ParseSambaTime(*connected, tcon.connectedAt)) {
    fault = where + "no \"connected_at\" time";
    return false;
  }
  return true;
}

/// The digits of text[at, at + count) as a number; false unless all are digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool DaysFit(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

}  // namespace

bool ParseSambaTime(std::string_view text, SambaTime& time) {
  SambaTime read;
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  if (!Digits(text, 0, 4, read.year) || !Digits(text, 5, 2, read.month) ||
      !Digits(text, 8, 2, read.day) || !Digits(text, 11, 2, read.hour) ||
      !Digits(text, 14, 2, read.minute) || !Digits(text, 17, 2, read.second)) {
    return false;
  }
  if (!DaysFit(read.year, read.month, read.day) || read.hour > 23 || read.minute > 59 ||
      read.second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    int scale = 100000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 6) {
        read.microsecond += (text[at] - '0') * scale;
        scale /= 10;
      }
      ++at;
      ++count;
    }
    if (count == 0 || count > 9) return false;
  }
  // The offset is read only to know the text is whole.
  const std::string_view offset = text.substr(at);
  int hours = 0;
  int minutes = 0;
  const bool signed_ = !offset.empty() && (offset[0] == '+' || offset[0] == '-');
  const bool valid = offset == "Z" ||
                     (signed_ && offset.size() == 6 && offset[3] == ':' &&
                      Digits(offset, 1, 2, hours) && Digits(offset, 4, 2, minutes)) ||
                     (signed_ && offset.size() == 5 && Digits(offset, 1, 2, hours) &&
                      Digits(offset, 3, 2, minutes));
  if (!valid || minutes > 59) return false;
  time = read;
  return true;
}

bool ParseSambaStatus(std::string_view json, SambaStatus& status, std::string& fault) {
  bool tooDeep = false;
  // A key given twice in an object that is read (the output, "sessions", "tcons", an entry, a
  // server_id) leaves one of the two values unread, so it makes the output a fault. The keys
  // of each such object are kept by the depth of the object, replaced when a new one starts
  // there (a discarded object reports no end).
  std::vector<std::set<std::string>> keysAt;
  bool inRead = false;  // within "sessions" or "tcons"
  std::string twice;
  // Kept while parsing: the keys the source reads, at their depths (1: the top-level tables,
  // 3: a session's or a tree connect's fields, 4: those of a session's server_id), so that the
  // rest of a large output (open files, signing, encryption) is never stored. Anything nested
  // deeper than the bound is dropped and makes the output a fault.
  const Json::parser_callback_t keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      if (depth >= kMostSambaJsonDepth) {
        tooDeep = true;
        return false;
      }
    }
    if (event == Json::parse_event_t::object_start && depth < 4) {
      keysAt.resize(static_cast<std::size_t>(depth) + 1);
      keysAt.back().clear();
    }
    if (event == Json::parse_event_t::key && depth <= 4 && (depth == 1 || inRead)) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (depth == 1) inRead = key == "sessions" || key == "tcons";
      if (static_cast<std::size_t>(depth) <= keysAt.size() &&
          !keysAt[static_cast<std::size_t>(depth) - 1].insert(key).second && twice.empty()) {
        twice = key.substr(0, 20);
      }
    }
    if (event != Json::parse_event_t::key || (depth != 1 && depth != 3 && depth != 4)) {
      return true;
    }
    static constexpr std::string_view kTop[] = {"sessions", "tcons", "smb_conf"};
    static constexpr std::string_view kEntry[] = {
        "session_id", "username", "remote_machine", "hostname", "server_id",
        "uid",        "gid",      "service",        "machine",  "connected_at"};
    static constexpr std::string_view kServer[] = {"pid", "vnn"};
    using Keys = std::span<const std::string_view>;
    const Keys wanted = depth == 1 ? Keys(kTop) : depth == 3 ? Keys(kEntry) : Keys(kServer);
    const auto& key = parsed.get_ref<const std::string&>();
    return std::find(wanted.begin(), wanted.end(), key) != wanted.end();
  };
  const Json root = Json::parse(json.begin(), json.end(), keep, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    fault = "not JSON";
    return false;
  }
  if (tooDeep) {
    fault = "nested deeper than " + std::to_string(kMostSambaJsonDepth) + " levels";
    return false;
  }
  if (!root.is_object()) {
    fault = "not a JSON object";
    return false;
  }
  if (!twice.empty()) {
    fault = "the key \"" + twice + "\" given twice";
    return false;
  }
  SambaStatus read;
  if (const std::string* conf = TextOf(root, "smb_conf")) read.smbConf = *conf;
  const auto sessions = root.find("sessions");
  if (sessions == root.end() || !sessions->is_object()) {
    fault = "no \"sessions\" object";
    return false;
  }
  const auto tcons = root.find("tcons");
  if (tcons == root.end() || !tcons->is_object()) {
    fault = "no \"tcons\" object";
    return false;
  }
  read.sessions.reserve(sessions->size());
  for (const auto& [key, entry] : sessions->items()) {
    if (!ReadSession(key, entry, read.sessions.emplace_back(), fault)) return false;
  }
  read.tcons.reserve(tcons->size());
  for (const auto& [key, entry] : tcons->items()) {
    if (!ReadTcon(key, entry, read.tcons.emplace_back(), fault)) return false;
  }
  status = std::move(read);
  return true;
}

}  // namespace kelvoran::host
