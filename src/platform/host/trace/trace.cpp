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

namespace {

/// The Samba source's load: what smbstatus was asked and answered, in a cluster what CTDB
/// answered, and each station with its sessions' smbd processes (NODE:PID in a cluster).
void TraceSambaSessions(const server::FileServer& server, const LoadedSessions& loaded) {
  const SambaReading& reading = loaded.samba;
  std::string line = "sessions [smbstatus \"" + EscapedForMessage(reading.command.program) + "\"";
  if (!reading.command.smbConf.empty()) {
    line += " --configfile=\"" + EscapedForMessage(reading.command.smbConf) + "\"";
  }
  line += "] -> ";
  if (!reading.failure.empty()) {
    TraceLine(line + "no answer: " + reading.failure);
    return;
  }
  line += std::to_string(reading.sessionCount) + " session" +
          (reading.sessionCount == 1 ? "" : "s") + ", " +
          std::to_string(server.connections.size()) + " connection" +
          (server.connections.size() == 1 ? "" : "s") + "; ";
  line += server.state == server::ShellState::kLoggedIn
              ? "the workstation is connection " + std::to_string(server.ownConnection)
              : std::string("no station is the workstation");
  TraceLine(line);
  if (reading.cluster) {
    TraceLine("cluster [ctdb \"" + EscapedForMessage(reading.ctdbCommand.program) +
              "\" -X nodestatus all, CTDB_SOCKET=\"" +
              EscapedForMessage(reading.ctdbCommand.socket) + "\"] -> this is node " +
              std::to_string(reading.cluster->thisNode) + " of " +
              std::to_string(reading.cluster->nodeCount));
  }
  for (std::size_t i = 0; i < reading.stations.size() && i < server.connections.size(); ++i) {
    const SambaStation& station = reading.stations[i];
    std::string processes;
    for (const SambaSession& session : station.sessions) {
      processes += processes.empty() ? "" : ", ";
      if (const std::optional<std::uint32_t> node = ClusterNodeOf(session)) {
        processes += std::to_string(*node) + ":";
      }
      processes += std::to_string(session.pid);
    }
    TraceLine("station \"" + EscapedForMessage(station.description) + "\" -> connection " +
              std::to_string(server.connections[i].number) + ", " +
              std::to_string(station.sessions.size()) + " session" +
              (station.sessions.size() == 1 ? "" : "s") + " (smbd " + processes + ")");
  }
}

}  // namespace

void TraceSessions(const SessionSource& source, const server::FileServer& server,
                   const LoadedSessions& loaded) {
  if (!Tracing()) return;
  if (source.kind == SessionKind::kSamba) {
    TraceSambaSessions(server, loaded);
    return;
  }
  std::string line = "sessions [";
  line += source.kind == SessionKind::kLogind
              ? std::string("systemd-logind")
              : "utmp file \"" + EscapedForMessage(UtmpFileOf(source.utmpPath)) + "\"";
  line += "] -> " + std::to_string(server.connections.size()) + " connection" +
          (server.connections.size() == 1 ? "" : "s") + "; ";
  // Whether a session is the workstation's comes first: logind finds the process's own session
  // by its control group when there is no terminal.
  const std::string own = std::to_string(server.ownConnection);
  if (server.state == server::ShellState::kLoggedIn && !source.controllingTerminal.empty()) {
    line +=
        "this terminal " + EscapedForMessage(source.controllingTerminal) + " is connection " + own;
  } else if (server.state == server::ShellState::kLoggedIn) {
    line += "this process's login session " + EscapedForMessage(source.processSession) +
            " is connection " + own;
  } else if (source.controllingTerminal.empty()) {
    line += "no controlling terminal, so no session is this workstation";
  } else {
    line += "no session is on this terminal, " + EscapedForMessage(source.controllingTerminal);
  }
  TraceLine(line);
  if (source.kind != SessionKind::kUtmp) return;
  for (const UtmpEntrySeen& entry : loaded.entriesSeen) {
    TraceLine("session of \"" + EscapedForMessage(entry.user) + "\" on \"" +
              EscapedForMessage(entry.terminal) + "\" -> " +
              (entry.lives ? "counts" : "does not count: its login process has gone"));
  }
  if (loaded.entriesNotKept != 0) {
    TraceLine("(" + std::to_string(loaded.entriesNotKept) + " more entries of the file)");
  }
}

}  // namespace kelvoran::host
