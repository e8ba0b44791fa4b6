// The station text: the default address text, and the lookup of a station's description in
// the station description file. Each lookup opens the file with up to four attempts, scans it
// from the first line through a line reader of its own and closes it again; nothing is kept
// from one station to the next.
#include "stations/station_text.h"

#include <array>

#include "format/dos_glyphs.h"
#include "format/text_helpers.h"
#include "platform/console.h"
#include "stations/line_reader.h"

namespace kelvoran {
namespace {

constexpr std::uint8_t kLastBlankCode = 32;

// The columns [column, column + width) of a line, as far as the line reaches.
std::string_view Columns(std::string_view line, std::size_t column, std::size_t width) {
  if (line.size() <= column) return std::string_view();
  return line.substr(column, width);
}

// A first test of a line against the wanted node that looks at one character, the one in the
// node field's last column. A character above 32 there is not trimmed away, so the field's
// normalised form ends with it, or (for a '0') is empty or ends with it. The line can then only
// match when that fits the wanted node's last character; blanks and control characters tell
// nothing. Lines it cannot reject get the full comparison; it never rejects a line that would
// match.
struct NodeEndTest {
  std::array<bool, 256> rejects{};
};

// Every code through UpperChar, once per lookup.
using UpperTable = std::array<std::uint8_t, 256>;

UpperTable MakeUpperTable() {
  UpperTable upper{};
  for (std::size_t code = 0; code < upper.size(); ++code) {
    upper[code] = UpperChar(static_cast<std::uint8_t>(code));
  }
  return upper;
}

NodeEndTest MakeNodeEndTest(const LongText& wantedNode, const UpperTable& upper) {
  NodeEndTest test;
  for (std::size_t code = kLastBlankCode + 1; code < test.rejects.size(); ++code) {
    test.rejects[code] =
        wantedNode.Empty() ? code != '0' : upper[code] != wantedNode.At(wantedNode.Length() - 1);
  }
  return test;
}

// The mark of the wanted node for the line reader's search: the normalised node stands in the
// node field of a matching line, each character as one of the codes that UpperChar makes it
// from. A character is stated when those codes are one code or a letter in either case; or,
// when codes from 80h are among them (an accented letter made plain, say), when the others are
// no more than that, the codes from 80h taken as any byte from 80h. No code of a stated
// character is a line end. The mark is the last run of two to four stated characters, at the
// columns where the run can stand in the field. False when there is no such run (a node of one
// character, say): the lookup then goes line by line.
bool MakeNodeMark(const LongText& wantedNode, const UpperTable& upper, LineMark& mark) {
  constexpr std::uint8_t kCaseBit = 0x20;
  constexpr std::uint8_t kFirstHighCode = 0x80;
  // The codes that UpperChar makes a character from: the first two and how many (up to 3), of
  // all codes and of those below 80h.
  struct Codes {
    std::array<std::uint8_t, 2> first{};
    std::uint8_t count = 0;
    void Add(std::uint8_t code) {
      if (count < 2) first[count] = code;
      if (count < 3) ++count;
    }
  };
  std::array<Codes, 256> all{};
  std::array<Codes, 256> low{};
  for (std::size_t code = 0; code < upper.size(); ++code) {
    all[upper[code]].Add(static_cast<std::uint8_t>(code));
    if (code < kFirstHighCode) low[upper[code]].Add(static_cast<std::uint8_t>(code));
  }
  auto isLineEnd = [](std::uint8_t code) { return code == '\r' || code == '\n' || code == 0x1A; };
  // How a set of codes is stated: one code, or a letter in either case; false for any other.
  auto state = [&](const Codes& codes, std::uint8_t& orBits, std::uint8_t& equal) {
    if (codes.count == 1 && !isLineEnd(codes.first[0])) {
      equal = codes.first[0];
      return true;
    }
    if (codes.count == 2 && (codes.first[0] ^ codes.first[1]) == kCaseBit &&
        !isLineEnd(codes.first[0]) && !isLineEnd(codes.first[1])) {
      orBits = kCaseBit;
      equal = static_cast<std::uint8_t>(codes.first[0] | kCaseBit);
      return true;
    }
    return false;
  };
  std::array<std::uint8_t, 255> orBits{};
  std::array<std::uint8_t, 255> equal{};
  std::array<bool, 255> stated{};
  std::array<bool, 255> high{};
  for (std::size_t i = 0; i < wantedNode.Length(); ++i) {
    const std::uint8_t c = wantedNode.At(i);
    if (state(all[c], orBits[i], equal[i])) {
      stated[i] = true;
    } else if (all[c].count > low[c].count && low[c].count == 0) {
      // Only codes from 80h: any such byte.
      orBits[i] = kFirstHighCode - 1;
      equal[i] = 0xFF;
      stated[i] = true;
    } else if (all[c].count > low[c].count) {
      // Codes from 80h among others: any such byte, and the others as stated.
      high[i] = true;
      stated[i] = state(low[c], orBits[i], equal[i]);
    }
  }
  for (std::size_t last = wantedNode.Length(); last-- > 1;) {
    std::size_t first = last + 1;
    while (first > 0 && last + 1 - first < kLineMarkLength && stated[first - 1]) --first;
    if (last + 1 - first < 2) continue;
    mark.length = static_cast<std::uint8_t>(last + 1 - first);
    mark.highBytes = 0;
    for (std::size_t k = 0; k < mark.length; ++k) {
      mark.orBits[k] = orBits[first + k];
      mark.equal[k] = equal[first + k];
      if (high[first + k]) mark.highBytes = static_cast<std::uint8_t>(mark.highBytes | 1u << k);
    }
    // In a matching line the normalised node lies within the node field, so the mark starts
    // `first` characters after wherever the node starts there; a node longer than the field
    // matches no line, and then no column counts.
    const std::size_t length = wantedNode.Length();
    if (length > kNodeWidth) {
      mark.firstColumn = 1;
      mark.lastColumn = 0;
    } else {
      mark.firstColumn = static_cast<std::uint8_t>(kNodeColumn + first);
      mark.lastColumn = static_cast<std::uint8_t>(kNodeColumn + kNodeWidth - length + first);
    }
    return true;
  }
  return false;
}

constexpr std::size_t kNodeLastColumn = kNodeColumn + kNodeWidth - 1;

// What a line is compared with.
struct WantedStation {
  const LongText& network;
  const LongText& node;
};

bool IsWantedLine(std::string_view line, const WantedStation& wanted) {
  return NormalizedFieldEquals(Columns(line, kNodeColumn, kNodeWidth), wanted.node) &&
         NormalizedFieldEquals(Columns(line, kNetworkColumn, kNetworkWidth), wanted.network);
}

bool IsOtherStationsLine(std::string_view line, const void* wanted) {
  return !IsWantedLine(line, *static_cast<const WantedStation*>(wanted));
}

bool NodeCannotMatch(const NodeEndTest& test, std::string_view line) {
  return line.size() > kNodeLastColumn &&
         test.rejects[static_cast<std::uint8_t>(line[kNodeLastColumn])];
}

}  // namespace

LongText StationAddressText(const LongText& network, const LongText& node) {
  LongText text(" Netwk: ");
  text.Append(network);
  text.Append("h   Node: ");
  text.Append(node);
  text.Append("h");
  return text;
}

LongText NormalizeAddressText(const LongText& text) {
  LongText blanked = text;
  for (std::size_t i = 0; i < blanked.Length(); ++i) {
    std::uint8_t c = blanked.At(i);
    if (c != '0' && c != ' ') break;
    blanked.Set(i, ' ');
  }
  return UpperText(TrimBlanks(blanked));
}

bool NormalizedFieldEquals(std::string_view field, const LongText& normalized) {
  // Leading '0's and blanks become blanks and go with the trim; after them the trim goes on
  // over any further characters of code 0 to 32.
  std::size_t first = 0;
  while (first < field.size() && (field[first] == '0' || field[first] == ' ')) ++first;
  while (first < field.size() && static_cast<std::uint8_t>(field[first]) <= kLastBlankCode) {
    ++first;
  }
  std::size_t end = field.size();
  while (end > first && static_cast<std::uint8_t>(field[end - 1]) <= kLastBlankCode) --end;
  if (end - first != normalized.Length()) return false;
  for (std::size_t i = 0; i < normalized.Length(); ++i) {
    if (UpperChar(static_cast<std::uint8_t>(field[first + i])) != normalized.At(i)) return false;
  }
  return true;
}

StationLookup LookUpStation(const LongText& network, const LongText& node,
                            const StationFile& file) {
  const LongText wantedNetwork = NormalizeAddressText(network);
  const LongText wantedNode = NormalizeAddressText(node);
  StationLookup lookup;
  if (!file.found) return lookup;
  lookup.outcome = LookupOutcome::kNoMatch;

  LineReader reader;
  bool opened = false;
  for (int attempt = 1; attempt <= kStationOpenAttempts && !opened; ++attempt) {
    if (OpenLines(reader, file.name.View(), kOpenReadDenyWrite) == kNoError) {
      opened = true;
    } else {
      DelayMilliseconds(kStationRetryDelayMs);
    }
  }
  if (!opened) return lookup;

  const UpperTable upper = MakeUpperTable();
  const NodeEndTest nodeEndTest = MakeNodeEndTest(wantedNode, upper);
  LineMark mark;
  const bool marked = MakeNodeMark(wantedNode, upper, mark);
  const WantedStation wanted{wantedNetwork, wantedNode};
  bool matched = false;
  LongText line;
  for (;;) {
    // Lines without the node's mark, or else those that the node's last column rules out, are
    // passed over a block at a time; the others (and those that cross a block end) go through
    // the full comparison.
    if (marked) {
      SkipUnmarkedLines(reader, mark, IsOtherStationsLine, &wanted);
    } else {
      SkipLines(reader, kNodeLastColumn, nodeEndTest.rejects, IsOtherStationsLine, &wanted);
    }
    // The end of the file and a failed read (a block read at the start of a line too) both
    // end the scan without a match.
    std::string_view view;
    DosError readError = kNoError;
    if (ReadLineView(reader, line, view, readError) != LineStatus::kLine) break;
    if (NodeCannotMatch(nodeEndTest, view)) continue;
    if (IsWantedLine(view, wanted)) {
      std::string_view description = Columns(view, kDescriptionColumn, LongText::capacity);
      // A line that fills its 255 characters may have been cut inside a UTF-8 character.
      if (view.size() == LongText::capacity) {
        description = description.substr(0, LengthBeforeCutCharacter(description));
      }
      lookup.description.Assign(description);
      matched = true;
      break;
    }
  }
  const bool closeFailed = CloseLines(reader) != kNoError;
  if (matched) lookup.outcome = closeFailed ? LookupOutcome::kCloseFailed : LookupOutcome::kMatched;
  return lookup;
}

LongText StationTextOf(const StationLookup& lookup, const LongText& network, const LongText& node,
                       bool verbose, const LongText& fileName) {
  LongText result = StationAddressText(network, node);
  switch (lookup.outcome) {
    case LookupOutcome::kNoFile:
    case LookupOutcome::kNoMatch:
      return result;
    case LookupOutcome::kCloseFailed:
      result.Append(" (Error: Can't ");
      result.Append("close ");
      result.Append(fileName);
      result.Append(")");
      return result;
    case LookupOutcome::kMatched:
      break;
  }
  if (!verbose) return lookup.description;
  result.Push(' ');
  const bool cut = lookup.description.Length() > LongText::capacity - result.Length();
  result.Append(lookup.description);
  if (cut) result.Truncate(LengthBeforeCutCharacter(result.View()));
  return result;
}

LongText StationText(const LongText& network, const LongText& node, bool verbose,
                     const StationFile& file) {
  return StationTextOf(LookUpStation(network, node, file), network, node, verbose, file.name);
}

}  // namespace kelvoran
