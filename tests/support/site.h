// Small builders for simulated sites: connections of the file server and a logged-in
// workstation, so that a test states only what it is about. A site is run with RunProgram.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/server/file_server.h"
#include "platform/sim/world.h"
#include "support/run_program.h"

namespace kelvoran::testing {

/// A login time as the shell sends it (full year; the two-digit year is made from it).
struct When {
  int year = 1993;
  std::uint8_t month = 3;
  std::uint8_t day = 22;
  std::uint8_t hour = 8;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t weekday = 1;
};

inline std::array<std::uint8_t, 7> TimeBytes(const When& when) {
  return {server::TwoDigitYear(when.year),
          when.month,
          when.day,
          when.hour,
          when.minute,
          when.second,
          when.weekday};
}

/// A connection of `user` with a login time and an address made from its number.
inline server::Connection UserAt(std::uint8_t number, std::string user, When login = {}) {
  server::Connection connection;
  connection.number = number;
  connection.objectName = std::move(user);
  connection.objectType = 1;
  connection.objectId = 0x01000000u + number;
  connection.loginTime = TimeBytes(login);
  connection.network = {0x00, 0x00, 0x00, 0x01};
  connection.node = {0x00, 0x00, 0x1B, 0x00, 0x00, number};
  return connection;
}

/// Logs the workstation in at `own` with the given connections; the server clock is
/// 22 March 1993 10:15 (a Monday).
inline void LogIn(sim::World& world, std::uint8_t own, std::vector<server::Connection> table) {
  world.server.state = server::ShellState::kLoggedIn;
  world.server.ownConnection = own;
  world.server.clock = TimeBytes(When{1993, 3, 22, 10, 15, 0, 1});
  world.server.connections = std::move(table);
}

}  // namespace kelvoran::testing
