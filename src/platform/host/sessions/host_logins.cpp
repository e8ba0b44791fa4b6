// What the host's own login sources share: the workstation's session among theirs, the login
// of a multiplexer's pane, the user the process runs as, the stations they make, and the words
// of their trace and --check.
#include "platform/host/sessions/host_logins.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "format/text_helpers.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/logind_source.h"
#include "platform/host/sessions/machine_stations.h"

namespace kelvoran::host {
namespace {

/// A station in the words of the system log's line: its address and its login time.
std::string AuditStationOf(const HostSession& session) {
  std::tm local{};
  const std::time_t start = session.start;
  if (localtime_r(&start, &local) == nullptr) local = std::tm{};
  char since[64] = {};
  std::strftime(since, sizeof since, " since %Y-%m-%d %H:%M:%S", &local);
  return SessionAddressText(session.address) + since;
}

}  // namespace

SourceReading ReadingOfLogins(std::vector<HostSession> sessions, const SessionSource& source,
                              std::string& pane) {
  std::optional<std::size_t> own;
  if (source.user) {
    // As from a station of the named user's: the latest of their logins (never a pane).
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const HostSession& session = sessions[i];
      if (session.user != *source.user || !session.multiplexer.empty()) continue;
      if (!own || session.start >= sessions[*own].start) own = i;
    }
  }
  // The session this process belongs to, and only then the one on its terminal.
  const auto ownBy = [&sessions, &own](auto&& isOwn) {
    if (own) return;
    const auto found = std::find_if(sessions.begin(), sessions.end(), isOwn);
    if (found != sessions.end()) own = static_cast<std::size_t>(found - sessions.begin());
  };
  if (!source.user && !source.processSession.empty())
    ownBy([&](const HostSession& s) { return s.id == source.processSession; });
  if (!source.user && !source.controllingTerminal.empty())
    ownBy([&](const HostSession& s) { return s.terminal == source.controllingTerminal; });
  pane.clear();
  if (own && !sessions[*own].multiplexer.empty()) {
    pane = sessions[*own].multiplexer;
    own = LoginOfPane(sessions, *own);
  }
  // A pane is no login: it is never a station, and its login is the workstation.
  std::vector<HostSession> logins;
  std::optional<std::size_t> ownLogin;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (!sessions[i].multiplexer.empty()) continue;
    if (own && *own == i) ownLogin = logins.size();
    logins.push_back(std::move(sessions[i]));
  }
  // The workstation is the user's whom the process runs as, at its own session's machine.
  if (ownLogin && !source.processUser.empty()) {
    const HostSession& login = logins[*ownLogin];
    const bool sameUser = login.uid && source.processUid ? *login.uid == *source.processUid
                                                         : login.user == source.processUser;
    if (!sameUser) {
      HostSession mine = login;
      mine.id.clear();
      mine.user = source.processUser;
      mine.uid = source.processUid;
      ownLogin = logins.size();
      logins.push_back(std::move(mine));
    }
  }
  const HostStations grouped = OneStationPerMachine(logins, ownLogin);
  SourceReading reading;
  for (const HostStation& station : grouped.stations)
    reading.rows.push_back({station.session, StationDescription(station), station.terminals});
  reading.own = grouped.own;
  for (std::size_t i = 0; i < reading.rows.size(); ++i) {
    if (reading.own && i == *reading.own)
      reading.auditUser = reading.rows[i].session.user;
    else
      reading.auditStations.push_back(AuditStationOf(reading.rows[i].session));
  }
  return reading;
}

std::string PaneNotLoggedInLine(const SessionSource& source, const std::string& pane,
                                const std::string& where) {
  return "kelvoran: /dev/" + QuotedValue(source.controllingTerminal) +
         " is a terminal multiplexer's pane (" + QuotedValue(PrintableDescriptionUtf8(pane)) +
         "), and the login it was started from cannot be known (" + where + ")";
}

std::string LoginTraceLine(const SessionSource& source, std::string_view where,
                           const server::FileServer& server) {
  std::string line = "sessions [" + std::string(where) + "] -> " +
                     std::to_string(server.connections.size()) + " connection" +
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
  return line;
}

CheckLine TerminalCheckLine(const SessionSource& source) {
  return {source.controllingTerminal.empty()
              ? std::string("this terminal: none")
              : "this terminal: " + EscapedForMessage(source.controllingTerminal)};
}

bool IsMultiplexerPane(std::string_view host) {
  // tmux: "tmux(" the server's process id ").%" the pane's number.
  constexpr std::string_view kTmux = "tmux(";
  if (host.starts_with(kTmux)) {
    const std::string_view rest = host.substr(kTmux.size());
    const std::size_t close = rest.find(").%");
    if (close != std::string_view::npos && AllDigits(rest.substr(0, close)) &&
        AllDigits(rest.substr(close + 3))) {
      return true;
    }
  }
  // screen: the host field of the terminal it was started on, ":S." and the window's number.
  const std::size_t window = host.rfind(":S.");
  return window != std::string_view::npos && AllDigits(host.substr(window + 3));
}

std::optional<std::size_t> LoginOfPane(std::vector<HostSession>& sessions, std::size_t pane) {
  const std::string host = sessions[pane].multiplexer;
  const std::size_t window = host.rfind(":S.");
  if (window == std::string::npos || host.starts_with("tmux(")) return std::nullopt;
  const std::string started = host.substr(0, window);
  if (started.empty() || IsMultiplexerPane(started)) return std::nullopt;
  HostSession login;
  login.user = sessions[pane].user;
  login.uid = sessions[pane].uid;
  login.start = sessions[pane].start;
  if (started.starts_with(':')) {
    // The terminal screen was started on, whose own record screen takes away while it runs.
    const std::string terminal = started.substr(1);
    if (!terminal.starts_with("pts/") && !terminal.starts_with("tty")) return std::nullopt;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const HostSession& session = sessions[i];
      if (session.multiplexer.empty() && session.terminal == terminal &&
          session.user == login.user && IsLocalAddress(session.address)) {
        return i;
      }
    }
    login.terminal = terminal;
  } else {
    // The host field of a remote login: its address, or the name of its machine.
    login.address = AddressOfRemoteHost(started);
    if (IsLocalAddress(login.address)) login.hostName = started;
  }
  sessions.push_back(std::move(login));
  return sessions.size() - 1;
}

}  // namespace kelvoran::host
