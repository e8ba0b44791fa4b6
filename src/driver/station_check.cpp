// The check of the station description files that the command words name.
#include "driver/station_check.h"

#include <memory>

#include "driver/command_line.h"
#include "format/text_helpers.h"
#include "stations/line_reader.h"
#include "stations/locate.h"
#include "stations/station_text.h"

namespace kelvoran {
namespace {

// Whether a field, normalised as a lookup compares it, is a hexadecimal number; an empty one
// is the number 0.
bool IsHexField(std::string_view field) {
  const LongText normalized = NormalizeAddressText(LongText(field));
  for (char c : normalized.View()) {
    std::uint8_t value = 0;
    if (!HexDigitValue(static_cast<std::uint8_t>(c), value)) return false;
  }
  return true;
}

void AddProblem(StationWordCheck& check, std::uint32_t lineNumber, StationLineFault fault) {
  if (check.problems.size() < kMostLineProblems) {
    check.problems.push_back({lineNumber, fault});
  } else {
    ++check.moreProblems;
  }
}

// Reads the found file as a lookup does, from its first line to its end.
void ReadStationLines(StationWordCheck& check) {
  const auto reader = std::make_unique<LineReader>();
  check.readError = OpenLines(*reader, check.foundName.View(), kOpenReadDenyWrite);
  if (check.readError != kNoError) return;
  LongText line;
  DosError error = kNoError;
  std::uint32_t lineNumber = 0;
  for (;;) {
    const LineStatus status = ReadLine(*reader, line, error);
    if (status == LineStatus::kEndOfFile) break;
    if (status == LineStatus::kReadFailed) {
      check.readError = error;
      break;
    }
    ++lineNumber;  // wraps around only past 4 billion lines, where the count no longer matters
    if (const auto fault = StationLineFaultOf(line.View())) AddProblem(check, lineNumber, *fault);
  }
  CloseLines(*reader);
}

}  // namespace

std::optional<StationLineFault> StationLineFaultOf(std::string_view line) {
  if (TrimBlanks(LongText(line)).Empty()) return std::nullopt;
  if (line.substr(0, kDescriptionColumn).find('\t') != std::string_view::npos)
    return StationLineFault::kTab;
  if (line.size() < kDescriptionColumn) return StationLineFault::kShort;
  if (!IsHexField(line.substr(kNetworkColumn, kNetworkWidth)))
    return StationLineFault::kNetworkNotHex;
  if (!IsHexField(line.substr(kNodeColumn, kNodeWidth))) return StationLineFault::kNodeNotHex;
  return std::nullopt;
}

std::string_view StationLineFaultText(StationLineFault fault) {
  switch (fault) {
    case StationLineFault::kTab:
      return "a TAB within the first 23 columns, which are fixed: the network in 1-9, the node "
             "in 11-22, the description from 24";
    case StationLineFault::kShort:
      return "shorter than 23 columns, so it has no description";
    case StationLineFault::kNetworkNotHex:
      return "the network in columns 1-9 is not a hexadecimal number";
    case StationLineFault::kNodeNotHex:
      return "the node in columns 11-22 is not a hexadecimal number";
  }
  return {};
}

std::vector<StationWordCheck> CheckStationWords() {
  std::vector<StationWordCheck> checks;
  const int count = CommandWordCount();
  for (int i = 1; i <= count; ++i) {
    const LongText word(CommandWord(i));
    if (!IsStationFileWord(word)) continue;
    StationWordCheck check;
    check.word = word;
    // As the command line reads it: upper-cased, without its dash or slash and its F.
    const LongText upper = UpperText(word);
    check.name.Assign(OptionPart(upper.View()).substr(1));
    if (check.name.Empty()) continue;  // a bare F shows the addresses, on purpose
    check.bareName = FileNamePart(check.name);
    StationFile file;
    file.name = check.name;
    if (LocateStationFile(file) == LocateOutcome::kWildcardRefused) {
      check.wildcard = true;
    } else if (file.found) {
      check.found = true;
      check.foundName = file.name;
      ReadStationLines(check);
    } else {
      std::uint8_t attributes = 0;
      check.error = FileAttributes(check.name.View(), attributes);
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace kelvoran
