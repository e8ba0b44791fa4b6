// The cluster a clustered Samba server belongs to, as its CTDB daemon reports it: the nodes
// of `ctdb -X nodestatus all`, which of them is this node, and whether every node's sessions
// can be seen from here. A node that is disconnected, banned or stopped (or whose state this
// node does not know) shares no sessions, so a check that cannot see it cannot say that a user
// has no other login; a node that CTDB calls unhealthy or disabled still shares its databases
// and counts as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::host {

/// One node of the cluster, as a row of the node status shows it.
struct CtdbNode {
  std::uint32_t pnn = 0;  ///< CTDB's node number, from 0
  std::string address;    ///< the node's private address as CTDB gives it ("10.0.0.11")
  bool disconnected = false;
  bool unknown = false;  ///< this node does not know the node's state
  bool banned = false;
  bool disabled = false;
  bool unhealthy = false;
  bool stopped = false;
  bool inactive = false;  ///< CTDB's summary of disconnected, banned and stopped
  bool thisNode = false;  ///< the node whose daemon answered
};

/// The nodes of the cluster, in CTDB's order.
struct CtdbNodes {
  std::vector<CtdbNode> nodes;
  /// The node whose daemon answered; empty when no row is marked as this node.
  std::optional<std::uint32_t> thisNode;
};

/// The most nodes read.
inline constexpr std::size_t kMostCtdbNodes = 1024;

/// Reads the output of `ctdb -X nodestatus all`: a header row naming the columns
/// (|Node|IP|Disconnected|...|ThisNode|) and one row per node, each cell between '|'. The
/// columns are found by their names, so a CTDB with fewer or more of them is read as well;
/// Node, IP, Disconnected, Banned, Stopped, Inactive and ThisNode must be there. A flag is 0
/// or 1, ThisNode Y or N. False with the first fault in `fault` (a short phrase: "no header
/// row", "row 2: the flag Banned is not 0 or 1", ...) for any other text, for no node, two
/// nodes marked as this node, or more than kMostCtdbNodes rows.
bool ParseCtdbNodeStatus(std::string_view text, CtdbNodes& nodes, std::string& fault);

/// The first node whose sessions cannot be seen (disconnected, banned, stopped, inactive, or
/// of unknown state); null when every node's can.
const CtdbNode* FirstNodeOutOfSight(const CtdbNodes& nodes);

/// What is wrong with a node out of sight, for the line that says why the check cannot answer:
/// "disconnected", "banned", "stopped", "inactive" or "of unknown state".
std::string_view NodeOutOfSightWord(const CtdbNode& node);

}  // namespace kelvoran::host
