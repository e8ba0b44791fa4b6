// The other-station listing. The table of other logins is built from one Get Connection
// Information per other connection and sorted oldest first; each block then reads its
// connection's information and address afresh, so the ordering replies only order the table.
#include "driver/listing.h"

#include "format/login_order.h"
#include "format/login_time.h"
#include "format/text_helpers.h"
#include "platform/shell.h"
#include "stations/station_text.h"

namespace kelvoran {
namespace {

void BuildLoginTable(const ConnectionList& list, std::uint8_t ownConnection,
                     OtherLoginTable& table) {
  table.count = 0;
  for (unsigned position = 1; position <= list.count; ++position) {
    std::uint8_t number = list.numbers[position];
    if (number == ownConnection) continue;
    const DateTime login = GetConnectionInformation(number).loginTime;
    ++table.count;
    table.entries[table.count] = OtherLogin{
        number,
        PackDateTime(login.year, login.month, login.day, login.hour, login.minute, login.second)};
  }
}

// The facts of one block: the connection's information and address read afresh, the station's
// lookup and the login time in words.
void ReadOtherStation(std::uint8_t number, const StationFile& stationFile,
                      const DateTime& serverTime, ReportStation& station) {
  const ConnectionInfo info = GetConnectionInformation(number);
  const InternetAddress address = GetInternetAddress(number);
  station.connection = number;
  station.network =
      HexLong(static_cast<std::uint16_t>(address.network[0] << 8 | address.network[1]),
              static_cast<std::uint16_t>(address.network[2] << 8 | address.network[3]));
  station.node = Text<16>();
  for (std::uint8_t byte : address.node) station.node.Append(HexByte(byte));
  station.lookup = LookUpStation(station.network, station.node, stationFile);
  station.login = info.loginTime;
  station.loginWords = LoginTimeText(info.loginTime, serverTime);
  station.origin = StationOfConnection(number);
}

}  // namespace

void ListOtherStations(const RunOptions& options, ReportPrinter& printer,
                       const StationFile& stationFile, const ConnectionList& list,
                       ReportFacts& facts) {
  printer.OnListingStart(options, facts);

  OtherLoginTable table;
  BuildLoginTable(list, facts.connection, table);
  if (table.count > 1) SortOtherLogins(table, 1, table.count);

  facts.stations.clear();
  facts.stations.reserve(table.count);
  for (unsigned entry = 1; entry <= table.count; ++entry) {
    printer.OnStationStart(facts);
    ReportStation& station = facts.stations.emplace_back();
    ReadOtherStation(table.entries[entry].connectionNumber, stationFile, facts.serverTime, station);
    printer.OnStationRead(options, facts, station);
  }
  printer.OnListingEnd(options, facts);
}

}  // namespace kelvoran
