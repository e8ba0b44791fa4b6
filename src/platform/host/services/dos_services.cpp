// The DOS services of the host: command words, environment, version and country routine from
// the installed state; attributes, name expansion and the shared-access file services on the
// host's folders through the DOS view, and on the file the host serves from memory on a drive
// of its own; standard output and the end of the process. No service creates, changes or
// deletes a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/common/command_tail.h"
#include "platform/common/dos_path.h"
#include "platform/dos.h"
#include "platform/host/services/audit_log.h"
#include "platform/host/services/dos_services.h"
#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_state.h"
#include "platform/host/services/host_text.h"
#include "platform/host/services/memory_drive.h"
#include "platform/host/services/standard_output.h"
#include "platform/host/terminal/output_drawing.h"
#include "platform/host/terminal/terminal.h"

namespace kelvoran::host {
namespace {

constexpr std::uint8_t kSharingBits = 0x70;
constexpr std::uint8_t kSharingDenyAll = 0x10;
constexpr std::uint8_t kSharingDenyWrite = 0x20;

}  // namespace

bool TakesReadLock(std::uint8_t accessAndSharing) {
  const std::uint8_t sharing = accessAndSharing & kSharingBits;
  return sharing == kSharingDenyWrite || sharing == kSharingDenyAll;
}

std::string_view ServerOfConnections() {
  const SessionsChoice& sessions = CurrentHost().config.sessions;
  if (!sessions.use) return "the site file's server";
  return sessions.from == SessionsFrom::kSamba ? "the Samba server's sessions"
                                               : "the host's login sessions";
}

const NameFinding* FindingOfHandle(std::uint16_t handle) {
  const auto& openFiles = CurrentHost().openFiles;
  const auto found = openFiles.find(handle);
  return found == openFiles.end() ? nullptr : &found->second;
}

}  // namespace kelvoran::host

namespace kelvoran::host::untraced {
namespace {

using host::CurrentHost;

constexpr std::uint8_t kAccessBits = 0x07;
constexpr std::uint16_t kNoHandle = 0xFFFF;

std::uint8_t UpperFromCountryTable(std::uint8_t code) {
  const auto& table = CurrentHost().config.upper;
  if (code < 0x80 || !table) return code;
  return (*table)[static_cast<std::size_t>(code - 0x80)];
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

// Finds what a DOS name stands for: on the host's own drive, its file or nothing; elsewhere the
// host path the DOS view resolves it to (with the country's letters when the run uses them),
// or where the resolution stopped. The name resolved last is not resolved again: `remembered`
// tells the caller that the path came from the earlier resolution, which ForgetResolvedName
// drops when the path no longer leads to anything.
DosError FindName(std::string_view name, NameFinding& found, bool* remembered = nullptr) {
  using Place = NameFinding::Place;
  if (remembered != nullptr) *remembered = false;
  if (const auto onMemoryDrive = host::FindOnMemoryDrive(name)) {
    found.place = *onMemoryDrive == kNoError ? Place::kMemoryFile : Place::kMemoryDriveOther;
    found.drive = kMemoryDrive;
    return *onMemoryDrive;
  }
  HostState& host = CurrentHost();
  const std::string_view dosName = name.substr(0, name.find('\0'));
  if (host.lastResolved && host.lastResolved->dosName == dosName) {
    found.place = Place::kHostPath;
    found.hostPath = host.lastResolved->hostPath;
    if (remembered != nullptr) *remembered = true;
    return kNoError;
  }
  const HostConfig& config = host.config;
  const DosError error = host::ResolveDosName(config, name, found.hostPath, RunCaseTable(config));
  if (error == kNoError) {
    found.place = Place::kHostPath;
    host.lastResolved = host::ResolvedName{std::string(dosName), found.hostPath};
    return kNoError;
  }
  found.drive = platform::DriveOf(name.substr(0, name.find('\0')), config.currentDrive);
  const auto folder = config.drives.find(found.drive);
  if (folder == config.drives.end()) {
    found.place = Place::kUnmappedDrive;
  } else {
    found.place = Place::kNotUnderFolder;
    found.hostPath = folder->second;
  }
  return error;
}

// After a remembered host path led to nothing (`error`, the host's errno): true when the name
// is to be resolved afresh, the path forgotten.
bool ForgetResolvedName(bool remembered, int error) {
  if (!remembered || (error != ENOENT && error != ENOTDIR)) return false;
  CurrentHost().lastResolved.reset();
  return true;
}

// Opens a name for reading: the memory file of the host's own drive, or the host file the
// DOS view resolves the name to.
DosError OpenByName(std::string_view name, int& fd, NameFinding& found) {
  bool remembered = false;
  if (const DosError error = FindName(name, found, &remembered)) return error;
  if (found.place == NameFinding::Place::kMemoryFile) {
    fd = host::OpenMemoryFile();
    return fd < 0 ? host::DosErrorOf(errno) : kNoError;
  }
  const std::string& path = found.hostPath;
  // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open. Only a regular
  // file is kept open, and reads of a regular file never block, so the flag stays set.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && ForgetResolvedName(remembered, errno)) return OpenByName(name, fd, found);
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

DosError FileAttributes(std::string_view name, std::uint8_t& attributes, NameFinding* found) {
  NameFinding finding;
  bool remembered = false;
  const DosError error = FindName(name, finding, &remembered);
  if (found != nullptr) *found = finding;
  if (error != kNoError) return error;
  if (finding.place == NameFinding::Place::kMemoryFile) {
    attributes = host::kAttributeArchive;
    return kNoError;
  }
  struct stat info {};
  if (::stat(finding.hostPath.c_str(), &info) != 0) {
    if (ForgetResolvedName(remembered, errno)) return FileAttributes(name, attributes, found);
    return host::DosErrorOf(errno);
  }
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

DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle,
                  OpenFinding* found) {
  OpenFinding unasked;
  OpenFinding& finding = found != nullptr ? *found : unasked;
  finding.locking = TakesReadLock(accessAndSharing);
  // Only read access: the program changes no file.
  if ((accessAndSharing & kAccessBits) != 0) {
    if (found != nullptr) FindName(name, finding.name);  // only for the trace
    return kErrorAccessDenied;
  }
  int fd = -1;
  if (const DosError error = OpenByName(name, fd, finding.name)) return error;
  auto fail = [fd](DosError error) {
    ::close(fd);
    return error;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(host::DosErrorOf(errno));
  if (S_ISDIR(info.st_mode)) return fail(kErrorAccessDenied);
  if (!S_ISREG(info.st_mode)) return fail(kErrorFileNotFound);
  if (finding.locking && !TakeReadLock(fd)) return fail(kErrorSharingViolation);
  if (fd >= kNoHandle) return fail(kErrorTooManyOpenFiles);
  CurrentHost().openFiles[fd] = finding.name;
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
  host::TellWriteFailure();
  host::WriteAuditLine(status);
  ::_exit(status);
}

}  // namespace kelvoran::host::untraced
