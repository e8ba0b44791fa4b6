// What the host platform is told about the DOS view and the file server before the run: the
// drives and their host folders, current drive and directory, version, program path, PATH,
// the country upper-case table, and the emulated server. Filled from the site file (or the
// defaults) by the site-file loader; read by the host's platform services.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/server/file_server.h"

namespace kelvoran::host {

/// Whether the file server is made from the host's own login sessions, and from which file.
struct SessionsChoice {
  bool use = false;      ///< the connections are the host's login sessions
  std::string utmpPath;  ///< a utmp-format file to read; empty: logind when it runs, else utmp
};

/// The workstation as the site file (or the defaults) describes it: its DOS view and the
/// file server it is attached to.
struct HostConfig {
  DosVersionNumber version{6, 22};
  std::string program;  ///< the running program's DOS path
  char currentDrive = 'C';
  std::map<char, std::string> currentDirectory;        ///< per drive, "\" or "\WORK"
  std::string path;                                    ///< the DOS PATH value
  std::optional<std::array<std::uint8_t, 128>> upper;  ///< empty: no country information
  std::map<char, std::string> drives;                  ///< drive letter -> absolute host folder
  server::FileServer server;
  SessionsChoice sessions;  ///< when used, the server is filled from the host's sessions
  /// The host's words, PATH and names are UTF-8 (a UTF-8 locale): the program sees them in
  /// code page 437, and the DOS view names host entries by their code page 437 form.
  bool utf8Names = false;
};

/// Facts about the host that the defaults are made from, gathered by main.
struct HostFacts {
  std::string workingDirectory;  ///< absolute host path
  std::string hostPath;          ///< the host's PATH
  std::string executable;        ///< absolute host path of the running executable
  std::tm localNow{};            ///< the host's local time at start
  bool utf8Locale = false;       ///< the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG)
};

}  // namespace kelvoran::host
