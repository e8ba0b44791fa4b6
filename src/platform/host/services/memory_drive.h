// The host's own drive, Z:, whose one file the host serves from memory: the station
// description file that describes the host's login sessions, when the command tail names no
// station file of its own. The drive exists only in such a run, and only the F word the host
// puts in front of the command words names it; while it exists, a name on Z: never reaches a
// folder of the site file's drives (whose Z:, if any, no file of such a run is opened on).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran::host {

/// The letter of the host's own drive.
inline constexpr char kMemoryDrive = 'Z';
/// The name of the file on its root that describes the host's sessions.
inline constexpr std::string_view kSessionsFileName = "SESSIONS.DAT";

/// Serves `bytes` as Z:\SESSIONS.DAT and puts the F word that names it ("-FZ:\SESSIONS.DAT")
/// in front of the command words. The bytes may be filled in later (HostState::memoryFile),
/// before the file is first opened. Needs the host installed (InstallHost). False, with neither
/// done, when this host cannot give such a file a descriptor (OpenMemoryFile): the stations
/// then show their addresses rather than wait for a file that never opens.
bool NameSessionsStationFile(std::string bytes);

/// For a name on the host's own drive while it exists: kNoError when the name is its file
/// (letter case ignored, . and .. resolved), otherwise the error of a missing file or path.
/// Empty for every other name, which the DOS view resolves as usual.
std::optional<DosError> FindOnMemoryDrive(std::string_view name);

/// A new host descriptor of the memory file's contents (anonymous memory, not a file of any
/// folder), positioned at its start, as if the file had been opened afresh; -1 with errno set
/// when there is no memory file or no such descriptor can be made.
int OpenMemoryFile();

}  // namespace kelvoran::host
