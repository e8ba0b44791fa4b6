// The site file's values: faults written as one line, and the readers of each TOML type the
// site file uses.
#include "platform/host/site/toml_values.h"

#include <algorithm>
#include <vector>

#include "format/text_helpers.h"
#include "platform/host/services/host_text.h"
#include "platform/server/file_server.h"

namespace kelvoran::host {

std::string UnknownKeyProblem(std::string_view prefix, std::string_view key) {
  return std::string(prefix) + "unknown key '" + QuotedValue(key) + "'";
}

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

bool ReadInteger(const Site& site, const toml::table& table, std::string_view prefix,
                 std::string_view key, std::int64_t low, std::int64_t high, std::string_view range,
                 std::optional<std::int64_t>& value) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return true;
  // The fault's text is made only for a fault.
  const auto subject = [&] { return std::string(prefix) + std::string(key); };
  const auto* integer = node->as_integer();
  if (integer == nullptr) {
    return Fail(site, *node, subject() + " must be an integer, not " + TypeName(*node));
  }
  const std::int64_t number = integer->get();
  if (number < low || number > high) {
    return Fail(
        site, *node,
        subject() + " must be " + std::string(range) + " (found " + std::to_string(number) + ")");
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
  // The fault's text is made only for a fault.
  const auto subject = [&] {
    return std::string(prefix) + std::string(key) + " must be " + std::to_string(bytes.size() * 2) +
           " hexadecimal digits";
  };
  const auto* text = node->as_string();
  if (text == nullptr) {
    return Fail(site, *node, subject() + " in a string, not " + TypeName(*node));
  }
  const std::string& digits = text->get();
  // Every pair is checked before the first byte is written: a fault leaves `bytes` as it was.
  std::uint8_t byte = 0;
  bool valid = digits.size() == bytes.size() * 2;
  for (std::size_t i = 0; valid && i < bytes.size(); ++i) {
    valid = HexPair(digits[2 * i], digits[2 * i + 1], byte);
  }
  if (!valid) return Fail(site, *node, subject() + " (found " + Quoted(digits) + ")");
  for (std::size_t i = 0; i < bytes.size(); ++i)
    HexPair(digits[2 * i], digits[2 * i + 1], bytes[i]);
  return true;
}

// A TOML local date-time, year 1980 to 2079. A date alone, a time alone and a date-time with a
// time zone offset are refused.
bool ReadStamp(const Site& site, const toml::node& node, std::string_view prefix,
               std::string_view key, ServerDate& stamp) {
  // The fault's text is made only for a fault.
  const auto subject = [&] { return std::string(prefix) + std::string(key); };
  const auto* value = node.as_date_time();
  if (value == nullptr || value->get().offset) {
    return Fail(site, node,
                subject() + " must be a local date-time such as 1993-03-22T08:01:15, not " +
                    TypeName(node));
  }
  const toml::date_time& when = value->get();
  stamp = {when.date.year, when.date.month,  when.date.day,
           when.time.hour, when.time.minute, when.time.second};
  if (stamp.year < server::kFirstServerYear || stamp.year > server::kLastServerYear) {
    return Fail(site, node,
                subject() + " must lie in the years 1980 to 2079 (found " +
                    std::to_string(stamp.year) + ")");
  }
  if (stamp.second > 59) return Fail(site, node, subject() + " must have seconds 0 to 59");
  return true;
}

}  // namespace kelvoran::host
