// Tests of the small text functions: hexadecimal digits, right alignment, trimming, letter
// case with the built-in tables, decimal text and the reading of numbers.
#include "format/text_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kelvoran {
namespace {

// A text from bytes that may include NUL and characters above 7Fh.
LongText Bytes(const std::string& bytes) {
  // The view carries the string's own length, so a NUL inside the bytes counts as a character.
  // Built from a plain C string instead, the text would end at the first NUL and the cases with
  // control codes would test nothing.
  return LongText(std::string_view(bytes));
}

TEST(HexDigits, UpperCaseDigitsMostSignificantFirst) {
  EXPECT_EQ(HexByte(0x00).Str(), "00");
  EXPECT_EQ(HexByte(0xFF).Str(), "FF");
  // 0Ah and A0h together catch swapped digits, which 00h and FFh would let through.
  EXPECT_EQ(HexByte(0x0A).Str(), "0A");
  EXPECT_EQ(HexByte(0xA0).Str(), "A0");
  EXPECT_EQ(HexWord(0x1234).Str(), "1234");
  EXPECT_EQ(HexWord(0xABCD).Str(), "ABCD");
  EXPECT_EQ(HexWord(0x0000).Str(), "0000");
  EXPECT_EQ(HexWord(0xF00F).Str(), "F00F");
}

TEST(HexLong, FirstWordThenSecondWithAllLeadingZeros) {
  // The first argument is the high word: 0001h and 0A2Bh give 00010A2B. The next line swaps the
  // arguments, so an exchange of the two words would fail in both.
  EXPECT_EQ(HexLong(0x0001, 0x0A2B).Str(), "00010A2B");
  EXPECT_EQ(HexLong(0x0A2B, 0x0001).Str(), "0A2B0001");
  EXPECT_EQ(HexLong(0xFFFF, 0x0000).Str(), "FFFF0000");
}

TEST(PadLeft, RightAlignsWithoutEverCutting) {
  struct Case {
    const char* name;
    const char* text;
    std::uint8_t width;
    std::string expected;
  } cases[] = {
      {"shorter", "7", 3, "  7"},
      {"exact", "123", 3, "123"},
      {"longer is not cut", "1234", 3, "1234"},
      {"empty", "", 3, "   "},
      {"width 0", "abc", 0, "abc"},
      {"width 0 empty", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PadLeft(c.text, c.width).Str(), c.expected);
  }
}

TEST(PadLeftWith, FillsToTheFullWidth) {
  EXPECT_EQ(PadLeftWith("5", '0', 4).Str(), "0005");
  // At width 255 the single x needs 254 fill characters, at indexes 0 to 253, which leaves x at
  // index 254.
  const LongText wide = PadLeftWith("x", '.', 255);
  ASSERT_EQ(wide.Length(), 255u);
  EXPECT_EQ(wide.At(0), '.');
  EXPECT_EQ(wide.At(254), 'x');
}

// The limit is a comparison of unsigned codes. Taken as signed, 80h would be -128 and FFh would be
// -1, both below 32, and the last letters of a name in the upper half of the code page would be
// trimmed away.
TEST(TrimBlanks, DropsCodesUpTo32AtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"blanks tabs return", " \t ab c\r\t ", "ab c"},
      {"nul and control codes", std::string("\0\x01x\x1F\0", 5), "x"},
      {"all blank", " \t\r\n ", ""},
      {"empty", "", ""},
      {"inside untouched", "a \t b", "a \t b"},
      {"trailing FFh stays", "ab\xFF", "ab\xFF"},
      {"leading 80h stays", "\x80z ", "\x80z"},
      {"code 33 stays", "!a!", "!a!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimBlanks(Bytes(c.text)).Str(), c.expected);
  }
}

// Code page 437 characters 80h to A5h with their built-in upper-case and lower-case forms.
struct CaseRow {
  std::uint8_t code;
  // Serves only as the trace label of a failing row; the checks compare the code bytes.
  const char* character;
  // Raising and lowering are not inverses. É (90h) lowers to é (82h), but é raises to the plain E
  // (45h), although É has a code of its own.
  std::uint8_t upper;
  std::uint8_t lower;
};
constexpr CaseRow kBuiltInRows[] = {
    {0x80, "Ç", 0x80, 0x87}, {0x81, "ü", 0x9A, 0x81}, {0x82, "é", 0x45, 0x82},
    {0x83, "â", 0x41, 0x83}, {0x84, "ä", 0x8E, 0x84}, {0x85, "à", 0x41, 0x85},
    {0x86, "å", 0x8F, 0x86}, {0x87, "ç", 0x80, 0x87}, {0x88, "ê", 0x45, 0x88},
    {0x89, "ë", 0x45, 0x89}, {0x8A, "è", 0x45, 0x8A}, {0x8B, "ï", 0x49, 0x8B},
    {0x8C, "î", 0x49, 0x8C}, {0x8D, "ì", 0x49, 0x8D}, {0x8E, "Ä", 0x8E, 0x84},
    {0x8F, "Å", 0x8F, 0x86}, {0x90, "É", 0x90, 0x82}, {0x91, "æ", 0x92, 0x91},
    {0x92, "Æ", 0x92, 0x91}, {0x93, "ô", 0x4F, 0x93}, {0x94, "ö", 0x99, 0x94},
    {0x95, "ò", 0x4F, 0x95}, {0x96, "û", 0x55, 0x96}, {0x97, "ù", 0x55, 0x97},
    {0x98, "ÿ", 0x59, 0x98}, {0x99, "Ö", 0x99, 0x94}, {0x9A, "Ü", 0x9A, 0x81},
    {0x9B, "¢", 0x9B, 0x9B}, {0x9C, "£", 0x9C, 0x9C}, {0x9D, "¥", 0x9D, 0x9D},
    {0x9E, "₧", 0x9E, 0x9E}, {0x9F, "ƒ", 0x9F, 0x9F}, {0xA0, "á", 0x41, 0xA0},
    {0xA1, "í", 0x49, 0xA1}, {0xA2, "ó", 0x4F, 0xA2}, {0xA3, "ú", 0x55, 0xA3},
    {0xA4, "ñ", 0xA5, 0xA4}, {0xA5, "Ñ", 0xA5, 0xA4},
};
// A5h - 80h + 1 = 38, one row for each code of the range. A row dropped or added by mistake stops
// the build instead of leaving a code untested.
static_assert(std::size(kBuiltInRows) == 38);

TEST(CaseTables, BuiltInFormsOf80hToA5h) {
  // UpperChar has to agree with BuiltInUpperChar on each row below, which is expected of the state
  // after this reset.
  ResetCaseMapping();
  for (const CaseRow& row : kBuiltInRows) {
    SCOPED_TRACE(row.character);
    EXPECT_EQ(BuiltInUpperChar(row.code), row.upper);
    EXPECT_EQ(UpperChar(row.code), row.upper);
    EXPECT_EQ(LowerChar(row.code), row.lower);
  }
}

TEST(CaseTables, CharactersFromA6hUpStay) {
  ResetCaseMapping();
  // The counter is wider than a byte on purpose: a std::uint8_t would wrap from FFh to 0 and the
  // loop would never end.
  for (unsigned code = 0xA6; code <= 0xFF; ++code) {
    SCOPED_TRACE(code);
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(BuiltInUpperChar(c), c);
    EXPECT_EQ(UpperChar(c), c);
    EXPECT_EQ(LowerChar(c), c);
  }
}

TEST(CaseTables, OnlyAsciiLettersChangeBelow80h) {
  for (unsigned code = 0; code < 0x80; ++code) {
    SCOPED_TRACE(code);
    const auto c = static_cast<std::uint8_t>(code);
    const bool small = c >= 'a' && c <= 'z';
    const bool capital = c >= 'A' && c <= 'Z';
    EXPECT_EQ(UpperChar(c), small ? c - 0x20 : c);
    EXPECT_EQ(LowerChar(c), capital ? c + 0x20 : c);
  }
  // The neighbours of the letter ranges.
  EXPECT_EQ(UpperChar('{'), '{');
  // The back quote (60h) lies just before a (61h), so a range check that is off by one shows here.
  EXPECT_EQ(UpperChar('`'), '`');
  EXPECT_EQ(LowerChar('['), '[');
  EXPECT_EQ(LowerChar('@'), '@');
}

TEST(UpperText, RaisesEveryCharacterKeepingTheLength) {
  ResetCaseMapping();
  EXPECT_EQ(UpperText("la.dat").Str(), "LA.DAT");
  // The brace (7Bh) and the tilde (7Eh) lie above z. Lowering them by 20h like a letter would turn
  // them into [ and ^.
  EXPECT_EQ(UpperText("f:\\zu-9_x.{~}").Str(), "F:\\ZU-9_X.{~}");
  // 82h becomes the plain E, while A4h has a capital in the table and becomes A5h. Each is still
  // one byte, so the length stays 3.
  EXPECT_EQ(UpperText(Bytes("\x82t\xA4")).Str(), "ET\xA5");
  EXPECT_EQ(UpperText("").Str(), "");
  const LongText nul = UpperText(Bytes(std::string("a\0b", 3)));
  EXPECT_EQ(nul.Str(), std::string("A\0B", 3));
}

TEST(CapitalizeName, RaisesOnlyTheFirstCharacter) {
  ResetCaseMapping();
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"capitals", "SUPERVISOR", "Supervisor"},
      {"after a blank lowered", "BACKUP OPERATOR", "Backup operator"},
      {"after a hyphen lowered", "MARY-JANE", "Mary-jane"},
      {"one letter", "x", "X"},
      {"empty", "", ""},
      {"accented capital first", "\x90MILE", "\x90mile"},
      {"accented small first", "\x82MILE", "Emile"},
      {"accented capitals later", "Z\x90\x99\xA5", "Z\x82\x94\xA4"},
      {"digit first", "1ST", "1st"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first character goes by the upper-case column and the rest by the lower-case column. So
    // 82h in front becomes E, 90h in front stays, and 90h later in the text becomes 82h.
    EXPECT_EQ(CapitalizeName(Bytes(c.text)).Str(), c.expected);
  }
}

TEST(DecimalText, DigitsWithSignAndNoFill) {
  struct Case {
    std::int32_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {65535, "65535"},
      {-5, "-5"},
      {-10, "-10"},
      {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // INT32_MIN is the hard case: its magnitude, 2147483648, does not fit in a std::int32_t, so
    // the digits cannot come from simply negating the value.
    EXPECT_EQ(DecimalText(c.value).Str(), c.expected);
  }
}

// Hexadecimal digits may fill all 32 bits and are read as two's complement, and a minus then
// negates within 32 bits: $FFFFFFFF is -1 and -$FFFFFFFF is 1. Decimal digits must stay within
// 2147483647 before the sign is applied.
TEST(ParseNumber, ReadsValidNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"plain", "10", 10},
      {"trailing blanks", "10   ", 10},
      {"leading blanks", "   10", 10},
      {"both", "  10  ", 10},
      {"plus", "+7", 7},
      {"minus", "-5", -5},
      {"blanks then sign", "  -5", -5},
      {"hex upper", "$1F", 31},
      {"hex lower", "$1f", 31},
      {"signed hex", "-$10", -16},
      {"largest decimal", "2147483647", 2147483647},
      {"most negative decimal reachable", "-2147483647", -2147483647},
      {"all ones hex", "$FFFFFFFF", -1},
      {"top bit hex", "$80000000", INT32_MIN},
      {"negated top bit hex", "-$80000000", INT32_MIN},
      {"negated all ones hex", "-$FFFFFFFF", 1},
      {"leading zeros decimal", "00000000000000000042", 42},
      {"leading zeros hex", "$000000000000FFFFFFFF", -1},
      {"zero", "0", 0},
      {"minus zero", "-0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 12345, so a value left unwritten fails the check.
    std::int32_t value = 12345;
    EXPECT_TRUE(ParseNumber(Bytes(c.text), value));
    EXPECT_EQ(value, c.expected);
  }
}

TEST(ParseNumber, GivesThePositionOfTheFirstCharacterNotAccepted) {
  struct Case {
    const char* name;
    std::string text;
    // Counted from 1, with leading blanks included. In 2147483648 the tenth digit is the one that
    // passes the limit, hence 10. When the text ends too early, the position is one past its last
    // character: 2 for a lone plus.
    std::int32_t position;
  } cases[] = {
      {"decimal overflow", "2147483648", 10},
      {"decimal overflow early", "99999999999", 10},
      {"most negative decimal", "-2147483648", 11},
      {"hex overflow", "$100000000", 10},
      {"letter after digits", "10s", 3},
      {"blank inside", "1 0", 2},
      {"trailing tab not trimmed", "10\t", 3},
      {"empty", "", 1},
      {"all blank", "    ", 1},
      {"lone plus", "+", 2},
      {"lone minus", "-", 2},
      {"lone dollar", "$", 2},
      {"sign and dollar", "-$", 3},
      {"leading blanks counted", "  x", 3},
      {"leading tab", "\t10", 1},
      {"blank after sign", "- 5", 2},
      {"two signs", "+-5", 2},
      {"hex letter in decimal", "1F", 2},
      {"not hex", "$1G", 3},
      {"dollar after digits", "1$", 2},
      {"decimal point", "2.5", 2},
      {"high character", "\xFF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t value = 12345;
    EXPECT_FALSE(ParseNumber(Bytes(c.text), value));
    EXPECT_EQ(value, c.position);
  }
}

TEST(ParseNumber, FailsPastTheEndOfAFullText) {
  const LongText signs(std::string(255, '-'));
  std::int32_t value = 0;
  EXPECT_FALSE(ParseNumber(signs, value));
  // The first minus is taken as the sign and the second is refused.
  EXPECT_EQ(value, 2);
  const LongText blanksThenSign(std::string(254, ' ') + "+");
  EXPECT_FALSE(ParseNumber(blanksThenSign, value));
  // The 254 blanks and the plus fill all 255 characters, so the missing digit would stand at 256.
  // That position no longer fits in a byte.
  EXPECT_EQ(value, 256);
}

}  // namespace
}  // namespace kelvoran
