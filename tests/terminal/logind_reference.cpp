// Holds kelvoran's reading of logind's state files to logind's own client library (sd-login in
// libsystemd) on the records of this machine's /run/systemd, which the calling test fills with
// records of every form it wants compared:
//   kelvoran_logind_reference sessions   every entry of /run/systemd/sessions, each value the
//                                        reader asks for, and the sessions that count
//   kelvoran_logind_reference process    the session this process belongs to
// Prints one line for each difference and exits with 1 when there is any, else says how much
// agreed and exits with 0.
#include <systemd/sd-login.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/sessions/sessions.h"

namespace {

using kelvoran::host::HostSession;

int differences = 0;
int agreements = 0;

void Compare(const std::string& what, const std::string& library, const std::string& ours) {
  if (library == ours) {
    ++agreements;
    return;
  }
  ++differences;
  std::printf("differs: %s: sd-login [%s], kelvoran [%s]\n", what.c_str(), library.c_str(),
              ours.c_str());
}

/// The string one of sd-login's calls gives for a session, or "<none>" when the call fails.
std::string Given(int (*get)(const char*, char**), const char* id) {
  char* text = nullptr;
  const int result = get(id, &text);
  std::string given = result >= 0 && text != nullptr ? text : "<none>";
  std::free(text);
  return given;
}

std::string Ours(const std::optional<kelvoran::host::LogindRecord>& record,
                 std::string kelvoran::host::LogindRecord::*field) {
  if (!record || ((*record).*field).empty()) return "<none>";
  return (*record).*field;
}

std::string Describe(const HostSession& s) {
  std::string text = s.id + " uid " + (s.uid ? std::to_string(*s.uid) : "-") + " tty " +
                     s.terminal + " host " + s.hostName + " address";
  for (std::uint8_t b : s.address) text += " " + std::to_string(b);
  return text;
}

/// The session as the library's calls give it, by the same rules as kelvoran's reader.
std::optional<HostSession> LibrarySession(const char* id) {
  const std::string sessionClass = Given(sd_session_get_class, id);
  const std::string state = Given(sd_session_get_state, id);
  uid_t uid = 0;
  if (!kelvoran::host::IsUserSessionClass(sessionClass) ||
      (state != "online" && state != "active") || sd_session_get_uid(id, &uid) < 0) {
    return std::nullopt;
  }
  HostSession session;
  session.id = id;
  session.uid = static_cast<std::uint32_t>(uid);
  std::string tty = Given(sd_session_get_tty, id);
  if (tty == "<none>") tty.clear();
  if (tty.starts_with("/dev/")) tty.erase(0, 5);
  session.terminal = tty;
  if (sd_session_is_remote(id) > 0) {
    const std::string host = Given(sd_session_get_remote_host, id);
    if (host != "<none>") {
      session.address = kelvoran::host::AddressOfRemoteHost(host);
      if (session.address == std::array<std::uint8_t, 16>{}) session.hostName = host.substr(0, 256);
    }
  }
  return session;
}

void CompareSessions() {
  const std::string folder = "/run/systemd/sessions";
  // Every session the library lists (it passes over what is no regular file or link, where
  // its reads would wait on a FIFO), each value: its answer against the record kelvoran reads.
  char** ids = nullptr;
  const int count = sd_get_sessions(&ids);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.emplace_back(ids[i]);
    std::free(ids[i]);
  }
  std::free(ids);
  for (const std::string& name : names) {
    std::optional<kelvoran::host::LogindRecord> record;
    if (kelvoran::host::IsLogindSessionId(name)) {
      record = kelvoran::host::ParseLogindRecord(kelvoran::host::LogindRecordText(folder, name));
    }
    using Record = kelvoran::host::LogindRecord;
    const struct {
      const char* key;
      int (*get)(const char*, char**);
      std::string Record::*field;
    } fields[] = {
        {"CLASS", sd_session_get_class, &Record::sessionClass},
        {"STATE", sd_session_get_state, &Record::state},
        {"TTY", sd_session_get_tty, &Record::tty},
        {"REMOTE_HOST", sd_session_get_remote_host, &Record::remoteHost},
    };
    for (const auto& field : fields) {
      Compare(name + " " + field.key, Given(field.get, name.c_str()), Ours(record, field.field));
    }
  }
  // The sessions that count, in order.
  std::vector<std::string> library;
  for (const std::string& name : names) {
    if (auto session = LibrarySession(name.c_str())) library.push_back(Describe(*session));
  }
  std::vector<std::string> ours;
  for (const HostSession& session : kelvoran::host::ReadLogindSessionsIn(
           folder, "", SIZE_MAX, [](std::uint32_t uid) { return "u" + std::to_string(uid); })) {
    ours.push_back(Describe(session));
  }
  const std::size_t both = std::max(library.size(), ours.size());
  for (std::size_t i = 0; i < both; ++i) {
    Compare("session " + std::to_string(i + 1), i < library.size() ? library[i] : "<none>",
            i < ours.size() ? ours[i] : "<none>");
  }
}

void CompareProcess() {
  char* id = nullptr;
  std::string library = sd_pid_get_session(0, &id) >= 0 && id != nullptr ? id : "";
  std::free(id);
  // kelvoran takes only logind's plain ids; the library's own check is the same.
  Compare("the session of this process", library, kelvoran::host::LogindSessionOfProcess());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sessions") {
    CompareSessions();
  } else if (mode == "process") {
    CompareProcess();
  } else {
    std::fprintf(stderr, "usage: kelvoran_logind_reference sessions|process\n");
    return 2;
  }
  if (differences > 0) return 1;
  std::printf("agreed: %d\n", agreements);
  return 0;
}
