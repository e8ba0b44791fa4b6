// The report's drawing for standard output: lines split at their CR LF and drawn with the DOS
// glyphs, for a terminal or as UTF-8 text.
#include "platform/host/terminal/output_drawing.h"

namespace kelvoran::host {
namespace {

constexpr std::string_view kDosLineEnd = "\r\n";

}  // namespace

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
