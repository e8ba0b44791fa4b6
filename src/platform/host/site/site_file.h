// The site-file loader: reads a TOML site file describing the workstation's DOS view and the
// file server into a HostConfig, or gives the defaults when there is no site file.
#pragma once

#include <string>

#include "platform/host/services/host_config.h"

namespace kelvoran::host {

/// The configuration without a site file: drive C: is the host's root, the current directory
/// the host's, PATH and the program path written as DOS paths, no shell loaded.
HostConfig DefaultHostConfig(const HostFacts& facts);
/// Loads a site file. False with one line in `error` (naming the file, the line and column
/// where known, and the problem) for any fault of the file.
bool LoadSiteFile(const std::string& sitePath, const HostFacts& facts, HostConfig& config,
                  std::string& error);

}  // namespace kelvoran::host
