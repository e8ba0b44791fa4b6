// The host platform's face: the process prepared, the host built from its options and the site
// file (or the defaults made from the host's working directory, PATH, executable and clock),
// the server filled from the host's login sessions when there is no site file or the site file
// asks for them, and the whole state installed at once. With the sessions, a tail that names
// no station file gets one that describes them, served by the host from memory.
#include "platform/host/host.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/host/services/audit_log.h"
#include "platform/host/services/host_config.h"
#include "platform/host/services/host_state.h"
#include "platform/host/services/host_text.h"
#include "platform/host/services/memory_drive.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/pam_login.h"
#include "platform/host/sessions/server_time.h"
#include "platform/host/sessions/sessions.h"
#include "platform/host/sessions/user_database.h"
#include "platform/host/site/site_check.h"
#include "platform/host/site/site_file.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/writes.h"
#include "platform/host/trace/trace.h"

namespace kelvoran::host {

/// What a build holds besides its outcome: the configuration and the host's words.
struct HostBuild {
  HostConfig config;
  std::vector<std::string> words;
  OutputMode output = OutputMode::kDos;
  bool utf8Locale = false;
  LoadedSessions sessions;
  SiteCheck check;  ///< --check: the report so far
};

namespace {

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

// Whether this caller may have what the options ask of the sessions: a named user's report
// from the host's sessions is root's and that user's own; the overview of the Samba server's
// sessions is root's, as smbstatus lists every user's sessions to root alone.
bool MayAskForSessions(const HostOptions& options, const SessionsChoice& choice,
                       std::string& error) {
  if (!choice.use) return true;
  const bool samba = choice.from == SessionsFrom::kSamba;
  if (options.user && !samba && !MayReadUserReport(::geteuid(), HostUserId(*options.user))) {
    const std::string user = QuotedValue(*options.user);
    error =
        "kelvoran: --user=" + user + ": only root and " + user + " may have " + user + "'s report";
    return false;
  }
  if (options.allUsers && samba && ::geteuid() != 0) {
    error =
        "kelvoran: --all-users on the Samba source is root's: smbstatus lists every user's "
        "sessions to root alone";
    return false;
  }
  return true;
}

// Reads one of the facts that take system calls, when the configuration first needs it.
void LearnHostFact(HostFacts& facts, HostFact fact) {
  switch (fact) {
    case HostFact::kWorkingDirectory:
      facts.workingDirectory = WorkingDirectory();
      break;
    case HostFact::kExecutable:
      facts.executable = ExecutablePath();
      break;
    case HostFact::kLocalNow: {
      const std::time_t now = std::time(nullptr);
      ::localtime_r(&now, &facts.localNow);
      break;
    }
  }
}

// The facts at hand; the others are learned when needed. The locale's character set was read
// once, when the process was prepared.
HostFacts GatherHostFacts() {
  HostFacts facts;
  if (const char* path = std::getenv("PATH")) facts.hostPath = path;
  facts.utf8Locale = MessagesShowUtf8();
  facts.learn = LearnHostFact;
  return facts;
}

}  // namespace

void PrepareHostProcess() {
  // One poll tells which of the three are closed (POLLNVAL), without waiting.
  std::array<pollfd, 3> standard{};
  for (int fd = 0; fd <= 2; ++fd) standard[static_cast<std::size_t>(fd)].fd = fd;
  const bool polled = ::poll(standard.data(), standard.size(), 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed = polled ? (standard[static_cast<std::size_t>(fd)].revents & POLLNVAL) != 0
                               : ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // A read-only /dev/null keeps a write to a closed standard output failing as a bad
    // handle, and keeps the program's own files off the standard descriptors.
    const int flags = fd == 2 ? O_WRONLY : O_RDONLY;
    const int opened = ::open("/dev/null", flags | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  OpenConsoleTerminal();
  InstallConsoleSignalHandlers();
  ShowMessagesInUtf8(LocaleIsUtf8());
}

void FailWithLine(const std::string& line) {
  SetAuditReason(line);
  WriteStandardError(line + "\n");
  kelvoran::EndProcess(255);
}

OutputDrawing ChooseOutputDrawing(OutputMode mode, bool outputIsTerminal, bool utf8Locale) {
  // In the JSON mode the program itself writes only the help screen, which is text there.
  if (mode == OutputMode::kText || mode == OutputMode::kJson) {
    return {OutputForm::kText, GlyphSet::kUtf8};
  }
  if (!outputIsTerminal) return {OutputForm::kBytes, GlyphSet::kUtf8};
  return {OutputForm::kTerminal, utf8Locale ? GlyphSet::kUtf8 : GlyphSet::kAscii};
}

BuiltHost BuildHost(const HostOptions& options) {
  // A word meant as a host option but typed with one dash: said once, and then read as the
  // program reads it.
  for (const std::string& hint : options.hints) WriteStandardError(hint + "\n");
  if (options.trace) StartTrace();
  BuiltHost built;
  auto build = std::make_shared<HostBuild>();
  HostFacts facts = GatherHostFacts();
  build->words = options.words;
  build->output = options.output;
  build->utf8Locale = facts.utf8Locale;
  const auto site = ChooseSiteFile(options, std::getenv(kSiteVariable));
  HostConfig& config = build->config;
  if (site) {
    TraceLine("site file \"" + EscapedForMessage(*site) + "\"" +
              (options.site ? " (--site)" : " (KELVORAN_SITE)"));
    std::string error;
    if (!LoadSiteFile(*site, facts, config, error)) {
      // A site file named by the environment is named with its variable, which the user may
      // not remember setting: "KELVORAN_SITE=nosuch.toml: cannot read the site file: ...".
      const bool fromEnvironment = !options.site;
      built.error =
          "kelvoran: " + (fromEnvironment ? std::string(kSiteVariable) + "=" : "") + error;
      return built;
    }
  } else {
    TraceLine(options.sambaSessions ? "no site file: the host's defaults and the Samba sessions"
                                    : "no site file: the host's defaults and login sessions");
    config = DefaultHostConfig(facts);
    config.sessions.use = true;  // no site file: the host's own login sessions are the server
  }
  if (std::string error; !ApplySessionOptions(options, config.sessions, error)) {
    built.error = std::move(error);
    return built;
  }
  const SambaChoice& samba = config.sessions.samba;
  if (config.sessions.use && config.sessions.from == SessionsFrom::kSamba && samba.smbdPid &&
      !options.check) {
    // A tree connect's hook: its refusal or failure goes to the system log.
    ArmAudit(
        {samba.user.value_or(""), samba.station.value_or(""), samba.share.value_or(""), {}, {}});
  }
  if (std::string error; !MayAskForSessions(options, config.sessions, error)) {
    built.error = std::move(error);
    return built;
  }
  // --check describes the sessions, so it reads them now (and tells of a source that could not
  // answer); a run reads them at its logged-on test (InstallBuiltHost).
  if (config.sessions.use && options.check) {
    SessionSource source = HostSessionSource(config.sessions);
    source.samba.everyUser = true;
    build->sessions = LoadSessions(source, config.server);
    // A source whose failure --check does not describe ends the check as it ends a run.
    if (!build->sessions.checkTellsFailure && !build->sessions.failure.empty()) {
      built.error = build->sessions.failure;
      return built;
    }
    TraceSessions(build->sessions);
    // What the source's own program said comes first.
    for (const std::string& note : build->sessions.notes) WriteStandardError(note + "\n");
  }
  if (options.check) {
    // --check: what the site file describes; the words' station files follow (FinishCheck).
    build->check =
        CheckSite(config, site.value_or(""), config.sessions.use ? &build->sessions : nullptr);
  }
  built.build = std::move(build);
  return built;
}

namespace {

// Reads the host's sessions into the installed state: the server's connections and shell
// state, why the workstation is not logged in, and the bytes of the station file that
// describes them (when the host serves it).
void ReadHostSessions(HostState& state) {
  const SessionSource source = HostSessionSource(state.config.sessions);
  LoadedSessions loaded = LoadSessions(source, state.config.server);
  TraceSessions(loaded);
  if (AuditArmed()) {
    SetAuditStations(std::move(loaded.auditUser), std::move(loaded.auditStations));
    if (!loaded.notLoggedIn.empty()) SetAuditReason(loaded.notLoggedIn);
  }
  // What the source's own program said comes first; a source that could not answer ends the
  // run with its line.
  for (const std::string& note : loaded.notes) WriteStandardError(note + "\n");
  if (!loaded.failure.empty()) FailWithLine(loaded.failure);
  state.notLoggedIn = std::move(loaded.notLoggedIn);
  if (state.memoryFile) state.memoryFile->bytes = std::move(loaded.descriptionFile);
}

}  // namespace

void BeginStationWordsCheck(BuiltHost& built) {
  HostBuild& build = *built.build;
  // The words' station files are found and read as a run finds and reads them, through the
  // installed host; the sessions' own station file is not among them. The configuration is
  // kept for the description.
  InstallHost(HostConfig(build.config), build.words, {},
              ChooseOutputDrawing(build.output, false, build.utf8Locale));
  TraceLine("the check reads the words' station files as a run would");
}

void FinishCheck(BuiltHost& built, const std::vector<StationWordFinding>& stationWords) {
  HostBuild& build = *built.build;
  DescribeStationWords(build.config, stationWords, build.check);
  EndSiteCheck(build.check);
  built.checkReport = std::move(build.check.report);
  built.checkWarned = build.check.warnings != 0;
}

bool InstallBuiltHost(BuiltHost built) {
  HostBuild& build = *built.build;
  const bool sessions = build.config.sessions.use;
  InstallHost(std::move(build.config), build.words, {},
              ChooseOutputDrawing(build.output, ::isatty(STDOUT_FILENO) == 1, build.utf8Locale));
  if (!sessions) return false;
  // The host's sessions are the shell's connections: the shell is there, and answers the
  // clock, before they are read.
  HostState& state = CurrentHost();
  state.config.server.state = server::ShellState::kLoggedOut;
  state.readSessions = ReadHostSessions;
  // The program judges the tail as the run will read it, with the country's letters. The calls
  // this makes are the host's, before the program's own run; the trace says so.
  TraceLine(
      "the host reads the words first, to see whether they name a "
      "station file; the run itself follows");
  return true;
}

void ServeSessionsStationFile() {
  // Named now and filled when the sessions are read: the lookups come after the logged-on test.
  NameSessionsStationFile({});
}

void CheckPamLogin(const BuiltHost& built) {
  PamLogin login;
  std::string fault;
  const bool read = ReadPamLogin([](const char* name) { return std::getenv(name); }, login, fault);
  // A refusal or a failure is one line in the system log, as a hook's is (written at the end).
  ArmAudit({login.user.empty() ? std::string("a login") : login.user,
            !login.rhost.empty() ? login.rhost
            : login.tty.empty()  ? std::string("?")
                                 : login.tty,
            {},
            {},
            {}});
  if (!read) FailWithLine("kelvoran: --pam: " + fault);
  EveryStationReading reading;
  const std::vector<UserStation> stations = ReadEveryHostStation(built.build->config, reading);
  if (!reading.failure.empty()) {
    std::string_view why = reading.failure;
    if (why.starts_with("kelvoran: ")) why.remove_prefix(10);
    FailWithLine("kelvoran: --pam: " + std::string(why));
  }
  const std::vector<UserStation> others = OtherStationsOfLogin(login, stations);
  TraceLine("--pam: " + std::to_string(others.size()) + " other stations of the login's user");
  if (others.empty()) kelvoran::EndProcess(0);
  SetAuditStations(login.user, PamAuditStations(others));
  std::tm local{};
  const std::time_t now = std::time(nullptr);
  ::localtime_r(&now, &local);
  const auto clock = ServerClockBytes(local);
  const DateTime today{FullYear(clock[0]), clock[1], clock[2], clock[3],
                       clock[4],           clock[5], clock[6]};
  const std::string text = PamRefusalText(login, others, today);
  std::size_t written = 0;
  WriteAllBytes(STDOUT_FILENO, text, written);
  kelvoran::EndProcess(1);
}

}  // namespace kelvoran::host
