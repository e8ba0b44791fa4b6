// Tests of the ordering of other logins: the packed date-and-time key and the quicksort of
// the table, including the order it leaves entries with equal keys in.
#include "format/login_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/date_time.h"

namespace kelvoran {
namespace {

// A table whose entries 1 to n carry the given keys; connection numbers name them 'A', 'B', ...
OtherLoginTable TableOf(const std::vector<LoginKey>& keys) {
  // Entries are numbered from 1, so the count is raised before it is used as an index and entry 0
  // keeps its defaults.
  OtherLoginTable table;
  for (const LoginKey key : keys) {
    ++table.count;
    // The letter records where an entry started: the first is 'A', the second 'B'. Order reads the
    // letters back after a sort.
    table.entries[table.count].connectionNumber = static_cast<std::uint8_t>('A' + table.count - 1);
    table.entries[table.count].key = key;
  }
  return table;
}

std::string Order(const OtherLoginTable& table) {
  std::string order;
  for (std::size_t i = 1; i <= table.count; ++i) {
    order.push_back(static_cast<char>(table.entries[i].connectionNumber));
  }
  return order;
}

void SortAll(OtherLoginTable& table) {
  SortOtherLogins(table, 1, table.count);
}

TEST(PackDateTime, DosDateWordHighTimeWordLow) {
  // The date word is (year - 1980) * 512 + month * 32 + day: 13 * 512 + 3 * 32 + 22 = 1A76h. The
  // time word is hour * 2048 + minute * 32 + second / 2: 9 * 2048 + 5 * 32 + 29 = 48BDh. From 2044
  // the year part reaches 8000h, which sets the sign bit of the key.
  EXPECT_EQ(PackDateTime(1993, 3, 22, 9, 5, 58), static_cast<LoginKey>(0x1A7648BD));
  EXPECT_EQ(PackDateTime(1980, 1, 1, 0, 0, 0), static_cast<LoginKey>(0x00210000));
  EXPECT_EQ(PackDateTime(2043, 12, 31, 23, 59, 59), static_cast<LoginKey>(0x7F9FBF7D));
  EXPECT_EQ(PackDateTime(2044, 1, 1, 0, 0, 0), static_cast<LoginKey>(0x80210000));
  EXPECT_EQ(PackDateTime(2107, 15, 31, 31, 63, 63), static_cast<LoginKey>(0xFFFFFFFF));
}

TEST(PackDateTime, WordsWrapModulo65536) {
  // A month of 13 is packed by the same additions; a second of 255 gives 127 and carries.
  EXPECT_EQ(PackDateTime(1993, 13, 1, 0, 0, 0), static_cast<LoginKey>(0x1BA10000));
  // 255 / 2 is 127, more than the five bits of the seconds hold, so the rest spills into the
  // minute bits.
  EXPECT_EQ(PackDateTime(1980, 0, 0, 0, 0, 255), static_cast<LoginKey>(0x0000007F));
  // Hour 32 carries out of the time word and does not reach the date word.
  EXPECT_EQ(PackDateTime(1980, 1, 1, 32, 0, 0), static_cast<LoginKey>(0x00210000));
  // A year before 1980 and one past 2107 wrap the date word.
  EXPECT_EQ(PackDateTime(1979, 0, 0, 0, 0, 0), static_cast<LoginKey>(0xFE000000));
  // 128 * 512 is 65536, which leaves 0 in a 16-bit word.
  EXPECT_EQ(PackDateTime(2108, 0, 0, 0, 0, 0), static_cast<LoginKey>(0x00000000));
}

TEST(PackDateTime, KeyResolvesTwoSeconds) {
  // Seconds are halved, so 10 and 11 both give 5 while 12 gives 6. Logins within the same two
  // seconds can therefore tie.
  EXPECT_EQ(PackDateTime(1993, 3, 22, 9, 5, 10), PackDateTime(1993, 3, 22, 9, 5, 11));
  EXPECT_LT(PackDateTime(1993, 3, 22, 9, 5, 11), PackDateTime(1993, 3, 22, 9, 5, 12));
}

// Keys are compared as signed numbers. Years 2044 to 2079 have the top bit set and are negative,
// so they come before 1980 and not after 2043.
TEST(PackDateTime, SignedOrderOfTheWindow) {
  const LoginKey end1999 = PackDateTime(FullYear(99), 12, 31, 23, 59, 0);
  const LoginKey start2000 = PackDateTime(FullYear(0), 1, 1, 0, 0, 0);
  EXPECT_LT(end1999, start2000);
  const LoginKey in2043 = PackDateTime(FullYear(43), 12, 31, 23, 59, 58);
  const LoginKey in2044 = PackDateTime(FullYear(44), 1, 1, 0, 0, 0);
  const LoginKey in2079 = PackDateTime(FullYear(79), 6, 1, 0, 0, 0);
  const LoginKey in1980 = PackDateTime(FullYear(80), 1, 1, 0, 0, 0);
  EXPECT_LT(in2044, 0);
  EXPECT_LT(in2044, in1980);
  EXPECT_LT(in2044, in2043);
  EXPECT_LT(in2079, in1980);
  EXPECT_GT(in2043, 0);
}

// The sort is not stable, and the order of equal keys is pinned: two equal entries come out as BA
// and four as CDAB, where a stable sort would keep AB and ABCD. Another algorithm, or another way
// of choosing the pivot, may break these cases.
TEST(SortOtherLogins, OrdersByKeyMovingWholeEntries) {
  struct Case {
    const char* name;
    std::vector<LoginKey> keys;
    const char* order;
  } cases[] = {
      {"one", {7}, "A"},
      {"two in order", {1, 2}, "AB"},
      {"two reversed", {2, 1}, "BA"},
      {"two equal", {4, 4}, "BA"},
      {"three equal", {4, 4, 4}, "CBA"},
      {"four equal", {4, 4, 4, 4}, "CDAB"},
      {"5 3 5 1", {5, 3, 5, 1}, "DBAC"},
      {"three reversed", {3, 2, 1}, "CBA"},
      {"negative first", {10, -3, 0, INT32_MIN, INT32_MAX}, "DBCAE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtherLoginTable table = TableOf(c.keys);
    SortAll(table);
    EXPECT_EQ(Order(table), c.order);
    for (std::size_t i = 1; i <= table.count; ++i) {
      // Turns the letter back into the position in keys, 'B' into 1, to show that key and
      // connection number moved together.
      const std::size_t original = table.entries[i].connectionNumber - std::size_t{'A'};
      EXPECT_EQ(table.entries[i].key, c.keys[original]) << "entry " << i;
    }
  }
}

TEST(SortOtherLogins, OldestLoginFirstAcrossTheWindow) {
  OtherLoginTable table = TableOf({
      PackDateTime(FullYear(0), 1, 1, 0, 0, 0),       // A: 2000
      PackDateTime(FullYear(44), 1, 1, 0, 0, 0),      // B: 2044, negative
      PackDateTime(FullYear(99), 12, 31, 23, 59, 0),  // C: 1999
      PackDateTime(FullYear(93), 3, 22, 9, 5, 58),    // D: 1993
  });
  SortAll(table);
  // B leads although 2044 is the latest year, because its key is negative; the other three follow
  // by date.
  EXPECT_EQ(Order(table), "BDCA");
}

TEST(SortOtherLogins, LeavesEntriesOutsideTheRangeAlone) {
  OtherLoginTable table = TableOf({9, 8, 7, 6, 5});
  table.entries[0].key = 100;
  // Both bounds are included: entries 2 to 4 hold 8, 7 and 6 and are reversed, while the 9 and the
  // 5 outside them stay, even though they are out of order.
  SortOtherLogins(table, 2, 4);
  EXPECT_EQ(Order(table), "ADCBE");
  EXPECT_EQ(table.entries[0].key, 100);
  EXPECT_EQ(table.entries[6].key, 0);
}

TEST(SortOtherLogins, EmptyOrReversedRangeChangesNothing) {
  OtherLoginTable table = TableOf({3, 1, 2});
  SortOtherLogins(table, 1, 1);
  SortOtherLogins(table, 3, 1);
  SortOtherLogins(table, 0, 0);
  EXPECT_EQ(Order(table), "ABC");
}

TEST(SortOtherLogins, RangeBeyondTheNumberedEntriesIsCut) {
  OtherLoginTable table = TableOf({3, 1, 2});
  // The lowest key in the table, so entry 0 would move into the sorted part if the lower bound
  // were not cut to 1.
  table.entries[0].key = -50;
  table.entries[0].connectionNumber = 'Z';
  // Index 0 is not an entry; entries past the count hold key 0 and are part of the range.
  SortOtherLogins(table, -5, 3);
  EXPECT_EQ(Order(table), "BCA");
  EXPECT_EQ(table.entries[0].connectionNumber, 'Z');
  SortOtherLogins(table, 1, 32767);
  // The upper bound is cut to 255. The 252 unused entries with key 0 sort first, which puts keys
  // 1, 2 and 3 in entries 253 to 255.
  EXPECT_EQ(table.entries[255].key, 3);
}

TEST(SortOtherLogins, FullTableKeepsEveryEntryWhole) {
  OtherLoginTable table;
  table.count = 255;
  for (std::size_t i = 1; i <= 255; ++i) {
    table.entries[i].connectionNumber = static_cast<std::uint8_t>(i);
    // There are 101 possible keys, -50 to 50, for 255 entries; entries 101 apart share one.
    table.entries[i].key = static_cast<LoginKey>((i * 37) % 101) - 50;  // repeats keys
  }
  SortOtherLogins(table, 1, 255);
  std::vector<bool> seen(256, false);
  for (std::size_t i = 1; i <= 255; ++i) {
    const OtherLogin& entry = table.entries[i];
    // The key is worked out again from the connection number, so an entry whose fields were mixed
    // with another's is noticed.
    EXPECT_EQ(entry.key, static_cast<LoginKey>((entry.connectionNumber * 37u) % 101) - 50);
    // A number seen twice means that one entry was copied over another.
    EXPECT_FALSE(seen[entry.connectionNumber]) << "entry " << i;
    seen[entry.connectionNumber] = true;
    // Entry 0 is not part of the order, so entry 1 has no predecessor to compare with.
    if (i > 1) {
      EXPECT_LE(table.entries[i - 1].key, entry.key) << "entry " << i;
    }
  }
  EXPECT_EQ(table.entries[0].connectionNumber, 0);
}

}  // namespace
}  // namespace kelvoran
