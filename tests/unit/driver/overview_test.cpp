// The overview of the users at more than one station, run in the simulated world: who is
// listed and in which order, the blocks of the DOS report, the JSON object, the exit statuses
// (Q, sessions that cannot be read), and that it never asks whether this workstation is
// logged on.
#include "driver/overview.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "format/text_helpers.h"
#include "platform/common/command_tail.h"
#include "report/overview_report.h"
#include "support/site.h"

namespace kelvoran {
namespace {

using testing::TimeBytes;
using testing::When;

UserStation StationOf(std::string user, std::uint8_t last, When login,
                      std::string description = {}) {
  UserStation station;
  station.user = std::move(user);
  station.network = {10, 0, 0, last};
  station.loginTime = TimeBytes(login);
  station.description = std::move(description);
  return station;
}

/// A server whose clock is 22 March 1993 10:15 and whose workstation is not logged on.
sim::World Server(std::optional<std::vector<UserStation>> stations) {
  sim::World world;
  world.server.state = server::ShellState::kLoggedOut;
  world.server.clock = TimeBytes(When{1993, 3, 22, 10, 15, 0, 1});
  world.everyStation = std::move(stations);
  return world;
}

struct Overview {
  sim::RunResult result;
  OverviewFacts facts;
};

Overview RunOverviewIn(sim::World& world, const std::vector<std::string>& words,
                       bool json = false) {
  world.words = platform::SplitCommandTail(words);
  Overview overview;
  overview.result = sim::RunIn(world, [&] {
    DosOverviewPrinter dos;
    JsonOverviewPrinter jsonPrinter;
    OverviewPrinter& printer = json ? static_cast<OverviewPrinter&>(jsonPrinter) : dos;
    EndProcess(RunOverviewReport(printer, overview.facts));
  });
  ResetCaseMapping();
  return overview;
}

TEST(Overview, ListsTheUsersAtMoreThanOneStationByNameTheirStationsOldestFirst) {
  const std::vector<UserStation> stations = {
      StationOf("MARY", 9, When{1993, 3, 22, 9, 0}),
      StationOf("JOE", 8, When{1993, 3, 22, 9, 30}, "from 10.0.0.8"),
      StationOf("ANN", 1, When{1993, 3, 21, 17, 42}),
      StationOf("JOE", 7, When{1993, 3, 22, 8, 5}, "from 10.0.0.7"),
      StationOf("ANN", 2, When{1993, 3, 15, 9, 30}),
      // A second entry of one of Joe's machines is that station, at its earlier login.
      StationOf("JOE", 8, When{1993, 3, 22, 7, 0}, "from 10.0.0.8 again"),
  };
  const std::vector<OverviewUser> users =
      UsersAtSeveralStations(stations, DateTime{1993, 3, 22, 10, 15, 0, 1});
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].user, "ANN");
  EXPECT_EQ(users[1].user, "JOE");
  ASSERT_EQ(users[0].stations.size(), 2u);
  EXPECT_EQ(users[0].stations[0].network, "0A000002");
  EXPECT_EQ(users[0].stations[1].loginWords, "Yesterday at 5:42 pm");
  ASSERT_EQ(users[1].stations.size(), 2u);
  EXPECT_EQ(users[1].stations[0].description, "from 10.0.0.8 again");
  EXPECT_EQ(users[1].stations[0].loginWords, "Today at 7:00 am");
  EXPECT_EQ(users[1].stations[1].description, "from 10.0.0.7");
}

TEST(Overview, EqualLoginTimesKeepTheOrderOfTheAddresses) {
  const When same{1993, 3, 22, 9, 0};
  const std::vector<OverviewUser> users = UsersAtSeveralStations(
      {StationOf("JOE", 9, same), StationOf("JOE", 3, same), StationOf("JOE", 5, same)},
      DateTime{1993, 3, 22, 10, 15, 0, 1});
  ASSERT_EQ(users.size(), 1u);
  ASSERT_EQ(users[0].stations.size(), 3u);
  EXPECT_EQ(users[0].stations[0].network, "0A000003");
  EXPECT_EQ(users[0].stations[1].network, "0A000005");
  EXPECT_EQ(users[0].stations[2].network, "0A000009");
}

TEST(Overview, DosReportNamesEachUserWithTheListingsBlocks) {
  sim::World world = Server(std::vector<UserStation>{
      StationOf("JOE", 7, When{1993, 3, 22, 8, 5}, "Meeting room B"),
      StationOf("JOE", 8, When{1993, 3, 22, 9, 30}),
      StationOf("MARY", 9, When{1993, 3, 22, 9, 0}),
  });
  const Overview overview = RunOverviewIn(world, {});
  EXPECT_EQ(overview.result.status, 1);
  EXPECT_EQ(overview.result.output,
            "Users logged on at more than one station: 1\r\n\r\n"
            "Joe, logged on at 2 stations:\r\n"
            "  1 Meeting room B\r\n"
            "     Login time: Today at 8:05 am\r\n"
            "  2  Netwk: 0A000008h   Node: 000000000000h\r\n"
            "     Login time: Today at 9:30 am\r\n"
            "\r\n");
  // The overview asks for every station and the clock, never about this workstation.
  EXPECT_EQ(sim::CountCalls(world, "every station"), 1u);
  EXPECT_TRUE(world.server.log.empty() ||
              std::none_of(world.server.log.begin(), world.server.log.end(),
                           [](const server::ShellCall& call) {
                             return call.function == kShellConnectionServices;
                           }));
}

TEST(Overview, ExitStatusOfEveryEnding) {
  std::vector<UserStation> three;
  for (std::uint8_t i = 1; i <= 3; ++i) {
    three.push_back(StationOf("U" + std::to_string(i), i, When{}));
    three.push_back(StationOf("U" + std::to_string(i), static_cast<std::uint8_t>(i + 10), When{}));
  }
  std::vector<UserStation> many;
  for (int i = 0; i < 300; ++i) {
    many.push_back(StationOf("U" + std::to_string(i), 1, When{}));
    many.push_back(StationOf("U" + std::to_string(i), 2, When{}));
  }
  struct Case {
    const char* name;
    std::optional<std::vector<UserStation>> stations;
    std::vector<std::string> words;
    int status;
    std::string output;
  } cases[] = {
      {"nobody at two stations", std::vector<UserStation>{StationOf("JOE", 1, When{})}, {}, 0, ""},
      {"nobody, VERBOSE",
       std::vector<UserStation>{},
       {"VERBOSE"},
       0,
       "No user is logged on at more than one station.\r\n"},
      {"nobody, Q", std::vector<UserStation>{}, {"Q"}, 0, ""},
      {"three users", three, {}, 1, ""},
      {"three users, Q", three, {"Q"}, 3, ""},
      {"300 users, Q: held below the failure's status", many, {"Q"}, 254, ""},
      {"the sessions cannot be read", std::nullopt, {}, 255, ""},
      {"the sessions cannot be read, Q", std::nullopt, {"Q"}, 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Server(c.stations);
    const Overview overview = RunOverviewIn(world, c.words);
    EXPECT_EQ(overview.result.status, c.status);
    if (c.status == 0 || c.status == 255) {
      EXPECT_EQ(overview.result.output, c.output);
    }
  }
}

TEST(Overview, HelpScreenEndsItBeforeTheStationsAreAsked) {
  sim::World world = Server(std::vector<UserStation>{});
  const Overview overview = RunOverviewIn(world, {"H"});
  EXPECT_EQ(overview.result.status, 0);
  EXPECT_NE(overview.result.output.find("KELVORAN"), std::string::npos);
  EXPECT_EQ(sim::CountCalls(world, "every station"), 0u);
}

TEST(Overview, JsonObjectOfItsOwnVersion) {
  sim::World world = Server(std::vector<UserStation>{
      StationOf("JOE", 7, When{1993, 3, 22, 8, 5}, "from 10.0.0.7"),
      StationOf("JOE", 8, When{1993, 3, 22, 9, 30}),
  });
  world.everyStation->back().clusterNode = 2;
  world.everyStation->front().address = "10.0.0.7";
  world.everyStation->front().terminals = {"pts/1", "pts/3"};
  world.everyStation->front().loginAt = "1993-03-22T08:05:00+01:00";
  const Overview overview = RunOverviewIn(world, {"Q"}, true);
  EXPECT_EQ(overview.result.status, 1);
  const auto json = nlohmann::json::parse(overview.result.output);
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["all_users"], true);
  EXPECT_EQ(json["read"], true);
  EXPECT_EQ(json["server_time"], "1993-03-22T10:15:00");
  EXPECT_EQ(json["count"], 1);
  const auto& joe = json["users"][0];
  EXPECT_EQ(joe["user"], "JOE");
  EXPECT_EQ(joe["count"], 2);
  EXPECT_EQ(joe["stations"][0]["description"], "from 10.0.0.7");
  EXPECT_EQ(joe["stations"][0]["network"], "0A000007");
  EXPECT_EQ(joe["stations"][0]["login"], "1993-03-22T08:05:00");
  EXPECT_EQ(joe["stations"][0]["cluster_node"], nullptr);
  EXPECT_EQ(joe["stations"][1]["description"], nullptr);
  EXPECT_EQ(joe["stations"][1]["login_words"], "Today at 9:30 am");
  EXPECT_EQ(joe["stations"][1]["cluster_node"], 2);
  // Where each station is, as the platform knows it; null and empty where it does not.
  EXPECT_EQ(joe["stations"][0]["address"], "10.0.0.7");
  EXPECT_EQ(joe["stations"][0]["host"], nullptr);
  EXPECT_EQ(joe["stations"][0]["terminals"], nlohmann::json::array({"pts/1", "pts/3"}));
  EXPECT_EQ(joe["stations"][0]["login_at"], "1993-03-22T08:05:00+01:00");
  EXPECT_EQ(joe["stations"][1]["address"], nullptr);
  EXPECT_EQ(joe["stations"][1]["terminals"], nlohmann::json::array());
  EXPECT_EQ(joe["stations"][1]["login_at"], nullptr);

  sim::World unread = Server(std::nullopt);
  const Overview failed = RunOverviewIn(unread, {}, true);
  EXPECT_EQ(failed.result.status, 255);
  EXPECT_EQ(failed.result.output, "{\"version\":1,\"all_users\":true,\"read\":false}\r\n");
}

TEST(Overview, JsonTextsAreDrawnFromTheCodePage) {
  // A control byte in a description reaches the JSON as its glyph, never as a control.
  OverviewFacts facts;
  facts.read = true;
  OverviewUser& user = facts.users.emplace_back();
  user.user = ObjectName("J\x82R\x99ME");
  user.stations.emplace_back().description = LongText("desk \x1B]0;x\x07");
  user.stations.emplace_back();
  const auto json = nlohmann::json::parse(JsonOverviewLine(facts));
  EXPECT_EQ(json["users"][0]["user"], "JéRÖME");
  EXPECT_EQ(json["users"][0]["stations"][0]["description"], "desk ←]0;x•");
}

TEST(Overview, JsonUserIsTheLoginNameWhereTheServerHoldsOne) {
  // håkon's object name is the code page's; the JSON gives the name as the host wrote it.
  std::vector<UserStation> stations = {StationOf("H\x86KON", 7, When{1993, 3, 22, 8, 1, 0, 1}),
                                       StationOf("H\x86KON", 8, When{1993, 3, 22, 9, 0, 0, 1})};
  for (UserStation& station : stations) station.loginName = "h\xC3\xA5kon";
  sim::World world = Server(stations);
  const Overview overview = RunOverviewIn(world, {}, true);
  EXPECT_EQ(overview.result.status, 1);
  const auto json = nlohmann::json::parse(overview.result.output);
  EXPECT_EQ(json["users"][0]["user"], "h\xC3\xA5kon");
}

}  // namespace
}  // namespace kelvoran
