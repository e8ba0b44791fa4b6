// A text file read with DOS file sharing: the open hands the system an explicit
// access-and-sharing byte, taken from the process-wide FileOpenMode at every open. The record
// holds four operation slots (open, in-out, flush, close) under an ordinary line-reading text
// layer with a pending error code that the caller takes after every operation.
#pragma once

#include <array>
#include <cstddef>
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

/// Pending code of a text operation on a record that was never set up (no open slot).
inline constexpr DosError kErrorFileNotAssigned = 102;
/// Pending code of an end-of-file test or line read on a file not open for input.
inline constexpr DosError kErrorFileNotOpenForInput = 104;
/// The longest name the record's name field holds (the NUL takes the 80th byte).
inline constexpr std::size_t kSharedNameLength = 79;

// The four slot operations and the record's set-up.

/// Prepares the record for `name`: handle FFFFh, mode closed, the record's own 128-byte buffer,
/// open slot SharedOpen, the name and a NUL in the name field. A name longer than 79 characters
/// keeps its first 79. The in-out, flush and close slots and the buffer position and end are
/// left alone.
void AssignSharedTextFile(SharedTextFile& file, std::string_view name);
/// Opens the named existing file with FileOpenMode as access-and-sharing byte. On failure gives
/// the system's error code and changes nothing; on success stores the handle, fills the in-out
/// (SharedReadBlock), flush (SharedFlushNothing) and close (SharedClose) slots, empties the
/// buffer and gives 0.
DosError SharedOpen(SharedTextFile& file);
/// Reads up to the buffer size into the buffer in use: position 0, end = bytes read (0 at the
/// end of the file). On failure gives the error code and leaves position and end alone.
DosError SharedReadBlock(SharedTextFile& file);
/// The flush slot of a file open for input: does nothing, gives 0.
DosError SharedFlushNothing(SharedTextFile& file);
/// Closes the handle and empties the buffer; gives 0 or the error code. The handle field keeps
/// its old value.
DosError SharedClose(SharedTextFile& file);

// The line-oriented text layer over the slots. The first failure of any of these stays pending
// in the record until TakeFileError takes it. Opening and closing act even while a code is
// pending, so that no handle is ever left open; a failure of theirs is then not recorded.

/// Hands the record a buffer of the caller's (after set-up, before the open): buffer and buffer
/// size refer to it, position and end are 0. The buffer must outlive the file's use of it.
void InstallTextBuffer(SharedTextFile& file, std::uint8_t* buffer, std::uint16_t size);
/// Opens for input: closes a file that is open first, sets the mode to input, empties the
/// buffer and calls the open slot. A failure becomes the pending code and the mode returns to
/// closed; a record never set up gets kErrorFileNotAssigned.
void ResetForInput(SharedTextFile& file);
/// True when the next character is a Ctrl-Z or the buffer is used up and a refill brings
/// nothing. A failed refill becomes the pending code and answers true; a file not open for input
/// gets kErrorFileNotOpenForInput and answers true. False, reading nothing, while a code is
/// pending.
bool AtEndOfFile(SharedTextFile& file);
/// Reads the next line: the characters up to, not including, the next CR, LF or Ctrl-Z, at most
/// 255 of them; then skips the rest of the line through its end: a LF, or a CR and a LF right
/// after it. A Ctrl-Z is left unread. Block ends are invisible; a failed refill becomes the pending
/// code. Empty, reading nothing, while a code is pending.
void ReadTextLine(SharedTextFile& file, LongText& line);
/// Reads the next line exactly as ReadTextLine does, without copying it when it can: the
/// result views the buffer in use when the line and its line end lie wholly in it (`line` is
/// then left alone), otherwise it views `line`, which ReadTextLine filled. The view is good
/// until the next operation on the file.
std::string_view ReadTextLineView(SharedTextFile& file, LongText& line);
/// A test of one line (its first 255 characters at most) with a context of the caller's.
using LineTest = bool (*)(std::string_view line, const void* context);
/// Passes over lines as a run of end-of-file tests and ReadTextLine calls would, for as long
/// as each line lies wholly in the buffer in use and is one to pass over: a line long enough
/// to have the 0-based `column` whose character there `skip` marks, or else one for which
/// `test` (when not null) gives true. Stops before the first other line, before a line that
/// starts or ends at a Ctrl-Z, and before one whose end (or the LF after its CR) needs a refill.
/// Never reads; does nothing while a code is pending or the file is not open for input. Gives
/// the number of lines passed over.
std::size_t SkipLinesByColumn(SharedTextFile& file, std::size_t column,
                              const std::array<bool, 256>& skip, LineTest test = nullptr,
                              const void* context = nullptr);
/// Closes a file that is open (a failed close slot becomes the pending code) and sets the mode
/// to closed; for a file that is not open only sets kErrorFileNotOpen pending.
void CloseTextFile(SharedTextFile& file);
/// Gives the pending code of the text layer (0 when none) and clears it.
DosError TakeFileError(SharedTextFile& file);

}  // namespace kelvoran
