// The operating-system services the program relies on: command words, environment, version,
// the country upper-case routine, file attributes and name expansion, the shared-access file
// services, standard output and the end of the process. Declarations only, in the standard
// library's types: each executable links exactly one implementation (the host or the simulated
// world), and the program keeps what it is given in its own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran {

/// A DOS error code; 0 is success. Codes come back unchanged from the system.
using DosError = std::uint16_t;

inline constexpr DosError kNoError = 0;
inline constexpr DosError kErrorFileNotFound = 2;
inline constexpr DosError kErrorPathNotFound = 3;
inline constexpr DosError kErrorTooManyOpenFiles = 4;
inline constexpr DosError kErrorAccessDenied = 5;
inline constexpr DosError kErrorInvalidHandle = 6;
/// For a fault of the system that has no closer code.
inline constexpr DosError kErrorGeneralFailure = 31;
inline constexpr DosError kErrorSharingViolation = 32;
inline constexpr DosError kErrorLockViolation = 33;
/// Run-time I/O error numbers used as exit statuses and pending codes.
inline constexpr DosError kErrorDiskWrite = 101;
inline constexpr DosError kErrorFileNotOpen = 103;
inline constexpr DosError kErrorDeviceWriteFault = 160;

/// A code above and its name in words, as a trace or a message gives it.
struct DosErrorName {
  DosError code;
  std::string_view name;
};
/// The name of every code above but kNoError.
inline constexpr DosErrorName kDosErrorNames[] = {
    {kErrorFileNotFound, "file not found"},
    {kErrorPathNotFound, "path not found"},
    {kErrorTooManyOpenFiles, "too many open files"},
    {kErrorAccessDenied, "access denied"},
    {kErrorInvalidHandle, "invalid handle"},
    {kErrorGeneralFailure, "general failure"},
    {kErrorSharingViolation, "sharing violation"},
    {kErrorLockViolation, "lock violation"},
    {kErrorDiskWrite, "disk write"},
    {kErrorFileNotOpen, "file not open"},
    {kErrorDeviceWriteFault, "device write fault"},
};

/// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;

/// Access-and-sharing byte: read access, deny write to others.
inline constexpr std::uint8_t kOpenReadDenyWrite = 0x20;

/// A DOS version: major and minor number (6.22 is {6, 22}).
struct DosVersionNumber {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

/// A country routine that maps one character from 80h up to its upper-case form.
using UpperCaseRoutine = std::uint8_t (*)(std::uint8_t code);

/// The number of words of the command tail (runs of characters with codes above 32).
int CommandWordCount();
/// The word at a position counted from 1; an empty word past the last one. Longer words are
/// cut to 255 characters.
std::string CommandWord(int position);

/// The full path of the running program, as the system recorded it at start.
std::string ProgramPath();
/// The value of an environment variable; empty when it is not set.
std::string EnvironmentValue(std::string_view name);
/// The operating system's major and minor version.
DosVersionNumber DosVersion();
/// The country's upper-case routine for characters 80h and above. False when the system offers
/// no country information (the request fails); `routine` is then untouched.
bool CountryUpperCase(UpperCaseRoutine& routine);

/// Queries the attribute bits of a name without opening it. Fails with an error code for a
/// name that does not exist or cannot be resolved.
DosError FileAttributes(std::string_view name, std::uint8_t& attributes);
/// The full path of a name: drive and colon, the path from the root (the drive's current
/// directory in front of a relative path), letters a to z upper-cased, . and .. resolved.
std::string ExpandFileName(std::string_view name);

/// Opens an existing file with an access-and-sharing byte; gives its handle or an error code
/// (a sharing violation while another process holds the file open for writing).
DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle);
/// Reads up to `count` bytes into `buffer`; `bytesRead` is 0 at the end of the file. On
/// failure `bytesRead` is untouched.
DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead);
/// Closes a handle.
DosError CloseFile(std::uint16_t handle);

/// Writes bytes to standard output; `written` is the count that reached it. A count below the
/// size asked for is a failed write for the caller.
DosError WriteStandardOutput(std::string_view bytes, std::size_t& written);

/// Ends the process with an exit status (the errorlevel). Does not return.
[[noreturn]] void EndProcess(std::uint8_t status);

}  // namespace kelvoran
