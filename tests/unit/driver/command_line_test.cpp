// The option words, the PAUSE value, the station file's name and the help screen.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/text_helpers.h"
#include "platform/sim/world.h"
#include "support/run_program.h"

namespace kelvoran {
namespace {

// What the reader must leave behind for one command line. The rows of kCases fill it by position,
// and its first six members are all bools, so a member moved here changes the meaning of the rows
// without a compile error. The name is checked against the StationFile, the other members against
// RunOptions.
struct Options {
  bool clearScreen, verbose, exitWithCount, nag, stationFileGiven, pause;
  std::int32_t pauseSeconds;
  const char* name;
};

// One run of the reader: the words go into the simulated world as they stand, without
// SplitCommandTail, and the title only labels a failure.
struct Case {
  const char* title;
  std::vector<std::string> words;
  Options expected;
};

// The first letter after at most one dash or slash picks the option, so COLOUR counts as CLEAR,
// while --NAG sets nothing. The word after PAUSE is tried as a number and, when it is none, still
// read as an option: PAUSE NAG gives 0 seconds and sets nag. $1E is 16 + 14 = 30, $FFFFFFFF wraps
// to -1 in 32 bits, and 10S and 2147483648, one above the largest std::int32_t, give 0. In PAUSE
// 10 WAIT the second pause word has no number after it and puts the 10 back to 0.
const Case kCases[] = {
    {"no words", {}, {false, false, false, false, false, false, 0, ""}},
    {"/clear", {"/clear"}, {true, false, false, false, false, false, 0, ""}},
    {"-CLS", {"-CLS"}, {true, false, false, false, false, false, 0, ""}},
    {"c", {"c"}, {true, false, false, false, false, false, 0, ""}},
    {"COLOUR", {"COLOUR"}, {true, false, false, false, false, false, 0, ""}},
    {"-fla.dat", {"-fla.dat"}, {false, false, false, false, true, false, 0, "LA.DAT"}},
    {"FRED.DAT", {"FRED.DAT"}, {false, false, false, false, true, false, 0, "RED.DAT"}},
    {"-F alone", {"-F"}, {false, false, false, false, true, false, 0, ""}},
    {"-F C:\\LA.DAT", {"-F", "C:\\LA.DAT"}, {true, false, false, false, true, false, 0, ""}},
    {"later F wins", {"-FA.DAT", "-FB.DAT"}, {false, false, false, false, true, false, 0, "B.DAT"}},
    {"PAUSE 10", {"PAUSE", "10"}, {false, false, false, false, false, true, 10, ""}},
    {"PAUSE last", {"PAUSE"}, {false, false, false, false, false, true, 0, ""}},
    {"PAUSE NAG", {"PAUSE", "NAG"}, {false, false, false, true, false, true, 0, ""}},
    {"PAUSE -FX.DAT", {"PAUSE", "-FX.DAT"}, {false, false, false, false, true, true, 0, "X.DAT"}},
    {"PAUSE -5", {"PAUSE", "-5"}, {false, false, false, false, false, true, -5, ""}},
    {"PAUSE $1E", {"PAUSE", "$1E"}, {false, false, false, false, false, true, 30, ""}},
    {"PAUSE +7", {"PAUSE", "+7"}, {false, false, false, false, false, true, 7, ""}},
    {"PAUSE $FFFFFFFF", {"PAUSE", "$FFFFFFFF"}, {false, false, false, false, false, true, -1, ""}},
    {"PAUSE 10S", {"PAUSE", "10S"}, {false, false, false, false, false, true, 0, ""}},
    {"PAUSE 2147483648", {"PAUSE", "2147483648"}, {false, false, false, false, false, true, 0, ""}},
    {"PAUSE 10 WAIT", {"PAUSE", "10", "WAIT"}, {false, false, false, false, false, true, 0, ""}},
    {"W 3", {"W", "3"}, {false, false, false, false, false, true, 3, ""}},
    {"all flags", {"v", "q", "n", "/c"}, {true, true, true, true, false, false, 0, ""}},
    {"--NAG", {"--NAG"}, {false, false, false, false, false, false, 0, ""}},
    {"/-NAG", {"/-NAG"}, {false, false, false, false, false, false, 0, ""}},
    {"lone dash and slash", {"-", "/"}, {false, false, false, false, false, false, 0, ""}},
    {"unknown words", {"XYZ", "10", "%"}, {false, false, false, false, false, false, 0, ""}},
};

TEST(ReadCommandLine, OptionWords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    sim::World world;
    world.words = c.words;
    RunOptions options;
    options.verbose = true;  // every flag is reset by the reader
    StationFile stationFile;
    sim::RunResult result =
        sim::RunIn(world, [&] { ReadCommandLine(kProgramTexts, options, stationFile); });
    // These words neither print anything nor end the run: the status is -1 here, where a help word
    // gives 0.
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(options.clearScreen, c.expected.clearScreen);
    EXPECT_EQ(options.verbose, c.expected.verbose);
    EXPECT_EQ(options.exitWithCount, c.expected.exitWithCount);
    EXPECT_EQ(options.nag, c.expected.nag);
    EXPECT_EQ(options.stationFileGiven, c.expected.stationFileGiven);
    EXPECT_EQ(options.pause, c.expected.pause);
    EXPECT_EQ(options.pauseSeconds, c.expected.pauseSeconds);
    // An empty name has two causes, no F word at all or a bare -F, and stationFileGiven tells them
    // apart. In the row with -F and C:\LA.DAT the name stays empty because the path is a word of
    // its own, which is read as a C option and sets clearScreen.
    EXPECT_EQ(stationFile.name.Str(), c.expected.name);
  }
}

// The word is 402 characters long. Cut to 255 it keeps the two characters of -F and 253 of the
// name, which the reader turns to upper case.
TEST(ReadCommandLine, OverlongWordKeepsItsFirst255Characters) {
  sim::World world;
  world.words = {"-F" + std::string(400, 'x')};
  RunOptions options;
  StationFile stationFile;
  sim::RunIn(world, [&] { ReadCommandLine(kProgramTexts, options, stationFile); });
  EXPECT_TRUE(options.stationFileGiven);
  EXPECT_EQ(stationFile.name.Str(), std::string(253, 'X'));
}

// The judgement of a tail without an F word (made by the host before the run) agrees with the
// reader on every kind of word, the country's letters included.
TEST(IsStationFileWord, AgreesWithTheReader) {
  // Entry i holds the upper case of the byte 80h + i. The loop first maps each high byte to
  // itself, so the entry for 81h, at index 1, is the only one that changes a letter.
  std::array<std::uint8_t, 128> country{};
  for (std::size_t i = 0; i < country.size(); ++i) country[i] = static_cast<std::uint8_t>(0x80 + i);
  country[0x81 - 0x80] = 'F';  // a country whose upper case of 81h is F
  // The two words with 81h become F words through the country's table. The empty word and the one
  // with a leading blank reach both functions as written, because world.words is set directly;
  // RunProgram would drop the first and strip the second.
  const std::vector<std::string> words = {"-fla.dat", "FRED.DAT", "/F",   "-F", "f",   "F:\\LA.DAT",
                                          "--F",      "/-F",      "-",    "/",  "NAG", "X-F",
                                          "\x81X",    "-\x81",    "\x82", "",   " F",  "PAUSE"};
  for (bool withCountry : {false, true}) {
    for (const std::string& word : words) {
      SCOPED_TRACE((withCountry ? "country: " : "built-in: ") + word);
      sim::World world;
      if (withCountry) world.countryUpper = country;
      world.words = {word};
      RunOptions options;
      StationFile stationFile;
      bool judged = false;
      sim::RunIn(world, [&] {
        // The mapping is set up inside the run, where the world's country routine can answer, and
        // before both calls, so that the judgement and the reader fold letters by the same table.
        InitCaseMapping();
        judged = CommandTailNamesStationFile();
        ReadCommandLine(kProgramTexts, options, stationFile);
      });
      // The mapping outlives the run, so without this the 81h of one world could still count as F
      // in a later test.
      ResetCaseMapping();
      // No expected answer is listed: the reader is the measure here, and kCases holds the reader
      // itself to fixed values.
      EXPECT_EQ(judged, options.stationFileGiven);
    }
  }
}

// In one row the F word stands last and right behind PAUSE, so a check that looked at the first
// word only, or took the word after PAUSE for its value without a look, would fail.
TEST(CommandTailNamesStationFile, AnyWordOfTheTail) {
  struct TailCase {
    const char* name;
    std::vector<std::string> words;
    bool names;
  } cases[] = {
      {"no words", {}, false},
      {"options only", {"NAG", "PAUSE", "10", "V"}, false},
      {"an F word last", {"NAG", "PAUSE", "-FX.DAT"}, true},
      {"a bare F", {"f"}, true},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    world.words = c.words;
    bool names = false;
    sim::RunIn(world, [&] { names = CommandTailNamesStationFile(); });
    EXPECT_EQ(names, c.names);
  }
}

std::string ExpectedHelpScreen() {
  const std::string title = "KELVORAN  " + std::string(kProgramVersion) +
                            "   Mar 22, 1993 version.    Requires Novell Netware.";
  const char* lines[] = {
      title.c_str(),
      kProgramTexts.notice.data(),
      "",
      "This program tells you if you're logged on at any other stations.  It exits",
      "with the DOS errorlevel set to 1 if you are logged in on at least one other",
      "station.",
      "",
      "It can read a LAN Assist LA.DAT file, which contains a plain description of",
      "each workstation. To use this feature, start this program with the command",
      "line parameter -Fdrive:directory\\filename.  The command line parameter CLEAR",
      "clears the screen (if dupe logins are found). VERBOSE displays a message even",
      "if no duplicate logins are found. PAUSE waits for a keystroke after display.",
      "PAUSE 10 waits for either a keystroke or 10 seconds.  NAG displays a message",
      "after listing stations.",
      "",
      "Example : KELVORAN -FF:\\ZUZUZERE\\LA.DAT CLEAR PAUSE 10 NAG",
      "",
      "",
      "",
      "",
  };
  std::string screen;
  for (const char* line : lines) screen += std::string(line) + "\r\n";
  return screen;
}

TEST(ShowHelpScreen, ExactBytesAndStatusZero) {
  for (const char* word : {"H", "?", "-h", "/HELP", "help"}) {
    SCOPED_TRACE(word);
    sim::World world;
    sim::RunResult result = sim::RunProgram(world, {word});
    EXPECT_EQ(result.status, 0);
    std::string expected = ExpectedHelpScreen();
    // The test stops here when nothing follows the expected part, since substr with a start past
    // the end throws and the checks below need contact lines to look at.
    ASSERT_GT(result.output.size(), expected.size());
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
    // Three contact lines follow, each ending in a line end.
    std::string contact = result.output.substr(expected.size());
    EXPECT_EQ(std::count(contact.begin(), contact.end(), '\n'), 3);
    EXPECT_EQ(contact.substr(contact.size() - 2), "\r\n");
  }
}

TEST(ShowHelpScreen, LaterWordsAreNotRead) {
  // The wildcard after H is never examined and the shell is asked only for the clock.
  sim::World world;
  // Q only sets an option and lets the reading go on; H then ends the run with status 0 before the
  // third word is reached.
  sim::RunResult result = sim::RunProgram(world, {"Q", "H", "-FX*.DAT"});
  EXPECT_EQ(result.status, 0);
  // This must be an ASSERT, because the next line indexes the log and an empty one has no entry 0.
  ASSERT_EQ(world.server.log.size(), 1u);
  EXPECT_EQ(world.server.log[0].function, 0xE7);
  EXPECT_EQ(sim::CountCalls(world, "attr"), 0u);
}

}  // namespace
}  // namespace kelvoran
