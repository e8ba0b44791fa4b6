// The host platform's process state: installing the configuration and the command words, and
// the host-to-DOS error mapping.
#include "platform/host/services/host_state.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/common/command_tail.h"
#include "platform/host/services/host_text.h"
#include "platform/host/terminal/writes.h"

namespace kelvoran::host {
namespace {

// The function-local static is built on the first call, so the state can be used before
// InstallHost.
HostState& Storage() {
  static HostState state;
  return state;
}

}  // namespace

void InstallHost(HostConfig config, const std::vector<std::string>& hostWords,
                 std::string notLoggedIn, OutputDrawing output) {
  HostState& state = Storage();
  // Closed before the reset, since the map holds plain descriptor numbers and dropping them would
  // leave the files open.
  for (const auto& [fd, finding] : state.openFiles) ::close(fd);
  // Clears every field, so a memory file or session reader must be set after this call;
  // `hostWords` must not refer to the state's own words.
  state = HostState{};
  state.config = std::move(config);
  state.notLoggedIn = std::move(notLoggedIn);
  state.output = output;
  state.config.server.keepLog = false;
  if (state.config.utf8Names) {
    std::vector<std::string> dosWords;
    dosWords.reserve(hostWords.size());
    // An é arriving as C3 A9 becomes the single byte 82h.
    for (const std::string& word : hostWords) dosWords.push_back(DosTextOfUtf8(word));
    state.words = platform::SplitCommandTail(dosWords);
  } else {
    state.words = platform::SplitCommandTail(hostWords);
  }
}

HostState& CurrentHost() {
  return Storage();
}

void ReadPendingSessions() {
  HostState& state = Storage();
  if (!state.readSessions) return;
  // Taken out first: the reading runs once, whatever it calls.
  const std::function<void(HostState&)> read = std::move(state.readSessions);
  // A moved-from std::function has an unspecified value; the null makes the test above hold.
  state.readSessions = nullptr;
  read(state);
}

void TellWhyNotLoggedIn() {
  HostState& state = Storage();
  // While logged in, the line is kept for a later call.
  if (state.notLoggedIn.empty() || state.config.server.state == server::ShellState::kLoggedIn) {
    return;
  }
  std::string line = std::move(state.notLoggedIn) + "\n";
  state.notLoggedIn.clear();
  WriteStandardError(line);
}

// ENOENT also covers a missing folder, which therefore gives file not found; 0 maps to general
// failure, not success.
DosError DosErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    default:
      return kErrorGeneralFailure;
  }
}

}  // namespace kelvoran::host
