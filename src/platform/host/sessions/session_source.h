// A source of login sessions (utmp, logind, the Samba server with its cluster) behind one small
// interface: its name, whether a choice and the host's facts choose it, the reading of its
// sessions as stations, its --trace lines and its --check lines, and its overview of every
// user's stations. Each source lives in a file of its own (utmp_source.cpp,
// logind_source.cpp, samba_source.cpp); the mapping of stations to the server's connections
// that every source shares lives in sessions.cpp, and so does the one choice of a source
// (ChooseSource, from the table of every source).
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/samba_source.h"
#include "platform/logins.h"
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

/// One station as a source gives it, before it becomes a connection: the station as one
/// session, its description (a station file's words) and its terminals.
struct StationRow {
  HostSession session;
  std::string description;
  std::vector<std::string> terminals;
};

/// One line of --check's report: a plain line, or a warning ("warning: " and counted).
struct CheckLine {
  std::string text;
  bool warning = false;
};

/// What a source read: its stations, the workstation among them, and what it has to say.
struct SourceReading {
  std::vector<StationRow> rows;    ///< the stations, in the source's order
  std::optional<std::size_t> own;  ///< the workstation's station; empty when none is
  /// Whether the workstation's user's stations go first (ConnectionOrder); a source that reads
  /// the user's stations apart from the others' keeps its own order.
  bool usersFirst = true;
  /// When the source could not answer: the one line for standard error that names the cause.
  std::string failure;
  /// Lines for standard error that the source's program wrote, passed on before anything else.
  std::vector<std::string> notes;
  /// When no station is the workstation's: the line that says what was looked for.
  std::string notLoggedIn;
  /// For the system log's line of a hook's run: the workstation's user as the source names
  /// them, and each other station in words ("10.0.0.7 since 2027-01-04 09:05:41").
  std::string auditUser;
  std::vector<std::string> auditStations;
  /// What only the source knows (the Samba source's SambaReading, the utmp entries it
  /// checked), for its own trace and check lines; the shared code never looks inside.
  std::any seen;
};

/// What an overview read of the host.
struct EveryStationReading {
  std::string where;    ///< what was read, for the trace ("utmp file /run/utmp", ...)
  std::string failure;  ///< why the sessions cannot be read (one line); empty when they were
  /// Lines for standard error that the source's program wrote (smbstatus), escaped.
  std::vector<std::string> notes;
  std::size_t sessions = 0;  ///< the sessions read
};

/// The facts of the host that choose a source besides the choice itself.
struct SourceFacts {
  bool logindRuns = false;  ///< logind runs here (LogindRunsUnder "/run"), readable or not
};

/// One source of sessions. Each is a constant of its own file; ChooseSource picks one.
struct SourceInterface {
  SessionKind kind = SessionKind::kUtmp;
  std::string_view name;  ///< "utmp", "logind", "samba"
  /// Whether this source is the one for the choice on a host with these facts (the first in
  /// the table of sources that says so is taken).
  bool (*chosen)(const SessionsChoice& choice, const SourceFacts& facts) = nullptr;
  /// Reads the sessions as stations, with the workstation among them and each line to say.
  SourceReading (*read)(const SessionSource& source) = nullptr;
  /// The --trace lines of a reading, once the stations are the server's connections.
  std::vector<std::string> (*traceLines)(const SessionSource& source, const SourceReading& reading,
                                         const server::FileServer& server) = nullptr;
  /// The --check lines of a reading, before the line of the workstation's absence.
  std::vector<CheckLine> (*checkLines)(const SessionSource& source,
                                       const SourceReading& reading) = nullptr;
  /// Every user's stations, read whole within kMostOverviewSessions (the overview, --pam).
  std::vector<UserStation> (*everyStation)(const SessionSource& source,
                                           EveryStationReading& reading) = nullptr;
  /// Whether --check describes a failure of this source (and goes on) rather than ending with
  /// it as a run does.
  bool checkTellsFailure = false;
};

/// The sources, each in its own file.
extern const SourceInterface kUtmpSource;
extern const SourceInterface kLogindSource;
extern const SourceInterface kSambaSource;

/// The one choice of a source: the Samba server's sessions when the choice names them; of the
/// host's own, a named utmp file is always read, otherwise logind when it runs, else the
/// system's utmp file.
const SourceInterface& ChooseSource(const SessionsChoice& choice, const SourceFacts& facts);
/// The source of a kind.
const SourceInterface& SourceOfKind(SessionKind kind);
/// The kind ChooseSource takes with logind taken as running or not.
SessionKind ChooseSessionKind(const SessionsChoice& choice, bool logindRunning);
/// The facts of this host for a choice: whether logind runs, asked only of the host's own
/// sessions.
SourceFacts HostSourceFacts(const SessionsChoice& choice);

/// The most sessions of the host's sources that are read when every one of them matters (the
/// overview); a host that lists more cannot be read whole.
inline constexpr std::size_t kMostOverviewSessions = 100000;
/// The most sessions of one user that a load reads: logind's own bound on the sessions it
/// keeps (its SessionsMax), far more than any user's stations.
inline constexpr std::size_t kMostUserSessions = 8192;

}  // namespace kelvoran::host
