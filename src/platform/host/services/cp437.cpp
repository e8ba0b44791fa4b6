// Code page 437 conversion for the site file: each UTF-8 character of a bindery name looked up
// in the code page's table, strictly, so that a name the server cannot send is refused.
#include "platform/host/cp437.h"

#include <cstdint>

#include "format/dos_glyphs.h"

namespace kelvoran::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

bool Cp437FromUtf8(std::string_view utf8, std::string& bytes, Cp437Fault& fault) {
  bytes.clear();
  std::size_t at = 0;
  std::size_t position = 0;
  while (at < utf8.size()) {
    ++position;
    char32_t character = kReplacement;
    std::uint8_t code = 0;
    if (!DecodeUtf8(utf8, at, character) || !DosCodeOf(character, code)) {
      fault = {position, character};
      return false;
    }
    bytes.push_back(static_cast<char>(code));
  }
  return true;
}

}  // namespace kelvoran::host
