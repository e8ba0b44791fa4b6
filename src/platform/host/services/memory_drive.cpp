// The host's own drive: the one file the host serves from memory, the names that reach it,
// and a fresh descriptor of its contents for each open, so that the file services read, lock
// and close it as any host file.
#include "platform/host/services/memory_drive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/common/dos_path.h"
#include "platform/host/services/host_state.h"
#include "platform/host/terminal/writes.h"

namespace kelvoran::host {

bool NameSessionsStationFile(std::string bytes) {
  HostState& host = CurrentHost();
  host.memoryFile = MemoryFile{std::string(kSessionsFileName), std::move(bytes)};
  const int probe = OpenMemoryFile();
  if (probe < 0) {
    host.memoryFile.reset();
    return false;
  }
  ::close(probe);
  std::string word = "-F";
  word += kMemoryDrive;
  word += ":\\";
  word += kSessionsFileName;
  // In front: no word of the user's (a PAUSE without its number) can take it as its value.
  host.words.insert(host.words.begin(), std::move(word));
  return true;
}

std::optional<DosError> FindOnMemoryDrive(std::string_view name) {
  const HostState& host = CurrentHost();
  if (!host.memoryFile) return std::nullopt;
  if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
    name = name.substr(0, nul);
  }
  if (platform::DriveOf(name, host.config.currentDrive) != kMemoryDrive) return std::nullopt;
  // The drive has only its root, which is also its current directory.
  std::vector<std::string> components;
  platform::AddDosComponents(platform::HasDriveLetter(name) ? name.substr(2) : name, components);
  if (components.size() > 1) return kErrorPathNotFound;
  if (components.size() == 1 &&
      platform::EqualIgnoringAsciiCase(components[0], host.memoryFile->name)) {
    return kNoError;
  }
  return kErrorFileNotFound;
}

int OpenMemoryFile() {
  const HostState& host = CurrentHost();
  if (!host.memoryFile) {
    errno = ENOENT;
    return -1;
  }
  const int fd = ::memfd_create("kelvoran-sessions", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::string_view bytes = host.memoryFile->bytes;
  std::size_t written = 0;
  if (const int error = WriteAllBytes(fd, bytes, written); error != 0 || written < bytes.size()) {
    ::close(fd);
    errno = error != 0 ? error : EIO;
    return -1;
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace kelvoran::host
