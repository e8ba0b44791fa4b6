// The facts of the overview of every user logged on at more than one station: whether the
// server's sessions could be read, the server's clock, and each such user with their stations,
// oldest login first. The overview's DOS report and its JSON object are two printers of this
// one record (overview_printer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/date_time.h"
#include "format/text.h"
#include "netware/shell_requests.h"
#include "platform/shell.h"

namespace kelvoran {

/// One station of a user in the overview.
struct OverviewStation {
  Text<20> network;      ///< 8 upper-case hexadecimal digits, the bytes in delivered order
  Text<16> node;         ///< 12 upper-case hexadecimal digits
  LongText description;  ///< the station in words; empty: none is known
  DateTime login;        ///< the station's earliest login
  Text<80> loginWords;   ///< the login time worded against the server's clock
  /// Where it is, as the platform gave it (the node of its earliest session in a cluster; the
  /// texts UTF-8, empty where not known).
  ConnectionStation place;
};

/// A user logged on at more than one station, with those stations, oldest login first.
struct OverviewUser {
  ObjectName user;
  /// The user's name as the server's source wrote it (UTF-8); empty where it holds none.
  std::string loginName;
  std::vector<OverviewStation> stations;
};

/// The facts of one overview.
struct OverviewFacts {
  bool read = false;  ///< the server's sessions were read; the rest is empty when not
  DateTime serverTime;
  /// The users at more than one station, in byte order of their names.
  std::vector<OverviewUser> users;
};

}  // namespace kelvoran
