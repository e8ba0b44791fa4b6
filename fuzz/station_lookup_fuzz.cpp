// Fuzz target: the station description file over arbitrary bytes. The input gives the lookup's
// options, the station's address and the file's bytes; the file is put into a simulated drive
// and read twice: once line by line through the shared-access text layer with a buffer of a
// size the input picks (so that block ends fall anywhere), compared with a plain model of the
// line rules, and once through StationText, compared with a model of the lookup built on those
// lines. Any difference, crash, or read outside a buffer is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/text.h"
#include "platform/sim/world.h"
#include "stations/shared_text_file.h"
#include "stations/station_file.h"
#include "stations/station_text.h"

namespace kelvoran {
namespace {

constexpr char kFileName[] = "F:\\ZUZUZERE\\LA.DAT";
constexpr std::uint16_t kBufferSizes[] = {1, 2, 3, 7, 64, 128, 255, 256, 4096, kStationBufferSize};

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The lines of a text file by the text layer's rules: a line ends at CR (a LF right after it
/// belongs to the line end) or at a LF alone, a Ctrl-Z ends the file, a line yields at most 255
/// characters.
std::vector<std::string> ModelLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t position = 0;
  while (position < bytes.size() && bytes[position] != '\x1A') {
    std::string line;
    while (position < bytes.size() && bytes[position] != '\r' && bytes[position] != '\n' &&
           bytes[position] != '\x1A') {
      if (line.size() < LongText::capacity) line.push_back(bytes[position]);
      ++position;
    }
    if (position < bytes.size() && bytes[position] == '\n') {
      ++position;
    } else if (position < bytes.size() && bytes[position] == '\r') {
      ++position;
      if (position < bytes.size() && bytes[position] == '\n') ++position;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string_view Columns(std::string_view line, std::size_t column, std::size_t width) {
  return line.size() <= column ? std::string_view() : line.substr(column, width);
}

LongText ModelStationText(const std::vector<std::string>& lines, const LongText& network,
                          const LongText& node, bool verbose) {
  LongText defaultText(" Netwk: ");
  defaultText.Append(network);
  defaultText.Append("h   Node: ");
  defaultText.Append(node);
  defaultText.Append("h");
  const LongText wantedNetwork = NormalizeAddressText(network);
  const LongText wantedNode = NormalizeAddressText(node);
  for (const std::string& line : lines) {
    if (NormalizeAddressText(LongText(Columns(line, 0, 9))) == wantedNetwork &&
        NormalizeAddressText(LongText(Columns(line, 10, 12))) == wantedNode) {
      LongText description(Columns(line, 23, LongText::capacity));
      if (!verbose) return description;
      LongText result = defaultText;
      result.Push(' ');
      result.Append(description);
      return result;
    }
  }
  return defaultText;
}

std::string HexText(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  // Byte 0: bit 0 verbose, bit 1 raw address texts, bits 4-7 the buffer size of the line pass.
  // Bytes 1-10: network (4) and node (6) bytes, written as hexadecimal digits as the listing
  // does; with raw texts, byte 1 and 2 are the lengths of texts taken from the file's front.
  if (size < 11) return 0;
  const bool verbose = (data[0] & 1) != 0;
  const bool rawAddress = (data[0] & 2) != 0;
  const std::uint16_t bufferSize = kBufferSizes[(data[0] >> 4) % std::size(kBufferSizes)];
  std::string bytes(reinterpret_cast<const char*>(data + 11), size - 11);

  LongText network(HexText(data + 1, 4));
  LongText node(HexText(data + 5, 6));
  if (rawAddress) {
    const std::size_t networkLength = std::min<std::size_t>(data[1] % 24, bytes.size());
    network.Assign(std::string_view(bytes).substr(0, networkLength));
    const std::size_t nodeLength =
        std::min<std::size_t>(data[2] % 24, bytes.size() - networkLength);
    node.Assign(std::string_view(bytes).substr(networkLength, nodeLength));
  }

  sim::World world;
  world.currentDirectory['F'] = "\\";
  sim::AddFile(world, kFileName, bytes);
  const std::vector<std::string> model = ModelLines(bytes);

  sim::RunIn(world, [&] {
    // The text layer, with the buffer the input picked.
    std::vector<std::uint8_t> buffer(bufferSize);
    SharedTextFile file;
    AssignSharedTextFile(file, kFileName);
    InstallTextBuffer(file, buffer.data(), bufferSize);
    FileOpenMode() = kOpenReadDenyWrite;
    ResetForInput(file);
    Check(TakeFileError(file) == kNoError);
    std::vector<std::string> lines;
    while (!AtEndOfFile(file)) {
      Check(TakeFileError(file) == kNoError);
      LongText line;
      ReadTextLine(file, line);
      Check(TakeFileError(file) == kNoError);
      lines.emplace_back(line.View());
      Check(lines.size() <= model.size());
    }
    Check(TakeFileError(file) == kNoError);
    CloseTextFile(file);
    Check(TakeFileError(file) == kNoError);
    Check(lines == model);

    // The lookup.
    StationFile station;
    station.name = kFileName;
    station.found = true;
    const LongText text = StationText(network, node, verbose, station);
    Check(text == ModelStationText(model, network, node, verbose));
    Check(station.name == std::string_view(kFileName) && station.found);
  });
  Check(world.openFiles.empty());
  Check(world.entries.at(kFileName).bytes == bytes);
  return 0;
}
