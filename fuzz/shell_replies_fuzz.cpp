// Fuzz target: the decoding of the shell's replies over arbitrary reply bytes. The input is a
// series of planned raw replies, each taking the place of the emulated server's answer to one
// call of a kind the input picks (server date, bindery access level, connection number,
// connection information, internet address, object connection numbers, or any connection
// service): its AL byte and the bytes written over the reply area, length word included. Calls
// with no planned reply left get the server's own answer. The whole run is made with a station
// file, VERBOSE, NAG, Q and PAUSE 1, so a faulty shell drives listings of any length; every run
// must end by itself without reading or writing outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/server/file_server.h"
#include "platform/sim/world.h"
#include "support/site.h"

namespace kelvoran {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Kind {
  std::uint8_t function;
  std::optional<std::uint8_t> subfunction;
};

constexpr Kind kKinds[] = {
    {0xE7, std::nullopt}, {0xE3, 0x46}, {0xDC, std::nullopt}, {0xE3, 0x16},
    {0xE3, 0x13},         {0xE3, 0x15}, {0xE3, std::nullopt},
};

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  sim::World world;
  auto joeOn = [](std::uint8_t number, std::uint8_t day) {
    return testing::UserAt(number, "JOE", testing::When{1993, 3, day, 9, 30, 0, 1});
  };
  testing::LogIn(world, 5, {joeOn(5, 22), joeOn(12, 21), joeOn(17, 20), joeOn(30, 22)});
  world.currentDirectory['F'] = "\\";
  const std::string stations =
      "00000001  00001B00000C Room 12\r\n"
      "\r\n"
      "000000000 000000000000 The cleared address\r\n";
  sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", stations);
  world.clockLimitMs = 10ULL * 60 * 1000;

  // Records: kind selector, AL, byte count, the bytes.
  std::size_t at = 0;
  while (at + 3 <= size) {
    const Kind& kind = kKinds[data[at] % std::size(kKinds)];
    server::RawReply raw;
    raw.function = kind.function;
    raw.subfunction = kind.subfunction;
    raw.al = data[at + 1];
    const std::size_t count = std::min<std::size_t>(data[at + 2], size - at - 3);
    raw.bytes.assign(data + at + 3, data + at + 3 + count);
    world.server.rawReplies.push_back(std::move(raw));
    at += 3 + count;
  }

  const sim::RunResult result =
      sim::RunProgram(world, {"-FF:\\ZUZUZERE\\LA.DAT", "VERBOSE", "NAG", "Q", "PAUSE", "1"});
  Check(!result.hung);
  Check(result.status >= 0 && result.status <= 255);
  Check(result.output.empty() || result.output.ends_with("\r\n"));
  Check(world.openFiles.empty());
  // Every E3h request the run made announced a length that its buffer holds.
  for (const server::ShellCall& call : world.server.log) {
    if (call.function != 0xE3) continue;
    Check(call.request.size() >= 3);
    Check(static_cast<std::size_t>(call.request[0] | call.request[1] << 8) + 2 ==
          call.request.size());
  }
  return 0;
}
