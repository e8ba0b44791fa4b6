// The site the benchmarks run on: a station description file of many lines whose wanted
// stations stand at its end, and a site file whose account is logged in at many stations.
// Written into a folder of the caller's, in the same shape as the example sites.
#pragma once

#include <cstddef>
#include <string>

namespace kelvoran::bench {

/// The workstation's network and node in the benchmark site, and the description of the
/// station whose line is the last line of the station file.
inline constexpr const char* kLastNetwork = "0000C0A8";
/// The node of the station described by the last line.
inline constexpr const char* kLastNode = "02608C4E5F10";
/// The description on the last line.
inline constexpr const char* kLastDescription = "Accounts, room 112, the last line of the file";

/// Writes a station file of `lines` lines to `path`. The last `stations` lines describe the
/// benchmark stations, station 1 on the last line (kLastNetwork, kLastNode), station 2 on the
/// line before it and so on; the lines before them describe other stations, some in lower case
/// or without leading zeros. Lines end with `lineEnd`. False when the file cannot be written.
bool WriteStationFile(const std::string& path, int lines, int stations,
                      const std::string& lineEnd = "\r\n");

/// Writes a whole site under `folder`: site.toml, drive C: (the folder c, current directory
/// C:\) and drive F: (the folder f) holding F:\ZUZUZERE\LA.DAT of `lines` lines. The account
/// PAT is logged in at this workstation (connection 1) and at `otherLogins` other stations
/// (connections 2 on, at most 254), station k of WriteStationFile at connection k + 1.
bool WriteBenchSite(const std::string& folder, int otherLogins, int lines);

/// The network and node texts (8 and 12 hexadecimal digits) of benchmark station `k` (from 1).
std::string StationNetwork(int k);
/// The node text of benchmark station `k`.
std::string StationNode(int k);

}  // namespace kelvoran::bench
