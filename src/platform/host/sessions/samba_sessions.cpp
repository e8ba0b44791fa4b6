// The choice of the user's stations among a Samba server's sessions, their login times and
// descriptions, and the checks of the Samba hook's values on the command line.
#include "platform/host/sessions/samba_sessions.h"

#include "platform/common/dos_path.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/machine_stations.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <map>
#include <set>

namespace kelvoran::host {
namespace {

// Clients connect to this share for inter-process calls, not files, so it would say nothing useful
// in a station's description.
constexpr std::string_view kIpcShare = "IPC$";
/// The longest address text read: an IPv6 address (45 characters) with a zone ("%eth0") of an
/// interface name's 15 at most.
constexpr std::size_t kMostZone = 15;
constexpr std::size_t kMostAddressText = 45 + 1 + kMostZone;

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = platform::UpperAscii(c);
  return upper;
}

/// The address of a transport address "ipv4:ADDRESS:PORT" or "ipv6:ADDRESS:PORT".
bool TransportAddress(std::string_view text, SambaAddress& address) {
  if (!text.starts_with("ipv4:") && !text.starts_with("ipv6:")) return false;
  text.remove_prefix(5);
  // The last colon is the one before the port, as an IPv6 address has colons of its own:
  // "ipv6:fd00::7:52768" loses its five-character prefix and splits into "fd00::7" and "52768".
  // The port must be digits but its value is dropped.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
  const std::string_view port = text.substr(colon + 1);
  if (!AllDigits(port)) return false;
  return ParseSambaAddress(text.substr(0, colon), address);
}

// Reads the wall-clock time in the process's own time zone and drops the microseconds. A tm counts
// years from 1900 and months from 0, so December 2026 goes in as 126 and 11.
std::time_t EpochOfLocal(const SambaTime& time) {
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  // A leap second is held at 59, since mktime would carry 60 into the next minute.
  local.tm_sec = std::min(time.second, 59);
  local.tm_isdst = -1;  // the wall-clock time, whichever offset is in force then
  return std::mktime(&local);
}

/// EpochOfLocal of many times: mktime asks for the zone's file again at every call, so each local
/// hour's start is made once, and a time within it is that start and its minutes and seconds when
/// that is the time it names (it is not where the offset changes within the hour; mktime says
/// then).
class LocalEpochs {
 public:
  std::time_t Of(const SambaTime& time) {
    const int hourKey = ((time.year * 100 + time.month) * 100 + time.day) * 100 + time.hour;
    auto [at, fresh] = hours_.try_emplace(hourKey);
    if (fresh) {
      SambaTime start = time;
      start.minute = 0;
      start.second = 0;
      at->second = EpochOfLocal(start);
    }
    const std::time_t guess = at->second + time.minute * 60 + std::min(time.second, 59);
    std::tm back{};
    if (localtime_r(&guess, &back) != nullptr && back.tm_year == time.year - 1900 &&
        back.tm_mon == time.month - 1 && back.tm_mday == time.day && back.tm_hour == time.hour &&
        back.tm_min == time.minute && back.tm_sec == std::min(time.second, 59)) {
      return guess;
    }
    return EpochOfLocal(time);
  }

 private:
  std::map<int, std::time_t> hours_;
};

}  // namespace

// A colon in the text decides between IPv6 and IPv4. The result is built in a local value, so the
// caller's address is unchanged on failure.
bool ParseSambaAddress(std::string_view text, SambaAddress& address) {
  if (text.empty() || text.size() > kMostAddressText) return false;
  // inet_pton needs a terminating null, which a string_view does not promise.
  const std::string whole(text);
  SambaAddress read{};
  if (whole.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, whole.c_str(), read.data()) != 1) return false;
  } else {
    const std::size_t zone = whole.find('%');
    // A zone is an interface's name or number: 1 to 15 printable characters.
    if (zone != std::string::npos &&
        (zone + 1 == whole.size() || whole.size() - zone - 1 > kMostZone ||
         !std::all_of(whole.begin() + static_cast<std::ptrdiff_t>(zone) + 1, whole.end(),
                      [](char c) { return c > ' ' && c < 0x7F; }))) {
      return false;
    }
    // inet_pton takes no zone, so it is cut off first; without one, zone is npos and substr gives
    // the whole text.
    const std::string bare = whole.substr(0, zone);
    if (inet_pton(AF_INET6, bare.c_str(), read.data()) != 1) return false;
    const bool mapped =
        std::all_of(read.begin(), read.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
        read[10] == 0xFF && read[11] == 0xFF;
    if (mapped) read = SambaAddress{read[12], read[13], read[14], read[15]};
  }
  if (std::all_of(read.begin(), read.end(), [](std::uint8_t b) { return b == 0; })) return false;
  address = read;
  return true;
}

bool SambaSessionAddress(const SambaSession& session, SambaAddress& address) {
  return TransportAddress(session.hostname, address) ||
         ParseSambaAddress(session.remoteMachine, address);
}

bool SameSambaUser(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

std::optional<std::uint32_t> ClusterNodeOf(const SambaSession& session) {
  if (!session.vnn || *session.vnn == kSambaNoClusterNode) return std::nullopt;
  return session.vnn;
}

std::string SambaStationDescription(const SambaAddress& address,
                                    const std::vector<std::string>& shares,
                                    std::optional<std::uint32_t> node) {
  std::string text = "from " + SessionAddressText(address);
  if (node) text += " (node " + std::to_string(*node) + ")";
  std::map<std::string, std::string> byUpper;  // each share once, ordered by its upper case
  for (const std::string& share : shares) {
    if (SameSambaUser(share, kIpcShare)) continue;
    byUpper.emplace(UpperAscii(share), share);
  }
  bool first = true;
  for (const auto& [upper, share] : byUpper) {
    std::string longer = text + (first ? ": " : ", ") + share;
    if (DosLengthOfUtf8(longer) > kMostDescriptionCharacters) break;
    text = std::move(longer);
    first = false;
  }
  return PrintableDescription(text);
}

SambaStations ChooseSambaStations(const SambaStatus& status, const SambaQuery& query,
                                  const ProcessStartLookup& processStart, const SambaTime& now,
                                  const std::optional<SambaClusterPlace>& cluster) {
  std::map<std::string_view, std::vector<const SambaTcon*>> tconsOf;
  for (const SambaTcon& tcon : status.tcons) tconsOf[tcon.sessionId].push_back(&tcon);

  struct Member {
    const SambaSession* session;
    SambaTime since;
    SambaTime began;
  };
  // The user's sessions with an address, and each as a host session, for the one rule that
  // makes stations of sessions.
  std::vector<Member> all;
  std::vector<HostSession> asHost;
  LocalEpochs epochs;
  bool ownFound = false;
  for (const SambaSession& session : status.sessions) {
    SambaAddress address{};
    const bool users =
        query.uid ? session.uid == query.uid : SameSambaUser(session.username, query.user);
    if (!users || !SambaSessionAddress(session, address)) continue;
    // The start of its smbd process; a process of another cluster node is not in this node's
    // process table.
    const bool here = !cluster || ClusterNodeOf(session) == cluster->node;
    SambaTime start;
    const bool started = here && processStart && processStart(session.pid, start);
    SambaTime since = started ? start : now;
    const auto tcons = tconsOf.find(session.sessionId);
    if (tcons != tconsOf.end()) {
      since = (*std::min_element(tcons->second.begin(), tcons->second.end(),
                                 [](const SambaTcon* a, const SambaTcon* b) {
                                   return a->connectedAt < b->connectedAt;
                                 }))
                  ->connectedAt;
    }
    const SambaTime began = started ? start : since;
    all.push_back({&session, since, began});
    HostSession& host = asHost.emplace_back();
    host.user = query.user;
    host.address = address;
    host.start = epochs.Of(since);
    const bool ownProcess =
        !query.smbdPid ||
        (*query.smbdPid == session.pid && (!cluster || ClusterNodeOf(session) == cluster->node));
    if (address == query.station && ownProcess) ownFound = true;
  }

  SambaStations chosen;
  for (const HostStation& grouped : OneStationPerMachine(asHost, std::nullopt).stations) {
    std::vector<Member> members;
    for (std::size_t member : grouped.members) members.push_back(all[member]);
    // The earliest by the server's own wall-clock times.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.since < b.since; });
    const SambaAddress& address = grouped.session.address;
    SambaStation station;
    station.loginTime = members.front().since;
    const Member& first =
        *std::min_element(members.begin(), members.end(), [](const Member& a, const Member& b) {
          if (a.began != b.began) return a.began < b.began;
          if (a.session->pid != b.session->pid) return a.session->pid < b.session->pid;
          return a.session->sessionId < b.session->sessionId;
        });
    station.began = first.began;
    station.beganPid = first.session->pid;
    station.beganSessionId = first.session->sessionId;
    std::vector<std::string> shares;
    for (const Member& member : members) {
      station.sessions.push_back(*member.session);
      if (station.uid < 0 && member.session->uid && *member.session->uid >= 0) {
        station.uid = *member.session->uid;
      }
      if (const auto tcons = tconsOf.find(member.session->sessionId); tcons != tconsOf.end()) {
        for (const SambaTcon* tcon : tcons->second) shares.push_back(tcon->service);
      }
    }
    station.session.user = members.front().session->username;
    station.session.address = address;
    station.session.start = epochs.Of(station.loginTime);
    station.clusterNode = ClusterNodeOf(*members.front().session);
    station.session.clusterNode = station.clusterNode;
    station.description = SambaStationDescription(
        address, shares, cluster && cluster->describeNodes ? station.clusterNode : std::nullopt);
    chosen.stations.push_back(std::move(station));
  }
  std::stable_sort(chosen.stations.begin(), chosen.stations.end(),
                   [](const SambaStation& a, const SambaStation& b) {
                     if (a.loginTime != b.loginTime) return a.loginTime < b.loginTime;
                     return a.session.address < b.session.address;
                   });
  if (ownFound) {
    for (std::size_t i = 0; i < chosen.stations.size(); ++i) {
      if (chosen.stations[i].session.address == query.station) chosen.own = i;
    }
  }
  // One user, one name: the server finds a user's connections by the name as it holds it, so
  // every station carries the workstation's spelling (or the first station's).
  if (!chosen.stations.empty()) {
    const std::string name = chosen.stations[chosen.own.value_or(0)].session.user;
    for (SambaStation& station : chosen.stations) station.session.user = name;
  }
  return chosen;
}

std::string SambaCommandLineName(std::string_view name) {
  std::string written(name);
  for (char& c : written) {
    if (std::string_view("'\";$%`\r\n").find(c) != std::string_view::npos) c = '_';
  }
  return written;
}

bool CameBefore(const SambaStation& a, const SambaStation& b) {
  if (a.began != b.began) return a.began < b.began;
  if (a.beganPid != b.beganPid) return a.beganPid < b.beganPid;
  if (a.beganSessionId != b.beganSessionId) return a.beganSessionId < b.beganSessionId;
  return a.session.address < b.session.address;
}

bool ValidSambaUser(std::string_view user) {
  if (user.empty() || user.size() > kMostSambaUserBytes) return false;
  const bool asciiControl = std::any_of(user.begin(), user.end(), [](char c) {
    // Where char is signed, bytes from 80h up are negative and would count as below 20h, refusing
    // names with UTF-8 letters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  // The C1 controls (U+0080 to U+009F) in UTF-8: C2h followed by 80h to 9Fh.
  const auto c1 = std::adjacent_find(user.begin(), user.end(), [](char lead, char next) {
    const auto second = static_cast<unsigned char>(next);
    return static_cast<unsigned char>(lead) == 0xC2 && second >= 0x80 && second <= 0x9F;
  });
  return !asciiControl && c1 == user.end();
}

bool ParseSambaPid(std::string_view text, std::int32_t& pid) {
  // from_chars would accept a leading minus sign, so the digits are checked first.
  if (!AllDigits(text)) return false;
  std::int32_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 2147483648 does not fit and gives an error, while "0" parses but is below 1. pid is written
  // only after these checks.
  if (error != std::errc() || stop != text.data() + text.size() || value < 1) return false;
  pid = value;
  return true;
}

}  // namespace kelvoran::host
