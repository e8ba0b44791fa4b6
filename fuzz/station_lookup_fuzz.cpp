// Fuzz target: the station description file over arbitrary bytes. The input gives the lookup's
// options, the station's address and the file's bytes; the file is put into a simulated drive
// and read line by line through the line reader, compared with the plain split of the bytes by
// the line-end rule; then it is looked up through StationText and through the plain reference
// scan (support/reference_scan.h), over the split lines and read through the reader. The input
// may put a first line of filler before its bytes, of a length that makes the 25,600-byte
// block's edge fall where it picks. Any difference, crash, or read outside a buffer is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/text.h"
#include "platform/sim/world.h"
#include "stations/line_reader.h"
#include "stations/station_file.h"
#include "stations/station_text.h"
#include "support/reference_scan.h"

namespace kelvoran {
namespace {

constexpr char kFileName[] = "F:\\ZUZUZERE\\LA.DAT";

void Check(bool condition) {
  if (!condition) std::abort();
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
  // Byte 0: bit 0 verbose, bit 1 raw address texts, bits 4-7 where the block's edge falls (0:
  // no filler; 1 to 15: before byte (n - 1) * (size + 1) / 15 of the file's own bytes).
  // Bytes 1-10: network (4) and node (6) bytes, written as hexadecimal digits as the listing
  // does; with raw texts, byte 1 and 2 are the lengths of texts taken from the file's front.
  if (size < 11) return 0;
  const bool verbose = (data[0] & 1) != 0;
  const bool rawAddress = (data[0] & 2) != 0;
  const unsigned edgeChoice = data[0] >> 4;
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

  if (edgeChoice != 0 && bytes.size() < kLineBlockSize - 2) {
    const std::size_t edge = (edgeChoice - 1) * (bytes.size() + 1) / 15;
    bytes.insert(0, std::string(kLineBlockSize - edge - 2, 'f') + "\r\n");
  }

  sim::World world;
  world.currentDirectory['F'] = "\\";
  sim::AddFile(world, kFileName, bytes);
  const std::vector<std::string> model = testing::ReferenceLines(bytes);

  sim::RunIn(world, [&] {
    // The line reader, line by line.
    LineReader reader;
    Check(OpenLines(reader, kFileName, kOpenReadDenyWrite) == kNoError);
    std::vector<std::string> lines;
    LongText line;
    DosError error = kNoError;
    LineStatus status;
    while ((status = ReadLine(reader, line, error)) == LineStatus::kLine) {
      lines.emplace_back(line.View());
      Check(lines.size() <= model.size());
    }
    Check(status == LineStatus::kEndOfFile);
    Check(CloseLines(reader) == kNoError);
    Check(lines == model);

    // The lookup, against the reference over the model's lines and the reference read line by
    // line through the reader.
    const testing::ReferenceLookup reference =
        testing::ReferenceStationText(model, network, node, verbose);
    const testing::ReferenceLookup plain =
        testing::PlainStationText(kFileName, network, node, verbose);
    Check(plain.text == reference.text && plain.lines == reference.lines);
    StationFile station;
    station.name = kFileName;
    station.found = true;
    Check(StationText(network, node, verbose, station) == reference.text);
  });
  Check(world.openFiles.empty());
  Check(world.entries.at(kFileName).bytes == bytes);
  return 0;
}
