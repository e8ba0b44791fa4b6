// The overview as one JSON object of its own version 1, built with nlohmann::ordered_json so
// that the fields keep the order in which docs/json.md lists them.
#include <nlohmann/json.hpp>

#include "report/console.h"
#include "report/json_values.h"
#include "report/overview_report.h"

namespace kelvoran {
namespace {

constexpr int kOverviewVersion = 1;

Json StationObject(const OverviewStation& station) {
  Json object;
  object["network"] = DrawnUtf8(station.network.View());
  object["node"] = DrawnUtf8(station.node.View());
  object["description"] =
      station.description.Empty() ? Json(nullptr) : Json(DrawnUtf8(station.description.View()));
  object["login"] = LocalDateTimeOrNull(station.login);
  object["login_words"] = DrawnUtf8(station.loginWords.View());
  AddStationPlace(object, station.place);
  return object;
}

}  // namespace

std::string JsonOverviewLine(const OverviewFacts& facts) {
  Json overview;
  overview["version"] = kOverviewVersion;
  overview["all_users"] = true;
  overview["read"] = facts.read;
  if (facts.read) {
    overview["server_time"] = LocalDateTimeOrNull(facts.serverTime);
    Json users = Json::array();
    for (const OverviewUser& user : facts.users) {
      Json object;
      object["user"] = DrawnUtf8(user.loginName.empty() ? user.user.View() : user.loginName);
      Json stations = Json::array();
      for (const OverviewStation& station : user.stations)
        stations.push_back(StationObject(station));
      object["stations"] = std::move(stations);
      object["count"] = user.stations.size();
      users.push_back(std::move(object));
    }
    overview["users"] = std::move(users);
    overview["count"] = facts.users.size();
  }
  return overview.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void JsonOverviewPrinter::OnOverview(const RunOptions&, const OverviewFacts& facts) {
  std::string line = JsonOverviewLine(facts);
  line.insert(line.size() - 1, 1, '\r');
  WriteText(line);
}

}  // namespace kelvoran
