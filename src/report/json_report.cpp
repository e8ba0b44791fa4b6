// The JSON report, built with nlohmann::ordered_json so that the fields keep the order in
// which docs/json.md lists them.
#include "report/json_report.h"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "format/dos_glyphs.h"
#include "format/login_time.h"
#include "report/console.h"
#include "report/json_values.h"

namespace kelvoran {
namespace {

constexpr int kVersion = 1;

Json DrawnText(std::string_view dosText) {
  return DrawnUtf8(dosText);
}

Json StationFileOf(const ReportFacts& facts) {
  if (!facts.stationFileGiven) return nullptr;
  Json file;
  file["name"] = DrawnText(facts.stationFileName.View());
  file["found"] = facts.stationFileFound;
  return file;
}

Json OtherStation(const ReportStation& station) {
  Json other;
  other["connection"] = station.connection;
  other["network"] = DrawnText(station.network.View());
  other["node"] = DrawnText(station.node.View());
  other["description"] = station.lookup.outcome == LookupOutcome::kMatched
                             ? DrawnText(station.lookup.description.View())
                             : Json(nullptr);
  other["login"] = LocalDateTimeOrNull(station.login);
  other["login_words"] = DrawnText(station.loginWords.View());
  AddStationPlace(other, station.origin);
  return other;
}

}  // namespace

std::string DrawnUtf8(std::string_view dosText) {
  return DrawDosLine(dosText, GlyphSet::kUtf8);
}

std::optional<std::string> LocalDateTimeText(const DateTime& time) {
  if (time.year > 9999 || !IsCalendarDate(time.year, time.month, time.day) || time.hour > 23 ||
      time.minute > 59 || time.second > 59) {
    return std::nullopt;
  }
  std::array<char, 64> text{};  // room for any fields, though they are checked above
  std::snprintf(text.data(), text.size(), "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{time.year},
                unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                unsigned{time.minute}, unsigned{time.second});
  return std::string(text.data());
}

Json LocalDateTimeOrNull(const DateTime& time) {
  const std::optional<std::string> text = LocalDateTimeText(time);
  return text ? Json(*text) : Json(nullptr);
}

Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

void AddStationPlace(Json& object, const ConnectionStation& place) {
  object["cluster_node"] = place.clusterNode ? Json(*place.clusterNode) : Json(nullptr);
  object["address"] = TextOrNull(place.address);
  object["host"] = TextOrNull(place.host);
  object["terminals"] = place.terminals;
  object["login_at"] = TextOrNull(place.loginAt);
}

std::string JsonReportLine(const ReportFacts& facts) {
  Json report;
  report["version"] = kVersion;
  switch (facts.end) {
    case RunEnd::kWildcardRefused:
      report["error"] = DrawnText(kWildcardRefusal);
      break;
    case RunEnd::kNotLoggedIn:
      report["logged_in"] = false;
      break;
    case RunEnd::kFinished: {
      report["logged_in"] = true;
      report["user"] = DrawnText(facts.loginName.empty() ? facts.user.View() : facts.loginName);
      report["connection"] = facts.connection;
      report["server_time"] = LocalDateTimeOrNull(facts.serverTime);
      report["station_file"] = StationFileOf(facts);
      Json others = Json::array();
      for (const ReportStation& station : facts.stations) others.push_back(OtherStation(station));
      report["others"] = std::move(others);
      report["count"] = facts.otherCount;
      break;
    }
  }
  // Every text is UTF-8 drawn from the code page; a byte that were not would be replaced
  // rather than end the run with an exception.
  return report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// The line as the program writes it: its line feed as the DOS line end.
void WriteJsonLine(const ReportFacts& facts) {
  std::string line = JsonReportLine(facts);
  line.insert(line.size() - 1, 1, '\r');
  WriteText(line);
}

}  // namespace

void JsonReportPrinter::OnEarlyEnd(const ReportFacts& facts) {
  WriteJsonLine(facts);
}

void JsonReportPrinter::OnRunEnd(const RunOptions&, const ReportFacts& facts) {
  WriteJsonLine(facts);
}

}  // namespace kelvoran
