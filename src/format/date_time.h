// The date and time of a login or of the file server's clock, as the program words and orders
// them: the full year, then month, day, hour, minute, second and weekday as the shell sent
// them. The shell's two-digit years are widened once, where its replies are decoded.
#pragma once

#include <cstdint>

namespace kelvoran {

/// A date and time with the full year; the other fields are the shell's bytes unchanged:
/// month 1 = January, hour 0 to 23, weekday 0 = Sunday. All zero until read.
struct DateTime {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t weekday = 0;
};

/// The full year of a two-digit year: 2000 + y below 80, else 1900 + y (so 100 and above
/// give 2000 onward).
constexpr std::uint16_t FullYear(std::uint8_t twoDigitYear) {
  return static_cast<std::uint16_t>(twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear);
}

}  // namespace kelvoran
