// The machine-readable report: the report's facts as one JSON object of version 1, UTF-8 on
// one line, for scripts and monitoring that read the result of a run. Nothing is written,
// cleared or waited for as the run goes; the line is written when the run ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/console.h"
#include "report/report_printer.h"

namespace kelvoran {

/// The JSON object of the facts, ending in a line feed. Every text is drawn from code page 437
/// as a terminal shows it (DrawDosLine with UTF-8 glyphs) and then escaped. A run stopped by a
/// wildcard gives {"version":1,"error":...}; one with nobody logged on
/// {"version":1,"logged_in":false}; a finished run the user, the connection, the server's
/// clock, the station file, the other stations and their count. A date and time that the shell
/// reported with a field out of range is null.
/// The cluster node of another station by its connection number: where the file server is one
/// node of a cluster of servers, the node that holds that station's connection; empty outside a
/// cluster.
using ClusterNodeLookup = std::optional<std::uint32_t> (*)(std::uint8_t connection);

/// Where another station is, where the connections are the login sessions of a host or of a
/// Samba server: each field empty (null, for the terminals none) when the source does not
/// know it.
struct StationPlace {
  std::optional<std::string> address;  ///< the remote address ("10.0.0.7")
  std::optional<std::string> host;     ///< the machine's name
  std::vector<std::string> terminals;  ///< the terminals of its sessions ("pts/1")
  std::optional<std::string> loginAt;  ///< RFC 3339 with offset ("2027-01-04T08:01:00+01:00")
};
/// The place of another station by its connection number.
using StationPlaceLookup = StationPlace (*)(std::uint8_t connection);

/// With `clusterNode`, each other station also gives its `cluster_node` (null where the lookup
/// gives none); without it, every `cluster_node` is null. With `place`, each other station
/// gives its `address`, `host`, `terminals` and `login_at`; without it they are null, null, []
/// and null.
std::string JsonReportLine(const ReportFacts& facts, ClusterNodeLookup clusterNode = nullptr,
                           StationPlaceLookup place = nullptr);

/// The printer of the JSON report: at the run's end, early or not, it writes JsonReportLine of
/// the facts with its writer as one write operation; the line is UTF-8 already, so the writer
/// takes it as it is and never draws it. A failed or short write ends the run with its error
/// number, as every write of the report does.
class JsonReportPrinter final : public ReportPrinter {
 public:
  /// A printer that writes its line with `write`, the stations' cluster nodes from
  /// `clusterNode` and their places from `place` (JsonReportLine).
  explicit JsonReportPrinter(OutputWriter write, ClusterNodeLookup clusterNode = nullptr,
                             StationPlaceLookup place = nullptr)
      : write_(write), clusterNode_(clusterNode), place_(place) {}

  void OnEarlyEnd(const ReportFacts& facts) override;
  void OnListingStart(const RunOptions&, const ReportFacts&) override {}
  void OnStationStart(const ReportFacts&) override {}
  void OnStationRead(const RunOptions&, const ReportFacts&, const ReportStation&) override {}
  void OnListingEnd(const RunOptions&, const ReportFacts&) override {}
  void OnRunEnd(const RunOptions& options, const ReportFacts& facts) override;

 private:
  OutputWriter write_;
  ClusterNodeLookup clusterNode_;
  StationPlaceLookup place_;
};

}  // namespace kelvoran
