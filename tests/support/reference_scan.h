// The plain reference of the station lookup, for the tests that hold the fast scan to it (the
// differential test and the station_lookup fuzz target). It states the rules without any of
// the scan's shortcuts: the lines of a file's bytes split one byte at a time, and the lookup
// over those lines with every field normalised by NormalizeAddressText; and the same lookup
// read through the line reader's plain ReadLine, one line at a time, so that its lines and its
// calls to the system can be compared with those of StationText.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/dos_glyphs.h"
#include "format/text.h"
#include "platform/dos.h"
#include "stations/line_reader.h"
#include "stations/station_text.h"

namespace kelvoran::testing {

/// The lines of a station file's bytes by the line-end rule, split without any buffer: a line
/// ends at a CR (a LF right after it belongs to that line end), at a LF alone, or before a
/// Ctrl-Z, which ends the file; a line keeps its first 255 characters.
inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t position = 0;
  while (position < bytes.size() && bytes[position] != '\x1A') {
    std::size_t end = position;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\x1A') {
      ++end;
    }
    lines.emplace_back(bytes.substr(position, std::min<std::size_t>(end - position, 255)));
    position = end;
    if (position < bytes.size() && bytes[position] == '\n') {
      ++position;
    } else if (position < bytes.size() && bytes[position] == '\r') {
      ++position;
      if (position < bytes.size() && bytes[position] == '\n') ++position;
    }
  }
  return lines;
}

/// Columns [column, column + width) of a line, counted from 0, as far as the line reaches.
inline std::string_view LineColumns(std::string_view line, std::size_t column, std::size_t width) {
  return line.size() > column ? line.substr(column, width) : std::string_view();
}

/// The station's default text: " Netwk: <network>h   Node: <node>h".
inline LongText ReferenceDefaultText(const LongText& network, const LongText& node) {
  return LongText(" Netwk: " + network.Str() + "h   Node: " + node.Str() + "h");
}

/// A text cut at a fixed width without the UTF-8 character the cut split: when dropping the
/// last one, two or three bytes leaves well-formed UTF-8 and those bytes are a lead byte and
/// fewer continuation bytes than it announces, the text without them; else the text itself.
inline std::string ReferenceCutText(std::string_view text) {
  auto wellFormed = [](std::string_view bytes) {
    std::size_t at = 0;
    char32_t character = 0;
    while (at < bytes.size()) {
      if (!DecodeUtf8(bytes, at, character)) return false;
    }
    return true;
  };
  for (std::size_t dropped = 1; dropped <= 3 && dropped <= text.size(); ++dropped) {
    const std::string_view tail = text.substr(text.size() - dropped);
    const auto lead = static_cast<unsigned char>(tail[0]);
    const std::size_t announced = lead >= 0xF0 && lead <= 0xF4   ? 4
                                  : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xC2 && lead <= 0xDF ? 2
                                                                 : 0;
    const bool continued = std::all_of(tail.begin() + 1, tail.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    });
    if (announced > dropped && continued && wellFormed(text.substr(0, text.size() - dropped))) {
      return std::string(text.substr(0, text.size() - dropped));
    }
  }
  return std::string(text);
}

/// The description of `line` when it is the station's line: its network (columns 1 to 9) and
/// node (11 to 22) normalised equal the station's normalised network and node.
inline std::optional<std::string> ReferenceDescription(std::string_view line,
                                                       const LongText& network,
                                                       const LongText& node) {
  if (NormalizeAddressText(LongText(LineColumns(line, 0, 9))) != NormalizeAddressText(network) ||
      NormalizeAddressText(LongText(LineColumns(line, 10, 12))) != NormalizeAddressText(node)) {
    return std::nullopt;
  }
  // A line of 255 characters may have been cut.
  const std::string_view description = LineColumns(line, 23, 255);
  return line.size() == 255 ? ReferenceCutText(description) : std::string(description);
}

/// The station text from the first matching line's description (none: the default text).
inline LongText ReferenceText(const std::optional<std::string>& description,
                              const LongText& network, const LongText& node, bool verbose) {
  const LongText defaultText = ReferenceDefaultText(network, node);
  if (!description) return defaultText;
  if (!verbose) return LongText(*description);
  const std::string text = defaultText.Str() + " " + *description;
  return LongText(text.size() > 255 ? ReferenceCutText(std::string_view(text).substr(0, 255))
                                    : text);
}

/// What the reference lookup gave.
struct ReferenceLookup {
  LongText text;
  std::vector<std::string> lines;  ///< the lines read, the matching one included
  bool matched = false;
};

/// The lookup over the lines of a file: the first line that matches gives the description.
inline ReferenceLookup ReferenceStationText(const std::vector<std::string>& lines,
                                            const LongText& network, const LongText& node,
                                            bool verbose) {
  ReferenceLookup result;
  std::optional<std::string> description;
  for (const std::string& line : lines) {
    result.lines.push_back(line);
    description = ReferenceDescription(line, network, node);
    if (description) break;
  }
  result.matched = description.has_value();
  result.text = ReferenceText(description, network, node, verbose);
  return result;
}

/// The same lookup read through the line reader, inside a run in a simulated world: one open
/// with 20h (which must succeed), ReadLine after ReadLine without the fast scan, the close. A
/// failed read ends the lines; a failed close after a match gives the close note.
inline ReferenceLookup PlainStationText(std::string_view fileName, const LongText& network,
                                        const LongText& node, bool verbose) {
  ReferenceLookup result;
  LineReader reader;
  if (OpenLines(reader, fileName, kOpenReadDenyWrite) != kNoError) {
    result.text = ReferenceDefaultText(network, node);
    return result;
  }
  std::optional<std::string> description;
  LongText line;
  DosError error = kNoError;
  while (ReadLine(reader, line, error) == LineStatus::kLine) {
    result.lines.push_back(line.Str());
    description = ReferenceDescription(line.View(), network, node);
    if (description) break;
  }
  const bool closeFailed = CloseLines(reader) != kNoError;
  result.matched = description.has_value();
  result.text = ReferenceText(description, network, node, verbose);
  if (result.matched && closeFailed) {
    result.text = LongText(ReferenceDefaultText(network, node).Str() + " (Error: Can't close " +
                           std::string(fileName) + ")");
  }
  return result;
}

}  // namespace kelvoran::testing
