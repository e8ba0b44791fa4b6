// The host's texts where they cross between Linux and the DOS side: whether the locale's
// character set is UTF-8, the conversion of a host text (a word, PATH, a file name) into code
// page 437 on the way in, and the escaping of values that the host's own lines on standard
// error quote, so that no byte of a value reaches the terminal as a control character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The longest value, in characters, that a line on standard error quotes whole.
inline constexpr std::size_t kQuotedValueLimit = 80;

/// True when the locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG that
/// is set and not empty names a UTF-8 locale ("C.UTF-8", "de_DE.utf8"). Null for an unset
/// variable; false when none is set.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

/// A UTF-8 host text in code page 437: each well-formed UTF-8 character becomes its code page
/// 437 code, '?' where the code page has none; ASCII and bytes that are not well-formed UTF-8
/// pass unchanged. A text in code page 437 from a non-UTF-8 host passes unchanged but for
/// sequences that happen to be well-formed UTF-8.
std::string DosTextOfUtf8(std::string_view text);

/// The code page 437 name of a UTF-8 host file or folder name, converted as DosTextOfUtf8
/// does. False when a character of it has no code page 437 form: DOS cannot name the entry.
bool DosNameOfUtf8(std::string_view text, std::string& name);

/// Sets how the host's own lines show characters beyond ASCII: as they are when the locale is
/// UTF-8 (the setting until this is called), as \xHH escapes of their bytes when it is not, since
/// a terminal that is not UTF-8 may take the bytes 80h to 9Fh of a UTF-8 character for C1
/// controls.
void ShowMessagesInUtf8(bool utf8Locale);

/// True while the host's own lines show characters beyond ASCII as they are.
bool MessagesShowUtf8();

/// The bytes as a line on standard error may show them: control characters (00h to 1Fh), DEL,
/// C1 controls (U+0080 to U+009F), every byte that is not part of well-formed UTF-8, and every
/// byte beyond ASCII while messages are not shown in UTF-8, as \xHH escapes; everything else
/// unchanged. The result is printable UTF-8, and escaping it
/// again changes nothing.
std::string EscapedForMessage(std::string_view bytes);

/// A value as a line on standard error quotes it: escaped as EscapedForMessage does, its first
/// 80 characters only, with "..." after a value that was cut. Quote marks are the caller's.
std::string QuotedValue(std::string_view bytes);

}  // namespace kelvoran::host
