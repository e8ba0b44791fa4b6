// The node status that CTDB's machine-parsable output gives, read by column names, the nodes
// whose sessions a check cannot see, and ctdb run beside smbstatus.
#include "platform/host/sessions/samba_cluster.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "platform/host/services/host_text.h"
#include "platform/host/sessions/bounded_child.h"

namespace kelvoran::host {
namespace {

/// The cells of one row "|a|b|c|": the texts between the bars. False when the row does not
/// begin and end with a bar.
bool Cells(std::string_view row, std::vector<std::string_view>& cells) {
  cells.clear();
  if (row.size() < 2 || row.front() != '|' || row.back() != '|') return false;
  row.remove_prefix(1);
  while (!row.empty()) {
    const std::size_t bar = row.find('|');
    cells.push_back(row.substr(0, bar));
    row.remove_prefix(bar + 1);
  }
  return true;
}

/// The columns this reader takes, by name; `required` ones must be in the header.
enum Column : std::size_t {
  kNode,
  kIp,
  kDisconnected,
  kUnknown,
  kBanned,
  kDisabled,
  kUnhealthy,
  kStopped,
  kInactive,
  kThisNode,
  kColumnCount
};
struct ColumnName {
  std::string_view name;
  bool required;
};
constexpr std::array<ColumnName, kColumnCount> kColumns{{{"Node", true},
                                                         {"IP", true},
                                                         {"Disconnected", true},
                                                         {"Unknown", false},
                                                         {"Banned", true},
                                                         {"Disabled", false},
                                                         {"Unhealthy", false},
                                                         {"Stopped", true},
                                                         {"Inactive", true},
                                                         {"ThisNode", true}}};
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

constexpr std::string_view kNotWhole = "kelvoran: the cluster cannot be seen whole: ";
/// The most characters of ctdb's own line that a failure line quotes.
constexpr std::size_t kMostQuotedLine = 200;

/// The last line that is not empty of a text, without its line end.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::size_t end = text.rfind('\n');
  return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

}  // namespace

bool ParseCtdbNodeStatus(std::string_view text, CtdbNodes& nodes, std::string& fault) {
  nodes = {};
  std::array<std::size_t, kColumnCount> at{};
  at.fill(kAbsent);
  std::vector<std::string_view> cells;
  bool header = false;
  std::size_t row = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!Cells(line, cells)) {
      fault = header ? "row " + std::to_string(row + 1) + ": not a row of cells" : "no header row";
      return false;
    }
    if (!header) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        for (std::size_t c = 0; c < kColumnCount; ++c) {
          if (cells[i] == kColumns[c].name && at[c] == kAbsent) at[c] = i;
        }
      }
      for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (kColumns[c].required && at[c] == kAbsent) {
          fault = "no column " + std::string(kColumns[c].name);
          return false;
        }
      }
      header = true;
      continue;
    }
    ++row;
    const std::string where = "row " + std::to_string(row) + ": ";
    if (row > kMostCtdbNodes) {
      fault = "more than " + std::to_string(kMostCtdbNodes) + " nodes";
      return false;
    }
    const std::size_t needed = *std::max_element(at.begin(), at.end(), [](auto a, auto b) {
      return (a == kAbsent ? 0 : a) < (b == kAbsent ? 0 : b);
    });
    if (cells.size() <= needed) {
      fault = where + "too few cells";
      return false;
    }
    CtdbNode node;
    const std::string_view pnn = cells[at[kNode]];
    const auto [stop, error] = std::from_chars(pnn.data(), pnn.data() + pnn.size(), node.pnn);
    if (pnn.empty() || error != std::errc() || stop != pnn.data() + pnn.size()) {
      fault = where + "the node number is not a number";
      return false;
    }
    node.address = std::string(cells[at[kIp]]);
    const std::pair<Column, bool CtdbNode::*> flags[] = {{kDisconnected, &CtdbNode::disconnected},
                                                         {kUnknown, &CtdbNode::unknown},
                                                         {kBanned, &CtdbNode::banned},
                                                         {kDisabled, &CtdbNode::disabled},
                                                         {kUnhealthy, &CtdbNode::unhealthy},
                                                         {kStopped, &CtdbNode::stopped},
                                                         {kInactive, &CtdbNode::inactive}};
    for (const auto& [column, member] : flags) {
      if (at[column] == kAbsent) continue;
      const std::string_view value = cells[at[column]];
      if (value != "0" && value != "1") {
        fault = where + "the flag " + std::string(kColumns[column].name) + " is not 0 or 1";
        return false;
      }
      node.*member = value == "1";
    }
    const std::string_view self = cells[at[kThisNode]];
    if (self != "Y" && self != "N") {
      fault = where + "ThisNode is not Y or N";
      return false;
    }
    node.thisNode = self == "Y";
    if (node.thisNode) {
      if (nodes.thisNode) {
        fault = where + "a second node is marked as this node";
        return false;
      }
      nodes.thisNode = node.pnn;
    }
    nodes.nodes.push_back(std::move(node));
  }
  if (!header) {
    fault = "no header row";
    return false;
  }
  if (nodes.nodes.empty()) {
    fault = "no node";
    return false;
  }
  return true;
}

const CtdbNode* FirstNodeOutOfSight(const CtdbNodes& nodes) {
  for (const CtdbNode& node : nodes.nodes) {
    if (node.disconnected || node.unknown || node.banned || node.stopped || node.inactive) {
      return &node;
    }
  }
  return nullptr;
}

std::vector<std::string> CtdbArguments(const CtdbCommand& command) {
  return {command.program, "-X", "nodestatus", "all"};
}

std::vector<std::string> CtdbEnvironment(const CtdbCommand& command) {
  return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", "CTDB_SOCKET=" + command.socket};
}

CtdbAnswer AskCtdb(const CtdbCommand& command) {
  struct stat status {};
  if (stat(command.socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return [] {
      CtdbRun run;
      run.failure = CtdbFailure::kNoSocket;
      return run;
    };
  }
  // Shared, since an answer is copied as a function; the last copy dropped ends the child.
  auto child = std::make_shared<StartedChild>(
      StartedChild::Start({CtdbArguments(command), CtdbEnvironment(command), command.mostBytes,
                           command.mostMilliseconds}));
  return [child] {
    const ChildResult result = child->Finish();
    CtdbRun run;
    run.error = result.error;
    run.exitStatus = result.exitStatus;
    run.signal = result.signal;
    run.output = result.output;
    run.lastErrorLine = LastLine(result.errors);
    switch (result.failure) {
      case ChildFailure::kNone:
        break;
      case ChildFailure::kProgramMissing:
        run.failure = CtdbFailure::kProgramMissing;
        break;
      case ChildFailure::kProgramNotExecutable:
        run.failure = CtdbFailure::kProgramNotExecutable;
        break;
      case ChildFailure::kCannotStart:
        run.failure = CtdbFailure::kCannotStart;
        break;
      case ChildFailure::kTooMuchOutput:
        run.failure = CtdbFailure::kTooMuchOutput;
        break;
      case ChildFailure::kTooSlow:
        run.failure = CtdbFailure::kTooSlow;
        break;
    }
    return run;
  };
}

bool ClusterOfCtdbRun(const CtdbCommand& command, const CtdbRun& run, SambaCluster& cluster,
                      std::string& failure) {
  const std::string program = QuotedValue(command.program);
  auto fail = [&failure](std::string why) {
    failure = std::string(kNotWhole) + why;
    return false;
  };
  switch (run.failure) {
    case CtdbFailure::kNone:
      break;
    case CtdbFailure::kNoSocket:
      return fail("ctdbd's socket " + QuotedValue(command.socket) + " does not exist");
    case CtdbFailure::kProgramMissing:
      return fail("the CTDB program " + program + " does not exist");
    case CtdbFailure::kProgramNotExecutable:
      return fail("the CTDB program " + program + " is not an executable file");
    case CtdbFailure::kCannotStart:
      return fail("cannot run " + program + ": " + strerror(run.error));
    case CtdbFailure::kTooMuchOutput:
      return fail(program + " wrote more than " + BoundBytesText(command.mostBytes));
    case CtdbFailure::kTooSlow:
      return fail(program + " did not end within " + BoundTimeText(command.mostMilliseconds));
  }
  CtdbNodes nodes;
  std::string fault;
  if (!ParseCtdbNodeStatus(run.output, nodes, fault)) {
    std::string said;
    if (!run.lastErrorLine.empty()) {
      said = " (" + EscapedAndCut(run.lastErrorLine, kMostQuotedLine) + ")";
    }
    if (run.signal != 0) {
      return fail(program + " was ended by signal " + std::to_string(run.signal) + said);
    }
    if (run.exitStatus != 0) {
      return fail(program + " ended with status " + std::to_string(run.exitStatus) + said);
    }
    return fail("the output of " + program + " is not CTDB's node status (" +
                EscapedForMessage(fault) + ")");
  }
  if (!nodes.thisNode) return fail(program + " names no node as this node");
  if (const CtdbNode* out = FirstNodeOutOfSight(nodes)) {
    return fail("node " + std::to_string(out->pnn) + " (" + EscapedForMessage(out->address) +
                ") is " + std::string(NodeOutOfSightWord(*out)));
  }
  cluster.thisNode = *nodes.thisNode;
  cluster.nodeCount = nodes.nodes.size();
  return true;
}

std::string_view NodeOutOfSightWord(const CtdbNode& node) {
  if (node.disconnected) return "disconnected";
  if (node.banned) return "banned";
  if (node.stopped) return "stopped";
  if (node.unknown) return "of unknown state";
  return "inactive";
}

}  // namespace kelvoran::host
