// The kelvoran executable: prepares the host process, reads the host's own options, builds
// the host from them and the site file (or the host's defaults and login sessions), installs
// it, and runs the program on the remaining words with the report the options chose.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/overview.h"
#include "driver/run.h"
#include "driver/station_check.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "report/console.h"
#include "report/dos_report.h"
#include "report/json_report.h"
#include "report/overview_report.h"

namespace {

using kelvoran::host::HostAction;

// Writes a host text to standard output as the program's writes go, and ends with `status` (0
// unless given); a failed write ends the process with its I/O error number instead.
[[noreturn]] void ShowAndEnd(const std::string& text, std::uint8_t status = 0) {
  kelvoran::WriteText(text);
  kelvoran::EndProcess(status);
}

// Whether the words name a station file, as the run will judge them: with the country's
// letters.
bool TailNamesStationFile() {
  kelvoran::InitCaseMapping();
  return kelvoran::CommandTailNamesStationFile();
}

// What a run would make of the words' station files, with the country's letters as the run
// reads the words, as the host's check is told it.
std::vector<kelvoran::host::StationWordFinding> StationWordFindings() {
  kelvoran::InitCaseMapping();
  std::vector<kelvoran::host::StationWordFinding> findings;
  for (const kelvoran::StationWordCheck& check : kelvoran::CheckStationWords()) {
    kelvoran::host::StationWordFinding& finding = findings.emplace_back();
    finding.word = check.word.View();
    finding.name = check.name.View();
    finding.bareName = check.bareName.View();
    finding.wildcard = check.wildcard;
    finding.found = check.found;
    finding.foundName = check.foundName.View();
    finding.error = check.error;
    finding.readError = check.readError;
    for (const kelvoran::StationLineProblem& problem : check.problems) {
      finding.problems.push_back(
          {problem.lineNumber, std::string(kelvoran::StationLineFaultText(problem.fault))});
    }
    finding.moreProblems = check.moreProblems;
  }
  return findings;
}

}  // namespace

int main(int argc, char** argv) {
  kelvoran::host::PrepareHostProcess();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kelvoran::host::HostOptions options = kelvoran::host::ParseHostOptions(arguments);
  switch (options.action) {
    case HostAction::kHelp:
      ShowAndEnd(kelvoran::host::HostUsageText());
    case HostAction::kVersion:
      ShowAndEnd(kelvoran::host::HostVersionLine());
    case HostAction::kError:
      kelvoran::host::FailWithLine(options.error);
    case HostAction::kRun:
      break;
  }

  kelvoran::host::BuiltHost host = kelvoran::host::BuildHost(options);
  if (!host.error.empty()) kelvoran::host::FailWithLine(host.error);
  if (options.pam) kelvoran::host::CheckPamLogin(host);
  if (options.check) {
    // The host's part of the check, then the program's part: the words' station files.
    kelvoran::host::BeginStationWordsCheck(host);
    kelvoran::host::FinishCheck(host, StationWordFindings());
    ShowAndEnd(host.checkReport, host.checkWarned ? 1 : 0);
  }
  if (options.allUsers) {
    // The overview asks for every user's stations, never for a workstation of its own, so the
    // words name no station file that the host would need to serve.
    kelvoran::host::InstallBuiltHost(std::move(host));
    if (options.output == kelvoran::host::OutputMode::kJson) {
      kelvoran::JsonOverviewPrinter printer;
      kelvoran::RunOverview(printer);
    }
    kelvoran::DosOverviewPrinter printer;
    kelvoran::RunOverview(printer);
  }
  if (kelvoran::host::InstallBuiltHost(std::move(host)) && !TailNamesStationFile())
    kelvoran::host::ServeSessionsStationFile();
  // The report's printer, chosen once. Both write through standard output, which the host
  // draws as the output mode asks (ChooseOutputDrawing).
  if (options.output == kelvoran::host::OutputMode::kJson) {
    kelvoran::JsonReportPrinter printer;
    kelvoran::Run(printer);
  }
  kelvoran::DosReportPrinter printer;
  kelvoran::Run(printer);
}
