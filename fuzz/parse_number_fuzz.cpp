// Fuzz target: ParseNumber over arbitrary texts, compared with a plain model of its rules:
// blanks trimmed at the end and skipped at the start, an optional sign, decimal digits or "$"
// and hexadecimal digits up to the end, within 32 bits; on failure the 1-based position of the
// first character not accepted. Any difference is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/text.h"
#include "format/text_helpers.h"

namespace kelvoran {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The model: true with the value, or false with the position of the first character refused.
bool ModelParse(std::string_view text, std::int32_t& value) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hexadecimal = false;
  if (i < text.size() && text[i] == '$') {
    hexadecimal = true;
    ++i;
  }
  auto refuse = [&value](std::size_t index) {
    value = static_cast<std::int32_t>(index + 1);
    return false;
  };
  if (i >= text.size()) return refuse(i);
  std::uint64_t number = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], hexadecimal);
    if (digit < 0) return refuse(i);
    number = hexadecimal ? (number << 4) | static_cast<std::uint64_t>(digit)
                         : number * 10 + static_cast<std::uint64_t>(digit);
    if (number > (hexadecimal ? 0xFFFFFFFFull : 2147483647ull)) return refuse(i);
  }
  std::uint32_t bits = static_cast<std::uint32_t>(number);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  const LongText text(std::string_view(reinterpret_cast<const char*>(data), size));
  std::int32_t value = 0x5A5A5A5A;
  std::int32_t expected = 0x5A5A5A5A;
  const bool parsed = ParseNumber(text, value);
  Check(parsed == ModelParse(text.View(), expected));
  Check(value == expected);
  return 0;
}
