// The DOS view of the host's folders: the one mapping from a DOS name to the host path it
// stands for. Every file service of the host goes through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/services/host_config.h"

namespace kelvoran::host {

/// The upper-case table for the characters 80h to FFh that DOS names are compared with, or
/// null for the built-in one (BuiltInUpperChar).
using CaseTable = const std::array<std::uint8_t, 128>*;

/// The table a run compares names with once it has set its case mapping (InitCaseMapping): the
/// configuration's country table from DOS 3 on, else none (the built-in letters).
CaseTable RunCaseTable(const HostConfig& config);

/// Resolves a DOS name to an existing host path. The drive is the name's own "X:" or the
/// current drive; \ and / both separate components; a relative path starts from the drive's
/// current directory (the root for a drive without one); . and .. are resolved as text and
/// never climb above the drive's root; a NUL ends the name. Each component is matched
/// against the host directory's entries as MatchDirectoryEntry does, with the configuration's
/// `utf8Names` and the case table `country`. Fails with kErrorPathNotFound for a drive that does
/// not exist or a folder on the way that is missing or is no folder, with kErrorFileNotFound when
/// only the last component is missing; `hostPath` is then untouched.
DosError ResolveDosName(const HostConfig& config, std::string_view name, std::string& hostPath,
                        CaseTable country = nullptr);

/// True when a host path names an existing folder (a link to one counts).
bool IsHostFolder(const std::string& path);

/// The DOS name of a host folder's entry: with `utf8Names` the name converted from UTF-8 to
/// code page 437 (DosNameOfUtf8; false when it has a character the code page lacks, so that DOS
/// cannot name the entry), else the host's bytes as they are.
bool DosNameOfEntry(std::string_view hostName, bool utf8Names, std::string& dosName);

/// The entry of a host folder that a DOS name component stands for: the entry whose DOS name
/// is spelled exactly so, else one whose DOS name equals it ignoring letter case (with
/// `utf8Names` both upper-cased by the program's rule for code page 437, with the table
/// `country` or the built-in one; else ASCII letters only); among several, the first in the
/// host's byte order. False when there is none.
bool MatchDirectoryEntry(const std::string& folder, const std::string& component, bool utf8Names,
                         std::string& entry, CaseTable country = nullptr);

}  // namespace kelvoran::host
