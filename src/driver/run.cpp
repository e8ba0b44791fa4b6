// The run: start-up, the server clock, the command line, the station file's location, the
// logged-on test, the user's connections, the listing of the other ones, and the closing
// messages with the exit status for the calling script.
#include "driver/run.h"

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/listing.h"
#include "format/text_helpers.h"
#include "netware/shell_requests.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "stations/locate.h"
#include "stations/station_file.h"

namespace kelvoran {
namespace {

constexpr std::uint8_t kFatalStatus = 255;
/// Bindery object type of a user.
constexpr std::int8_t kObjectTypeUser = 1;

[[noreturn]] void FinishRun(const RunOptions& options, const StationFile& stationFile,
                            std::uint8_t otherCount) {
  if (options.verbose && otherCount == 0) {
    if (options.clearScreen) ClearScreen();
    WriteLine("No duplicate logins for you were found.");
    if (options.pause) WaitForKey(options.pauseSeconds);
  }
  if (!stationFile.name.Empty() && !stationFile.found) {
    WriteLine("[Tell your LAN supervisor that you can't find");
    // Written in pieces: a name of up to 255 characters and its frame do not fit in one text.
    WriteText("station description file ");
    WriteText(stationFile.name.View());
    WriteLine(".]");
    WaitForKey(options.pauseSeconds);
  }
  if (options.exitWithCount) EndProcess(otherCount);
  EndProcess(otherCount > 0 ? 1 : 0);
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

void Run() {
  InitCaseMapping();

  // Output already goes to the process's standard output; the server clock is read once,
  // before anything else can end the run.
  const DateTime serverTime = GetFileServerDateAndTime();

  StationFile stationFile;
  RunOptions options;
  ReadCommandLine(kProgramTexts, options, stationFile);
  if (options.stationFileGiven &&
      LocateStationFile(stationFile) == LocateOutcome::kWildcardRefused) {
    WriteLine("Wildcard characters in filename are not allowed.");
    EndProcess(kFatalStatus);
  }

  if (!IsLoggedIn()) {
    WriteLine("Nobody at this station is logged on to a fileserver.");
    EndProcess(kFatalStatus);
  }
  const OwnConnection own = ReadOwnConnection();
  const ConnectionList list = GetObjectConnectionNumbers(own.info.objectName, kObjectTypeUser);
  const std::uint8_t otherCount = OtherConnectionCount(list, own.connectionNumber);

  if (otherCount > 0) {
    ListOtherStations(options, stationFile, own.connectionNumber, own.info.objectName, list,
                      otherCount, serverTime);
  }
  FinishRun(options, stationFile, otherCount);
}

}  // namespace kelvoran
