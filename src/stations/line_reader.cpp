// The line reader: the open with the caller's access-and-sharing byte, the 25,600-byte block
// reads, the line-end rule and the close. Line ends are found sixteen bytes at a time, a line
// that lies wholly in the block can be handed out in place, and runs of lines can be passed
// over in two ways: by a mark that every line the caller wants holds, searched for in the
// block as memchr searches for a byte (SSE2, or AVX2 or AVX-512 where the processor has them),
// so that the lines without it are never looked at one by one, and a mark met outside its
// columns costs the search no more than a look back for its line's start; or, for a caller
// with no such mark, with a map of the block's line ends, one bit a byte, made once per block,
// in which the end of every line up to 64 bytes long is found without a branch. Either way a
// pass over a file costs little more than its block reads.
#include "stations/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define KELVORAN_MARK_SEARCH_AVX2 1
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

// ---- The search for a mark ----

constexpr std::uint8_t kHighBit = 0x80;

[[gnu::always_inline]] inline bool MarkByteIs(const LineMark& mark, std::size_t index,
                                              std::uint8_t code) {
  return static_cast<std::uint8_t>(code | mark.orBits[index]) == mark.equal[index] ||
         ((mark.highBytes >> index & 1u) != 0 && code >= kHighBit);
}

// Whether the whole mark starts at `at`; the caller knows that it fits in the block.
[[gnu::always_inline]] inline bool MarkStartsAt(const std::uint8_t* at, const LineMark& mark) {
  for (std::size_t i = 0; i < mark.length; ++i) {
    if (!MarkByteIs(mark, i, at[i])) return false;
  }
  return true;
}

// The last CR or LF in [from, to), sixteen bytes at a time from the back; false when there is
// none. The caller knows that there is no Ctrl-Z there.
[[gnu::always_inline]] inline bool FindLastLineEnd(const std::uint8_t* buffer, std::size_t from,
                                                   std::size_t to, std::size_t& at) {
  std::size_t stop = to;
  for (; stop >= from + 16; stop -= 16) {
    const std::uint32_t bits = LineEndBits16(buffer + stop - 16);
    if (bits != 0) {
      at = stop - 16 + (31u - static_cast<std::size_t>(std::countl_zero(bits)));
      return true;
    }
  }
  while (stop > from) {
    --stop;
    if (IsLineEnd(buffer[stop])) {
      at = stop;
      return true;
    }
  }
  return false;
}

// Whether a mark that starts at `at` stands at one of its columns: its line starts after the
// last CR or LF before it, or at `lineStart` when there is none from there. Only the bytes
// that can hold a line end within the columns are looked at; the caller knows that there is
// no Ctrl-Z from `lineStart` to `at`.
[[gnu::always_inline]] inline bool AtMarkColumn(const std::uint8_t* buffer, std::size_t lineStart,
                                                std::size_t at, const LineMark& mark) {
  if (at - lineStart < mark.firstColumn) return false;
  const std::size_t reach = std::size_t{mark.lastColumn} + 1;
  const std::size_t from = at - lineStart > reach ? at - reach : lineStart;
  std::size_t lastEnd = 0;
  std::size_t column = 0;
  if (FindLastLineEnd(buffer, from, at, lastEnd)) {
    column = at - lastEnd - 1;
  } else if (from == lineStart) {
    column = at - lineStart;
  } else {
    return false;  // the line started more than lastColumn bytes before
  }
  return column >= mark.firstColumn && column <= mark.lastColumn;
}

// Of the candidates in `bits` (one bit for each byte from `start`, or one in every
// `kBitsPerByte`: a Ctrl-Z, or a byte where the mark's probed characters are), the first that
// is a Ctrl-Z or where the whole mark starts at one of its columns.
template <std::size_t kBitsPerByte, typename Bits>
[[gnu::always_inline]] inline bool FirstFound(const std::uint8_t* buffer, std::size_t lineStart,
                                              std::size_t start, Bits bits, const LineMark& mark,
                                              std::size_t& found) {
  while (bits != 0) {
    const std::size_t at = start + static_cast<std::size_t>(std::countr_zero(bits)) / kBitsPerByte;
    if (buffer[at] == kCtrlZ ||
        (MarkStartsAt(buffer + at, mark) && AtMarkColumn(buffer, lineStart, at, mark))) {
      found = at;
      return true;
    }
    bits &= bits - 1;
  }
  return false;
}

// The first byte from `from` before `end` that is a Ctrl-Z or where the mark starts at one of
// its columns, a line starting at `lineStart` (at or before `from`, with no Ctrl-Z between);
// `end` when there is none. One byte at a time: the tail that a wider search leaves.
std::size_t FindMarkBytewise(const std::uint8_t* buffer, std::size_t lineStart, std::size_t from,
                             std::size_t end, const LineMark& mark) {
  for (std::size_t at = from; at < end; ++at) {
    if (buffer[at] == kCtrlZ) return at;
    if (at + mark.length <= end && MarkStartsAt(buffer + at, mark) &&
        AtMarkColumn(buffer, lineStart, at, mark)) {
      return at;
    }
  }
  return end;
}

// The three characters of a mark that a wide search looks at in every byte: the first, one in
// the middle and the last (for a mark of two characters, the last twice); each also any byte
// from 80h when its character is.
struct MarkProbes {
  std::array<std::size_t, 3> offset;
  std::array<std::uint8_t, 3> orBits;
  std::array<std::uint8_t, 3> equal;
  std::array<std::uint8_t, 3> high;  ///< 80h when the probe takes the bytes from 80h, else 0
};

MarkProbes ProbesOf(const LineMark& mark) {
  const std::size_t last = mark.length - 1u;
  const std::array<std::size_t, 3> offset{0, (last + 1) / 2, last};
  MarkProbes probes{offset, {}, {}, {}};
  for (std::size_t i = 0; i < offset.size(); ++i) {
    probes.orBits[i] = mark.orBits[offset[i]];
    probes.equal[i] = mark.equal[offset[i]];
    if ((mark.highBytes >> offset[i] & 1u) == 0) continue;
    if (probes.equal[i] < kHighBit) {
      probes.high[i] = kHighBit;
    } else {
      // Its code matches no byte below 80h (orBits has no high bit): any byte from 80h.
      probes.orBits[i] = kHighBit - 1;
      probes.equal[i] = 0xFF;
    }
  }
  return probes;
}

// Whether any probed character takes the bytes from 80h: the wide searches then test for them
// too, and otherwise leave that test out.
bool ProbesTakeHighBytes(const MarkProbes& probes) {
  return (probes.high[0] | probes.high[1] | probes.high[2]) != 0;
}

// The same eight bytes at a time in a 64-bit word, on a processor without SSE2: the high bit
// of each byte that fits, exactly (no carry from one byte into the next).
[[maybe_unused]] std::size_t FindMarkWordwise(const std::uint8_t* buffer, std::size_t lineStart,
                                              std::size_t from, std::size_t end,
                                              const LineMark& mark) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  auto zeroBytes = [](std::uint64_t y) { return ~(((y & kLow7) + kLow7) | y) & ~kLow7; };
  auto load = [](const std::uint8_t* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    // Byte i of the eight in bits 8i to 8i + 7, whatever the machine's byte order.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  };
  const MarkProbes probes = ProbesOf(mark);
  std::size_t at = from;
  std::size_t found = 0;
  for (; at + 8 + probes.offset[2] <= end; at += 8) {
    std::uint64_t marks = ~std::uint64_t{0};
    for (std::size_t i = 0; i < probes.offset.size(); ++i) {
      const std::uint64_t word = load(buffer + at + probes.offset[i]);
      marks &= zeroBytes((word | kOnes * probes.orBits[i]) ^ kOnes * probes.equal[i]) |
               (word & kOnes * probes.high[i]);
    }
    const std::uint64_t bits = marks | zeroBytes(load(buffer + at) ^ kOnes * kCtrlZ);
    if (bits != 0 && FirstFound<8>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  return FindMarkBytewise(buffer, lineStart, at, end, mark);
}

#if defined(__SSE2__)
// The probes and the Ctrl-Z in every byte of a 16-byte vector.
struct MarkVectors16 {
  std::size_t middle;
  std::size_t last;
  __m128i orBits[3];
  __m128i equal[3];
  __m128i high[3];
  __m128i ctrlZ;
};

// 0xFF in each of the 16 bytes at `at` where probe `i`'s character is; a probe that takes the
// bytes from 80h keeps their high bit as well.
template <bool kHigh>
[[gnu::always_inline]] inline __m128i Probe16(const std::uint8_t* at, const MarkVectors16& v,
                                              std::size_t i) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i probe = _mm_cmpeq_epi8(_mm_or_si128(bytes, v.orBits[i]), v.equal[i]);
  if constexpr (kHigh) return _mm_or_si128(probe, _mm_and_si128(bytes, v.high[i]));
  return probe;
}

// One bit for each of the 16 bytes at `at`: a Ctrl-Z, or the probes' characters there.
template <bool kHigh>
[[gnu::always_inline]] inline std::uint32_t MarkBits16(const std::uint8_t* at,
                                                       const MarkVectors16& v) {
  const __m128i marks =
      _mm_and_si128(_mm_and_si128(Probe16<kHigh>(at, v, 0), Probe16<kHigh>(at + v.middle, v, 1)),
                    Probe16<kHigh>(at + v.last, v, 2));
  const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(marks, _mm_cmpeq_epi8(head, v.ctrlZ))));
}

template <bool kHigh>
std::size_t FindMarkSse2Of(const std::uint8_t* buffer, std::size_t lineStart, std::size_t from,
                           std::size_t end, const LineMark& mark, const MarkProbes& p) {
  MarkVectors16 v;
  v.middle = p.offset[1];
  v.last = p.offset[2];
  for (std::size_t i = 0; i < 3; ++i) {
    v.orBits[i] = _mm_set1_epi8(static_cast<char>(p.orBits[i]));
    v.equal[i] = _mm_set1_epi8(static_cast<char>(p.equal[i]));
    v.high[i] = _mm_set1_epi8(static_cast<char>(p.high[i]));
  }
  v.ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  std::size_t at = from;
  std::size_t found = 0;
  // 64 bytes a turn, with one test of the four quarters.
  for (; at + 64 + p.offset[2] <= end; at += 64) {
    const std::uint64_t bits = MarkBits16<kHigh>(buffer + at, v) |
                               std::uint64_t{MarkBits16<kHigh>(buffer + at + 16, v)} << 16 |
                               std::uint64_t{MarkBits16<kHigh>(buffer + at + 32, v)} << 32 |
                               std::uint64_t{MarkBits16<kHigh>(buffer + at + 48, v)} << 48;
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  for (; at + 16 + p.offset[2] <= end; at += 16) {
    const std::uint32_t bits = MarkBits16<kHigh>(buffer + at, v);
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  return FindMarkBytewise(buffer, lineStart, at, end, mark);
}

std::size_t FindMarkSse2(const std::uint8_t* buffer, std::size_t lineStart, std::size_t from,
                         std::size_t end, const LineMark& mark) {
  const MarkProbes p = ProbesOf(mark);
  return ProbesTakeHighBytes(p) ? FindMarkSse2Of<true>(buffer, lineStart, from, end, mark, p)
                                : FindMarkSse2Of<false>(buffer, lineStart, from, end, mark, p);
}
#endif

#if defined(KELVORAN_MARK_SEARCH_AVX2)
// The probes and the Ctrl-Z in every byte of a 32-byte vector.
struct MarkVectors {
  std::size_t middle;
  std::size_t last;
  __m256i orBits[3];
  __m256i equal[3];
  __m256i high[3];
  __m256i ctrlZ;
};

// 0xFF in each of the 32 bytes at `at` where probe `i`'s character is; a probe that takes the
// bytes from 80h keeps their high bit as well.
template <bool kHigh>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Probe32(const std::uint8_t* at,
                                                                   const MarkVectors& v,
                                                                   std::size_t i) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i probe = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, v.orBits[i]), v.equal[i]);
  if constexpr (kHigh) return _mm256_or_si256(probe, _mm256_and_si256(bytes, v.high[i]));
  return probe;
}

// One bit for each of the 32 bytes at `at`: a Ctrl-Z, or the probes' characters there.
template <bool kHigh>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t MarkBits32(const std::uint8_t* at,
                                                                            const MarkVectors& v) {
  const __m256i marks = _mm256_and_si256(
      _mm256_and_si256(Probe32<kHigh>(at, v, 0), Probe32<kHigh>(at + v.middle, v, 1)),
      Probe32<kHigh>(at + v.last, v, 2));
  const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_or_si256(marks, _mm256_cmpeq_epi8(head, v.ctrlZ))));
}

template <bool kHigh>
[[gnu::target("avx2")]] std::size_t FindMarkAvx2Of(const std::uint8_t* buffer,
                                                   std::size_t lineStart, std::size_t from,
                                                   std::size_t end, const LineMark& mark,
                                                   const MarkProbes& p) {
  MarkVectors v;
  v.middle = p.offset[1];
  v.last = p.offset[2];
  for (std::size_t i = 0; i < 3; ++i) {
    v.orBits[i] = _mm256_set1_epi8(static_cast<char>(p.orBits[i]));
    v.equal[i] = _mm256_set1_epi8(static_cast<char>(p.equal[i]));
    v.high[i] = _mm256_set1_epi8(static_cast<char>(p.high[i]));
  }
  v.ctrlZ = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
  std::size_t at = from;
  std::size_t found = 0;
  // 64 bytes a turn, with one test of both halves.
  for (; at + 64 + p.offset[2] <= end; at += 64) {
    const std::uint64_t bits = MarkBits32<kHigh>(buffer + at, v) |
                               std::uint64_t{MarkBits32<kHigh>(buffer + at + 32, v)} << 32;
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  for (; at + 32 + p.offset[2] <= end; at += 32) {
    const std::uint32_t bits = MarkBits32<kHigh>(buffer + at, v);
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  return FindMarkBytewise(buffer, lineStart, at, end, mark);
}

[[gnu::target("avx2")]] std::size_t FindMarkAvx2(const std::uint8_t* buffer, std::size_t lineStart,
                                                 std::size_t from, std::size_t end,
                                                 const LineMark& mark) {
  const MarkProbes p = ProbesOf(mark);
  return ProbesTakeHighBytes(p) ? FindMarkAvx2Of<true>(buffer, lineStart, from, end, mark, p)
                                : FindMarkAvx2Of<false>(buffer, lineStart, from, end, mark, p);
}

// The probes in every byte of a 64-byte vector.
struct MarkVectors64 {
  std::size_t middle;
  std::size_t last;
  __m512i orBits[3];
  __m512i equal[3];  ///< with the high bit flipped where the probe takes the bytes from 80h
  __m512i high[3];   ///< 80h where the probe takes the bytes from 80h, else 0
  __m512i ctrlZ;
};

// 0 in each of the 64 `bytes` where probe `i`'s character is, and not 0 elsewhere:
// (byte | orBits) ^ equal. A probe that takes the bytes from 80h has the high bit of its
// `equal` flipped: the value is then 80h for its character and at most 7Fh for a byte from 80h
// (whose high bit its character, below 80h, lacks), which the unsigned saturating subtraction
// of 80h makes 0 together.
template <bool kHigh>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i ProbeMisses64(
    __m512i bytes, const MarkVectors64& v, std::size_t i) {
  constexpr int kOrThenXor = 0x56;  // vpternlog's truth table of (a | b) ^ c
  const __m512i misses = _mm512_ternarylogic_epi64(bytes, v.orBits[i], v.equal[i], kOrThenXor);
  if constexpr (kHigh) return _mm512_subs_epu8(misses, v.high[i]);
  return misses;
}

// 0 in each of the 64 bytes at `at` that is a Ctrl-Z or where the probes' characters are.
template <bool kHigh>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i MarkOrCtrlZ64(
    const std::uint8_t* at, const MarkVectors64& v) {
  constexpr int kOrOfThree = 0xFE;  // vpternlog's truth table of a | b | c
  const __m512i head = _mm512_loadu_si512(at);
  const __m512i misses = _mm512_ternarylogic_epi64(
      ProbeMisses64<kHigh>(head, v, 0),
      ProbeMisses64<kHigh>(_mm512_loadu_si512(at + v.middle), v, 1),
      ProbeMisses64<kHigh>(_mm512_loadu_si512(at + v.last), v, 2), kOrOfThree);
  return _mm512_min_epu8(misses, _mm512_xor_si512(head, v.ctrlZ));
}

// 64 bytes a vector, two vectors a turn, tested into mask registers once for both.
template <bool kHigh>
[[gnu::target("avx512f,avx512bw")]] std::size_t FindMarkAvx512Of(const std::uint8_t* buffer,
                                                                 std::size_t lineStart,
                                                                 std::size_t from, std::size_t end,
                                                                 const LineMark& mark,
                                                                 const MarkProbes& p) {
  MarkVectors64 v;
  v.middle = p.offset[1];
  v.last = p.offset[2];
  for (std::size_t i = 0; i < 3; ++i) {
    v.orBits[i] = _mm512_set1_epi8(static_cast<char>(p.orBits[i]));
    v.equal[i] = _mm512_set1_epi8(static_cast<char>(p.equal[i] ^ p.high[i]));
    v.high[i] = _mm512_set1_epi8(static_cast<char>(p.high[i]));
  }
  v.ctrlZ = _mm512_set1_epi8(static_cast<char>(kCtrlZ));
  std::size_t at = from;
  std::size_t found = 0;
  for (; at + 128 + p.offset[2] <= end; at += 128) {
    const __m512i first = MarkOrCtrlZ64<kHigh>(buffer + at, v);
    const __m512i second = MarkOrCtrlZ64<kHigh>(buffer + at + 64, v);
    const __mmask64 low = _mm512_testn_epi8_mask(first, first);
    const __mmask64 high = _mm512_testn_epi8_mask(second, second);
    if (_kortestz_mask64_u8(low, high) != 0) continue;
    if (FirstFound<1>(buffer, lineStart, at, _cvtmask64_u64(low), mark, found) ||
        FirstFound<1>(buffer, lineStart, at + 64, _cvtmask64_u64(high), mark, found)) {
      return found;
    }
  }
  for (; at + 64 + p.offset[2] <= end; at += 64) {
    const __m512i misses = MarkOrCtrlZ64<kHigh>(buffer + at, v);
    const std::uint64_t bits = _cvtmask64_u64(_mm512_testn_epi8_mask(misses, misses));
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  // The rest, fewer than 64 bytes past the last whole turn: each load takes only the bytes
  // before `end` (the others read as 0 and are never touched), and a mark counts only where
  // all of it lies before `end`.
  const auto before = [end](std::size_t start) {
    const std::size_t count = start < end ? std::min<std::size_t>(end - start, 64) : 0;
    return count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  };
  for (; at < end; at += 64) {
    const __m512i head = _mm512_maskz_loadu_epi8(before(at), buffer + at);
    constexpr int kOrOfThree = 0xFE;  // vpternlog's truth table of a | b | c
    const __m512i misses = _mm512_ternarylogic_epi64(
        ProbeMisses64<kHigh>(head, v, 0),
        ProbeMisses64<kHigh>(_mm512_maskz_loadu_epi8(before(at + v.middle), buffer + at + v.middle),
                             v, 1),
        ProbeMisses64<kHigh>(_mm512_maskz_loadu_epi8(before(at + v.last), buffer + at + v.last), v,
                             2),
        kOrOfThree);
    const std::uint64_t bits =
        (_cvtmask64_u64(_mm512_testn_epi8_mask(misses, misses)) & before(at + v.last)) |
        _cvtmask64_u64(_mm512_cmpeq_epi8_mask(head, v.ctrlZ));
    if (bits != 0 && FirstFound<1>(buffer, lineStart, at, bits, mark, found)) return found;
  }
  return end;
}

[[gnu::target("avx512f,avx512bw")]] std::size_t FindMarkAvx512(const std::uint8_t* buffer,
                                                               std::size_t lineStart,
                                                               std::size_t from, std::size_t end,
                                                               const LineMark& mark) {
  const MarkProbes p = ProbesOf(mark);
  return ProbesTakeHighBytes(p) ? FindMarkAvx512Of<true>(buffer, lineStart, from, end, mark, p)
                                : FindMarkAvx512Of<false>(buffer, lineStart, from, end, mark, p);
}
#endif

using MarkSearch = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, std::size_t,
                                   const LineMark&);

#if defined(KELVORAN_MARK_SEARCH_AVX2)
// What the processor and the system give the wide searches: AVX2, and AVX-512 with its byte
// instructions, each with the registers the system saves (XCR0). Asked of the processor when
// a search first needs it, not at every start as the compiler's own test does, and in two
// questions (a processor with AVX answers leaf 7): under a hypervisor each question costs a
// trip out of the guest, some ten microseconds.
struct VectorSupport {
  bool avx2 = false;
  bool avx512bw = false;
};

VectorSupport AskVectorSupport() {
  constexpr unsigned kOsxsave = 1u << 27;
  constexpr unsigned kAvx = 1u << 28;
  constexpr unsigned kAvx2 = 1u << 5;
  constexpr unsigned kAvx512f = 1u << 16;
  constexpr unsigned kAvx512bw = 1u << 30;
  constexpr unsigned kSavesYmm = 0x06;  // XMM and YMM state
  constexpr unsigned kSavesZmm = 0xE6;  // and the opmask and ZMM state
  VectorSupport support;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  if ((c & kOsxsave) == 0 || (c & kAvx) == 0) return support;
  unsigned xcr0 = 0, high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  __cpuid_count(7, 0, a, b, c, d);
  support.avx2 = (xcr0 & kSavesYmm) == kSavesYmm && (b & kAvx2) != 0;
  support.avx512bw = support.avx2 && (xcr0 & kSavesZmm) == kSavesZmm && (b & kAvx512f) != 0 &&
                     (b & kAvx512bw) != 0;
  return support;
}

const VectorSupport& Vectors() {
  static const VectorSupport support = AskVectorSupport();
  return support;
}
#endif

// The search at `width`, or null when this build or this processor has none that wide.
MarkSearch MarkSearchAt(MarkSearchWidth width) {
  switch (width) {
    case MarkSearchWidth::kByte:
      return FindMarkBytewise;
    case MarkSearchWidth::kWord:
      return FindMarkWordwise;
    case MarkSearchWidth::kSse2:
#if defined(__SSE2__)
      return FindMarkSse2;
#else
      return nullptr;
#endif
    case MarkSearchWidth::kAvx2:
#if defined(KELVORAN_MARK_SEARCH_AVX2)
      return Vectors().avx2 ? FindMarkAvx2 : nullptr;
#else
      return nullptr;
#endif
    case MarkSearchWidth::kAvx512:
#if defined(KELVORAN_MARK_SEARCH_AVX2)
      return Vectors().avx512bw ? FindMarkAvx512 : nullptr;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

// The widest search the processor runs, once it has been asked for (a fact of the processor,
// the same for the whole process); null before.
MarkSearch widestMarkSearch = nullptr;

MarkSearch WidestMarkSearch() {
  if (widestMarkSearch == nullptr) {
    widestMarkSearch = FindMarkBytewise;
    for (MarkSearchWidth width : {MarkSearchWidth::kAvx512, MarkSearchWidth::kAvx2,
                                  MarkSearchWidth::kSse2, MarkSearchWidth::kWord}) {
      if (MarkSearch search = MarkSearchAt(width)) {
        widestMarkSearch = search;
        break;
      }
    }
  }
  return widestMarkSearch;
}

// The search for a block: the widest for a whole block, and for any block once it is known;
// until then one that needs no question of the processor for a shorter block (all of a small
// file), which the question would not repay.
MarkSearch MarkSearchFor(std::size_t blockBytes) {
  if (blockBytes >= kLineBlockSize || widestMarkSearch != nullptr) return WidestMarkSearch();
#if defined(__SSE2__)
  return FindMarkSse2;
#else
  return FindMarkWordwise;
#endif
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

void SkipUnmarkedLines(LineReader& reader, const LineMark& mark, LineTest test,
                       const void* context) {
  if (!reader.open || mark.length < 2 || mark.length > kLineMarkLength) return;
  const MarkSearch findMark = MarkSearchFor(reader.end);
  const std::uint8_t* buffer = reader.block.data();
  const std::size_t end = reader.end;
  std::size_t position = reader.position;  // the start of the first line not passed over
  while (position < end) {
    // The search knows the lines' starts from here on, and passes over a mark outside its
    // columns itself.
    const std::size_t found = findMark(buffer, position, position, end, mark);
    // Every line that ends before `found` holds neither a Ctrl-Z nor a mark in its columns,
    // and is passed over: the next line starts after the last line end before it (a LF after
    // a CR there would be a later line end). With nothing found, that is every line that ends
    // in the block, but for one that ends with a CR in its last byte: whether a LF follows is
    // in the next block.
    std::size_t lastEnd = 0;
    if (FindLastLineEnd(buffer, position, found, lastEnd)) {
      if (found == end && lastEnd + 1 == end && buffer[lastEnd] == kCarriageReturn) {
        if (FindLastLineEnd(buffer, position, lastEnd, lastEnd)) position = lastEnd + 1;
      } else {
        position = lastEnd + 1;
      }
    }
    if (found == end || buffer[found] == kCtrlZ) break;
    // The line that holds the mark in its columns: passed over only when it lies wholly in the
    // block and the test lets it pass.
    const std::size_t lineEnd = found + FindLineEnd(buffer + found, end - found);
    if (lineEnd >= end || buffer[lineEnd] == kCtrlZ ||
        (buffer[lineEnd] == kCarriageReturn && lineEnd + 1 >= end)) {
      break;
    }
    const std::string_view line(reinterpret_cast<const char*>(buffer + position),
                                std::min(lineEnd - position, LongText::capacity));
    if (test == nullptr || !test(line, context)) break;
    position = lineEnd + 1;
    if (buffer[lineEnd] == kCarriageReturn && buffer[position] == kLineFeed) ++position;
  }
  reader.position = static_cast<std::uint16_t>(position);
}

bool CanSearchMarksAt(MarkSearchWidth width) {
  return MarkSearchAt(width) != nullptr;
}

std::size_t FindLineMark(std::span<const std::uint8_t> bytes, std::size_t from,
                         const LineMark& mark, MarkSearchWidth width) {
  const MarkSearch search = MarkSearchAt(width);
  if (search == nullptr || mark.length < 2 || mark.length > kLineMarkLength) return bytes.size();
  from = std::min(from, bytes.size());
  return search(bytes.data(), from, from, bytes.size(), mark);
}

DosError CloseLines(LineReader& reader) {
  if (!reader.open) return kErrorFileNotOpen;
  reader.open = false;
  reader.position = 0;
  reader.end = 0;
  return CloseFile(reader.handle);
}

}  // namespace kelvoran
