// The other-station listing: exact report bytes, the order of blocks, page breaks and their
// waits, and the shell calls behind it.
#include "driver/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"
#include "support/site.h"
#include "support/texts.h"

namespace kelvoran {
namespace {

using testing::kPrompt;
using testing::LogIn;
using testing::UserAt;
using testing::When;

// The seventh field is the day of the week with Sunday as 0, and it has to agree with the date: 22
// March 1993 was a Monday, 21 March a Sunday. The 59 seconds show that times are cut to the
// minute, since 9:05:59 is reported as 9:05 am.
constexpr When kToday{1993, 3, 22, 9, 5, 59, 1};
constexpr When kYesterday{1993, 3, 21, 23, 59, 0, 0};
constexpr When kLastWeek{1993, 3, 15, 12, 0, 0, 1};

/// `user` at connection 2 (this workstation) and at `logins` further connections 10, 11, ...
sim::World Site(const std::string& user, const std::vector<When>& logins) {
  // The position in `logins` fixes the connection number, and the number shows up in hexadecimal
  // at the end of the node address: logins[0] is connection 10 and node 00001B00000Ah, logins[1]
  // is connection 11 and node 00001B00000Bh. The tests find blocks by these endings.
  sim::World world;
  std::vector<server::Connection> table = {UserAt(2, user, kToday)};
  for (std::size_t i = 0; i < logins.size(); ++i) {
    table.push_back(UserAt(static_cast<std::uint8_t>(10 + i), user, logins[i]));
  }
  LogIn(world, 2, table);
  return world;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping occurrences would be counted
  // separately.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ListOtherStations, OneLoginReport) {
  sim::World world = Site("SUPERVISOR", {kYesterday});
  sim::RunResult result = sim::RunProgram(world, {"NAG"});
  // With a single other station the number column stays blank and both "station" wordings are
  // singular.
  EXPECT_EQ(result.output,
            "Supervisor, you are logged on at 1 other station:\r\n"
            "\r\n"
            "     Netwk: 00000001h   Node: 00001B00000Ah\r\n"
            "     Login time: Yesterday at 11:59 pm\r\n"
            "\r\n"
            "Please remember to log off the other station before leaving.\r\n");
  EXPECT_EQ(result.status, 1);
}

TEST(ListOtherStations, TwoLoginReportOldestFirst) {
  sim::World world = Site("JOE", {kToday, kLastWeek});
  sim::RunResult result = sim::RunProgram(world, {"NAG"});
  // The newer login is given first and sits at connection 10, so a report in table order would
  // start with node 0Ah. Noon must read 12:00 pm, not 12:00 am.
  EXPECT_EQ(result.output,
            "Joe, you are logged on at 2 other stations:\r\n"
            "\r\n"
            "  1  Netwk: 00000001h   Node: 00001B00000Bh\r\n"
            "     Login time: Monday, March 15, 1993 at 12:00 pm\r\n"
            "\r\n"
            "  2  Netwk: 00000001h   Node: 00001B00000Ah\r\n"
            "     Login time: Today at 9:05 am\r\n"
            "\r\n"
            "Please remember to log off the other stations before leaving.\r\n");
  EXPECT_EQ(result.status, 1);
}

TEST(ListOtherStations, BlocksFollowLoginOrder) {
  // Listed as own, B (yesterday), C (last week), D (today): the blocks come C, B, D.
  sim::World world = Site("JOE", {kYesterday, kLastWeek, kToday});
  sim::RunResult result = sim::RunProgram(world, {});
  // The nodes end in 0Ah, 0Bh and 0Ch for B, C and D, as connections 10, 11 and 12.
  std::size_t c = result.output.find("00001B00000Bh");
  std::size_t b = result.output.find("00001B00000Ah");
  std::size_t d = result.output.find("00001B00000Ch");
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(c, b);
  EXPECT_LT(b, d);
}

TEST(ListOtherStations, ShellCallsOrderTheTableThenReadEachBlockAfresh) {
  sim::World world = Site("JOE", {kToday, kLastWeek});
  sim::RunProgram(world, {});
  std::vector<std::pair<int, int>> calls;
  for (const server::ShellCall& call : world.server.log) {
    // The fourth request byte carries the connection number in these two requests. The size is
    // checked first because the log also holds shorter requests.
    int argument = call.request.size() > 3 ? call.request[3] : 0;
    if (call.function == 0xE3 && (call.subfunction == 0x16 || call.subfunction == 0x13)) {
      calls.emplace_back(call.subfunction, argument);
    }
  }
  // For n other logins this makes 2 + n + 2n calls, here 8. The 0x16 reply is asked for twice for
  // each station, once to order the table and once to write its block, so data from the first pass
  // must not be reused for the second.
  std::vector<std::pair<int, int>> expected = {{0x16, 2},  {0x13, 2},   // own connection
                                               {0x16, 10}, {0x16, 11},  // ordering, in list order
                                               {0x16, 11}, {0x13, 11},
                                               {0x16, 10}, {0x13, 10}};  // blocks, oldest first
  EXPECT_EQ(calls, expected);
}

TEST(ListOtherStations, PageBreaksAfterBlocks7And15) {
  // The first page holds seven blocks and the second eight, because the heading takes room on the
  // first. A break comes even when the block before it is the last one: 7 logins give one break
  // and 15 give two.
  struct Case {
    const char* name;
    std::size_t logins;
    std::size_t breaks;
    std::size_t promptAfterBlock;  // 0: no break
  } cases[] = {{"six", 6, 0, 0}, {"seven", 7, 1, 7}, {"eight", 8, 1, 7}, {"fifteen", 15, 2, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Site("JOE", std::vector<When>(c.logins, kToday));
    // One key for each expected break, at 1000 ms and 2000 ms. A break too many would find no key
    // and leave the run hanging, which the check on `hung` reports.
    for (std::size_t k = 0; k < c.breaks; ++k) sim::PressKey(world, 1000 * (k + 1), ' ');
    sim::RunResult result = sim::RunProgram(world, {"NAG"});
    EXPECT_EQ(Count(result.output, kPrompt), c.breaks);
    EXPECT_EQ(world.display.size(), c.breaks) << "each break clears after its wait";
    EXPECT_FALSE(result.hung);
    // Each wait follows the last block of its page directly: blocks 7 and 15.
    std::size_t at = 0;
    const std::size_t pageEnds[] = {7, 15};
    for (std::size_t k = 0; k < c.breaks; ++k) {
      at = result.output.find(kPrompt, at);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(Count(result.output.substr(0, at), "Login time:"), pageEnds[k]);
      // The four bytes before the prompt are the end of the login time line and the blank line
      // closing the block, so nothing else stands between them.
      EXPECT_EQ(result.output.compare(at - 4, 4, "\r\n\r\n"), 0);
      // Stepping past the start of this prompt makes the next search find the following one.
      at += 1;
    }
  }
}

TEST(ListOtherStations, PageBreakWaitsWithoutLimitOrWithThePauseLimit) {
  // Without PAUSE only the page break waits, so the run lasts until the key at 60,000 ms. PAUSE 10
  // adds a final wait, and each of the two lasts 9000 ms, so the run is over at 18,000 ms, long
  // before the key.
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::uint64_t elapsedMs;
  } cases[] = {
      {"no PAUSE waits for the key", {}, 60'000},                         // key after a minute
      {"PAUSE 10 ends each wait after 10 s", {"PAUSE", "10"}, 2 * 9000},  // break and final
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = Site("JOE", std::vector<When>(7, kToday));
    sim::PressKey(world, 60'000, ' ');
    sim::RunResult result = sim::RunProgram(world, c.words);
    EXPECT_EQ(result.elapsedMs, c.elapsedMs);
  }
}

TEST(ListOtherStations, ClearComesBeforeTheHeading) {
  sim::World world = Site("JOE", {kToday});
  sim::RunResult result = sim::RunProgram(world, {"CLEAR"});
  ASSERT_EQ(world.display.size(), 1u);
  // Offset 0 means that no byte had been written when the screen was cleared.
  EXPECT_EQ(world.display[0].outputOffset, 0u);
  EXPECT_EQ(result.output.rfind("Joe, you are", 0), 0u);
}

TEST(ListOtherStations, VanishedConnectionIsStillWritten) {
  // The second connection's fresh replies come back refused and empty.
  sim::World world = Site("JOE", {kToday, kLastWeek});
  // The last number is how many matching requests pass before this reply is used. Request 0x16
  // goes to connections 2, 10, 11, 11 and 10, so skipping 4 hits the last one; 0x13 goes to 2, 11
  // and 10, so skipping 2 does the same. Connection 10 thus keeps its place in the order but has
  // an all-zero block.
  world.server.rawReplies.push_back({0xE3, 0x16, 0xFF, {}, 4});
  world.server.rawReplies.push_back({0xE3, 0x13, 0xFF, {}, 2});
  sim::RunResult result = sim::RunProgram(world, {});
  EXPECT_NE(result.output.find("  2  Netwk: 00000000h   Node: 000000000000h\r\n"
                               "     Login time: Sunday, ? 0, 2000 at 12:00 am\r\n"),
            std::string::npos);
  EXPECT_EQ(result.status, 1);
}

TEST(ListOtherStations, RepliesFullOfFFhStillGiveAReport) {
  // Every reply about the other connections (after the own one) is all FFh bytes.
  sim::World world = Site("JOE", std::vector<When>(3, kToday));
  // Six replies cover three reads for the ordering and three for the blocks.
  for (int i = 0; i < 6; ++i) {
    world.server.rawReplies.push_back({0xE3, 0x16, 0x00, std::vector<std::uint8_t>(64, 0xFF), 1});
  }
  sim::RunResult result = sim::RunProgram(world, {});
  EXPECT_EQ(result.status, 1);
  // Out-of-range values are printed rather than refused: year 1900 + 255 = 2155, hour 255 - 12 =
  // 243 pm, and a question mark for a weekday or month that has no name.
  EXPECT_EQ(Count(result.output, "Login time: ?, ? 255, 2155 at 243:255 pm\r\n"), 3u);
}

}  // namespace
}  // namespace kelvoran
