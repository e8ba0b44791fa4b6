// Whole runs: the stages, the run's own lines and every exit status they can give; and the
// choice of the upper-case mapping at start-up.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/text_helpers.h"
#include "kelvoran_version.h"
#include "platform/sim/world.h"
#include "support/site.h"
#include "support/texts.h"

namespace kelvoran {
namespace {

using testing::kNobody;
using testing::kNoDuplicates;
using testing::kPrompt;
using testing::LogIn;
using testing::UserAt;
using testing::When;

/// JOE at 5 (this workstation) and at `others` more connections; MARY at 3.
sim::World Office(int others) {
  // MARY is there to show that other users' logins are not counted. The other JOE logins all have
  // the same login time, so their sort keys are equal, which matters to tests that compare the
  // order of blocks.
  sim::World world;
  std::vector<server::Connection> table = {UserAt(3, "MARY"), UserAt(5, "JOE")};
  for (int i = 0; i < others; ++i) {
    table.push_back(UserAt(static_cast<std::uint8_t>(12 + i), "JOE", When{1993, 3, 22, 9}));
  }
  LogIn(world, 5, table);
  return world;
}

TEST(Run, ExitStatusOfEveryEnding) {
  // Without Q the status only says whether there is another login, so two others still give 1;
  // with Q it is their number. H gives 0 even though two other logins exist.
  struct Case {
    const char* name;
    int others;
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {"no other login", 0, {}, 0},   {"no other login with Q", 0, {"Q"}, 0},
      {"one other login", 1, {}, 1},  {"one other login with Q", 1, {"Q"}, 1},
      {"two other logins", 2, {}, 1}, {"two other logins with Q", 2, {"Q"}, 2},
      {"help screen", 2, {"H"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Office(c.others);
    EXPECT_EQ(sim::RunProgram(world, c.words).status, c.status);
  }
}

TEST(Run, LoggedInWithoutOtherLoginsWritesNothing) {
  sim::World world = Office(0);
  sim::RunResult result = sim::RunProgram(world, {});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(world.display.empty());
}

TEST(Run, VerboseMessageWithClearAndPause) {
  // CLEAR takes effect only when there is something to write, so alone it leaves the screen as it
  // was. PAUSE without a number waits until the key at 5000 ms.
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string output;
    std::size_t clears;
  } cases[] = {
      {"VERBOSE", {"VERBOSE"}, kNoDuplicates, 0},
      {"VERBOSE CLEAR", {"VERBOSE", "CLEAR"}, kNoDuplicates, 1},
      {"VERBOSE PAUSE", {"VERBOSE", "PAUSE"}, std::string(kNoDuplicates) + kPrompt, 0},
      {"CLEAR alone clears nothing", {"CLEAR"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Office(0);
    sim::PressKey(world, 5000, 'y');
    sim::RunResult result = sim::RunProgram(world, c.words);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(world.display.size(), c.clears);
    if (c.clears > 0) {
      EXPECT_EQ(world.display[0].outputOffset, 0u) << "cleared before the line";
    }
  }
}

TEST(Run, NotLoggedInOrNoShellEndsWith255) {
  struct Case {
    const char* name;
    server::ShellState state;
  } cases[] = {{"no shell", server::ShellState::kNoShell},
               {"logged out", server::ShellState::kLoggedOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Office(2);
    world.server.state = c.state;
    sim::RunResult result = sim::RunProgram(world, {"VERBOSE", "NAG"});
    EXPECT_EQ(result.output, kNobody);
    EXPECT_EQ(result.status, 255);
  }
}

TEST(Run, NotLoggedInStillShowsTheHelpScreen) {
  sim::World world;
  sim::RunResult result = sim::RunProgram(world, {"H"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind("KELVORAN  " + std::string(kProgramVersion), 0), 0u);
  for (const server::ShellCall& call : world.server.log) EXPECT_NE(call.function, 0xE3);
}

TEST(Run, ShellCallsInTheirOrder) {
  sim::World world = Office(0);
  sim::RunProgram(world, {});
  std::vector<std::pair<int, int>> calls;
  for (const server::ShellCall& call : world.server.log)
    calls.emplace_back(call.function, call.subfunction);
  // Functions without a subfunction are logged with 0. The list request 0x15 comes last because it
  // follows what was learned about the own connection, and with no other login there is nothing to
  // order or to write.
  std::vector<std::pair<int, int>> expected = {{0xE7, 0},    {0xE3, 0x46}, {0xDC, 0},
                                               {0xE3, 0x16}, {0xE3, 0x13}, {0xE3, 0x15}};
  EXPECT_EQ(calls, expected);
}

TEST(Run, EmptyConnectionListCountsAsNoOtherLogin) {
  for (const char* word : {"", "Q"}) {
    SCOPED_TRACE(word);
    sim::World world = Office(2);
    // The third reply byte is the count of listed connections, here 0 although the server's table
    // has three JOE logins. The own connection is then not in the list either, so taking one off
    // the count would give -1 instead of the expected 0.
    world.server.rawReplies.push_back({0xE3, 0x15, 0x00, {101, 0, 0}, 0});
    sim::RunResult result = sim::RunProgram(world, {word});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
  }
}

// The lines of `output` (without their CR LF).
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The search for the next line starts two characters on, past the CR LF. Text after the last CR
  // LF is not returned, so a prompt left without a line end would not appear as a line.
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

TEST(Run, OtherStationsAreTheListedConnectionsOtherThanTheOwnOne) {
  // JOE at connections 1 to `logins`, in that order in the server's table; the workstation is
  // connection `own`. The shell lists at most 100 of them, so with more logins the own one may
  // be missing from the list; it is missing too when the own object is not a user (type 1).
  struct Case {
    const char* name;
    int logins;
    int own;
    std::uint16_t ownType;
    int others;
  } cases[] = {
      {"101 logins, own connection last", 101, 101, 1, 100},
      {"255 logins, own connection last", 255, 255, 1, 100},
      {"255 logins, own connection first", 255, 1, 1, 99},
      {"101 logins, own connection 50th", 101, 50, 1, 99},
      {"own connection of type 2, one other login", 2, 2, 2, 1},
      {"own connection of type 2, two other logins", 3, 1, 2, 2},
      {"own connection of type 2 alone", 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    std::vector<server::Connection> table;
    for (int number = 1; number <= c.logins; ++number) {
      table.push_back(UserAt(static_cast<std::uint8_t>(number), "JOE", When{1993, 3, 22, 9}));
    }
    // Connection numbers start at 1 and table positions at 0.
    table[static_cast<std::size_t>(c.own - 1)].objectType = c.ownType;
    LogIn(world, static_cast<std::uint8_t>(c.own), table);
    // A report of up to 100 blocks has many page breaks, and without PAUSE each waits for a key.
    // Keys ready at time 0 keep the run from hanging.
    for (int key = 0; key < 20; ++key) sim::PressKey(world, 0, 'k');
    // Q puts the count in the exit status, where 100 is still distinct, and VERBOSE gives the case
    // without others a line to check.
    sim::RunResult result = sim::RunProgram(world, {"NAG", "VERBOSE", "Q"});
    EXPECT_EQ(result.status, c.others);
    if (c.others == 0) {
      EXPECT_EQ(result.output, kNoDuplicates);
      continue;
    }

    const std::string plural = c.others > 1 ? "s" : "";
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Joe, you are logged on at " + std::to_string(c.others) + " other station" +
                            plural + ":");
    EXPECT_EQ(lines.back(),
              "Please remember to log off the other station" + plural + " before leaving.");
    // Each block: the number column and the station's address, then its login time. The own
    // connection's node never shows.
    char ownNode[32];
    // The connection number is the last byte of the node in two hexadecimal digits: connection 50
    // is 00001B000032h and connection 255 is 00001B0000FFh.
    std::snprintf(ownNode, sizeof ownNode, "Node: 00001B0000%02Xh", c.own);
    int blocks = 0;
    // Starting at 1 guarantees that lines[i - 1], the address line above the login time, exists.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].rfind("     Login time: ", 0) != 0) continue;
      ++blocks;
      char number[8];
      // Three right-aligned digits and a blank fill the first four columns: block 7 gives "  7 "
      // and block 100 gives "100 ". With only one other station these columns are blank instead.
      std::snprintf(number, sizeof number, "%3d ", blocks);
      const std::string& station = lines[i - 1];
      EXPECT_EQ(station.substr(4, 17), " Netwk: 00000001h") << station;
      EXPECT_EQ(station.find(ownNode), std::string::npos) << station;
      EXPECT_EQ(station.substr(0, 4), c.others == 1 ? std::string("    ") : std::string(number));
    }
    EXPECT_EQ(blocks, c.others);
  }
}

// The user's name as the connection's information gives it (at most 47 characters) is what the
// request for the user's connections carries, and what the server compares: a user of any name
// length sees the other logins.
TEST(Run, UserOfEveryNameLengthSeesTheOtherLogins) {
  // The lengths lie around the limit of 47. A name of 48 is cut to 47 in the connection's
  // information, and the request with the cut name must still find both other logins, while MARY
  // stays out of the count.
  for (std::size_t length : {1u, 46u, 47u, 48u}) {
    SCOPED_TRACE(length);
    const std::string user(length, 'U');
    sim::World world;
    LogIn(world, 5,
          {UserAt(5, user), UserAt(12, user, When{1993, 3, 22, 9}),
           UserAt(17, user, When{1993, 3, 22, 10}), UserAt(20, "MARY")});
    EXPECT_EQ(sim::RunProgram(world, {"Q"}).status, 2);
  }
}

TEST(Run, FailedWriteAtAnyPointEndsWithItsNumber) {
  // A two-login report with NAG and VERBOSE: every write in turn fails once.
  sim::World reference = Office(2);
  sim::RunResult full = sim::RunProgram(reference, {"NAG", "VERBOSE"});
  const int writes = reference.operationCounts[static_cast<std::size_t>(sim::Operation::kWrite)];
  // With too few writes the loop below would test little or nothing and still pass.
  ASSERT_GT(writes, 10);
  for (int k = 0; k < writes; ++k) {
    SCOPED_TRACE(k);
    // The first number of a fault is how many writes succeed before it, the second how often it
    // strikes. One fault returns error 29, which becomes the exit status; the other returns no
    // error number and the run must still notice it, ending with 101.
    for (sim::Fault fault : {sim::Fault{k, 1, 29, 0}, sim::Fault{k, 1, kNoError, 1}}) {
      sim::World world = Office(2);
      sim::PlanFault(world, sim::Operation::kWrite, fault);
      sim::RunResult result = sim::RunProgram(world, {"NAG", "VERBOSE"});
      EXPECT_EQ(result.status, fault.error == kNoError ? 101 : 29);
      // The k writes before the fault and the failed one make k + 1. Any attempt to write a
      // closing line or message after the failure would raise the count.
      EXPECT_EQ(world.operationCounts[static_cast<std::size_t>(sim::Operation::kWrite)], k + 1)
          << "no write after the failed one";
      EXPECT_LT(result.output.size(), full.output.size());
    }
  }
}

TEST(Run, OverlongWordsAndHostileRepliesDoNotCrash) {
  sim::World world = Office(2);
  // The count byte claims 255 connections while only two numbers follow it, and the length in
  // front says 101.
  world.server.rawReplies.push_back({0xE3, 0x15, 0x00, {101, 0, 255, 12, 13}, 0});
  world.server.rawReplies.push_back({0xE3, 0x16, 0x00, std::vector<std::uint8_t>(64, 0xFF), 0});
  // The word of 10,000 letters still acts as Q, as the status is the count. P with 1 limits every
  // wait, so the run ends although no key is ever pressed.
  sim::RunResult result =
      sim::RunProgram(world, {std::string(10'000, 'Q'), "P", "1", std::string(300, '9')});
  EXPECT_EQ(result.status, 255);  // 255 numbers listed, none of them the own connection 5
  EXPECT_FALSE(result.hung);
}

TEST(Run, WildcardInTheStationFileNameEndsWith255) {
  // The file name is checked before the login, so the result is the same with and without a shell,
  // no request of function 0xE3 goes out, and the line about not being logged in never replaces
  // this one.
  for (bool loggedIn : {true, false}) {
    SCOPED_TRACE(loggedIn);
    sim::World world = Office(2);
    if (!loggedIn) world.server.state = server::ShellState::kNoShell;
    sim::RunResult result = sim::RunProgram(world, {"-FF:\\ZUZUZERE\\LA.D?T", "VERBOSE"});
    EXPECT_EQ(result.output, "Wildcard characters in filename are not allowed.\r\n");
    EXPECT_EQ(result.status, 255);
    for (const server::ShellCall& call : world.server.log) EXPECT_NE(call.function, 0xE3);
  }
}

// The name appears in upper case even when the word on the command line was in lower case, as in
// the first case below.
constexpr const char* kNotice =
    "[Tell your LAN supervisor that you can't find\r\n"
    "station description file F:\\ZUZUZERE\\LA.DAT.]\r\n";

TEST(Run, MissingStationFileNoticeAndItsWait) {
  // The notice has its own wait, even without PAUSE, so that it can be read: the first case ends
  // with the key at 5000 ms. PAUSE 2 limits each of the two waits to 1800 ms, and both are over at
  // 3600 ms, before the first key. A missing file leaves the exit status at 0.
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string output;
    std::uint64_t elapsedMs;
  } cases[] = {
      {"notice then a wait without limit",
       {"-ff:\\zuzuzere\\la.dat"},
       std::string(kNotice) + kPrompt,
       5000},
      {"VERBOSE PAUSE: message, wait, notice, wait",
       {"-FF:\\ZUZUZERE\\LA.DAT", "VERBOSE", "PAUSE", "2"},
       std::string(kNoDuplicates) + kPrompt + kNotice + kPrompt,
       2 * 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Office(0);
    sim::PressKey(world, 5000, 'k');
    sim::PressKey(world, 9000, 'k');
    sim::RunResult result = sim::RunProgram(world, c.words);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.elapsedMs, c.elapsedMs);
  }
}

TEST(Run, NoNoticeForAnEmptyNameOrAFoundFile) {
  // A bare -F counts as no file given, so there is nothing to miss. A file that exists but is
  // empty counts as found.
  for (const char* word : {"-F", "-FF:\\ZUZUZERE\\LA.DAT"}) {
    SCOPED_TRACE(word);
    sim::World world = Office(0);
    sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", "");
    world.currentDirectory['F'] = "\\";
    sim::RunResult result = sim::RunProgram(world, {word});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
  }
}

TEST(Run, ReportWithDescriptionsFromTheStationFile) {
  // Two logins with equal keys are exchanged by the sort: 13 comes before 12.
  sim::World world = Office(2);
  world.currentDirectory['F'] = "\\";
  // The second entry leaves out leading zeros: network 1 must match 00000001 and node 1B00000D
  // must match 00001B00000D, which is connection 13.
  sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT",
               "00000001  00001B00000C Front desk, ground floor\r\n"
               "1         1B00000D     Lab bench 4\r\n");
  sim::RunResult result = sim::RunProgram(world, {"-FF:\\ZUZUZERE\\LA.DAT", "NAG", "VERBOSE"});
  EXPECT_EQ(result.output,
            "Joe, you are logged on at 2 other stations:\r\n"
            "\r\n"
            "  1  Netwk: 00000001h   Node: 00001B00000Dh Lab bench 4\r\n"
            "     Login time: Today at 9:00 am\r\n"
            "\r\n"
            "  2  Netwk: 00000001h   Node: 00001B00000Ch Front desk, ground floor\r\n"
            "     Login time: Today at 9:00 am\r\n"
            "\r\n"
            "Please remember to log off the other stations before leaving.\r\n");
  EXPECT_EQ(result.status, 1);
  // Two blocks, two opens: keeping the file open across the blocks or opening it for anything else
  // would change this number.
  EXPECT_EQ(sim::CountCalls(world, "open F:\\ZUZUZERE\\LA.DAT 20h"), 2u);
}

// Puts the built-in mapping back when a test that installed a country routine ends, since that
// routine needs the world it came from.
struct BuiltInMappingAfterwards {
  BuiltInMappingAfterwards() = default;
  // A copy would reset the mapping when it was destroyed, possibly while the test still needed the
  // country routine.
  BuiltInMappingAfterwards(const BuiltInMappingAfterwards&) = delete;
  BuiltInMappingAfterwards& operator=(const BuiltInMappingAfterwards&) = delete;
  ~BuiltInMappingAfterwards() { ResetCaseMapping(); }
};

// A country mapping unlike the built-in one everywhere: 80h to FFh reversed.
std::array<std::uint8_t, 128> ReversedCountryTable() {
  std::array<std::uint8_t, 128> table{};
  // Entry i belongs to character 80h + i, so 80h maps to FFh, 82h to FDh and FFh to 80h. No
  // character maps to itself, so a lookup that bypasses the table is noticed.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0xFF - i);
  return table;
}

TEST(InitCaseMapping, CountryRoutineFromDos3WhenOffered) {
  // The country routine is asked for from DOS 3.0 on only: version 2.11 is not asked although a
  // table is on offer. When 5.0 asks and is refused, the built-in mapping stays.
  struct Case {
    const char* name;
    DosVersionNumber version;
    bool countryOffered;
    bool asked;
    bool countryMapping;
  } cases[] = {
      {"DOS 6.22 with country", {6, 22}, true, true, true},
      {"DOS 3.0 with country", {3, 0}, true, true, true},
      {"DOS 2.11 with country", {2, 11}, true, false, false},
      {"DOS 5.0 refused", {5, 0}, false, true, false},
      {"DOS 2.0 refused", {2, 0}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltInMappingAfterwards reset;
    sim::World world;
    world.dosVersion = c.version;
    if (c.countryOffered) world.countryUpper = ReversedCountryTable();
    sim::RunIn(world, [&] {
      InitCaseMapping();
      // The counter is wider than a byte on purpose: an 8-bit one would wrap from FFh to 0 and the
      // loop would never end.
      for (unsigned code = 0x80; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        const auto ch = static_cast<std::uint8_t>(code);
        EXPECT_EQ(UpperChar(ch), c.countryMapping ? 0xFF - (code - 0x80) : BuiltInUpperChar(ch));
      }
    });
    // The routine is fetched at most once at start-up; the 128 conversions above must not ask for
    // it again.
    EXPECT_EQ(sim::CountCalls(world, "country"), c.asked ? 1u : 0u);
  }
}

TEST(InitCaseMapping, CountryRoutineChangesOnlyHighUpperCasing) {
  BuiltInMappingAfterwards reset;
  sim::World world;
  world.countryUpper = ReversedCountryTable();
  (*world.countryUpper)[0x82 - 0x80] = 0x90;  // é to É
  sim::RunIn(world, [] {
    InitCaseMapping();
    // A hexadecimal escape in a string takes in every hexadecimal digit after it, so the character
    // following \x82 or \x90 must not be 0 to 9 or A to F in either case. A blank, M and m are all
    // fine.
    EXPECT_EQ(UpperText("caf\x82 a-z").Str(), "CAF\x90 A-Z");
    EXPECT_EQ(CapitalizeName("\x82MILE").Str(), "\x90mile");
    // Lower-casing keeps the built-in table.
    EXPECT_EQ(LowerChar(0x90), 0x82);
    // The country table would turn A6h into D9h when upper-casing, but lower-casing must not use
    // it in either direction.
    EXPECT_EQ(LowerChar(0xA6), 0xA6);
    EXPECT_EQ(UpperChar('q'), 'Q');
    // The brace comes right after z, so it marks the upper end of the range converted below 80h.
    EXPECT_EQ(UpperChar('{'), '{');
  });
}

TEST(InitCaseMapping, StartsAgainFromTheBuiltInMapping) {
  BuiltInMappingAfterwards reset;
  sim::World country;
  country.countryUpper = ReversedCountryTable();
  sim::RunIn(country, [] {
    InitCaseMapping();
    // The reversed table gives FFh - 2 for 82h, which proves that the country routine is in use
    // before the next world starts.
    EXPECT_EQ(UpperChar(0x82), 0xFD);
  });
  sim::World older;
  older.dosVersion = {2, 10};
  sim::RunIn(older, [] {
    InitCaseMapping();
    // DOS 2.10 is not asked for a routine, so only a reset at the start of InitCaseMapping can
    // bring back the built-in result 45h, a plain E; a leftover routine would give FDh.
    EXPECT_EQ(UpperChar(0x82), 0x45);
  });
  sim::World refused;
  // The country routine is installed once more so that the refused request also starts from a
  // foreign mapping. If it survived, A4h would give DBh instead of A5h, and E1h would give 9Eh
  // instead of staying as it is.
  sim::RunIn(country, [] { InitCaseMapping(); });
  sim::RunIn(refused, [] {
    InitCaseMapping();
    EXPECT_EQ(UpperChar(0xA4), 0xA5);
    EXPECT_EQ(UpperChar(0xE1), 0xE1);
  });
}

}  // namespace
}  // namespace kelvoran
