// Every user's stations as the file server knows them, for the overview of who is logged on
// at more than one station. Declaration only, in the standard library's types: the host gives
// its sources' sessions (a machine is one station, whatever the number of its logins), the
// simulated world what a test put there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvoran {

/// One station of one user: every login of the user from one machine.
struct UserStation {
  std::string user;  ///< the user's object name as the server holds it (code page 437)
  /// The user's name as the server's source wrote it (a host's login name in UTF-8); empty
  /// where the server holds none beside the object name.
  std::string loginName;
  std::string description;  ///< the station in words (code page 437); empty: none is known
  std::array<std::uint8_t, 4> network{};
  std::array<std::uint8_t, 6> node{};
  /// The station's earliest login, as the shell sends a login time: two-digit year, month,
  /// day, hour, minute, second, weekday.
  std::array<std::uint8_t, 7> loginTime{};
  /// Where the server is one node of a cluster: the node of the station's earliest session.
  std::optional<std::uint32_t> clusterNode;
  // Where the station is, as the sessions know it (UTF-8 with every character code page 437
  // can write, '?' for the rest; empty where not known).
  std::string address;                 ///< its remote address ("10.0.0.7")
  std::string host;                    ///< its machine's name
  std::vector<std::string> terminals;  ///< its sessions' terminals ("pts/1"), earliest first
  std::string loginAt;                 ///< its login time in RFC 3339 with the local offset
};

/// The stations of every user of the server, in no particular order, into `stations`. False
/// when the sessions cannot be read, once the platform has said why on standard error.
bool ReadEveryStation(std::vector<UserStation>& stations);

}  // namespace kelvoran
