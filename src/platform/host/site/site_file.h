// The site-file loader: reads a TOML site file describing the workstation's DOS view and the
// file server into a HostConfig, the host's defaults (host_defaults.h, which this header brings
// along for the callers that take them when there is no site file) for what it does not give.
#pragma once

#include <string>

#include "platform/host/services/host_config.h"
#include "platform/host/site/host_defaults.h"

namespace kelvoran::host {

/// Loads a site file. False with one line in `error` (naming the file, the line and column
/// where known, and the problem) for any fault of the file. Of the host's facts only those
/// that the file leaves to the host are learned (Knowing): the working directory for a relative
/// file name or a view without drives, the executable for a view without a program path, the
/// clock for a server without one.
bool LoadSiteFile(const std::string& sitePath, HostFacts& facts, HostConfig& config,
                  std::string& error);

}  // namespace kelvoran::host
