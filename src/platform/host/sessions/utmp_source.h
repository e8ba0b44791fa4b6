// The utmp source: the login sessions of a utmp-format file (the C library's utmpx layout),
// opened once and read a block at a time, each entry counted only while its login process
// lives. Its workstation is found as for every login of the host (host_logins.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sessions/host_session.h"
#include "platform/host/sessions/session_source.h"

namespace kelvoran::host {

/// A utmp entry that a load asked about: its user, its terminal and whether its login process
/// lives.
struct UtmpEntrySeen {
  std::string user;
  std::string terminal;
  bool lives = false;
};

/// The most utmp entries a load keeps a record of for the trace.
inline constexpr std::size_t kMostEntriesSeen = 1024;

/// Whether the login process of a utmp entry lives, by `processExists`, or by the host's own
/// check of the process table when that is empty.
bool LoginProcessLives(const ProcessCheck& processExists, std::int32_t pid);
/// Told of each utmp entry whose login process was checked: the entry (user and terminal) and
/// whether the process lives.
using EntryCheck = std::function<void(const HostSession& entry, bool lives)>;
/// The login sessions of a utmp-format file, in file order: only USER_PROCESS entries with a
/// user name and a live process (LoginProcessLives, asked once for each entry that is otherwise
/// kept, in file order, and each answer told to `checked` when it is given); the host field is
/// the host's name only for an entry with an address that does not hold the number itself. A
/// missing file, or one that is not a readable regular file, gives none. Only the first `most`
/// sessions of other users than `ownUser` are kept, and after them the first one on
/// `ownTerminal` (when it is not empty); of `ownUser` (when it is not empty) the first
/// kMostUserSessions, wherever they are. So a file of any length is read in bounded memory, and
/// no other user's sessions push the user's out. A record a multiplexer wrote for a pane is
/// kept as such (HostSession::multiplexer).
std::vector<HostSession> ReadUtmpSessions(
    const std::string& path, const ProcessCheck& processExists, std::string_view ownTerminal = {},
    std::size_t most = SIZE_MAX, const EntryCheck& checked = {}, std::string_view ownUser = {});

/// The name of the system's utmp file, which a source without a file of its own reads.
std::string SystemUtmpPath();
/// The utmp file that a source or a choice with this file name reads: the name itself, or
/// SystemUtmpPath when it is empty.
std::string UtmpFileOf(const std::string& utmpPath);
/// Why a utmp file gives no sessions before any of its records is read: "does not exist", "is
/// not a regular file" or "cannot be read (the system's reason)"; empty for a readable regular
/// file.
std::string UtmpFileProblem(const std::string& file);

}  // namespace kelvoran::host
