// The keys of a terminal as PC key codes: the bytes a terminal sends for one key press turned
// into the one or two codes a PC keyboard delivers (a character code, or 0 and a scan code
// for cursor, editing and function keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvoran::host {

/// Scan codes of the keys without a character.
inline constexpr std::uint8_t kScanF1 = 0x3B;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;
inline constexpr std::uint8_t kScanShiftTab = 0x0F;

inline constexpr std::uint8_t kEscapeCode = 0x1B;

/// One key press taken from the front of the terminal's bytes.
struct DecodedKey {
  bool complete = false;  ///< false: the bytes so far begin a sequence that may go on
  std::size_t used = 0;   ///< bytes that belong to this key
  bool twoCode = false;   ///< 0 first, then `code` (a scan code)
  std::uint8_t code = 0;  ///< the character code, or the scan code of a two-code key
};

/// Decodes the first key of `bytes` (not empty). With `moreMayFollow` a prefix of an escape
/// sequence (a lone Esc included) is reported incomplete; without it the bytes so far are
/// decided as they stand. Escape sequences of cursor, editing and function keys (the CSI,
/// SS3 and "ESC [ n ~" forms, modifiers ignored) give two codes; an unknown sequence or Esc
/// with another key gives Esc (1Bh) as one key; Backspace sent as 7Fh gives 08h; a UTF-8
/// character is one key whose code is its code page 437 byte ("?" when it has none).
DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool moreMayFollow);

}  // namespace kelvoran::host
