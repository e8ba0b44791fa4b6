// Every user's stations on this host, for the overview of who is logged on at more than one
// station: the host's login sessions (utmp, logind) or the Samba server's (in a cluster, every
// node's), each read whole within a bound, or the site file's own connections. A machine is
// one station of a user, however many logins it has; each way the sessions cannot be read is
// one line that names the cause. Also who may ask for a named user's report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"
#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/samba_source.h"
#include "platform/host/sessions/session_source.h"
#include "platform/logins.h"

namespace kelvoran::host {

/// The stations of host sessions (utmp, logind), by the one rule of every source
/// (OneStationPerMachine): a user's sessions from one remote machine are one station, at the
/// earliest of their starts, and each local session is a station of its own; a multiplexer's
/// pane is none. Each is described as the user's own report describes it (StationDescription).
std::vector<UserStation> StationsOfHostSessions(const std::vector<HostSession>& sessions);

/// The Samba source's stations as the overview's: each user's station as ChooseSambaStations
/// made it, with its description and cluster node.
std::vector<UserStation> StationsOfSamba(const std::vector<SambaStation>& stations);

/// The site file's own connections as the overview's stations: each connection of a user is a
/// station of its own, with no description.
std::vector<UserStation> StationsOfConnections(const std::vector<server::Connection>& connections);

/// The line of an overview that found more than kMostOverviewSessions sessions at `where`.
std::string OverviewTooManyLine(std::string_view where);

/// Every user's stations for the configuration: its sessions when it uses them, read by the
/// chosen source (ChooseSource, SourceInterface::everyStation) whole:
/// more than kMostOverviewSessions of the host's sessions, a missing or unreadable utmp file,
/// logind that cannot be asked, smbstatus that does not answer or a cluster that cannot
/// be seen whole are the failure), else the site file's connections. `samba` may replace the
/// Samba source's reading for tests (empty: run smbstatus).
std::vector<UserStation> ReadEveryHostStation(const HostConfig& config,
                                              EveryStationReading& reading,
                                              const SambaSource* samba = nullptr);

/// Whether the caller may have the report of `user` from the host's own sessions: root may,
/// and a user may have their own (the caller's user id is that of `user` by `userId`).
bool MayReadUserReport(std::uint32_t callerUid, std::optional<std::uint32_t> userId);

}  // namespace kelvoran::host
