// The other-station listing. The table of other logins is built from one Get Connection
// Information per other connection and sorted oldest first; each block then reads its
// connection's information and address afresh, so the ordering replies only order the table.
#include "driver/listing.h"

#include "driver/console.h"
#include "format/login_order.h"
#include "format/login_time.h"
#include "format/text_helpers.h"
#include "platform/console.h"
#include "stations/station_text.h"

namespace kelvoran {
namespace {

/// Lines on one screen before a page break.
constexpr std::int16_t kLinesPerPage = 21;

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

}  // namespace

void ListOtherStations(const RunOptions& options, const StationFile& stationFile,
                       std::uint8_t ownConnection, const ObjectName& ownName,
                       const ConnectionList& list, std::uint8_t otherCount,
                       const DateTime& serverTime) {
  std::int16_t lineCount = 0;
  std::int16_t stationNumber = 0;

  if (options.clearScreen) ClearScreen();
  WriteText(CapitalizeName(ownName).View());
  WriteText(", you are logged on at ");
  WriteText(DecimalText(otherCount).View());
  WriteText(" other station");
  if (otherCount > 1) WriteText("s");
  WriteText(":");
  WriteLineEnd();
  WriteLineEnd();
  lineCount = static_cast<std::int16_t>(lineCount + 2);

  OtherLoginTable table;
  BuildLoginTable(list, ownConnection, table);
  if (table.count > 1) SortOtherLogins(table, 1, table.count);

  for (unsigned entry = 1; entry <= table.count; ++entry) {
    const std::uint8_t number = table.entries[entry].connectionNumber;
    stationNumber = static_cast<std::int16_t>(stationNumber + 1);
    if (otherCount == 1) {
      WriteText("   ");
    } else {
      WriteText(PadLeft(DecimalText(stationNumber), 3).View());
    }
    WriteText(" ");

    ConnectionInfo info = GetConnectionInformation(number);
    InternetAddress address = GetInternetAddress(number);
    Text<20> network =
        HexLong(static_cast<std::uint16_t>(address.network[0] << 8 | address.network[1]),
                static_cast<std::uint16_t>(address.network[2] << 8 | address.network[3]));
    Text<16> node;
    for (std::uint8_t byte : address.node) node.Append(HexByte(byte));
    WriteLine(StationText(network, node, options.verbose, stationFile).View());
    WriteText("     Login time: ");
    WriteLine(LoginTimeText(info.loginTime, serverTime).View());
    WriteLineEnd();

    lineCount = static_cast<std::int16_t>(lineCount + 3);
    if (lineCount > kLinesPerPage) {
      WaitForKey(options.pauseSeconds);
      ClearScreen();
      lineCount = 0;
    }
  }

  if (options.nag) {
    WriteText("Please remember to log off the other station");
    if (otherCount > 1) WriteText("s");
    WriteText(" before leaving.");
    WriteLineEnd();
  }
  if (options.pause) WaitForKey(options.pauseSeconds);
}

}  // namespace kelvoran
