// The host's own implementations of the DOS and shell calls, as dos.h and shell.h declare
// them. The platform calls themselves (trace/traced_services.cpp) pass each call on to these,
// and write it on the trace when --trace is on, told by these what the host found for it: where
// a DOS name led, whether the read lock was taken, the file behind a handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/shell.h"

namespace kelvoran::host {

/// Where a DOS name led on the host.
struct NameFinding {
  enum class Place : std::uint8_t {
    kMemoryFile,        ///< the file the host serves from memory
    kMemoryDriveOther,  ///< the host's own drive, where the name is not there
    kHostPath,          ///< `hostPath`, the host file or folder the name stands for
    kUnmappedDrive,     ///< `drive` is none of the drives
    kNotUnderFolder,    ///< `drive` is the host folder `hostPath`, where the name is not there
  };
  Place place = Place::kUnmappedDrive;
  char drive = 0;
  std::string hostPath;
};

/// What an open found besides its result.
struct OpenFinding {
  NameFinding name;
  /// The open wanted the read lock (TakesReadLock); it was refused when the open ended in a
  /// sharing violation.
  bool locking = false;
};

/// The finding of the open that gave `handle`, while that handle is open; null otherwise.
const NameFinding* FindingOfHandle(std::uint16_t handle);

/// What the installed file server's connections are, as the trace names them: "the site file's
/// server", "the host's login sessions" or "the Samba server's sessions".
std::string_view ServerOfConnections();

/// Whether OpenFile with this access-and-sharing byte takes the whole-file read lock that keeps
/// writers out: the sharing modes that deny others write access (deny write, deny all).
bool TakesReadLock(std::uint8_t accessAndSharing);

}  // namespace kelvoran::host

namespace kelvoran::host::untraced {

/// As kelvoran::CommandWordCount.
int CommandWordCount();
/// As kelvoran::CommandWord.
std::string CommandWord(int position);
/// As kelvoran::ProgramPath.
std::string ProgramPath();
/// As kelvoran::EnvironmentValue.
std::string EnvironmentValue(std::string_view name);
/// As kelvoran::DosVersion.
DosVersionNumber DosVersion();
/// As kelvoran::CountryUpperCase.
bool CountryUpperCase(UpperCaseRoutine& routine);
/// As kelvoran::FileAttributes; where the name led is written to `found` when it is given.
DosError FileAttributes(std::string_view name, std::uint8_t& attributes,
                        NameFinding* found = nullptr);
/// As kelvoran::ExpandFileName.
std::string ExpandFileName(std::string_view name);
/// As kelvoran::OpenFile; where the name led and the lock are written to `found` when it is
/// given.
DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle,
                  OpenFinding* found = nullptr);
/// As kelvoran::ReadFile.
DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead);
/// As kelvoran::CloseFile.
DosError CloseFile(std::uint16_t handle);
/// As kelvoran::StationOfConnection.
ConnectionStation StationOfConnection(std::uint8_t connection);
/// As kelvoran::WriteStandardOutput.
DosError WriteStandardOutput(std::string_view bytes, std::size_t& written);
/// As kelvoran::EndProcess.
[[noreturn]] void EndProcess(std::uint8_t status);

/// As kelvoran::CallShell.
std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply);

/// As kelvoran::GetConnectionLoginName.
bool GetConnectionLoginName(std::uint8_t connection, std::string& name);

}  // namespace kelvoran::host::untraced
