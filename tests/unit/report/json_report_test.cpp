// The JSON rendering of the report's facts: the exact line of a small report, the objects of
// the early ends, the stations' cluster nodes, the texts drawn from code page 437 and escaped,
// and every field that can be null.
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelvoran {
namespace {

using Json = nlohmann::json;

/// JOE at connection 5, the server's clock 22 March 1993 10:15:00, F:\ZUZUZERE\LA.DAT found,
/// and one other station: 12, described, logged in yesterday at 17:42.
ReportFacts Office() {
  // The end field keeps its default, which gives the full report object. Tests take their own copy
  // and change only the fields they are about.
  ReportFacts facts;
  // The seventh value is the weekday with Sunday as 0: 22 March 1993 was a Monday, so 1. It does
  // not appear in the rendered time.
  facts.serverTime = DateTime{1993, 3, 22, 10, 15, 0, 1};
  facts.stationFileGiven = true;
  facts.stationFileName = "F:\\ZUZUZERE\\LA.DAT";
  facts.stationFileFound = true;
  facts.connection = 5;
  facts.user = "JOE";
  // This count is stored apart from the list of stations, so a test that adds or removes a station
  // has to set both.
  facts.otherCount = 1;
  ReportStation& station = facts.stations.emplace_back();
  station.connection = 12;
  station.network = "00000001";
  station.node = "00001B0A1C2D";
  station.lookup = {LookupOutcome::kMatched, "Meeting room B, second floor"};
  station.login = DateTime{1993, 3, 21, 17, 42, 0, 0};
  station.loginWords = "Yesterday at 5:42 pm";
  return facts;
}

Json Parsed(const ReportFacts& facts) {
  // The line ending is checked on the raw text because the parser skips whitespace around the
  // object and would accept a missing or doubled newline.
  const std::string line = JsonReportLine(facts);
  EXPECT_TRUE(line.ends_with("\n"));
  // The first newline must also be the last character. On an empty line both sides would be npos
  // and agree, so the ends_with check above is what catches that case.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  return Json::parse(line);
}

TEST(JsonReport, OfficeReportLine) {
  EXPECT_EQ(JsonReportLine(Office()),
            R"({"version":1,"logged_in":true,"user":"JOE","connection":5,)"
            R"("server_time":"1993-03-22T10:15:00",)"
            R"("station_file":{"name":"F:\\ZUZUZERE\\LA.DAT","found":true},)"
            R"("others":[{"connection":12,"network":"00000001","node":"00001B0A1C2D",)"
            R"("description":"Meeting room B, second floor",)"
            R"("login":"1993-03-21T17:42:00","login_words":"Yesterday at 5:42 pm",)"
            R"("cluster_node":null,"address":null,"host":null,"terminals":[],"login_at":null}],)"
            R"("count":1})"
            "\n");
}

TEST(JsonReport, EachStationGivesWhereItIsWhenTheServerKnows) {
  // Connection 12 is a laptop with two logins, 13 a local terminal, 14 unknown.
  ReportFacts facts = Office();
  facts.otherCount = 3;
  facts.stations.front().origin = {std::nullopt,
                                   "10.0.0.7",
                                   "laptop.example.org",
                                   {"pts/1", "pts/3"},
                                   "2027-01-04T08:01:00+01:00"};
  for (const std::uint8_t connection : {std::uint8_t{13}, std::uint8_t{14}}) {
    ReportStation& station = facts.stations.emplace_back(facts.stations.front());
    station.connection = connection;
    station.origin =
        connection == 13
            ? ConnectionStation{std::nullopt, "", "", {"tty1"}, "2027-01-03T18:12:00+01:00"}
            : ConnectionStation{};
  }
  const std::string line = JsonReportLine(facts);
  EXPECT_NE(line.find(R"("cluster_node":null,"address":"10.0.0.7","host":"laptop.example.org",)"
                      R"("terminals":["pts/1","pts/3"],"login_at":"2027-01-04T08:01:00+01:00"})"),
            std::string::npos)
      << line;
  const Json report = Json::parse(line);
  ASSERT_EQ(report["others"].size(), 3u);
  EXPECT_TRUE(report["others"][1]["address"].is_null());
  EXPECT_TRUE(report["others"][1]["host"].is_null());
  EXPECT_EQ(report["others"][1]["terminals"], Json::array({"tty1"}));
  EXPECT_EQ(report["others"][1]["login_at"], "2027-01-03T18:12:00+01:00");
  EXPECT_TRUE(report["others"][2]["address"].is_null());
  EXPECT_EQ(report["others"][2]["terminals"], Json::array());
  EXPECT_TRUE(report["others"][2]["login_at"].is_null());
  // The fields before them are as they were.
  EXPECT_EQ(report["others"][0]["network"], "00000001");
  EXPECT_EQ(report["others"][0]["login"], "1993-03-21T17:42:00");
}

TEST(JsonReport, EachStationGivesItsClusterNodeWhenTheServerKnowsIt) {
  // Connection 12 is held by node 2 of a cluster, 13 by node 0, 14 by none.
  ReportFacts facts = Office();
  facts.otherCount = 3;
  facts.stations.front().origin.clusterNode = 2;
  for (const std::uint8_t connection : {std::uint8_t{13}, std::uint8_t{14}}) {
    ReportStation& station = facts.stations.emplace_back(facts.stations.front());
    station.connection = connection;
    station.origin.clusterNode = connection == 13 ? std::optional<std::uint32_t>(0) : std::nullopt;
  }
  const std::string line = JsonReportLine(facts);
  const Json report = Json::parse(line);
  ASSERT_EQ(report["others"].size(), 3u);
  EXPECT_EQ(report["others"][0]["cluster_node"], 2);
  EXPECT_EQ(report["others"][1]["cluster_node"], 0);
  EXPECT_TRUE(report["others"][2]["cluster_node"].is_null());
  // The field comes after the first ones: version 1 only gains fields, and `node` keeps its
  // meaning.
  EXPECT_NE(line.find(R"("login_words":"Yesterday at 5:42 pm","cluster_node":2,)"),
            std::string::npos)
      << line;
  EXPECT_EQ(report["others"][0]["node"], "00001B0A1C2D");
}

TEST(JsonReport, EarlyEndsAreSmallObjects) {
  // Starts from complete facts, so the expected line also shows that the end alone decides the
  // shape: user, file and stations are all left out.
  ReportFacts wildcard = Office();
  wildcard.end = RunEnd::kWildcardRefused;
  EXPECT_EQ(JsonReportLine(wildcard),
            "{\"version\":1,\"error\":\"Wildcard characters in filename are not allowed.\"}\n");
  ReportFacts nobody = Office();
  nobody.end = RunEnd::kNotLoggedIn;
  EXPECT_EQ(JsonReportLine(nobody), "{\"version\":1,\"logged_in\":false}\n");
}

TEST(JsonReport, NoOtherStationIsAnEmptyList) {
  ReportFacts facts = Office();
  facts.otherCount = 0;
  facts.stations.clear();
  const Json report = Parsed(facts);
  // An empty array is not equal to null, so the list has to stay a list when it has no entries.
  EXPECT_EQ(report["others"], Json::array());
  EXPECT_EQ(report["count"], 0);
}

TEST(JsonReport, TextsAreDrawnFromTheCodePageThenEscaped) {
  ReportFacts facts = Office();
  facts.user = "M\x9ALLER";
  facts.stationFileName = "F:\\B\x8ERO\\LA.DAT";
  facts.stations[0].lookup.description = "\x1B]0;PWNED\x07 caf\x82 \x84\x94 \"q\" \\ \x01\x7F\xB3";
  facts.stations[0].loginWords = "Today at 9:05 am";
  const Json report = Parsed(facts);
  EXPECT_EQ(report["user"], "M\u00DCLLER");
  EXPECT_EQ(report["station_file"]["name"], "F:\\B\u00C4RO\\LA.DAT");
  EXPECT_EQ(report["others"][0]["description"],
            "\u2190]0;PWNED\u2022 caf\u00E9 \u00E4\u00F6 \"q\" \\ \u263A\u2302\u2502");

  // A description written as UTF-8 stays that text, its controls drawn.
  facts.stations[0].lookup.description = "B\xC3\xBCro \x1B[2J";
  EXPECT_EQ(Parsed(facts)["others"][0]["description"], "B\u00FCro \u2190[2J");

  // Its direction controls and marks and its separators as the report shows them: '?'.
  facts.stations[0].lookup.description = "B\u00FCro \u202E1\u200E2\u200F3\u061C4\u2066\u2028";
  EXPECT_EQ(Parsed(facts)["others"][0]["description"], "B\u00FCro ?1?2?3?4??");
}

// The user's login name as the host wrote it, where the server holds one, is `user`: in UTF-8,
// its control characters drawn as every text's are; without one, the object name.
TEST(JsonReport, UserIsTheLoginNameAsTheHostWroteIt) {
  struct Case {
    const char* name;
    std::string loginName;
    const char* user;
  } cases[] = {
      {"none: the object name", "", "JOE"},
      {"ASCII", "joe", "joe"},
      {"letters of the code page", "h\xC3\xA5kon", "h\u00E5kon"},
      {"letters it lacks", "\xD1\x8E\xD1\x80\xD0\xB8\xD0\xB9", "\u044E\u0440\u0438\u0439"},
      {"CR LF", "ev\r\nil", "ev\u266A\u25D9il"},
      {"a direction control", "\xC3\xA5sa\xE2\x80\xAE", "\u00E5sa?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFacts facts = Office();
    facts.loginName = c.loginName;
    const Json report = Json::parse(JsonReportLine(facts));
    EXPECT_EQ(report["user"], c.user);
  }
}

TEST(JsonReport, DescriptionIsNullWithoutAMatchedLine) {
  struct Case {
    const char* name;
    StationLookup lookup;
    Json description;
  } cases[] = {
      {"no station file", {LookupOutcome::kNoFile, ""}, nullptr},
      {"no line for the station", {LookupOutcome::kNoMatch, ""}, nullptr},
      {"the file could not be closed", {LookupOutcome::kCloseFailed, "Lab"}, nullptr},
      {"matched", {LookupOutcome::kMatched, "Lab"}, "Lab"},
      {"matched, empty description", {LookupOutcome::kMatched, ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFacts facts = Office();
    // The outcome decides, not the text: "Lab" after a failed close gives null, while a matched
    // line with an empty description gives an empty string.
    facts.stations[0].lookup = c.lookup;
    EXPECT_EQ(Parsed(facts)["others"][0]["description"], c.description);
  }
}

TEST(JsonReport, StationFileIsNullWithoutAnFWord) {
  ReportFacts facts = Office();
  facts.stationFileGiven = false;
  facts.stationFileName = "";
  facts.stationFileFound = false;
  EXPECT_EQ(Parsed(facts)["station_file"], nullptr);

  // -F alone names no file: given, with an empty name, not found.
  facts.stationFileGiven = true;
  // The extra parentheses keep the preprocessor from splitting the braced object at its commas
  // into several macro arguments.
  EXPECT_EQ(Parsed(facts)["station_file"], (Json{{"name", ""}, {"found", false}}));
}

TEST(JsonReport, DateAndTimeOutOfRangeIsNull) {
  struct Case {
    const char* name;
    DateTime login;
    Json text;
  } cases[] = {
      {"year 2079", {FullYear(79), 12, 31, 23, 59, 59, 0}, "2079-12-31T23:59:59"},
      {"year 1980", {FullYear(80), 1, 1, 0, 0, 0, 2}, "1980-01-01T00:00:00"},
      {"29 February of a leap year", {FullYear(92), 2, 29, 8, 0, 0, 6}, "1992-02-29T08:00:00"},
      {"29 February of 2000", {FullYear(0), 2, 29, 8, 0, 0, 2}, "2000-02-29T08:00:00"},
      {"29 February of a common year", {FullYear(93), 2, 29, 8, 0, 0, 1}, nullptr},
      {"a cleared record", {FullYear(0), 0, 0, 0, 0, 0, 0}, nullptr},
      {"month 13", {FullYear(93), 13, 1, 8, 0, 0, 1}, nullptr},
      {"31 April", {FullYear(93), 4, 31, 8, 0, 0, 1}, nullptr},
      {"hour 24", {FullYear(93), 3, 21, 24, 0, 0, 0}, nullptr},
      {"minute 60", {FullYear(93), 3, 21, 23, 60, 0, 0}, nullptr},
      {"second 60", {FullYear(93), 3, 21, 23, 59, 60, 0}, nullptr},
      {"every byte FFh", {FullYear(255), 255, 255, 255, 255, 255, 255}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFacts facts = Office();
    // The day is checked against its month and year: 29 February passes in 1992 and in 2000, which
    // is divisible by 400, but not in 1993. FullYear puts 79 in 2079 and 80 in 1980, the two sides
    // of its turn of century.
    facts.stations[0].login = c.login;
    EXPECT_EQ(Parsed(facts)["others"][0]["login"], c.text);
  }
  ReportFacts facts = Office();
  // The server's clock follows the same rule as a login: a valid year does not help when month and
  // day are 0.
  facts.serverTime = DateTime{1993, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Parsed(facts)["server_time"], nullptr);
}

}  // namespace
}  // namespace kelvoran
