// Tests of the Samba source in a CTDB cluster. The reader of CTDB's node status (`ctdb -X
// nodestatus all`) on output captured from a real three-node cluster (tests/cluster/fixtures,
// made by tests/cluster/capture_fixtures.sh) with every node up, a node's ctdbd stopped and a
// node stopped by CTDB; texts of other shapes each one fault; which nodes' sessions are out of
// sight. The load with smbstatus and ctdb standing in as functions that give the cluster's
// output: the own session found by node and process, the other nodes' stations with their
// nodes, each way CTDB cannot answer one line. And ctdb run for real as a small program
// standing in for it, beside a socket made here.
#include "platform/host/sessions/samba_cluster.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/local_zone.h"
#include "host/temp_folder.h"
#include "platform/host/sessions/sessions.h"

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

// ---- The load in a cluster.

/// A CTDB node status of NODES nodes, all OK, with THIS as this node.
std::string NodeStatus(std::uint32_t nodes, std::uint32_t self) {
  std::string text(kHeader);
  for (std::uint32_t pnn = 0; pnn < nodes; ++pnn) {
    text += "|" + std::to_string(pnn) + "|10.99.0.1" + std::to_string(pnn + 1) +
            "|0|0|0|0|0|0|0|0|" + (pnn == self ? "Y" : "N") + "|\n";
  }
  return text;
}

CtdbRun CtdbAnswered(std::string output, int status = 0) {
  CtdbRun run;
  run.output = std::move(output);
  run.exitStatus = status;
  return run;
}

/// The cluster's sessions: kvuser at 10.99.0.22 through node 1 (smbd 15373) and at 10.99.0.21
/// through nodes 0 (15374, the earlier) and 2 (15375); kvother at 10.99.0.22 through node 2.
/// The cluster node of each connection of the server, in the table's order.
std::vector<std::optional<std::uint32_t>> ClusterNodes(const server::FileServer& server) {
  std::vector<std::optional<std::uint32_t>> nodes;
  for (const server::Connection& connection : server.connections)
    nodes.push_back(connection.station.clusterNode);
  return nodes;
}

/// The sessions of smbstatus's JSON as its text listing writes them (`smbstatus -p -n` in a
/// cluster: NODE:PID, the ids as numbers), for the text that a tree connect reads first.
std::string TextListingOf(const std::string& json) {
  SambaStatus status;
  std::string fault;
  if (!ParseSambaStatus(json, status, fault, SambaTables::kSessions)) return {};
  std::string text = "\nSamba version 4.17.12-Debian\nPID     Username     Group        Machine\n";
  for (const SambaSession& session : status.sessions) {
    text += std::to_string(*session.vnn) + ":" + std::to_string(session.pid) + "  " +
            std::to_string(*session.uid) + "  " + std::to_string(*session.gid) + "  " +
            session.remoteMachine + " (" + session.hostname +
            ")  SMB3_11  -  partial(AES-128-GMAC)\n";
  }
  return text;
}

class ClusterLoad : public ::testing::Test {
 protected:
  /// A source on the node that `ctdb` describes, for kvuser at STATION in smbd process PID.
  SessionSource Source(const std::string& station, std::int32_t pid, CtdbRun ctdb,
                       std::string smbstatus = Fixture("smbstatus_three_nodes.json")) {
    SessionSource source;
    source.kind = SessionKind::kSamba;
    source.samba.choice.user = "kvuser";
    source.samba.choice.station = station;
    source.samba.choice.smbdPid = pid;
    source.samba.asRoot = true;
    source.samba.now = {2026, 12, 26, 12, 0, 0, 0};
    source.samba.runSmbstatus = [smbstatus](const SmbstatusCommand& command) {
      SmbstatusRun run;
      run.output =
          command.listing == SmbstatusListing::kSessionsText ? TextListingOf(smbstatus) : smbstatus;
      return run;
    };
    source.samba.userName = [](std::uint32_t uid) {
      return uid == 1002 ? std::string("kvuser") : std::string("kvother");
    };
    source.samba.askCtdb = [this, ctdb](const CtdbCommand& command) {
      asked_.push_back(command);
      return CtdbAnswer([this, ctdb] {
        ++answers_;
        return ctdb;
      });
    };
    source.samba.smbdRuns = [](const std::string&) { return true; };
    source.samba.processStart = [](std::int32_t, SambaTime&) { return false; };
    source.findUser = [](const std::string&, std::uint32_t&) { return false; };
    return source;
  }

  std::vector<CtdbCommand> asked_;
  int answers_ = 0;

 private:
  testing::LocalZone zone_{"UTC"};
};

TEST_F(ClusterLoad, TheReportOfNodeOneNamesTheOtherMachineWithItsNode) {
  SessionSource source = Source("10.99.0.22", 15373, CtdbAnswered(NodeStatus(3, 1)));
  // A run by hand: at a tree connect of the workstation (which came first) the other machine
  // would not count.
  source.samba.choice.smbdPid.reset();
  source.samba.choice.ctdb = "/opt/ctdb";
  source.samba.choice.ctdbdSocket = "/srv/ctdbd.socket";
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
  EXPECT_TRUE(loaded.notLoggedIn.empty()) << loaded.notLoggedIn;
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].program, "/opt/ctdb");
  EXPECT_EQ(asked_[0].socket, "/srv/ctdbd.socket");
  EXPECT_EQ(answers_, 1);
  ASSERT_TRUE(SambaSeen(loaded.seen).cluster.has_value());
  EXPECT_EQ(SambaSeen(loaded.seen).cluster->thisNode, 1u);
  EXPECT_EQ(SambaSeen(loaded.seen).cluster->nodeCount, 3u);

  // The workstation first (it logged in first), then the other machine: through nodes 0 and
  // 2, described by its earliest session's node.
  ASSERT_EQ(server.connections.size(), 2u);
  EXPECT_EQ(server.ownConnection, 1);
  EXPECT_EQ(loaded.descriptionFile,
            "0A630016  000000000000 from 10.99.0.22 (node 1): work\r\n"
            "0A630015  000000000000 from 10.99.0.21 (node 0): work\r\n");
  EXPECT_EQ(ClusterNodes(server), (std::vector<std::optional<std::uint32_t>>{1, 0}));
  EXPECT_EQ(SambaSeen(loaded.seen).stations[1].sessions.size(), 2u);
}

TEST_F(ClusterLoad, TheOwnSessionIsFoundByNodeAndProcess) {
  // 10.99.0.21 has sessions in smbd 15374 on node 0 and 15375 on node 2. In the second table
  // the session on node 2 has the pid of the one on node 0, as pids repeat across nodes.
  std::string repeated = Fixture("smbstatus_three_nodes.json");
  const std::string node2 = "\"pid\": \"15375\"";
  const std::size_t at = repeated.find(node2);
  ASSERT_NE(at, std::string::npos);
  repeated.replace(at, node2.size(), "\"pid\": \"15374\"");
  struct Case {
    const char* name;
    std::string smbstatus;
    std::uint32_t thisNode;
    std::int32_t pid;
    bool own;
  } const cases[] = {
      {"node 0, its smbd", Fixture("smbstatus_three_nodes.json"), 0, 15374, true},
      {"node 2, its smbd", Fixture("smbstatus_three_nodes.json"), 2, 15375, true},
      {"node 0, node 2's smbd", Fixture("smbstatus_three_nodes.json"), 0, 15375, false},
      {"node 1, which holds none", Fixture("smbstatus_three_nodes.json"), 1, 15374, false},
      {"a repeated pid on node 0", repeated, 0, 15374, true},
      {"a repeated pid on node 2", repeated, 2, 15374, true},
      {"a repeated pid on node 1", repeated, 1, 15374, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(
        Source("10.99.0.21", c.pid, CtdbAnswered(NodeStatus(3, c.thisNode)), c.smbstatus), server);
    EXPECT_TRUE(loaded.failure.empty());
    EXPECT_EQ(server.state == server::ShellState::kLoggedIn, c.own);
    EXPECT_EQ(loaded.notLoggedIn,
              c.own ? std::string()
                    : "kelvoran: smbstatus lists no session of kvuser from 10.99.0.21 in smbd "
                      "process " +
                          std::to_string(c.pid) + " on node " + std::to_string(c.thisNode));
  }
}

TEST_F(ClusterLoad, AOneNodeClusterNamesNoNodeButGivesIt) {
  // The sessions of a cluster that CTDB lists as one node (the fixture's nodes are not
  // checked against it).
  server::FileServer server;
  const LoadedSessions loaded =
      LoadSessions(Source("10.99.0.22", 15373, CtdbAnswered(NodeStatus(1, 0))), server);
  EXPECT_EQ(server.state, server::ShellState::kLoggedOut);  // 15373 is node 1's
  const LoadedSessions anyProcess = [&] {
    SessionSource source = Source("10.99.0.22", 1, CtdbAnswered(NodeStatus(1, 0)));
    source.samba.choice.smbdPid.reset();
    return LoadSessions(source, server);
  }();
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(anyProcess.descriptionFile,
            "0A630016  000000000000 from 10.99.0.22: work\r\n"
            "0A630015  000000000000 from 10.99.0.21: work\r\n");
  EXPECT_EQ(ClusterNodes(server), (std::vector<std::optional<std::uint32_t>>{1, 0}));
  EXPECT_TRUE(loaded.failure.empty());
}

TEST_F(ClusterLoad, ACheckThatCannotSeeTheWholeClusterFails) {
  const std::string prefix = "kelvoran: the cluster cannot be seen whole: ";
  auto failed = [](CtdbFailure failure, int error = 0) {
    CtdbRun run;
    run.failure = failure;
    run.error = error;
    return run;
  };
  CtdbRun refused = CtdbAnswered("", 1);
  refused.lastErrorLine = "Failed to connect to CTDB daemon (/run/ctdb/ctdbd.socket)";
  CtdbRun hostile = CtdbAnswered("", 1);
  hostile.lastErrorLine = "bad\x1B[2J";
  // A long line is cut between characters: 199 characters, then the first "é" whole.
  CtdbRun wordy = CtdbAnswered("", 1);
  wordy.lastErrorLine = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";
  CtdbRun signalled = CtdbAnswered("");
  signalled.signal = 9;
  struct Case {
    const char* name;
    CtdbRun ctdb;
    std::string line;
  } const cases[] = {
      {"a node disconnected", CtdbAnswered(Fixture("ctdb_nodestatus_node2_down.txt"), 3),
       "node 2 (10.99.0.13) is disconnected"},
      {"a node stopped", CtdbAnswered(Fixture("ctdb_nodestatus_node1_stopped.txt"), 32),
       "node 1 (10.99.0.12) is stopped"},
      {"no socket", failed(CtdbFailure::kNoSocket),
       "ctdbd's socket /run/ctdb/ctdbd.socket does not exist"},
      {"no program", failed(CtdbFailure::kProgramMissing),
       "the CTDB program /usr/bin/ctdb does not exist"},
      {"not a program", failed(CtdbFailure::kProgramNotExecutable),
       "the CTDB program /usr/bin/ctdb is not an executable file"},
      {"cannot start", failed(CtdbFailure::kCannotStart, EAGAIN),
       "cannot run /usr/bin/ctdb: Resource temporarily unavailable"},
      {"too much", failed(CtdbFailure::kTooMuchOutput), "/usr/bin/ctdb wrote more than 1 MiB"},
      {"too slow", failed(CtdbFailure::kTooSlow), "/usr/bin/ctdb did not end within 5 seconds"},
      {"refused", refused,
       "/usr/bin/ctdb ended with status 1 (Failed to connect to CTDB daemon "
       "(/run/ctdb/ctdbd.socket))"},
      {"its line escaped", hostile, "/usr/bin/ctdb ended with status 1 (bad\\x1B[2J)"},
      {"its line cut", wordy,
       "/usr/bin/ctdb ended with status 1 (" + std::string(199, 'x') + "\xC3\xA9...)"},
      {"a signal", signalled, "/usr/bin/ctdb was ended by signal 9"},
      {"not a node status", CtdbAnswered("1\n"),
       "the output of /usr/bin/ctdb is not CTDB's node status (no header row)"},
      {"no node is this one", CtdbAnswered(NodeStatus(3, 7)),
       "/usr/bin/ctdb names no node as this node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(Source("10.99.0.22", 15373, c.ctdb), server);
    EXPECT_EQ(loaded.failure, prefix + c.line);
    EXPECT_TRUE(server.connections.empty());
    EXPECT_FALSE(SambaSeen(loaded.seen).cluster.has_value());
  }

  // --check lists the sessions and tells of it.
  SessionSource check =
      Source("10.99.0.22", 15373, CtdbAnswered(Fixture("ctdb_nodestatus_node2_down.txt"), 3));
  check.samba.everyUser = true;
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(check, server);
  EXPECT_TRUE(loaded.failure.empty());
  EXPECT_EQ(SambaSeen(loaded.seen).clusterFailure, prefix + "node 2 (10.99.0.13) is disconnected");
  EXPECT_EQ(SambaSeen(loaded.seen).users.size(), 2u);
}

TEST_F(ClusterLoad, OutsideAClusterCtdbsAnswerIsNotWaitedFor) {
  std::ifstream in(std::string(KELVORAN_SAMBA_FIXTURES) + "/three_machines.json", std::ios::binary);
  const std::string single(std::istreambuf_iterator<char>(in), {});
  SessionSource source = Source("10.77.0.11", 4385,
                                CtdbAnswered(Fixture("ctdb_nodestatus_node2_down.txt"), 3), single);
  source.samba.choice.user = "ann";
  source.samba.choice.smbdPid.reset();  // a run by hand, which lists every other machine
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty());
  EXPECT_EQ(asked_.size(), 1u);  // asked beside smbstatus, since it could have been a cluster
  EXPECT_EQ(answers_, 0);
  EXPECT_FALSE(SambaSeen(loaded.seen).cluster.has_value());
  EXPECT_EQ(ClusterNodes(server), (std::vector<std::optional<std::uint32_t>>(3)));
}

// ---- ctdb run for real.

/// A Unix socket bound at a path, as ctdbd's is; nothing answers on it.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ =
        fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(CtdbRun, CtdbRunsBesideTheCallerWithTheSocketInItsEnvironment) {
  testing::TempFolder folder;
  const std::string socket = folder.At("ctdbd.socket");
  BoundSocket bound(socket);
  ASSERT_TRUE(bound.Bound());
  folder.File("ctdb",
              "#!/bin/sh\n"
              "for a in \"$@\"; do echo \"arg=$a\"; done\n"
              "tr '\\0' '\\n' </proc/$$/environ\n"
              "echo 'said' >&2\n"
              "exit 3\n");
  ::chmod(folder.At("ctdb").c_str(), 0755);
  CtdbCommand command;
  command.program = folder.At("ctdb");
  command.socket = socket;
  const CtdbAnswer answer = AskCtdb(command);
  const CtdbRun run = answer();
  EXPECT_EQ(run.failure, CtdbFailure::kNone);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.output,
            "arg=-X\narg=nodestatus\narg=all\n"
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLC_ALL=C\nCTDB_SOCKET=" +
                socket + "\n");
  EXPECT_EQ(run.lastErrorLine, "said");
  EXPECT_EQ(CtdbArguments(CtdbCommand{}),
            (std::vector<std::string>{"/usr/bin/ctdb", "-X", "nodestatus", "all"}));

  // A path that is no socket: nothing is run.
  command.socket = folder.At("ctdb");
  EXPECT_EQ(AskCtdb(command)().failure, CtdbFailure::kNoSocket);
  command.socket = folder.At("nothing");
  EXPECT_EQ(AskCtdb(command)().failure, CtdbFailure::kNoSocket);

  // A question dropped unanswered ends its ctdb.
  folder.File("slow", "#!/bin/sh\necho $$ >\"$0.pid\"\nexec sleep 60\n");
  ::chmod(folder.At("slow").c_str(), 0755);
  command.program = folder.At("slow");
  command.socket = socket;
  {
    const CtdbAnswer dropped = AskCtdb(command);
    for (int i = 0; i < 200 && folder.Read("slow.pid").empty(); ++i) ::usleep(10000);
  }
  const std::string pid = folder.Read("slow.pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_NE(::kill(std::stoi(pid), 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace kelvoran::host
