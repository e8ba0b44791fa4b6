// The host's login sessions as systemd-logind holds them, asked through sd-login. Only user
// sessions that are online or active count; a session that is closing has ended for its user.
// The login name and the start of a session come from the state file logind keeps for it
// (this library version has no call for them), the name otherwise from the user database. A
// build without sd-login reads no sessions here and never chooses this source.
#include "platform/host/sessions.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#ifndef KELVORAN_HAVE_LOGIND
#define KELVORAN_HAVE_LOGIND 0
#endif

#if KELVORAN_HAVE_LOGIND
#include <systemd/sd-login.h>
#endif

namespace kelvoran::host {

bool LogindSupported() {
  return KELVORAN_HAVE_LOGIND != 0;
}

void ReadLogindSessionRecord(std::string_view text, std::string& user, std::time_t& start) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.starts_with("USER=") && line.size() > 5) {
      user = std::string(line.substr(5));
    } else if (line.starts_with("REALTIME=")) {
      const std::string_view digits = line.substr(9);
      if (digits.empty() || digits.size() > 19) continue;
      std::uint64_t micros = 0;
      bool number = true;
      for (char c : digits) {
        if (c < '0' || c > '9') {
          number = false;
          break;
        }
        micros = micros * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (number) start = static_cast<std::time_t>(micros / 1000000u);
    }
  }
}

std::array<std::uint8_t, 16> AddressOfRemoteHost(const std::string& host) {
  std::array<std::uint8_t, 16> address{};
  if (inet_pton(AF_INET, host.c_str(), address.data()) == 1) return address;
  if (inet_pton(AF_INET6, host.c_str(), address.data()) == 1) return address;
  return {};
}

#if KELVORAN_HAVE_LOGIND
namespace {

/// A string that sd-login allocated, freed when it goes.
struct OwnedText {
  char* text = nullptr;
  OwnedText() = default;
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { std::free(text); }
};

bool IsPlainSessionId(const char* id) {
  if (id == nullptr || *id == '\0') return false;
  for (const char* c = id; *c != '\0'; ++c) {
    const bool plain = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') ||
                       (*c >= 'A' && *c <= 'Z') || *c == '_' || *c == '-';
    if (!plain) return false;
  }
  return true;
}

/// The text of logind's state file of a session; empty when it cannot be read.
std::string SessionStateText(const char* id) {
  std::ifstream file(std::string("/run/systemd/sessions/") + id, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string UserNameOfId(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return {};
  }
  return found->pw_name;
}

std::optional<HostSession> SessionOfId(const char* id) {
  OwnedText sessionClass;
  if (sd_session_get_class(id, &sessionClass.text) < 0 || sessionClass.text == nullptr ||
      std::strcmp(sessionClass.text, "user") != 0) {
    return std::nullopt;
  }
  OwnedText state;
  if (sd_session_get_state(id, &state.text) < 0 || state.text == nullptr ||
      (std::strcmp(state.text, "online") != 0 && std::strcmp(state.text, "active") != 0)) {
    return std::nullopt;
  }
  uid_t uid = 0;
  if (sd_session_get_uid(id, &uid) < 0) return std::nullopt;

  HostSession session;
  OwnedText tty;
  if (sd_session_get_tty(id, &tty.text) >= 0 && tty.text != nullptr) {
    std::string_view name(tty.text);
    if (name.starts_with("/dev/")) name.remove_prefix(5);
    session.terminal = std::string(name);
  }
  if (sd_session_is_remote(id) > 0) {
    OwnedText host;
    if (sd_session_get_remote_host(id, &host.text) >= 0 && host.text != nullptr) {
      session.address = AddressOfRemoteHost(host.text);
    }
  }
  if (IsPlainSessionId(id))
    ReadLogindSessionRecord(SessionStateText(id), session.user, session.start);
  if (session.user.empty()) session.user = UserNameOfId(static_cast<std::uint32_t>(uid));
  if (session.user.empty()) return std::nullopt;
  return session;
}

}  // namespace

std::vector<HostSession> ReadLogindSessions() {
  char** ids = nullptr;
  const int count = sd_get_sessions(&ids);
  std::vector<HostSession> sessions;
  if (count < 0 || ids == nullptr) return sessions;
  for (int i = 0; i < count; ++i) {
    if (auto session = SessionOfId(ids[i])) sessions.push_back(std::move(*session));
    std::free(ids[i]);
  }
  std::free(ids);
  return sessions;
}

#else

std::vector<HostSession> ReadLogindSessions() {
  return {};
}

#endif

}  // namespace kelvoran::host
