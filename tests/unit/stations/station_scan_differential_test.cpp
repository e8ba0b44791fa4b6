// The station lookup against the plain reference scan of the same file (support/
// reference_scan.h). Seeded station files of every shape (fields with leading zeros, blanks and
// control characters, lower case, high characters under a country routine, files of CR LF and
// of LF line ends with CR, LF, LF CR and CR CR LF ends among them, Ctrl-Z, lines longer than
// 255 characters, lines across the ends of the 25,600-byte blocks and the wanted line near
// them) are looked up by StationText and by the reference read through the line reader's plain
// ReadLine. Both must give the same text and make the same calls to the system; the lines the
// reference reads must be the lines of the bytes split without any buffer, and its text the
// one the split lines give.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "format/text_helpers.h"
#include "platform/sim/world.h"
#include "stations/line_reader.h"
#include "stations/station_text.h"
#include "support/generator.h"
#include "support/reference_scan.h"

namespace kelvoran {
namespace {

constexpr const char* kFileName = "F:\\ZUZUZERE\\LA.DAT";
constexpr std::size_t kBlock = kLineBlockSize;
constexpr char kCtrlZ = '\x1A';

using testing::Generator;

constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";
// Characters that test the comparison: blanks, zeros, control characters, high characters
// (some of which the country routine below maps), an 's' the routine produces and DEL.
constexpr std::string_view kOddCharacters("0 \t\0\x01\x82\x90\x81\x9A\xA0\xE1s\x7F\xFF", 14);

// A country routine unlike the built-in mapping: 82h to 90h, 81h to 9Ah, A0h to a blank, E1h
// to 'S' and 90h to 82h; the rest unchanged.
std::array<std::uint8_t, 128> CountryTable() {
  std::array<std::uint8_t, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0x80 + i);
  table[0x82 - 0x80] = 0x90;
  table[0x81 - 0x80] = 0x9A;
  table[0xA0 - 0x80] = 0x20;
  table[0xE1 - 0x80] = 'S';
  table[0x90 - 0x80] = 0x82;
  return table;
}

// An address field of `width` columns: now and then zeros only, else mostly hexadecimal digits,
// sometimes after leading zeros and blanks, sometimes with odd characters, sometimes short and
// padded.
std::string Field(Generator& g, std::size_t width) {
  std::string field;
  if (g.Chance(5)) {
    // All zeros and blanks: the field of network or node zero.
    for (std::size_t i = 0; i < width; ++i) field += g.Chance(80) ? '0' : ' ';
    return field;
  }
  if (g.Chance(30)) {
    for (std::size_t lead = g.Below(width / 2 + 1); lead != 0; --lead) field += g.Pick("00 0\t");
  }
  const std::size_t digits =
      g.Chance(70) ? width - field.size() : g.Below(width - field.size() + 1);
  const unsigned oddPercent = g.Chance(20) ? 30 : 2;
  for (std::size_t i = 0; i < digits; ++i) {
    field += g.Chance(oddPercent) ? g.Pick(kOddCharacters) : g.Pick(kHexDigits);
  }
  while (field.size() < width) field += g.Chance(90) ? ' ' : g.Pick(kOddCharacters);
  return field;
}

// The characters of one line, without its end: network, column 10, node, column 23 and a
// description, or now and then a line cut short anywhere.
std::string LineText(Generator& g) {
  std::string text = Field(g, 9);
  text += g.Chance(95) ? ' ' : g.Pick("#0\t");
  text += Field(g, 12);
  text += g.Chance(95) ? ' ' : g.Pick("#0\t");
  const std::size_t length = g.Chance(5) ? 200 + g.Below(300) : g.Below(40);
  // Now and then a description written as UTF-8, which a cut must not split.
  const bool utf8 = g.Chance(20);
  for (std::size_t i = 0; i < length; ++i) {
    if (utf8 && g.Chance(30)) {
      const char* characters[] = {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
      text += characters[g.Below(3)];
      continue;
    }
    text += g.Chance(3) ? g.Pick(kOddCharacters) : g.Pick("abcdefghij klmnop,ROOM 0123456789");
  }
  if (g.Chance(8)) text.resize(g.Below(30));
  return text;
}

// A line end: mostly the file's own (CR LF, or LF as a Linux editor writes it), else a CR alone,
// a LF alone, a LF then a CR, or two CRs and a LF.
std::string LineEnd(Generator& g, std::string_view usual) {
  const std::size_t kind = g.Below(100);
  if (kind < 85) return std::string(usual);
  if (kind < 90) return "\r";
  if (kind < 94) return "\n";
  if (kind < 97) return "\n\r";
  return "\r\r\n";
}

// A generated station file and the line texts written into it (whatever their ends did).
struct GeneratedFile {
  std::string usualEnd;  ///< CR LF or LF
  std::string bytes;
  std::vector<std::string> texts;
  std::optional<std::size_t> placed;  ///< the index in `texts` of the line near a block end
};

void AddLine(GeneratedFile& file, const std::string& text, std::string_view end) {
  file.texts.push_back(text);
  file.bytes += text;
  file.bytes += end;
}

// Generated lines up to a little before `start`, then a filler line of the length that makes
// the next line begin exactly at `start`.
void FillTo(Generator& g, GeneratedFile& file, std::size_t start) {
  while (file.bytes.size() + 600 < start) AddLine(file, LineText(g), LineEnd(g, file.usualEnd));
  const std::size_t endSize = file.usualEnd.size();
  if (file.bytes.size() + endSize > start) return;
  AddLine(file, std::string(start - file.bytes.size() - endSize, 'x'), file.usualEnd);
}

GeneratedFile MakeFile(Generator& g) {
  GeneratedFile file;
  file.usualEnd = g.Chance(60) ? "\r\n" : "\n";
  const std::size_t shape = g.Below(4);
  if (shape == 0) {
    // A short file.
    for (std::size_t n = 1 + g.Below(30); n != 0; --n) {
      AddLine(file, LineText(g), LineEnd(g, file.usualEnd));
    }
  } else {
    // A line placed near the end of the first or second block: its end a few bytes either side
    // of the block end, or its start up to 40 bytes before it.
    const std::size_t blockEnd = shape == 3 ? 2 * kBlock : kBlock;
    const std::string text = LineText(g);
    std::size_t start = 0;
    if (g.Chance(50)) {
      const std::size_t crAt = blockEnd - 4 + g.Below(9);
      start = crAt > text.size() + 2 ? crAt - text.size() : 2;
    } else {
      start = blockEnd - 40 + g.Below(45);
    }
    FillTo(g, file, start);
    file.placed = file.texts.size();
    const std::string end = g.Chance(80) ? file.usualEnd : LineEnd(g, file.usualEnd);
    AddLine(file, text, end);
    for (std::size_t n = g.Below(20); n != 0; --n) {
      AddLine(file, LineText(g), LineEnd(g, file.usualEnd));
    }
  }
  // The last line sometimes has no end; now and then a Ctrl-Z lands somewhere.
  if (g.Chance(10) && file.bytes.ends_with(file.usualEnd)) {
    file.bytes.resize(file.bytes.size() - file.usualEnd.size());
  }
  if (g.Chance(5)) file.bytes.insert(g.Below(file.bytes.size() + 1), 1, kCtrlZ);
  return file;
}

// An address text that denotes the same field as `field` does: its ASCII letters in either
// case, sometimes with more leading zeros.
std::string SameAddress(Generator& g, std::string_view field) {
  std::string text = g.Chance(30) ? std::string(g.Below(3), '0') : std::string();
  for (char c : field) {
    if (c >= 'A' && c <= 'Z' && g.Chance(50)) c = static_cast<char>(c + 32);
    if (c >= 'a' && c <= 'z' && g.Chance(50)) c = static_cast<char>(c - 32);
    text += c;
  }
  return text.substr(0, 255);
}

struct Wanted {
  std::string network;
  std::string node;
  bool verbose = false;
};

struct Outcome {
  std::string text;
  std::vector<std::string> calls;
  std::vector<std::string> lines;  ///< the reference's lines; empty for StationText
  bool matched = false;            ///< the reference found a line
  std::string splitText;           ///< the reference's text from the split lines
};

// One lookup in a world of its own that holds `bytes`, by the reference or by StationText.
Outcome LookUp(const std::string& bytes, bool country, const Wanted& wanted, bool reference) {
  sim::World world;
  world.currentDirectory = {{'C', "\\"}, {'F', "\\"}};
  sim::AddFile(world, kFileName, bytes);
  if (country) world.countryUpper = CountryTable();
  Outcome outcome;
  sim::RunIn(world, [&] {
    InitCaseMapping();
    if (reference) {
      testing::ReferenceLookup result = testing::PlainStationText(
          kFileName, LongText(wanted.network), LongText(wanted.node), wanted.verbose);
      outcome.text = result.text.Str();
      outcome.lines = std::move(result.lines);
      outcome.matched = result.matched;
      outcome.splitText =
          testing::ReferenceStationText(testing::ReferenceLines(bytes), LongText(wanted.network),
                                        LongText(wanted.node), wanted.verbose)
              .text.Str();
    } else {
      StationFile file;
      file.name = kFileName;
      file.found = true;
      outcome.text =
          StationText(LongText(wanted.network), LongText(wanted.node), wanted.verbose, file).Str();
    }
    ResetCaseMapping();  // the country routine needs this world
  });
  outcome.calls = world.calls;
  return outcome;
}

TEST(StationScan, AgreesWithAPlainScanOverGeneratedFiles) {
  // Both outcomes must occur, and matches of the line placed near a block end.
  int matches = 0;
  int misses = 0;
  int placedMatches = 0;
  int lfFileMatches = 0;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    Generator g{seed * 0x9E3779B97F4A7C15u};
    const GeneratedFile file = MakeFile(g);
    const bool country = g.Chance(50);
    const std::vector<std::string> split = testing::ReferenceLines(file.bytes);

    // The stations looked up: the placed line's, the last line's, a random line's and one
    // made up; once in a while the station on network zero with an all-zero node.
    std::vector<std::size_t> sources = {file.texts.size() - 1, g.Below(file.texts.size())};
    if (file.placed) sources.push_back(*file.placed);
    std::vector<Wanted> wanted;
    for (std::size_t source : sources) {
      const std::string& text = file.texts[source];
      wanted.push_back({SameAddress(g, testing::LineColumns(text, 0, 9)),
                        SameAddress(g, testing::LineColumns(text, 10, 12)), g.Chance(50)});
    }
    wanted.push_back({Field(g, 8), Field(g, 12), g.Chance(50)});
    if (g.Chance(25)) wanted.push_back({"00000000", "000000000000", true});

    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const Wanted& w = wanted[i];
      SCOPED_TRACE("seed " + std::to_string(seed) + ", network '" + w.network + "', node '" +
                   w.node + "'");
      const Outcome expected = LookUp(file.bytes, country, w, true);
      const Outcome actual = LookUp(file.bytes, country, w, false);
      ASSERT_LE(expected.lines.size(), split.size());
      const auto readPart = static_cast<std::ptrdiff_t>(expected.lines.size());
      ASSERT_EQ(expected.lines, std::vector<std::string>(split.begin(), split.begin() + readPart));
      ASSERT_EQ(expected.text, expected.splitText);
      ASSERT_EQ(actual.text, expected.text);
      ASSERT_EQ(actual.calls, expected.calls);
      (expected.matched ? matches : misses) += 1;
      if (expected.matched && file.usualEnd == "\n") ++lfFileMatches;
      if (expected.matched && file.placed && i == 2) ++placedMatches;
    }
  }
  EXPECT_GT(matches, 0);
  EXPECT_GT(misses, 0);
  EXPECT_GT(placedMatches, 0);
  EXPECT_GT(lfFileMatches, 0);
}

}  // namespace
}  // namespace kelvoran
