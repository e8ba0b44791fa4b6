// What the host's own login sources (utmp and logind) share: which of their sessions is the
// workstation's (the named user's latest, this process's logind session, the one on its
// controlling terminal, the login a multiplexer's pane was started from), the user the
// process runs as (`su`), the stations they make, and the words of their trace and --check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/session_source.h"
#include "platform/server/file_server.h"

namespace kelvoran::host {

/// Whether a utmp record's host field is one that a terminal multiplexer writes for a pane or a
/// window: tmux's "tmux(PID).%N", or screen's "HOST:S.N" (HOST the host field of the terminal
/// screen was started on, or ":pts/N" for one without).
bool IsMultiplexerPane(std::string_view host);
/// The login session a multiplexer's pane (`sessions[pane]`, a record with `multiplexer`) was
/// started from, where its record tells: a screen window's names the terminal it was started
/// on (":pts/N:S.M": the first login of the pane's user on pts/N, else a local session of the
/// pane's user on pts/N since the pane's start) or the address its login came from
/// ("10.0.0.7:S.M": a remote session of the pane's user from there, since the pane's start).
/// Such a made session is added to `sessions`. Empty for a tmux pane, whose record names only
/// its server, and for a pane started in another pane.
std::optional<std::size_t> LoginOfPane(std::vector<HostSession>& sessions, std::size_t pane);

/// The reading of the host's login sessions: the workstation's own session is the latest
/// session of the named user (`user`), else the session this process belongs to
/// (`processSession`), else the first one on its controlling terminal (in a multiplexer's
/// pane, the login the pane was started from: LoginOfPane, and `pane` is set to the pane's
/// host field). Panes are never stations. Run by another user than the own session's (`su`),
/// the workstation is that user's station at the own session's machine. The sessions become
/// stations by OneStationPerMachine.
SourceReading ReadingOfLogins(std::vector<HostSession> sessions, const SessionSource& source,
                              std::string& pane);
/// The line for standard error when this process's terminal is a multiplexer's pane whose
/// login cannot be known; `where` names the source ("systemd-logind", a quoted file).
std::string PaneNotLoggedInLine(const SessionSource& source, const std::string& pane,
                                const std::string& where);
/// The trace's line of a load of the host's login sessions from `where`: the connections, and
/// this terminal's (or this process's) session or why there is none.
std::string LoginTraceLine(const SessionSource& source, std::string_view where,
                           const server::FileServer& server);
/// --check's line of this process's controlling terminal.
CheckLine TerminalCheckLine(const SessionSource& source);

}  // namespace kelvoran::host
