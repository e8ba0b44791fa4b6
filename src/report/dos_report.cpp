// The DOS report, written piece by piece from the report's facts, each write followed by the
// outcome test of the console layer.
#include "report/dos_report.h"

#include "format/text_helpers.h"
#include "platform/console.h"
#include "report/console.h"

namespace kelvoran {
namespace {

/// Lines on one screen before a page break.
constexpr std::int16_t kLinesPerPage = 21;

}  // namespace

// Runs only when there are other stations, so the count is at least 1. The sentence is built from
// separate writes and stays on one line until the first WriteLineEnd.
void DosReportPrinter::OnListingStart(const RunOptions& options, const ReportFacts& facts) {
  if (options.clearScreen) ClearScreen();
  WriteText(CapitalizeName(facts.user).View());
  WriteText(", you are logged on at ");
  WriteText(DecimalText(facts.otherCount).View());
  WriteText(" other station");
  if (facts.otherCount > 1) WriteText("s");
  WriteText(":");
  WriteLineEnd();
  WriteLineEnd();
  // The heading and the empty line below it count towards the first page.
  lineCount_ = static_cast<std::int16_t>(lineCount_ + 2);
}

// Leaves the line open after the number column; OnStationRead completes it with the station text.
void DosReportPrinter::OnStationStart(const ReportFacts& facts) {
  stationNumber_ = static_cast<std::int16_t>(stationNumber_ + 1);
  if (facts.otherCount == 1) {
    WriteText("   ");
  } else {
    // The count is a std::uint8_t, so a running number has at most three digits: 7 gives "  7", 12
    // gives " 12".
    WriteText(PadLeft(DecimalText(stationNumber_), 3).View());
  }
  WriteText(" ");
}

void DosReportPrinter::OnStationRead(const RunOptions& options, const ReportFacts& facts,
                                     const ReportStation& station) {
  WriteLine(StationTextOf(station.lookup, station.network, station.node, options.verbose,
                          facts.stationFileName)
                .View());
  WriteText("     Login time: ");
  WriteLine(station.loginWords.View());
  WriteLineEnd();

  // A block counts as three lines: the one begun in OnStationStart, the login time and the empty
  // line.
  lineCount_ = static_cast<std::int16_t>(lineCount_ + 3);
  // Tested after a whole block, so no block is split. The first page breaks after seven blocks (2
  // + 7 * 3 = 23); later pages start at 0 and break after eight (24), as seven give just 21.
  if (lineCount_ > kLinesPerPage) {
    WaitForKey(options.pauseSeconds);
    ClearScreen();
    lineCount_ = 0;
  }
}

void DosReportPrinter::OnListingEnd(const RunOptions& options, const ReportFacts& facts) {
  if (options.nag) {
    WriteText("Please remember to log off the other station");
    if (facts.otherCount > 1) WriteText("s");
    WriteText(" before leaving.");
    WriteLineEnd();
  }
  if (options.pause) WaitForKey(options.pauseSeconds);
}

void DosReportPrinter::OnRunEnd(const RunOptions& options, const ReportFacts& facts) {
  // With no other station OnListingStart never ran, so the screen is cleared here instead.
  if (options.verbose && facts.otherCount == 0) {
    if (options.clearScreen) ClearScreen();
    WriteLine("No duplicate logins for you were found.");
    if (options.pause) WaitForKey(options.pauseSeconds);
  }
  if (!facts.stationFileName.Empty() && !facts.stationFileFound) {
    WriteLine("[Tell your LAN supervisor that you can't find");
    // Written in pieces: a name of up to 255 characters and its frame do not fit in one text.
    WriteText("station description file ");
    WriteText(facts.stationFileName.View());
    WriteLine(".]");
    // Waits even when `pause` is off, unlike the waits above.
    WaitForKey(options.pauseSeconds);
  }
}

// Neither clears the screen nor waits; kFinished writes nothing.
void DosReportPrinter::OnEarlyEnd(const ReportFacts& facts) {
  switch (facts.end) {
    case RunEnd::kWildcardRefused:
      WriteLine(kWildcardRefusal);
      return;
    case RunEnd::kNotLoggedIn:
      WriteLine(kNobodyLoggedOn);
      return;
    case RunEnd::kFinished:
      return;
  }
}

}  // namespace kelvoran
