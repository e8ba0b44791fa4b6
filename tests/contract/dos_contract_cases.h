// The DOS file services both platforms must give alike: one drive C: holding the same files,
// and a table of names with the attributes, open results and bytes read that each must give.
// The simulated world and the host each build the drive their own way and run these cases.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran::contract {

/// A file of the contract's drive C:, its path from the root as it is spelled when made.
struct ContractFile {
  const char* path;
  std::string_view bytes;
};

/// The folders of drive C: (each made before the files).
inline constexpr const char* kContractFolders[] = {"Data", "Data\\Sub", "Empty"};

inline constexpr ContractFile kContractFiles[] = {
    {"Data\\La.Dat", "0000ABCD 00001B123456 Front desk\r\n\x1a"},
    {"Data\\Sub\\Deep.txt", "deep"},
    {"Top.Txt", "top of the drive"},
    {"Data\\Zero.Len", ""},
};

/// The current directory of drive C: while the cases run; C: is the current drive.
inline constexpr const char* kContractCurrentDirectory = "\\DATA";

/// Builds the contract's drive C: on the platform under test and runs `body` there.
void WithContractDrive(const std::function<void()>& body);

/// The attribute query of a name.
struct AttributeCase {
  const char* name;
  DosError error;
  std::uint8_t attributes;  ///< when `error` is kNoError
};

/// The attributes of a regular file: the archive bit.
inline constexpr std::uint8_t kFile = 0x20;

inline constexpr AttributeCase kAttributeCases[] = {
    {"C:\\DATA\\LA.DAT", kNoError, kFile},
    {"c:\\data\\la.dat", kNoError, kFile},
    {"LA.DAT", kNoError, kFile},
    {"SUB\\DEEP.TXT", kNoError, kFile},
    {"..\\TOP.TXT", kNoError, kFile},
    {"\\TOP.TXT", kNoError, kFile},
    {"C:/Data/Sub/Deep.txt", kNoError, kFile},
    {"..\\..\\..\\TOP.TXT", kNoError, kFile},
    {"C:\\DATA\\..\\DATA\\.\\LA.DAT", kNoError, kFile},
    {"C:\\DATA", kNoError, kAttributeDirectory},
    {"SUB", kNoError, kAttributeDirectory},
    {"C:\\EMPTY", kNoError, kAttributeDirectory},
    {"C:\\DATA\\NOPE.DAT", kErrorFileNotFound, 0},
    {"C:\\NODIR\\LA.DAT", kErrorPathNotFound, 0},
    {"C:\\TOP.TXT\\LA.DAT", kErrorPathNotFound, 0},
    {"Q:\\LA.DAT", kErrorPathNotFound, 0},
};

/// Opening a name with a sharing byte and reading it through in blocks of `block` bytes.
struct OpenCase {
  const char* name;
  std::uint8_t accessAndSharing;
  DosError error;
  std::uint16_t block;
  std::string_view bytes;  ///< all bytes read, when the open succeeds
};

inline constexpr OpenCase kOpenCases[] = {
    {"C:\\DATA\\LA.DAT", kOpenReadDenyWrite, kNoError, 25600,
     "0000ABCD 00001B123456 Front desk\r\n\x1a"},
    {"la.dat", kOpenReadDenyWrite, kNoError, 5, "0000ABCD 00001B123456 Front desk\r\n\x1a"},
    {"sub\\deep.txt", 0x40, kNoError, 1, "deep"},
    {"\\top.txt", 0x00, kNoError, 128, "top of the drive"},
    {"ZERO.LEN", kOpenReadDenyWrite, kNoError, 128, ""},
    {"C:\\DATA\\NOPE.DAT", kOpenReadDenyWrite, kErrorFileNotFound, 0, ""},
    {"C:\\NODIR\\LA.DAT", kOpenReadDenyWrite, kErrorPathNotFound, 0, ""},
    {"Q:\\LA.DAT", kOpenReadDenyWrite, kErrorPathNotFound, 0, ""},
    {"C:\\DATA\\SUB", kOpenReadDenyWrite, kErrorAccessDenied, 0, ""},
};

/// The expansion of names to full paths against the current directory.
struct ExpandCase {
  const char* name;
  const char* full;
};

inline constexpr ExpandCase kExpandCases[] = {
    {"la.dat", "C:\\DATA\\LA.DAT"},
    {"..\\top.txt", "C:\\TOP.TXT"},
    {"C:sub\\deep.txt", "C:\\DATA\\SUB\\DEEP.TXT"},
    {"\\a\\..\\..\\b", "C:\\B"},
    {"c:/x/./y", "C:\\X\\Y"},
};

}  // namespace kelvoran::contract
