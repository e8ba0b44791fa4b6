// The glyphs of code page 437: one table of the 256 characters a DOS screen draws, read forwards
// to draw a byte and backwards to find the byte of a Unicode character, and the drawing of a
// line as UTF-8 or ASCII text.
#include "format/dos_glyphs.h"

#include <array>

namespace kelvoran {
namespace {

// The control codes 00h to 1Fh as the screen draws them; 00h is a blank.
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
};

// Kept apart because 7Fh lies between the two tables: above the control codes and below 80h.
constexpr char16_t kDeleteGlyph = 0x2302;

// 80h to FFh.
constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

constexpr char kTab = '\t';
constexpr char kNoGlyph = '?';

// Printable ASCII passes in either set. With kUtf8 anything else is encoded as it stands, a
// control code included, so callers must turn controls into glyphs first and handle TAB
// themselves.
void AppendGlyph(std::string& out, char32_t glyph, GlyphSet set) {
  if (glyph >= 0x20 && glyph <= 0x7E) {
    out.push_back(static_cast<char>(glyph));
  } else if (set == GlyphSet::kUtf8) {
    AppendUtf8(out, glyph);
  } else {
    out.push_back(kNoGlyph);
  }
}

// True when the line is well-formed UTF-8 and holds at least one character beyond ASCII.
bool IsUtf8Text(std::string_view line) {
  // A line of plain ASCII ends with this still false and is drawn byte by byte.
  bool beyondAscii = false;
  std::size_t at = 0;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t character = 0;
    // One malformed sequence makes the whole line code page 437; the two readings are never mixed
    // within a line.
    if (!DecodeUtf8(line, at, character)) return false;
    beyondAscii = true;
  }
  return beyondAscii;
}

}  // namespace

bool IsHiddenControl(char32_t character) {
  return (character >= 0x80 && character <= 0x9F) || character == 0x2028 || character == 0x2029 ||
         (character >= 0x202A && character <= 0x202E) ||
         (character >= 0x2066 && character <= 0x2069);
}

// Codes 20h to 7Eh match no test and fall through to the last line as themselves.
char32_t DosGlyph(std::uint8_t code) {
  if (code < 0x20) return kLowGlyphs[code];
  if (code == 0x7F) return kDeleteGlyph;
  if (code >= 0x80) return kHighGlyphs[code - 0x80u];
  return code;
}

bool DosCodeOf(char32_t character, std::uint8_t& code) {
  if (character >= 0x20 && character <= 0x7E) {
    code = static_cast<std::uint8_t>(character);
    return true;
  }
  if (character < 0xA0) return false;  // the table holds nothing below U+00A0
  // The index in the table gives the byte back: U+00E9 is found at index 2, so the code is 82h.
  // The low glyphs are not searched, so U+263A gives false, and `code` is then left as it was.
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == character) {
      code = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

// The caller must make sure that `at` is inside the text, since the lead byte is read without a
// check.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& character) {
  // The step past the lead byte comes before any test, so a caller that goes on after a failure
  // still moves forward.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) {
    character = lead;
    return true;
  }
  std::size_t extra = 0;
  char32_t value = 0;
  // The smallest value that needs this sequence length; a lower result is an overlong form.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1Fu;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0Fu;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07u;
    least = 0x10000;
  } else {
    // A continuation byte (80h to BFh) or F8h and above cannot start a character.
    return false;
  }
  // `at` is at most the size here, so the subtraction cannot wrap.
  if (text.size() - at < extra) return false;
  for (std::size_t i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC gives 2h, then 82h, then 20ACh.
    value = (value << 6) | (next & 0x3Fu);
  }
  // C0 80 decodes to 0, below its least value of 80h, and is refused here; F4 90 80 80 gives
  // 110000h, past the last character.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  at += extra;
  character = value;
  return true;
}

// The lead byte takes the bits left above the six-bit groups: U+00C7 becomes C3 87.
void AppendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out.push_back(static_cast<char>(character));
  } else if (character < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (character >> 6)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else if (character < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (character >> 12)));
    out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (character >> 18)));
    out.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  }
}

std::string DrawDosLine(std::string_view line, GlyphSet set) {
  std::string out;
  out.reserve(line.size());
  // The test covers the whole line before anything is drawn: C3 87 alone is the one character
  // U+00C7, while as code page 437 it would be two glyphs.
  if (IsUtf8Text(line)) {
    std::size_t at = 0;
    while (at < line.size()) {
      char32_t character = 0;
      DecodeUtf8(line, at, character);  // well-formed: IsUtf8Text said so
      // TAB is caught before DosGlyph, which would draw it as U+25CB.
      if (character == static_cast<char32_t>(kTab)) {
        out.push_back(kTab);
      } else if (character < 0x80) {
        // An escape (1Bh) leaves here as the arrow U+2190, or as '?' with kAscii, so the terminal
        // never receives the control itself.
        AppendGlyph(out, DosGlyph(static_cast<std::uint8_t>(character)), set);
      } else if (IsHiddenControl(character)) {
        out.push_back(kNoGlyph);
      } else {
        // Already a Unicode character, so it must not go through the code page table.
        AppendGlyph(out, character, set);
      }
    }
    return out;
  }
  for (char c : line) {
    if (c == kTab) {
      out.push_back(kTab);
    } else {
      AppendGlyph(out, DosGlyph(static_cast<std::uint8_t>(c)), set);
    }
  }
  return out;
}

}  // namespace kelvoran
