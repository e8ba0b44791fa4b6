// The shared-access text file: the record's set-up, the slot operations against the simulated
// file services, and the line rules and pending error code of the text layer above them.
#include "stations/shared_text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/world.h"

namespace kelvoran {
namespace {

constexpr const char* kName = "C:\\LA.DAT";

/// What one pass over a file gave: the lines and every error code taken on the way.
struct Pass {
  std::vector<std::string> lines;
  std::vector<DosError> errors;  ///< open, each line read, close (only the non-zero ones)
};

/// Runs the program's one sequence on `name` with a buffer of `bufferSize` (0: the record's
/// own buffer): set up, open, read every line, close.
Pass ReadAll(sim::World& world, std::string_view name, std::uint16_t bufferSize) {
  Pass pass;
  sim::RunIn(world, [&] {
    SharedTextFile file;
    // Declared beside the record so that it lives until the close; the record is given just the
    // address and size. With size 0 it is empty and is not installed.
    std::vector<std::uint8_t> buffer(bufferSize);
    AssignSharedTextFile(file, name);
    // Must follow the set-up, which points the record at its own 128-byte buffer and would undo an
    // earlier installation.
    if (bufferSize != 0) InstallTextBuffer(file, buffer.data(), bufferSize);
    // Must be set before the reset, because the open takes the mode in force at that moment.
    FileOpenMode() = kOpenReadDenyWrite;
    ResetForInput(file);
    // After a failed open, reading would just add "not open for input" codes, so the pass ends
    // here with the open's code alone.
    if (DosError code = TakeFileError(file); code != kNoError) {
      pass.errors.push_back(code);
      return;
    }
    LongText line;
    while (!AtEndOfFile(file)) {
      ReadTextLine(file, line);
      // Taking the code also clears it. Left pending, it would block further reads while the
      // end-of-file test kept answering false, and this loop would not end.
      if (DosError code = TakeFileError(file); code != kNoError) pass.errors.push_back(code);
      pass.lines.push_back(line.Str());
    }
    // A read that fails inside the end-of-file test ends the loop with its code still pending. It
    // is taken before the close because the first pending code would hide one from the close.
    if (DosError code = TakeFileError(file); code != kNoError) pass.errors.push_back(code);
    CloseTextFile(file);
    if (DosError code = TakeFileError(file); code != kNoError) pass.errors.push_back(code);
  });
  return pass;
}

bool SameRecord(const SharedTextFile& a, const SharedTextFile& b) {
  // The buffer is compared by address, so a copied record matches while it points into the
  // original's own buffer. The contents of ownBuffer and name are compared byte by byte.
  return a.handle == b.handle && a.mode == b.mode && a.bufferSize == b.bufferSize &&
         a.bufferPosition == b.bufferPosition && a.bufferEnd == b.bufferEnd &&
         a.buffer == b.buffer && a.openSlot == b.openSlot && a.inOutSlot == b.inOutSlot &&
         a.flushSlot == b.flushSlot && a.closeSlot == b.closeSlot && a.name == b.name &&
         a.ownBuffer == b.ownBuffer;
}

sim::World WorldWith(const std::string& bytes) {
  sim::World world;
  sim::AddFile(world, kName, bytes);
  return world;
}

// CR LF, CR alone and LF alone each end one line, and a CR takes at most one LF with it:
// "A\r\n\nB" gives A, an empty line and B. LF CR is therefore two ends. Ctrl-Z ends the file
// wherever it stands. Of a longer line the first 255 characters are kept and the rest is skipped
// up to its end, so the next line starts whole.
TEST(SharedTextFile, LineRulesAtEveryBufferSize) {
  const std::string longLine(300, 'x');
  const std::string lfOnly = "ONE\nTWO\nTHREE\n" + std::string(300, 'y') + "\n";
  const std::string lfLong = std::string(300, 'y') + "\nNEXT\n";
  struct Case {
    const char* name;
    // Literals are split after \x1A where a hex digit follows, because "\x1AB" would be read as a
    // single escape. The bytes with NULs are built with an explicit length, since a plain literal
    // would stop at the first NUL.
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
    // Block ends must never show: a buffer of one byte refills before every character.
    for (std::uint16_t size : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2},
                               std::uint16_t{3}, std::uint16_t{25600}}) {
      // Size 0 stands for the record's own buffer, so the trace names it as 0 and not as 128.
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(size));
      sim::World world = WorldWith(c.bytes);
      Pass pass = ReadAll(world, kName, size);
      EXPECT_EQ(pass.lines, c.lines);
      EXPECT_TRUE(pass.errors.empty());
      // Every pass must give its handle back, including those that stop at a Ctrl-Z before the end
      // of the data.
      EXPECT_TRUE(world.openFiles.empty());
    }
  }
}

TEST(SharedTextFile, LineEndsAtTheEdgeOfA25600ByteBlock) {
  // Every kind of line end placed so that the block's edge falls before each of its bytes and
  // after the last one; the lines and the block reads are the same wherever the edge falls.
  constexpr std::size_t kBlock = 25600;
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
    // Runs up to and including the length of the line end: 0 puts the whole end into the second
    // block, the full length puts it all into the first.
    for (std::size_t before = 0; before <= c.end.size(); ++before) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(before) +
                   " bytes of the end in the first block");
      // A first line, then "EDGE" and its end, whose first `before` bytes end the block.
      const std::size_t fill = kBlock - before - 4 - 2;
      // For CR LF with one byte before the edge, the fill is 25600 - 1 - 4 - 2 = 25593. With its
      // CR LF and "EDGE" that makes 25599 bytes, so the CR is the block's last byte and the LF
      // opens the next block.
      std::string bytes = std::string(fill, 'f') + "\r\nEDGE" + c.end + "NEXT\r\n";
      // Guards the arithmetic above. The search starts after "EDGE", past the first line's own CR
      // LF.
      ASSERT_EQ(bytes.find(c.end, fill + 6), kBlock - before);
      // The fill is far longer than a text can hold, so it comes back as 255 characters.
      std::vector<std::string> lines = {std::string(255, 'f'), "EDGE"};
      lines.insert(lines.end(), c.between.begin(), c.between.end());
      lines.push_back("NEXT");
      sim::World world = WorldWith(bytes);
      Pass pass = ReadAll(world, kName, kBlock);
      EXPECT_EQ(pass.lines, lines);
      EXPECT_TRUE(pass.errors.empty());
      // The second read brings the few bytes left over and the third returns 0, which marks the
      // end. A line end split by the edge must not cause an extra read.
      const std::vector<std::string> calls = {
          "open C:\\LA.DAT 20h -> 5", "read 5 25600 -> 25600",
          "read 5 25600 -> " + std::to_string(bytes.size() - kBlock), "read 5 25600 -> 0",
          "close 5 -> 0"};
      EXPECT_EQ(world.calls, calls);
    }
  }
}

TEST(SharedTextFile, AssignStoresNameWithNulInsideTheField) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t stored;
  } cases[] = {
      {"short name", 9, 9},
      {"exactly 79 characters", 79, 79},
      {"80 characters keep 79", 80, 79},
      {"255 characters keep 79", 255, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three characters are taken by "C:\", so the whole name has exactly the length of the case.
    std::string name = "C:\\" + std::string(c.length - 3, 'N');
    SharedTextFile file;
    // The pattern shows whether the set-up writes to the buffer; it must leave the contents as
    // they are.
    file.ownBuffer.fill(0xAA);
    file.bufferPosition = 7;
    file.bufferEnd = 9;
    AssignSharedTextFile(file, name);
    // Built from the pointer, the string ends at the first NUL, so this also shows that no
    // leftover characters follow the name.
    EXPECT_EQ(std::string(file.name.data()), name.substr(0, c.stored));
    EXPECT_EQ(file.name[c.stored], '\0');
    // The assertion stops at the first changed byte instead of reporting each one.
    for (std::uint8_t byte : file.ownBuffer) ASSERT_EQ(byte, 0xAA);
    EXPECT_EQ(file.handle, kHandleNone);
    EXPECT_EQ(file.mode, kModeClosed);
    EXPECT_EQ(file.bufferSize, 128);
    EXPECT_EQ(file.buffer, file.ownBuffer.data());
    EXPECT_EQ(file.openSlot, &SharedOpen);
    // The set-up fills in the open slot alone; the tests of the in-out and close slots show that
    // they stay null until an open.
    EXPECT_EQ(file.inOutSlot, nullptr);
    EXPECT_EQ(file.closeSlot, nullptr);
    EXPECT_EQ(file.bufferPosition, 7);  // the open clears them
    EXPECT_EQ(file.bufferEnd, 9);
  }
}

TEST(SharedTextFile, NameOfExactly79CharactersReachesTheOpen) {
  // 3 + 69 + 1 + 6 = 79, the longest name the field keeps whole.
  std::string name = "C:\\" + std::string(69, 'D') + "\\LA.DAT";
  ASSERT_EQ(name.size(), 79u);
  sim::World world = WorldWith("A\r\n");
  // WorldWith has already added a file under the usual name with other contents, so the line read
  // tells which of the two was opened.
  sim::AddFile(world, name, "WHOLE NAME\r\n");
  Pass pass = ReadAll(world, name, 0);
  EXPECT_EQ(pass.lines, std::vector<std::string>{"WHOLE NAME"});
  ASSERT_FALSE(world.calls.empty());
  EXPECT_EQ(world.calls[0], "open " + name + " 20h -> 5");
}

TEST(SharedTextFile, LongerNameIsCutTo79ForTheOpen) {
  std::string name = "C:\\" + std::string(100, 'E');
  sim::World world;
  // The name has 103 characters, and the file exists under its first 79 alone, so the open
  // succeeds just when the name is cut there.
  sim::AddFile(world, name.substr(0, 79), "CUT\r\n");
  Pass pass = ReadAll(world, name, 0);
  EXPECT_EQ(pass.lines, std::vector<std::string>{"CUT"});
  EXPECT_EQ(world.calls[0], "open " + name.substr(0, 79) + " 20h -> 5");
}

TEST(SharedTextFile, OpenPassesFileOpenModeOfTheMomentAndBlocksAskForBufferSize) {
  // The line and its end take 202 bytes. With the record's own buffer that is one block of 128 and
  // one of 74, so the line needs a refill in its middle.
  sim::World world = WorldWith(std::string(200, 'q') + "\r\n");
  sim::RunIn(world, [] {
    SharedTextFile file;
    AssignSharedTextFile(file, kName);
    FileOpenMode() = 0x40;
    ResetForInput(file);
    EXPECT_EQ(TakeFileError(file), kNoError);
    LongText line;
    ReadTextLine(file, line);
    EXPECT_EQ(line.Length(), 200u);
    CloseTextFile(file);
    EXPECT_EQ(TakeFileError(file), kNoError);
    EXPECT_EQ(file.handle, 5);  // the close keeps the handle
    EXPECT_EQ(file.mode, kModeClosed);
    // The mode is changed without setting the record up again: the next open must pick up the new
    // value, and the closed record must still know its name and buffer.
    FileOpenMode() = kOpenReadDenyWrite;
    ResetForInput(file);
    EXPECT_EQ(TakeFileError(file), kNoError);
    CloseTextFile(file);
    EXPECT_EQ(TakeFileError(file), kNoError);
  });
  // The second open gets handle 6 although 5 was closed, so the log shows which open a later call
  // belongs to.
  std::vector<std::string> expected = {
      "open C:\\LA.DAT 40h -> 5", "read 5 128 -> 128", "read 5 128 -> 74", "close 5 -> 0",
      "open C:\\LA.DAT 20h -> 6", "close 6 -> 0",
  };
  EXPECT_EQ(world.calls, expected);
}

TEST(SharedTextFile, FailedOpenLeavesTheRecordClosed) {
  sim::World world;
  sim::RunIn(world, [] {
    SharedTextFile file;
    AssignSharedTextFile(file, kName);
    ResetForInput(file);
    EXPECT_EQ(TakeFileError(file), kErrorFileNotFound);
    EXPECT_EQ(file.mode, kModeClosed);
    EXPECT_EQ(file.handle, kHandleNone);
    EXPECT_EQ(file.closeSlot, nullptr);

    // Closing it reports "file not open" and changes nothing else.
    SharedTextFile before = file;
    CloseTextFile(file);
    EXPECT_EQ(TakeFileError(file), kErrorFileNotOpen);
    EXPECT_TRUE(SameRecord(before, file));
  });
  // With no handle open, the close must be turned down in the text layer and not reach the file
  // services.
  EXPECT_EQ(sim::CountCalls(world, "close"), 0u);
}

TEST(SharedTextFile, ReadsOfAFileNotOpenSetAPendingCode) {
  sim::World world = WorldWith("A\r\n");
  sim::RunIn(world, [] {
    SharedTextFile file;
    ResetForInput(file);  // never set up
    EXPECT_EQ(TakeFileError(file), kErrorFileNotAssigned);
    AssignSharedTextFile(file, kName);
    // Answers true and sets a code, so a loop that reads until the end stops on a file that is not
    // open.
    EXPECT_TRUE(AtEndOfFile(file));
    EXPECT_EQ(TakeFileError(file), kErrorFileNotOpenForInput);
    // The old text must be cleared, or a caller could take it for a line just read.
    LongText line("stale");
    ReadTextLine(file, line);
    EXPECT_TRUE(line.Empty());
    EXPECT_EQ(TakeFileError(file), kErrorFileNotOpenForInput);
  });
  EXPECT_TRUE(world.calls.empty());
}

TEST(SharedTextFile, OpeningAnOpenFileClosesItFirst) {
  sim::World world = WorldWith("A\r\n");
  sim::RunIn(world, [] {
    FileOpenMode() = kOpenReadDenyWrite;
    SharedTextFile file;
    AssignSharedTextFile(file, kName);
    ResetForInput(file);
    // The handle of the first open has to be closed before the record takes a new one, since the
    // record holds a single handle and the old one would be lost.
    ResetForInput(file);
    EXPECT_EQ(TakeFileError(file), kNoError);
    CloseTextFile(file);
  });
  std::vector<std::string> expected = {"open C:\\LA.DAT 20h -> 5", "close 5 -> 0",
                                       "open C:\\LA.DAT 20h -> 6", "close 6 -> 0"};
  EXPECT_EQ(world.calls, expected);
  EXPECT_TRUE(world.openFiles.empty());
}

TEST(SharedTextFile, FailedReadStaysPendingAndStopsReading) {
  struct Case {
    const char* name;
    int readsBefore;  ///< block reads that succeed before the failing one
    std::size_t linesBefore;
  } cases[] = {
      {"the first read, inside the end-of-file test", 0, 0},
      {"a refill in the middle of a line", 1, 2},
  };
  // 128-byte blocks: lines of 50 bytes, so the second block starts inside the third line.
  std::string bytes;
  // Each line is 48 letters and CR LF, 50 bytes. The third covers offsets 100 to 149, so the block
  // edge at 128 falls 28 bytes into it.
  for (int i = 0; i < 6; ++i) bytes += std::string(48, static_cast<char>('a' + i)) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = WorldWith(bytes);
    sim::PlanFault(world, sim::Operation::kRead, {c.readsBefore, 1, kErrorAccessDenied});
    sim::RunIn(world, [&] {
      SharedTextFile file;
      AssignSharedTextFile(file, kName);
      ResetForInput(file);
      ASSERT_EQ(TakeFileError(file), kNoError);
      LongText line;
      // Two lines take 100 bytes and come from the first block, so no fault can strike yet.
      for (std::size_t i = 0; i < c.linesBefore; ++i) {
        ASSERT_FALSE(AtEndOfFile(file));
        ReadTextLine(file, line);
        ASSERT_EQ(TakeFileError(file), kNoError);
      }
      if (c.readsBefore == 0) {
        // The test needs a byte and triggers the failing read. It answers true although the file
        // has data, and the pending code is what tells this from a real end.
        EXPECT_TRUE(AtEndOfFile(file));
      } else {
        // 28 bytes of the third line are still buffered, so this answers without a read; the
        // refill inside the next call is what fails.
        EXPECT_FALSE(AtEndOfFile(file));
        ReadTextLine(file, line);
      }
      // While the code is pending nothing is read: not at the end, empty lines.
      const std::size_t reads = sim::CountCalls(world, "read");
      // The answer is false while a code is pending, so a reading loop must take the code in each
      // round or it would go on with empty lines.
      EXPECT_FALSE(AtEndOfFile(file));
      ReadTextLine(file, line);
      EXPECT_TRUE(line.Empty());
      EXPECT_EQ(sim::CountCalls(world, "read"), reads);
      EXPECT_EQ(TakeFileError(file), kErrorAccessDenied);
      // Taking the code cleared it, so the second call finds nothing and the close below can run
      // with no code left over.
      EXPECT_EQ(TakeFileError(file), kNoError);
      CloseTextFile(file);
      EXPECT_EQ(TakeFileError(file), kNoError);
    });
    EXPECT_TRUE(world.openFiles.empty());
  }
}

TEST(SharedTextFile, FailedCloseIsPendingAndTheFileIsClosed) {
  sim::World world = WorldWith("A\r\n");
  // The very first close fails. The record must still count as closed with its buffer positions
  // cleared, so that it does not go on as if the file were open.
  sim::PlanFault(world, sim::Operation::kClose, {0, 1, kErrorInvalidHandle});
  sim::RunIn(world, [] {
    SharedTextFile file;
    AssignSharedTextFile(file, kName);
    ResetForInput(file);
    ASSERT_EQ(TakeFileError(file), kNoError);
    CloseTextFile(file);
    EXPECT_EQ(TakeFileError(file), kErrorInvalidHandle);
    EXPECT_EQ(file.mode, kModeClosed);
    EXPECT_EQ(file.bufferPosition, 0);
    EXPECT_EQ(file.bufferEnd, 0);
  });
}

TEST(SharedTextFile, CloseStillClosesWhileACodeIsPending) {
  sim::World world = WorldWith("A\r\n");
  sim::PlanFault(world, sim::Operation::kRead, {0, 1, kErrorAccessDenied});
  sim::RunIn(world, [] {
    SharedTextFile file;
    AssignSharedTextFile(file, kName);
    ResetForInput(file);
    ASSERT_EQ(TakeFileError(file), kNoError);
    // Triggers the planned read fault and leaves its code pending on purpose.
    EXPECT_TRUE(AtEndOfFile(file));
    // Unlike reads, a close is carried out while a code is pending; otherwise the handle would
    // stay open after a failure.
    CloseTextFile(file);
    EXPECT_EQ(TakeFileError(file), kErrorAccessDenied);  // the first failure stays
  });
  EXPECT_EQ(sim::CountCalls(world, "close 5 -> 0"), 1u);
  EXPECT_TRUE(world.openFiles.empty());
}

}  // namespace
}  // namespace kelvoran
