// The emulated file server and network shell. It answers shell calls from a table of
// connections and a clock, decoding the request buffers byte by byte and writing replies as a
// real shell does: it reads no request byte past the announced length, writes no reply byte
// past the announced reply length, and refuses a request it cannot parse with a nonzero code.
// The host fills the table from the site file; tests fill it in code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace kelvoran::server {

/// Completion code for a request the server cannot parse or does not serve.
inline constexpr std::uint8_t kRefused = 0xFF;
/// Completion code for a request of an unknown subfunction.
inline constexpr std::uint8_t kUnknownRequest = 0x89;

/// The most connections a server's table holds (numbers 1 to 255).
inline constexpr std::size_t kMostConnections = 255;
/// The bytes of a bindery name's field in a Get Connection Information reply; a longer name does
/// not fit it. A request carries at most kLongestObjectName (47) of them.
inline constexpr std::size_t kObjectNameBytes = 48;
/// The most bytes of a user's name as the source of the connections wrote it
/// (Connection::loginName).
inline constexpr std::size_t kMostLoginNameBytes = 255;
/// The years that a two-digit year byte (TwoDigitYear) tells apart: 1980 to 2079.
inline constexpr int kFirstServerYear = 1980;
inline constexpr int kLastServerYear = 2079;

/// Whether the workstation runs the shell and whether it is logged in.
enum class ShellState : std::uint8_t { kNoShell, kLoggedOut, kLoggedIn };

/// One connection of the file server.
struct Connection {
  std::uint8_t number = 0;  ///< 1 to 255
  std::string objectName;   ///< bindery name bytes, at most 48 (NUL-padded if shorter)
  /// The user's name as the source of the connections wrote it, where that is other text than
  /// the object name (a host's login name, UTF-8, at most kMostLoginNameBytes); empty when the
  /// object name is all there is (the site file's connections).
  std::string loginName;
  std::uint16_t objectType = kObjectTypeUser;
  std::uint32_t objectId = 0;  ///< bindery object id
  /// Login time bytes as the shell sends them: two-digit year, month, day, hour, minute,
  /// second, weekday.
  std::array<std::uint8_t, 7> loginTime{};
  std::array<std::uint8_t, 4> network{};
  std::array<std::uint8_t, 6> node{};
  std::uint16_t socket = 0x4003;
  /// What the server knows of the connection's station besides the shell's replies.
  ConnectionStation station;
};

/// A reply that replaces the server's own answer to one call, for tests and fuzzing.
struct RawReply {
  std::uint8_t function = 0;                ///< DCh, E3h or E7h
  std::optional<std::uint8_t> subfunction;  ///< for E3h; empty matches any
  std::uint8_t al = 0;                      ///< the byte left in AL
  /// Bytes written from the start of the reply area (cut to the area's size); empty writes
  /// nothing.
  std::vector<std::uint8_t> bytes;
  int skip = 0;  ///< matching calls to let pass before this reply is used
};

/// One shell call as the server saw it.
struct ShellCall {
  std::uint8_t function = 0;
  std::uint8_t subfunction = 0;  ///< E3h only: the byte at offset 2 of the request
  /// The request bytes that the length word announced (E3h), copied as read: the length word
  /// itself, then the bytes it announces (none past the buffer's end), so offsets count as in
  /// the buffer. Empty for DCh and E7h.
  std::vector<std::uint8_t> request;
  std::uint8_t al = 0;  ///< what the call returned in AL
  bool raw = false;     ///< answered by a raw reply
};

/// The server: the workstation's shell state, its own connection, the clock and the
/// connection table, the planned raw replies and the log of calls.
struct FileServer {
  ShellState state = ShellState::kNoShell;
  std::uint8_t ownConnection = 0;
  /// Date and time bytes as Get File Server Date And Time sends them: two-digit year, month,
  /// day, hour, minute, second, weekday.
  std::array<std::uint8_t, 7> clock{};
  std::vector<Connection> connections;  ///< in the order Get Object Connection Numbers lists them
  std::vector<RawReply> rawReplies;     ///< each used once, in order of planning
  std::vector<ShellCall> log;
  bool keepLog = true;
};

/// Answers one shell call as the workstation's shell would, logging it.
std::uint8_t AnswerShellCall(FileServer& server, std::uint8_t function,
                             std::span<const std::uint8_t> request, std::span<std::uint8_t> reply);

/// The station of a connection of the table (StationOfConnection); all empty for a connection
/// the table does not have.
ConnectionStation StationOf(const FileServer& server, std::uint8_t connection);

/// The login name of a connection's user (Connection::loginName): false, with `name` left as
/// it is, when the server has no such connection or holds no login name for it.
bool ConnectionLoginName(const FileServer& server, std::uint8_t connection, std::string& name);

/// The two-digit year byte a shell sends for a full year: year - 1900 below 2000, year - 2000
/// from 2000 on.
std::uint8_t TwoDigitYear(int fullYear);
/// The weekday (0 = Sunday) of a Gregorian date.
std::uint8_t WeekdayOf(int fullYear, int month, int day);

}  // namespace kelvoran::server
