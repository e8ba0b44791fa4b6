// Fuzz target: the command-line reader and the whole run over arbitrary words. The input is the
// command tail (split into words at every character of code 32 or below, as DOS does); the
// first byte picks how many other logins the user has, so that listings with page breaks are
// reached too. The simulated world has a station file where -F names it and along the PATH,
// keys waiting for every keystroke wait and a clock limit, so every run must end by itself.
// The same words then run in a fresh copy of the world with the JSON report: its line must
// parse, end the same way, and carry a count that agrees with the exit status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "kelvoran_version.h"
#include "platform/server/file_server.h"
#include "platform/sim/world.h"
#include "report/json_report.h"
#include "support/site.h"

namespace kelvoran {
namespace {

constexpr std::string_view kStations =
    "00000001  00001B00000C Room 12\r\n00000001  00001B00000D Room 13, by the window\r\n";

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when a word asks for the count as exit status: its first letter, after one leading '/'
// or '-', is Q. Only runs without a help word (H or ?) come this far.
bool AsksForCount(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string_view rest = word;
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '-')) rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == 'Q' || rest.front() == 'q')) return true;
  }
  return false;
}

sim::World MakeWorld(int others) {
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
  sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", std::string(kStations));
  sim::AddFile(world, "C:\\DOS\\LA.DAT", std::string(kStations));
  // Enough keys for every wait a run can make (a two-code key holds its second code for the
  // next wait); the clock limit ends anything else.
  for (int i = 0; i < 8; ++i) sim::PressKey(world, 0, 'k');
  sim::PressTwoCodeKey(world, 0, 0x48);
  world.clockLimitMs = 100000;
  return world;
}

// The run with the JSON report in a fresh world with the DOS run's words.
void CheckJsonRun(int others, const std::vector<std::string>& words, int dosStatus) {
  using Json = nlohmann::json;
  sim::World world = MakeWorld(others);
  world.words = words;
  const sim::RunResult result = sim::RunIn(world, [] {
    JsonReportPrinter printer;
    Run(printer);
  });
  Check(!result.hung);
  Check(result.status == dosStatus);
  Check(world.keyTests == 0 && world.display.empty());
  Check(world.openFiles.empty());
  if (!result.output.starts_with('{')) {
    // The help screen ended the run: it is all that was written.
    Check(result.status == 0 &&
          result.output.starts_with("KELVORAN  " + std::string(kProgramVersion)));
    return;
  }
  // The JSON line is all that was written, with the DOS line end.
  const std::string& output = result.output;
  Check(output.ends_with("\r\n") && output.find('\n') == output.size() - 1);
  const std::string line = output.substr(0, output.size() - 2);
  const Json report = Json::parse(line, nullptr, false);
  Check(!report.is_discarded() && report.is_object() && report["version"] == 1);
  if (!report.contains("count")) {
    Check(result.status == 255);
    return;
  }
  const Json& count = report["count"];
  Check(count.is_number_unsigned());
  const unsigned value = count.get<unsigned>();
  Check(report["others"].size() == value);
  if (AsksForCount(words)) {
    Check(static_cast<unsigned>(result.status) == value);
  } else {
    Check(result.status == (value > 0 ? 1 : 0));
  }
}

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  if (size < 1) return 0;
  const int others = data[0] % 18;
  const std::string tail(reinterpret_cast<const char*>(data + 1), size - 1);

  sim::World world = MakeWorld(others);
  const sim::RunResult result = sim::RunProgram(world, {tail});
  Check(!result.hung);
  Check(result.status >= 0 && result.status <= 255);
  // Every line the run writes ends with CR LF; no wait is left without its line end.
  Check(result.output.empty() || result.output.ends_with("\r\n"));
  Check(world.openFiles.empty());
  Check(world.entries.at("F:\\ZUZUZERE\\LA.DAT").bytes == kStations);

  CheckJsonRun(others, world.words, result.status);
  return 0;
}
