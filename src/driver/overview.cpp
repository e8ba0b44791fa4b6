// The overview: every user's stations from the platform, kept for the users at more than one
// station, ordered, worded against the server's clock and handed to the printer once.
#include "driver/overview.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "driver/command_line.h"
#include "driver/run.h"
#include "format/login_order.h"
#include "format/login_time.h"
#include "format/text_helpers.h"
#include "platform/dos.h"
#include "stations/station_file.h"

namespace kelvoran {
namespace {

constexpr std::uint8_t kFatalStatus = 255;
/// The highest count Q gives: 255 says that the sessions could not be read.
constexpr std::uint8_t kMostCountStatus = 254;

DateTime LoginOf(const UserStation& station) {
  const auto& bytes = station.loginTime;
  return DateTime{FullYear(bytes[0]), bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]};
}

LoginKey KeyOf(const DateTime& login) {
  return PackDateTime(login.year, login.month, login.day, login.hour, login.minute, login.second);
}

}  // namespace

std::vector<OverviewUser> UsersAtSeveralStations(const std::vector<UserStation>& stations,
                                                 const DateTime& serverTime) {
  // Each user's stations by address: the earliest login of an address stands for it.
  using Address = std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 6>>;
  std::map<std::string, std::map<Address, const UserStation*>> byUser;
  for (const UserStation& station : stations) {
    const UserStation*& kept = byUser[station.user][{station.network, station.node}];
    if (kept == nullptr || KeyOf(LoginOf(station)) < KeyOf(LoginOf(*kept))) kept = &station;
  }

  std::vector<OverviewUser> users;
  for (const auto& [name, addresses] : byUser) {
    if (addresses.size() < 2) continue;
    std::vector<std::pair<LoginKey, const UserStation*>> ordered;
    ordered.reserve(addresses.size());
    for (const auto& [address, station] : addresses) {
      ordered.emplace_back(KeyOf(LoginOf(*station)), station);
    }
    // The map gave the addresses in order, so a stable sort keeps it among equal times.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    OverviewUser& user = users.emplace_back();
    user.user = ObjectName(name);
    user.loginName = ordered.front().second->loginName;
    user.stations.reserve(ordered.size());
    for (const auto& [key, station] : ordered) {
      OverviewStation& shown = user.stations.emplace_back();
      shown.network =
          HexLong(static_cast<std::uint16_t>(station->network[0] << 8 | station->network[1]),
                  static_cast<std::uint16_t>(station->network[2] << 8 | station->network[3]));
      for (std::uint8_t byte : station->node) shown.node.Append(HexByte(byte));
      shown.description = LongText(station->description);
      shown.login = LoginOf(*station);
      shown.loginWords = LoginTimeText(shown.login, serverTime);
      shown.place = {station->clusterNode, station->address, station->host, station->terminals,
                     station->loginAt};
    }
  }
  return users;
}

std::uint8_t OverviewStatus(const RunOptions& options, const OverviewFacts& facts) {
  if (!facts.read) return kFatalStatus;
  if (options.exitWithCount)
    return static_cast<std::uint8_t>(std::min<std::size_t>(facts.users.size(), kMostCountStatus));
  return facts.users.empty() ? 0 : 1;
}

std::uint8_t RunOverviewReport(OverviewPrinter& printer, OverviewFacts& facts) {
  InitCaseMapping();
  facts.serverTime = GetFileServerDateAndTime();
  StationFile stationFile;
  RunOptions options;
  ReadCommandLine(kProgramTexts, options, stationFile);

  std::vector<UserStation> stations;
  facts.read = ReadEveryStation(stations);
  if (facts.read) facts.users = UsersAtSeveralStations(stations, facts.serverTime);
  printer.OnOverview(options, facts);
  return OverviewStatus(options, facts);
}

void RunOverview(OverviewPrinter& printer) {
  OverviewFacts facts;
  EndProcess(RunOverviewReport(printer, facts));
}

}  // namespace kelvoran
