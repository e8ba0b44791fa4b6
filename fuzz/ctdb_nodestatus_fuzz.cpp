// Fuzz target: the reader of ctdb's node status (`ctdb -X nodestatus all`), over arbitrary
// bytes. Each input must end with the nodes or a fault, never a crash, and a reading must keep
// its rules: at least one node and at most kMostCtdbNodes, at most one of them this node, and
// a node out of sight named with one of the words for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/sessions/samba_cluster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran::host;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CtdbNodes nodes;
  std::string fault;
  if (!ParseCtdbNodeStatus(text, nodes, fault)) {
    if (fault.empty() || fault.size() > 200) std::abort();
    return 0;
  }
  if (nodes.nodes.empty() || nodes.nodes.size() > kMostCtdbNodes) std::abort();
  std::size_t own = 0;
  for (const CtdbNode& node : nodes.nodes) own += node.thisNode ? 1 : 0;
  if (own > 1 || (own == 1) != nodes.thisNode.has_value()) std::abort();
  if (const CtdbNode* out = FirstNodeOutOfSight(nodes)) {
    if (NodeOutOfSightWord(*out).empty()) std::abort();
  }
  return 0;
}
