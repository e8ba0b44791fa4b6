// One machine is one station: the grouping of sessions into stations and their descriptions.
#include "platform/host/sessions/machine_stations.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "platform/host/sessions/sessions.h"

namespace kelvoran::host {
namespace {

bool HasAddress(const HostSession& session) {
  return session.address != std::array<std::uint8_t, 16>{};
}

/// A remote session: one with an address, or (logind's remote host that is no number) a
/// machine's name.
bool IsRemote(const HostSession& session) {
  return HasAddress(session) || !session.hostName.empty();
}

}  // namespace

HostStations OneStationPerMachine(std::span<const HostSession> sessions,
                                  std::optional<std::size_t> own) {
  // The own session's place, or one past the end for none.
  const std::size_t ownPlace = own && *own < sessions.size() ? *own : sessions.size();
  HostStations grouped;
  // The station of each user's remote machine, by its address or else by its name; local
  // sessions are never looked up here.
  std::map<std::tuple<std::string, std::array<std::uint8_t, 16>, std::string>, std::size_t>
      stationOf;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const HostSession& session = sessions[i];
    std::optional<std::size_t> place;
    if (IsRemote(session)) {
      const std::string name = HasAddress(session) ? std::string() : session.hostName;
      const auto [found, added] =
          stationOf.try_emplace({session.user, session.address, name}, grouped.stations.size());
      if (!added) place = found->second;
    }
    if (!place) {
      place = grouped.stations.size();
      grouped.stations.emplace_back();
    }
    grouped.stations[*place].members.push_back(i);
    if (i == ownPlace) grouped.own = place;
  }
  for (HostStation& station : grouped.stations) {
    std::stable_sort(station.members.begin(), station.members.end(),
                     [&sessions](std::size_t a, std::size_t b) {
                       return sessions[a].start < sessions[b].start;
                     });
    station.session = sessions[station.members.front()];
    for (std::size_t member : station.members) {
      const HostSession& session = sessions[member];
      if (station.session.hostName.empty()) station.session.hostName = session.hostName;
      if (!station.session.uid) station.session.uid = session.uid;
      if (!session.terminal.empty() && std::find(station.terminals.begin(), station.terminals.end(),
                                                 session.terminal) == station.terminals.end()) {
        station.terminals.push_back(session.terminal);
      }
    }
  }
  return grouped;
}

std::string StationDescription(const HostStation& station) {
  // In code page 437 already, as each terminal is made before it is added.
  std::string text = SessionDescription(station.session);
  if (!IsRemote(station.session)) return text;
  bool first = true;
  for (const std::string& terminal : station.terminals) {
    std::string longer = text + (first ? ": " : ", ") + PrintableDescription(terminal);
    if (longer.size() > kMostDescriptionCharacters) break;
    text = std::move(longer);
    first = false;
  }
  return text;
}

}  // namespace kelvoran::host
