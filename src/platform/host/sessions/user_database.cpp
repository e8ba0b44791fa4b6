// The host's password file, read once and searched line by line.
#include "platform/host/sessions/user_database.h"

#include <algorithm>
#include <limits>

#include "platform/host/services/host_files.h"
#include "platform/host/sessions/decimal_text.h"

namespace kelvoran::host {
namespace {

/// One entry's name and user id, from a line of a password file; false for a line that is no
/// entry.
bool EntryOfLine(std::string_view line, std::string_view& name, std::optional<std::uint32_t>& uid) {
  const std::size_t start = line.find_first_not_of(" \t");
  // The blanks are skipped only for this test; the name below is still cut from the start of the
  // line, so leading blanks stay in it.
  if (start == std::string_view::npos || line[start] == '#') return false;
  const std::size_t nameEnd = line.find(':');
  if (nameEnd == std::string_view::npos) return false;
  const std::size_t passwordEnd = line.find(':', nameEnd + 1);
  if (passwordEnd == std::string_view::npos) return false;
  // The id may be the last field: in "bob:x:1000" no third colon is found, and the line's size
  // bounds the digits.
  const std::size_t uidEnd = std::min(line.find(':', passwordEnd + 1), line.size());
  name = line.substr(0, nameEnd);
  const std::string_view digits = line.substr(passwordEnd + 1, uidEnd - passwordEnd - 1);
  uid.reset();
  // Ten digits can write 4294967295 but also 9999999999, so the range is checked before the cast
  // narrows the value. An entry with a bad id still counts, with `uid` left empty.
  if (const std::optional<std::uint64_t> value = DecimalValue(digits, 10);
      value && *value <= std::numeric_limits<std::uint32_t>::max()) {
    uid = static_cast<std::uint32_t>(*value);
  }
  return true;
}

/// Calls `visit(name, uid)` for each entry in file order until it gives true.
template <typename Visit>
void ForEachEntry(std::string_view text, bool whole, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos && !whole) return;  // cut off by the bound
    const std::string_view line = text.substr(0, std::min(end, text.size()));
    // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and the loop
    // would never end.
    text.remove_prefix(
        std::min(end == std::string_view::npos ? text.size() : end + 1, text.size()));
    std::string_view name;
    std::optional<std::uint32_t> uid;
    if (EntryOfLine(line, name, uid) && visit(name, uid)) return;
  }
}

struct PasswordFile {
  std::string text;
  bool whole = false;
};

const PasswordFile& HostPasswordFile() {
  // Built at the first call and kept until the program ends, so later changes to the file are not
  // seen.
  static const PasswordFile file = [] {
    PasswordFile read;
    if (!ReadRegularFile("/etc/passwd", kMostPasswordFileBytes, read.text)) read.text.clear();
    // A text that fills the bound may have been cut, so it does not count as whole. After a failed
    // read the text is empty, and lookups find nothing.
    read.whole = read.text.size() < kMostPasswordFileBytes;
    return read;
  }();
  return file;
}

}  // namespace

std::optional<std::uint32_t> UserIdInPasswordText(std::string_view text, std::string_view name,
                                                  bool whole) {
  std::optional<std::uint32_t> found;
  ForEachEntry(text, whole, [&](std::string_view entry, std::optional<std::uint32_t> uid) {
    if (entry != name) return false;
    // The first entry with the name decides, even without a usable id: "bob:x:abc" before
    // "bob:x:5" gives none.
    found = uid;
    return true;
  });
  return found;
}

std::string UserNameInPasswordText(std::string_view text, std::uint32_t uid, bool whole) {
  std::string found;
  ForEachEntry(text, whole, [&](std::string_view entry, std::optional<std::uint32_t> entryUid) {
    // An entry without an id equals no `uid`, and one with an empty name is passed over, so a
    // later entry with the same id can still answer.
    if (entryUid != uid || entry.empty()) return false;
    found = std::string(entry);
    return true;
  });
  return found;
}

std::optional<std::uint32_t> HostUserId(std::string_view name) {
  const PasswordFile& file = HostPasswordFile();
  return UserIdInPasswordText(file.text, name, file.whole);
}

std::string HostUserName(std::uint32_t uid) {
  const PasswordFile& file = HostPasswordFile();
  return UserNameInPasswordText(file.text, uid, file.whole);
}

}  // namespace kelvoran::host
