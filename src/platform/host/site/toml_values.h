// The values of a site file as the TOML reader gives them, checked one by one: the file being
// read and its one fault line, the type names of the messages, and the readers of integers,
// strings, hexadecimal bytes and local date-times, each naming the table and key in its fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// toml++ is compiled in outside the instrumented builds. Its internal consistency checks stay
// off in every build, as in its shared library: a site file that trips one gets the parser's
// error message like any other fault instead of ending the process.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_cast<void>(0)
#endif
#include <toml++/toml.h>

#include "platform/host/sessions/server_time.h"

namespace kelvoran::host {

/// The file being read: its name as given (for messages), the folder relative drive folders
/// are taken from, and where the fault goes.
struct Site {
  std::string name;
  std::filesystem::path folder;
  std::string* error = nullptr;
};

/// Writes the one-line fault: the file's name, the line and column where known, the problem,
/// escaped (EscapedForMessage) so that it stays one line. Always false, so that callers can
/// `return Fail(...)`.
bool Fail(const Site& site, const toml::source_region& where, std::string_view problem);
/// The same, at a node of the file.
bool Fail(const Site& site, const toml::node& where, std::string_view problem);

/// A value as a fault quotes it: in double quotes, as QuotedValue gives it.
std::string Quoted(std::string_view text);
/// A node's type as a fault names it ("an integer", "a local date-time").
std::string TypeName(const toml::node& node);

/// Reads the integer under `key`, low to high (`range` words that range); empty when the
/// table has no such key. `prefix` names the table in the fault ("[dos] ").
bool ReadInteger(const Site& site, const toml::table& table, std::string_view prefix,
                 std::string_view key, std::int64_t low, std::int64_t high, std::string_view range,
                 std::optional<std::int64_t>& value);
/// Reads the string under `key`; empty when the table has no such key.
bool ReadString(const Site& site, const toml::table& table, std::string_view prefix,
                std::string_view key, std::optional<std::string>& value);
/// Reads a string of exactly 2 x bytes.size() hexadecimal digits under `key` into `bytes`,
/// first byte first; `bytes` is left as it is when the table has no such key.
bool ReadHexBytes(const Site& site, const toml::table& table, std::string_view prefix,
                  std::string_view key, std::span<std::uint8_t> bytes);
/// The byte written as two hexadecimal digits, high half first; false when either is not one.
bool HexPair(char high, char low, std::uint8_t& byte);
/// Reads a TOML local date-time of the years 1980 to 2079 with seconds 0 to 59; a date alone,
/// a time alone and a date-time with a time zone offset are refused. `prefix` and `key` name it
/// in the fault ("[server] ", "clock").
bool ReadStamp(const Site& site, const toml::node& node, std::string_view prefix,
               std::string_view key, ServerDate& stamp);

/// Refuses the first key of `table` that is not one of the names `known` gives for its
/// elements (`nameOf(element)`). `prefix` names the table in the fault ("[dos] ").
template <typename Known, typename NameOf>
bool OnlyKnownKeys(const Site& site, const toml::table& table, std::string_view prefix,
                   const Known& known, NameOf nameOf);

/// The text of line `number` (counted from 1) of `text`, without its line end; empty past the
/// end.
std::string_view LineOf(std::string_view text, toml::source_index number);

/// The problem of a key the table does not know: "PREFIXunknown key 'KEY'".
std::string UnknownKeyProblem(std::string_view prefix, std::string_view key);

template <typename Known, typename NameOf>
bool OnlyKnownKeys(const Site& site, const toml::table& table, std::string_view prefix,
                   const Known& known, NameOf nameOf) {
  for (auto&& [key, node] : table) {
    bool found = false;
    for (const auto& element : known) found = found || nameOf(element) == key.str();
    if (found) continue;
    const auto& where = key.source().begin ? key.source() : node.source();
    return Fail(site, where, UnknownKeyProblem(prefix, key.str()));
  }
  return true;
}

}  // namespace kelvoran::host
