// Tests of the reader of CTDB's node status (`ctdb -X nodestatus all`): output captured from
// a real three-node cluster (tests/cluster/fixtures, made by tests/cluster/capture_fixtures.sh)
// with every node up, a node's ctdbd stopped and a node stopped by CTDB; texts of other shapes
// each one fault; and which nodes' sessions are out of sight.
#include "platform/host/sessions/samba_cluster.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kelvoran::host {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KELVORAN_CLUSTER_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr std::string_view kHeader =
    "|Node|IP|Disconnected|Unknown|Banned|Disabled|Unhealthy|Stopped|Inactive|PartiallyOnline|"
    "ThisNode|\n";

TEST(CtdbNodeStatus, ReadsAHealthyClusterAsNodeOneSawIt) {
  CtdbNodes nodes;
  std::string fault;
  ASSERT_TRUE(ParseCtdbNodeStatus(Fixture("ctdb_nodestatus_healthy.txt"), nodes, fault)) << fault;
  ASSERT_EQ(nodes.nodes.size(), 3u);
  EXPECT_EQ(nodes.thisNode, 1u);
  for (std::uint32_t pnn = 0; pnn < 3; ++pnn) {
    SCOPED_TRACE(pnn);
    const CtdbNode& node = nodes.nodes[pnn];
    EXPECT_EQ(node.pnn, pnn);
    EXPECT_EQ(node.address, "10.99.0.1" + std::to_string(pnn + 1));
    EXPECT_EQ(node.thisNode, pnn == 1);
    EXPECT_FALSE(node.disconnected || node.unknown || node.banned || node.disabled ||
                 node.unhealthy || node.stopped || node.inactive);
  }
  EXPECT_EQ(FirstNodeOutOfSight(nodes), nullptr);
}

TEST(CtdbNodeStatus, NodesOutOfSightOnARealCluster) {
  struct Case {
    const char* fixture;
    std::uint32_t thisNode;
    std::uint32_t outOfSight;
    std::string_view word;
  } cases[] = {
      // ctdbd of node 2 stopped: disconnected, unhealthy and inactive.
      {"ctdb_nodestatus_node2_down.txt", 0, 2, "disconnected"},
      // `ctdb stop` on node 1: stopped and inactive.
      {"ctdb_nodestatus_node1_stopped.txt", 0, 1, "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    CtdbNodes nodes;
    std::string fault;
    ASSERT_TRUE(ParseCtdbNodeStatus(Fixture(c.fixture), nodes, fault)) << fault;
    EXPECT_EQ(nodes.thisNode, c.thisNode);
    const CtdbNode* out = FirstNodeOutOfSight(nodes);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pnn, c.outOfSight);
    EXPECT_EQ(NodeOutOfSightWord(*out), c.word);
  }
}

TEST(CtdbNodeStatus, WhichFlagsHideANode) {
  struct Case {
    const char* name;
    const char* flags;  // Disconnected..PartiallyOnline, as the row gives them
    bool outOfSight;
    std::string_view word;
  } cases[] = {
      {"OK", "0|0|0|0|0|0|0|0", false, ""},
      {"disconnected", "1|0|0|0|1|0|1|0", true, "disconnected"},
      {"of unknown state", "0|1|0|0|0|0|0|0", true, "of unknown state"},
      {"banned", "0|0|1|0|0|0|1|0", true, "banned"},
      {"stopped", "0|0|0|0|0|1|1|0", true, "stopped"},
      {"inactive alone", "0|0|0|0|0|0|1|0", true, "inactive"},
      // These still share their databases: their sessions are seen.
      {"disabled", "0|0|0|1|0|0|0|0", false, ""},
      {"unhealthy", "0|0|0|0|1|0|0|0", false, ""},
      {"partially online", "0|0|0|0|0|0|0|1", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(kHeader) + "|0|10.0.0.11|0|0|0|0|0|0|0|0|Y|\n" +
                             "|1|10.0.0.12|" + c.flags + "|N|\n";
    CtdbNodes nodes;
    std::string fault;
    ASSERT_TRUE(ParseCtdbNodeStatus(text, nodes, fault)) << fault;
    const CtdbNode* out = FirstNodeOutOfSight(nodes);
    EXPECT_EQ(out != nullptr, c.outOfSight);
    if (out != nullptr) {
      EXPECT_EQ(out->pnn, 1u);
      EXPECT_EQ(NodeOutOfSightWord(*out), c.word);
    }
  }
}

TEST(CtdbNodeStatus, ColumnsAreFoundByTheirNames) {
  // An older CTDB without the Unknown column, and one with the columns in another order and
  // one more that this reader does not know; CR LF line ends.
  const std::string older =
      "|Node|IP|Disconnected|Banned|Disabled|Unhealthy|Stopped|Inactive|PartiallyOnline|"
      "ThisNode|\n|0|10.0.0.11|0|0|0|0|0|0|0|Y|\n|1|10.0.0.12|0|1|0|0|0|1|0|N|\n";
  const std::string reordered =
      "|ThisNode|Node|Future|Inactive|Stopped|Banned|Disconnected|IP|\r\n"
      "|N|0|x|0|0|0|0|10.0.0.11|\r\n|Y|7|x|0|0|0|0|fd00::12|\r\n";
  CtdbNodes nodes;
  std::string fault;
  ASSERT_TRUE(ParseCtdbNodeStatus(older, nodes, fault)) << fault;
  ASSERT_NE(FirstNodeOutOfSight(nodes), nullptr);
  EXPECT_EQ(NodeOutOfSightWord(*FirstNodeOutOfSight(nodes)), "banned");
  ASSERT_TRUE(ParseCtdbNodeStatus(reordered, nodes, fault)) << fault;
  ASSERT_EQ(nodes.nodes.size(), 2u);
  EXPECT_EQ(nodes.thisNode, 7u);
  EXPECT_EQ(nodes.nodes[1].address, "fd00::12");
  EXPECT_EQ(FirstNodeOutOfSight(nodes), nullptr);
}

TEST(CtdbNodeStatus, OtherTextsAreOneFaultEach) {
  const std::string header(kHeader);
  const std::string row0 = "|0|10.0.0.11|0|0|0|0|0|0|0|0|Y|\n";
  std::string many = header;
  for (int i = 0; i <= 1024; ++i) {
    many += "|" + std::to_string(i) + "|10.0.0.1|0|0|0|0|0|0|0|0|N|\n";
  }
  struct Case {
    const char* name;
    std::string text;
    std::string fault;
  } cases[] = {
      {"nothing", "", "no header row"},
      {"the text form", Fixture("ctdb_nodestatus_node2_down_text.txt"), "no header row"},
      {"ctdb pnn", Fixture("ctdb_pnn.txt"), "no header row"},
      {"the header alone", header, "no node"},
      {"no ThisNode column", "|Node|IP|Disconnected|Banned|Stopped|Inactive|\n",
       "no column ThisNode"},
      {"a row without bars", header + "0 10.0.0.11\n", "row 1: not a row of cells"},
      {"too few cells", header + "|0|10.0.0.11|0|\n", "row 1: too few cells"},
      {"a node that is no number", header + "|x|10.0.0.11|0|0|0|0|0|0|0|0|Y|\n",
       "row 1: the node number is not a number"},
      {"a node number too large", header + "|4294967296|10.0.0.11|0|0|0|0|0|0|0|0|Y|\n",
       "row 1: the node number is not a number"},
      {"a flag of 2", header + row0 + "|1|10.0.0.12|0|0|2|0|0|0|0|0|N|\n",
       "row 2: the flag Banned is not 0 or 1"},
      {"ThisNode neither Y nor N", header + "|0|10.0.0.11|0|0|0|0|0|0|0|0|y|\n",
       "row 1: ThisNode is not Y or N"},
      {"two nodes this node", header + row0 + "|1|10.0.0.12|0|0|0|0|0|0|0|0|Y|\n",
       "row 2: a second node is marked as this node"},
      {"more than 1024 nodes", many, "more than 1024 nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CtdbNodes nodes;
    std::string fault;
    EXPECT_FALSE(ParseCtdbNodeStatus(c.text, nodes, fault));
    EXPECT_EQ(fault, c.fault);
  }
}

TEST(CtdbNodeStatus, NoNodeIsThisNodeWhenNoRowSaysSo) {
  CtdbNodes nodes;
  std::string fault;
  ASSERT_TRUE(
      ParseCtdbNodeStatus(std::string(kHeader) + "|0|10.0.0.11|0|0|0|0|0|0|0|0|N|\n", nodes, fault))
      << fault;
  EXPECT_FALSE(nodes.thisNode.has_value());
}

}  // namespace
}  // namespace kelvoran::host
