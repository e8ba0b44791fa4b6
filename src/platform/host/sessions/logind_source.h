// The logind source: systemd-logind's sessions, asked through sd-login of libsystemd (loaded
// at the first use) and, for what the loaded library has no call for, logind's own bus. Its
// workstation is found as for every login of the host (host_logins.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sessions/host_session.h"

namespace kelvoran::host {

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
/// Whether logind runs by the state it keeps under a run-time folder ("/run" on the host): the
/// system was booted with systemd (systemd/system is a folder) and logind keeps its seats
/// there (systemd/seats is a folder).
bool LogindRunsUnder(const std::string& runFolder);

}  // namespace kelvoran::host
