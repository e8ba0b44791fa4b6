// The line reader: the open with the caller's sharing byte, the 25,600-byte block reads, the
// line-end rule wherever a block's edge falls, the names handed to the open, and the failures
// of open, read and close against the simulated file services.
#include "stations/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/world.h"
#include "support/generator.h"

namespace kelvoran {
namespace {

constexpr const char* kName = "C:\\LA.DAT";
constexpr std::size_t kBlock = kLineBlockSize;

/// What one pass over a file gave: the lines and every error code on the way.
struct Pass {
  std::vector<std::string> lines;
  std::vector<DosError> errors;  ///< open, the failed line read, close (only the non-zero ones)
};

/// Opens `name` with 20h, reads every line and closes.
Pass ReadAll(sim::World& world, std::string_view name) {
  Pass pass;
  sim::RunIn(world, [&] {
    LineReader reader;
    if (DosError code = OpenLines(reader, name, kOpenReadDenyWrite); code != kNoError) {
      pass.errors.push_back(code);
      return;
    }
    LongText line;
    DosError code = kNoError;
    LineStatus status;
    while ((status = ReadLine(reader, line, code)) == LineStatus::kLine) {
      pass.lines.push_back(line.Str());
    }
    if (status == LineStatus::kReadFailed) pass.errors.push_back(code);
    if (DosError closed = CloseLines(reader); closed != kNoError) pass.errors.push_back(closed);
  });
  return pass;
}

sim::World WorldWith(const std::string& bytes) {
  sim::World world;
  sim::AddFile(world, kName, bytes);
  return world;
}

TEST(LineReader, LineRulesWhereverTheBlockEdgeFalls) {
  const std::string longLine(300, 'x');
  const std::string lfOnly = "ONE\nTWO\nTHREE\n" + std::string(300, 'y') + "\n";
  const std::string lfLong = std::string(300, 'y') + "\nNEXT\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF line ends", "A\r\nB\r\n", {"A", "B"}},
      {"ends without CR", "A\r\nLAST", {"A", "LAST"}},
      {"ends with CR alone", "A\r", {"A"}},
      {"CR alone ends a line", "A\rB\r", {"A", "B"}},
      {"empty lines", "\r\n\r\nC\r\n", {"", "", "C"}},
      {"only one LF belongs to the line end", "A\r\n\nB\r\n", {"A", "", "B"}},
      {"LF alone ends a line", "A\nB\n", {"A", "B"}},
      {"ends with LF alone", "A\nB", {"A", "B"}},
      {"LF then CR: two line ends", "A\n\rB", {"A", "", "B"}},
      {"CR CR LF: two line ends", "A\r\r\nB", {"A", "", "B"}},
      {"empty lines of LF", "\n\nC\n", {"", "", "C"}},
      {"mixed line ends", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"Ctrl-Z right after a LF", "A\n\x1A\nB", {"A"}},
      {"Ctrl-Z at the start of the file",
       "\x1A"
       "A\r\n",
       {}},
      {"Ctrl-Z at the start of a line",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"Ctrl-Z inside a line",
       "AB\x1A"
       "CD\r\nE\r\n",
       {"AB"}},
      {"Ctrl-Z right after a CR", "A\r\x1A\nB", {"A"}},
      {"LF line ends", lfOnly, {"ONE", "TWO", "THREE", std::string(255, 'y')}},
      {"long line cut before its LF, next line whole", lfLong, {std::string(255, 'y'), "NEXT"}},
      {"long line cut, next line whole",
       longLine + "\r\nNEXT\r\n",
       {longLine.substr(0, 255), "NEXT"}},
      {"long line cut at a Ctrl-Z past 255",
       longLine + "\x1A"
                  "\r\nNEXT",
       {longLine.substr(0, 255)}},
      {"exactly 255 characters", std::string(255, 'z') + "\r\nN", {std::string(255, 'z'), "N"}},
      {"NUL bytes are ordinary",
       std::string("A\0B\r\n\0", 6),
       {std::string("A\0B", 3), std::string(1, '\0')}},
  };
  for (const Case& c : cases) {
    // As the file, and after a first line that puts the block's edge before each byte in turn.
    for (std::size_t edge = 0; edge <= c.bytes.size() + 1; ++edge) {
      SCOPED_TRACE(std::string(c.name) + (edge == 0
                                              ? std::string(", as the file")
                                              : ", edge before byte " + std::to_string(edge - 1)));
      std::string bytes = c.bytes;
      std::vector<std::string> lines = c.lines;
      if (edge > 0) {
        bytes = std::string(kBlock - (edge - 1) - 2, 'f') + "\r\n" + c.bytes;
        lines.insert(lines.begin(), std::string(255, 'f'));
      }
      sim::World world = WorldWith(bytes);
      Pass pass = ReadAll(world, kName);
      EXPECT_EQ(pass.lines, lines);
      EXPECT_TRUE(pass.errors.empty());
      EXPECT_TRUE(world.openFiles.empty());
    }
  }
}

TEST(LineReader, LineEndsAtTheEdgeOfA25600ByteBlock) {
  // Every kind of line end placed so that the block's edge falls before each of its bytes and
  // after the last one; the lines and the block reads are the same wherever the edge falls.
  struct Case {
    const char* name;
    std::string end;
    std::vector<std::string> between;  ///< lines that the end makes after "EDGE"
  } cases[] = {
      {"LF", "\n", {}},
      {"CR", "\r", {}},
      {"CR LF", "\r\n", {}},
      {"LF CR", "\n\r", {""}},
      {"CR CR LF", "\r\r\n", {""}},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= c.end.size(); ++before) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) +
                   " bytes of the end in the first block");
      // A first line, then "EDGE" and its end, whose first `before` bytes end the block.
      const std::size_t fill = kBlock - before - 4 - 2;
      std::string bytes = std::string(fill, 'f') + "\r\nEDGE" + c.end + "NEXT\r\n";
      ASSERT_EQ(bytes.find(c.end, fill + 6), kBlock - before);
      std::vector<std::string> lines = {std::string(255, 'f'), "EDGE"};
      lines.insert(lines.end(), c.between.begin(), c.between.end());
      lines.push_back("NEXT");
      sim::World world = WorldWith(bytes);
      Pass pass = ReadAll(world, kName);
      EXPECT_EQ(pass.lines, lines);
      EXPECT_TRUE(pass.errors.empty());
      const std::vector<std::string> calls = {
          "open C:\\LA.DAT 20h -> 5", "read 5 25600 -> 25600",
          "read 5 25600 -> " + std::to_string(bytes.size() - kBlock), "read 5 25600 -> 0",
          "close 5 -> 0"};
      EXPECT_EQ(world.calls, calls);
    }
  }
}

TEST(LineReader, NamesHandedToTheOpen) {
  const std::string exactly79 = "C:\\" + std::string(69, 'D') + "\\LA.DAT";
  const std::string longer = "C:\\" + std::string(100, 'E');
  struct Case {
    const char* name;
    std::string given;
    std::string opened;
  } cases[] = {
      {"a short name", kName, kName},
      {"exactly 79 characters", exactly79, exactly79},
      {"a longer name keeps its first 79", longer, longer.substr(0, 79)},
      {"a NUL ends the name", std::string("C:\\LA.DAT\0X", 12), kName},
  };
  ASSERT_EQ(exactly79.size(), 79u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world;
    sim::AddFile(world, c.opened, "WHOLE NAME\r\n");
    Pass pass = ReadAll(world, c.given);
    EXPECT_EQ(pass.lines, std::vector<std::string>{"WHOLE NAME"});
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls[0], "open " + c.opened + " 20h -> 5");
  }
}

TEST(LineReader, OpenPassesTheSharingByteAndBlocksAskFor25600Bytes) {
  sim::World world = WorldWith(std::string(30000, 'q') + "\r\n");
  sim::RunIn(world, [] {
    LineReader reader;
    EXPECT_EQ(OpenLines(reader, kName, 0x40), kNoError);
    LongText line;
    DosError code = kNoError;
    EXPECT_EQ(ReadLine(reader, line, code), LineStatus::kLine);
    EXPECT_EQ(line.Length(), 255u);
    EXPECT_EQ(CloseLines(reader), kNoError);
    EXPECT_EQ(OpenLines(reader, kName, kOpenReadDenyWrite), kNoError);
    EXPECT_EQ(CloseLines(reader), kNoError);
  });
  std::vector<std::string> expected = {
      "open C:\\LA.DAT 40h -> 5", "read 5 25600 -> 25600", "read 5 25600 -> 4402", "close 5 -> 0",
      "open C:\\LA.DAT 20h -> 6", "close 6 -> 0",
  };
  EXPECT_EQ(world.calls, expected);
}

TEST(LineReader, FailedOpenLeavesTheReaderClosed) {
  sim::World world;
  sim::RunIn(world, [] {
    LineReader reader;
    EXPECT_EQ(OpenLines(reader, kName, kOpenReadDenyWrite), kErrorFileNotFound);
    LongText line("stale");
    DosError code = kNoError;
    EXPECT_EQ(ReadLine(reader, line, code), LineStatus::kReadFailed);
    EXPECT_EQ(code, kErrorFileNotOpen);
    EXPECT_TRUE(line.Empty());
    EXPECT_EQ(SkipLines(reader, 0, {}), 0u);
    SkipUnmarkedLines(reader, LineMark{2, {}, {'A', 'B'}});
    EXPECT_EQ(reader.position, 0u);
    EXPECT_EQ(CloseLines(reader), kErrorFileNotOpen);
  });
  EXPECT_EQ(world.calls, std::vector<std::string>{"open C:\\LA.DAT 20h -> error 2"});
}

TEST(LineReader, FailedReadStopsTheLines) {
  // Lines of 49 bytes: the first block holds 522 of them and ends inside the 523rd.
  std::string lines49;
  for (int i = 0; i < 600; ++i)
    lines49 += std::string(47, static_cast<char>('a' + i % 26)) + "\r\n";
  // A line whose CR is the block's last byte: the read of the next block looks for its LF.
  const std::string crAtEdge = std::string(kBlock - 1, 'c') + "\r\nY\r\n";
  struct Case {
    const char* name;
    const std::string& bytes;
    int readsBefore;  ///< block reads that succeed before the failing one
    std::size_t lines;
  } cases[] = {
      {"the first read, at the start of the first line", lines49, 0, 0},
      {"a read in the middle of a line", lines49, 1, 522},
      {"the read after a CR at the block's end", crAtEdge, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = WorldWith(c.bytes);
    sim::PlanFault(world, sim::Operation::kRead, {c.readsBefore, 1, kErrorAccessDenied});
    Pass pass = ReadAll(world, kName);
    EXPECT_EQ(pass.lines.size(), c.lines);
    EXPECT_EQ(pass.errors, std::vector<DosError>{kErrorAccessDenied});
    EXPECT_EQ(sim::CountCalls(world, "read"), static_cast<std::size_t>(c.readsBefore) + 1);
    EXPECT_EQ(sim::CountCalls(world, "close 5 -> 0"), 1u) << "closed after the failed read";
  }
}

TEST(LineReader, FailedCloseClosesTheReaderAnyway) {
  sim::World world = WorldWith("A\r\n");
  sim::PlanFault(world, sim::Operation::kClose, {0, 1, kErrorInvalidHandle});
  sim::RunIn(world, [] {
    LineReader reader;
    ASSERT_EQ(OpenLines(reader, kName, kOpenReadDenyWrite), kNoError);
    EXPECT_EQ(CloseLines(reader), kErrorInvalidHandle);
    EXPECT_FALSE(reader.open);
    EXPECT_EQ(CloseLines(reader), kErrorFileNotOpen);
  });
  EXPECT_EQ(sim::CountCalls(world, "close"), 1u);
}

using testing::Generator;

// Bytes in which the marks below start often, and now and then a line end, a Ctrl-Z, a byte
// from 80h or a NUL.
std::string MarkedBytes(Generator& g, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    const std::size_t kind = g.Below(100);
    if (kind < 4) {
      bytes += g.Pick(std::string_view("\r\n\r\n\x1A", 5));
    } else if (kind < 12) {
      bytes += g.Below(2) == 0 ? "5f10" : "5F1";
    } else if (kind < 15) {
      bytes += g.Pick(std::string_view("\x80\x85\xA0\xFF\0", 5));
    } else {
      bytes += g.Pick("0150Ff5 a.");
    }
  }
  bytes.resize(size);
  return bytes;
}

const LineMark kMarks[] = {
    {4, {0, 0x20, 0, 0}, {'5', 'f', '1', '0'}},  // "5F10", the F in either case
    {3, {0, 0, 0}, {'F', '1', '0'}},
    {2, {0, 0}, {'1', '0'}},
    {2, {0x20, 0x20}, {'f', 'f'}},
    {3, {0, 0, 0}, {'5', '1', '0'}, 2, 9},                       // only in columns 2 to 9
    {2, {0, 0}, {'0', '1'}, 1, 0},                               // in no column
    {4, {0, 0x20, 0, 0}, {'5', 'f', '1', '0'}, 0, 255, 0b0010},  // the F also any byte from 80h
    {3, {0, 0, 0}, {'5', 'F', '1'}, 0, 255, 0b0101},             // the 5 and the 1 too
    {2, {0x7F, 0}, {0xFF, '1'}, 1, 40},  // any byte from 80h, then a 1, in columns 1 to 40
    {2, {0, 0}, {'1', '\0'}},  // a 1 and a NUL, which no search may take from past the end
};

// Whether the whole mark starts at `at`, as the mark states it.
bool MarkAt(std::string_view bytes, std::size_t at, const LineMark& mark) {
  if (at + mark.length > bytes.size()) return false;
  for (std::size_t i = 0; i < mark.length; ++i) {
    const auto code = static_cast<std::uint8_t>(bytes[at + i]);
    const bool high = (mark.highBytes >> i & 1u) != 0 && code >= 0x80;
    if (static_cast<std::uint8_t>(code | mark.orBits[i]) != mark.equal[i] && !high) return false;
  }
  return true;
}

// What FindLineMark gives, stated a byte at a time: the first Ctrl-Z from `from`, or the first
// mark at one of its columns, a line starting at `from` and after each CR or LF.
std::size_t ExpectedFind(std::string_view bytes, std::size_t from, const LineMark& mark) {
  std::size_t lineStart = from;
  for (std::size_t at = from; at < bytes.size(); ++at) {
    if (bytes[at] == '\x1A') return at;
    if (bytes[at] == '\r' || bytes[at] == '\n') {
      lineStart = at + 1;
      continue;
    }
    const std::size_t column = at - lineStart;
    if (column >= mark.firstColumn && column <= mark.lastColumn && MarkAt(bytes, at, mark)) {
      return at;
    }
  }
  return bytes.size();
}

// The same bytes, from every start near the edges of the wide searches' turns and anywhere,
// give the same answer at every width this processor runs as a byte at a time.
TEST(LineMark, SearchAgreesAtEveryWidth) {
  const MarkSearchWidth widths[] = {MarkSearchWidth::kWord, MarkSearchWidth::kSse2,
                                    MarkSearchWidth::kAvx2, MarkSearchWidth::kAvx512};
  ASSERT_TRUE(CanSearchMarksAt(MarkSearchWidth::kByte));
  ASSERT_TRUE(CanSearchMarksAt(MarkSearchWidth::kWord));
  std::size_t searched = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    Generator g{seed * 0x9E3779B97F4A7C15u};
    const std::string text = MarkedBytes(g, 1 + g.Below(700));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    for (const LineMark& mark : kMarks) {
      for (std::size_t from = 0; from <= bytes.size(); from += 1 + g.Below(9)) {
        const std::size_t expected = FindLineMark(bytes, from, mark, MarkSearchWidth::kByte);
        ASSERT_EQ(expected, ExpectedFind(text, from, mark)) << "seed " << seed << ", from " << from;
        for (MarkSearchWidth width : widths) {
          if (!CanSearchMarksAt(width)) continue;
          SCOPED_TRACE("seed " + std::to_string(seed) + ", width " +
                       std::to_string(static_cast<int>(width)) + ", from " + std::to_string(from));
          ASSERT_EQ(FindLineMark(bytes, from, mark, width), expected);
          ++searched;
        }
      }
    }
  }
  EXPECT_GT(searched, 0u);
}

// Where the lines say the scan by a mark stops: before the first line that holds a mark and
// that the test does not let pass, a line at or ending at a Ctrl-Z, or one whose end (or the LF
// after its CR) lies beyond the block; stated a line at a time over random blocks.
std::size_t ExpectedStop(std::string_view block, std::size_t position, const LineMark& mark,
                         LineTest test) {
  for (;;) {
    if (position >= block.size() || block[position] == '\x1A') return position;
    const std::size_t end = block.find_first_of(std::string_view("\r\n\x1A", 3), position);
    if (end == std::string_view::npos || block[end] == '\x1A') return position;
    if (block[end] == '\r' && end + 1 >= block.size()) return position;
    bool marked = false;
    for (std::size_t at = position; at + mark.length <= end && !marked; ++at) {
      const std::size_t column = at - position;
      marked = column >= mark.firstColumn && column <= mark.lastColumn && MarkAt(block, at, mark);
    }
    const std::string_view line =
        block.substr(position, std::min<std::size_t>(end - position, 255));
    if (marked && (test == nullptr || !test(line, nullptr))) return position;
    position = end + 1;
    if (block[end] == '\r' && block[position] == '\n') ++position;
  }
}

TEST(LineMark, SkipStopsWhereTheLinesSay) {
  // A test that lets the lines of an even length pass.
  const LineTest evenPasses = [](std::string_view line, const void*) {
    return line.size() % 2 == 0;
  };
  std::size_t stops = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Generator g{seed * 0xD1B54A32D192ED03u};
    // Sometimes a long line (past 255 characters) or a whole block.
    std::string text = MarkedBytes(g, g.Below(4) == 0 ? kBlock : 1 + g.Below(2000));
    if (g.Below(5) == 0) text.insert(g.Below(text.size()), std::string(300, 'a'));
    // Sometimes the block ends with a line's CR, its LF (if any) in the next block.
    if (g.Below(4) == 0) text += "\nab.\r";
    if (text.size() > kBlock) text.erase(0, text.size() - kBlock);
    for (const LineMark& mark : kMarks) {
      for (LineTest test : {static_cast<LineTest>(nullptr), evenPasses}) {
        LineReader reader;
        reader.open = true;
        std::copy(text.begin(), text.end(), reader.block.begin());
        reader.end = static_cast<std::uint16_t>(text.size());
        // From the start, or from the start of a later line.
        std::size_t from = 0;
        if (g.Below(2) == 0) {
          const std::size_t after = text.find('\n', g.Below(text.size()));
          if (after != std::string::npos) from = after + 1;
        }
        reader.position = static_cast<std::uint16_t>(from);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", from " + std::to_string(from));
        SkipUnmarkedLines(reader, mark, test);
        ASSERT_EQ(reader.position, ExpectedStop(text, from, mark, test));
        if (reader.position > from) ++stops;
      }
    }
  }
  EXPECT_GT(stops, 0u) << "lines were passed over";
}

}  // namespace
}  // namespace kelvoran
