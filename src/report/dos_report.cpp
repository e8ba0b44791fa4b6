// The DOS report, written piece by piece from the report's facts, each write followed by the
// outcome test of the console layer.
#include "driver/dos_report.h"

#include "driver/console.h"
#include "format/text_helpers.h"
#include "platform/console.h"

namespace kelvoran {
namespace {

/// Lines on one screen before a page break.
constexpr std::int16_t kLinesPerPage = 21;

}  // namespace

void WriteHeading(const RunOptions& options, const ReportFacts& facts, DosPage& page) {
  if (options.clearScreen) ClearScreen();
  WriteText(CapitalizeName(facts.user).View());
  WriteText(", you are logged on at ");
  WriteText(DecimalText(facts.otherCount).View());
  WriteText(" other station");
  if (facts.otherCount > 1) WriteText("s");
  WriteText(":");
  WriteLineEnd();
  WriteLineEnd();
  page.lineCount = static_cast<std::int16_t>(page.lineCount + 2);
}

void WriteNumberColumn(const ReportFacts& facts, DosPage& page) {
  page.stationNumber = static_cast<std::int16_t>(page.stationNumber + 1);
  if (facts.otherCount == 1) {
    WriteText("   ");
  } else {
    WriteText(PadLeft(DecimalText(page.stationNumber), 3).View());
  }
  WriteText(" ");
}

void WriteStationBlock(const RunOptions& options, const ReportFacts& facts,
                       const ReportStation& station, DosPage& page) {
  WriteLine(StationTextOf(station.lookup, station.network, station.node, options.verbose,
                          facts.stationFileName)
                .View());
  WriteText("     Login time: ");
  WriteLine(station.loginWords.View());
  WriteLineEnd();

  page.lineCount = static_cast<std::int16_t>(page.lineCount + 3);
  if (page.lineCount > kLinesPerPage) {
    WaitForKey(options.pauseSeconds);
    ClearScreen();
    page.lineCount = 0;
  }
}

void WriteListingEnd(const RunOptions& options, const ReportFacts& facts) {
  if (options.nag) {
    WriteText("Please remember to log off the other station");
    if (facts.otherCount > 1) WriteText("s");
    WriteText(" before leaving.");
    WriteLineEnd();
  }
  if (options.pause) WaitForKey(options.pauseSeconds);
}

void WriteRunEnd(const RunOptions& options, const ReportFacts& facts) {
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
    WaitForKey(options.pauseSeconds);
  }
}

void WriteEarlyEnd(const ReportFacts& facts) {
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
