// The local Samba server as a source of sessions: smbstatus asked for the user's sessions and tree
// connects (never the open files; at a tree connect the sessions as text, and the tree connects
// only when the sessions do not decide), their output read, the user's stations chosen, and when
// the workstation is not among them, whether an smbd runs at all. At a tree connect (the hook names
// the smbd process) the workstation is the session that process holds from the workstation's
// address, and the user is that session's own: when --user names another account (Samba writes some
// letters of a name as '_', a share may force another user), every session is listed once to find
// it. A guest's or an anonymous session is nobody's: it is its own station alone. Of the user's
// other stations only those that came before the workstation count at a tree connect, so that a
// refused machine blocks nobody. In a CTDB cluster (the sessions carry their nodes), CTDB is asked
// beside smbstatus which node this is and whether every node's sessions can be seen. Each way it
// can fail is one line that names the cause; smbstatus's own lines on standard error are passed on,
// escaped. What it read is kept for --check and the trace, with each session's smbd process and
// cluster node.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/samba_cluster.h"
#include "platform/host/sessions/samba_json.h"
#include "platform/host/sessions/samba_sessions.h"
#include "platform/host/sessions/samba_status.h"

namespace kelvoran::host {

/// Runs smbstatus (RunSmbstatus on the host).
using SmbstatusRunner = std::function<SmbstatusRun(const SmbstatusCommand& command)>;
/// Whether an smbd runs for a configuration file (SmbdRunsFor on the host).
using SmbdCheck = std::function<bool(const std::string& configuration)>;
/// Starts asking CTDB for its node status (AskCtdb on the host).
using CtdbAsker = std::function<CtdbAnswer(const CtdbCommand& command)>;
/// The user id of Samba's guest account for a configuration (SambaGuestUid on the host): true
/// with the id, or false with the line that says why it is not known.
using GuestUidLookup =
    std::function<bool(const std::string& smbConf, std::int64_t& uid, std::string& failure)>;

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
  CtdbAsker askCtdb;                ///< empty: AskCtdb
  GuestUidLookup guestUid;          ///< empty: SambaGuestUid
  /// The user id of an account name (HostUserId on the host).
  std::function<std::optional<std::uint32_t>(std::string_view name)> userId;
  /// The account name of a user id, empty when none (HostUserName on the host).
  std::function<std::string(std::uint32_t uid)> userName;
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
  CtdbCommand ctdbCommand;             ///< how CTDB was asked
  /// In a cluster whose every node's sessions are seen: this node and the number of nodes.
  std::optional<SambaCluster> cluster;
  /// In a cluster that cannot be seen whole: why (the line). The run then fails with it; --check
  /// tells of it.
  std::string clusterFailure;
  std::string failure;             ///< why smbstatus gave no answer (the line); empty when it did
  std::string notLoggedIn;         ///< what was looked for when no station is the workstation's
  std::vector<std::string> notes;  ///< smbstatus's other lines on standard error, escaped
  std::vector<SmbstatusCommand> runs;  ///< each run of smbstatus, in the order they started
  /// At a tree connect: the workstation's session, as smbstatus listed it.
  std::optional<SambaSession> ownSession;
  /// The workstation's session is a guest's or anonymous: nobody's, so no other station counts.
  bool guest = false;
  /// At a tree connect: the user's other stations that came after the workstation (refused
  /// machines that keep their sessions), which do not count.
  std::size_t laterStations = 0;
};

/// Reads the Samba server's sessions. With --user and --station, that user's stations and the
/// workstation among them; with --user alone, that user's stations, the latest of them the
/// workstation; with everyUser, every user's stations (the workstation among them
/// when it is named). When no station is the workstation's and no smbd runs for the
/// configuration, that is the failure; otherwise `notLoggedIn` says what was looked for.
SambaReading ReadSambaSessions(const SambaSource& source);

/// The line that says what was looked for when no session is the workstation's: "kelvoran:
/// smbstatus lists no session of USER from ADDRESS" (without " from ADDRESS" when no station
/// is named), with " in smbd process PID" when a process
/// was named, and " on node N" in a cluster.
std::string SambaNotLoggedInLine(const SambaChoice& choice, std::optional<std::uint32_t> node = {});

/// The Samba source's reading among what a load kept of it (SourceReading::seen,
/// LoadedSessions::seen); an empty reading when the load was another source's.
const SambaReading& SambaSeen(const std::any& seen);

}  // namespace kelvoran::host
