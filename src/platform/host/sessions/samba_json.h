// The output of `smbstatus --json` as plain records: the sessions of a Samba server (who, from
// which client address, in which smbd process and on which cluster node) and their tree
// connects (which share, since when). Only what the Samba source needs is kept; the rest of the
// output (open files, the ciphers, the dialect) is read past as it streams by and never stored,
// so that the cost of a reading grows with what is kept.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::host {

/// The cluster node number smbstatus gives a session of a server that is not clustered.
inline constexpr std::uint32_t kSambaNoClusterNode = 0xFFFFFFFFu;

/// A local date and time as smbstatus writes it (2026-12-26T00:59:41.785066+00:00), without
/// its offset: smbstatus writes the caller's local time, and the offset it adds is wrong west of
/// UTC (+19:00 for New York), so only the wall-clock date and time are kept. Ordered by time.
struct SambaTime {
  int year = 0;
  int month = 0;  ///< 1 to 12
  int day = 0;    ///< 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  ///< 0 to 60 (a leap second)
  int microsecond = 0;
  auto operator<=>(const SambaTime&) const = default;
};

/// One session of the server.
struct SambaSession {
  std::string sessionId;      ///< "2250577637"; the tree connects name it
  std::string username;       ///< as Samba holds it ("ann", "KELVORAN\ann")
  std::string remoteMachine;  ///< the client's address as text ("10.0.0.7")
  std::string hostname;       ///< the client's transport address ("ipv4:10.0.0.7:45773")
  std::int32_t pid = 0;       ///< server_id.pid: the smbd process serving the client
  /// server_id.vnn: the cluster node of that process (kSambaNoClusterNode when not clustered);
  /// empty when the output gives none.
  std::optional<std::uint32_t> vnn;
  std::optional<std::int64_t> uid;  ///< -1 while the session is still being authenticated
  std::optional<std::int64_t> gid;
  /// The "degree" of its "signing" and of its "encryption" ("none", "partial", "required");
  /// empty when the output gives none. A session without a session key (a guest's, an
  /// anonymous one) can neither sign nor encrypt: both are "none".
  std::string signingDegree;
  std::string encryptionDegree;
};

/// One tree connect: a session's use of one share (IPC$ included).
struct SambaTcon {
  std::string service;    ///< the share's name ("home", "IPC$")
  std::string sessionId;  ///< the session it belongs to
  std::string machine;    ///< the client's address as text
  SambaTime connectedAt;  ///< when it was made, in local wall-clock time
  /// server_id.pid and .vnn: the smbd process (and its cluster node) that holds it, its
  /// session's; 0 and empty when the output gives none.
  std::int32_t pid = 0;
  std::optional<std::uint32_t> vnn;
};

/// What smbstatus listed.
struct SambaStatus {
  std::string smbConf;  ///< the configuration file smbstatus read, as it names it
  std::vector<SambaSession> sessions;
  std::vector<SambaTcon> tcons;
};

/// The deepest nesting of arrays and objects the output may have (smbstatus's is 3).
inline constexpr int kMostSambaJsonDepth = 16;
/// The longest a reading of smbstatus's output may take (16 MiB take about 0.2 s).
inline constexpr int kMostSambaParseMilliseconds = 2000;

/// Which tables an output must hold: `smbstatus --json -p` lists the sessions alone, `-S` the
/// tree connects alone, a run with neither both (and the open files).
enum class SambaTables : std::uint8_t { kSessions = 1, kTcons = 2, kBoth = 3 };

/// Reads the output of `smbstatus --json`: an object with the objects "sessions" and "tcons"
/// (those that `tables` asks for), each a table of objects keyed by their ids. False with the
/// first fault in `fault` (a short phrase: "not JSON", "no \"sessions\" object", "session 12:
/// no \"username\" text", ...) when the text is not JSON or not of that shape, nests deeper than
/// kMostSambaJsonDepth, gives a key twice in an object that is read, or is not read within
/// `mostMilliseconds`; the other keys of the output are read past without being kept. `status`
/// is complete only when it returns true.
bool ParseSambaStatus(std::string_view json, SambaStatus& status, std::string& fault,
                      SambaTables tables = SambaTables::kBoth,
                      int mostMilliseconds = kMostSambaParseMilliseconds);

/// A time as smbstatus writes it: YYYY-MM-DDTHH:MM:SS, optionally .ffffff (1 to 9 digits,
/// kept to microseconds), then an offset (+HH:MM, -HH:MM, +HHMM or Z) that is read and ignored.
/// False for any other text or a field out of its range.
bool ParseSambaTime(std::string_view text, SambaTime& time);

}  // namespace kelvoran::host
