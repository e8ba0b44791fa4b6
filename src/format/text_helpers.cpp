// The small text functions: hexadecimal digits, right alignment, trimming, letter case,
// decimal text and the reading of a number. The one piece of state is the upper-case mapping
// for characters 80h to FFh: the built-in code page 437 table until the run hands over the
// country routine of the system.
#include "format/text_helpers.h"

#include <array>
#include <bit>
#include <cstddef>

namespace kelvoran {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

constexpr std::uint8_t kFirstHighChar = 0x80;
constexpr std::uint8_t kLastTableChar = 0xA5;
constexpr std::uint8_t kBlank = 0x20;

// Code page 437 characters 80h to A5h, by their offset from 80h. Upper-casing drops the
// accent of letters that have no accented capital in the code page.
constexpr std::array<std::uint8_t, 38> kBuiltInUpperTable = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80,  // 80h-87h
    0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 88h-8Fh
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55,  // 90h-97h
    0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98h-9Fh
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // A0h-A5h
};
constexpr std::array<std::uint8_t, 38> kBuiltInLowerTable = {
    0x87, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,  // 80h-87h
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x84, 0x86,  // 88h-8Fh
    0x82, 0x91, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97,  // 90h-97h
    0x98, 0x94, 0x81, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98h-9Fh
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA4,              // A0h-A5h
};

// The active mapping for 80h to FFh. Single-threaded: set at start-up, read afterwards.
CharMapping highCharUpperMap = &BuiltInUpperChar;

char HexDigit(unsigned halfByte) {
  return kHexDigits[halfByte & 0xFu];
}

bool IsBlankOrControl(std::uint8_t code) {
  return code <= kBlank;
}

bool IsDecimalDigit(std::uint8_t code) {
  return code >= '0' && code <= '9';
}

}  // namespace

Text<2> HexByte(std::uint8_t value) {
  Text<2> text;
  text.Push(HexDigit(value >> 4u));
  text.Push(HexDigit(value));
  return text;
}

Text<4> HexWord(std::uint16_t value) {
  Text<4> text;
  for (unsigned shift = 16; shift != 0;) {
    shift -= 4;
    text.Push(HexDigit(static_cast<unsigned>(value) >> shift));
  }
  return text;
}

Text<8> HexLong(std::uint16_t first, std::uint16_t second) {
  Text<8> text = HexWord(first);
  text.Append(HexWord(second));
  return text;
}

LongText PadLeftWith(const LongText& text, char fill, std::uint8_t width) {
  if (text.Length() >= width) return text;
  LongText result;
  for (std::size_t n = width - text.Length(); n != 0; --n) result.Push(fill);
  result.Append(text);
  return result;
}

LongText PadLeft(const LongText& text, std::uint8_t width) {
  return PadLeftWith(text, ' ', width);
}

LongText TrimBlanks(const LongText& text) {
  std::size_t end = text.Length();
  while (end != 0 && IsBlankOrControl(text.At(end - 1))) --end;
  std::size_t start = 0;
  while (start < end && IsBlankOrControl(text.At(start))) ++start;
  return LongText(text.View().substr(start, end - start));
}

std::uint8_t BuiltInUpperChar(std::uint8_t code) {
  if (code < kFirstHighChar || code > kLastTableChar) return code;
  return kBuiltInUpperTable[code - kFirstHighChar];
}

std::uint8_t UpperChar(std::uint8_t code) {
  if (code >= kFirstHighChar) return highCharUpperMap(code);
  if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 0x20);
  return code;
}

std::uint8_t LowerChar(std::uint8_t code) {
  if (code >= 'A' && code <= 'Z') return static_cast<std::uint8_t>(code + 0x20);
  if (code >= kFirstHighChar && code <= kLastTableChar) {
    return kBuiltInLowerTable[code - kFirstHighChar];
  }
  return code;
}

LongText UpperText(const LongText& text) {
  LongText result = text;
  for (std::size_t i = 0; i < result.Length(); ++i) result.Set(i, UpperChar(result.At(i)));
  return result;
}

LongText CapitalizeName(const LongText& text) {
  LongText result = text;
  if (result.Empty()) return result;
  result.Set(0, UpperChar(result.At(0)));
  for (std::size_t i = 1; i < result.Length(); ++i) result.Set(i, LowerChar(result.At(i)));
  return result;
}

Text<11> DecimalText(std::int32_t value) {
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  std::uint32_t magnitude = value < 0 ? 0u - bits : bits;
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  Text<11> text;
  if (value < 0) text.Push('-');
  while (count != 0) text.Push(digits[--count]);
  return text;
}

bool ParseNumber(const LongText& text, std::int32_t& value) {
  constexpr std::uint32_t kLargestDecimal = 2147483647u;

  std::size_t end = text.Length();
  while (end != 0 && text.At(end - 1) == kBlank) --end;

  // 0-based index of the next character; a failure reports index + 1.
  std::size_t index = 0;
  const auto fail = [&value, &index] {
    value = static_cast<std::int32_t>(index + 1);
    return false;
  };

  while (index < end && text.At(index) == kBlank) ++index;
  bool negative = false;
  if (index < end && (text.At(index) == '+' || text.At(index) == '-')) {
    negative = text.At(index) == '-';
    ++index;
  }

  std::uint32_t magnitude = 0;
  const std::size_t firstDigit = index;
  if (index < end && text.At(index) == '$') {
    ++index;
    std::uint8_t digit = 0;
    while (index < end && HexDigitValue(text.At(index), digit)) {
      if ((magnitude >> 28) != 0) return fail();  // a 1 bit would be shifted out
      magnitude = (magnitude << 4) | digit;
      ++index;
    }
    if (index == firstDigit + 1) return fail();
  } else {
    while (index < end && IsDecimalDigit(text.At(index))) {
      const std::uint32_t digit = text.At(index) - std::uint32_t{'0'};
      if (magnitude > (kLargestDecimal - digit) / 10u) return fail();
      magnitude = magnitude * 10u + digit;
      ++index;
    }
    if (index == firstDigit) return fail();
  }
  if (index != end) return fail();

  // Two's complement negation on purpose: "-$80000000" is the most negative value.
  if (negative) magnitude = 0u - magnitude;
  value = std::bit_cast<std::int32_t>(magnitude);
  return true;
}

void UseHighCharUpperMap(CharMapping mapping) {
  highCharUpperMap = mapping != nullptr ? mapping : &BuiltInUpperChar;
}

void ResetCaseMapping() {
  highCharUpperMap = &BuiltInUpperChar;
}

}  // namespace kelvoran
