// Builders of station description file lines for the tests: the fixed columns that the lookup
// reads, so that a test states only the network, the node and the description.
#pragma once

#include <string>
#include <string_view>

namespace kelvoran::testing {

/// A station file line: the network in columns 1 to 9 and the node in 11 to 22, each padded
/// with blanks (or cut) to its width, a blank in columns 10 and 23, the description from
/// column 24, then `end`.
inline std::string StationLine(std::string network, std::string node, std::string_view description,
                               std::string_view end = "\r\n") {
  network.resize(9, ' ');
  node.resize(12, ' ');
  std::string line = network + " " + node + " ";
  line += description;
  line += end;
  return line;
}

}  // namespace kelvoran::testing
