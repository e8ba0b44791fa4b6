// The host platform's process state: installing the configuration and the command words,
// preparing the process's descriptors and signals, and the host-to-DOS error mapping.
#include "platform/host/host_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/common/command_tail.h"
#include "platform/host/host_text.h"
#include "platform/host/terminal.h"

namespace kelvoran::host {
namespace {

HostState& Storage() {
  static HostState state;
  return state;
}

}  // namespace

void InstallHost(HostConfig config, const std::vector<std::string>& hostWords) {
  HostState& state = Storage();
  for (int fd : state.openFiles) ::close(fd);
  state = HostState{};
  state.config = std::move(config);
  state.config.server.keepLog = false;
  if (state.config.utf8Names) {
    std::vector<std::string> dosWords;
    dosWords.reserve(hostWords.size());
    for (const std::string& word : hostWords) dosWords.push_back(DosTextOfUtf8(word));
    state.words = platform::SplitCommandTail(dosWords);
  } else {
    state.words = platform::SplitCommandTail(hostWords);
  }
}

HostState& CurrentHost() {
  return Storage();
}

void TellWhyNotLoggedIn() {
  HostState& state = Storage();
  if (state.notLoggedIn.empty() || state.config.server.state == server::ShellState::kLoggedIn) {
    return;
  }
  std::string line = std::move(state.notLoggedIn) + "\n";
  state.notLoggedIn.clear();
  WriteStandardError(line);
}

void PrepareHostProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A read-only /dev/null keeps a write to a closed standard output failing as a bad
    // handle, and keeps the program's own files off the standard descriptors.
    const int flags = fd == 2 ? O_WRONLY : O_RDONLY;
    const int opened = ::open("/dev/null", flags | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  OpenConsoleTerminal();
  InstallConsoleSignalHandlers();
}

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

DosError WriteErrorOf(int error) {
  switch (error) {
    case EBADF:
      return kErrorInvalidHandle;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EIO:
      return kErrorDeviceWriteFault;
    default:
      return kErrorDiskWrite;
  }
}

}  // namespace kelvoran::host
