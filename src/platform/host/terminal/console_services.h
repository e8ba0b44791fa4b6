// The host's own implementations of the console calls, as console.h declares them. The
// platform calls themselves (trace/traced_services.cpp) pass each call on to these, and write
// it on the trace when --trace is on.
#pragma once

#include <cstdint>

namespace kelvoran::host::untraced {

/// As kelvoran::KeyWaiting.
bool KeyWaiting();
/// As kelvoran::AwaitKey.
void AwaitKey();
/// As kelvoran::AwaitKeyForPasses; true when it ended with a key waiting (or no terminal),
/// false when its time was up.
bool AwaitKeyForPasses(std::int64_t passes);
/// As kelvoran::TakeKeyCode.
std::uint8_t TakeKeyCode();
/// As kelvoran::ClearScreen.
void ClearScreen();
/// As kelvoran::ShowBreakEcho.
void ShowBreakEcho();
/// As kelvoran::DelayMilliseconds.
void DelayMilliseconds(std::uint16_t ms);

}  // namespace kelvoran::host::untraced
