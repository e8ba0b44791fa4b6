// The state of the host platform for one process: the DOS view and file server the site file
// (or the defaults) describe, the command words, the file the host serves from memory, the
// files the program holds open, the line that says why the workstation is not logged in, the
// outcome of the last failed write to standard output and how the writes are drawn. The services of
// this room read it; the face installs it once before the run.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/dos_services.h"
#include "platform/host/services/host_config.h"
#include "platform/host/terminal/output_drawing.h"

namespace kelvoran::host {

/// Attribute bit of a file not yet backed up; every regular file of the host shows it.
inline constexpr std::uint8_t kAttributeArchive = 0x20;

/// What is known about the last write to standard output that failed.
struct WriteFailure {
  bool failed = false;
  int error = 0;            ///< the host's errno; 0 for a short count
  std::size_t written = 0;  ///< bytes that reached standard output (short count)
  std::size_t asked = 0;
};

/// A file the host serves from memory, on a drive of its own.
struct MemoryFile {
  std::string name;   ///< its name on that drive's root ("SESSIONS.DAT")
  std::string bytes;  ///< its contents
};

/// A DOS name that the DOS view resolved, and the host path it led to.
struct ResolvedName {
  std::string dosName;  ///< as the program gave it, up to a NUL
  std::string hostPath;
};

/// The host platform's whole state for the process.
struct HostState {
  HostConfig config;
  std::vector<std::string> words;        ///< the command tail split into words
  std::optional<MemoryFile> memoryFile;  ///< the one file of the host's own drive, if any
  /// Host descriptors the program opened (a handle is one), with where each one's name led.
  std::map<int, NameFinding> openFiles;
  /// The last name the DOS view resolved: a name tested and opened again (the station file, at
  /// its existence test and at every lookup) is found once, and again only when its host path
  /// no longer leads to anything.
  std::optional<ResolvedName> lastResolved;
  std::string notLoggedIn;  ///< why no session is the workstation's; empty: none
  /// Reads the host's login sessions into this state (the server's connections and shell
  /// state, `notLoggedIn`, the memory file's bytes) when the run first asks the shell about
  /// connections (its logged-on test), and not before: a run that ends sooner (the help screen,
  /// a refused station file name) never reads them. Empty once read, and when the server is the
  /// site file's.
  std::function<void(HostState&)> readSessions;
  WriteFailure writeFailure;
  OutputDrawing output;  ///< how the program's writes reach standard output
};

/// Makes `config` and the program's host words the platform's state, with the line that says
/// why the workstation is not logged in and the drawing of the writes; files left open by an
/// earlier state are closed. With the configuration's `utf8Names` each word is converted from
/// UTF-8 to code page 437 (DosTextOfUtf8) before the tail is split. The server keeps no log of
/// calls.
void InstallHost(HostConfig config, const std::vector<std::string>& hostWords,
                 std::string notLoggedIn = {}, OutputDrawing output = {});

/// The installed state (an empty configuration with no drives before InstallHost).
HostState& CurrentHost();

/// Reads the host's login sessions now if they are still to be read (readSessions).
void ReadPendingSessions();

/// Writes the installed line that says why the workstation is not logged in to standard error,
/// once, while the server has no logged-in workstation; nothing when there is no such line.
void TellWhyNotLoggedIn();

/// Maps the host's errno of a failed file operation to a DOS error code.
DosError DosErrorOf(int error);

}  // namespace kelvoran::host
