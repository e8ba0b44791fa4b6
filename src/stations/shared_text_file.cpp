// The shared-access text file: the four slot operations that open, read and close the station
// description file through the system's file services with the access-and-sharing byte of
// FileOpenMode, and the line-reading text layer above them with its pending error code. Lines
// are found with memchr over the buffer in use, so a pass over a file costs little more than
// its block reads.
#include "stations/shared_text_file.h"

#include <algorithm>
#include <cstring>

namespace kelvoran {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint16_t kOwnBufferSize = 128;

bool IsOpen(const SharedTextFile& file) {
  return file.mode == kModeInput || file.mode == kModeOutput || file.mode == kModeInOut;
}

// Keeps the first failure: a later one is dropped while a code is pending.
void SetPending(SharedTextFile& file, DosError code) {
  if (file.pendingError == kNoError) file.pendingError = code;
}

// Refills a used-up buffer through the in-out slot. False when the read failed (the code is
// then pending); true otherwise, with bufferEnd 0 at the end of the file.
bool Refill(SharedTextFile& file) {
  DosError code = file.inOutSlot != nullptr ? file.inOutSlot(file) : kErrorFileNotOpenForInput;
  if (code != kNoError) {
    SetPending(file, code);
    return false;
  }
  return true;
}

std::string_view NameOf(const SharedTextFile& file) {
  const char* begin = file.name.data();
  const void* nul = std::memchr(begin, '\0', file.name.size());
  std::size_t length = nul != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin)
                           : kSharedNameLength;
  return std::string_view(begin, length);
}

}  // namespace

std::uint8_t& FileOpenMode() {
  static std::uint8_t mode = 0x02;
  return mode;
}

void AssignSharedTextFile(SharedTextFile& file, std::string_view name) {
  file.handle = kHandleNone;
  file.mode = kModeClosed;
  file.bufferSize = kOwnBufferSize;
  file.buffer = file.ownBuffer.data();
  file.openSlot = SharedOpen;
  std::size_t length = std::min(name.size(), kSharedNameLength);
  std::memcpy(file.name.data(), name.data(), length);
  file.name[length] = '\0';
}

DosError SharedOpen(SharedTextFile& file) {
  std::uint16_t handle = kHandleNone;
  DosError code = OpenFile(NameOf(file), FileOpenMode(), handle);
  if (code != kNoError) return code;
  file.handle = handle;
  file.closeSlot = SharedClose;
  file.inOutSlot = SharedReadBlock;
  file.flushSlot = SharedFlushNothing;
  file.bufferPosition = 0;
  file.bufferEnd = 0;
  return kNoError;
}

DosError SharedReadBlock(SharedTextFile& file) {
  std::uint16_t bytesRead = 0;
  DosError code = ReadFile(file.handle, file.buffer, file.bufferSize, bytesRead);
  if (code != kNoError) return code;
  file.bufferPosition = 0;
  // A count above the size asked for would let the scan run past the buffer.
  file.bufferEnd = std::min(bytesRead, file.bufferSize);
  return kNoError;
}

DosError SharedFlushNothing(SharedTextFile& /*file*/) {
  return kNoError;
}

DosError SharedClose(SharedTextFile& file) {
  DosError code = CloseFile(file.handle);
  file.bufferPosition = 0;
  file.bufferEnd = 0;
  return code;
}

void InstallTextBuffer(SharedTextFile& file, std::uint8_t* buffer, std::uint16_t size) {
  file.buffer = buffer;
  file.bufferSize = size;
  file.bufferPosition = 0;
  file.bufferEnd = 0;
}

void ResetForInput(SharedTextFile& file) {
  if (file.openSlot == nullptr || file.buffer == nullptr ||
      (file.mode != kModeClosed && !IsOpen(file))) {
    SetPending(file, kErrorFileNotAssigned);
    return;
  }
  if (IsOpen(file)) CloseTextFile(file);
  file.mode = kModeInput;
  file.bufferPosition = 0;
  file.bufferEnd = 0;
  DosError code = file.openSlot(file);
  if (code != kNoError) {
    SetPending(file, code);
    file.mode = kModeClosed;
  }
}

bool AtEndOfFile(SharedTextFile& file) {
  if (file.pendingError != kNoError) return false;
  if (file.mode != kModeInput) {
    SetPending(file, kErrorFileNotOpenForInput);
    return true;
  }
  if (file.bufferPosition >= file.bufferEnd) {
    if (!Refill(file)) return true;
    if (file.bufferPosition >= file.bufferEnd) return true;
  }
  return file.buffer[file.bufferPosition] == kCtrlZ;
}

void ReadTextLine(SharedTextFile& file, LongText& line) {
  line.length = 0;
  if (file.pendingError != kNoError) return;
  if (file.mode != kModeInput) {
    SetPending(file, kErrorFileNotOpenForInput);
    return;
  }
  for (;;) {
    if (file.bufferPosition >= file.bufferEnd) {
      if (!Refill(file) || file.bufferEnd == 0) return;
    }
    const std::uint8_t* start = file.buffer + file.bufferPosition;
    const std::size_t available = static_cast<std::size_t>(file.bufferEnd - file.bufferPosition);
    // The line (or the part of it in this block) ends at the first CR or Ctrl-Z.
    const void* cr = std::memchr(start, kCarriageReturn, available);
    std::size_t span = cr != nullptr
                           ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - start)
                           : available;
    const void* ctrlZ = std::memchr(start, kCtrlZ, span);
    if (ctrlZ != nullptr) {
      span = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrlZ) - start);
    }
    // Characters past the 255th are skipped, not kept.
    std::size_t room = LongText::capacity - line.length;
    std::size_t kept = std::min(span, room);
    std::memcpy(line.chars.data() + line.length, start, kept);
    line.length = static_cast<std::uint8_t>(line.length + kept);
    file.bufferPosition = static_cast<std::uint16_t>(file.bufferPosition + span);
    if (ctrlZ != nullptr) return;  // left unread: the file ends here
    if (cr == nullptr) continue;   // the block is used up inside the line
    ++file.bufferPosition;         // the CR
    if (file.bufferPosition >= file.bufferEnd) {
      if (!Refill(file) || file.bufferEnd == 0) return;
    }
    if (file.buffer[file.bufferPosition] == kLineFeed) ++file.bufferPosition;
    return;
  }
}

void CloseTextFile(SharedTextFile& file) {
  if (!IsOpen(file)) {
    SetPending(file, kErrorFileNotOpen);
    return;
  }
  if (file.mode != kModeInput && file.flushSlot != nullptr) {
    SetPending(file, file.flushSlot(file));
  }
  DosError code = file.closeSlot != nullptr ? file.closeSlot(file) : kNoError;
  if (code != kNoError) SetPending(file, code);
  file.mode = kModeClosed;
}

DosError TakeFileError(SharedTextFile& file) {
  DosError code = file.pendingError;
  file.pendingError = kNoError;
  return code;
}

}  // namespace kelvoran
