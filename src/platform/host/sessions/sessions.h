// The host's own login sessions as the file server: every session of the host (from
// systemd-logind when it runs, else from a utmp-format file) becomes one connection of the
// emulated server, the user's login name its object name, the session's start its login time,
// the remote address or the terminal name its network address. The sessions of one user at one
// machine are one station, one connection (OneStationPerMachine); a multiplexer's pane is none.
// The session this process belongs to (logind), else the one on its controlling terminal, is
// the workstation's own connection, of the user the process runs as; with none, the workstation
// is not logged in, and the host can say what it looked for and why. The workstation's user's
// stations come first, so that no other user's sessions can push them out of the table. Each
// station's address is also described in words ("pts/3", "from 10.0.0.7: pts/1") as the lines
// of a station description file. Reading the sources and mapping the sessions are separate
// steps, so that each can be tested on its own with fixture files and injected checks.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/samba_source.h"
#include "platform/host/sessions/server_time.h"
#include "platform/server/file_server.h"

namespace kelvoran::host {

/// Where the sessions are read from.
enum class SessionKind : std::uint8_t { kUtmp, kLogind, kSamba };

/// Tells whether a process with this id exists.
using ProcessCheck = std::function<bool(std::int32_t pid)>;
/// Finds the user id of a login name; false when there is no such user.
using UserLookup = std::function<bool(const std::string& name, std::uint32_t& uid)>;

/// What to read and how to check it.
struct SessionSource {
  SessionKind kind = SessionKind::kUtmp;
  std::string utmpPath;             ///< for kUtmp; empty: the system's utmp file
  std::string controllingTerminal;  ///< this process's terminal ("pts/3"); empty when none
  /// For kLogind: the id of the session this process belongs to; empty when it belongs to none.
  std::string processSession;
  /// The user this process runs as, whose workstation it is; empty: the user of the
  /// workstation's own session.
  std::string processUser;
  std::optional<std::uint32_t> processUid;  ///< that user's id, where known
  /// --user: the user whose report it is, as from the latest of their sessions (then also
  /// `processUser`); neither the terminal nor logind's session of this process is asked.
  std::optional<std::string> user;
  ProcessCheck processExists;  ///< empty: the host's own check of the process table
  UserLookup findUser;         ///< empty: the host's user database
  SambaSource samba;           ///< for kSamba
};

/// A utmp entry that a load asked about: its user, its terminal and whether its login process
/// lives.
struct UtmpEntrySeen {
  std::string user;
  std::string terminal;
  bool lives = false;
};

/// The most utmp entries a load keeps a record of (LoadedSessions::entriesSeen).
inline constexpr std::size_t kMostEntriesSeen = 1024;
/// The most sessions of one user that a load reads: logind's own bound on the sessions it
/// keeps (its SessionsMax), far more than any user's stations.
inline constexpr std::size_t kMostUserSessions = 8192;

/// The most sessions of the host's sources that are read when every one of them matters (the
/// overview); a host that lists more cannot be read whole.
inline constexpr std::size_t kMostOverviewSessions = 100000;

/// What the loaded sessions give the host besides the server's tables.
struct LoadedSessions {
  /// When the source could not answer (the Samba source's smbstatus, logind's library or bus):
  /// one line for standard error that names the cause; the run ends with it. Empty when the source
  /// answered.
  std::string failure;
  /// Lines for standard error that the source's program wrote (escaped, without line ends),
  /// passed on before anything else.
  std::vector<std::string> notes;
  /// For the Samba source: what it read and found, for --check and the trace.
  SambaReading samba;
  /// A station description file (LA.DAT columns, CR LF) with one line for each address of the
  /// connections, the first connection of an address describing it (SessionDescription).
  std::string descriptionFile;
  /// When no session is the workstation's: one line for standard error (without its line end)
  /// saying what was looked for. Empty when the workstation's own session was found.
  std::string notLoggedIn;
  /// From a utmp file: the first kMostEntriesSeen entries whose login process was checked, in
  /// file order, and how many more were checked.
  std::vector<UtmpEntrySeen> entriesSeen;
  std::size_t entriesNotKept = 0;
};

/// Fills the server from the sessions: the connection table, the shell state and the own
/// connection; the clock is left as it is. The workstation's own session is, for the host's
/// sessions, the latest session of the named user (`user`), else the session this process
/// belongs to (`processSession`, from logind), else the
/// first one on its controlling terminal (in a multiplexer's pane, the login the pane was
/// started from: LoginOfPane); for the Samba source, the station ReadSambaSessions found. Panes
/// are never connections. The workstation's user is `processUser` (the own session's user when
/// that is empty): run by another user than the own session's (`su`), the workstation is that
/// user's station at the own session's machine. The sessions become stations
/// (OneStationPerMachine), the workstation's user's first; past 255 stations, those of other
/// users are left out first (the workstation's own is always kept), and a note says so. A utmp
/// file or logind that cannot be read gives no sessions, so the workstation is not logged in;
/// the Samba source's smbstatus, or logind's library, that cannot answer gives no sessions and
/// the `failure` line.
LoadedSessions LoadSessions(const SessionSource& source, server::FileServer& server);

/// A session's address in words: "from 10.0.0.7" or "from laptop.example.org (10.0.0.7)" for a
/// remote session with an address, "from laptop.example.org" for one with only a name, else
/// its terminal name ("tty1", "pts/3"), or "no terminal"; in code page 437, '?' for what it
/// cannot write (PrintableDescription), and cut at 60 characters.
std::string SessionDescription(const HostSession& session);
/// The line of a station description file for one connection's address: the network's 8
/// hexadecimal digits, two blanks, the node's 12, one blank, the description, CR LF.
std::string StationLineOf(const server::Connection& connection, std::string_view description);

/// Whether a utmp record's host field is one that a terminal multiplexer writes for a pane or a
/// window: tmux's "tmux(PID).%N", or screen's "HOST:S.N" (HOST the host field of the terminal
/// screen was started on, or ":pts/N" for one without).
bool IsMultiplexerPane(std::string_view host);
/// The login session a multiplexer's pane (`sessions[pane]`, a record with `multiplexer`) was
/// started from, where its record tells: a screen window's names the terminal it was started
/// on (":pts/N:S.M": the first login of the pane's user on pts/N, else a local session of the
/// pane's user on pts/N since the pane's start) or the address its login came from
/// ("10.0.0.7:S.M": a remote session of the pane's user from there, since the pane's start).
/// Such a made session is added to `sessions`. Empty for a tmux pane, whose record names only
/// its server, and for a pane started in another pane.
std::optional<std::size_t> LoginOfPane(std::vector<HostSession>& sessions, std::size_t pane);

/// The source to read for a choice made by the site file or the defaults: the kind that
/// ChooseHostSessionKind takes, the file, this process's controlling terminal and, with logind,
/// its session (LogindSessionOfProcess), and the host's own process and user checks.
SessionSource HostSessionSource(const SessionsChoice& choice);

/// A named utmp file is always read; otherwise logind when it runs, else the system's utmp.
SessionKind ChooseSessionKind(const SessionsChoice& choice, bool logindRunning);

/// The kind of source this host reads for a choice, and what it was chosen by.
struct HostSessionKind {
  SessionKind kind = SessionKind::kUtmp;
  bool logindRuns = false;  ///< logind runs here (LogindRunsUnder "/run"), readable or not
};
/// The choice on this host: ChooseSessionKind with logind taken as running when it runs here.
HostSessionKind ChooseHostSessionKind(const SessionsChoice& choice);
/// Whether logind runs by the state it keeps under a run-time folder ("/run" on the host): the
/// system was booted with systemd (systemd/system is a folder) and logind keeps its seats
/// there (systemd/seats is a folder).
bool LogindRunsUnder(const std::string& runFolder);

/// Whether the login process of a utmp entry lives, by `processExists`, or by the host's own
/// check of the process table when that is empty.
bool LoginProcessLives(const ProcessCheck& processExists, std::int32_t pid);
/// Told of each utmp entry whose login process was checked: the entry (user and terminal) and
/// whether the process lives.
using EntryCheck = std::function<void(const HostSession& entry, bool lives)>;
/// The login sessions of a utmp-format file, in file order: only USER_PROCESS entries with a
/// user name and a live process (LoginProcessLives, asked once for each entry that is otherwise
/// kept, in file order, and each answer told to `checked` when it is given); the host field is
/// the host's name only for an entry with an address that does not hold the number itself. A
/// missing file, or one that is not a readable regular file, gives none. Only the first `most`
/// sessions of other users than `ownUser` are kept, and after them the first one on
/// `ownTerminal` (when it is not empty); of `ownUser` (when it is not empty) the first
/// kMostUserSessions, wherever they are. So a file of any length is read in bounded memory, and
/// no other user's sessions push the user's out. A record a multiplexer wrote for a pane is
/// kept as such (HostSession::multiplexer).
std::vector<HostSession> ReadUtmpSessions(
    const std::string& path, const ProcessCheck& processExists, std::string_view ownTerminal = {},
    std::size_t most = SIZE_MAX, const EntryCheck& checked = {}, std::string_view ownUser = {});
/// The fields of one of logind's sessions as sd-login and logind's bus give them.
struct LogindSessionFields {
  std::string id;            ///< logind's id of the session ("3", "c2")
  std::string sessionClass;  ///< "user", "user-early", "greeter", ...
  std::string state;         ///< "online", "active", "closing"
  std::uint32_t uid = 0;
  std::string user;        ///< the login name; empty when it is not known
  std::string tty;         ///< the terminal, with or without "/dev/"; empty for none
  std::string remoteHost;  ///< for a remote session, its host (a number or a name); else empty
  std::optional<std::uint64_t> startMicros;  ///< microseconds since the epoch
};
/// The session that the fields describe: none unless it is a user's login (IsUserSessionClass)
/// that is online or active, with a session id and a login name. The terminal loses "/dev/";
/// a remote host that is a number gives the address, any other its name (its first 256
/// bytes).
std::optional<HostSession> LogindSessionOfFields(const LogindSessionFields& fields);
/// Whether a name is one of logind's session ids: 1 to 255 ASCII letters and digits.
bool IsLogindSessionId(std::string_view id);
/// What reading logind's sessions gave.
struct LogindReading {
  std::vector<HostSession> sessions;
  /// When libsystemd cannot be loaded, lacks a call, or a question to sd-login or logind's bus
  /// fails (for any reason but a session's end): the one line for standard error that says so,
  /// and no sessions.
  std::string failure;
};
/// The host's logind sessions through sd-login (libsystemd, loaded at the first use), in
/// logind's order: the user from sd_session_get_username where the library has it, else the
/// name service's name of the user id; the start from sd_session_get_start_time where the
/// library has it, else the session's Timestamp property on logind's bus. Only the first
/// `most` sessions of other users than `ownUid` are kept, and after them the one with the id
/// `ownId` (when it is not empty); of `ownUid` (when given) the first kMostUserSessions,
/// wherever they are, so that no other user's sessions push the user's out. A session that
/// ends while it is read is passed over.
LogindReading ReadLogindSessions(std::string_view ownId = {}, std::size_t most = SIZE_MAX,
                                 std::optional<std::uint32_t> ownUid = {});
/// The id of logind's session that this process belongs to (sd_pid_get_session: so also
/// without a terminal, or in a multiplexer's pane inside a login); empty when it belongs to
/// none or libsystemd cannot be loaded.
std::string LogindSessionOfProcess();
/// Whether logind's class of a session makes it a user's login: "user", or one of its variants
/// ("user-early" for root's logins, "user-light", "user-early-light", "user-incomplete");
/// never a greeter, lock screen, background or manager session.
bool IsUserSessionClass(std::string_view sessionClass);
/// The address of a numeric remote host ("10.0.0.7", "2001:db8::1") as utmp holds it; all
/// zero for a host name, which is never looked up.
std::array<std::uint8_t, 16> AddressOfRemoteHost(const std::string& host);

/// The connection of one session: its number, the login name as its bindery name (its code page
/// 437 form when a request can carry it, else a short form of its own: ObjectNameOfLogin) and
/// as the host wrote it (`loginName`, its first 255 bytes), type 1, the object id, the login
/// time in local time, and the address as described above.
server::Connection ConnectionOfSession(const HostSession& session, std::uint8_t number,
                                       std::uint32_t objectId);
/// The object id of a login name: the user id (by `findUser`, or by the host's name service
/// when that is empty) plus one, or for an unknown user (or one whose id plus one would be 0) a
/// nonzero value made from the name.
std::uint32_t ObjectIdOfUser(const std::string& user, const UserLookup& findUser);
/// The object id of a user whose id is known (ObjectIdOfUser without the lookup); with no id,
/// the value made from the name.
std::uint32_t ObjectIdOfUserId(const std::string& user, std::optional<std::uint32_t> uid);
/// The name of the system's utmp file, which a source without a file of its own reads.
std::string SystemUtmpPath();
/// The utmp file that a source or a choice with this file name reads: the name itself, or
/// SystemUtmpPath when it is empty.
std::string UtmpFileOf(const std::string& utmpPath);
/// Why a utmp file gives no sessions before any of its records is read: "does not exist", "is
/// not a regular file" or "cannot be read (the system's reason)"; empty for a readable regular
/// file.
std::string UtmpFileProblem(const std::string& file);

/// The name of this process's controlling terminal without "/dev/" ("pts/3", "tty1"), or
/// empty when it has none or its name cannot be found.
std::string ControllingTerminalName();
/// The terminal device number (tty_nr) in a line of /proc/<pid>/stat; 0 when there is none or
/// the line cannot be read.
std::uint32_t TerminalNumberOfStatLine(std::string_view statLine);
/// The name of a terminal by its device number for the kernel's fixed numbering: "pts/N" and
/// "ttyN", "ttySN"; empty for any other device.
std::string TerminalNameOfDevice(std::uint32_t deviceNumber);

}  // namespace kelvoran::host
