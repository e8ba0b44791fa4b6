// Tests of the decoding of terminal key bytes into PC key codes.
#include "platform/host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kelvoran::host {
namespace {

// Converting each char to std::uint8_t keeps bytes above 0x7F intact even where char is signed, so
// '\xc3' reaches DecodeKey as 0xC3.
DecodedKey Decode(std::string_view bytes, bool moreMayFollow) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  return DecodeKey(data, moreMayFollow);
}

// Terminals spell one key in several ways, so Home alone has four rows. Modifier parameters don't
// change the result: "\x1b[1;5A" gives kScanUp just as "\x1b[A" does.
TEST(TerminalKeys, SequencesGiveZeroAndTheScanCode) {
  struct Case {
    const char* bytes;
    std::uint8_t scan;
  } cases[] = {
      {"\x1b[A", kScanUp},        {"\x1bOA", kScanUp},      {"\x1b[B", kScanDown},
      {"\x1b[D", kScanLeft},      {"\x1b[C", kScanRight},   {"\x1b[H", kScanHome},
      {"\x1bOH", kScanHome},      {"\x1b[1~", kScanHome},   {"\x1b[7~", kScanHome},
      {"\x1b[F", kScanEnd},       {"\x1bOF", kScanEnd},     {"\x1b[4~", kScanEnd},
      {"\x1b[8~", kScanEnd},      {"\x1b[5~", kScanPageUp}, {"\x1b[6~", kScanPageDown},
      {"\x1b[2~", kScanInsert},   {"\x1b[3~", kScanDelete}, {"\x1bOP", 0x3B},
      {"\x1bOQ", 0x3C},           {"\x1bOR", 0x3D},         {"\x1bOS", 0x3E},
      {"\x1b[11~", 0x3B},         {"\x1b[12~", 0x3C},       {"\x1b[13~", 0x3D},
      {"\x1b[14~", 0x3E},         {"\x1b[15~", 0x3F},       {"\x1b[17~", 0x40},
      {"\x1b[18~", 0x41},         {"\x1b[19~", 0x42},       {"\x1b[20~", 0x43},
      {"\x1b[21~", 0x44},         {"\x1b[23~", kScanF11},   {"\x1b[24~", kScanF12},
      {"\x1b[[A", 0x3B},          {"\x1b[[E", 0x3F},        {"\x1b[1;5A", kScanUp},
      {"\x1b[3;2~", kScanDelete}, {"\x1b[1;2P", 0x3B},      {"\x1bO5P", 0x3B},
      {"\x1b[Z", kScanShiftTab},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    // The length is measured up to the terminating NUL, so a sequence in this table can't contain
    // a zero byte.
    const std::string_view bytes(c.bytes);
    // Passing true shows that a finished sequence is recognised at its last byte, without waiting
    // for more input.
    const DecodedKey key = Decode(bytes, true);
    EXPECT_TRUE(key.complete);
    EXPECT_TRUE(key.twoCode);
    EXPECT_EQ(key.code, c.scan);
    EXPECT_EQ(key.used, bytes.size());
    // Every shorter prefix may still grow into the sequence.
    for (std::size_t n = 1; n < bytes.size(); ++n) {
      // For the six bytes of "\x1b[1;5A" this tries lengths 1 to 5; completing early would leave
      // the tail to be read as typed characters.
      EXPECT_FALSE(Decode(bytes.substr(0, n), true).complete) << n;
    }
  }
}

TEST(TerminalKeys, SingleByteKeysGiveTheirCode) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::uint8_t code;
    std::size_t used;
  } cases[] = {
      {"letter", "a", 'a', 1},
      {"letter before more", "ab", 'a', 1},
      {"enter", "\r", 0x0D, 1},
      {"ctrl-c", "\x03", 0x03, 1},
      {"ctrl-h", "\x08", 0x08, 1},
      {"backspace as delete", "\x7f", 0x08, 1},
      {"nul", std::string_view("\0", 1), 0x00, 1},
      {"utf-8 character is one key of code page 437", "\xc3\xa9x", 0x82, 2},
      {"utf-8 of three bytes", "\xe2\x96\x91", 0xB0, 3},
      {"utf-8 character the code page lacks", "\xe2\x82\xac", '?', 3},
      {"utf-8 cut short", "\xc3x", '?', 1},
      {"an overlong form of a letter is no letter", "\xe0\x81\x81", '?', 3},
      {"a surrogate is no character", "\xed\xa0\x80", '?', 3},
      {"stray continuation byte", "\xa9", 0xA9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedKey key = Decode(c.bytes, true);
    EXPECT_TRUE(key.complete);
    EXPECT_FALSE(key.twoCode);
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.used, c.used);
  }
  EXPECT_FALSE(Decode("\xe2\x82", true).complete);
}

TEST(TerminalKeys, EscapeOnItsOwnOrUnknownGivesEsc) {
  struct Case {
    const char* name;
    std::string_view bytes;
    // False where the bytes could still begin a known sequence; with true, "\x1bO" would stay
    // incomplete.
    bool moreMayFollow;
    // Unknown sequences are consumed whole, but a byte that breaks one is left: "\x1b[1\x01" uses
    // 3, and "\x1b\x1b[A" uses 1 so the Up sequence survives.
    std::size_t used;
  } cases[] = {
      {"lone esc, nothing more came", "\x1b", false, 1},
      {"esc then esc", "\x1b\x1b[A", true, 1},
      {"esc then a control key", "\x1b\r", true, 1},
      {"alt with a letter", "\x1bx", true, 2},
      {"unknown final", "\x1b[9z", true, 4},
      {"unknown number", "\x1b[99~", true, 5},
      {"cut short csi", "\x1b[1;", false, 4},
      {"cut short ss3", "\x1bO", false, 2},
      {"broken csi", "\x1b[1\x01", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedKey key = Decode(c.bytes, c.moreMayFollow);
    EXPECT_TRUE(key.complete);
    EXPECT_FALSE(key.twoCode);
    EXPECT_EQ(key.code, kEscapeCode);
    EXPECT_EQ(key.used, c.used);
  }
}

// An escape sequence that has not ended within its first 32 bytes is a plain Esc as soon as they
// are there: the bytes of it that came are used up with it, and the rest that is still
// to come is to be dropped. So the key reader never waits on, nor decodes again, more than a few
// dozen bytes of one sequence.
TEST(TerminalKeys, OverlongSequenceIsAPlainEscAndItsRestIsDropped) {
  for (const std::string_view introducer : {"\x1b[", "\x1bO", "\x1b[1;"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(introducer)));
    std::string sequence(introducer);
    sequence += std::string(1000, '0');
    for (std::size_t n = 1; n <= 40; ++n) {
      const DecodedKey key = Decode(std::string_view(sequence).substr(0, n), true);
      EXPECT_EQ(key.complete, n >= kLongestEscapeSequence) << n;
    }
    const DecodedKey open = Decode(sequence, true);
    EXPECT_TRUE(open.complete);
    EXPECT_FALSE(open.twoCode);
    EXPECT_EQ(open.code, kEscapeCode);
    EXPECT_EQ(open.used, sequence.size());
    EXPECT_TRUE(open.restToDrop);

    // Its end in the same bytes: used up with it, nothing more to drop.
    const DecodedKey ended = Decode(sequence + "~a", true);
    EXPECT_TRUE(ended.complete);
    EXPECT_EQ(ended.code, kEscapeCode);
    EXPECT_EQ(ended.used, sequence.size() + 1);
    EXPECT_FALSE(ended.restToDrop);
  }
  // A sequence that ends within 32 bytes is still read as its key.
  const DecodedKey key = Decode("\x1b[" + std::string(28, '0') + "1~", true);
  EXPECT_TRUE(key.complete);
  EXPECT_TRUE(key.twoCode);
  EXPECT_EQ(key.code, kScanHome);
}

TEST(TerminalKeys, RestOfAnOverlongSequenceEndsAtItsFinalByte) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::size_t used;
    bool ended;
  } cases[] = {
      {"parameters only", "0000;1", 6, false},
      {"final byte", "000m", 4, true},
      {"final byte then a key", "00~a", 3, true},
      {"intermediate bytes then final", "0 !A", 4, true},
      {"a control byte ends it unread", "00\r", 2, true},
      {"an Esc ends it unread", "0\x1b[A", 1, true},
      {"a byte beyond ASCII ends it unread", "0\xc3\xa4", 1, true},
      {"nothing", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data(c.bytes.begin(), c.bytes.end());
    bool ended = false;
    EXPECT_EQ(SequenceRestLength(data, ended), c.used);
    EXPECT_EQ(ended, c.ended);
  }
}

}  // namespace
}  // namespace kelvoran::host
