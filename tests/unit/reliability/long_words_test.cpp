// Whole runs on command words far longer than any text holds: each word reaches the program cut
// to 255 characters, and every line built from one is written whole, none of it lost to the
// capacity of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"
#include "support/site.h"
#include "support/texts.h"

namespace kelvoran {
namespace {

using testing::kNoDuplicates;
using testing::kPrompt;
using testing::LogIn;
using testing::UserAt;

TEST(LongWords, MissingFileNoticeShowsTheWholeName) {
  struct Case {
    const char* name;
    std::string word;
    std::string stored;  // the name as the command line stores it
  } cases[] = {
      // 10,000 characters reach the program as 255; "-F" leaves 253 of them for the name.
      {"cut word", "-F" + std::string(9998, 'x'), std::string(253, 'X')},
      {"name of 254 without the dash", "F" + std::string(254, 'y'), std::string(254, 'Y')},
      {"notice of exactly 255", "-F" + std::string(228, 'z'), std::string(228, 'Z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    LogIn(world, 5, {UserAt(5, "JOE")});
    sim::PressKey(world, 1000, 'k');
    sim::RunResult result = sim::RunProgram(world, {c.word});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              "[Tell your LAN supervisor that you can't find\r\n"
              "station description file " +
                  c.stored + ".]\r\n" + kPrompt);
  }
}

TEST(LongWords, EveryOptionReadsItsCutWord) {
  // A wildcard past the 255th character is never seen; a PAUSE value of 10,000 digits does not
  // fit and gives no time limit (the wait ends with the key pressed at 60 s).
  sim::World world;
  LogIn(world, 5, {UserAt(5, "JOE")});
  sim::PressKey(world, 60000, 'k');
  sim::PressKey(world, 60000, 'k');  // for the missing-file notice's wait
  const std::string digits(10000, '9');
  sim::RunResult result = sim::RunProgram(
      world, {"-F" + std::string(9990, 'a') + "*", "VERBOSE" + std::string(9993, 'E'),
              "PAUSE" + std::string(9995, 'P'), digits});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind(std::string(kNoDuplicates) + kPrompt, 0), 0u);
  EXPECT_EQ(result.elapsedMs, 60000u);
  EXPECT_NE(result.output.find(std::string(253, 'A') + ".]\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvoran
