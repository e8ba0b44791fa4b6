// The bounds a site file is held to before the TOML reader sees it: how deep its tables,
// keys, arrays and inline tables nest, and how many values it holds. The TOML reader descends
// once per level and keeps every value, so a file past these bounds is refused by a scan that
// knows TOML's strings and comments, before it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The deepest nesting a site file may have. Each part of a table header's name ([a.b] is
/// two, [[a]] is two: the array and its table), each part of a key (a.b = 1 is two), each
/// array and each inline table is one level, counted together from the top of the file.
inline constexpr int kMaxTomlLevels = 32;
/// The most values a site file may hold: key-value pairs, parts of keys and table names,
/// array elements and inline tables, counted together.
inline constexpr std::size_t kMaxTomlValues = 16384;

/// Where a file passes a bound: the 1-based line and column (in bytes) and what it passes.
struct TomlBoundsFault {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string problem;
};

/// True when `text` stays within both bounds. False with `fault` set at the first place that
/// passes one. Text that is not well-formed TOML is scanned as far as it goes and counted as
/// high as it could reach, never lower, so that the reader's own check finds its fault.
bool WithinTomlBounds(std::string_view text, TomlBoundsFault& fault);

}  // namespace kelvoran::host
