// Tests of the command tail that both platforms hand the program: the words split at bytes of
// 32 and below across the joins, and each word cut to 255 characters wherever it came from.
#include "platform/common/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/sim/world.h"

namespace kelvoran {
namespace {

TEST(CommandTail, SplitsAtBytesUpTo32AcrossTheJoins) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> split;
  } cases[] = {
      {"none", {}, {}},
      {"empty words", {"", "", ""}, {}},
      {"plain", {"-FLA.DAT", "PAUSE", "10"}, {"-FLA.DAT", "PAUSE", "10"}},
      {"blanks inside and around", {" a b", "c ", " "}, {"a", "b", "c"}},
      {"controls split", {"x\ty\nz\x01w"}, {"x", "y", "z", "w"}},
      {"high bytes and DEL stay", {"\x82t\xe9\x7f", "\xff"}, {"\x82t\xe9\x7f", "\xff"}},
      {"long words whole", {std::string(300, 'A')}, {std::string(300, 'A')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SplitCommandTail(c.words), c.split);
  }
}

TEST(CommandTail, EveryWordIsCutTo255Characters) {
  const std::vector<std::string> words = {std::string(254, 'a'), std::string(255, 'b'),
                                          std::string(256, 'c'), std::string(10'000, 'd')};
  EXPECT_EQ(platform::CommandTailWord(words, 1), std::string(254, 'a'));
  EXPECT_EQ(platform::CommandTailWord(words, 2), std::string(255, 'b'));
  EXPECT_EQ(platform::CommandTailWord(words, 3), std::string(255, 'c'));
  EXPECT_EQ(platform::CommandTailWord(words, 4), std::string(255, 'd'));
  EXPECT_EQ(platform::CommandTailWord(words, 0), "");
  EXPECT_EQ(platform::CommandTailWord(words, 5), "");
  EXPECT_EQ(platform::CommandTailWord(words, -1), "");

  // The simulated world hands out its words the same way, however a test set them.
  sim::World world;
  world.words = {std::string(400, 'x'), "B"};
  sim::RunIn(world, [] {
    EXPECT_EQ(CommandWordCount(), 2);
    EXPECT_EQ(CommandWord(1), std::string(255, 'x'));
    EXPECT_EQ(CommandWord(2), "B");
    EXPECT_EQ(CommandWord(3), "");
  });
}

}  // namespace
}  // namespace kelvoran
