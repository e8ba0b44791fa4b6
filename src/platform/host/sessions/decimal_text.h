// Decimal numbers in the texts the host's sources give (process tables, smbstatus's fields):
// digits only, no sign, no blank, bounded in length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvoran::host {

/// True when `text` is one or more of the digits 0 to 9 and nothing else.
inline bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The value of `text` when it is 1 to `mostDigits` of the digits 0 to 9 and nothing else
/// (`mostDigits` at most 19, so that any such value fits); none for any other text.
inline std::optional<std::uint64_t> DecimalValue(std::string_view text, std::size_t mostDigits) {
  if (text.size() > std::min<std::size_t>(mostDigits, 19) || !AllDigits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace kelvoran::host
