// The configuration without a site file, made from the host's facts.
#pragma once

#include "platform/host/services/host_config.h"

namespace kelvoran::host {

/// The configuration without a site file: drive C: is the host's root, the current directory
/// the host's, PATH and the program path written as DOS paths, no shell loaded, the server's
/// clock the host's.
HostConfig DefaultHostConfig(HostFacts& facts);

}  // namespace kelvoran::host
