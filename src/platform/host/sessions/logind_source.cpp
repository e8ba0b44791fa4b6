// The logind source: the host's login sessions as systemd-logind holds them, asked through its
// public interfaces as loginctl asks them: sd-login of libsystemd for the sessions and their
// fields, and for a session's start, where the loaded library has no call for it
// (sd_session_get_start_time came with libsystemd 254), the session's Timestamp property on
// logind's bus, asked with the same library's sd-bus. The login name is sd_session_get_username
// where the library has it, else the name service's name of the session's user id. libsystemd is
// loaded with dlopen when a run first needs logind's sessions, so that a run on a utmp host or with
// a site file never loads it (and libsystemd0 need only be recommended). A library that is missing,
// lacks a call, or fails to answer ends the run with one line that says so; a session that ended
// while it was read is passed over. Only user sessions that are online or active count, in the
// class "user" or one of its variants (logind puts root's logins in "user-early" and those of
// system users in "user-light"); a session that is closing has ended for its user. A numeric remote
// host is the session's address; a name is kept to describe it, never looked up.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/host_logins.h"
#include "platform/host/sessions/logind_source.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

constexpr const char* kLibrary = "libsystemd.so.0";
constexpr std::size_t kMostHostNameBytes = 256;
constexpr std::size_t kMostTerminalBytes = 256;
/// How long logind may take to answer one question on its bus.
constexpr std::uint64_t kBusAnswerMicroseconds = 5'000'000;

/// The calls of libsystemd this reader makes. The ones marked optional are not in every
/// version: without them the user comes from the name service, the start from logind's bus.
struct Logind {
  decltype(&sd_get_sessions) getSessions = nullptr;
  decltype(&sd_pid_get_session) getSessionOfProcess = nullptr;
  decltype(&sd_session_get_class) getClass = nullptr;
  decltype(&sd_session_get_state) getState = nullptr;
  decltype(&sd_session_get_uid) getUid = nullptr;
  decltype(&sd_session_get_tty) getTty = nullptr;
  decltype(&sd_session_is_remote) isRemote = nullptr;
  decltype(&sd_session_get_remote_host) getRemoteHost = nullptr;
  int (*getUsername)(const char*, char**) = nullptr;           // optional (libsystemd 254)
  int (*getStartTime)(const char*, std::uint64_t*) = nullptr;  // optional (libsystemd 254)
  decltype(&sd_bus_open_system) openSystemBus = nullptr;
  decltype(&sd_bus_set_method_call_timeout) setAnswerTimeout = nullptr;
  decltype(&sd_bus_path_encode) encodePath = nullptr;
  decltype(&sd_bus_get_property_trivial) getProperty = nullptr;
  decltype(&sd_bus_error_free) freeError = nullptr;
  decltype(&sd_bus_flush_close_unref) closeBus = nullptr;
  /// Empty when every call that is not optional was found; else the line that says why not.
  std::string failure;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

Logind LoadLogind() {
  Logind logind;
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    logind.failure = std::string("kelvoran: systemd-logind runs, but its library ") + kLibrary +
                     " cannot be loaded (" + EscapedForMessage(why != nullptr ? why : "") +
                     "), so the host's login sessions cannot be read";
    return logind;
  }
  const char* missing = nullptr;
  const auto need = [&](const char* name, auto& function) {
    if (missing == nullptr && !Bind(library, name, function)) missing = name;
  };
  need("sd_get_sessions", logind.getSessions);
  need("sd_pid_get_session", logind.getSessionOfProcess);
  need("sd_session_get_class", logind.getClass);
  need("sd_session_get_state", logind.getState);
  need("sd_session_get_uid", logind.getUid);
  need("sd_session_get_tty", logind.getTty);
  need("sd_session_is_remote", logind.isRemote);
  need("sd_session_get_remote_host", logind.getRemoteHost);
  Bind(library, "sd_session_get_username", logind.getUsername);
  if (!Bind(library, "sd_session_get_start_time", logind.getStartTime)) {
    need("sd_bus_open_system", logind.openSystemBus);
    need("sd_bus_path_encode", logind.encodePath);
    need("sd_bus_get_property_trivial", logind.getProperty);
    need("sd_bus_error_free", logind.freeError);
    need("sd_bus_flush_close_unref", logind.closeBus);
    Bind(library, "sd_bus_set_method_call_timeout", logind.setAnswerTimeout);
  }
  if (missing != nullptr) {
    logind.failure = std::string("kelvoran: the library ") + kLibrary + " has no " + missing +
                     ", so systemd-logind's sessions cannot be read";
  }
  return logind;  // the library stays loaded for the rest of the run
}

const Logind& TheLogind() {
  static const Logind logind = LoadLogind();
  return logind;
}

/// A string that libsystemd allocated, freed when it goes.
struct OwnedText {
  char* text = nullptr;
  OwnedText() = default;
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { std::free(text); }
};

/// The session ended (or was never there) while it was read.
bool SessionGone(int error) {
  return error == -ENXIO || error == -ENOENT;
}

std::string Bounded(const char* text, std::size_t most) {
  return text == nullptr ? std::string() : std::string(text, ::strnlen(text, most));
}

/// logind's system bus, opened at the first question and closed when the reading ends.
class LogindBus {
 public:
  explicit LogindBus(const Logind& logind) : logind_(logind) {}
  LogindBus(const LogindBus&) = delete;
  LogindBus& operator=(const LogindBus&) = delete;
  ~LogindBus() {
    if (bus_ != nullptr) logind_.closeBus(bus_);
  }

  /// The session's start in microseconds since the epoch (its Timestamp property); none with
  /// `gone` set when logind no longer knows the session, none with `failure` set when the bus
  /// or logind cannot answer.
  std::optional<std::uint64_t> Start(const char* id, bool& gone, std::string& failure) {
    if (bus_ == nullptr) {
      const int opened = logind_.openSystemBus(&bus_);
      if (opened < 0) {
        bus_ = nullptr;
        failure = "kelvoran: the system bus cannot be reached (" +
                  std::string(std::strerror(-opened)) +
                  "), so systemd-logind cannot say when its sessions began";
        return std::nullopt;
      }
      if (logind_.setAnswerTimeout != nullptr)
        logind_.setAnswerTimeout(bus_, kBusAnswerMicroseconds);
    }
    OwnedText path;
    if (logind_.encodePath("/org/freedesktop/login1/session", id, &path.text) < 0) {
      failure = "kelvoran: no bus path can be made for systemd-logind's session " + QuotedValue(id);
      return std::nullopt;
    }
    sd_bus_error error{nullptr, nullptr, 0};  // SD_BUS_ERROR_NULL, which is C
    std::uint64_t micros = 0;
    const int answered =
        logind_.getProperty(bus_, "org.freedesktop.login1", path.text,
                            "org.freedesktop.login1.Session", "Timestamp", &error, 't', &micros);
    std::optional<std::uint64_t> start;
    if (answered >= 0) {
      start = micros;
    } else if (error.name != nullptr &&
               (std::strcmp(error.name, "org.freedesktop.login1.NoSuchSession") == 0 ||
                std::strcmp(error.name, "org.freedesktop.DBus.Error.UnknownObject") == 0)) {
      gone = true;
    } else {
      const std::string why = error.message != nullptr ? error.message
                              : error.name != nullptr  ? error.name
                                                       : std::strerror(-answered);
      failure = "kelvoran: systemd-logind does not say when its session " + QuotedValue(id) +
                " began (" + EscapedForMessage(why) + ")";
    }
    logind_.freeError(&error);
    return start;
  }

 private:
  const Logind& logind_;
  sd_bus* bus_ = nullptr;
};

/// What sd-login (and logind's bus) gives for the session `id`: the session, or none with
/// `failure` set when a question failed for any reason but the session's end.
std::optional<HostSession> SessionOfId(const Logind& logind, LogindBus& bus, const char* id,
                                       std::string& failure) {
  const auto failed = [&failure, id](const char* what, int error) {
    failure = "kelvoran: sd-login cannot read the " + std::string(what) +
              " of systemd-logind's session " + QuotedValue(id) + " (" + std::strerror(-error) +
              ")";
    return std::nullopt;
  };
  LogindSessionFields fields;
  fields.id = id;
  OwnedText text;
  int error = logind.getClass(id, &text.text);
  if (SessionGone(error)) return std::nullopt;
  if (error < 0) return failed("class", error);
  fields.sessionClass = Bounded(text.text, kMostTerminalBytes);
  // Nothing more is asked of a session that does not count.
  if (!IsUserSessionClass(fields.sessionClass)) return std::nullopt;
  OwnedText state;
  error = logind.getState(id, &state.text);
  if (SessionGone(error)) return std::nullopt;
  if (error < 0) return failed("state", error);
  fields.state = Bounded(state.text, kMostTerminalBytes);
  if (fields.state != "online" && fields.state != "active") return std::nullopt;
  uid_t uid = 0;
  error = logind.getUid(id, &uid);
  if (SessionGone(error)) return std::nullopt;
  if (error < 0) return failed("user id", error);
  fields.uid = static_cast<std::uint32_t>(uid);
  OwnedText tty;
  error = logind.getTty(id, &tty.text);
  if (SessionGone(error)) return std::nullopt;
  if (error < 0 && error != -ENODATA) return failed("terminal", error);
  fields.tty = Bounded(tty.text, kMostTerminalBytes);
  error = logind.isRemote(id);
  if (SessionGone(error)) return std::nullopt;
  if (error < 0 && error != -ENODATA) return failed("remote flag", error);
  if (error > 0) {
    OwnedText host;
    error = logind.getRemoteHost(id, &host.text);
    if (SessionGone(error)) return std::nullopt;
    if (error < 0 && error != -ENODATA) return failed("remote host", error);
    fields.remoteHost = Bounded(host.text, kMostHostNameBytes);
  }
  if (logind.getUsername != nullptr) {
    OwnedText user;
    error = logind.getUsername(id, &user.text);
    if (SessionGone(error)) return std::nullopt;
    if (error < 0 && error != -ENODATA) return failed("user name", error);
    fields.user = Bounded(user.text, kMostUserNameBytes);
  }
  if (fields.user.empty()) fields.user = HostUserName(fields.uid);
  // A user the name service does not know has no name to count the session under.
  if (fields.user.empty()) return std::nullopt;
  if (logind.getStartTime != nullptr) {
    std::uint64_t micros = 0;
    error = logind.getStartTime(id, &micros);
    if (SessionGone(error)) return std::nullopt;
    if (error < 0) return failed("start", error);
    fields.startMicros = micros;
  } else {
    bool gone = false;
    fields.startMicros = bus.Start(id, gone, failure);
    if (!fields.startMicros) return std::nullopt;
  }
  return LogindSessionOfFields(fields);
}

}  // namespace

bool IsUserSessionClass(std::string_view sessionClass) {
  return sessionClass == "user" || sessionClass.starts_with("user-");
}

bool IsLogindSessionId(std::string_view id) {
  return !id.empty() && id.size() <= 255 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::optional<HostSession> LogindSessionOfFields(const LogindSessionFields& fields) {
  if (!IsLogindSessionId(fields.id) || !IsUserSessionClass(fields.sessionClass)) {
    return std::nullopt;
  }
  if (fields.state != "online" && fields.state != "active") return std::nullopt;
  if (fields.user.empty()) return std::nullopt;
  HostSession session;
  session.id = fields.id;
  session.user = fields.user;
  session.uid = fields.uid;
  std::string_view terminal(fields.tty);
  if (terminal.starts_with("/dev/")) terminal.remove_prefix(5);
  session.terminal = std::string(terminal);
  if (!fields.remoteHost.empty()) {
    session.address = AddressOfRemoteHost(fields.remoteHost);
    // A name, kept to the length of utmp's host field: it is only ever described.
    if (session.address == std::array<std::uint8_t, 16>{}) {
      session.hostName = fields.remoteHost.substr(0, kMostHostNameBytes);
    }
  }
  if (fields.startMicros) session.start = static_cast<std::time_t>(*fields.startMicros / 1000000u);
  return session;
}

std::array<std::uint8_t, 16> AddressOfRemoteHost(const std::string& host) {
  std::array<std::uint8_t, 16> address{};
  if (inet_pton(AF_INET, host.c_str(), address.data()) == 1) return address;
  if (inet_pton(AF_INET6, host.c_str(), address.data()) == 1) return address;
  return {};
}

LogindReading ReadLogindSessions(std::string_view ownId, std::size_t most,
                                 std::optional<std::uint32_t> ownUid) {
  LogindReading reading;
  const Logind& logind = TheLogind();
  if (!logind.failure.empty()) {
    reading.failure = logind.failure;
    return reading;
  }
  char** ids = nullptr;
  const int count = logind.getSessions(&ids);
  if (count < 0) {
    reading.failure = "kelvoran: sd-login cannot list systemd-logind's sessions (" +
                      std::string(std::strerror(-count)) + ")";
    return reading;
  }
  LogindBus bus(logind);
  bool ownKept = false;
  std::size_t othersKept = 0;
  std::size_t usersKept = 0;
  for (int i = 0; ids != nullptr && ids[i] != nullptr; ++i) {
    const char* id = ids[i];
    // The user's own sessions are all wanted; of the others, after the first `most` only the
    // own one is still looked for. The user id is asked first, of sd-login alone.
    const bool own = !ownId.empty() && ownId == id;
    uid_t uid = 0;
    const bool usersOwn = ownUid && IsLogindSessionId(id) && logind.getUid(id, &uid) >= 0 &&
                          static_cast<std::uint32_t>(uid) == *ownUid;
    const bool wanted =
        usersOwn ? usersKept < kMostUserSessions : othersKept < most || (own && !ownKept);
    if (wanted && reading.failure.empty() && IsLogindSessionId(id)) {
      if (auto session = SessionOfId(logind, bus, id, reading.failure)) {
        reading.sessions.push_back(std::move(*session));
        ownKept = ownKept || own;
        ++(usersOwn ? usersKept : othersKept);
      }
    }
    std::free(ids[i]);
  }
  std::free(ids);
  if (!reading.failure.empty()) reading.sessions.clear();
  return reading;
}

std::string LogindSessionOfProcess() {
  const Logind& logind = TheLogind();
  if (!logind.failure.empty()) return {};
  // sd-login finds the session from the process's control group, which a login's processes
  // keep whatever their terminal: a tmux or screen pane, a job started with setsid.
  OwnedText id;
  if (logind.getSessionOfProcess(0, &id.text) < 0 || id.text == nullptr) return {};
  if (!IsLogindSessionId(id.text)) return {};
  return id.text;
}

bool LogindRunsUnder(const std::string& runFolder) {
  return IsHostFolder(runFolder + "/systemd/system") && IsHostFolder(runFolder + "/systemd/seats");
}

namespace {

/// The line for standard error that says what was looked for when no session is the
/// workstation's.
std::string NotLoggedInLine(const SessionSource& source) {
  if (source.user) {
    return "kelvoran: no login session of " + QuotedValue(*source.user) +
           " is recorded (systemd-logind)";
  }
  const std::string terminal = "/dev/" + QuotedValue(source.controllingTerminal);
  if (source.processSession.empty()) {
    if (source.controllingTerminal.empty()) {
      return "kelvoran: this process belongs to no login session and has no controlling "
             "terminal, so no session can be this workstation's";
    }
    return "kelvoran: no login session is recorded for " + terminal + " (systemd-logind)";
  }
  const std::string own = "kelvoran: this process's login session " +
                          QuotedValue(source.processSession) + " is no open login of a user";
  if (source.controllingTerminal.empty()) return own + " (systemd-logind)";
  return own + ", and no login session is recorded for " + terminal + " (systemd-logind)";
}

bool Chosen(const SessionsChoice& choice, const SourceFacts& facts) {
  return choice.from != SessionsFrom::kSamba && facts.logindRuns;
}

SourceReading Read(const SessionSource& source) {
  // Every session of the workstation's user is read, and enough of the others' to fill the
  // table.
  LogindReading logind =
      ReadLogindSessions(source.processSession, server::kMostConnections, source.processUid);
  if (!logind.failure.empty()) {
    SourceReading reading;
    reading.failure = std::move(logind.failure);
    return reading;
  }
  std::string pane;
  SourceReading reading = ReadingOfLogins(std::move(logind.sessions), source, pane);
  if (!reading.own) {
    reading.notLoggedIn = pane.empty() ? NotLoggedInLine(source)
                                       : PaneNotLoggedInLine(source, pane, "systemd-logind");
  }
  return reading;
}

std::vector<std::string> TraceLines(const SessionSource& source, const SourceReading&,
                                    const server::FileServer& server) {
  return {LoginTraceLine(source, "systemd-logind", server)};
}

std::vector<CheckLine> CheckLines(const SessionSource& source, const SourceReading&) {
  return {{"connections from: the host's login sessions, from systemd-logind (readable)"},
          {source.processSession.empty()
               ? std::string("this process's login session: none")
               : "this process's login session: " + EscapedForMessage(source.processSession)},
          TerminalCheckLine(source)};
}

std::vector<UserStation> EveryStation(const SessionSource&, EveryStationReading& reading) {
  reading.where = "systemd-logind's sessions";
  LogindReading logind = ReadLogindSessions({}, kMostOverviewSessions + 1);
  if (!logind.failure.empty()) {
    reading.failure = std::move(logind.failure);
    return {};
  }
  if (logind.sessions.size() > kMostOverviewSessions) {
    reading.failure = OverviewTooManyLine("systemd-logind");
    return {};
  }
  reading.sessions = logind.sessions.size();
  return StationsOfHostSessions(logind.sessions);
}

}  // namespace

// A run on a host where logind runs but cannot be read ends with the failure, in --check too.
const SourceInterface kLogindSource{SessionKind::kLogind, "logind",   Chosen,       Read,
                                    TraceLines,           CheckLines, EveryStation, false};

}  // namespace kelvoran::host
