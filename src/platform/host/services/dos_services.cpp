// The DOS services of the host: command words, environment, version and country routine from
// the installed state; attributes, name expansion and the shared-access file services on the
// host's folders through the DOS view, and on the file the host serves from memory on a drive
// of its own; standard output and the end of the process. No service creates, changes or
// deletes a file.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/command_tail.h"
#include "platform/common/dos_path.h"
#include "platform/dos.h"
#include "platform/host/dos_view.h"
#include "platform/host/host_state.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_drive.h"
#include "platform/host/report_output.h"
#include "platform/host/terminal.h"
#include "platform/host/untraced_services.h"

namespace kelvoran::host::untraced {
namespace {

using host::CurrentHost;

constexpr std::uint8_t kAccessBits = 0x07;
constexpr std::uint8_t kSharingBits = 0x70;
constexpr std::uint8_t kSharingDenyAll = 0x10;
constexpr std::uint8_t kSharingDenyWrite = 0x20;
constexpr std::uint16_t kNoHandle = 0xFFFF;

std::uint8_t UpperFromCountryTable(std::uint8_t code) {
  const auto& table = CurrentHost().config.upper;
  if (code < 0x80 || !table) return code;
  return (*table)[static_cast<std::size_t>(code - 0x80)];
}

void ReportWriteFailure() {
  const host::WriteFailure& failure = CurrentHost().writeFailure;
  if (!failure.failed) return;
  std::string line = "kelvoran: write error on standard output: ";
  if (failure.error != 0) {
    line += std::strerror(failure.error);
  } else {
    line += "only " + std::to_string(failure.written) + " of " + std::to_string(failure.asked) +
            " bytes written";
  }
  host::WriteStandardError(host::EscapedForMessage(line) + '\n');
}

// Takes the whole-file read lock that keeps writers out while the program reads. False when
// another process holds a conflicting lock; a file system without such locks is read
// without one.
bool TakeReadLock(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (::fcntl(fd, F_OFD_SETLK, &lock) == -1) {
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EACCES;
  }
  return true;
}

// Opens a name for reading: the memory file of the host's own drive, or the host file the
// DOS view resolves the name to.
DosError OpenByName(std::string_view name, int& fd) {
  if (const auto onMemoryDrive = host::FindOnMemoryDrive(name)) {
    if (*onMemoryDrive != kNoError) return *onMemoryDrive;
    fd = host::OpenMemoryFile();
    return fd < 0 ? host::DosErrorOf(errno) : kNoError;
  }
  std::string path;
  if (const DosError error = host::ResolveDosName(CurrentHost().config, name, path)) {
    return error;
  }
  // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open. Only a regular
  // file is kept open, and reads of a regular file never block, so the flag stays set.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? host::DosErrorOf(errno) : kNoError;
}

}  // namespace

int CommandWordCount() {
  return static_cast<int>(CurrentHost().words.size());
}

std::string CommandWord(int position) {
  return platform::CommandTailWord(CurrentHost().words, position);
}

std::string ProgramPath() {
  return CurrentHost().config.program;
}

std::string EnvironmentValue(std::string_view name) {
  if (platform::EqualIgnoringAsciiCase(name, "PATH")) return CurrentHost().config.path;
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  return value ? std::string(value) : std::string();
}

DosVersionNumber DosVersion() {
  return CurrentHost().config.version;
}

bool CountryUpperCase(UpperCaseRoutine& routine) {
  if (!CurrentHost().config.upper) return false;
  routine = UpperFromCountryTable;
  return true;
}

DosError FileAttributes(std::string_view name, std::uint8_t& attributes) {
  if (const auto onMemoryDrive = host::FindOnMemoryDrive(name)) {
    if (*onMemoryDrive == kNoError) attributes = host::kAttributeArchive;
    return *onMemoryDrive;
  }
  std::string path;
  if (const DosError error = host::ResolveDosName(CurrentHost().config, name, path)) {
    return error;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return host::DosErrorOf(errno);
  if (S_ISDIR(info.st_mode)) {
    attributes = kAttributeDirectory;
    return kNoError;
  }
  // FIFOs, sockets and devices count as missing: the program never opens one.
  if (!S_ISREG(info.st_mode)) return kErrorFileNotFound;
  attributes = host::kAttributeArchive;
  return kNoError;
}

std::string ExpandFileName(std::string_view name) {
  const host::HostConfig& config = CurrentHost().config;
  return platform::ExpandDosName(name, config.currentDrive, [&config](char drive) {
    const auto found = config.currentDirectory.find(drive);
    return found == config.currentDirectory.end() ? std::string("\\") : found->second;
  });
}

bool TakesReadLock(std::uint8_t accessAndSharing) {
  const std::uint8_t sharing = accessAndSharing & kSharingBits;
  return sharing == kSharingDenyWrite || sharing == kSharingDenyAll;
}

DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle) {
  // Only read access: the program changes no file.
  if ((accessAndSharing & kAccessBits) != 0) return kErrorAccessDenied;
  int fd = -1;
  if (const DosError error = OpenByName(name, fd)) return error;
  auto fail = [fd](DosError error) {
    ::close(fd);
    return error;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(host::DosErrorOf(errno));
  if (S_ISDIR(info.st_mode)) return fail(kErrorAccessDenied);
  if (!S_ISREG(info.st_mode)) return fail(kErrorFileNotFound);
  if (TakesReadLock(accessAndSharing) && !TakeReadLock(fd)) {
    return fail(kErrorSharingViolation);
  }
  if (fd >= kNoHandle) return fail(kErrorTooManyOpenFiles);
  CurrentHost().openFiles.insert(fd);
  handle = static_cast<std::uint16_t>(fd);
  return kNoError;
}

DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead) {
  const int fd = handle;
  if (CurrentHost().openFiles.count(fd) == 0) return kErrorInvalidHandle;
  // A read gives the whole count unless the file ends first, as a DOS read does. Only regular
  // files are open, and a read of a regular file gives fewer bytes than asked only where the
  // file ends, so one read is enough: asking again after a short one would only find the end.
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return host::DosErrorOf(errno);
  bytesRead = static_cast<std::uint16_t>(n);
  return kNoError;
}

DosError CloseFile(std::uint16_t handle) {
  const int fd = handle;
  auto& openFiles = CurrentHost().openFiles;
  if (openFiles.erase(fd) == 0) return kErrorInvalidHandle;
  // The descriptor is gone after close() whatever it reports, EINTR included.
  if (::close(fd) != 0 && errno != EINTR) return host::DosErrorOf(errno);
  return kNoError;
}

DosError WriteStandardOutput(std::string_view bytes, std::size_t& written) {
  const host::OutputDrawing& drawing = CurrentHost().output;
  if (drawing.form == host::OutputForm::kBytes) return host::WriteOutputBytes(bytes, written);
  const std::string drawn = host::DrawnOutput(bytes, drawing);
  std::size_t drawnWritten = 0;
  const DosError error = host::WriteOutputBytes(drawn, drawnWritten);
  // The program's bytes count as written only when all that was drawn for them was.
  written = drawnWritten == drawn.size() ? bytes.size() : 0;
  return error;
}

void EndProcess(std::uint8_t status) {
  host::RestoreConsoleTerminal();
  ReportWriteFailure();
  ::_exit(status);
}

}  // namespace kelvoran::host::untraced

namespace kelvoran::host {

int WriteAllBytes(int fd, std::string_view bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return 0;  // nothing taken and no error: a short write
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    struct pollfd poller {};
    poller.fd = fd;
    poller.events = POLLOUT;
    // Whatever poll reports (ready, hung up, an error on the descriptor), the next write
    // tells what it means.
    if (::poll(&poller, 1, -1) < 0 && errno != EINTR && errno != EAGAIN) return errno;
  }
  return 0;
}

void WriteStandardError(std::string_view text) {
  std::size_t written = 0;
  WriteAllBytes(STDERR_FILENO, text, written);
}

DosError WriteOutputBytes(std::string_view bytes, std::size_t& written) {
  EndKeyboardWait();
  WriteFailure& failure = CurrentHost().writeFailure;
  const int error = WriteAllBytes(STDOUT_FILENO, bytes, written);
  if (error != 0) {
    failure = {true, error, written, bytes.size()};
    return WriteErrorOf(error);
  }
  if (written < bytes.size()) failure = {true, 0, written, bytes.size()};
  return kNoError;
}

}  // namespace kelvoran::host
