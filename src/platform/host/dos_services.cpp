// The DOS services of the host: command words, environment, version and country routine from
// the installed state; attributes, name expansion and the shared-access file services on the
// host's folders through the DOS view; standard output and the end of the process. No
// service creates, changes or deletes a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/dos_path.h"
#include "platform/dos.h"
#include "platform/host/dos_view.h"
#include "platform/host/host_state.h"
#include "platform/host/host_text.h"
#include "platform/host/report_output.h"
#include "platform/host/terminal.h"

namespace kelvoran {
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

bool IsPathName(std::string_view name) {
  return name.size() == 4 && (name[0] == 'P' || name[0] == 'p') &&
         (name[1] == 'A' || name[1] == 'a') && (name[2] == 'T' || name[2] == 't') &&
         (name[3] == 'H' || name[3] == 'h');
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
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
  WriteAll(STDERR_FILENO, host::EscapedForMessage(line) + '\n');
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

}  // namespace

int CommandWordCount() {
  return static_cast<int>(CurrentHost().words.size());
}

LongText CommandWord(int position) {
  const auto& words = CurrentHost().words;
  if (position < 1 || static_cast<std::size_t>(position) > words.size()) return {};
  return LongText(words[static_cast<std::size_t>(position - 1)]);
}

LongText ProgramPath() {
  return LongText(CurrentHost().config.program);
}

LongText EnvironmentValue(std::string_view name) {
  if (IsPathName(name)) return LongText(CurrentHost().config.path);
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  return value ? LongText(value) : LongText();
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

LongText ExpandFileName(std::string_view name) {
  const host::HostConfig& config = CurrentHost().config;
  return LongText(platform::ExpandDosName(name, config.currentDrive, [&config](char drive) {
    const auto found = config.currentDirectory.find(drive);
    return found == config.currentDirectory.end() ? std::string("\\") : found->second;
  }));
}

DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle) {
  // Only read access: the program changes no file.
  if ((accessAndSharing & kAccessBits) != 0) return kErrorAccessDenied;
  std::string path;
  if (const DosError error = host::ResolveDosName(CurrentHost().config, name, path)) {
    return error;
  }
  // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open. Only a regular
  // file is kept open, and reads of a regular file never block, so the flag stays set.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return host::DosErrorOf(errno);
  auto fail = [fd](DosError error) {
    ::close(fd);
    return error;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(host::DosErrorOf(errno));
  if (S_ISDIR(info.st_mode)) return fail(kErrorAccessDenied);
  if (!S_ISREG(info.st_mode)) return fail(kErrorFileNotFound);
  const std::uint8_t sharing = accessAndSharing & kSharingBits;
  if ((sharing == kSharingDenyWrite || sharing == kSharingDenyAll) && !TakeReadLock(fd)) {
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

DosError host::WriteOutputBytes(std::string_view bytes, std::size_t& written) {
  host::EndKeyboardWait();
  host::WriteFailure& failure = CurrentHost().writeFailure;
  ssize_t n = 0;
  do {
    n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int error = errno;
    failure = {true, error, 0, bytes.size()};
    written = 0;
    return host::WriteErrorOf(error);
  }
  written = static_cast<std::size_t>(n);
  if (written < bytes.size()) failure = {true, 0, written, bytes.size()};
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

}  // namespace kelvoran
