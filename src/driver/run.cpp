// The run: start-up, the server clock, the command line, the station file's location, the
// logged-on test, the user's connections, the listing of the other ones, and the closing
// messages with the exit status for the calling script. The stages gather the report's facts
// and hand each piece to the report's printer as soon as it is known.
#include "driver/run.h"

#include "driver/command_line.h"
#include "driver/listing.h"
#include "format/text_helpers.h"
#include "netware/shell_requests.h"
#include "platform/dos.h"
#include "platform/shell.h"
#include "stations/locate.h"
#include "stations/station_file.h"

namespace kelvoran {
namespace {

constexpr std::uint8_t kFatalStatus = 255;

std::uint8_t ExitStatus(const RunOptions& options, std::uint8_t otherCount) {
  if (options.exitWithCount) return otherCount;
  return otherCount > 0 ? 1 : 0;
}

// The connections of the list other than the own one. The shell lists at most 100 numbers, so
// with more logins the own connection may be missing from the list; it is missing too when the
// own object is not a user.
std::uint8_t OtherConnectionCount(const ConnectionList& list, std::uint8_t ownConnection) {
  std::uint8_t count = 0;
  for (unsigned position = 1; position <= list.count; ++position) {
    if (list.numbers[position] != ownConnection) ++count;
  }
  return count;
}

}  // namespace

void InitCaseMapping() {
  UseHighCharUpperMap(nullptr);
  if (DosVersion().major < 3) return;
  UpperCaseRoutine routine = nullptr;
  if (!CountryUpperCase(routine)) return;
  // A system that answers without a routine keeps the built-in mapping.
  UseHighCharUpperMap(routine);
}

std::uint8_t RunReport(ReportPrinter& printer, ReportFacts& facts) {
  InitCaseMapping();

  // Output already goes to the process's standard output; the server clock is read once,
  // before anything else can end the run.
  facts.serverTime = GetFileServerDateAndTime();

  StationFile stationFile;
  RunOptions options;
  ReadCommandLine(kProgramTexts, options, stationFile);
  facts.stationFileGiven = options.stationFileGiven;
  if (options.stationFileGiven &&
      LocateStationFile(stationFile) == LocateOutcome::kWildcardRefused) {
    facts.end = RunEnd::kWildcardRefused;
    printer.OnEarlyEnd(facts);
    return kFatalStatus;
  }
  facts.stationFileName = stationFile.name;
  facts.stationFileFound = stationFile.found;

  if (!IsLoggedIn()) {
    facts.end = RunEnd::kNotLoggedIn;
    printer.OnEarlyEnd(facts);
    return kFatalStatus;
  }
  const OwnConnection own = ReadOwnConnection();
  facts.connection = own.connectionNumber;
  facts.user = own.info.objectName;
  const ConnectionList list = GetObjectConnectionNumbers(own.info.objectName, kObjectTypeUser);
  facts.otherCount = OtherConnectionCount(list, own.connectionNumber);
  if (!GetConnectionLoginName(own.connectionNumber, facts.loginName)) facts.loginName.clear();

  facts.end = RunEnd::kFinished;
  if (facts.otherCount > 0) ListOtherStations(options, printer, stationFile, list, facts);
  printer.OnRunEnd(options, facts);
  return ExitStatus(options, facts.otherCount);
}

void Run(ReportPrinter& printer) {
  ReportFacts facts;
  EndProcess(RunReport(printer, facts));
}

}  // namespace kelvoran
