// The trace's lines on standard error: written at once with one call each, so that they stay
// in order with everything else the process writes there; a run of equal lines (a keystroke
// wait testing the keyboard every millisecond) becomes one line and its count.
#include "platform/host/trace/trace.h"

#include <optional>
#include <string>

#include "platform/host/services/host_text.h"
#include "platform/host/terminal/writes.h"

namespace kelvoran::host {
namespace {

// One state serves every trace call: TraceLine compares each text with the last one and writes or
// counts it, and WriteRepeats turns the count into a line. A counted line has not reached standard
// error yet, so the count is lost unless a different line or EndTrace follows before the process
// ends.
struct TraceState {
  bool on = false;
  // Holds the bare text, without prefix or line feed, so that it compares directly with the next
  // text passed in.
  std::string last;
  // Counts only the repeats after the line already written: three equal calls leave 2 here.
  long repeats = 0;
};

TraceState& State() {
  // Built on first use, so a trace call does not depend on the order in which statics of different
  // files are set up.
  static TraceState state;
  return state;
}

void WriteError(const std::string& line) {
  WriteStandardError(line);
}

void WriteRepeats(TraceState& state) {
  // Callers may come here unconditionally; with nothing counted, nothing is written.
  if (state.repeats == 0) return;
  WriteError("kelvoran: trace: (the line above " + std::to_string(state.repeats) + " more time" +
             (state.repeats == 1 ? "" : "s") + ")\n");
  // Without this reset the same count would be written again before the next different line or at
  // EndTrace.
  state.repeats = 0;
}

}  // namespace

void StartTrace() {
  State().on = true;
}

bool Tracing() {
  return State().on;
}

void TraceLine(std::string_view text) {
  TraceState& state = State();
  if (!state.on) return;
  if (text == state.last) {
    ++state.repeats;
    return;
  }
  // The count speaks of "the line above", so it must go out before the new text. The calls A, A,
  // A, B write A, then "2 more times", then B.
  WriteRepeats(state);
  state.last = text;
  WriteError("kelvoran: trace: " + std::string(text) + "\n");
}

void EndTrace() {
  // Needs no test of the switch: the count grows only while the trace is on, so an untraced run
  // writes nothing here.
  WriteRepeats(State());
}

void TraceSessions(const LoadedSessions& loaded) {
  for (const std::string& line : loaded.traceLines) TraceLine(line);
}

}  // namespace kelvoran::host
