// Every user's stations on this host: the chosen source read whole within its bound, its
// sessions made stations of their users, and each failure one line.
#include "platform/host/sessions/every_station.h"

#include <ctime>
#include <map>
#include <tuple>
#include <utility>

#include "platform/host/services/host_text.h"
#include "platform/host/sessions/sessions.h"

namespace kelvoran::host {
namespace {

std::string TooManyLine(std::string_view where) {
  return "kelvoran: " + std::string(where) + " lists more than " +
         std::to_string(kMostOverviewSessions) + " login sessions; an overview reads at most " +
         std::to_string(kMostOverviewSessions);
}

// The overview's station of a connection made from a session or a site file's table.
UserStation StationOfConnection(const server::Connection& connection) {
  UserStation station;
  station.user = connection.objectName;
  station.network = connection.network;
  station.node = connection.node;
  station.loginTime = connection.loginTime;
  return station;
}

}  // namespace

std::vector<UserStation> StationsOfHostSessions(const std::vector<HostSession>& sessions) {
  // A user's machine is the address its connections carry: one station for all of them, at
  // its earliest login.
  using Key = std::tuple<std::string, std::array<std::uint8_t, 4>, std::array<std::uint8_t, 6>>;
  std::map<Key, std::pair<server::Connection, const HostSession*>> byMachine;
  for (const HostSession& session : sessions) {
    const server::Connection connection = ConnectionOfSession(session, 0, 0);
    const Key key{connection.objectName, connection.network, connection.node};
    auto [kept, added] = byMachine.try_emplace(key, connection, &session);
    if (!added && session.start < kept->second.second->start) kept->second = {connection, &session};
  }
  std::vector<UserStation> stations;
  stations.reserve(byMachine.size());
  for (const auto& [key, kept] : byMachine) {
    UserStation& station = stations.emplace_back(StationOfConnection(kept.first));
    station.description = SessionDescription(*kept.second);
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
  const SessionKind kind = ChooseHostSessionKind(choice).kind;
  if (kind == SessionKind::kSamba) {
    SambaSource source = samba != nullptr ? *samba : HostSessionSource(choice).samba;
    source.everyUser = true;
    reading.where = "the Samba server's sessions (smbstatus)";
    SambaReading read = ReadSambaSessions(source);
    reading.notes = std::move(read.notes);
    reading.sessions = read.sessionCount;
    if (!read.failure.empty()) {
      reading.failure = std::move(read.failure);
    } else if (!read.clusterFailure.empty()) {
      reading.failure = std::move(read.clusterFailure);
    }
    if (!reading.failure.empty()) return {};
    return StationsOfSamba(read.stations);
  }
  std::vector<HostSession> sessions;
  if (kind == SessionKind::kLogind) {
    reading.where = "systemd-logind's sessions";
    LogindReading logind = ReadLogindSessions({}, kMostOverviewSessions + 1);
    if (!logind.failure.empty()) {
      reading.failure = std::move(logind.failure);
      return {};
    }
    sessions = std::move(logind.sessions);
    if (sessions.size() > kMostOverviewSessions) reading.failure = TooManyLine("systemd-logind");
  } else {
    const std::string file = UtmpFileOf(choice.utmpPath);
    reading.where = "the utmp file \"" + EscapedForMessage(file) + "\"";
    if (const std::string problem = UtmpFileProblem(file); !problem.empty()) {
      reading.failure = "kelvoran: the sessions cannot be read: the utmp file " +
                        QuotedValue(file) + " " + problem;
      return {};
    }
    sessions = ReadUtmpSessions(file, {}, {}, kMostOverviewSessions + 1);
    if (sessions.size() > kMostOverviewSessions)
      reading.failure = TooManyLine("the utmp file " + QuotedValue(file));
  }
  if (!reading.failure.empty()) return {};
  reading.sessions = sessions.size();
  return StationsOfHostSessions(sessions);
}

bool MayReadUserReport(std::uint32_t callerUid, std::optional<std::uint32_t> userId) {
  return callerUid == 0 || (userId && *userId == callerUid);
}

}  // namespace kelvoran::host
