// The host's users by name and by id, asked of the C library's name service (getpwnam_r,
// getpwuid_r), so that every passwd source the host's nsswitch.conf names answers: the
// password file, LDAP, sssd, NIS, systemd-homed. Each name and each id is asked once a run; the
// answer, found or not, is kept for the rest of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The longest login name that is asked of the name service; a longer one (or one holding a
/// NUL) is no user.
inline constexpr std::size_t kMostUserNameBytes = 1024;

/// The user id of `name` by the name service; none when it knows no such user, the name is
/// longer than kMostUserNameBytes or holds a NUL, or the lookup fails.
std::optional<std::uint32_t> HostUserId(std::string_view name);
/// The login name of the user `uid` by the name service; empty when it knows none, or the
/// name it gives is longer than kMostUserNameBytes.
std::string HostUserName(std::uint32_t uid);

}  // namespace kelvoran::host
