// The host's users by name and by id, from its password file (/etc/passwd). The executable is
// linked whole, with no loader behind it, so it does not go through the C library's name
// services: the users that the password file holds are found, and a name it does not hold is
// left to the caller (a session's connection then carries an id made from the name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The most bytes of the password file that are read; the entries after them are not seen.
inline constexpr std::size_t kMostPasswordFileBytes = 16 * 1024 * 1024;

/// The user id of the first entry for `name` in the text of a password file (lines
/// name:password:uid:gid:...; blank lines and lines whose first character that is not a blank
/// is '#' are none); none when no whole entry has that name or its id is not a number below
/// 2^32. A line cut off by the end of the text counts only when `whole` says the text is the
/// whole file.
std::optional<std::uint32_t> UserIdInPasswordText(std::string_view text, std::string_view name,
                                                  bool whole = true);
/// The name of the first entry whose user id is `uid`, as UserIdInPasswordText reads the
/// entries; empty when there is none.
std::string UserNameInPasswordText(std::string_view text, std::uint32_t uid, bool whole = true);

/// The user id of `name` in the host's password file, which is read once a run, at the first
/// question.
std::optional<std::uint32_t> HostUserId(std::string_view name);
/// The name of the user `uid` in the host's password file; empty when it holds none.
std::string HostUserName(std::uint32_t uid);

}  // namespace kelvoran::host
