// One login session as the host's sources give it (utmp, logind, the Samba server), before it
// becomes a connection of the emulated server, and the words its address is described in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// One login session of the host, as its source gives it.
struct HostSession {
  std::string id;    ///< logind's id of the session ("3", "c2"); empty from utmp and Samba
  std::string user;  ///< login name as the source holds it
  /// The user's id where the source gives it with the session (logind); else it is looked up
  /// by the name.
  std::optional<std::uint32_t> uid;
  std::string terminal;   ///< terminal name without "/dev/" ("tty1", "pts/3"); may be empty
  std::time_t start = 0;  ///< when the session began, seconds since the epoch
  /// The remote host's address in network byte order, as utmp holds it: an IPv4 address in
  /// the first four bytes (the rest zero) or as an IPv4-mapped IPv6 address, or a native IPv6
  /// address. All zero for a local session.
  std::array<std::uint8_t, 16> address{};
  /// The remote host's name as the source records it ("laptop.example.org"); empty for a local
  /// session and when only a number is recorded.
  std::string hostName;
  /// The node of a server cluster that holds the session (the Samba source in a CTDB cluster:
  /// the node's number); empty outside a cluster.
  std::optional<std::uint32_t> clusterNode;
  /// For a record that a terminal multiplexer wrote for one of its panes or windows (a utmp
  /// record whose host field is tmux's "tmux(PID).%N" or screen's "...:S.N"): that host field.
  /// Such a record is no login. Empty for every login.
  std::string multiplexer;
};

/// Most characters of a session's description.
inline constexpr std::size_t kMostDescriptionCharacters = 60;

/// Whether an address is all zero: the session is a local one.
inline bool IsLocalAddress(const std::array<std::uint8_t, 16>& address) {
  return address == std::array<std::uint8_t, 16>{};
}
/// An address as it is written: a.b.c.d for IPv4 (held in the first four bytes, or
/// IPv4-mapped), the usual IPv6 text otherwise; empty for all zero (a local session).
std::string SessionAddressText(const std::array<std::uint8_t, 16>& address);
/// A description (UTF-8) as a station file holds it, in code page 437: every character the code
/// page can write kept, '?' for every other one (DosDescriptionOfUtf8), cut at
/// kMostDescriptionCharacters.
std::string PrintableDescription(std::string_view text);
/// The same description in UTF-8, for what is shown beside the DOS report (the JSON report's
/// station fields, the host's lines): the characters PrintableDescription keeps as they are,
/// '?' for the rest; never a control character.
std::string PrintableDescriptionUtf8(std::string_view text);

}  // namespace kelvoran::host
