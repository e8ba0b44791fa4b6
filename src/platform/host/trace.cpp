// The trace's lines on standard error: written at once with one call each, so that they stay
// in order with everything else the process writes there; a run of equal lines (a keystroke
// wait testing the keyboard every millisecond) becomes one line and its count.
#include "platform/host/trace.h"

#include <paths.h>
#include <unistd.h>
#include <utmpx.h>

#include <cerrno>
#include <cstdio>
#include <vector>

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
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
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
  const std::string utmp = source.utmpPath.empty() ? std::string(_PATH_UTMPX) : source.utmpPath;
  std::string line = "sessions [";
  line += source.kind == SessionKind::kLogind ? std::string("systemd-logind")
                                              : "utmp file \"" + EscapedBytes(utmp) + "\"";
  line += "] -> " + std::to_string(server.connections.size()) + " connection" +
          (server.connections.size() == 1 ? "" : "s") + "; ";
  if (source.controllingTerminal.empty()) {
    line += "no controlling terminal, so no session is this workstation";
  } else if (server.state == server::ShellState::kLoggedIn) {
    line += "this terminal " + EscapedBytes(source.controllingTerminal) + " is connection " +
            std::to_string(server.ownConnection);
  } else {
    line += "no session is on this terminal, " + EscapedBytes(source.controllingTerminal);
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
    TraceLine("session of \"" + EscapedBytes(session.user) + "\" on \"" +
              EscapedBytes(session.terminal) + "\" -> " +
              (counts ? "counts" : "does not count: its login process has gone"));
  }
}

std::string EscapedBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The length of a well-formed UTF-8 sequence starting here, 0 for none.
    std::size_t length = 0;
    if (byte >= 0x20 && byte < 0x7F) {
      length = 1;
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      if (i + length > bytes.size()) length = 0;
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) length = 0;
      }
      const auto second = length > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) ||
          (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second >= 0x90)) {
        length = 0;  // overlong, a surrogate or beyond U+10FFFF
      }
      if (byte == 0xC2 && second < 0xA0) length = 0;  // a C1 control
    }
    if (length == 0) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      text += code;
      ++i;
      continue;
    }
    text.append(bytes.substr(i, length));
    i += length;
  }
  return text;
}

}  // namespace kelvoran::host
