// The host's users through the name service, each name and id asked once a run.
#include "platform/host/sessions/user_database.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace kelvoran::host {
namespace {

/// The most bytes of the buffer one entry is read into: a name service whose entry needs more
/// is taken to know no such user.
constexpr std::size_t kMostEntryBytes = 1024 * 1024;

/// Calls `lookup(entry, buffer, size, found)` (getpwnam_r or getpwuid_r) with a buffer that
/// grows while the entry does not fit, and gives `use(entry)` the entry found.
template <typename Lookup, typename Use>
void LookUpEntry(Lookup&& lookup, Use&& use) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 4096;
  std::vector<char> buffer;
  for (;;) {
    buffer.resize(size);
    passwd entry{};
    passwd* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && size < kMostEntryBytes) {
      size *= 2;
      continue;
    }
    if (error == 0 && found != nullptr) use(*found);
    return;
  }
}

}  // namespace

std::optional<std::uint32_t> HostUserId(std::string_view name) {
  static std::map<std::string, std::optional<std::uint32_t>, std::less<>> known;
  if (const auto kept = known.find(name); kept != known.end()) return kept->second;
  std::optional<std::uint32_t> uid;
  if (name.size() <= kMostUserNameBytes && name.find('\0') == std::string_view::npos) {
    const std::string text(name);
    LookUpEntry(
        [&text](passwd* entry, char* buffer, std::size_t size, passwd** found) {
          return ::getpwnam_r(text.c_str(), entry, buffer, size, found);
        },
        [&uid](const passwd& entry) { uid = static_cast<std::uint32_t>(entry.pw_uid); });
  }
  known.emplace(std::string(name), uid);
  return uid;
}

std::string HostUserName(std::uint32_t uid) {
  static std::map<std::uint32_t, std::string> known;
  if (const auto kept = known.find(uid); kept != known.end()) return kept->second;
  std::string name;
  LookUpEntry(
      [uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return ::getpwuid_r(static_cast<uid_t>(uid), entry, buffer, size, found);
      },
      [&name](const passwd& entry) {
        if (entry.pw_name == nullptr) return;
        const std::size_t length = ::strnlen(entry.pw_name, kMostUserNameBytes + 1);
        if (length <= kMostUserNameBytes) name.assign(entry.pw_name, length);
      });
  known.emplace(uid, name);
  return name;
}

}  // namespace kelvoran::host
