// The run with the JSON report's printer: the same shell requests, station file operations,
// delays and exit status as the run with the DOS report's printer on the same site, with
// nothing written, cleared or waited for on the way, the facts that the listing found (the
// stations' cluster nodes as the server answers them), and the one line of them written to
// standard output at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/run.h"
#include "kelvoran_version.h"
#include "platform/sim/world.h"
#include "report/dos_report.h"
#include "report/json_report.h"
#include "report/report_facts.h"
#include "support/site.h"

namespace kelvoran {
namespace {

using testing::LogIn;
using testing::UserAt;
using testing::When;

constexpr const char* kStationFile = "F:\\ZUZUZERE\\LA.DAT";

/// JOE at 5 (this workstation), since yesterday at 12 (in the station file) and since last
/// week at 17 (not in it); `more` further logins of JOE from connection 30 on.
sim::World Office(int more = 0) {
  sim::World world;
  std::vector<server::Connection> table = {UserAt(3, "MARY"), UserAt(5, "JOE"),
                                           UserAt(12, "JOE", When{1993, 3, 21, 17, 42, 8, 0}),
                                           UserAt(17, "JOE", When{1993, 3, 15, 9, 30, 0, 1})};
  for (int i = 0; i < more; ++i) {
    table.push_back(UserAt(static_cast<std::uint8_t>(30 + i), "JOE", When{1993, 3, 22, 9}));
  }
  LogIn(world, 5, table);
  world.currentDirectory['F'] = "\\";
  sim::AddFile(world, kStationFile, "00000001  00001B00000C Meeting room B, second floor\r\n");
  // Keys for every wait of the DOS run, so that it never hangs.
  for (int i = 0; i < 40; ++i) sim::PressKey(world, 0, 'k');
  return world;
}

/// The printer a run is given: the DOS report, or the JSON report (the facts alone until the
/// run ends).
enum class ReportStyle : std::uint8_t { kDos, kFacts };

/// What came out of one run, for comparing the two printers.
struct Outcome {
  sim::RunResult result;
  std::unique_ptr<ReportFacts> facts = std::make_unique<ReportFacts>();
};

Outcome RunStyle(sim::World& world, const std::vector<std::string>& words, ReportStyle style) {
  world.words = words;
  Outcome outcome;
  ReportFacts& facts = *outcome.facts;
  DosReportPrinter dos;
  JsonReportPrinter json;
  ReportPrinter& printer = style == ReportStyle::kDos ? static_cast<ReportPrinter&>(dos) : json;
  outcome.result = sim::RunIn(world, [&] { EndProcess(RunReport(printer, facts)); });
  return outcome;
}

/// The shell calls as text: function, subfunction and request bytes.
std::vector<std::string> ShellCalls(const sim::World& world) {
  std::vector<std::string> calls;
  for (const server::ShellCall& call : world.server.log) {
    std::string line = std::to_string(call.function) + "/" + std::to_string(call.subfunction);
    for (std::uint8_t byte : call.request) line += " " + std::to_string(byte);
    calls.push_back(line);
  }
  return calls;
}

/// The platform calls other than the console's (keys, clearing, the break echo).
std::vector<std::string> FileAndProcessCalls(const sim::World& world) {
  std::vector<std::string> calls;
  for (const std::string& call : world.calls) {
    if (call.starts_with("key") || call == "clear" || call == "break echo") continue;
    calls.push_back(call);
  }
  return calls;
}

TEST(ReportStyle, FactsRunMakesTheDosRunsRequestsWithoutWritingOrWaiting) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::function<void(sim::World&)> change;
    int status;
  } cases[] = {
      {"office report", {"-FF:\\ZUZUZERE\\LA.DAT", "NAG", "PAUSE", "10", "CLEAR"}, nullptr, 1},
      {"VERBOSE and Q", {"-FF:\\ZUZUZERE\\LA.DAT", "V", "Q"}, nullptr, 2},
      {"page breaks",
       {"-FF:\\ZUZUZERE\\LA.DAT", "PAUSE"},
       [](sim::World& w) { w = Office(14); },
       1},
      {"no other login, VERBOSE PAUSE",
       {"VERBOSE", "PAUSE", "2", "CLEAR"},
       [](sim::World& w) { w.server.ownConnection = 3; },
       0},
      {"missing station file", {"-FF:\\NOWHERE\\LA.DAT", "VERBOSE", "PAUSE"}, nullptr, 1},
      {"station file found along PATH",
       {"-FLA.DAT"},
       [](sim::World& w) { w.environment["PATH"] = "F:\\ZUZUZERE"; },
       1},
      {"wildcard", {"-FF:\\ZUZUZERE\\LA.D?T", "VERBOSE"}, nullptr, 255},
      {"not logged in",
       {"VERBOSE"},
       [](sim::World& w) { w.server.state = server::ShellState::kLoggedOut; },
       255},
      {"no shell", {}, [](sim::World& w) { w.server.state = server::ShellState::kNoShell; }, 255},
      {"station file busy at every open",
       {"-FF:\\ZUZUZERE\\LA.DAT"},
       [](sim::World& w) {
         sim::PlanFault(w, sim::Operation::kOpen, {0, sim::Fault::kAlways, 32, 0});
       },
       1},
      {"close fails after the match",
       {"-FF:\\ZUZUZERE\\LA.DAT"},
       [](sim::World& w) {
         sim::PlanFault(w, sim::Operation::kClose, {0, sim::Fault::kAlways, 6, 0});
       },
       1},
      {"101 logins: the own connection is not in the list of 100",
       {"Q"},
       [](sim::World& w) {
         w = Office(98);
         w.server.ownConnection = 30 + 97;
       },
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World dosWorld = Office();
    sim::World factsWorld = Office();
    if (c.change) {
      c.change(dosWorld);
      c.change(factsWorld);
    }
    const Outcome dos = RunStyle(dosWorld, c.words, ReportStyle::kDos);
    const Outcome facts = RunStyle(factsWorld, c.words, ReportStyle::kFacts);
    ASSERT_FALSE(dos.result.hung);
    EXPECT_EQ(dos.result.status, c.status);
    EXPECT_EQ(facts.result.status, dos.result.status);
    EXPECT_EQ(ShellCalls(factsWorld), ShellCalls(dosWorld));
    EXPECT_EQ(FileAndProcessCalls(factsWorld), FileAndProcessCalls(dosWorld));
    // One write, at the end: the line with the DOS line end, which the host draws as LF.
    std::string line = JsonReportLine(*facts.facts);
    line.insert(line.size() - 1, "\r");
    EXPECT_EQ(facts.result.output, line);
    EXPECT_TRUE(factsWorld.display.empty());
    EXPECT_EQ(factsWorld.keyTests, 0u);
    // Only the station file's retries wait: 800 ms after each failed open.
    std::uint64_t failedOpens = 0;
    for (const std::string& call : factsWorld.calls) {
      if (call.starts_with("open ") && call.find("-> error") != std::string::npos) ++failedOpens;
    }
    EXPECT_EQ(factsWorld.delayCalls, failedOpens);
    EXPECT_EQ(factsWorld.clockMs, 800 * failedOpens);
  }
}

// The user's login name that the server holds beside the object name is one of the facts,
// asked through the seam for this workstation's connection once the user's connections are
// known; the JSON report's user is that name, the DOS report greets the object name.
TEST(ReportStyle, TheLoginNameTheServerHoldsIsTheJsonUser) {
  sim::World world = Office();
  for (server::Connection& connection : world.server.connections) {
    if (connection.objectName == "JOE") connection.loginName = "j\xC3\xB8rgen";
  }
  const Outcome json = RunStyle(world, {"-FF:\\ZUZUZERE\\LA.DAT"}, ReportStyle::kFacts);
  EXPECT_EQ(json.facts->loginName, "j\xC3\xB8rgen");
  EXPECT_EQ(nlohmann::json::parse(json.result.output)["user"], "j\u00F8rgen");
  EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "login name 5 -> j\xC3\xB8rgen"), 1);

  sim::World dosWorld = Office();
  const Outcome dos = RunStyle(dosWorld, {"-FF:\\ZUZUZERE\\LA.DAT"}, ReportStyle::kDos);
  EXPECT_TRUE(dos.result.output.starts_with("Joe, you are logged on at 2 other stations:"));

  // A site file's connection holds none: the name stays empty, and the user is the object name.
  sim::World siteWorld = Office();
  const Outcome site = RunStyle(siteWorld, {"-FF:\\ZUZUZERE\\LA.DAT"}, ReportStyle::kFacts);
  EXPECT_EQ(site.facts->loginName, "");
  EXPECT_EQ(nlohmann::json::parse(site.result.output)["user"], "JOE");
}

TEST(ReportStyle, FactsOfTheOfficeReport) {
  sim::World world = Office();
  const Outcome outcome =
      RunStyle(world, {"-FF:\\ZUZUZERE\\LA.DAT", "VERBOSE"}, ReportStyle::kFacts);
  const ReportFacts& facts = *outcome.facts;
  EXPECT_EQ(outcome.result.status, 1);
  EXPECT_EQ(facts.end, RunEnd::kFinished);
  EXPECT_EQ(facts.user, "JOE");
  EXPECT_EQ(facts.connection, 5);
  EXPECT_EQ(facts.serverTime.year, 1993);
  EXPECT_EQ(facts.serverTime.month, 3);
  EXPECT_EQ(facts.serverTime.day, 22);
  EXPECT_EQ(facts.serverTime.hour, 10);
  EXPECT_EQ(facts.serverTime.minute, 15);
  EXPECT_TRUE(facts.stationFileGiven);
  EXPECT_EQ(facts.stationFileName, kStationFile);
  EXPECT_TRUE(facts.stationFileFound);
  EXPECT_EQ(facts.otherCount, 2);
  ASSERT_EQ(facts.stations.size(), 2u);

  // Oldest login first: 17 (last week, not in the file), then 12 (yesterday, described).
  const ReportStation& first = facts.stations[0];
  EXPECT_EQ(first.connection, 17);
  EXPECT_EQ(first.network, "00000001");
  EXPECT_EQ(first.node, "00001B000011");
  EXPECT_EQ(first.lookup.outcome, LookupOutcome::kNoMatch);
  EXPECT_EQ(first.loginWords, "Monday, March 15, 1993 at 9:30 am");
  const ReportStation& second = facts.stations[1];
  EXPECT_EQ(second.connection, 12);
  EXPECT_EQ(second.node, "00001B00000C");
  EXPECT_EQ(second.lookup.outcome, LookupOutcome::kMatched);
  EXPECT_EQ(second.lookup.description, "Meeting room B, second floor");
  EXPECT_EQ(second.login.year, 1993);
  EXPECT_EQ(second.login.month, 3);
  EXPECT_EQ(second.login.day, 21);
  EXPECT_EQ(second.login.hour, 17);
  EXPECT_EQ(second.login.minute, 42);
  EXPECT_EQ(second.login.second, 8);
  EXPECT_EQ(second.loginWords, "Yesterday at 5:42 pm");
  EXPECT_FALSE(first.origin.clusterNode);
  EXPECT_FALSE(second.origin.clusterNode);
}

TEST(ReportStyle, EachStationsOriginIsTheServersAnswer) {
  sim::World world = Office();
  for (server::Connection& connection : world.server.connections) {
    if (connection.number == 12) connection.station = {2, "10.0.0.7", "", {"pts/1"}, ""};
    if (connection.number == 17) connection.station.clusterNode = 0;
  }
  const Outcome outcome = RunStyle(world, {"-FF:\\ZUZUZERE\\LA.DAT"}, ReportStyle::kFacts);
  ASSERT_EQ(outcome.facts->stations.size(), 2u);
  EXPECT_EQ(outcome.facts->stations[0].origin.clusterNode, 0u);  // 17, the oldest login
  EXPECT_EQ(outcome.facts->stations[1].origin.clusterNode, 2u);  // 12
  EXPECT_EQ(outcome.facts->stations[1].origin.address, "10.0.0.7");
  // Asked once a station, through the seam.
  EXPECT_EQ(sim::CountCalls(world, "station of 17 -> node 0"), 1u);
  EXPECT_EQ(sim::CountCalls(world, "station of 12 -> node 2"), 1u);
  EXPECT_NE(outcome.result.output.find(R"("connection":12,)"), std::string::npos);
  EXPECT_NE(outcome.result.output.find(R"("cluster_node":2,"address":"10.0.0.7","host":null,)"
                                       R"("terminals":["pts/1"],"login_at":null})"),
            std::string::npos)
      << outcome.result.output;
}

TEST(ReportStyle, HelpScreenIsWrittenInTheFactsStyleToo) {
  sim::World dosWorld = Office();
  sim::World factsWorld = Office();
  const Outcome dos = RunStyle(dosWorld, {"-FX*.DAT", "H"}, ReportStyle::kDos);
  const Outcome facts = RunStyle(factsWorld, {"-FX*.DAT", "H"}, ReportStyle::kFacts);
  EXPECT_EQ(facts.result.status, 0);
  EXPECT_EQ(facts.result.output, dos.result.output);
  EXPECT_EQ(facts.result.output.rfind("KELVORAN  " + std::string(kProgramVersion), 0), 0u);
}

}  // namespace
}  // namespace kelvoran
