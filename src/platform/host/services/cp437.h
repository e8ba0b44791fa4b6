// Code page 437, the PC character set of the workstation, on the way in from the host: the
// conversion of Unicode text, as a site file writes bindery names, into the single bytes the
// file server stores and sends. The code page's table itself is in format/dos_glyphs.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvoran::host {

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
