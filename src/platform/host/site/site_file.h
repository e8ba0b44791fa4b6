// The site-file loader: reads a TOML site file describing the workstation's DOS view and the
// file server into a HostConfig, on top of the defaults (host_defaults.h, which this header
// brings along for the callers that take the defaults when there is no site file).
#pragma once

#include <string>

#include "platform/host/services/host_config.h"
#include "platform/host/site/host_defaults.h"

namespace kelvoran::host {

/// Loads a site file. False with one line in `error` (naming the file, the line and column
/// where known, and the problem) for any fault of the file.
bool LoadSiteFile(const std::string& sitePath, const HostFacts& facts, HostConfig& config,
                  std::string& error);

}  // namespace kelvoran::host
