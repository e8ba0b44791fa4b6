// The scan that holds a site file to its bounds before it is parsed. It follows TOML's
// structure only as far as the bounds need: statements and table headers at the top, keys
// and their dots, values with their arrays and inline tables, and the strings (basic, literal
// and their multi-line forms) and comments whose brackets, quotes and dots do not count.
#include "platform/host/site/toml_bounds.h"

#include <array>
#include <vector>

namespace kelvoran::host {
namespace {

// The UTF-8 byte order mark that may open the file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes that can mean something once a statement has begun: a line end, a comment, a
// quote, a bracket, a brace, a comma, a dot and an equals sign. Any other byte there (the
// letters of a key, the digits of a value, blanks) changes nothing, and a run of them is
// passed over in one go.
constexpr std::array<bool, 256> kShapingBytes = [] {
  std::array<bool, 256> shaping{};
  for (const char c : std::string_view("\n#\"'[]{},.="))
    shaping[static_cast<unsigned char>(c)] = true;
  return shaping;
}();

// What the scan expects next: a new statement (a header or a key), more of a key or of a
// header's name, or (the rest of) a value.
enum class Expect : std::uint8_t { kStatement, kKey, kHeader, kValue };

struct Container {
  bool inlineTable = false;
  int level = 0;       // the level of its elements, or of its keys' first parts
  int outerLevel = 0;  // the level of the value it is
};

struct Scan {
  std::string_view text;
  std::size_t at = 0;
  std::uint32_t line = 1;
  std::size_t lineStart = 0;
  Expect expect = Expect::kStatement;
  int headerLevel = 0;  // the level of the keys under the last table header
  int keyBase = 0;      // the level the key being read starts from
  int keyParts = 0;     // its parts so far
  bool arrayHeader = false;
  int valueLevel = 0;  // the level of the value being read
  std::vector<Container> open;
  std::size_t values = 0;
  TomlBoundsFault* fault = nullptr;
};

bool Refuse(Scan& scan, std::string problem) {
  scan.fault->line = scan.line;
  scan.fault->column = static_cast<std::uint32_t>(scan.at - scan.lineStart + 1);
  scan.fault->problem = std::move(problem);
  return false;
}

// One more value, at `level`: false once either bound is passed.
bool Count(Scan& scan, int level) {
  if (level > kMaxTomlLevels) {
    return Refuse(scan, "tables, keys, arrays and inline tables nest deeper than " +
                            std::to_string(kMaxTomlLevels) + " levels");
  }
  if (++scan.values > kMaxTomlValues) {
    return Refuse(scan, "more than " + std::to_string(kMaxTomlValues) + " values");
  }
  return true;
}

void NewLine(Scan& scan, std::size_t newline) {
  ++scan.line;
  scan.lineStart = newline + 1;
}

// Skips the string whose opening quote is at `scan.at`; afterwards `scan.at` is its last
// byte. A single-line string ends at its line's end at the latest (where the reader finds
// its fault), a multi-line one at the end of the text.
void SkipString(Scan& scan) {
  const std::string_view text = scan.text;
  const char quote = text[scan.at];
  const bool basic = quote == '"';
  const std::string_view triple = basic ? R"(""")" : "'''";
  std::size_t i = scan.at;
  if (text.substr(i, 3) == triple) {
    for (i += 3; i < text.size(); ++i) {
      if (basic && text[i] == '\\' && i + 1 < text.size()) {
        ++i;
        if (text[i] == '\n') NewLine(scan, i);
      } else if (text[i] == '\n') {
        NewLine(scan, i);
      } else if (text.substr(i, 3) == triple) {
        // Up to two quotes right before the closing three belong to the string.
        i += 2;
        for (int extra = 0; extra < 2 && i + 1 < text.size() && text[i + 1] == quote; ++extra) {
          ++i;
        }
        scan.at = i;
        return;
      }
    }
    scan.at = text.size() - 1;
    return;
  }
  for (i += 1; i < text.size(); ++i) {
    if (text[i] == '\n') {
      scan.at = i - 1;
      return;
    }
    if (basic && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
      ++i;
    } else if (text[i] == quote) {
      scan.at = i;
      return;
    }
  }
  scan.at = text.size() - 1;
}

bool StartKey(Scan& scan, int base) {
  scan.expect = Expect::kKey;
  scan.keyBase = base;
  scan.keyParts = 1;
  return Count(scan, base + 1);
}

// A byte that shapes a value: brackets open and close arrays and inline tables, a comma
// moves to the next element or key.
bool ValueByte(Scan& scan, char c) {
  switch (c) {
    case '[':
    case '{': {
      const int level = scan.valueLevel + 1;
      if (!Count(scan, level)) return false;
      scan.open.push_back({c == '{', level, scan.valueLevel});
      if (c == '{') return StartKey(scan, level);
      scan.expect = Expect::kValue;
      scan.valueLevel = level;
      return true;
    }
    case ']':
    case '}':
      if (!scan.open.empty()) {
        scan.valueLevel = scan.open.back().outerLevel;
        scan.open.pop_back();
      }
      scan.expect = Expect::kValue;
      return true;
    case ',':
      if (scan.open.empty()) return true;
      if (scan.open.back().inlineTable) return StartKey(scan, scan.open.back().level);
      scan.expect = Expect::kValue;
      scan.valueLevel = scan.open.back().level;
      return Count(scan, scan.valueLevel);
    default:
      return true;
  }
}

bool ScanByte(Scan& scan, char c) {
  switch (scan.expect) {
    case Expect::kStatement:
      if (c == '[') {
        scan.arrayHeader = scan.at + 1 < scan.text.size() && scan.text[scan.at + 1] == '[';
        if (scan.arrayHeader) ++scan.at;
        scan.expect = Expect::kHeader;
        scan.keyBase = 0;
        scan.keyParts = scan.arrayHeader ? 2 : 1;
        return Count(scan, scan.keyParts);
      }
      // The byte that starts the key is read as part of it (a dot, an equals sign).
      return StartKey(scan, scan.headerLevel) && ScanByte(scan, c);
    case Expect::kHeader:
      if (c == '.') return Count(scan, ++scan.keyParts);
      if (c == ']') {
        if (scan.arrayHeader && scan.at + 1 < scan.text.size() && scan.text[scan.at + 1] == ']') {
          ++scan.at;
        }
        scan.headerLevel = scan.keyParts;
        scan.expect = Expect::kValue;
        scan.valueLevel = scan.headerLevel;
      }
      return true;
    case Expect::kKey:
      if (c == '.') return Count(scan, scan.keyBase + ++scan.keyParts);
      if (c == '=') {
        scan.expect = Expect::kValue;
        scan.valueLevel = scan.keyBase + scan.keyParts;
        return true;
      }
      // A bracket or comma inside a key is a fault the reader reports; it is counted as the
      // value it could start.
      if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',') {
        scan.valueLevel = scan.keyBase + scan.keyParts;
        return ValueByte(scan, c);
      }
      return true;
    case Expect::kValue:
      return ValueByte(scan, c);
  }
  return true;
}

}  // namespace

bool WithinTomlBounds(std::string_view text, TomlBoundsFault& fault) {
  Scan scan;
  scan.text = text;
  scan.fault = &fault;
  // The reader passes over a byte order mark at the start; the scan must too, or the first
  // statement would be taken as the rest of a key and its header's dots would not count.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    scan.at = kByteOrderMark.size();
    scan.lineStart = scan.at;
  }
  for (; scan.at < text.size(); ++scan.at) {
    if (scan.expect != Expect::kStatement) {
      while (scan.at < text.size() && !kShapingBytes[static_cast<unsigned char>(text[scan.at])]) {
        ++scan.at;
      }
      if (scan.at == text.size()) break;
    }
    const char c = text[scan.at];
    if (c == '\n') {
      NewLine(scan, scan.at);
      if (scan.open.empty()) scan.expect = Expect::kStatement;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '#') {
      while (scan.at + 1 < text.size() && text[scan.at + 1] != '\n') ++scan.at;
      continue;
    }
    if (c == '"' || c == '\'') {
      if (scan.expect == Expect::kStatement && !StartKey(scan, scan.headerLevel)) return false;
      SkipString(scan);
      continue;
    }
    if (!ScanByte(scan, c)) return false;
  }
  return true;
}

}  // namespace kelvoran::host
