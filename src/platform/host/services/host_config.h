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

/// Which sessions make the file server when they are not the site file's own connections.
enum class SessionsFrom : std::uint8_t {
  kHost,   ///< the host's own login sessions (utmp, logind)
  kSamba,  ///< the sessions of the local Samba server
};

/// The Samba source's settings: the site file's keys and the host options (which win), and
/// who the workstation is (the host options alone). The values are checked when they are read.
struct SambaChoice {
  std::string smbConf;              ///< the configuration smbstatus reads; empty: its own default
  std::string smbstatus;            ///< the program, an absolute path; empty: /usr/bin/smbstatus
  std::optional<std::string> user;  ///< --user: whose stations are looked for
  std::optional<std::string> station;   ///< --station: the workstation's client address
  std::optional<std::int32_t> smbdPid;  ///< --smbd-pid: the workstation's own smbd process
  std::optional<std::string> share;     ///< --share: the share connected to
  /// In a CTDB cluster: the ctdb program, an absolute path; empty: /usr/bin/ctdb.
  std::string ctdb;
  /// In a CTDB cluster: ctdbd's socket; empty: /run/ctdb/ctdbd.socket.
  std::string ctdbdSocket;
};

/// Whether the file server is made from sessions rather than the site file's connections:
/// the host's own login sessions (and from which file), or the local Samba server's.
struct SessionsChoice {
  bool use = false;      ///< the connections are sessions
  std::string utmpPath;  ///< a utmp-format file to read; empty: logind when it runs, else utmp
  SessionsFrom from = SessionsFrom::kHost;
  SambaChoice samba{};  ///< for kSamba
  /// --user, on every source: the user whose report it is, as from a station of theirs.
  std::optional<std::string> user{};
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

/// The facts of the host that take system calls to learn, as bits of HostFacts::learned.
enum class HostFact : std::uint8_t { kWorkingDirectory = 1, kExecutable = 2, kLocalNow = 4 };

/// Facts about the host that the defaults are made from, for what the site file does not give.
struct HostFacts {
  std::string workingDirectory;  ///< absolute host path
  std::string hostPath;          ///< the host's PATH
  std::string executable;        ///< absolute host path of the running executable
  std::tm localNow{};            ///< the host's local time at start
  bool utf8Locale = false;       ///< the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG)
  /// Learns one of the facts that take system calls into these facts, the first time it is
  /// needed (Knowing), so that a fact the site file gives is never read from the machine.
  /// Null: every fact stands as given.
  void (*learn)(HostFacts& facts, HostFact fact) = nullptr;
  std::uint8_t learned = 0;  ///< the HostFact bits learned so far
};

/// The facts, with `fact` learned first when it is still to be learned.
inline const HostFacts& Knowing(HostFacts& facts, HostFact fact) {
  const auto bit = static_cast<std::uint8_t>(fact);
  if (facts.learn != nullptr && (facts.learned & bit) == 0) {
    facts.learn(facts, fact);
    facts.learned = static_cast<std::uint8_t>(facts.learned | bit);
  }
  return facts;
}

}  // namespace kelvoran::host
