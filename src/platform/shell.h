// The one primitive through which the program talks to the workstation's network shell, the
// numbers of the shell's functions and subfunctions that the requests send and the emulated
// file server answers, and what that server answers beside the shell: a connection's station,
// and the login name of its user as the source of the connections wrote it. Declarations only;
// the host and the simulated world both answer them with the emulated file server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvoran {

/// Shell functions: Get Connection Number, the connection and bindery services, Get File
/// Server Date And Time.
inline constexpr std::uint8_t kShellConnectionNumber = 0xDC;
inline constexpr std::uint8_t kShellConnectionServices = 0xE3;
inline constexpr std::uint8_t kShellServerDateTime = 0xE7;

/// Subfunctions of the connection and bindery services (E3h): the byte behind the request's
/// length word.
inline constexpr std::uint8_t kShellGetInternetAddress = 0x13;
inline constexpr std::uint8_t kShellGetObjectConnectionNumbers = 0x15;
inline constexpr std::uint8_t kShellGetConnectionInformation = 0x16;
inline constexpr std::uint8_t kShellGetBinderyAccessLevel = 0x46;

/// The longest object name that Get Object Connection Numbers carries, and so the longest name
/// a user of the program can have: 47 characters. The 48-byte name field of Get Connection
/// Information gives at most as many, since the name is read up to its NUL.
inline constexpr std::size_t kLongestObjectName = 47;

/// The bindery object type of a user, as requests ask for it and the server's connections hold it.
inline constexpr std::uint16_t kObjectTypeUser = 1;

/// The completion code of an E3h request that the shell served.
inline constexpr std::uint8_t kShellServed = 0x00;

/// Calls a shell function (DCh, E3h or E7h) with AL = 00h. `request` is the request buffer
/// (E3h only, empty otherwise); `reply` is the reply area (E3h and E7h, empty for DCh).
/// Returns the byte the shell leaves in AL: the completion code for E3h, the connection number
/// for DCh. A shell reads no request byte past the announced length and writes no reply byte
/// past the announced reply length.
std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply);

/// What the file server knows of a connection's station besides what the shell's replies carry:
/// where the connections are the login sessions of a host or of a Samba server, where the
/// station is, and where the server is one node of a cluster of servers, the node that holds
/// the connection. Every text is UTF-8 without a control character (what code page 437 can
/// write of the source's text, '?' for the rest); an empty one is not known.
struct ConnectionStation {
  std::optional<std::uint32_t> clusterNode;  ///< the node that holds it; empty outside a cluster
  std::string address;                       ///< its remote address ("10.0.0.7"); empty: local
  std::string host;                          ///< its machine's name, where the source records one
  std::vector<std::string> terminals;        ///< its sessions' terminals ("pts/1"), earliest first
  /// Its login time in RFC 3339 with the local offset ("2027-01-04T08:01:00+01:00").
  std::string loginAt;
};

/// The station of a connection as the file server knows it (ConnectionStation); all empty for
/// a connection it knows nothing more of and for one it does not have. No shell function
/// carries it: the file server answers it from its connection table.
ConnectionStation StationOfConnection(std::uint8_t connection);

/// The name of the user of a connection as the source of the connections wrote it, where that
/// is other text than the object name: a login name of the host's sessions, in UTF-8, at most
/// 255 bytes. False, with `name` left as it is, for a connection the server does not have or
/// whose object name is all there is (a site file's connection).
bool GetConnectionLoginName(std::uint8_t connection, std::string& name);

}  // namespace kelvoran
