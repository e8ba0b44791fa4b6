// The line reader: the open with the caller's access-and-sharing byte, the 25,600-byte block
// reads, the line-end rule and the close. Line ends are found sixteen bytes at a time, a line
// that lies wholly in the block can be handed out in place, and runs of lines can be passed
// over with a map of the block's line ends, one bit a byte, made once per block, in which the
// end of every line up to 64 bytes long is found without a branch; so a pass over a file costs
// little more than its block reads.
#include "stations/line_reader.h"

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

// Reads the next block into the reader. False when the read failed (`error` then holds the
// code, and position and end are left as they were); true otherwise, with end 0 at the end of
// the file.
bool ReadBlock(LineReader& reader, DosError& error) {
  std::uint16_t bytesRead = 0;
  error = ReadFile(reader.handle, reader.block.data(), kLineBlockSize, bytesRead);
  if (error != kNoError) return false;
  reader.position = 0;
  // A count above the size asked for would let the scan run past the block.
  reader.end = std::min(bytesRead, kLineBlockSize);
  reader.endsMapped = false;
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

// Maps the line ends of the block in hand, 64 bytes a word, and clears the word after the
// last one.
void MapLineEnds(LineReader& reader) {
  const std::size_t words = (static_cast<std::size_t>(reader.end) + 63) / 64;
  for (std::size_t word = 0; word < words; ++word) {
    reader.ends[word] = LineEndBits64(reader.block.data(), 64 * word, reader.end);
  }
  reader.ends[words] = 0;
  reader.endsMapped = true;
}

// The start of a line read: a used-up block is refilled first. kLine when a line starts here;
// otherwise the end of the file (no bytes, or a Ctrl-Z) or the failed read.
LineStatus LineStart(LineReader& reader, DosError& error) {
  if (!reader.open) {
    error = kErrorFileNotOpen;
    return LineStatus::kReadFailed;
  }
  if (reader.position >= reader.end) {
    if (!ReadBlock(reader, error)) return LineStatus::kReadFailed;
    if (reader.end == 0) return LineStatus::kEndOfFile;
  }
  return reader.block[reader.position] == kCtrlZ ? LineStatus::kEndOfFile : LineStatus::kLine;
}

// The rest of ReadLine, from a line's first byte.
LineStatus ReadFromLineStart(LineReader& reader, LongText& line, DosError& error) {
  for (;;) {
    if (reader.position >= reader.end) {
      if (!ReadBlock(reader, error)) return LineStatus::kReadFailed;
      if (reader.end == 0) return LineStatus::kLine;
    }
    const std::uint8_t* start = reader.block.data() + reader.position;
    const std::size_t available = static_cast<std::size_t>(reader.end - reader.position);
    // The line (or the part of it in this block) ends at the first CR, LF or Ctrl-Z.
    const std::size_t span = FindLineEnd(start, available);
    // Characters past the 255th are skipped, not kept.
    const std::size_t kept = std::min(span, LongText::capacity - line.length);
    std::memcpy(line.chars.data() + line.length, start, kept);
    line.length = static_cast<std::uint8_t>(line.length + kept);
    reader.position = static_cast<std::uint16_t>(reader.position + span);
    if (span == available) continue;                      // the block is used up inside the line
    if (start[span] == kCtrlZ) return LineStatus::kLine;  // left unread: the file ends here
    ++reader.position;                                    // the CR or the LF
    if (start[span] == kLineFeed) return LineStatus::kLine;
    if (reader.position >= reader.end) {
      if (!ReadBlock(reader, error)) return LineStatus::kReadFailed;
      if (reader.end == 0) return LineStatus::kLine;
    }
    if (reader.block[reader.position] == kLineFeed) ++reader.position;
    return LineStatus::kLine;
  }
}

// The name as the system's open takes it: up to a NUL, at most 79 characters.
std::string_view OpenName(std::string_view name) {
  name = name.substr(0, std::min(name.find('\0'), kLineReaderNameLength));
  return name;
}

}  // namespace

DosError OpenLines(LineReader& reader, std::string_view name, std::uint8_t openMode) {
  std::uint16_t handle = 0;
  const DosError error = OpenFile(OpenName(name), openMode, handle);
  if (error != kNoError) return error;
  reader.handle = handle;
  reader.open = true;
  reader.position = 0;
  reader.end = 0;
  return kNoError;
}

LineStatus ReadLine(LineReader& reader, LongText& line, DosError& error) {
  line.length = 0;
  const LineStatus status = LineStart(reader, error);
  if (status != LineStatus::kLine) return status;
  return ReadFromLineStart(reader, line, error);
}

LineStatus ReadLineView(LineReader& reader, LongText& line, std::string_view& view,
                        DosError& error) {
  const LineStatus status = LineStart(reader, error);
  if (status != LineStatus::kLine) return status;
  const std::uint8_t* start = reader.block.data() + reader.position;
  const std::size_t available = static_cast<std::size_t>(reader.end - reader.position);
  const std::size_t span = FindLineEnd(start, available);
  // In place when nothing of the line needs a block read: it ends at a Ctrl-Z or a LF, or at a
  // CR that has the next character (a possible LF) in the block too.
  if (span < available && (start[span] != kCarriageReturn || span + 1 < available)) {
    std::size_t next = span;
    if (start[span] == kLineFeed) {
      ++next;
    } else if (start[span] == kCarriageReturn) {
      ++next;
      if (start[next] == kLineFeed) ++next;
    }
    reader.position = static_cast<std::uint16_t>(reader.position + next);
    view =
        std::string_view(reinterpret_cast<const char*>(start), std::min(span, LongText::capacity));
    return LineStatus::kLine;
  }
  line.length = 0;
  const LineStatus rest = ReadFromLineStart(reader, line, error);
  view = line.View();
  return rest;
}

std::size_t SkipLines(LineReader& reader, std::size_t column, const std::array<bool, 256>& skip,
                      LineTest test, const void* context) {
  if (!reader.open) return 0;
  if (!reader.endsMapped) MapLineEnds(reader);
  const std::uint8_t* buffer = reader.block.data();
  const std::uint64_t* ends = reader.ends.data();
  const std::size_t end = reader.end;
  std::size_t position = reader.position;
  std::size_t passed = 0;
  while (position < end) {
    // The line's end: the first CR, LF or Ctrl-Z from the position, or `end` when there is
    // none. The 64 bytes from the position are looked at in one go, across a word's edge too
    // (the word after the block's last one is 0).
    const std::size_t word = position / 64;
    const std::size_t bit = position % 64;
    const std::uint64_t ahead = (ends[word] >> bit) | ((ends[word + 1] << 1) << (63 - bit));
    std::size_t lineEnd = end;
    if (ahead != 0) {
      lineEnd = position + static_cast<std::size_t>(std::countr_zero(ahead));
    } else {
      for (std::size_t next = word + 1; 64 * next < end; ++next) {
        if (ends[next] != 0) {
          lineEnd = 64 * next + static_cast<std::size_t>(std::countr_zero(ends[next]));
          break;
        }
      }
    }
    // A line is passed over only when its end is a LF, or a CR whose next character (a
    // possible LF) is in the block too.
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
  reader.position = static_cast<std::uint16_t>(position);
  return passed;
}

DosError CloseLines(LineReader& reader) {
  if (!reader.open) return kErrorFileNotOpen;
  reader.open = false;
  reader.position = 0;
  reader.end = 0;
  return CloseFile(reader.handle);
}

}  // namespace kelvoran
