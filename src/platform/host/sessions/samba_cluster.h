// The cluster a clustered Samba server belongs to, as its CTDB daemon reports it: the nodes
// of `ctdb -X nodestatus all`, which of them is this node, and whether every node's sessions
// can be seen from here. A node that is disconnected, banned or stopped (or whose state this
// node does not know) shares no sessions, so a check that cannot see it cannot say that a user
// has no other login; a node that CTDB calls unhealthy or disabled still shares its databases
// and counts as usual. ctdb is run as smbstatus is (bounded_child.h), with ctdbd's socket in
// CTDB_SOCKET, and started before smbstatus so that the two run side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

/// The program run when the site file or the options name none.
inline constexpr std::string_view kDefaultCtdb = "/usr/bin/ctdb";
/// The socket of ctdbd when none is named: CTDB's own, and smb.conf's `ctdbd socket` default.
inline constexpr std::string_view kDefaultCtdbdSocket = "/run/ctdb/ctdbd.socket";
/// The most bytes ctdb may write (standard output and standard error together).
inline constexpr std::size_t kMostCtdbBytes = std::size_t{1} << 20;
/// The longest ctdb may take.
inline constexpr int kMostCtdbMilliseconds = 5000;

/// How to ask CTDB.
struct CtdbCommand {
  std::string program{kDefaultCtdb};        ///< an absolute path
  std::string socket{kDefaultCtdbdSocket};  ///< ctdbd's socket, passed as CTDB_SOCKET
  std::size_t mostBytes = kMostCtdbBytes;
  int mostMilliseconds = kMostCtdbMilliseconds;
};

/// The argument list: the program, -X, nodestatus, all.
std::vector<std::string> CtdbArguments(const CtdbCommand& command);
/// The environment: PATH=/usr/sbin:/usr/bin:/sbin:/bin, LC_ALL=C and CTDB_SOCKET=SOCKET.
std::vector<std::string> CtdbEnvironment(const CtdbCommand& command);

/// Why ctdb gave no output to read.
enum class CtdbFailure : std::uint8_t {
  kNone,
  kNoSocket,              ///< the socket is not there (no ctdbd runs), so ctdb was not run
  kProgramMissing,        ///< no such file
  kProgramNotExecutable,  ///< not a regular file with an execute permission
  kCannotStart,           ///< the child could not be made or the program not started
  kTooMuchOutput,         ///< it wrote more than the bound
  kTooSlow,               ///< it did not end within the time bound
};

/// What a run of ctdb gave. Its status is the flags of the nodes ORed, so a status other than
/// 0 is no failure by itself; only output that cannot be read is.
struct CtdbRun {
  CtdbFailure failure = CtdbFailure::kNone;
  int error = 0;  ///< for kCannotStart: the errno value
  int exitStatus = 0;
  int signal = 0;
  std::string output;         ///< standard output
  std::string lastErrorLine;  ///< the last line it wrote on standard error, as it was
};

/// The answer of a question to CTDB that runs meanwhile: called once, it waits for the answer
/// (within the command's bounds). Dropped uncalled, the question is ended.
using CtdbAnswer = std::function<CtdbRun()>;

/// Starts asking CTDB for its node status: ctdb runs as a child while the caller goes on. When
/// the socket is not a socket, nothing is run and the answer is kNoSocket.
CtdbAnswer AskCtdb(const CtdbCommand& command);

/// The cluster as this node sees it.
struct SambaCluster {
  std::uint32_t thisNode = 0;  ///< this node's number (pnn)
  std::size_t nodeCount = 0;   ///< how many nodes CTDB lists
};

/// Reads what ctdb gave. False with one line for standard error in `failure` (without its line
/// end: "kelvoran: the cluster cannot be seen whole: node 2 (10.0.0.13) is disconnected") when
/// ctdb failed, its output is not a node status, no node is this node, or a node is out of
/// sight (FirstNodeOutOfSight).
bool ClusterOfCtdbRun(const CtdbCommand& command, const CtdbRun& run, SambaCluster& cluster,
                      std::string& failure);

}  // namespace kelvoran::host
