// Keyboard, display and timer: the console services under the keystroke wait. Declarations
// only; the host uses the controlling terminal, the simulated world a scripted keyboard, a
// recorded display and a virtual clock.
#pragma once

#include <cstdint>

namespace kelvoran {

/// The key code that the break key (Ctrl-Break, Ctrl-C) delivers.
inline constexpr std::uint8_t kBreakKeyCode = 0x03;

/// True when a key code is waiting (a held second code of a two-code key counts, and so does
/// the break key); takes nothing.
bool KeyWaiting();
/// Returns when a key code is waiting (KeyWaiting would give true) or when there is no
/// keyboard any more, and costs nothing while it waits; it may also return early (after a
/// signal), so the caller tests KeyWaiting again. Takes nothing.
void AwaitKey();
/// The passes of a timed keystroke wait: up to `passes` of them (at least one), each a delay of
/// about 1/900 s, ending after the first pass at whose end a key code is waiting (KeyWaiting
/// would give true); after the last pass the keyboard is not looked at. The same as
/// `DelayMilliseconds(1)` and `KeyWaiting()` in turn, without a wake-up between the passes.
/// Takes nothing.
void AwaitKeyForPasses(std::int64_t passes);
/// Takes one key code, waiting for a key press when none is there. A key without a character
/// delivers 0 first; its scan code is held and is the next code taken.
std::uint8_t TakeKeyCode();
/// Clears the display and puts the cursor at its top left corner. Writes nothing to standard
/// output.
void ClearScreen();
/// Shows the break echo (a caret, the letter C and a line end) on the display.
void ShowBreakEcho();
/// Returns after about `ms` milliseconds; 0 returns at once.
void DelayMilliseconds(std::uint16_t ms);

}  // namespace kelvoran
