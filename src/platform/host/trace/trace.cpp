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
  // The file once more, with every entry kept and whether its login process lives noted: the
  // check is asked once for each entry the reader keeps, in file order.
  std::vector<bool> lives;
  const std::vector<HostSession> all =
      ReadUtmpSessions(source.utmpPath, [&lives, &source](std::int32_t pid) {
        lives.push_back(LoginProcessLives(source.processExists, pid));
        return true;
      });
  for (std::size_t i = 0; i < all.size(); ++i) {
    const HostSession& session = all[i];
    const bool counts = i < lives.size() && lives[i];
    TraceLine("session of \"" + EscapedForMessage(session.user) + "\" on \"" +
              EscapedForMessage(session.terminal) + "\" -> " +
              (counts ? "counts" : "does not count: its login process has gone"));
  }
}

}  // namespace kelvoran::host
