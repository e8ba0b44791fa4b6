// Every user's stations on this host: the chosen source read whole within its bound (each
// source's everyStation), its sessions made stations of their users, and each failure one
// line.
#include "platform/host/sessions/every_station.h"

#include <ctime>
#include <utility>

#include "platform/host/services/host_text.h"
#include "platform/host/sessions/machine_stations.h"
#include "platform/host/sessions/server_time.h"
#include "platform/host/sessions/sessions.h"

namespace kelvoran::host {

std::string OverviewTooManyLine(std::string_view where) {
  return "kelvoran: " + std::string(where) + " lists more than " +
         std::to_string(kMostOverviewSessions) + " login sessions; an overview reads at most " +
         std::to_string(kMostOverviewSessions);
}

namespace {

// The overview's station of a connection made from a session or a site file's table.
UserStation StationOfConnection(const server::Connection& connection) {
  UserStation station;
  station.user = connection.objectName;
  station.loginName = connection.loginName;
  station.network = connection.network;
  station.node = connection.node;
  station.loginTime = connection.loginTime;
  return station;
}

}  // namespace

std::vector<UserStation> StationsOfHostSessions(const std::vector<HostSession>& sessions) {
  // A multiplexer's pane is no login; the others become stations by the one rule.
  std::vector<HostSession> logins;
  logins.reserve(sessions.size());
  for (const HostSession& session : sessions) {
    if (session.multiplexer.empty()) logins.push_back(session);
  }
  const HostStations grouped = OneStationPerMachine(logins, std::nullopt);
  std::vector<UserStation> stations;
  stations.reserve(grouped.stations.size());
  for (const HostStation& machine : grouped.stations) {
    UserStation& station =
        stations.emplace_back(StationOfConnection(ConnectionOfSession(machine.session, 0, 0)));
    station.description = StationDescription(machine);
    station.address = SessionAddressText(machine.session.address);
    station.host = PrintableDescriptionUtf8(machine.session.hostName);
    for (const std::string& terminal : machine.terminals)
      station.terminals.push_back(PrintableDescriptionUtf8(terminal));
    station.loginAt = Rfc3339LocalTime(machine.session.start);
  }
  return stations;
}

std::vector<UserStation> StationsOfSamba(const std::vector<SambaStation>& sambaStations) {
  std::vector<UserStation> stations;
  stations.reserve(sambaStations.size());
  for (const SambaStation& samba : sambaStations) {
    UserStation& station =
        stations.emplace_back(StationOfConnection(ConnectionOfSession(samba.session, 0, 0)));
    station.description = samba.description;
    station.clusterNode = samba.clusterNode;
    station.address = SessionAddressText(samba.session.address);
    station.loginAt = Rfc3339LocalTime(samba.session.start);
  }
  return stations;
}

std::vector<UserStation> StationsOfConnections(const std::vector<server::Connection>& connections) {
  std::vector<UserStation> stations;
  for (const server::Connection& connection : connections) {
    if (connection.objectType == kObjectTypeUser)
      stations.push_back(StationOfConnection(connection));
  }
  return stations;
}

std::vector<UserStation> ReadEveryHostStation(const HostConfig& config,
                                              EveryStationReading& reading,
                                              const SambaSource* samba) {
  const SessionsChoice& choice = config.sessions;
  if (!choice.use) {
    reading.where = "the site file's connections";
    reading.sessions = config.server.connections.size();
    return StationsOfConnections(config.server.connections);
  }
  SessionSource source = SourceOfChoice(choice);
  if (samba != nullptr && source.kind == SessionKind::kSamba) source.samba = *samba;
  return SourceOfKind(source.kind).everyStation(source, reading);
}

bool MayReadUserReport(std::uint32_t callerUid, std::optional<std::uint32_t> userId) {
  return callerUid == 0 || (userId && *userId == callerUid);
}

}  // namespace kelvoran::host
