// The login PAM asks about: its values read and checked, the user's other stations picked out
// by the same address rule that makes the overview's stations, and the texts of a refusal.
#include "platform/host/sessions/pam_login.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "format/login_order.h"
#include "format/login_time.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/samba_sessions.h"
#include "platform/host/sessions/sessions.h"
#include "platform/server/bindery_name.h"

namespace kelvoran::host {
namespace {

bool PrintableName(std::string_view text) {
  return text.size() <= kMostPamNameBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

DateTime LoginOf(const UserStation& station) {
  const auto& b = station.loginTime;
  return DateTime{FullYear(b[0]), b[1], b[2], b[3], b[4], b[5], b[6]};
}

LoginKey KeyOf(const UserStation& station) {
  const DateTime t = LoginOf(station);
  return PackDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string Described(const UserStation& station) {
  return station.description.empty() ? "a station of its own" : station.description;
}

}  // namespace

bool ReadPamLogin(const EnvironmentLookup& lookup, PamLogin& login, std::string& fault) {
  const auto value = [&](const char* name) -> std::optional<std::string> {
    const char* text = lookup(name);
    if (text == nullptr) return std::nullopt;
    // Bounded before it is looked at: no value PAM gives is longer than a few hundred bytes.
    const std::string_view view(text, strnlen(text, kMostSambaUserBytes + 1));
    return std::string(view);
  };
  const std::optional<std::string> user = value("PAM_USER");
  if (!user) {
    fault = "PAM_USER is not set";
    return false;
  }
  if (!ValidSambaUser(*user)) {
    fault = "PAM_USER is no user name of 1 to 255 bytes without control characters ('" +
            QuotedValue(*user) + "')";
    return false;
  }
  login.user = *user;
  if (const auto service = value("PAM_SERVICE")) {
    if (!PrintableName(*service)) {
      fault = "PAM_SERVICE is no service name ('" + QuotedValue(*service) + "')";
      return false;
    }
    login.service = *service;
  }
  if (const auto tty = value("PAM_TTY")) {
    std::string_view name = *tty;
    if (name.starts_with("/dev/")) name.remove_prefix(5);
    if (!PrintableName(name) || name.find("..") != std::string_view::npos) {
      fault = "PAM_TTY is no terminal name ('" + QuotedValue(*tty) + "')";
      return false;
    }
    login.tty = std::string(name);
  }
  HostSession own;
  own.user = login.user;
  if (const auto rhost = value("PAM_RHOST"); rhost && !rhost->empty()) {
    SambaAddress address{};
    if (!ParseSambaAddress(*rhost, address)) {
      fault = "PAM_RHOST is no address ('" + QuotedValue(*rhost) +
              "'; sshd gives the address with UseDNS no)";
      return false;
    }
    login.rhost = *rhost;
    own.address = address;
  } else if (login.tty == "ssh" || login.tty.empty()) {
    fault = "a login with no remote address has no terminal line either";
    return false;
  } else {
    own.terminal = login.tty;
  }
  const server::Connection connection = ConnectionOfSession(own, 0, 0);
  login.station.user = connection.objectName;
  login.station.network = connection.network;
  login.station.node = connection.node;
  return true;
}

std::vector<UserStation> OtherStationsOfLogin(const PamLogin& login,
                                              const std::vector<UserStation>& stations) {
  std::vector<UserStation> others;
  for (const UserStation& station : stations) {
    if (station.user != login.station.user) continue;
    if (station.network == login.station.network && station.node == login.station.node) continue;
    others.push_back(station);
  }
  std::stable_sort(others.begin(), others.end(),
                   [](const UserStation& a, const UserStation& b) { return KeyOf(a) < KeyOf(b); });
  return others;
}

std::string PamRefusalText(const PamLogin& login, const std::vector<UserStation>& others,
                           const DateTime& now) {
  const std::size_t count = others.size();
  std::string text = "kelvoran: " + EscapedForMessage(login.user) + " is logged on at " +
                     std::to_string(count) + " other station" + (count == 1 ? "" : "s") + ":\n";
  for (const UserStation& station : others) {
    text += "  " + EscapedForMessage(Described(station)) + ", since " +
            std::string(LoginTimeText(LoginOf(station), now).View()) + "\n";
  }
  text += "This login is refused: log off the other station" + std::string(count == 1 ? "" : "s") +
          " first.\n";
  return text;
}

std::vector<std::string> PamAuditStations(const std::vector<UserStation>& others) {
  std::vector<std::string> named;
  for (const UserStation& station : others) {
    const DateTime t = LoginOf(station);
    char since[48];
    std::snprintf(since, sizeof since, " since %04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second});
    named.push_back((station.address.empty() ? Described(station) : station.address) + since);
  }
  return named;
}

}  // namespace kelvoran::host
