// The ordering of the user's other logins, oldest first: one entry per other connection with
// its login time packed as a DOS date-and-time key, sorted by a quicksort around the middle
// key with signed comparison.
#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

/// DOS packed date (high word) and time (low word) of a login, compared as signed 32-bit.
using LoginKey = std::int32_t;

struct OtherLogin {
  std::uint8_t connectionNumber = 0;
  LoginKey key = 0;
};

/// Entries 1 to 255 (index 0 unused) and the count in use.
struct OtherLoginTable {
  std::array<OtherLogin, 256> entries{};
  std::uint8_t count = 0;
};

/// The packed key: ((year - 1980) * 512 + month * 32 + day) in the high word,
/// (hour * 2048 + minute * 32 + second / 2) in the low word, each word modulo 65536.
LoginKey PackDateTime(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day,
                      std::uint8_t hour, std::uint8_t minute, std::uint8_t second);
/// Sorts entries l to r of the table in place, ascending by key.
void SortOtherLogins(OtherLoginTable& table, std::int16_t l, std::int16_t r);

}  // namespace kelvoran
