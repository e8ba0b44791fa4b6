// Tests of the report's drawing for standard output: which drawing each output mode and
// standard output get, and the bytes that stand for the program's writes.
#include "platform/host/terminal/output_drawing.h"

#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <string>

#include "report/json_report.h"

namespace kelvoran::host {
namespace {

// Two tables check the two steps between the program's writes and standard output.
// ChooseOutputDrawing turns an output mode, a terminal flag and a UTF-8 flag into an
// OutputDrawing, and DrawnOutput applies such a drawing to bytes. The second test builds its
// drawings by hand, so a wrong choice in the first step cannot upset it.
TEST(ReportOutput, DrawingByModeTerminalAndLocale) {
  struct Case {
    const char* name;
    OutputMode mode;
    bool terminal;
    bool utf8;
    OutputForm form;
    GlyphSet glyphs;
  } cases[] = {
      {"DOS stream to a file or pipe", OutputMode::kDos, false, true, OutputForm::kBytes,
       GlyphSet::kUtf8},
      {"DOS stream on a UTF-8 terminal", OutputMode::kDos, true, true, OutputForm::kTerminal,
       GlyphSet::kUtf8},
      {"DOS stream on another terminal", OutputMode::kDos, true, false, OutputForm::kTerminal,
       GlyphSet::kAscii},
      {"text to a pipe in any locale", OutputMode::kText, false, false, OutputForm::kText,
       GlyphSet::kUtf8},
      {"text on a terminal", OutputMode::kText, true, false, OutputForm::kText, GlyphSet::kUtf8},
      {"the JSON mode's help screen is text", OutputMode::kJson, true, false, OutputForm::kText,
       GlyphSet::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputDrawing drawing = ChooseOutputDrawing(c.mode, c.terminal, c.utf8);
    EXPECT_EQ(drawing.form, c.form);
    // The glyph set is compared for the terminal form alone. In the byte and text rows kUtf8 only
    // fills the field, so a change of glyphs there goes unnoticed.
    if (c.form == OutputForm::kTerminal) {
      EXPECT_EQ(drawing.glyphs, c.glyphs);
    }
  }
}

TEST(ReportOutput, JsonLineIsDrawnAsItIsButForItsLineEnd) {
  // The JSON printer writes its line with CR LF through standard output; the JSON mode's
  // drawing must give the line itself, whatever bytes its texts came from.
  struct Case {
    const char* name;
    std::string_view user;
    std::string_view description;
  } cases[] = {
      {"ASCII only", "JOE", "Meeting room B"},
      {"code page 437 letters and glyphs", "M\x9ALLER", "caf\x82 \xB3\xDB"},
      {"control bytes, CR LF and DEL in a text", "JOE", "\x1B]0;x\x07 a\r\nb \x7F\x01\t"},
      {"UTF-8 in a text", "JOE", "B\xC3\xBCro \xE2\x80\xAE"},
      {"quotes and backslashes", "JOE", "\"q\" \\ \\\""},
  };
  const OutputDrawing drawing = ChooseOutputDrawing(OutputMode::kJson, true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFacts facts;
    facts.user = c.user;
    facts.otherCount = 1;
    ReportStation& station = facts.stations.emplace_back();
    station.connection = 12;
    station.lookup = {LookupOutcome::kMatched, c.description};
    const std::string line = JsonReportLine(facts);
    std::string written = line;
    written.insert(written.size() - 1, "\r");
    EXPECT_EQ(DrawnOutput(written, drawing), line);
  }
}

// CR LF together ends a line, while a CR or LF outside such a pair is drawn as a glyph, so "\n\r"
// gives two. A line that is valid UTF-8 is kept; otherwise each high byte is read as a DOS
// character, so 0xC3 becomes ├ beside 0x81 as ü.
TEST(ReportOutput, WritesAreDrawnLineByLine) {
  const OutputDrawing bytes{OutputForm::kBytes, GlyphSet::kUtf8};
  const OutputDrawing terminal{OutputForm::kTerminal, GlyphSet::kUtf8};
  const OutputDrawing ascii{OutputForm::kTerminal, GlyphSet::kAscii};
  const OutputDrawing text{OutputForm::kText, GlyphSet::kUtf8};
  struct Case {
    const char* name;
    std::string bytes;
    // A reference, so the drawings above must be declared before the table and outlive it.
    const OutputDrawing& drawing;
    std::string drawn;
  } cases[] = {
      {"bytes unchanged", "M\x9A\x1b[2J\r\n\r", bytes, "M\x9A\x1b[2J\r\n\r"},
      {"a line on a terminal", "Hello, M\x81ller\r\n", terminal, "Hello, Müller\r\n"},
      {"a prompt without a line end", "Press any key to continue . . .", terminal,
       "Press any key to continue . . ."},
      {"a line end alone", "\r\n", terminal, "\r\n"},
      {"each line decides on UTF-8 for itself", "B\xC3\xBCro\r\nB\x81ro \xC3\r\n", terminal,
       "Büro\r\nBüro ├\r\n"},
      {"lone CR and LF are glyphs", "a\rb\nc\n\r", terminal, "a♪b◙c◙♪"},
      {"escape sequences", "\x1b]0;PWNED\x07\r\n", terminal, "←]0;PWNED•\r\n"},
      {"ASCII terminal",
       "M\x9A"
       "LLER\r\n",
       ascii, "M?LLER\r\n"},
      {"text has LF line ends", "Hello, M\x81ller\r\n\r\nx", text, "Hello, Müller\n\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawnOutput(c.bytes, c.drawing), c.drawn);
  }
}

}  // namespace
}  // namespace kelvoran::host
