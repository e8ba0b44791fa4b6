// The facts of one run's report, gathered once as the run goes: how far the run came, the
// server's clock, the station file, the user and this workstation's connection, the other
// stations in the listing's order with what the lookup found for each, and the count of other
// stations that the heading and the exit status use. The DOS report and the machine-readable
// report are two printers of this one record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/text.h"
#include "netware/shell_requests.h"
#include "platform/shell.h"
#include "stations/station_text.h"

namespace kelvoran {

/// The line of a run that ends at a station file name with '*' or '?'.
inline constexpr std::string_view kWildcardRefusal =
    "Wildcard characters in filename are not allowed.";
/// The line of a run that ends because this workstation is not logged in.
inline constexpr std::string_view kNobodyLoggedOn =
    "Nobody at this station is logged on to a fileserver.";

/// How far the run came.
enum class RunEnd : std::uint8_t {
  kWildcardRefused,  ///< the station file's name held '*' or '?'; nothing else was asked
  kNotLoggedIn,      ///< no shell, or nobody logged on at this station
  kFinished,         ///< the user's connections were read and the other ones listed
};

/// One other station of the user: what its listing block shows.
struct ReportStation {
  std::uint8_t connection = 0;
  Text<20> network;  ///< 8 upper-case hexadecimal digits, the bytes in delivered order
  Text<16> node;     ///< 12 upper-case hexadecimal digits
  StationLookup lookup;
  DateTime login;       ///< as the shell reported it for the block
  Text<80> loginWords;  ///< the login time worded against the server's clock
  /// Where the station is and which node of a cluster holds it, as the file server answers.
  ConnectionStation origin;
};

/// The facts of one run's report; the fields after `end` that the run did not come to keep
/// their defaults.
struct ReportFacts {
  RunEnd end = RunEnd::kFinished;
  DateTime serverTime;
  bool stationFileGiven = false;  ///< an F word was given
  LongText stationFileName;       ///< as located: the full path when the search found it
  bool stationFileFound = false;
  std::uint8_t connection = 0;  ///< this workstation's connection number
  ObjectName user;              ///< the object name of this workstation's connection
  /// The user's name as the server's source of connections wrote it (a host's login name in
  /// UTF-8, GetConnectionLoginName); empty when the server holds none beside the object name.
  std::string loginName;
  std::uint8_t otherCount = 0;          ///< the count of other stations
  std::vector<ReportStation> stations;  ///< in the listing's order
};

}  // namespace kelvoran
