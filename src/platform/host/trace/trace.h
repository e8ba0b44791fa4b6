// The trace of the host platform (--trace): one line on standard error for every platform call
// the program makes, with its arguments, the host object it maps to and its result. Standard
// output and the exit status are not touched.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/sessions/sessions.h"

namespace kelvoran::host {

/// Turns the trace on for the rest of the process.
void StartTrace();
/// True once the trace is on.
bool Tracing();
/// Writes "kelvoran: trace: TEXT" and a line feed on standard error while the trace is on;
/// `text` must already be escaped (EscapedForMessage). A line equal to the one before is counted
/// instead of written again, and the count is written when a different line comes or the trace
/// ends.
void TraceLine(std::string_view text);
/// Writes the count of a repeated last line, if any (before the process ends).
void EndTrace();

/// Traces where the host's login sessions were read from and what they gave, in the source's
/// own lines (SourceInterface::traceLines).
void TraceSessions(const LoadedSessions& loaded);

}  // namespace kelvoran::host
