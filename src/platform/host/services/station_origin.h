// Where a connection's station is, as the host's sessions know it: what the JSON report gives
// of each other station besides what the shell answers.
#pragma once

#include <string>
#include <vector>

namespace kelvoran::host {

/// Where one connection's station is. Every text is printable ASCII.
struct StationOrigin {
  std::string address;  ///< its remote address ("10.0.0.7", "fd00::7"); empty for a local one
  std::string host;     ///< its machine's name where the source records one; else empty
  std::vector<std::string> terminals;  ///< its sessions' terminals ("pts/1"), earliest first
  /// Its login time in RFC 3339 with the local offset ("2027-01-04T08:01:00+01:00"); empty
  /// when the time cannot be written so.
  std::string loginAt;
};

}  // namespace kelvoran::host
