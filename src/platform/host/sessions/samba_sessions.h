// The sessions of a Samba server as the stations of one user: which of them is the
// workstation (the user's session from the workstation's client address, or the one of the
// workstation's own smbd process), and one station for each other client address from which the
// user has a session, however many sessions come from it. Each station becomes one login
// session of the kind the host's other sources give, with its login time, its address and a
// description in words ("from 10.0.0.7: home, projects"), so that the server is filled as from
// them. Also the checks of the values a Samba hook passes on the command line. Nothing here
// reads the system: the process start times come through a function the caller gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/samba_json.h"

namespace kelvoran::host {

/// A client address as the host's sessions hold it (HostSession::address): IPv4 in the first
/// four bytes, the rest zero (an IPv4-mapped IPv6 address is held the same way), else IPv6.
using SambaAddress = std::array<std::uint8_t, 16>;

/// Who the workstation is, from the command line.
struct SambaQuery {
  std::string user;                     ///< the user's name; compared without case
  SambaAddress station{};               ///< the workstation's client address (%I)
  std::optional<std::int32_t> smbdPid;  ///< the workstation's own smbd process (%d), if named
  /// The user's id: when given, a session is the user's when it carries this id (whatever its
  /// name), as smbstatus --user chooses sessions.
  std::optional<std::int64_t> uid;
};

/// Where in a cluster the stations are chosen; empty outside a cluster.
struct SambaClusterPlace {
  /// This node's number (CTDB's pnn): the workstation's own smbd process is one of this
  /// node's, since process ids repeat across the nodes.
  std::uint32_t node = 0;
  /// Whether the descriptions say at which node each station is connected (a cluster of more
  /// than one node).
  bool describeNodes = false;
};

/// The local start of an smbd process; false when it cannot be found.
using ProcessStartLookup = std::function<bool(std::int32_t pid, SambaTime& start)>;

/// One station of the user: all the user's sessions from one client address.
struct SambaStation {
  /// The station as a login session of the host: the user's name as Samba holds it (in the
  /// workstation's session; every station of the user carries the same), the client address,
  /// the login time (`start`); no terminal and no host name.
  HostSession session;
  std::string description;  ///< "from 10.0.0.7" or "from 10.0.0.7: home, projects"
  SambaTime loginTime;      ///< the login time in local wall-clock time
  /// The cluster node of its earliest session (as `session.clusterNode`); empty outside a
  /// cluster.
  std::optional<std::uint32_t> clusterNode;
  /// The user's sessions from this address, the earliest first, with their smbd processes and
  /// cluster nodes as smbstatus gave them.
  std::vector<SambaSession> sessions;
  std::int64_t uid = -1;  ///< the user id of its first session that has one; -1 when none has
  /// When the station came: the start of the smbd process of its earliest session (smbstatus
  /// gives a session no time of its own, and lists a tree connect while its hook still runs, so
  /// that a tree connect does not tell who was admitted), or for a process of another cluster
  /// node the login time; with that session's process and id, which order two stations that
  /// came in the same instant the same way in every run.
  SambaTime began;
  std::int32_t beganPid = 0;
  std::string beganSessionId;
};

/// Whether station `a` came before station `b`: by `began`, then by process, then by session.
/// Two different stations are always ordered, one before the other.
bool CameBefore(const SambaStation& a, const SambaStation& b);

/// The user's stations, in order of their login times (then of their addresses).
struct SambaStations {
  std::vector<SambaStation> stations;
  /// The workstation's own station; empty when no session is the workstation's.
  std::optional<std::size_t> own;
};

/// The user's stations among the server's sessions, one for each client address by the rule of
/// every source (OneStationPerMachine). A session belongs to the user when it carries the
/// query's user id, or without one when its name equals the query's without regard to ASCII
/// case (a "DOMAIN\user" name is compared
/// whole); its address is that of its transport address (`hostname`), else of its
/// `remote_machine`; a session with neither is no station's. The workstation is the station of
/// the query's address when a session of it is the user's and, with a process named, is the
/// session of that process (in a cluster, on this node). A station's login time is the earliest
/// `connected_at` of its sessions' tree connects; a session with none counts from the start of its
/// smbd process
/// (`processStart`), or from `now` when that is unknown.
SambaStations ChooseSambaStations(const SambaStatus& status, const SambaQuery& query,
                                  const ProcessStartLookup& processStart, const SambaTime& now,
                                  const std::optional<SambaClusterPlace>& cluster = {});

/// A station's description: "from " and its address (dotted IPv4, the usual IPv6 text), with
/// its cluster node when one is given (" (node 1)"), then ": " and the shares its sessions use
/// (without IPC$, each name once without regard to case, in byte order of their upper-case
/// forms) as many as fit whole in 60 characters, each joined by ", ". Every byte of a share's
/// name outside printable ASCII is shown as '?'.
std::string SambaStationDescription(const SambaAddress& address,
                                    const std::vector<std::string>& shares,
                                    std::optional<std::uint32_t> node = {});

/// The cluster node of a session: its server_id.vnn, or empty when the output gives none or
/// the server is not clustered (kSambaNoClusterNode).
std::optional<std::uint32_t> ClusterNodeOf(const SambaSession& session);

/// The client address of a session: from its transport address ("ipv4:10.0.0.7:45773",
/// "ipv6:fd00::7:52768") when that can be read, else from its `remote_machine` text. False
/// when neither holds an address.
bool SambaSessionAddress(const SambaSession& session, SambaAddress& address);

/// A client address as text: IPv4 dotted ("10.0.0.7"), IPv4-mapped IPv6 held as IPv4, IPv6
/// ("fd00::7") with an optional zone ("%eth0": 1 to 15 printable characters) that is read
/// past. False for any other text, and for a text longer than any address.
bool ParseSambaAddress(std::string_view text, SambaAddress& address);

/// Whether two user names are one user's as Samba compares them: equal without regard to
/// ASCII case.
bool SameSambaUser(std::string_view a, std::string_view b);

/// A name as Samba writes it into a command line (%u, %U): each of ' " ; $ % ` CR and LF as
/// '_', so that `o'brien` arrives as `o_brien`.
std::string SambaCommandLineName(std::string_view name);

/// The most bytes of a user name on the command line.
inline constexpr std::size_t kMostSambaUserBytes = 255;
/// Whether a user name from the command line can be one: 1 to 255 bytes, none of them a
/// control byte (00h to 1Fh, 7Fh) and no C1 control (U+0080 to U+009F) in UTF-8.
bool ValidSambaUser(std::string_view user);
/// A process id from the command line: decimal digits only, 1 to 2147483647. False otherwise.
bool ParseSambaPid(std::string_view text, std::int32_t& pid);

}  // namespace kelvoran::host
