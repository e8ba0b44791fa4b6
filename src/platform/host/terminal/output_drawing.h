// How the program's report reaches standard output: the DOS byte stream as it is, drawn as a
// DOS screen would show it when standard output is a terminal, or as UTF-8 text with LF line
// ends. The drawing sits above the one write of standard output and never changes what the
// program wrote, only the bytes that stand for it; the face chooses it from --output, standard
// output and the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/dos_glyphs.h"

namespace kelvoran::host {

/// The bytes as they are; drawn for a terminal, CR LF kept; UTF-8 text with LF line ends.
enum class OutputForm : std::uint8_t { kBytes, kTerminal, kText };

/// How the program's writes are drawn on their way to standard output.
struct OutputDrawing {
  OutputForm form = OutputForm::kBytes;
  GlyphSet glyphs = GlyphSet::kUtf8;  ///< the characters the terminal can show (kTerminal)
};

/// What goes to standard output for one write of the program: each line, the CR LF that ends
/// it taken off, drawn by DrawDosLine and followed by CR LF on a terminal or LF as text; a last
/// piece without a line end (a prompt) drawn as it is. Only a CR directly followed by LF ends
/// a line: a lone CR or LF is drawn as its glyph. kBytes gives the bytes unchanged.
std::string DrawnOutput(std::string_view bytes, const OutputDrawing& drawing);

}  // namespace kelvoran::host
