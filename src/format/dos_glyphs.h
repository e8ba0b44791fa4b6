// The characters of code page 437 as a DOS screen draws them: the glyph of every byte (the
// control codes below 20h and 7Fh included), the way back from a Unicode character to its byte,
// UTF-8 decoding and encoding, and the drawing of one line of DOS bytes as text that a terminal
// shows without ever taking a byte of it as a control character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran {

/// The characters a terminal can show: UTF-8, or printable ASCII only.
enum class GlyphSet : std::uint8_t { kUtf8, kAscii };

/// The Unicode character that the screen draws for a byte: the code page's published glyph
/// (01h U+263A, 1Bh U+2190, 7Fh U+2302, 80h U+00C7, FFh U+00A0), printable ASCII as itself, and
/// a blank for 00h.
char32_t DosGlyph(std::uint8_t code);

/// The code page 437 byte of a Unicode character: printable ASCII (20h to 7Eh) stands for
/// itself, 80h to FFh come from the code page's table. False for every other character,
/// control characters and their glyphs included.
bool DosCodeOf(char32_t character, std::uint8_t& code);

/// Decodes one well-formed UTF-8 character at `at` and moves past it. False for a malformed
/// sequence (a stray or missing continuation byte, an overlong form, a surrogate, a value above
/// U+10FFFF): `at` has then passed its first byte only and `character` is untouched.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& character);

/// A control that would change the terminal's state, the text's direction or its lines when
/// sent as UTF-8: the C1 controls (U+0080 to U+009F), the line and paragraph separators
/// (U+2028, U+2029, which end a line for a Unicode reader, as NEL does) and the bidirectional
/// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069).
bool IsHiddenControl(char32_t character);

/// Appends the UTF-8 form of a Unicode character (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t character);

/// One line of DOS bytes (without its CR LF) as the terminal shows it. Each byte becomes the
/// glyph DosGlyph gives, TAB is kept. A line that is well-formed UTF-8 and holds a character
/// beyond ASCII is taken as that UTF-8 text instead: its C0 controls and DEL become the same
/// glyphs, its C1 controls (U+0080 to U+009F) and bidirectional controls (U+202A to U+202E,
/// U+2066 to U+2069) become '?'. With kAscii every glyph outside printable ASCII is '?'. The
/// result never holds a control character other than TAB.
std::string DrawDosLine(std::string_view line, GlyphSet set);

}  // namespace kelvoran
