// Code page 437, the PC character set of the workstation: the conversion of Unicode text, as a
// site file writes bindery names, into the single bytes the file server stores and sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The code page 437 byte of a Unicode character: printable ASCII (20h to 7Eh) stands for
/// itself, 80h to FFh come from the code page's table. False for every other character,
/// control characters included.
bool Cp437FromUnicode(char32_t character, std::uint8_t& code);

/// The Unicode character that a code page 437 byte from 80h to FFh stands for; a byte below
/// 80h gives its own code.
char32_t UnicodeOfCp437High(std::uint8_t code);

/// Where a conversion stopped: the 1-based position of the character in the text and the
/// character itself (U+FFFD for a malformed UTF-8 sequence).
struct Cp437Fault {
  std::size_t position = 0;
  char32_t character = 0;
};

/// Converts UTF-8 text to code page 437 bytes, one byte per character. False, with `fault`
/// set and `bytes` unspecified, at the first character that has no code page 437 form or is
/// not well-formed UTF-8.
bool Cp437FromUtf8(std::string_view utf8, std::string& bytes, Cp437Fault& fault);

}  // namespace kelvoran::host
