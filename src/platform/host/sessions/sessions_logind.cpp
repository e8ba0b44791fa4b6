// The host's login sessions as systemd-logind holds them, asked through sd-login. Only user
// sessions that are online or active count, in the class "user" or one of its variants (logind
// puts root's logins in "user-early" and those of system users in "user-light"); a session
// that is closing has ended for its user.
// A numeric remote host is the session's address; a name is kept to describe it, never
// looked up.
// The login name and the start of a session come from the state file logind keeps for it
// (this library version has no call for them), the name otherwise from the user database. A
// build without sd-login reads no sessions here and never chooses this source. libsystemd is
// loaded only when the host's sessions are asked for, so that a run with a site file does not
// pay for loading it and the libraries behind it; a host without it reads utmp instead.
#include "platform/host/sessions/sessions.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifndef KELVORAN_HAVE_LOGIND
#define KELVORAN_HAVE_LOGIND 0
#endif

#if KELVORAN_HAVE_LOGIND
#include <dlfcn.h>
#include <systemd/sd-login.h>
#endif

namespace kelvoran::host {

#if KELVORAN_HAVE_LOGIND
namespace {

/// The sd-login calls this file makes, from libsystemd loaded at the first use.
struct Logind {
  decltype(&sd_get_sessions) getSessions = nullptr;
  decltype(&sd_pid_get_session) getSessionOfProcess = nullptr;
  decltype(&sd_session_get_class) getClass = nullptr;
  decltype(&sd_session_get_state) getState = nullptr;
  decltype(&sd_session_get_uid) getUid = nullptr;
  decltype(&sd_session_get_tty) getTty = nullptr;
  decltype(&sd_session_is_remote) isRemote = nullptr;
  decltype(&sd_session_get_remote_host) getRemoteHost = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

Logind LoadLogind() {
  Logind logind;
  void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return logind;
  logind.loaded = Bind(library, "sd_get_sessions", logind.getSessions) &&
                  Bind(library, "sd_pid_get_session", logind.getSessionOfProcess) &&
                  Bind(library, "sd_session_get_class", logind.getClass) &&
                  Bind(library, "sd_session_get_state", logind.getState) &&
                  Bind(library, "sd_session_get_uid", logind.getUid) &&
                  Bind(library, "sd_session_get_tty", logind.getTty) &&
                  Bind(library, "sd_session_is_remote", logind.isRemote) &&
                  Bind(library, "sd_session_get_remote_host", logind.getRemoteHost);
  return logind;  // the library stays loaded for the rest of the run
}

const Logind& TheLogind() {
  static const Logind logind = LoadLogind();
  return logind;
}

}  // namespace
#endif

bool LogindSupported() {
#if KELVORAN_HAVE_LOGIND
  return TheLogind().loaded;
#else
  return false;
#endif
}

bool IsUserSessionClass(std::string_view sessionClass) {
  return sessionClass == "user" || sessionClass.starts_with("user-");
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

constexpr std::size_t kMostHostNameBytes = 256;
/// logind's session ids are short ("3", "c2"); a longer one is no session of this process.
constexpr std::size_t kMostSessionIdBytes = 64;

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

/// The text of logind's state file of a session, at most its first 64 KiB (a session's record
/// is a few hundred bytes); empty when it cannot be read.
std::string SessionStateText(const char* id) {
  constexpr std::size_t kMostSessionRecordBytes = 64 * 1024;
  return ReadSmallFile(std::string("/run/systemd/sessions/") + id, kMostSessionRecordBytes);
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

std::optional<HostSession> SessionOfId(const Logind& logind, const char* id) {
  OwnedText sessionClass;
  if (logind.getClass(id, &sessionClass.text) < 0 || sessionClass.text == nullptr ||
      !IsUserSessionClass(sessionClass.text)) {
    return std::nullopt;
  }
  OwnedText state;
  if (logind.getState(id, &state.text) < 0 || state.text == nullptr ||
      (std::strcmp(state.text, "online") != 0 && std::strcmp(state.text, "active") != 0)) {
    return std::nullopt;
  }
  uid_t uid = 0;
  if (logind.getUid(id, &uid) < 0) return std::nullopt;

  HostSession session;
  session.id = id;
  OwnedText tty;
  if (logind.getTty(id, &tty.text) >= 0 && tty.text != nullptr) {
    std::string_view name(tty.text);
    if (name.starts_with("/dev/")) name.remove_prefix(5);
    session.terminal = std::string(name);
  }
  if (logind.isRemote(id) > 0) {
    OwnedText host;
    if (logind.getRemoteHost(id, &host.text) >= 0 && host.text != nullptr) {
      session.address = AddressOfRemoteHost(host.text);
      // A name, kept to the length of utmp's host field: it is only ever described.
      if (session.address == std::array<std::uint8_t, 16>{}) {
        session.hostName = std::string(host.text, strnlen(host.text, kMostHostNameBytes));
      }
    }
  }
  if (IsPlainSessionId(id))
    ReadLogindSessionRecord(SessionStateText(id), session.user, session.start);
  if (session.user.empty()) session.user = UserNameOfId(static_cast<std::uint32_t>(uid));
  if (session.user.empty()) return std::nullopt;
  return session;
}

}  // namespace

std::string LogindSessionOfProcess() {
  const Logind& logind = TheLogind();
  if (!logind.loaded) return {};
  // sd-login finds the session from the process's control group, which a login's processes
  // keep whatever their terminal: a tmux or screen pane, a job started with setsid.
  OwnedText id;
  if (logind.getSessionOfProcess(0, &id.text) < 0 || id.text == nullptr) return {};
  if (!IsPlainSessionId(id.text) || std::strlen(id.text) > kMostSessionIdBytes) return {};
  return id.text;
}

std::vector<HostSession> ReadLogindSessions() {
  const Logind& logind = TheLogind();
  std::vector<HostSession> sessions;
  if (!logind.loaded) return sessions;
  char** ids = nullptr;
  const int count = logind.getSessions(&ids);
  if (count < 0 || ids == nullptr) return sessions;
  for (int i = 0; i < count; ++i) {
    if (auto session = SessionOfId(logind, ids[i])) sessions.push_back(std::move(*session));
    std::free(ids[i]);
  }
  std::free(ids);
  return sessions;
}

#else

std::string LogindSessionOfProcess() {
  return {};
}

std::vector<HostSession> ReadLogindSessions() {
  return {};
}

#endif

}  // namespace kelvoran::host
