// The trace's lines on standard error: written at once with one call each, so that they stay
// in order with everything else the process writes there; a run of equal lines (a keystroke
// wait testing the keyboard every millisecond) becomes one line and its count.
#include "platform/host/trace.h"

#include <string>
#include <vector>

#include "platform/host/host_text.h"
#include "platform/host/report_output.h"

namespace kelvoran::host {
namespace {

struct TraceState {
  bool on = false;
  std::string last;
  long repeats = 0;
};

TraceState& State() {
  static TraceState state;
  return state;
}

void WriteError(const std::string& line) {
  WriteStandardError(line);
}

void WriteRepeats(TraceState& state) {
  if (state.repeats == 0) return;
  WriteError("kelvoran: trace: (the line above " + std::to_string(state.repeats) + " more time" +
             (state.repeats == 1 ? "" : "s") + ")\n");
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
  WriteRepeats(state);
  state.last = text;
  WriteError("kelvoran: trace: " + std::string(text) + "\n");
}

void EndTrace() {
  WriteRepeats(State());
}

void TraceSessions(const SessionSource& source, const server::FileServer& server) {
  if (!Tracing()) return;
  std::string line = "sessions [";
  line += source.kind == SessionKind::kLogind
              ? std::string("systemd-logind")
              : "utmp file \"" + EscapedForMessage(UtmpFileOf(source.utmpPath)) + "\"";
  line += "] -> " + std::to_string(server.connections.size()) + " connection" +
          (server.connections.size() == 1 ? "" : "s") + "; ";
  if (source.controllingTerminal.empty()) {
    line += "no controlling terminal, so no session is this workstation";
  } else if (server.state == server::ShellState::kLoggedIn) {
    line += "this terminal " + EscapedForMessage(source.controllingTerminal) + " is connection " +
            std::to_string(server.ownConnection);
  } else {
    line += "no session is on this terminal, " + EscapedForMessage(source.controllingTerminal);
  }
  TraceLine(line);
  if (source.kind != SessionKind::kUtmp) return;
  // The file once more, with every process taken as alive: the entries that are only there
  // are the ones whose login process has gone.
  const std::vector<HostSession> counted = ReadUtmpSessions(source.utmpPath, source.processExists);
  const std::vector<HostSession> all =
      ReadUtmpSessions(source.utmpPath, [](std::int32_t) { return true; });
  std::size_t next = 0;
  for (const HostSession& session : all) {
    const bool counts = next < counted.size() && counted[next].user == session.user &&
                        counted[next].terminal == session.terminal &&
                        counted[next].start == session.start;
    if (counts) ++next;
    TraceLine("session of \"" + EscapedForMessage(session.user) + "\" on \"" +
              EscapedForMessage(session.terminal) + "\" -> " +
              (counts ? "counts" : "does not count: its login process has gone"));
  }
}

}  // namespace kelvoran::host
