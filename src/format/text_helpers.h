// The small text functions of the program: hexadecimal digits for addresses, right-aligned
// number columns, trimming, letter case (with the upper-case mapping for characters 80h and
// above that the run hands over once at start-up), decimal text and the reading of a number
// from a word.
#pragma once

#include <cstdint>

#include "format/text.h"

namespace kelvoran {

/// Two upper-case hexadecimal digits of the low 8 bits of `value`.
Text<2> HexByte(std::uint8_t value);
/// Four hexadecimal digits, bits 15-12 first.
Text<4> HexWord(std::uint16_t value);
/// Eight hexadecimal digits: HexWord of `first`, then HexWord of `second`.
Text<8> HexLong(std::uint16_t first, std::uint16_t second);

/// `text` right-aligned in `width` with `fill` in front; a text at least `width` long is
/// returned unchanged (never cut).
LongText PadLeftWith(const LongText& text, char fill, std::uint8_t width);
/// PadLeftWith with a blank.
LongText PadLeft(const LongText& text, std::uint8_t width);
/// `text` without leading and trailing characters of code 0 to 32.
LongText TrimBlanks(const LongText& text);

/// Upper-case form of one character: a-z raised, 80h-FFh through the active high mapping.
std::uint8_t UpperChar(std::uint8_t code);
/// Lower-case form of one character: A-Z lowered, 80h-A5h through the built-in lower table.
std::uint8_t LowerChar(std::uint8_t code);
/// Every character through UpperChar; same length.
LongText UpperText(const LongText& text);
/// First character through UpperChar, every other through LowerChar; same length.
LongText CapitalizeName(const LongText& text);

/// The value of one hexadecimal digit (0-9, A-F, a-f) in `value`; false, with `value`
/// untouched, for any other character. The number reader and the site file's hex readers
/// share it.
constexpr bool HexDigitValue(std::uint8_t code, std::uint8_t& value) {
  if (code >= '0' && code <= '9') {
    value = static_cast<std::uint8_t>(code - '0');
  } else if (code >= 'A' && code <= 'F') {
    value = static_cast<std::uint8_t>(code - 'A' + 10);
  } else if (code >= 'a' && code <= 'f') {
    value = static_cast<std::uint8_t>(code - 'a' + 10);
  } else {
    return false;
  }
  return true;
}

/// Decimal digits of `value`, a leading "-" when negative, no fill.
Text<11> DecimalText(std::int32_t value);

/// Reads a signed 32-bit number: optional blanks, an optional sign, decimal digits or "$" and
/// hexadecimal digits, trailing blanks. True with `value` set on success; false with `value`
/// set to the 1-based position of the first character not accepted.
bool ParseNumber(const LongText& text, std::int32_t& value);

/// A mapping of one character to another, such as a country's upper-case routine.
using CharMapping = std::uint8_t (*)(std::uint8_t code);

/// The built-in upper-case mapping for 80h-FFh (identity above A5h).
std::uint8_t BuiltInUpperChar(std::uint8_t code);
/// Makes `mapping` the upper-case mapping that UpperChar uses for 80h-FFh; a null mapping
/// puts the built-in one back.
void UseHighCharUpperMap(CharMapping mapping);
/// Puts the built-in upper-case mapping back (for tests whose country routine came from a
/// system that no longer exists).
void ResetCaseMapping();

}  // namespace kelvoran
