// The line reader through which a lookup reads the station description file: it opens the
// file with an access-and-sharing byte of the caller's, reads it in blocks of 25,600 bytes and
// gives it line by line. A line ends at a CR (a LF right after it belongs to that line end), at
// a LF alone, or before a Ctrl-Z, which ends the file; a line yields at most its first 255
// characters. Each lookup owns its reader, block included, for the length of the lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/text.h"
#include "platform/dos.h"

namespace kelvoran {

/// Bytes asked for by every block read.
inline constexpr std::uint16_t kLineBlockSize = 25600;
/// The longest file name handed to the open; a longer one keeps its first 79 characters.
inline constexpr std::size_t kLineReaderNameLength = 79;

/// A reader of one open station file: its handle, the block in hand and the fast scan's map.
struct LineReader {
  std::uint16_t handle = 0;
  bool open = false;
  std::uint16_t position = 0;  ///< index of the next unread byte in the block
  std::uint16_t end = 0;       ///< number of valid bytes in the block
  alignas(64) std::array<std::uint8_t, kLineBlockSize> block;  ///< every byte read is written first
  /// The fast scan's map of the block's line ends: bit i of word w set when byte 64w + i is a
  /// CR, a LF or a Ctrl-Z, and the word after the block's last one 0; made when the scan first
  /// needs it after a block read.
  std::array<std::uint64_t, kLineBlockSize / 64 + 1> ends;
  bool endsMapped = false;
};

/// What a line read gave.
enum class LineStatus : std::uint8_t {
  kLine,        ///< a line was read
  kEndOfFile,   ///< no line: the file ends (its end, or a Ctrl-Z)
  kReadFailed,  ///< no line: a block read failed; the code is in `error`
};

/// Opens the named existing file for reading with `openMode` as access-and-sharing byte (the
/// name up to a NUL, at most 79 characters of it). Gives 0, or the system's error code with
/// the reader left closed.
DosError OpenLines(LineReader& reader, std::string_view name, std::uint8_t openMode);

/// Reads the next line into `line` (its first 255 characters). A block is read whenever the
/// one in hand is used up, also to see whether a LF follows a CR at its end; the end of the
/// file or a Ctrl-Z at the start of a line give kEndOfFile, a failed read kReadFailed with its
/// code in `error`. A reader that is not open gives kReadFailed with kErrorFileNotOpen.
LineStatus ReadLine(LineReader& reader, LongText& line, DosError& error);

/// Reads the next line exactly as ReadLine does, without copying it when it can: `view` is
/// the line in the block when the line and its end lie wholly in it (`line` is then left
/// alone), otherwise it views `line`, which ReadLine filled. The view is good until the next
/// operation on the reader.
LineStatus ReadLineView(LineReader& reader, LongText& line, std::string_view& view,
                        DosError& error);

/// A test of one line (its first 255 characters at most) with a context of the caller's.
using LineTest = bool (*)(std::string_view line, const void* context);

/// The fast scan: passes over lines as a run of ReadLine calls would, for as long as each line
/// lies wholly in the block in hand and is one to pass over: a line long enough to have the
/// 0-based `column` whose character there `skip` marks, or else one for which `test` (when not
/// null) gives true. Stops before the first other line, before a line that starts or ends at a
/// Ctrl-Z, and before one whose end (or the LF after its CR) needs a block read. Never reads;
/// does nothing on a reader that is not open. Gives the number of lines passed over.
std::size_t SkipLines(LineReader& reader, std::size_t column, const std::array<bool, 256>& skip,
                      LineTest test = nullptr, const void* context = nullptr);

/// A mark that every line a scan stops at holds: `length` (2 to 4) consecutive characters, the
/// i-th any byte b with (b | orBits[i]) == equal[i] (one byte, a letter in either case, or with
/// orBits 7Fh and equal FFh any byte from 80h), or when bit i of highBytes is set also any byte
/// from 80h (for a character that the case mapping makes from such bytes too), starting at one
/// of the 0-based columns firstColumn to lastColumn of the line. No orBits has the high bit, and
/// no byte of a mark is a CR, a LF or a Ctrl-Z.
struct LineMark {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 4> orBits{};
  std::array<std::uint8_t, 4> equal{};
  std::uint8_t firstColumn = 0;
  std::uint8_t lastColumn = 255;
  std::uint8_t highBytes = 0;
};

/// The greatest number of characters in a LineMark.
inline constexpr std::size_t kLineMarkLength = 4;

/// The fast scan by a mark: passes over lines as a run of ReadLine calls would, for as long as
/// each line lies wholly in the block in hand and is one to pass over: a line in which no
/// `mark` starts at one of its columns, which is passed over without being looked at, or one
/// for which `test` (when not null) gives true. Stops before the first other line, before a line
/// that starts or ends at a Ctrl-Z, and before one whose end (or the LF after its CR) needs a block
/// read. The block is searched for the mark and the Ctrl-Z as FindLineMark does, at the widest
/// width the processor runs; until a whole block has come, a shorter one is searched with SSE2
/// (or a word at a time without it), which needs no question of the processor. Never reads; does
/// nothing on a reader that is not open, or with a mark of fewer than 2 or more than 4 characters.
void SkipUnmarkedLines(LineReader& reader, const LineMark& mark, LineTest test = nullptr,
                       const void* context = nullptr);

/// The widths at which the search for a mark can run: a byte at a time, eight bytes in a
/// 64-bit word, and 16, 32 or 64 bytes in the vectors of SSE2, AVX2 or AVX-512.
enum class MarkSearchWidth : std::uint8_t { kByte, kWord, kSse2, kAvx2, kAvx512 };

/// Whether this build, on this processor, can search at `width`.
bool CanSearchMarksAt(MarkSearchWidth width);

/// The index of the first of `bytes`, from `from` on, that is a Ctrl-Z or where the whole `mark`
/// starts at one of its columns, with a line starting at `from`: a mark's column counts from
/// the last CR or LF before it, or from `from` when there is none after `from`. bytes.size()
/// when there is none, or when the search cannot run at `width`.
std::size_t FindLineMark(std::span<const std::uint8_t> bytes, std::size_t from,
                         const LineMark& mark, MarkSearchWidth width);

/// Closes an open reader; gives 0 or the system's error code, and the reader is closed either
/// way. A reader that is not open gives kErrorFileNotOpen.
DosError CloseLines(LineReader& reader);

}  // namespace kelvoran
