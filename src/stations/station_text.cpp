// The station text: the default address text, and the lookup of a station's description in
// the station description file. Each lookup sets the file up, opens it with up to four
// attempts, scans it from the first line through a buffer of its own and closes it again;
// nothing is kept from one station to the next.
#include "stations/station_text.h"

#include <array>

#include "format/text_helpers.h"
#include "platform/console.h"
#include "stations/shared_text_file.h"

namespace kelvoran {
namespace {

// Columns of a line, counted from 0.
constexpr std::size_t kNetworkColumn = 0;
constexpr std::size_t kNetworkWidth = 9;
constexpr std::size_t kNodeColumn = 10;
constexpr std::size_t kNodeWidth = 12;
constexpr std::size_t kDescriptionColumn = 23;

constexpr std::uint8_t kLastBlankCode = 32;

// The columns [column, column + width) of a line, as far as the line reaches.
std::string_view Columns(std::string_view line, std::size_t column, std::size_t width) {
  if (line.size() <= column) return std::string_view();
  return line.substr(column, width);
}

LongText DefaultText(const LongText& network, const LongText& node) {
  LongText text(" Netwk: ");
  text.Append(network);
  text.Append("h   Node: ");
  text.Append(node);
  text.Append("h");
  return text;
}

// Points the record back at its own buffer, so that it never refers to the lookup's buffer
// once the lookup has returned.
void ReleaseBuffer(SharedTextFile& file) {
  InstallTextBuffer(file, file.ownBuffer.data(), static_cast<std::uint16_t>(file.ownBuffer.size()));
}

}  // namespace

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

LongText StationText(const LongText& network, const LongText& node, bool verbose,
                     StationFile& file) {
  const LongText defaultText = DefaultText(network, node);
  const LongText wantedNetwork = NormalizeAddressText(network);
  const LongText wantedNode = NormalizeAddressText(node);
  if (!file.found) return defaultText;

  SharedTextFile& text = file.file;
  std::array<std::uint8_t, kStationBufferSize> buffer;  // every byte read is written first
  AssignSharedTextFile(text, file.name.View());
  InstallTextBuffer(text, buffer.data(), kStationBufferSize);

  bool opened = false;
  for (int attempt = 1; attempt <= kStationOpenAttempts && !opened; ++attempt) {
    FileOpenMode() = kOpenReadDenyWrite;
    ResetForInput(text);
    if (TakeFileError(text) == kNoError) {
      opened = true;
    } else {
      DelayMilliseconds(kStationRetryDelayMs);
    }
  }
  if (!opened) {
    ReleaseBuffer(text);
    return defaultText;
  }

  bool matched = false;
  LongText line;
  LongText description;
  for (;;) {
    if (AtEndOfFile(text)) {
      // A refill that fails here ends the scan like a failed line read.
      TakeFileError(text);
      break;
    }
    ReadTextLine(text, line);
    if (TakeFileError(text) != kNoError) break;
    const std::string_view view = line.View();
    if (NormalizedFieldEquals(Columns(view, kNodeColumn, kNodeWidth), wantedNode) &&
        NormalizedFieldEquals(Columns(view, kNetworkColumn, kNetworkWidth), wantedNetwork)) {
      description.Assign(Columns(view, kDescriptionColumn, LongText::capacity));
      matched = true;
      break;
    }
  }
  CloseTextFile(text);
  const bool closeFailed = TakeFileError(text) != kNoError;
  ReleaseBuffer(text);

  if (!matched) return defaultText;
  LongText result = defaultText;
  if (closeFailed) {
    result.Append(" (Error: Can't ");
    result.Append("close ");
    result.Append(file.name);
    result.Append(")");
    return result;
  }
  if (!verbose) return description;
  result.Push(' ');
  result.Append(description);
  return result;
}

}  // namespace kelvoran
