// The ordering of the user's other logins: the DOS packed date-and-time key of a login, and
// the in-place quicksort of the table around the key of its middle entry.
#include "format/login_order.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kelvoran {
namespace {

// The numbered entries of the table; index 0 is never used.
constexpr int kFirstEntry = 1;
constexpr int kLastEntry = 255;

void SortRange(OtherLoginTable& table, int l, int r) {
  int i = l;
  int j = r;
  const LoginKey pivot = table.entries[static_cast<std::size_t>((l + r) / 2)].key;
  do {
    // Each scan stops at an entry equal to the pivot, so neither leaves l to r.
    while (table.entries[static_cast<std::size_t>(i)].key < pivot) ++i;
    while (pivot < table.entries[static_cast<std::size_t>(j)].key) --j;
    if (i <= j) {
      std::swap(table.entries[static_cast<std::size_t>(i)],
                table.entries[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) SortRange(table, l, j);
  if (i < r) SortRange(table, i, r);
}

}  // namespace

LoginKey PackDateTime(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day,
                      std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
  // Both words wrap modulo 65536 on purpose; a year before 1980 wraps as well.
  const auto dateWord = static_cast<std::uint16_t>((fullYear - 1980u) * 512u + month * 32u + day);
  const auto timeWord = static_cast<std::uint16_t>(hour * 2048u + minute * 32u + second / 2u);
  return std::bit_cast<LoginKey>(static_cast<std::uint32_t>(dateWord) << 16 | timeWord);
}

void SortOtherLogins(OtherLoginTable& table, std::int16_t l, std::int16_t r) {
  // Only the numbered entries take part, whatever range is asked for.
  const int first = std::max<int>(l, kFirstEntry);
  const int last = std::min<int>(r, kLastEntry);
  if (first < last) SortRange(table, first, last);
}

}  // namespace kelvoran
