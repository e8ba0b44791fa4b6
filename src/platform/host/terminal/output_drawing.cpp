// The report's drawing for standard output: lines split at their CR LF and drawn with the DOS
// glyphs, for a terminal or as UTF-8 text.
#include "platform/host/report_output.h"

namespace kelvoran::host {
namespace {

constexpr std::string_view kDosLineEnd = "\r\n";

}  // namespace

OutputDrawing ChooseOutputDrawing(OutputMode mode, bool outputIsTerminal, bool utf8Locale) {
  // In the JSON mode the program itself writes only the help screen, which is text there.
  if (mode == OutputMode::kText || mode == OutputMode::kJson) {
    return {OutputForm::kText, GlyphSet::kUtf8};
  }
  if (!outputIsTerminal) return {OutputForm::kBytes, GlyphSet::kUtf8};
  return {OutputForm::kTerminal, utf8Locale ? GlyphSet::kUtf8 : GlyphSet::kAscii};
}

std::string DrawnOutput(std::string_view bytes, const OutputDrawing& drawing) {
  if (drawing.form == OutputForm::kBytes) return std::string(bytes);
  const std::string_view lineEnd = drawing.form == OutputForm::kText ? "\n" : kDosLineEnd;
  std::string drawn;
  drawn.reserve(bytes.size() + bytes.size() / 2);
  for (;;) {
    const std::size_t end = bytes.find(kDosLineEnd);
    if (end == std::string_view::npos) break;
    drawn += DrawDosLine(bytes.substr(0, end), drawing.glyphs);
    drawn += lineEnd;
    bytes.remove_prefix(end + kDosLineEnd.size());
  }
  if (!bytes.empty()) drawn += DrawDosLine(bytes, drawing.glyphs);
  return drawn;
}

}  // namespace kelvoran::host
