// Terminal key bytes to PC key codes.
#include "platform/host/terminal/terminal_keys.h"

#include "format/dos_glyphs.h"

namespace kelvoran::host {
namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kBackspace = 0x08;

DecodedKey OneCode(std::size_t used, std::uint8_t code) {
  return {true, used, false, code};
}
DecodedKey TwoCode(std::size_t used, std::uint8_t scan) {
  return {true, used, true, scan};
}
DecodedKey Incomplete() {
  return {false, 0, false, 0};
}

constexpr std::size_t kIntroducerLength = 2;  // ESC [ or ESC O

// A sequence that has not ended within kLongestEscapeSequence bytes: a plain Esc that uses up the
// bytes of it that are there, and leaves the rest to be dropped when its end has not come.
DecodedKey Overlong(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
  bool ended = false;
  DecodedKey key = OneCode(
      kIntroducerLength + SequenceRestLength(bytes.subspan(kIntroducerLength), ended), kEscapeCode);
  key.restToDrop = !ended && moreMayFollow;
  return key;
}

// The scan code of a final letter of the CSI and SS3 forms; 0 for none.
std::uint8_t ScanOfFinal(std::uint8_t final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF1 + 2;
    case 'S':
      return kScanF1 + 3;
    case 'Z':
      return kScanShiftTab;
    default:
      return 0;
  }
}

// The scan code of the "ESC [ n ~" forms; 0 for none.
std::uint8_t ScanOfNumber(unsigned number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(kScanF1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(kScanF1 + 5 + (number - 17));
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

// ESC [ ... : parameter bytes, intermediate bytes, one final byte.
DecodedKey DecodeCsi(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
  std::size_t i = 2;
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (i < bytes.size() && bytes[i] == '[') {
    if (i + 1 >= bytes.size()) return moreMayFollow ? Incomplete() : OneCode(3, kEscapeCode);
    const std::uint8_t letter = bytes[i + 1];
    if (letter >= 'A' && letter <= 'E') {
      return TwoCode(4, static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
    }
    return OneCode(3, kEscapeCode);
  }
  unsigned number = 0;
  bool firstParameter = true;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
    if (bytes[i] >= '0' && bytes[i] <= '9') {
      if (firstParameter && number < 1000) number = number * 10 + (bytes[i] - '0');
    } else {
      firstParameter = false;
    }
    ++i;
  }
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i >= kLongestEscapeSequence) return Overlong(bytes, moreMayFollow);
  if (i >= bytes.size()) return moreMayFollow ? Incomplete() : OneCode(i, kEscapeCode);
  const std::uint8_t final = bytes[i];
  if (final < 0x40 || final > 0x7E) return OneCode(i, kEscapeCode);  // a broken sequence
  const std::uint8_t scan = final == '~' ? ScanOfNumber(number) : ScanOfFinal(final);
  return scan != 0 ? TwoCode(i + 1, scan) : OneCode(i + 1, kEscapeCode);
}

// ESC O, then modifier digits, then one final letter.
DecodedKey DecodeSs3(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= kLongestEscapeSequence) return Overlong(bytes, moreMayFollow);
  if (i >= bytes.size()) return moreMayFollow ? Incomplete() : OneCode(i, kEscapeCode);
  const std::uint8_t final = bytes[i];
  if (final < 0x40 || final > 0x7E) return OneCode(i, kEscapeCode);
  const std::uint8_t scan = ScanOfFinal(final);
  return scan != 0 ? TwoCode(i + 1, scan) : OneCode(i + 1, kEscapeCode);
}

// The code page 437 code of a whole UTF-8 character; "?" for one the code page lacks and for a
// sequence that is not well-formed (an overlong form, a surrogate).
std::uint8_t CodeOfUtf8(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kNoSuchCharacter = '?';
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t at = 0;
  char32_t character = 0;
  std::uint8_t code = 0;
  return DecodeUtf8(text, at, character) && at == text.size() && DosCodeOf(character, code)
             ? code
             : kNoSuchCharacter;
}

std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
  const std::uint8_t first = bytes[0];
  if (first == kDelete) return OneCode(1, kBackspace);
  if (first != kEscapeCode) {
    const std::size_t length = Utf8Length(first);
    std::size_t used = 1;
    while (used < length && used < bytes.size() && (bytes[used] & 0xC0) == 0x80) ++used;
    if (used < length && used == bytes.size() && moreMayFollow) return Incomplete();
    if (length == 1) return OneCode(1, first);
    return OneCode(used, used == length ? CodeOfUtf8(bytes.first(used)) : std::uint8_t{'?'});
  }
  if (bytes.size() == 1) return moreMayFollow ? Incomplete() : OneCode(1, kEscapeCode);
  const std::uint8_t second = bytes[1];
  if (second == '[') return DecodeCsi(bytes, moreMayFollow);
  if (second == 'O') return DecodeSs3(bytes, moreMayFollow);
  // Esc with a printable key (how terminals send Alt with a key) is one key press; Esc
  // followed by a control key or another Esc is a lone Esc.
  if (second >= 0x20 && second < 0x7F) return OneCode(2, kEscapeCode);
  return OneCode(1, kEscapeCode);
}

std::size_t SequenceRestLength(std::span<const std::uint8_t> bytes, bool& ended) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  ended = i < bytes.size();
  if (ended && bytes[i] >= 0x40 && bytes[i] <= 0x7E) ++i;
  return i;
}

}  // namespace kelvoran::host
