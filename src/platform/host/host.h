// The host platform's face: what main needs to run the program on Linux. The host prepares
// the process, reads its own options, is built from them and the site file (or the host's
// defaults and login sessions) into one complete state or one error line, and is installed
// once; the seam's calls (platform/*.h) then reach it. Its rooms live in the folders beside this
// file (services, site, sessions, terminal, trace) and no file outside this folder includes
// theirs; this header includes the three whose declarations it uses: the host options, the
// drawing of the writes, and the record of what the program found of the words' station files,
// which the check is told. It includes no header of the program's own: main hands the host what the
// program found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/site/host_options.h"
#include "platform/host/site/station_words.h"
#include "platform/host/terminal/output_drawing.h"

namespace kelvoran::host {

/// Prepares the process for a run: descriptors 0 to 2 are made to exist (a closed one is
/// opened on /dev/null so that a write to a closed standard output still fails as a bad
/// handle), SIGPIPE is ignored, the host's lines are set to show characters beyond ASCII as
/// the locale can, the controlling terminal is opened as the console and the handlers of the
/// signals that end or stop the run are installed.
void PrepareHostProcess();

/// Writes a host line (a line feed is added) to standard error and ends the process with
/// status 255.
[[noreturn]] void FailWithLine(const std::string& line);

struct HostBuild;

/// A host built from the options, ready to be installed.
struct BuiltHost {
  std::string error;  ///< one line for standard error (without its line end); empty: built
  /// --check: what the site file describes, and whether anything looked wrong; complete after
  /// FinishCheck.
  std::string checkReport;
  bool checkWarned = false;
  /// The rest of the build, for InstallBuiltHost.
  std::shared_ptr<HostBuild> build;
};

/// Builds the host for a run (HostAction::kRun): writes the options' hints on standard error
/// (a host option typed with one dash), starts the trace when asked, loads the site file
/// (--site, else KELVORAN_SITE) or takes the defaults, and with --check describes it all, the
/// host's login sessions included when there is no site file or it asks for them. Of the host's
/// facts (working directory, PATH, executable, clock, locale) only those that the site file
/// does not give are read from the machine. A site file that cannot be loaded gives the error
/// line alone.
BuiltHost BuildHost(const HostOptions& options);

/// The drawing for an output mode: text is always UTF-8 text, and so is what the program
/// writes in the JSON mode (the help screen, and the JSON line, which that drawing leaves as it
/// is but for its line end); the DOS stream is drawn on a terminal in the locale's characters
/// and written unchanged anywhere else.
OutputDrawing ChooseOutputDrawing(OutputMode mode, bool outputIsTerminal, bool utf8Locale);

/// Begins the check of the words' station files for a host built with --check: installs it with
/// its words alone, so that the program finds and reads them as a run would.
void BeginStationWordsCheck(BuiltHost& built);

/// Ends the check: adds what the program found of the words' station files to the report, with
/// the count of its warnings (checkReport and checkWarned).
void FinishCheck(BuiltHost& built, const std::vector<StationWordFinding>& stationWords);

/// --pam: judges the login that PAM asks about (ReadPamLogin of this process's environment)
/// against the stations of the host's sessions the built host reads. Ends with 0 when it is
/// admitted; with 1 when its user is logged on at another station, after the reason on standard
/// output (which pam_exec's "stdout" hands to the login) and one notice in the system log; with
/// 255 when a value of PAM's or the sessions cannot be read, after one line on standard error
/// and one error in the system log.
[[noreturn]] void CheckPamLogin(const BuiltHost& built);

/// Installs a built host once as the platform's state: its configuration, its words and how the
/// writes are drawn (ChooseOutputDrawing for --output, standard output and the locale). True
/// when the host's sessions are the server: the program is then to judge whether the words name
/// a station file (the trace says that these calls are the host's), and one that names none is
/// to get the sessions' own (ServeSessionsStationFile). The sessions themselves (and why the
/// workstation is not logged in) are read at the run's logged-on test, its first question about
/// connections.
bool InstallBuiltHost(BuiltHost built);

/// Names the station file that describes the host's sessions as the one a run reads, served
/// from memory and filled when the sessions are read, before any lookup.
void ServeSessionsStationFile();

}  // namespace kelvoran::host
