// A small fixed generator of pseudo-random numbers for the tests that make many inputs, so
// that every run and every platform sees the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvoran::testing {

/// A 64-bit linear congruential generator; `state` is its seed.
struct Generator {
  std::uint64_t state;

  std::uint32_t Next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  }
  /// A number from 0 to n - 1 (n above 0).
  std::size_t Below(std::size_t n) { return Next() % n; }
  /// True `percent` times in 100.
  bool Chance(unsigned percent) { return Below(100) < percent; }
  /// One character of `from` (not empty).
  char Pick(std::string_view from) { return from[Below(from.size())]; }
};

}  // namespace kelvoran::testing
