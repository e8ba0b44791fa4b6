// Host paths written as DOS paths, for the defaults and the site file: a host folder as a
// drive's directory, the host PATH as a DOS PATH, the executable under the drives.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"

namespace kelvoran::host {

/// A host text as the DOS view holds it: in code page 437 when the host's names are UTF-8
/// (DosTextOfUtf8), else as it is.
std::string DosTextOfHost(const HostConfig& config, std::string_view text);

/// The real path of an existing host folder, every link on the way resolved: the path that
/// the kernel keeps for a descriptor of it (/proc/self/fd), one open and one read of that link
/// rather than a read of every component. False when the folder cannot be opened as one or
/// the kernel does not tell; the caller then finds it the long way (std::filesystem::canonical),
/// which also says why.
bool RealFolderPath(const std::string& folder, std::string& real);

/// "\" followed by the components joined with "\": the DOS form of a path from a drive's
/// root.
std::string DosDirectory(const std::vector<std::string>& components);
/// The DOS directory of a host path from the host's root: its components, with empty and "."
/// ones left out and ".." resolved, joined as DosDirectory does.
std::string DosDirectory(std::string_view hostPath);

/// The host PATH as a DOS PATH on C: (whose root is the host's root): the absolute entries in
/// order, joined with ";".
std::string DosPathOfHostPath(std::string_view hostPath);

/// The DOS path of a host file under one of the drives: the drive with the longest folder
/// that holds it (the lowest letter among equals), or the empty text when none does.
std::string DosPathUnderDrives(const std::map<char, std::string>& drives,
                               std::string_view hostFile);

/// True when a directory from the root of `drive` names an existing host folder, its
/// components matched as every DOS name is.
bool HostFolderExists(const HostConfig& config, char drive, std::string_view dosDirectory);

}  // namespace kelvoran::host
