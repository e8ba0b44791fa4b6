// The host's defaults: the workstation as the host itself is, when no site file describes it.
#include "platform/host/site/host_defaults.h"

#include "platform/host/sessions/server_time.h"
#include "platform/host/site/host_paths.h"

namespace kelvoran::host {

HostConfig DefaultHostConfig(HostFacts& facts) {
  HostConfig config;
  config.utf8Names = facts.utf8Locale;
  config.drives.emplace('C', "/");
  config.currentDrive = 'C';
  config.currentDirectory['C'] = DosTextOfHost(
      config, DosDirectory(Knowing(facts, HostFact::kWorkingDirectory).workingDirectory));
  config.path = DosTextOfHost(config, DosPathOfHostPath(facts.hostPath));
  config.program = DosTextOfHost(
      config, DosPathUnderDrives(config.drives, Knowing(facts, HostFact::kExecutable).executable));
  config.server.state = server::ShellState::kNoShell;
  config.server.clock = ServerClockBytes(Knowing(facts, HostFact::kLocalNow).localNow);
  return config;
}

}  // namespace kelvoran::host
