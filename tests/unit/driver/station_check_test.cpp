// The check of the station description files that the command words name: which lines cannot
// describe a station, and what a run would make of each F word (the name as it reads it,
// found or not and why, the problems of a found file's lines).
#include "driver/station_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"

namespace kelvoran {
namespace {

// The columns are fixed: network in 1 to 8, node in 11 to 22, description from 24. So "00000001
// 00001B123456", at 22 characters, ends before its description and is kShort, while a line of
// nothing but blanks or TABs is no fault.
TEST(StationLineFault, LinesThatCannotDescribeAStation) {
  using Fault = std::optional<StationLineFault>;
  // A TAB is a fault up to column 23, but not in column 25, inside the description. Hex digits may
  // be in either case, and a number may be unpadded or left blank.
  struct Case {
    const char* name;
    std::string line;
    Fault fault;
  } cases[] = {
      {"a station's line", "00000001  00001B123456 Front desk", std::nullopt},
      {"lower-case digits, no leading zeros", "1         1b123456     Lab", std::nullopt},
      {"blank network and node: station 0", "                       No address", std::nullopt},
      {"empty", "", std::nullopt},
      {"blanks only", "     ", std::nullopt},
      {"a TAB only is blank too", "\t", std::nullopt},
      {"a TAB in the description", "00000001  00001B123456 a\tb", std::nullopt},
      {"TAB-separated columns", "0000000a\t00a0c9445566\tLab", StationLineFault::kTab},
      {"a TAB in column 23", "00000001  00001B123456\tLab", StationLineFault::kTab},
      {"no description", "00000001  00001B123456", StationLineFault::kShort},
      {"a word", "Lab terminal 7", StationLineFault::kShort},
      {"a letter beyond F in the network", "0000000G  00001B123456 x",
       StationLineFault::kNetworkNotHex},
      {"a blank inside the network", "0A 0B     00001B123456 x", StationLineFault::kNetworkNotHex},
      {"a letter beyond F in the node", "00000001  00001B12345Z x", StationLineFault::kNodeNotHex},
      {"a dash in the node", "00000001  00-1B-12-34- x", StationLineFault::kNodeNotHex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StationLineFaultOf(c.line), c.fault);
  }
}

/// Drives C: (the program's, current directory \WORK) and F:, with F:\PUBLIC\LA.DAT.
sim::World Workstation(std::string stationLines) {
  sim::World world;
  // F: stands at its root, so F:PUBLICLA.DAT means F:\PUBLICLA.DAT, which does not exist. A name
  // without a drive, such as OWN.DAT, is looked up in C:\WORK.
  world.currentDirectory = {{'C', "\\WORK"}, {'F', "\\"}};
  world.programPath = "C:\\KELVORAN.EXE";
  sim::AddDirectory(world, "C:\\WORK");
  sim::AddDirectory(world, "F:\\PUBLIC");
  sim::AddFile(world, "F:\\PUBLIC\\LA.DAT", std::move(stationLines));
  return world;
}

TEST(CheckStationWords, EachFWordAsTheRunWouldSeeIt) {
  sim::World world = Workstation("00000001  00001B123456 Front desk\r\n");
  // An empty file has no lines to fault, so it is found with an empty problem list.
  sim::AddFile(world, "C:\\WORK\\OWN.DAT", "");
  // Nine words give seven checks: NAG does not begin with F, and -F has no name behind it. The -
  // or / in front is optional, so FRED.DAT is an F word for RED.DAT. Lower-case names come back in
  // upper case.
  world.words = {"-FF:PUBLICLA.DAT", "NAG",      "-ff:\\public\\la.dat", "-F",
                 "/FX*.DAT",         "FRED.DAT", "-FF:\\PUBLIC",         "-FOWN.DAT",
                 "-FQ:\\LA.DAT"};
  std::vector<StationWordCheck> checks;
  sim::RunIn(world, [&] { checks = CheckStationWords(); });
  struct Expected {
    const char* name;
    bool wildcard;
    bool found;
    const char* foundName;
    // Not the opposite of found: the wildcard name and the folder are neither found nor an error.
    bool error;
  } expected[] = {
      {"F:PUBLICLA.DAT", false, false, "", true},  // an unquoted word without its backslashes
      {"F:\\PUBLIC\\LA.DAT", false, true, "F:\\PUBLIC\\LA.DAT", false},
      {"X*.DAT", true, false, "", false},
      {"RED.DAT", false, false, "", true},
      {"F:\\PUBLIC", false, false, "", false},  // a folder: its query succeeds
      {"OWN.DAT", false, true, "OWN.DAT", false},
      {"Q:\\LA.DAT", false, false, "", true},
  };
  // A wrong count must end the test here, because the loop indexes expected by the position of
  // each check.
  ASSERT_EQ(checks.size(), std::size(expected));
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(checks[i].name.Str(), e.name);
    EXPECT_EQ(checks[i].wildcard, e.wildcard);
    EXPECT_EQ(checks[i].found, e.found);
    EXPECT_EQ(checks[i].foundName.Str(), e.foundName);
    EXPECT_EQ(checks[i].error != kNoError, e.error);
    EXPECT_TRUE(checks[i].problems.empty());
  }
  // The word keeps its -F, while the name is only what follows it.
  EXPECT_EQ(checks[0].word.Str(), "-FF:PUBLICLA.DAT");
  EXPECT_EQ(checks[0].error, kErrorFileNotFound);
  // The check only finds and reads: each found file is opened as a lookup opens it, once.
  EXPECT_EQ(sim::CountCalls(world, "open F:\\PUBLIC\\LA.DAT 20h"), 1u);
  EXPECT_EQ(world.openFiles.size(), 0u);
}

TEST(CheckStationWords, TheFirstTenProblemLinesThenACount) {
  std::string lines = "00000001  00001B123456 Front desk\n";
  for (int i = 0; i < 12; ++i) lines += i % 2 == 0 ? "0000000a\t00a0c9445566\tLab\r\n" : "Lab\r";
  lines +=
      "\r\n0000000G  00001B123456 x\n\x1A"
      "Lab after the end\n";
  sim::World world = Workstation(lines);
  world.words = {"-FF:\\PUBLIC\\LA.DAT"};
  std::vector<StationWordCheck> checks;
  sim::RunIn(world, [&] { checks = CheckStationWords(); });
  ASSERT_EQ(checks.size(), 1u);
  const StationWordCheck& check = checks[0];
  EXPECT_TRUE(check.found);
  EXPECT_EQ(check.readError, kNoError);
  ASSERT_EQ(check.problems.size(), kMostLineProblems);
  for (std::size_t i = 0; i < kMostLineProblems; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(check.problems[i].lineNumber, i + 2);
    EXPECT_EQ(check.problems[i].fault,
              i % 2 == 0 ? StationLineFault::kTab : StationLineFault::kShort);
  }
  // Lines 12 and 13 and the network of line 15; nothing after the Ctrl-Z.
  EXPECT_EQ(check.moreProblems, 3u);
}

TEST(CheckStationWords, AFailedReadIsGiven) {
  sim::World world = Workstation("Lab\r\n");
  world.words = {"-FF:\\PUBLIC\\LA.DAT"};
  // The file is still found and opened; only reading it fails. That is why found stays true and
  // the error arrives in readError.
  sim::PlanFault(world, sim::Operation::kRead, {0, sim::Fault::kAlways, kErrorAccessDenied});
  std::vector<StationWordCheck> checks;
  sim::RunIn(world, [&] { checks = CheckStationWords(); });
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(checks[0].found);
  EXPECT_EQ(checks[0].readError, kErrorAccessDenied);
  // The file has to be closed after a failed read too.
  EXPECT_EQ(world.openFiles.size(), 0u);
}

}  // namespace
}  // namespace kelvoran
