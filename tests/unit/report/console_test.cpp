// The keystroke wait: pass counts, keys arriving during the wait, two-code keys held across
// waits, the break key, and failed writes ending the run with their error number.
#include "report/console.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/sim/world.h"
#include "support/texts.h"

namespace kelvoran {
namespace {

using testing::kPrompt;

TEST(WaitForKey, TimeLimitMakesNinehundredPassesASecond) {
  struct Case {
    const char* name;
    std::int32_t seconds;
    std::uint64_t delays;
  } cases[] = {{"10 seconds", 10, 9000}, {"1 second", 1, 900}, {"negative", -5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::RunResult result = sim::RunIn(world, [&] { WaitForKey(c.seconds); });
    EXPECT_EQ(result.output, kPrompt);
    EXPECT_EQ(world.delayCalls, c.delays);
    EXPECT_EQ(world.timedAwaits, 1u) << "the passes in one platform call";
    EXPECT_EQ(world.keyTests, c.delays) << "a key test after each pass but the last, and step 4";
    EXPECT_EQ(result.elapsedMs, c.delays);
    EXPECT_EQ(sim::CountCalls(world, "key"), 0u) << "a wait ended by time takes no key";
  }
}

TEST(WaitForKey, KeyEndsTimedWaitAtTheNextPassAndIsTaken) {
  sim::World world;
  sim::PressKey(world, 2500, 'x');
  sim::RunResult result = sim::RunIn(world, [] { WaitForKey(10); });
  EXPECT_EQ(result.output, kPrompt);
  EXPECT_EQ(result.elapsedMs, 2500u);
  EXPECT_EQ(world.calls.back(), "key 78h");
}

TEST(WaitForKey, NoLimitBlocksUntilTheKeyWithoutPolling) {
  sim::World world;
  sim::PressKey(world, 3'600'000, '\r');  // an hour later
  sim::RunResult result = sim::RunIn(world, [] { WaitForKey(0); });
  EXPECT_EQ(result.output, kPrompt);
  EXPECT_EQ(result.elapsedMs, 3'600'000u);
  EXPECT_EQ(world.delayCalls, 0u);
  EXPECT_EQ(world.keyAwaits, 1u);
  EXPECT_EQ(world.keyTests, 3u);  // nothing yet, the key after the block, then step 4
  EXPECT_EQ(world.calls.back(), "key 0Dh");
}

TEST(WaitForKey, NoLimitAndNoKeyWaitsForEver) {
  sim::World world;
  sim::RunResult result = sim::RunIn(world, [] { WaitForKey(0); });
  EXPECT_TRUE(result.hung);
  EXPECT_EQ(result.output, "Press any key to continue . . .");
}

TEST(WaitForKey, KeyPressedBeforeTheWaitEndsItAtOnce) {
  for (std::int32_t seconds : {0, 10}) {
    SCOPED_TRACE(seconds);
    sim::World world;
    sim::PressKey(world, 0, ' ');
    sim::RunResult result = sim::RunIn(world, [&] { WaitForKey(seconds); });
    EXPECT_EQ(result.output, kPrompt);
    EXPECT_EQ(result.elapsedMs, seconds == 0 ? 0u : 1u);
  }
}

TEST(WaitForKey, CursorKeyAtTheFirstWaitEndsTheSecondAtOnce) {
  for (std::int32_t seconds : {0, 10}) {
    SCOPED_TRACE(seconds);
    sim::World world;
    sim::PressTwoCodeKey(world, 700, 0x48);
    sim::RunResult result = sim::RunIn(world, [&] {
      WaitForKey(seconds);
      WaitForKey(seconds);
    });
    EXPECT_EQ(result.output, std::string(kPrompt) + kPrompt);
    EXPECT_EQ(sim::CountCalls(world, "key 00h"), 1u);
    EXPECT_EQ(sim::CountCalls(world, "key 48h"), 1u);
    EXPECT_EQ(result.elapsedMs, seconds == 0 ? 700u : 701u);
  }
}

TEST(WaitForKey, BreakKeyEchoesAndEndsWithStatus255) {
  for (std::int32_t seconds : {0, 10}) {
    SCOPED_TRACE(seconds);
    sim::World world;
    sim::PressBreak(world, 40);
    sim::RunResult result = sim::RunIn(world, [&] { WaitForKey(seconds); });
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "Press any key to continue . . .") << "no line end after a break";
    ASSERT_EQ(world.display.size(), 1u);
    EXPECT_EQ(world.display[0].kind, sim::DisplayEvent::Kind::kBreakEcho);
  }
}

TEST(WriteLine, FailedWriteEndsTheRunWithItsErrorNumber) {
  struct Case {
    const char* name;
    sim::Fault fault;
    int status;
  } cases[] = {
      {"error code", {0, 1, 29, 0}, 29},
      {"short count", {0, 1, kNoError, 3}, 101},
      {"nothing written", {0, 1, kNoError, 0}, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::PlanFault(world, sim::Operation::kWrite, c.fault);
    sim::RunResult result = sim::RunIn(world, [] {
      WriteLine("first");
      WriteLine("second");
    });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output.find("second"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvoran
