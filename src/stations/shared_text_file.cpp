// The shared-access text file: the four slot operations that open, read and close the station
// description file through the system's file services with the access-and-sharing byte of
// FileOpenMode, and the line-reading text layer above them with its pending error code. A line
// ends at a CR (a LF right after it belongs to that line end), at a LF alone, or before a
// Ctrl-Z, which ends the file. Line ends are found sixteen bytes at a time, a line that lies wholly
// in the buffer can be handed out in place, and runs of lines can be passed over with a map of the
// line ends in each 64 bytes, so that a pass over a file costs little more than its block reads.
#include "stations/shared_text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One bit per byte of the 16 at `start`, bit i set when byte i is a CR, a LF or a Ctrl-Z.
[[gnu::always_inline]] inline std::uint32_t LineEndBits16(const std::uint8_t* start) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
  const __m128i ends = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kCarriageReturn))),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kLineFeed)))),
      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
#else
  // Eight bytes at a time: the high bit of each byte equal to the code, exactly, then the
  // eight high bits gathered into one byte by a multiplication.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kGather = 0x0102040810204080u;
  auto equalBytes = [](std::uint64_t word, std::uint8_t code) {
    const std::uint64_t y = word ^ (kOnes * code);
    return ~(((y & kLow7) + kLow7) | y) & ~kLow7;
  };
  std::uint32_t bits = 0;
  for (int half = 0; half < 2; ++half) {
    // Byte i of the eight in bits 8i to 8i + 7, whatever the machine's byte order.
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | start[8 * half + i];
    const std::uint64_t flags =
        equalBytes(word, kCarriageReturn) | equalBytes(word, kLineFeed) | equalBytes(word, kCtrlZ);
    bits |= static_cast<std::uint32_t>(((flags >> 7) * kGather) >> 56) << (8 * half);
  }
  return bits;
#endif
}

bool IsLineEnd(std::uint8_t code) {
  return code == kCarriageReturn || code == kLineFeed || code == kCtrlZ;
}

// The offset of the first CR, LF or Ctrl-Z among the `size` bytes at `start`, or `size` when there
// is none.
[[gnu::always_inline]] inline std::size_t FindLineEnd(const std::uint8_t* start, std::size_t size) {
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const std::uint32_t bits = LineEndBits16(start + i);
    if (bits != 0) return i + static_cast<std::size_t>(std::countr_zero(bits));
  }
  for (; i < size; ++i) {
    if (IsLineEnd(start[i])) return i;
  }
  return size;
}

// One bit per byte from `offset` up to 64 bytes on, no further than `end`: bit i set when
// byte offset + i is a CR, a LF or a Ctrl-Z. Nothing at or after `end` is read.
[[gnu::always_inline]] inline std::uint64_t LineEndBits64(const std::uint8_t* buffer,
                                                          std::size_t offset, std::size_t end) {
  if (offset + 64 <= end) {
    return static_cast<std::uint64_t>(LineEndBits16(buffer + offset)) |
           static_cast<std::uint64_t>(LineEndBits16(buffer + offset + 16)) << 16 |
           static_cast<std::uint64_t>(LineEndBits16(buffer + offset + 32)) << 32 |
           static_cast<std::uint64_t>(LineEndBits16(buffer + offset + 48)) << 48;
  }
  std::uint64_t bits = 0;
  for (std::size_t i = offset; i < end; ++i) {
    if (IsLineEnd(buffer[i])) bits |= std::uint64_t{1} << (i - offset);
  }
  return bits;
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
    // The line (or the part of it in this block) ends at the first CR, LF or Ctrl-Z.
    const std::size_t span = FindLineEnd(start, available);
    // Characters past the 255th are skipped, not kept.
    std::size_t room = LongText::capacity - line.length;
    std::size_t kept = std::min(span, room);
    std::memcpy(line.chars.data() + line.length, start, kept);
    line.length = static_cast<std::uint8_t>(line.length + kept);
    file.bufferPosition = static_cast<std::uint16_t>(file.bufferPosition + span);
    if (span == available) continue;    // the block is used up inside the line
    if (start[span] == kCtrlZ) return;  // left unread: the file ends here
    ++file.bufferPosition;              // the CR or the LF
    if (start[span] == kLineFeed) return;
    if (file.bufferPosition >= file.bufferEnd) {
      if (!Refill(file) || file.bufferEnd == 0) return;
    }
    if (file.buffer[file.bufferPosition] == kLineFeed) ++file.bufferPosition;
    return;
  }
}

std::string_view ReadTextLineView(SharedTextFile& file, LongText& line) {
  if (file.pendingError == kNoError && file.mode == kModeInput &&
      file.bufferPosition < file.bufferEnd) {
    const std::uint8_t* start = file.buffer + file.bufferPosition;
    const std::size_t available = static_cast<std::size_t>(file.bufferEnd - file.bufferPosition);
    const std::size_t span = FindLineEnd(start, available);
    // In place when nothing of the line needs a refill: it ends at a Ctrl-Z or a LF, or at a
    // CR that has the next character (a possible LF) in the buffer too.
    if (span < available && (start[span] != kCarriageReturn || span + 1 < available)) {
      std::size_t next = span;
      if (start[span] == kLineFeed) {
        ++next;
      } else if (start[span] == kCarriageReturn) {
        ++next;
        if (start[next] == kLineFeed) ++next;
      }
      file.bufferPosition = static_cast<std::uint16_t>(file.bufferPosition + next);
      return std::string_view(reinterpret_cast<const char*>(start),
                              std::min(span, LongText::capacity));
    }
  }
  ReadTextLine(file, line);
  return line.View();
}

std::size_t SkipLinesByColumn(SharedTextFile& file, std::size_t column,
                              const std::array<bool, 256>& skip, LineTest test,
                              const void* context) {
  if (file.pendingError != kNoError || file.mode != kModeInput) return 0;
  const std::uint8_t* buffer = file.buffer;
  const std::size_t end = file.bufferEnd;
  std::size_t position = file.bufferPosition;
  std::size_t passed = 0;
  // The line ends of the 64 bytes from `base`, which holds the current position.
  std::size_t base = position;
  std::uint64_t ends = position < end ? LineEndBits64(buffer, base, end) : 0;
  while (position < end) {
    while (position >= base + 64) {
      base += 64;
      ends = LineEndBits64(buffer, base, end);
    }
    // The line's end: the first CR, LF or Ctrl-Z from the position, or `end` when there is
    // none.
    std::size_t lineEnd = end;
    if (const std::uint64_t ahead = ends >> (position - base); ahead != 0) {
      lineEnd = position + static_cast<std::size_t>(std::countr_zero(ahead));
    } else {
      for (base += 64; base < end; base += 64) {
        ends = LineEndBits64(buffer, base, end);
        if (ends != 0) {
          lineEnd = base + static_cast<std::size_t>(std::countr_zero(ends));
          break;
        }
      }
    }
    // A line is passed over only when its end is a LF, or a CR whose next character (a
    // possible LF) is in the buffer too.
    if (lineEnd >= end || buffer[lineEnd] == kCtrlZ ||
        (buffer[lineEnd] == kCarriageReturn && lineEnd + 1 >= end)) {
      break;
    }
    const std::size_t length = std::min(lineEnd - position, LongText::capacity);
    if (length <= column || !skip[buffer[position + column]]) {
      const std::string_view line(reinterpret_cast<const char*>(buffer + position), length);
      if (test == nullptr || !test(line, context)) break;
    }
    position = lineEnd + 1;
    if (buffer[lineEnd] == kCarriageReturn && buffer[position] == kLineFeed) ++position;
    ++passed;
  }
  file.bufferPosition = static_cast<std::uint16_t>(position);
  return passed;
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
