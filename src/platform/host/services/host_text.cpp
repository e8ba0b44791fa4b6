// The host's texts at the crossing: the locale's character set, UTF-8 words and names to code
// page 437 (one conversion, in three strengths, and the written form of login names and
// descriptions), DOS bytes to the host's lines, and the escapes of values quoted on standard
// error.
#include "platform/host/services/host_text.h"

#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstring>

#include "format/dos_glyphs.h"
#include "format/text_helpers.h"
#include "platform/common/dos_path.h"
#include "platform/server/bindery_name.h"

namespace kelvoran::host {
namespace {

constexpr char kNoSuchCharacter = '?';
constexpr char32_t kReplacement = 0xFFFD;

bool messagesInUtf8 = true;

void AppendEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HexByte(byte).View();
}

// Appends the escaped form of the character or stray byte at `at` and moves past it.
void AppendEscapedCharacter(std::string& out, std::string_view bytes, std::size_t& at) {
  const std::size_t start = at;
  char32_t character = 0;
  if (DecodeUtf8(bytes, at, character) && !IsHiddenCharacter(character) &&
      (messagesInUtf8 || character < 0x80)) {
    out.append(bytes.substr(start, at - start));
    return;
  }
  for (std::size_t i = start; i < at; ++i) AppendEscape(out, static_cast<unsigned char>(bytes[i]));
}

// How UTF-8 becomes code page 437. kReplace and kName pass ASCII and bytes that are not
// well-formed UTF-8 as they are; kReplace writes '?' for a character the code page lacks,
// kName stops there. kStrict takes every character from the code page's table (ASCII controls
// have none) and stops at the first it lacks or that is malformed.
enum class Conversion : std::uint8_t { kReplace, kName, kStrict };

bool ConvertUtf8(std::string_view text, Conversion how, std::string& out, Cp437Fault& fault) {
  out.clear();
  out.reserve(text.size());
  std::size_t at = 0;
  std::size_t position = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    ++position;
    char32_t character = kReplacement;
    std::uint8_t code = 0;
    const bool wellFormed = DecodeUtf8(text, at, character);
    if (how != Conversion::kStrict && (!wellFormed || character < 0x80)) {
      out.push_back(wellFormed ? static_cast<char>(character) : text[start]);
    } else if (wellFormed && DosCodeOf(character, code)) {
      out.push_back(static_cast<char>(code));
    } else if (how == Conversion::kReplace) {
      out.push_back(kNoSuchCharacter);
    } else {
      fault = {position, character};
      return false;
    }
  }
  return true;
}

// The code page 437 form of a UTF-8 host text, its first `most` characters: each character the
// code page writes as a printable byte becomes that byte; every other character and each byte
// that is not part of well-formed UTF-8 becomes '?'. So does a byte of the form that would begin
// a well-formed UTF-8 character with the bytes after it ('ß', E1h, before two accented letters):
// the report's drawing takes a text that is well-formed UTF-8 for UTF-8, and would show another
// character in their place. True when every character was kept.
bool WrittenForm(std::string_view text, std::size_t most, std::string& form) {
  form.clear();
  bool whole = true;
  std::size_t at = 0;
  while (at < text.size() && form.size() < most) {
    char32_t character = 0;
    std::uint8_t code = 0;
    if (DecodeUtf8(text, at, character) && DosCodeOf(character, code)) {
      form.push_back(static_cast<char>(code));
    } else {
      form.push_back(kNoSuchCharacter);
      whole = false;
    }
  }
  for (std::size_t i = 0; i < form.size(); ++i) {
    std::size_t next = i;
    char32_t character = 0;
    if (static_cast<unsigned char>(form[i]) >= 0xC0 && DecodeUtf8(form, next, character)) {
      form[i] = kNoSuchCharacter;
      whole = false;
    }
  }
  return whole && at == text.size();
}

}  // namespace

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string DosTextOfUtf8(std::string_view text) {
  std::string out;
  Cp437Fault unused;
  ConvertUtf8(text, Conversion::kReplace, out, unused);
  return out;
}

bool DosNameOfUtf8(std::string_view text, std::string& name) {
  Cp437Fault unused;
  return ConvertUtf8(text, Conversion::kName, name, unused);
}

bool Cp437FromUtf8(std::string_view utf8, std::string& bytes, Cp437Fault& fault) {
  return ConvertUtf8(utf8, Conversion::kStrict, bytes, fault);
}

std::string ObjectNameOfLogin(std::string_view login) {
  std::string form;
  if (WrittenForm(login, login.size(), form)) return server::BinderyNameOf(form, login);
  return server::ShortFormOf(form, login);
}

std::string DosDescriptionOfUtf8(std::string_view text, std::size_t most) {
  std::string form;
  WrittenForm(text, most, form);
  return form;
}

std::size_t DosLengthOfUtf8(std::string_view text) {
  std::size_t count = 0;
  char32_t character = 0;
  for (std::size_t at = 0; at < text.size(); ++count) DecodeUtf8(text, at, character);
  return count;
}

std::string MessageTextOfDosBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0) break;
    // The glyphs of the bytes 80h and above are no hidden characters; those of the control
    // bytes and DEL stand for controls, which the host's lines show as escapes.
    if ((byte < 0x80 && IsHiddenCharacter(byte)) || (byte >= 0x80 && !messagesInUtf8)) {
      text += EscapedForMessage(std::string_view(&c, 1));
      continue;
    }
    AppendUtf8(text, DosGlyph(byte));
  }
  return text;
}

std::string MessageTextOfDosName(std::string_view name) {
  std::size_t at = 0;
  char32_t character = 0;
  while (at < name.size()) {
    if (!DecodeUtf8(name, at, character)) return MessageTextOfDosBytes(name);
  }
  return EscapedForMessage(name);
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

std::string EscapedAndCut(std::string_view bytes, std::size_t characters) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t count = 0; at < bytes.size() && count < characters; ++count) {
    AppendEscapedCharacter(out, bytes, at);
  }
  if (at < bytes.size()) out += "...";
  return out;
}

std::string QuotedValue(std::string_view bytes) {
  return EscapedAndCut(bytes, kQuotedValueLimit);
}

std::string_view BackslashHint() {
  return " (a backslash in a double-quoted string starts an escape: write DOS paths in single"
         " quotes, such as current = 'C:\\WORK')";
}

bool HoldsEscapedControl(std::string_view text) {
  return text.find_first_of("\b\t\n\f\r") != std::string_view::npos;
}

}  // namespace kelvoran::host
