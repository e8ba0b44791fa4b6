// A text file read with DOS file sharing: the open hands the system an explicit
// access-and-sharing byte, taken from the process-wide FileOpenMode at every open. The record
// holds four operation slots (open, in-out, flush, close) under an ordinary line-reading text
// layer with a pending error code that the caller takes after every operation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "format/text.h"
#include "platform/dos.h"

namespace kelvoran {

inline constexpr std::uint16_t kHandleNone = 0xFFFF;
inline constexpr std::uint16_t kModeClosed = 0xD7B0;
inline constexpr std::uint16_t kModeInput = 0xD7B1;
inline constexpr std::uint16_t kModeOutput = 0xD7B2;
inline constexpr std::uint16_t kModeInOut = 0xD7B3;

struct SharedTextFile;
/// A slot operation: takes the record, returns 0 or the system's error code.
using FileSlot = DosError (*)(SharedTextFile& file);

struct SharedTextFile {
  std::uint16_t handle = kHandleNone;
  std::uint16_t mode = kModeClosed;
  std::uint16_t bufferSize = 128;
  std::uint16_t bufferPosition = 0;
  std::uint16_t bufferEnd = 0;
  std::uint8_t* buffer = nullptr;
  FileSlot openSlot = nullptr;
  FileSlot inOutSlot = nullptr;
  FileSlot flushSlot = nullptr;
  FileSlot closeSlot = nullptr;
  std::array<char, 80> name{};  ///< at most 79 characters and a NUL
  std::array<std::uint8_t, 128> ownBuffer{};
  DosError pendingError = kNoError;  ///< the text layer's pending error code
};

/// The process-wide access-and-sharing byte read by every open; initially 02h.
std::uint8_t& FileOpenMode();

// ... the rest of the interface (AssignSharedTextFile, SharedOpen, SharedReadBlock,
// SharedClose and the text layer) is declared by the station file's own work.

}  // namespace kelvoran
