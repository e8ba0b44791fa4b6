// Fuzz target: the site-file loader over arbitrary TOML. The input is written as the site file
// into a scratch folder that holds a few drive folders (c, f and folders under them), and
// loaded. A refused file must give one line that names the file; a loaded one must describe a
// sound server (at most 255 connections, numbers unique and not 0), and is then run: its DOS
// view and file server go into the simulated world and the whole program runs on them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/host/services/host_config.h"
#include "platform/host/site/site_file.h"
#include "platform/sim/world.h"
#include "support/run_program.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The scratch folder with its drive folders, made once and removed when the process ends.
const fs::path& Scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-site-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    const fs::path made = pattern;
    for (const char* sub : {"c/work", "c/dos", "f/public", "f/zuzuzere"}) {
      fs::create_directories(made / sub);
    }
    std::ofstream(made / "f/zuzuzere/LA.DAT") << "00000001  00001B0A1C2D Room 12\r\n";
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Scratch(), ignored);
    });
    return made;
  }();
  return folder;
}

host::HostFacts Facts() {
  host::HostFacts facts;
  facts.workingDirectory = Scratch().string();
  facts.hostPath = "/usr/local/bin:/usr/bin:relative";
  facts.executable = (Scratch() / "c/dos/kelvoran").string();
  facts.localNow.tm_year = 93;
  facts.localNow.tm_mon = 2;
  facts.localNow.tm_mday = 22;
  facts.localNow.tm_hour = 10;
  facts.localNow.tm_min = 15;
  facts.localNow.tm_wday = 1;
  return facts;
}

/// Runs the program in a simulated world made from the loaded configuration.
void RunLoaded(const host::HostConfig& config) {
  sim::World world;
  world.dosVersion = config.version;
  world.programPath = config.program;
  world.environment["PATH"] = config.path;
  world.countryUpper = config.upper;
  world.currentDrive = config.currentDrive;
  world.currentDirectory = config.currentDirectory;
  for (const auto& [letter, folder] : config.drives)
    world.currentDirectory.try_emplace(letter, "\\");
  world.server = config.server;
  sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", "00000001  00001B0A1C2D Room 12\r\n");
  for (int i = 0; i < 40; ++i) sim::PressKey(world, 0, 'k');
  world.clockLimitMs = 10ULL * 60 * 1000;
  const sim::RunResult result =
      sim::RunProgram(world, {"-FF:\\ZUZUZERE\\LA.DAT", "VERBOSE", "NAG", "Q", "PAUSE", "1"});
  Check(!result.hung);
  Check(result.status >= 0 && result.status <= 255);
}

}  // namespace
}  // namespace kelvoran

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  const fs::path site = Scratch() / "site.toml";
  {
    std::ofstream out(site, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out));
  }
  host::HostConfig config;
  std::string error;
  host::HostFacts facts = Facts();
  if (!host::LoadSiteFile(site.string(), facts, config, error)) {
    Check(!error.empty());
    Check(error.find('\n') == std::string::npos);
    Check(error.find(site.string()) != std::string::npos);
    return 0;
  }
  Check(error.empty());
  Check(config.server.connections.size() <= 255);
  std::set<int> numbers;
  for (const server::Connection& connection : config.server.connections) {
    Check(connection.number != 0);
    Check(numbers.insert(connection.number).second);
    Check(connection.objectName.size() <= 48);
  }
  Check(config.drives.count(config.currentDrive) == 1 || config.drives.empty());
  RunLoaded(config);
  return 0;
}
