// The kelvoran executable: reads the host's own options, loads the site file (or takes the
// defaults made from the host's working directory, PATH, executable and clock), fills the file
// server from the host's login sessions when there is no site file or the site file asks for
// them, installs the host platform and runs the program on the remaining words. With the
// sessions, a tail that names no station file gets one that describes them, served by the
// host from memory.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/dos.h"
#include "platform/host/host_options.h"
#include "platform/host/host_state.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_drive.h"
#include "platform/host/report_output.h"
#include "platform/host/sessions.h"
#include "platform/host/site_check.h"
#include "platform/host/site_file.h"
#include "platform/host/trace.h"
#include "report/json_report.h"

namespace {

using kelvoran::host::HostAction;

[[noreturn]] void FailWithLine(const std::string& line) {
  kelvoran::host::WriteStandardError(line + "\n");
  kelvoran::EndProcess(255);
}

// Writes `bytes` with `write` as one write operation and ends with `status`, or with the I/O
// error number of a failed write (the system's code, or the disk write error for a short one).
[[noreturn]] void WriteAndEnd(kelvoran::DosError (*write)(std::string_view, std::size_t&),
                              std::string_view bytes, std::uint8_t status) {
  std::size_t written = 0;
  const kelvoran::DosError error = write(bytes, written);
  if (error != kelvoran::kNoError) kelvoran::EndProcess(static_cast<std::uint8_t>(error));
  if (written < bytes.size())
    kelvoran::EndProcess(static_cast<std::uint8_t>(kelvoran::kErrorDiskWrite));
  kelvoran::EndProcess(status);
}

// Writes a host text to standard output as the program's writes go, and ends with `status` (0
// unless given), or with the I/O error number of a failed write.
[[noreturn]] void ShowAndEnd(const std::string& text, std::uint8_t status = 0) {
  WriteAndEnd(kelvoran::WriteStandardOutput, text, status);
}

// The run with the JSON report: the same stages, shell requests and station-file lookups as
// the DOS report's run, with nothing written, cleared or waited for on the way; then the one
// JSON line and the run's exit status. The help screen is still written, as text, and ends the
// run.
[[noreturn]] void RunWithJsonReport() {
  kelvoran::ReportFacts facts;
  const std::uint8_t status = kelvoran::RunReport(kelvoran::ReportStyle::kFacts, facts);
  // The line is UTF-8 already: it is written as it is, never drawn.
  WriteAndEnd(kelvoran::host::WriteOutputBytes, kelvoran::JsonReportLine(facts), status);
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

kelvoran::host::HostFacts GatherHostFacts() {
  kelvoran::host::HostFacts facts;
  facts.workingDirectory = WorkingDirectory();
  if (const char* path = std::getenv("PATH")) facts.hostPath = path;
  facts.executable = ExecutablePath();
  const std::time_t now = std::time(nullptr);
  ::localtime_r(&now, &facts.localNow);
  facts.utf8Locale = kelvoran::host::LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                  std::getenv("LANG"));
  return facts;
}

}  // namespace

int main(int argc, char** argv) {
  kelvoran::host::PrepareHostProcess();
  kelvoran::host::ShowMessagesInUtf8(kelvoran::host::LocaleIsUtf8(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kelvoran::host::HostOptions options = kelvoran::host::ParseHostOptions(arguments);
  switch (options.action) {
    case HostAction::kHelp:
      ShowAndEnd(kelvoran::host::HostUsageText());
    case HostAction::kVersion:
      ShowAndEnd(kelvoran::host::HostVersionLine());
    case HostAction::kError:
      FailWithLine(options.error);
    case HostAction::kRun:
      break;
  }
  // A word meant as a host option but typed with one dash: said once, and then read as the
  // program reads it.
  for (const std::string& hint : options.hints) kelvoran::host::WriteStandardError(hint + "\n");

  if (options.trace) kelvoran::host::StartTrace();
  const kelvoran::host::HostFacts facts = GatherHostFacts();
  const auto site =
      kelvoran::host::ChooseSiteFile(options, std::getenv(kelvoran::host::kSiteVariable));
  kelvoran::host::HostConfig config;
  if (site) {
    kelvoran::host::TraceLine("site file \"" + kelvoran::host::EscapedForMessage(*site) + "\"" +
                              (options.site ? " (--site)" : " (KELVORAN_SITE)"));
    std::string error;
    if (!kelvoran::host::LoadSiteFile(*site, facts, config, error)) {
      // A site file named by the environment is named with its variable, which the user may
      // not remember setting: "KELVORAN_SITE=nosuch.toml: cannot read the site file: ...".
      const bool fromEnvironment = !options.site;
      FailWithLine(
          "kelvoran: " + (fromEnvironment ? std::string(kelvoran::host::kSiteVariable) + "=" : "") +
          error);
    }
  } else {
    kelvoran::host::TraceLine("no site file: the host's defaults and login sessions");
    config = kelvoran::host::DefaultHostConfig(facts);
    config.sessions.use = true;  // no site file: the host's own login sessions are the server
  }
  const bool sessions = config.sessions.use;
  kelvoran::host::LoadedSessions loaded;
  if (sessions) {
    const kelvoran::host::SessionSource source = kelvoran::host::HostSessionSource(config.sessions);
    loaded = kelvoran::host::LoadSessions(source, config.server);
    kelvoran::host::TraceSessions(source, config.server);
  }
  if (options.check) {
    // --check: what the site file describes, 0 when nothing looks wrong, 1 with warnings.
    const kelvoran::host::SiteCheck check = kelvoran::host::CheckSite(config, site.value_or(""));
    ShowAndEnd(check.report, check.warnings == 0 ? 0 : 1);
  }
  kelvoran::host::InstallHost(std::move(config), options.words);
  if (sessions) {
    kelvoran::host::CurrentHost().notLoggedIn = std::move(loaded.notLoggedIn);
    // The tail is judged as the run will read it, with the country's letters. The calls this
    // makes are the host's, before the program's own run; the trace says so.
    kelvoran::host::TraceLine(
        "the host reads the words first, to see whether they name a "
        "station file; the run itself follows");
    kelvoran::InitCaseMapping();
    if (!kelvoran::CommandTailNamesStationFile()) {
      kelvoran::host::NameSessionsStationFile(std::move(loaded.descriptionFile));
    }
  }
  kelvoran::host::CurrentHost().output = kelvoran::host::ChooseOutputDrawing(
      options.output, ::isatty(STDOUT_FILENO) == 1, facts.utf8Locale);
  if (options.output == kelvoran::host::OutputMode::kJson) RunWithJsonReport();
  kelvoran::Run();
}
