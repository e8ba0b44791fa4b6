// The host's texts at the crossing: the locale's character set, UTF-8 words and names to code
// page 437, and the escapes of values quoted on standard error.
#include "platform/host/host_text.h"

#include <cstdint>

#include "format/dos_glyphs.h"
#include "format/text_helpers.h"
#include "platform/common/dos_path.h"

namespace kelvoran::host {
namespace {

constexpr char kNoSuchCharacter = '?';

bool messagesInUtf8 = true;

bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

void AppendEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HexByte(byte).View();
}

// Appends the escaped form of the character or stray byte at `at` and moves past it.
void AppendEscapedCharacter(std::string& out, std::string_view bytes, std::size_t& at) {
  const std::size_t start = at;
  char32_t character = 0;
  if (DecodeUtf8(bytes, at, character) && !IsControl(character) &&
      (messagesInUtf8 || character < 0x80)) {
    out.append(bytes.substr(start, at - start));
    return;
  }
  for (std::size_t i = start; i < at; ++i) AppendEscape(out, static_cast<unsigned char>(bytes[i]));
}

// UTF-8 to code page 437: each well-formed character to its code, other bytes unchanged. A
// character the code page lacks becomes '?' when `replace` is set, else stops the conversion
// (false).
bool ConvertUtf8(std::string_view text, bool replace, std::string& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t character = 0;
    std::uint8_t code = 0;
    if (!DecodeUtf8(text, at, character)) {
      out.push_back(text[start]);  // not UTF-8: the byte as it is
    } else if (character < 0x80) {
      out.push_back(static_cast<char>(character));
    } else if (DosCodeOf(character, code)) {
      out.push_back(static_cast<char>(code));
    } else if (replace) {
      out.push_back(kNoSuchCharacter);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && value[0] != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return false;
  // The character set follows the dot and runs to the end or to a "@modifier".
  std::string_view name(chosen);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-') codeset.push_back(c);
  }
  return platform::EqualIgnoringAsciiCase(codeset, "utf8");
}

std::string DosTextOfUtf8(std::string_view text) {
  std::string out;
  ConvertUtf8(text, true, out);
  return out;
}

bool DosNameOfUtf8(std::string_view text, std::string& name) {
  return ConvertUtf8(text, false, name);
}

void ShowMessagesInUtf8(bool utf8Locale) {
  messagesInUtf8 = utf8Locale;
}

bool MessagesShowUtf8() {
  return messagesInUtf8;
}

std::string EscapedForMessage(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) AppendEscapedCharacter(out, bytes, at);
  return out;
}

std::string QuotedValue(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t count = 0; at < bytes.size() && count < kQuotedValueLimit; ++count) {
    AppendEscapedCharacter(out, bytes, at);
  }
  if (at < bytes.size()) out += "...";
  return out;
}

}  // namespace kelvoran::host
