// The node status that CTDB's machine-parsable output gives, read by column names, and the
// nodes whose sessions a check cannot see.
#include "platform/host/sessions/samba_cluster.h"

#include <algorithm>
#include <array>
#include <charconv>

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

std::string_view NodeOutOfSightWord(const CtdbNode& node) {
  if (node.disconnected) return "disconnected";
  if (node.banned) return "banned";
  if (node.stopped) return "stopped";
  if (node.unknown) return "of unknown state";
  return "inactive";
}

}  // namespace kelvoran::host
