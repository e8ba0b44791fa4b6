// The station text: the default address text, the lookup of a station's line in the station
// description file, the open retries, the close note and the file's bad days (busy, gone,
// unreadable, garbage).
#include "stations/station_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"
#include "stations/locate.h"
#include "support/station_lines.h"

namespace kelvoran {
namespace {

// The path is absolute and already in the form the simulated system logs, so tests can compare
// calls literally, as in "open C:\LA.DAT 20h -> 5".
constexpr const char* kFileName = "C:\\LA.DAT";
constexpr const char* kNetwork = "0000ABCD";
constexpr const char* kNode = "00001B2C3D4E";
// This text is 39 characters long. A verbose result adds one blank before the description, which
// leaves 255 - 40 = 215 characters for it, the figure the cutting tests below rely on.
const std::string kDefault = " Netwk: 0000ABCDh   Node: 00001B2C3D4Eh";

using testing::StationLine;

// Sets `found` by hand instead of locating the file, so the world's call log holds the calls of
// the lookup alone and tests can compare it whole. The file need not exist in the world.
StationFile FoundFile(const char* name = kFileName) {
  StationFile file;
  file.name = name;
  file.found = true;
  return file;
}

/// Looks the station (kNetwork, kNode unless given) up in `world`.
std::string Lookup(sim::World& world, StationFile& file, bool verbose,
                   const char* network = kNetwork, const char* node = kNode) {
  std::string text;
  // The world is the caller's and is passed by reference, so its calls, clock and planned faults
  // carry on from one lookup to the next. Tests that count calls over several lookups depend on
  // this.
  sim::RunIn(world, [&] { text = StationText(network, node, verbose, file).Str(); });
  return text;
}

// Each call builds a world of its own, which suits tests that look only at the text. A test that
// checks calls or time needs its own world and `Lookup`.
std::string LookupIn(const std::string& bytes, bool verbose, const char* network = kNetwork,
                     const char* node = kNode) {
  sim::World world;
  sim::AddFile(world, kFileName, bytes);
  StationFile file = FoundFile();
  return Lookup(world, file, verbose, network, node);
}

// Leading zeros and blanks go, trailing blanks and control characters go, letters become upper
// case, and blanks between digits stay: "00A 0B" gives "A 0B". A tab stops the removal of zeros
// but is itself dropped, so "0\t0A" gives "0A" and not "A". The FFh case is written as two
// literals because a hexadecimal escape would otherwise take the following 0 as one more digit.
TEST(NormalizeAddressText, Examples) {
  struct Case {
    std::string text;
    std::string normalized;
  } cases[] = {
      {"0000C0A8", "C0A8"},
      {"C0A8", "C0A8"},
      {"c0a8", "C0A8"},
      {"", ""},
      {"00000000", ""},
      {"0 0 0  ", ""},
      {"00A 0B", "A 0B"},
      {"  0012 ", "12"},
      {"C0A8\t\r", "C0A8"},
      {"\t0A", "0A"},
      {"0\t0A", "0A"},
      {"0A0", "A0"},
      {"\xFF"
       "0",
       "\xFF"
       "0"},
      {"1b2c3d4e", "1B2C3D4E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeAddressText(LongText(c.text)).Str(), c.normalized);
  }
}

// NormalizedFieldEquals must give the same answer as normalizing the field and comparing the
// result. The eight characters of the alphabet make 1 + 8 + 64 + 512 + 4096 + 32768 = 37449
// fields, each checked against its own normalized form and against the fixed targets.
TEST(NormalizedFieldEquals, AgreesWithNormalizeAddressText) {
  // Every field of up to 5 characters over an alphabet of the characters that matter.
  const std::string alphabet = std::string("0 \tAa\x82\x90", 7) + std::string(1, '\0');
  // Some targets differ only in a zero or a blank, so a comparison that drops too much or too
  // little shows up. "0A" is a possible normalized form, that of "\t0A", while the field "0A"
  // itself normalizes to "A".
  const LongText targets[] = {"", "A", "AA", "0A", "A0", "A A", "\x90", "\t"};
  std::vector<std::string> fields = {""};
  for (std::size_t length = 1, begin = 0; length <= 5; ++length) {
    // `begin` and `end` enclose the fields of the previous length, and `end` must be taken before
    // the loop because the vector grows inside it. Length 1 extends entry 0 alone and adds 8
    // fields; length 2 then extends entries 1 to 8 and adds 64.
    std::size_t end = fields.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char c : alphabet) fields.push_back(fields[i] + c);
    }
    begin = end;
  }
  for (const std::string& field : fields) {
    const LongText normalized = NormalizeAddressText(LongText(field));
    ASSERT_TRUE(NormalizedFieldEquals(field, normalized)) << field;
    for (const LongText& target : targets) {
      ASSERT_EQ(NormalizedFieldEquals(field, target), normalized == target) << field;
    }
  }
}

// The file does hold the station's line, so a lookup that ignored `found` would return a
// description here. The empty call log and the clock at zero show that no open was tried, let
// alone retried.
TEST(StationText, DefaultTextWithoutAFoundFile) {
  sim::World world;
  sim::AddFile(world, kFileName, StationLine(kNetwork, kNode, "Desk"));
  StationFile file;
  file.name = kFileName;  // named but not found
  EXPECT_EQ(Lookup(world, file, true), kDefault);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(world.clockMs, 0u);
  // The address texts go in exactly as received.
  EXPECT_EQ(Lookup(world, file, false, "1", "x y"), " Netwk: 1h   Node: x yh");
}

// A line holds the network in columns 1 to 9, the node in columns 11 to 22 and the description
// from column 24 on. Only the first 255 characters count, so a description keeps at most 255 - 23
// = 232 of them. In verbose mode the 39 characters of the default text and a blank come first,
// leaving 215. The cases with NUL bytes give their length explicitly, since a plain literal would
// end at the first NUL.
TEST(StationText, LookupInTheFile) {
  const std::string desc216(216, 'd');
  const std::string longDesc(300, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    bool verbose;
    std::string text;
  } cases[] = {
      {"upper-case full digits", StationLine(kNetwork, kNode, "Front desk"), false, "Front desk"},
      {"verbose: default, blank, description", StationLine(kNetwork, kNode, "Front desk"), true,
       kDefault + " Front desk"},
      {"lower case, no leading zeros", StationLine("abcd", "1b2c3d4e", "Lab"), false, "Lab"},
      {"leading blanks and zeros", StationLine("  00abcd", " 001b2c3d4e", "Lab"), false, "Lab"},
      {"blank in column 9", "0000ABCD  00001B2C3D4E Lab\r\n", false, "Lab"},
      {"network matches, node does not: passed over",
       StationLine(kNetwork, "1B2C3D4F", "Wrong") + StationLine(kNetwork, kNode, "Right"), false,
       "Right"},
      {"node matches, network does not", StationLine("ABCE", kNode, "Wrong"), false, kDefault},
      {"blanks inside a field are significant", StationLine(kNetwork, "1B2C 3D4E", "Split"), false,
       kDefault},
      {"first of two matching lines",
       StationLine(kNetwork, kNode, "First") + StationLine("abcd", kNode, "Second"), false,
       "First"},
      {"blank lines passed over", "\r\n\r\n" + StationLine(kNetwork, kNode, "After"), false,
       "After"},
      {"empty description, verbose off", "0000ABCD  00001B2C3D4E\r\n", false, ""},
      {"empty description, verbose on", "0000ABCD  00001B2C3D4E\r\n", true, kDefault + " "},
      {"23-character line", "0000ABCD  00001B2C3D4E \r\n", false, ""},
      {"description keeps its blanks", StationLine(kNetwork, kNode, " Lead  and trail "), false,
       " Lead  and trail "},
      {"column 10 and 23 are not examined", "0000ABCD #00001B2C3D4E#Hash\r\n", false, "Hash"},
      {"verbose, 216-character description cut to 255", StationLine(kNetwork, kNode, desc216), true,
       kDefault + " " + desc216.substr(0, 215)},
      {"description cut by the line's 255", StationLine(kNetwork, kNode, longDesc), false,
       longDesc.substr(0, 232)},
      {"Ctrl-Z before the line", "\x1A" + StationLine(kNetwork, kNode, "Hidden"), false, kDefault},
      {"Ctrl-Z between the lines",
       StationLine("1", "2", "Other") + "\x1A" + StationLine(kNetwork, kNode, "Hidden"), false,
       kDefault},
      {"last line without CR", StationLine("1", "2", "Other") + "0000ABCD  00001B2C3D4E Last",
       false, "Last"},
      {"empty file", "", false, kDefault},
      {"NUL bytes in the description", StationLine(kNetwork, kNode, std::string("a\0b", 3)), false,
       std::string("a\0b", 3)},
      {"NUL bytes around a field",
       std::string("\0\0\0\0ABCD ", 9) + " 1B2C3D4E" + std::string("\0\0\0\0", 4) + " Nul\r\n",
       false, "Nul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookupIn(c.bytes, c.verbose), c.text);
  }
}

// A UTF-8 description that the line's 255 characters or the verbose text's 255 cut inside a
// character loses that character, so that it is still UTF-8 and drawn as such; a description in
// code page 437 keeps every byte that fits.
TEST(StationText, Utf8DescriptionIsCutBeforeTheCharacterThatDoesNotFit) {
  auto repeated = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string ae = repeated("\xC3\xA4", 150);              // ä, 300 bytes
  // The single leading byte shifts the three-byte characters against the cut. Together with the
  // further letters some cases put in front, it decides how many bytes of the last character would
  // still fit.
  const std::string euro = "x" + repeated("\xE2\x82\xAC", 100);  // €, 301 bytes
  const std::string face = repeated("\xF0\x9F\x98\x80", 60);     // U+1F600, 240 bytes
  const std::string cp437 = "x" + repeated("\x84\x94", 150);     // äö in code page 437
  // The incomplete character stands at the very start and is followed by a letter, so the text is
  // invalid as UTF-8 well before any cut. At 2 + 230 = 232 bytes it fills the line exactly and
  // must come back whole.
  const std::string halfCut = "\xE2\x82" + std::string(230, 'y');
  // The expected lengths follow from the 232 bytes a line leaves and the 215 of a verbose text.
  // With "x" before the two-byte characters, 1 + 115 * 2 = 231 bytes are kept, because the 232nd
  // would be half a character. With "x" before the four-byte ones, 1 + 57 * 4 = 229 are kept and
  // three bytes are dropped. In verbose mode 107 two-byte characters give 214, while a leading "x"
  // makes exactly 215 and nothing is lost.
  struct Case {
    const char* name;
    std::string description;
    bool verbose;
    std::string text;
  } cases[] = {
      {"line's cut falls on a character's end", ae, false, ae.substr(0, 232)},
      {"line's cut inside a two-byte character", "x" + ae, false, "x" + ae.substr(0, 230)},
      {"line's cut after one byte of three", "xy" + euro, false, "xy" + euro.substr(0, 229)},
      {"line's cut after two bytes of three", "x" + euro, false, "x" + euro.substr(0, 229)},
      {"line's cut after three bytes of four", "x" + face, false, "x" + face.substr(0, 228)},
      {"verbose cut inside a character", ae, true, kDefault + " " + ae.substr(0, 214)},
      {"verbose cut after a whole character", "x" + ae, true, kDefault + " x" + ae.substr(0, 214)},
      {"code page 437 keeps the line's 232", cp437, false, cp437.substr(0, 232)},
      {"code page 437 keeps the verbose 215", cp437, true, kDefault + " " + cp437.substr(0, 215)},
      {"not UTF-8 before the cut: kept", "\xFF" + euro, false, ("\xFF" + euro).substr(0, 232)},
      {"an unfinished character before the cut: not UTF-8, kept", halfCut, false,
       halfCut.substr(0, 232)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookupIn(StationLine(kNetwork, kNode, c.description), c.verbose), c.text);
  }
}

// Network zero normalizes to an empty text, and so does a field of zeros, blanks or both, so all
// of these match it. The node must still agree, or lines with an empty network field would match
// every station on network zero.
TEST(StationText, StationOnNetworkZero) {
  const char* zeroNetwork = "00000000";
  const std::string zeroDefault = " Netwk: 00000000h   Node: 00001B2C3D4Eh";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"zeros in columns 1-9", StationLine("000000000", kNode, "Zero"), "Zero"},
      {"blanks in columns 1-9", StationLine("", kNode, "Blank"), "Blank"},
      {"zeros and blanks", StationLine("0 0 0", kNode, "Mixed"), "Mixed"},
      {"other network", StationLine("1", kNode, "One"), zeroDefault},
      {"empty network, other node", StationLine("", "1B2C3D4F", "Other"), zeroDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookupIn(c.bytes, false, zeroNetwork), c.text);
  }
  // A station whose network and node are both zero matches an empty line.
  EXPECT_EQ(LookupIn("\r\n", true, zeroNetwork, "000000000000"),
            " Netwk: 00000000h   Node: 000000000000h ");
}

// Each read asks for the full 25,600 bytes whatever the file's size, and a short read does not
// count as the end: only a read that returns 0 does. For 60000 bytes that means 25600, 25600, 8800
// and then 0.
TEST(StationText, BlockReadsAskForTheWholeBuffer) {
  struct Case {
    const char* name;
    std::size_t size;  ///< bytes of non-matching lines, each ending in CR LF
    std::vector<std::string> reads;
  } cases[] = {
      {"small file: one read and the one that finds the end",
       1000,
       {"read 5 25600 -> 1000", "read 5 25600 -> 0"}},
      {"exactly one buffer", 25600, {"read 5 25600 -> 25600", "read 5 25600 -> 0"}},
      {"two and a bit",
       60000,
       {"read 5 25600 -> 25600", "read 5 25600 -> 25600", "read 5 25600 -> 8800",
        "read 5 25600 -> 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    while (bytes.size() < c.size)
      bytes += StationLine("1", "2", std::string(75, 'x'));  // 100 bytes
    // The loop above adds lines of 23 + 75 + 2 = 100 bytes, so it meets the wanted size exactly
    // only if that size is a multiple of 100. A new case with another size stops here instead of
    // failing later with puzzling read counts.
    ASSERT_EQ(bytes.size(), c.size);
    sim::World world;
    sim::AddFile(world, kFileName, bytes);
    StationFile file = FoundFile();
    EXPECT_EQ(Lookup(world, file, false), kDefault);
    std::vector<std::string> expected = {"open C:\\LA.DAT 20h -> 5"};
    expected.insert(expected.end(), c.reads.begin(), c.reads.end());
    expected.push_back("close 5 -> 0");
    EXPECT_EQ(world.calls, expected);
  }
}

TEST(StationText, LineEndsAtTheEdgeOfABlock) {
  // The station's line ends where the first 25,600-byte block does, with `before` bytes of its
  // end in the first block. A line ending in LF is complete without the next block; one ending
  // in CR needs the next character, a possible LF, so the lookup reads the second block first.
  constexpr std::size_t kBlock = 25600;
  const std::string line = StationLine(kNetwork, kNode, "Edge", "");
  const std::string next = StationLine(kNetwork, "1B2C3D4F", "Next");
  struct Case {
    const char* name;
    std::string end;
    std::vector<int> reads;  ///< block reads of the lookup for `before` = 0, 1, ...
  } cases[] = {
      {"LF", "\n", {2, 1}},
      {"CR", "\r", {2, 2}},
      {"CR LF", "\r\n", {2, 2, 1}},
      {"LF CR", "\n\r", {2, 1, 1}},
      {"CR CR LF", "\r\r\n", {2, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    // `before` runs from 0 to the length of the line end, both included, so each case needs one
    // more read count than its end has characters.
    ASSERT_EQ(c.reads.size(), c.end.size() + 1);
    for (std::size_t before = 0; before <= c.end.size(); ++before) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) +
                   " bytes of the end in the first block");
      // Sizes the filler so that the station's line stops `before` bytes short of the block end.
      // With the 27-byte line and `before` = 1, the filler is 25570 characters plus CR LF, the
      // line ends at byte 25599 and one byte of its end still falls in the first block.
      const std::string filler = std::string(kBlock - before - line.size() - 2, 'f') + "\r\n";
      const std::string bytes = filler + line + c.end + next;
      sim::World world;
      sim::AddFile(world, kFileName, bytes);
      StationFile file = FoundFile();
      EXPECT_EQ(Lookup(world, file, false), "Edge");
      std::vector<std::string> expected = {"open C:\\LA.DAT 20h -> 5", "read 5 25600 -> 25600"};
      if (c.reads[before] == 2) {
        // The second read returns what lies beyond the first block: the rest of the line end and
        // the 29-byte line after it. For CR LF with `before` = 1 that is 1 + 29 = 30 bytes. No
        // read returning 0 follows, since the lookup closes the file at the match.
        expected.push_back("read 5 25600 -> " + std::to_string(bytes.size() - kBlock));
      }
      expected.push_back("close 5 -> 0");
      EXPECT_EQ(world.calls, expected);
      // The line after it is found too.
      sim::World again;
      // A fresh world keeps this lookup out of the log compared above. The next line must be found
      // whatever its predecessor's end looked like, so no left-over CR or LF may shift its
      // columns.
      sim::AddFile(again, kFileName, bytes);
      EXPECT_EQ(Lookup(again, file, false, kNetwork, "1B2C3D4F"), "Next");
    }
  }
}

// The file is longer than one block, so a lookup that read on after its match would show a second
// read in the log.
TEST(StationText, MatchOnTheFirstLineReadsOnce) {
  sim::World world;
  sim::AddFile(world, kFileName, StationLine(kNetwork, kNode, "Desk") + std::string(50000, 'z'));
  StationFile file = FoundFile();
  EXPECT_EQ(Lookup(world, file, false), "Desk");
  std::vector<std::string> expected = {"open C:\\LA.DAT 20h -> 5", "read 5 25600 -> 25600",
                                       "close 5 -> 0"};
  EXPECT_EQ(world.calls, expected);
}

// Each failed open is followed by a delay of 800 ms, the last one included: four failures take 4 *
// 800 = 3200 ms, and three failures before a success take 2400.
TEST(StationText, OpenRetries) {
  struct Case {
    const char* name;
    int failures;  ///< failed opens before one succeeds (kAlways: never succeeds)
    std::string text;
    std::size_t opens;
    std::uint64_t elapsedMs;
  } cases[] = {
      {"busy during all four attempts", sim::Fault::kAlways, kDefault, 4, 3200},
      {"opens at the fourth attempt", 3, "Desk", 4, 2400},
      {"opens at the second attempt", 1, "Desk", 2, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::AddFile(world, kFileName, StationLine(kNetwork, kNode, "Desk"));
    // The fault lets 0 opens pass, then fails the given number of them with a sharing violation.
    // Later opens work again unless the count is kAlways.
    sim::PlanFault(world, sim::Operation::kOpen, {0, c.failures, kErrorSharingViolation});
    StationFile file = FoundFile();
    EXPECT_EQ(Lookup(world, file, false), c.text);
    EXPECT_EQ(sim::CountCalls(world, "open C:\\LA.DAT 20h "), c.opens);
    EXPECT_EQ(sim::CountCalls(world, "open"), c.opens);  // every open passes 20h
    EXPECT_EQ(world.clockMs, c.elapsedMs);
    // Ties the elapsed time to the number of delays, so the same total reached by fewer, longer
    // waits would fail.
    EXPECT_EQ(world.delayCalls * 800, c.elapsedMs);
    EXPECT_TRUE(world.openFiles.empty());
  }
  // Four failed opens: nothing read, nothing closed.
  sim::World world;
  sim::PlanFault(world, sim::Operation::kOpen, {0, sim::Fault::kAlways, kErrorSharingViolation});
  StationFile file = FoundFile();
  Lookup(world, file, false);
  EXPECT_EQ(sim::CountCalls(world, "read"), 0u);
  EXPECT_EQ(sim::CountCalls(world, "close"), 0u);
}

// When the close fails, the description already found is discarded and the default text with the
// note takes its place, verbose or not. The note shows the name StationFile holds: a file found as
// named keeps the name as given, even a relative one, while one found by the search carries its
// full path.
TEST(StationText, FailedCloseAfterAMatchGivesTheCloseNote) {
  struct Case {
    const char* name;
    std::string given;  ///< the name from the command line
    const char* file;
    std::string note;  ///< the name as StationFile holds it after locating
  } cases[] = {
      {"found as named", "F:\\ZUZUZERE\\LA.DAT", "F:\\ZUZUZERE\\LA.DAT", "F:\\ZUZUZERE\\LA.DAT"},
      {"found as named, relative", "LA.DAT", "C:\\WORK\\LA.DAT", "LA.DAT"},
      {"found by the search", "F:\\ZUZUZERE\\LA.DAT", "C:\\WORK\\LA.DAT", "C:\\WORK\\LA.DAT"},
  };
  for (const Case& c : cases) {
    for (bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (verbose ? ", verbose" : ""));
      sim::World world;
      world.currentDirectory = {{'C', "\\WORK"}, {'F', "\\"}};
      sim::AddFile(world, c.file, StationLine(kNetwork, kNode, "Desk"));
      sim::PlanFault(world, sim::Operation::kClose, {0, sim::Fault::kAlways, kErrorInvalidHandle});
      StationFile file;
      file.name.Assign(c.given);
      std::string text;
      sim::RunIn(world, [&] {
        // A failing ASSERT leaves only this lambda, not the test. `text` then stays empty, so the
        // comparison after the run fails as well.
        ASSERT_EQ(LocateStationFile(file), LocateOutcome::kDone);
        ASSERT_TRUE(file.found);
        text = StationText(kNetwork, kNode, verbose, file).Str();
      });
      EXPECT_EQ(text, kDefault + " (Error: Can't close " + c.note + ")");
    }
  }
}

// Verbose is on and the close fails, yet no note appears: the note belongs to a lookup that
// matched a line.
TEST(StationText, FailedCloseWithoutAMatchChangesNothing) {
  sim::World world;
  sim::AddFile(world, kFileName, StationLine("1", "2", "Other"));
  sim::PlanFault(world, sim::Operation::kClose, {0, sim::Fault::kAlways, kErrorInvalidHandle});
  StationFile file = FoundFile();
  EXPECT_EQ(Lookup(world, file, true), kDefault);
}

// The default text takes 39 characters and " (Error: Can't close " another 21, so 195 of the
// name's 243 fit and the closing parenthesis is lost.
TEST(StationText, CloseNoteIsCutAt255) {
  std::string name = "C:\\" + std::string(240, 'N');
  sim::World world;
  // The file exists only under the first 79 characters of the name. The note can appear only if
  // the open succeeded, so this also shows that the open works with the shortened name while the
  // note uses the longer one.
  sim::AddFile(world, name.substr(0, 79), StationLine(kNetwork, kNode, "Desk"));
  sim::PlanFault(world, sim::Operation::kClose, {0, 1, kErrorInvalidHandle});
  StationFile file = FoundFile(name.c_str());
  std::string text = Lookup(world, file, false);
  EXPECT_EQ(text, (kDefault + " (Error: Can't close " + name).substr(0, 255));
}

TEST(StationText, FailedReadsGiveTheDefaultAndClose) {
  std::string bytes;
  while (bytes.size() < 30000) bytes += StationLine("1", "2", std::string(73, 'x'));
  // The loop stops after 307 lines of 98 bytes, so this line starts at byte 30086, beyond the
  // first 25600. The block end also falls inside a filler line, 22 bytes into it, so the second
  // read is needed in the middle of a line.
  bytes += StationLine(kNetwork, kNode, "Far");  // in the second block
  struct Case {
    const char* name;
    int readsBefore;
    std::size_t reads;
  } cases[] = {
      {"the first read, in the end-of-file test", 0, 1},
      {"a refill in the middle of the file", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::AddFile(world, kFileName, bytes);
    // Lets `readsBefore` reads pass and fails exactly one. That leaves the second lookup in the
    // same world free to read the whole file.
    sim::PlanFault(world, sim::Operation::kRead, {c.readsBefore, 1, 150 + 12});
    StationFile file = FoundFile();
    EXPECT_EQ(Lookup(world, file, true), kDefault);
    EXPECT_EQ(sim::CountCalls(world, "read"), c.reads);
    EXPECT_EQ(sim::CountCalls(world, "close 5 -> 0"), 1u);
    EXPECT_TRUE(world.openFiles.empty());
    // Nothing of the failure carries over: the next lookup finds the line.
    EXPECT_EQ(Lookup(world, file, false), "Far");
  }
}

// No content is kept between lookups: each one opens and closes the file for itself, so a file
// replaced in the meantime takes effect at once. The second lookup also matches the short fields
// "1" and "2" from fully padded addresses.
TEST(StationText, EveryLookupReadsTheFileAfresh) {
  sim::World world;
  sim::AddFile(world, kFileName,
               StationLine(kNetwork, kNode, "Desk") + StationLine("1", "2", "Other"));
  StationFile file = FoundFile();
  EXPECT_EQ(Lookup(world, file, false), "Desk");
  EXPECT_EQ(Lookup(world, file, false, "00000001", "000000000002"), "Other");
  sim::AddFile(world, kFileName, StationLine(kNetwork, kNode, "Moved"));
  EXPECT_EQ(Lookup(world, file, false), "Moved");
  EXPECT_EQ(sim::CountCalls(world, "open"), 3u);
  EXPECT_EQ(sim::CountCalls(world, "close"), 3u);
}

TEST(StationText, BadFilesGiveTheDefaultText) {
  std::string everyByte;
  // Runs through all 256 byte values four times, with a NUL in place of each Ctrl-Z. A Ctrl-Z
  // would end the text there and hide the station's line that the last case appends. CR and LF are
  // among the values, so the garbage also splits into lines.
  for (int i = 0; i < 4 * 256; ++i) everyByte.push_back(static_cast<char>(i % 256 == 0x1A ? 0 : i));
  // At 3,145,728 bytes this single line spans more than 122 blocks. The lookup must pass over
  // everything beyond the 255 characters it keeps and still find the line that follows.
  std::string noLineEnd(3 * 1024 * 1024, 'A');
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"every byte value but Ctrl-Z", everyByte, kDefault},
      {"NUL bytes only", std::string(100000, '\0'), kDefault},
      {"a few MB without a line end", noLineEnd, kDefault},
      {"a few MB of line, then the station's line",
       noLineEnd + "\r\n" + StationLine(kNetwork, kNode, "Late"), "Late"},
      {"garbage, then the station's line",
       everyByte + "\r\n" + StationLine(kNetwork, kNode, "Found"), "Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookupIn(c.bytes, false), c.text);
  }
}

TEST(StationText, FileGoneSinceItWasLocated) {
  struct Case {
    const char* name;
    // A file gone before the open costs all four attempts and their delays, 3200 ms. Once the open
    // has succeeded, a failing read gives the default text at once, without any retry.
    const char* vanishBefore;  ///< the file is removed before the first call starting so
    std::uint64_t elapsedMs;
  } cases[] = {
      {"gone before the open", "open", 3200},
      {"gone after the open", "read", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::AddFile(world, kFileName, StationLine(kNetwork, kNode, "Desk"));
    std::string prefix = c.vanishBefore;
    // The hook sees the log line of each file operation before it is carried out. It may run
    // several times, as with four opens, and erasing an entry that is already gone does nothing.
    world.beforeFileOperation = [prefix](sim::World& w, std::string_view line) {
      if (line.substr(0, prefix.size()) == prefix) w.entries.erase(kFileName);
    };
    StationFile file;
    file.name = kFileName;
    // The hook is already set while the file is located, so the check of `found` below confirms
    // that the file vanishes only afterwards, during the lookup.
    sim::RunIn(world, [&] { LocateStationFile(file); });
    ASSERT_TRUE(file.found);
    EXPECT_EQ(Lookup(world, file, false), kDefault);
    EXPECT_EQ(world.clockMs, c.elapsedMs);
    EXPECT_TRUE(world.openFiles.empty());
  }
}

// A directory marked as found is treated like a file that can't be opened: four attempts, each
// with its delay, and then the default text.
TEST(StationText, NameThatIsADirectory) {
  sim::World world;
  sim::AddDirectory(world, "C:\\DATA");
  StationFile file = FoundFile("C:\\DATA");
  EXPECT_EQ(Lookup(world, file, false), kDefault);
  EXPECT_EQ(sim::CountCalls(world, "open C:\\DATA 20h -> error"), 4u);
  EXPECT_EQ(world.clockMs, 3200u);
}

}  // namespace
}  // namespace kelvoran
