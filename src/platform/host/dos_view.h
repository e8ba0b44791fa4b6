// The DOS view of the host's folders: the one mapping from a DOS name to the host path it
// stands for. Every file service of the host goes through it.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/host_config.h"

namespace kelvoran::host {

/// Resolves a DOS name to an existing host path. The drive is the name's own "X:" or the
/// current drive; \ and / both separate components; a relative path starts from the drive's
/// current directory (the root for a drive without one); . and .. are resolved as text and
/// never climb above the drive's root; a NUL ends the name. Each component is matched
/// against the host directory's entries ignoring ASCII letter case: an exact match wins,
/// otherwise the first matching entry in byte order. Fails with kErrorPathNotFound for a
/// drive that does not exist or a folder on the way that is missing or is no folder, with
/// kErrorFileNotFound when only the last component is missing; `hostPath` is then untouched.
DosError ResolveDosName(const HostConfig& config, std::string_view name, std::string& hostPath);

/// The entry of a host folder that a DOS name component stands for: the entry spelled
/// exactly so, else the first in byte order equal to it ignoring ASCII letter case. False
/// when there is none.
bool MatchDirectoryEntry(const std::string& folder, const std::string& component,
                         std::string& entry);

}  // namespace kelvoran::host
