// Code page 437 conversion for the site file: the Unicode form of each byte from 80h to FFh,
// searched backwards to turn the Unicode text of a bindery name into the server's bytes.
#include "platform/host/cp437.h"

#include <array>

namespace kelvoran::host {
namespace {

constexpr std::array<char16_t, 128> kHighHalf = {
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

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `at`, moving past it; kReplacement for a malformed one (then
// only its first byte is passed over).
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t value = 0;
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
    return kReplacement;
  }
  if (text.size() - at < extra) return kReplacement;
  for (std::size_t i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (next & 0x3Fu);
  }
  at += extra;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  return value;
}

}  // namespace

bool Cp437FromUnicode(char32_t character, std::uint8_t& code) {
  if (character >= 0x20 && character <= 0x7E) {
    code = static_cast<std::uint8_t>(character);
    return true;
  }
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == character) {
      code = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

char32_t UnicodeOfCp437High(std::uint8_t code) {
  return code >= 0x80 ? kHighHalf[code - 0x80u] : char32_t{code};
}

bool Cp437FromUtf8(std::string_view utf8, std::string& bytes, Cp437Fault& fault) {
  bytes.clear();
  std::size_t at = 0;
  std::size_t position = 0;
  while (at < utf8.size()) {
    ++position;
    const char32_t character = NextCharacter(utf8, at);
    std::uint8_t code = 0;
    if (character == kReplacement || !Cp437FromUnicode(character, code)) {
      fault = {position, character};
      return false;
    }
    bytes.push_back(static_cast<char>(code));
  }
  return true;
}

}  // namespace kelvoran::host
