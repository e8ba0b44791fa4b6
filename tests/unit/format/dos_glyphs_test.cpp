// Tests of the code page 437 glyphs and the drawing of DOS lines: the glyph of every control
// code and of letters and box-drawing characters against the code page's published table, the
// way back from Unicode, and lines of DOS bytes and of UTF-8 as the terminal is to show them.
#include "format/dos_glyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvoran {
namespace {

// The UTF-8 text of one character.
std::string Utf8Of(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

// A line of one high byte is never well-formed UTF-8, so each of these bytes takes the code page
// path of DrawDosLine and not the UTF-8 one.
TEST(DosGlyphs, EachByteIsDrawnAsThePublishedGlyph) {
  struct Case {
    std::uint8_t code;
    const char* drawn;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"},  {0x04, "♦"}, {0x05, "♣"},
      {0x06, "♠"}, {0x07, "•"}, {0x08, "◘"}, {0x09, "\t"}, {0x0A, "◙"}, {0x0B, "♂"},
      {0x0C, "♀"}, {0x0D, "♪"}, {0x0E, "♫"}, {0x0F, "☼"},  {0x10, "►"}, {0x11, "◄"},
      {0x12, "↕"}, {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"},  {0x16, "▬"}, {0x17, "↨"},
      {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},  {0x1C, "∟"}, {0x1D, "↔"},
      {0x1E, "▲"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"},  {0x7A, "z"}, {0x7E, "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x81, "ü"}, {0x84, "ä"},  {0x8E, "Ä"}, {0x94, "ö"},
      {0x99, "Ö"}, {0x9A, "Ü"}, {0x9B, "¢"}, {0x9E, "₧"},  {0xA5, "Ñ"}, {0xA8, "¿"},
      {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"}, {0xBF, "┐"},  {0xC4, "─"}, {0xC5, "┼"},
      {0xC9, "╔"}, {0xCD, "═"}, {0xDA, "┌"}, {0xDB, "█"},  {0xE0, "α"}, {0xE1, "ß"},
      {0xE3, "π"}, {0xEC, "∞"}, {0xF8, "°"}, {0xFB, "√"},  {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    // The cast makes the trace show a number; a std::uint8_t would print as a character.
    SCOPED_TRACE(static_cast<int>(c.code));
    const std::string line(1, static_cast<char>(c.code));
    EXPECT_EQ(DrawDosLine(line, GlyphSet::kUtf8), c.drawn);
    // In the ASCII set these bytes look the same as in the UTF-8 set: NUL is a blank and TAB stays
    // a TAB. The others become a question mark, even FFh, whose glyph is only a no-break space.
    const bool printable = (c.code >= 0x20 && c.code <= 0x7E) || c.code == 0x00 || c.code == 0x09;
    EXPECT_EQ(DrawDosLine(line, GlyphSet::kAscii), printable ? std::string(c.drawn) : "?");
  }
}

// The round trip also proves the 128 glyphs distinct: if two bytes shared one, DosCodeOf could
// give back only one of them and the other would fail.
TEST(DosGlyphs, EveryHighByteHasOneUnicodeFormAndBack) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    std::uint8_t back = 0;
    ASSERT_TRUE(DosCodeOf(DosGlyph(static_cast<std::uint8_t>(code)), back)) << code;
    EXPECT_EQ(back, code);
  }
  std::uint8_t unused = 0;
  // Controls, their glyphs, C1 controls, and characters the code page lacks have no byte.
  for (char32_t character :
       {char32_t{0x00}, char32_t{0x1B}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x9B},
        char32_t{0xA4}, char32_t{0x263A}, char32_t{0x2190}, char32_t{0x20AC}, char32_t{0x1F600}}) {
    // The way back is narrower than the way out. U+263A is drawn for byte 01h and U+2190 for 1Bh,
    // yet neither may turn back into its control code.
    EXPECT_FALSE(DosCodeOf(character, unused)) << static_cast<unsigned>(character);
  }
}

// The choice is made for the whole line: if it is well-formed UTF-8 it is shown as that text,
// otherwise each byte is a code page 437 character. One stray 84h is enough to make the C3h A4h
// after it two glyphs instead of one accented letter.
TEST(DosGlyphs, LinesAreDrawnAsDosBytesOrAsTheirUtf8Text) {
  // In a UTF-8 line the C0 controls and DEL still get their code page glyphs, but C1 and
  // bidirectional controls become a question mark. The escape sequence literal is split before "c"
  // because a hex escape takes in each hex digit that follows, so "\x1bc" would be one escape.
  struct Case {
    const char* name;
    std::string line;
    std::string utf8;
    std::string ascii;
  } cases[] = {
      {"pure ASCII, TAB kept", "Second desk\tRoom 4", "Second desk\tRoom 4", "Second desk\tRoom 4"},
      {"escape sequences as glyphs",
       "\x1b]0;PWNED\x07\x1b[2J\x1b"
       "c\x1b[6n\x1b[c",
       "←]0;PWNED•←[2J←c←[6n←[c", "?]0;PWNED??[2J?c?[6n?[c"},
      {"CR and LF inside a line", "a\rb\nc", "a♪b◙c", "a?b?c"},
      {"code page 437 accented letters",
       "M\x9A"
       "LLER B\x81ro \x94l \x84",
       "MÜLLER Büro öl ä", "M?LLER B?ro ?l ?"},
      {"box drawing", "\xDA\xC4\xBF\xB3", "┌─┐│", "????"},
      {"valid UTF-8 accented letters", "Büro Zürich, Ñandú", "Büro Zürich, Ñandú",
       "B?ro Z?rich, ?and?"},
      {"valid UTF-8 beyond the code page", "Café € 日本", "Café € 日本", "Caf? ? ??"},
      {"valid UTF-8 holding ESC, DEL, NUL, C1 and bidi controls",
       "Büro\x1b]0;X\x07 \x7f" + std::string(1, '\0') + "\u009b6n \u0085 \u202e! \u2066?\u2069",
       "Büro←]0;X• ⌂ ?6n ? ?! ???", "B?ro?]0;X? ? ?6n ? ?! ???"},
      {"valid UTF-8 holding the line and paragraph separators", "Büro\u2028Zürich\u2029!",
       "Büro?Zürich?!", "B?ro?Z?rich?!"},
      {"valid UTF-8 holding the direction marks", "Büro \u200e1\u200f2\u061c3", "Büro ?1?2?3",
       "B?ro ?1?2?3"},
      {"invalid UTF-8 before valid", "\x84 B\xC3\xA4ro", "ä B├ñro", "? B??ro"},
      {"valid UTF-8 before invalid", "B\xC3\xA4ro \xC3", "B├ñro ├", "B??ro ?"},
      {"C1 bytes without UTF-8 are code page letters", "\x9B\x85", "¢à", "??"},
      {"overlong and surrogate forms are not UTF-8", "\xC0\xAF \xED\xA0\x80", "└» φáÇ", "?? ???"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawDosLine(c.line, GlyphSet::kUtf8), c.utf8);
    EXPECT_EQ(DrawDosLine(c.line, GlyphSet::kAscii), c.ascii);
  }
}

// Whatever the bytes, what is drawn is well-formed UTF-8 with no control character but TAB:
// no C0 control, no DEL, no C1 control, no line or paragraph separator, no bidirectional
// control.
TEST(DosGlyphs, NoPairOfBytesDrawsAControl) {
  // An ASSERT failure returns from this lambda only, so the loops below go on with the next line.
  auto check = [](const std::string& line, GlyphSet set) {
    const std::string drawn = DrawDosLine(line, set);
    std::size_t at = 0;
    // DecodeUtf8 moves at past the character it read. If it fails, the ASSERT leaves the loop, so
    // a malformed result cannot make it spin.
    while (at < drawn.size()) {
      char32_t character = 0;
      ASSERT_TRUE(DecodeUtf8(drawn, at, character)) << testing::PrintToString(line);
      const bool control = (character < 0x20 && character != '\t') ||
                           (character >= 0x7F && character <= 0x9F) || character == 0x061C ||
                           character == 0x200E || character == 0x200F || character == 0x2028 ||
                           character == 0x2029 || (character >= 0x202A && character <= 0x202E) ||
                           (character >= 0x2066 && character <= 0x2069);
      ASSERT_FALSE(control) << testing::PrintToString(line);
      if (set == GlyphSet::kAscii) {
        ASSERT_LT(character, 0x80u);
      }
    }
  };
  // Every pair of bytes, and each pair after a UTF-8 prefix that makes many of them valid
  // UTF-8 text (two-byte C1 controls and the Arabic letter mark, three-byte bidi controls and
  // marks).
  for (const std::string prefix : {"", "\xC2", "\xD8", "\xE2\x80", "\xE2\x81"}) {
    // The first byte completes the prefix and the second follows it: D8h 9Ch is U+061C, E2h 80h
    // AEh is U+202E and E2h 81h A6h is U+2066. With the empty prefix the two bytes stand alone.
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        // The braces build a string of exactly two bytes, so a zero byte is kept and does not end
        // the text.
        const std::string line =
            prefix + std::string{static_cast<char>(first), static_cast<char>(second)};
        check(line, GlyphSet::kUtf8);
        check(line, GlyphSet::kAscii);
      }
    }
  }
}

// The one set of hidden characters, at each edge of each of its ranges.
TEST(DosGlyphs, HiddenCharactersAreTheControlsMarksAndSeparators) {
  // TAB counts as hidden here although DrawDosLine lets it through, so the drawing has to make
  // that exception itself.
  const char32_t hidden[] = {0x00,   0x09,   0x1B,   0x1F,   0x7F,   0x80,
                             0x85,   0x9B,   0x9F,   0x061C, 0x200E, 0x200F,
                             0x2028, 0x2029, 0x202A, 0x202E, 0x2066, 0x2069};
  // Mostly the nearest neighbours outside the ranges, such as U+061B and U+061D around U+061C, or
  // U+2027 and U+202F around U+2028 to U+202E. A range that is one too wide fails here.
  const char32_t shown[] = {0x20,   0x7E,   0xA0,   0xFC,   0x061B, 0x061D, 0x200D,
                            0x2010, 0x2027, 0x202F, 0x2065, 0x206A, 0x2190, 0x10FFFF};
  for (char32_t character : hidden) {
    EXPECT_TRUE(IsHiddenCharacter(character)) << std::hex << static_cast<unsigned>(character);
  }
  for (char32_t character : shown) {
    EXPECT_FALSE(IsHiddenCharacter(character)) << std::hex << static_cast<unsigned>(character);
  }
}

// The result is the number of bytes to keep. In "B\xC3\xBCr\xC3" the last byte starts a character
// that never ends, so 4 of 5 bytes stay. If the text before the cut is not UTF-8, the tail may be
// code page letters and nothing is dropped.
TEST(DosGlyphs, ACutUtf8TextLosesItsUnfinishedCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t length;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 3},
      {"whole characters", "B\xC3\xBCro \xE2\x82\xAC", 9},
      {"one byte of two", "B\xC3\xBCr\xC3", 4},
      {"one byte of three", "ab\xE2", 2},
      {"two bytes of three", "ab\xE2\x82", 2},
      {"three bytes of four", "\xC3\xA4\xF0\x9F\x98", 2},
      {"only the unfinished character", "\xF0\x9F", 0},
      {"not UTF-8 before it: kept", "\x84\x94\xE2\x82", 4},
      {"a stray continuation byte at the end: kept", "ab\x82", 3},
      {"a byte that leads no character: kept", "ab\xC0", 3},
      {"four continuation bytes: kept", "a\xF0\x80\x80\x80\x80", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LengthBeforeCutCharacter(c.text), c.length);
  }
}

// The values sit at the edges of the encoded lengths: U+07FF is the last of two bytes, U+0800 the
// first of three, U+10000 the first of four and U+10FFFF the last code point.
TEST(DosGlyphs, Utf8EncodingRoundTrips) {
  for (char32_t character :
       {char32_t{0x41}, char32_t{0xE4}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0x2302},
        char32_t{0xFFFD}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    const std::string text = Utf8Of(character);
    std::size_t at = 0;
    char32_t back = 0;
    ASSERT_TRUE(DecodeUtf8(text, at, back)) << static_cast<unsigned>(character);
    EXPECT_EQ(back, character);
    // Decoding must use up exactly the bytes that were written, since callers step through a text
    // by this position.
    EXPECT_EQ(at, text.size());
  }
}

}  // namespace
}  // namespace kelvoran
