// Fuzz target: the host's readers of the records other programs keep for it, over arbitrary
// bytes. The first byte chooses the reader: logind's state file of a session (read into a
// record, then into a session), a process's control-group files (the text split at its first
// NUL into the process's own and the first process's), or the password file (searched for a
// name and an id taken from the text). Each must end with an answer, never a crash, and keep
// the answers' own rules: a session has a user and an id, a session id found is a plain one,
// a name found is one of the file's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/sessions/sessions.h"
#include "platform/host/sessions/user_database.h"

namespace kelvoran::host {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Record(std::string_view text) {
  const std::optional<LogindRecord> record = ParseLogindRecord(text);
  if (!record) return;
  const auto session = LogindSessionOfRecord("7", *record, [](std::uint32_t uid) {
    return uid % 2 == 0 ? std::string("even") : std::string();
  });
  if (!session) return;
  Check(!session->user.empty() && session->uid.has_value());
  Check(IsUserSessionClass(record->sessionClass));
  Check(session->hostName.size() <= 256);
  Check(!session->terminal.starts_with("/dev/"));
}

void ControlGroups(std::string_view text) {
  const std::size_t split = text.find('\0');
  const std::string_view own = text.substr(0, split);
  const std::string_view init = split == std::string_view::npos ? "" : text.substr(split + 1);
  const std::string id = LogindSessionOfControlGroups(own, init);
  Check(id.empty() || IsLogindSessionId(id));
  Check(id.empty() || own.find("session-" + id + ".scope") != std::string_view::npos);
}

void PasswordFile(std::string_view text) {
  // The name asked for is the text's first line's first field, the id its length.
  const std::string_view name = text.substr(0, text.find_first_of(":\n"));
  const std::optional<std::uint32_t> uid = UserIdInPasswordText(text, name);
  (void)UserIdInPasswordText(text, name, false);
  const std::string found = UserNameInPasswordText(text, static_cast<std::uint32_t>(text.size()));
  Check(found.empty() || text.find(found + ":") != std::string_view::npos);
  if (uid) Check(UserNameInPasswordText(text, *uid).size() > 0 || name.empty());
}

}  // namespace
}  // namespace kelvoran::host

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      kelvoran::host::Record(text);
      break;
    case 1:
      kelvoran::host::ControlGroups(text);
      break;
    default:
      kelvoran::host::PasswordFile(text);
      break;
  }
  return 0;
}
