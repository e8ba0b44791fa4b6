// The host's texts where they cross between Linux and the DOS side, the one place where UTF-8
// and code page 437 are converted: whether the locale's character set is UTF-8, a host text (a
// word, PATH, a file name, a bindery name of the site file, a login name of the host's sessions,
// a host or share name that describes a station) into code page 437 on the way in, DOS bytes
// into the host's own lines on the way out, and the escaping of values that those lines on
// standard error quote, so that no byte of a value reaches the terminal as a control character.
// The code page's table itself is in format/dos_glyphs.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The longest value, in characters, that a line on standard error quotes whole.
inline constexpr std::size_t kQuotedValueLimit = 80;

/// True when the locale's character set is UTF-8, as the C library decides it: the character
/// classes of the locale the environment names are taken (setlocale(LC_CTYPE, "")), and their
/// character set (nl_langinfo(CODESET)) is "UTF-8". A locale that is not installed leaves the
/// C locale, whose character set is ASCII.
bool LocaleIsUtf8();

/// A UTF-8 host text in code page 437: each well-formed UTF-8 character becomes its code page
/// 437 code, '?' where the code page has none; ASCII and bytes that are not well-formed UTF-8
/// pass unchanged. A text in code page 437 from a non-UTF-8 host passes unchanged but for
/// sequences that happen to be well-formed UTF-8.
std::string DosTextOfUtf8(std::string_view text);

/// The code page 437 name of a UTF-8 host file or folder name, converted as DosTextOfUtf8
/// does. False when a character of it has no code page 437 form: DOS cannot name the entry.
bool DosNameOfUtf8(std::string_view text, std::string& name);

/// Where a strict conversion stopped: the 1-based position of the character in the text and
/// the character itself (U+FFFD for a malformed UTF-8 sequence).
struct Cp437Fault {
  std::size_t position = 0;
  char32_t character = 0;
};

/// Converts UTF-8 text to code page 437 bytes strictly, one byte per character, as a site file's
/// bindery names are. False, with `fault` set and `bytes` unspecified, at the first character
/// that has no printable code page 437 form (control characters included) or is not
/// well-formed UTF-8.
bool Cp437FromUtf8(std::string_view utf8, std::string& bytes, Cp437Fault& fault);

/// The server's object name of a login name as the host writes it (UTF-8: from utmp, logind or
/// Samba). A name that code page 437 writes whole becomes its code page 437 bytes, so that the
/// program's case rules act on its letters as on a site file's names: every character printable
/// in the code page (no control character, no malformed byte), and no byte that would begin a
/// UTF-8 character with the bytes after it, since a drawing that took the bytes for UTF-8 would
/// show other letters. Any other name, and one of more than 47 characters or that ends like a
/// short form, becomes its short form (server::ShortFormOf): its code page 437 form with '?'
/// for what the code page cannot write, '~' and the digest of the name's own bytes, so that the
/// form is this name's alone. Never holds a control byte.
std::string ObjectNameOfLogin(std::string_view login);

/// A host text that describes a station (a host name, a share name; UTF-8) in code page 437,
/// at most `most` characters: every character the code page writes kept as its byte, '?' for
/// every other one (control characters, characters the code page lacks, bytes that are not
/// well-formed UTF-8) and for a byte that would begin a UTF-8 character with the bytes after it,
/// as ObjectNameOfLogin does.
std::string DosDescriptionOfUtf8(std::string_view text, std::size_t most);

/// The characters that DosDescriptionOfUtf8 makes of a UTF-8 text before any cut: one for each
/// well-formed character and one for each byte that is not part of one.
std::size_t DosLengthOfUtf8(std::string_view text);

/// A bindery name (code page 437 bytes, up to a NUL) as the host's lines show it: each byte as
/// its UTF-8 character, control bytes and DEL as \xHH escapes, and while messages are not shown
/// in UTF-8 every byte beyond ASCII too.
std::string MessageTextOfDosBytes(std::string_view bytes);

/// A DOS name (the current directory, the program, a PATH piece) as the host's lines show it,
/// as a terminal draws it: a name that is well-formed UTF-8 (a non-UTF-8 locale passes host
/// names on as they are) as EscapedForMessage gives it, any other as MessageTextOfDosBytes.
std::string MessageTextOfDosName(std::string_view name);

/// Sets how the host's own lines show characters beyond ASCII: as they are when the locale is
/// UTF-8 (the setting until this is called), as \xHH escapes of their bytes when it is not, since
/// a terminal that is not UTF-8 may take the bytes 80h to 9Fh of a UTF-8 character for C1
/// controls.
void ShowMessagesInUtf8(bool utf8Locale);

/// True while the host's own lines show characters beyond ASCII as they are.
bool MessagesShowUtf8();

/// The bytes as a line on standard error may show them: the hidden characters of every output
/// (IsHiddenCharacter: the C0 and C1 controls, DEL, the bidirectional controls and marks, the
/// line and paragraph separators), every byte that is not part of well-formed UTF-8, and every
/// byte beyond ASCII while messages are not shown in UTF-8, as \xHH escapes of their bytes;
/// everything else unchanged. The result is printable UTF-8, and escaping it again changes
/// nothing.
std::string EscapedForMessage(std::string_view bytes);

/// The bytes escaped as EscapedForMessage does, their first `characters` characters only (a cut
/// falls between characters), with "..." after bytes that were cut.
std::string EscapedAndCut(std::string_view bytes, std::size_t characters);

/// A value as a line on standard error quotes it: escaped as EscapedForMessage does, its first
/// 80 characters only, with "..." after a value that was cut. Quote marks are the caller's.
std::string QuotedValue(std::string_view bytes);

/// The hint for a DOS path that a double-quoted string turned into escapes, with its leading
/// blank: " (a backslash in a double-quoted string starts an escape: ...)".
std::string_view BackslashHint();

/// True when `text` holds a control character that a TOML escape makes (\b, \t, \n, \f, \r),
/// as a DOS path in double quotes does ("C:\\temp").
bool HoldsEscapedControl(std::string_view text);

}  // namespace kelvoran::host
