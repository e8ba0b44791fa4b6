// One machine is one station: the rule by which the login sessions of every source (utmp,
// logind, the Samba server and its cluster) become the stations the file server lists, one
// connection each. A user's sessions from one remote address are one station, at the earliest
// of their login times; the sessions from the address of the workstation's own session are the
// workstation; each local terminal line is a station of its own, and so is each local session
// without a terminal. A station's description names its machine and, where they fit, its
// terminals ("from laptop.example.org (10.0.0.7): pts/1, pts/3"). A site file's
// `[[connection]]` tables never pass through here: each of them stays one station.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/sessions/host_session.h"

namespace kelvoran::host {

/// One station: the sessions of one user at one machine.
struct HostStation {
  /// The station as one session: the user (and user id) of its sessions, the machine's address
  /// (a local station: its terminal), the earliest login time of its sessions, and of the
  /// earliest of them its id and cluster node; the host name of the earliest that records one.
  HostSession session;
  /// The terminals of its sessions ("pts/1"), the earliest session's first, each once; a
  /// session without a terminal adds none.
  std::vector<std::string> terminals;
  /// Its sessions, as their places among the sessions given, the earliest first (of two that
  /// began at once, the first given).
  std::vector<std::size_t> members;
};

/// The stations of a list of sessions.
struct HostStations {
  /// In the order of the first session of each among the sessions given.
  std::vector<HostStation> stations;
  /// The workstation's station: the one that holds the own session; empty without one.
  std::optional<std::size_t> own;
};

/// Groups sessions into stations, one machine one station: two sessions are one station when
/// they have the same user (the name as the source holds it) and come from the same remote
/// address (or, with no address, from a machine of the same name: logind's remote host that is
/// no number); so the sessions from the own session's (`own`, a place among `sessions`) machine
/// are the workstation. A local session (no address, no machine's name) is a station of its
/// own, whatever its terminal, so that each terminal line and each local session without one
/// stays apart. `own` past the end is none.
HostStations OneStationPerMachine(std::span<const HostSession> sessions,
                                  std::optional<std::size_t> own);

/// The description of a station: its machine as SessionDescription words it ("from
/// laptop.example.org (10.0.0.7)", "tty1"); for a remote one then ": " and its terminals
/// joined by ", ", as many as fit whole in kMostDescriptionCharacters. Printable ASCII only, as
/// SessionDescription.
std::string StationDescription(const HostStation& station);

}  // namespace kelvoran::host
