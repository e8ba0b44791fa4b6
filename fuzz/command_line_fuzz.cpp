// Fuzz target: the command-line reader and the whole run over arbitrary words. The input is the
// command tail (split into words at every character of code 32 or below, as DOS does); the
// first byte picks how many other logins the user has, so that listings with page breaks are
// reached too. The simulated world has a station file where -F names it and along the PATH,
// keys waiting for every keystroke wait and a clock limit, so every run must end by itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/server/file_server.h"
#include "platform/sim/world.h"
#include "support/site.h"

namespace kelvoran {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  if (size < 1) return 0;
  const int others = data[0] % 18;
  const std::string tail(reinterpret_cast<const char*>(data + 1), size - 1);

  sim::World world;
  std::vector<server::Connection> table{testing::UserAt(5, "JOE")};
  for (int i = 0; i < others; ++i) {
    testing::When login;
    login.hour = static_cast<std::uint8_t>(i % 24);
    login.minute = 5;
    table.push_back(testing::UserAt(static_cast<std::uint8_t>(12 + i), "JOE", login));
  }
  testing::LogIn(world, 5, std::move(table));
  world.currentDirectory['F'] = "\\";
  world.environment["PATH"] = "C:\\DOS;F:\\PUBLIC";
  const std::string stations =
      "00000001  00001B00000C Room 12\r\n00000001  00001B00000D Room 13, by the window\r\n";
  sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", stations);
  sim::AddFile(world, "C:\\DOS\\LA.DAT", stations);
  // Enough keys for every wait a run can make (a two-code key holds its second code for the
  // next wait); the clock limit ends anything else.
  for (int i = 0; i < 8; ++i) sim::PressKey(world, 0, 'k');
  sim::PressTwoCodeKey(world, 0, 0x48);
  world.clockLimitMs = 100000;

  const sim::RunResult result = sim::RunProgram(world, {tail});
  Check(!result.hung);
  Check(result.status >= 0 && result.status <= 255);
  // Every line the run writes ends with CR LF; no wait is left without its line end.
  Check(result.output.empty() || result.output.ends_with("\r\n"));
  Check(world.openFiles.empty());
  Check(world.entries.at("F:\\ZUZUZERE\\LA.DAT").bytes == stations);
  return 0;
}
