// The DOS file services both platforms must give alike: one drive C: holding the same files,
// and a table of names with the attributes, open results and bytes read that each must give;
// the file server's answer of a connection's station, and the report's write of standard
// output. The simulated world and the host each build the drive and the server their own way
// and run these cases.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// A connection of the contract's file server and its station as the server knows it.
struct ConnectionCase {
  std::uint8_t number;
  std::optional<std::uint32_t> clusterNode;
  const char* address;
  std::vector<std::string> terminals;
};

/// The connections of the server, each a user's; a connection that is not among them has an
/// empty station.
inline const ConnectionCase kConnectionCases[] = {
    {3, 1, "10.0.0.7", {"pts/1", "pts/3"}}, {7, std::nullopt, "", {"tty1"}}, {12, 0, "", {}}};

/// Builds the contract's drive C: and file server on the platform under test and runs `body`
/// there.
void WithContractDrive(const std::function<void()>& body);

/// Within WithContractDrive: runs `body` and gives the bytes it wrote to standard output, as
/// they reached it (the host draws nothing in the contract: its writes are of the bytes).
std::string StandardOutputOf(const std::function<void()>& body);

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
