// How the program's report reaches standard output: the DOS byte stream as it is, drawn as a
// DOS screen would show it when standard output is a terminal, or as UTF-8 text with LF line
// ends. The drawing sits above the one write of standard output and never changes what the
// program wrote, only the bytes that stand for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/dos_glyphs.h"
#include "platform/dos.h"
#include "platform/host/host_options.h"

namespace kelvoran::host {

/// The bytes as they are; drawn for a terminal, CR LF kept; UTF-8 text with LF line ends.
enum class OutputForm : std::uint8_t { kBytes, kTerminal, kText };

/// How the program's writes are drawn on their way to standard output.
struct OutputDrawing {
  OutputForm form = OutputForm::kBytes;
  GlyphSet glyphs = GlyphSet::kUtf8;  ///< the characters the terminal can show (kTerminal)
};

/// The drawing for an output mode: text is always UTF-8 text, and so is what the program
/// writes in the JSON mode (the help screen; the JSON line itself is written unchanged); the
/// DOS stream is drawn on a terminal in the locale's characters and written unchanged anywhere
/// else.
OutputDrawing ChooseOutputDrawing(OutputMode mode, bool outputIsTerminal, bool utf8Locale);

/// What goes to standard output for one write of the program: each line, the CR LF that ends
/// it taken off, drawn by DrawDosLine and followed by CR LF on a terminal or LF as text; a last
/// piece without a line end (a prompt) drawn as it is. Only a CR directly followed by LF ends
/// a line: a lone CR or LF is drawn as its glyph. kBytes gives the bytes unchanged.
std::string DrawnOutput(std::string_view bytes, const OutputDrawing& drawing);

/// The one write of standard output, of the bytes as they are; `written` is the count that
/// reached it, and a failure is recorded for the line on standard error at the end.
DosError WriteOutputBytes(std::string_view bytes, std::size_t& written);

/// Writes all of `bytes` to `fd`, as the one write operation of the caller. A write that would
/// block (a non-blocking descriptor whose pipe or terminal is full) waits in poll until the
/// descriptor takes more, and one interrupted by a signal is made again: only a real failure
/// ends it. Gives the host's errno of that failure, or 0; `written` counts the bytes that got
/// through either way.
int WriteAllBytes(int fd, std::string_view bytes, std::size_t& written);

/// Writes a text of the host's own (already escaped, with its line feeds) to standard error,
/// whole; a failure is dropped, since there is nowhere left to tell it.
void WriteStandardError(std::string_view text);

}  // namespace kelvoran::host
