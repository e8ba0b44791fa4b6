// The listing of the user's other stations: a heading naming the user and the number of other
// stations, one block per other station in order of login (running number, station text,
// login time in words), a page break whenever a screen is full, the reminder and the wait.
#pragma once

#include <cstdint>

#include "driver/command_line.h"
#include "netware/shell_requests.h"
#include "stations/station_file.h"

namespace kelvoran {

/// Writes the report of the other logins of the user `ownName` (connections of `list` other
/// than `ownConnection`); `otherCount` is above 0.
void ListOtherStations(const RunOptions& options, const StationFile& stationFile,
                       std::uint8_t ownConnection, const ObjectName& ownName,
                       const ConnectionList& list, std::uint8_t otherCount,
                       const DateTime& serverTime);

}  // namespace kelvoran
