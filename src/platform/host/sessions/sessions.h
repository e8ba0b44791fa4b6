// The host's login sessions as the file server: what every source of sessions (utmp, logind,
// the Samba server, each behind session_source.h) shares once it has read its stations. The
// stations become the emulated server's connections, the user's login name its object name,
// the station's start its login time, the remote address or the terminal name its network
// address; the workstation's user's stations come first, so that no other user's sessions can
// push them out of the table. Each station's address is also described in words ("pts/3",
// "from 10.0.0.7: pts/1") as the lines of a station description file. Reading the sources and
// mapping the stations are separate steps, so that each can be tested on its own with fixture
// files and injected checks.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/host_logins.h"
#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/logind_source.h"
#include "platform/host/sessions/process_terminal.h"
#include "platform/host/sessions/samba_source.h"
#include "platform/host/sessions/server_time.h"
#include "platform/host/sessions/session_source.h"
#include "platform/host/sessions/utmp_source.h"
#include "platform/server/file_server.h"

namespace kelvoran::host {

/// What the loaded sessions give the host besides the server's tables. Every source fills
/// every field: its own facts reach the host only as lines.
struct LoadedSessions {
  /// When the source could not answer (the Samba source's smbstatus, logind's library or bus):
  /// one line for standard error that names the cause; the run ends with it. Empty when the source
  /// answered.
  std::string failure;
  /// Lines for standard error that the source's program wrote (escaped, without line ends),
  /// passed on before anything else.
  std::vector<std::string> notes;
  /// A station description file (LA.DAT columns, CR LF) with one line for each address of the
  /// connections, the first connection of an address describing it (SessionDescription).
  std::string descriptionFile;
  /// When no session is the workstation's: one line for standard error (without its line end)
  /// saying what was looked for. Empty when the workstation's own session was found.
  std::string notLoggedIn;
  /// The source's lines for --trace (without "kelvoran: trace: ") and for --check.
  std::vector<std::string> traceLines;
  std::vector<CheckLine> checkLines;
  /// Whether --check describes `failure` rather than ending with it (SourceInterface).
  bool checkTellsFailure = false;
  /// For the system log's line of a hook's run (SourceReading).
  std::string auditUser;
  std::vector<std::string> auditStations;
  /// What only the source knows (SourceReading::seen).
  std::any seen;
};

/// Fills the server from the sessions of the source of `source.kind` (SourceInterface::read):
/// the connection table, the shell state and the own connection; the clock is left as it is.
/// The workstation's user is `processUser` (the own station's user when that is empty). The
/// stations become connections (ConnectionOrder: with the source's `usersFirst`, the
/// workstation's user's first; past 255 stations, those of other users are left out first,
/// the workstation's own is always kept, and a note says so). A source that cannot be read
/// gives no stations, so the workstation is not logged in; one that cannot answer gives the
/// `failure` line. The source's trace and check lines are made once the server is filled.
LoadedSessions LoadSessions(const SessionSource& source, server::FileServer& server);

/// A session's address in words: "from 10.0.0.7" or "from laptop.example.org (10.0.0.7)" for a
/// remote session with an address, "from laptop.example.org" for one with only a name, else
/// its terminal name ("tty1", "pts/3"), or "no terminal"; in code page 437, '?' for what it
/// cannot write (PrintableDescription), and cut at 60 characters.
std::string SessionDescription(const HostSession& session);
/// The line of a station description file for one connection's address: the network's 8
/// hexadecimal digits, two blanks, the node's 12, one blank, the description, CR LF.
std::string StationLineOf(const server::Connection& connection, std::string_view description);

/// The source for a choice made by the site file or the defaults, as the host reads it: the
/// source ChooseSource takes on this host (HostSourceFacts), the file, and this process's own:
/// its controlling terminal and, with logind, its session (LogindSessionOfProcess), its user,
/// and the host's own process and user checks.
SessionSource HostSessionSource(const SessionsChoice& choice);
/// The source for a choice without this process's own facts (the overview's): the kind
/// ChooseSource takes on this host, the file, and the Samba source's settings.
SessionSource SourceOfChoice(const SessionsChoice& choice);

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

}  // namespace kelvoran::host
