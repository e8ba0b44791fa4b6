// The local Samba server as a source of sessions: smbstatus run once, its output read, the
// user's stations chosen, and when the workstation is not among them, whether an smbd runs at
// all. Each way it can fail is one line that names the cause; smbstatus's own lines on
// standard error are passed on, escaped. What it read is kept for --check and the trace,
// with each session's smbd process and cluster node.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/samba_json.h"
#include "platform/host/sessions/samba_sessions.h"
#include "platform/host/sessions/samba_status.h"

namespace kelvoran::host {

/// Runs smbstatus (RunSmbstatus on the host).
using SmbstatusRunner = std::function<SmbstatusRun(const SmbstatusCommand& command)>;
/// Whether an smbd runs for a configuration file (SmbdRunsFor on the host).
using SmbdCheck = std::function<bool(const std::string& configuration)>;

/// What to read and how.
struct SambaSource {
  SambaChoice choice;
  std::optional<std::string> tz;  ///< the caller's TZ, passed on to smbstatus
  bool asRoot = false;            ///< whether this run is root
  /// --check: the stations of every user that smbstatus lists, not only --user's.
  bool everyUser = false;
  SambaTime now;                    ///< the run's local time
  SmbstatusRunner runSmbstatus;     ///< empty: RunSmbstatus
  SmbdCheck smbdRuns;               ///< empty: SmbdRunsFor on the process table
  ProcessStartLookup processStart;  ///< empty: ProcessStartOf on the process table
};

/// One user's sessions as smbstatus listed them, for --check: each address with how many
/// sessions come from it.
struct SambaUserSeen {
  std::string user;
  std::vector<std::pair<std::string, std::size_t>> addresses;
};

/// What the Samba source read and found.
struct SambaReading {
  SmbstatusCommand command;   ///< as it was run
  std::string configuration;  ///< the configuration file smbstatus read
  bool answered = false;      ///< smbstatus gave a list of the expected shape
  /// Whether an smbd runs for the configuration; asked only when a list came and it matters
  /// (no session is the workstation's, or --check), and known without asking when a session
  /// is listed.
  std::optional<bool> smbdRuns;
  std::size_t sessionCount = 0;        ///< the sessions listed, of every user
  std::vector<SambaUserSeen> users;    ///< each user's sessions, in order of their names
  std::vector<SambaStation> stations;  ///< the stations that become connections, in order
  std::optional<std::size_t> own;      ///< the workstation's station
  std::string failure;             ///< why smbstatus gave no answer (the line); empty when it did
  std::string notLoggedIn;         ///< what was looked for when no station is the workstation's
  std::vector<std::string> notes;  ///< smbstatus's other lines on standard error, escaped
};

/// Reads the Samba server's sessions. With --user and --station, that user's stations and the
/// workstation among them; with everyUser, every user's stations (the workstation among them
/// when it is named). When no station is the workstation's and no smbd runs for the
/// configuration, that is the failure; otherwise `notLoggedIn` says what was looked for.
SambaReading ReadSambaSessions(const SambaSource& source);

/// The line that says what was looked for when no session is the workstation's: "kelvoran:
/// smbstatus lists no session of USER from ADDRESS", with " in smbd process PID" when a process
/// was named.
std::string SambaNotLoggedInLine(const SambaChoice& choice);

}  // namespace kelvoran::host
