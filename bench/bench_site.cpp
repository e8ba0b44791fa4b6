// Writes the benchmark site: a long station description file with the wanted stations at its
// end, and the site file and drive folders around it. The content is fixed (a simple
// generator with a fixed seed), so every run measures the same bytes.
#include "bench_site.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace kelvoran::bench {
namespace {

// Folders come first, then the station file, then site.toml, and the first failure ends the work
// with false. The station file and the site file both take a station's network and node from
// StationNetwork and StationNode, so each login in site.toml has its line at the end of the
// station file. Filler lines come from a local generator whose draws must keep their number and
// order, or the bytes change.
constexpr const char* kNetworks[] = {"00000001", "0000000A", "0000000B", "0000C0A8"};
constexpr const char* kPlaces[] = {"Training lab, seat",
                                   "Front desk",
                                   "Accounts, room",
                                   "Meeting room",
                                   "Warehouse terminal",
                                   "Server room console",
                                   "Reception, ground floor, desk",
                                   "Drawing office, board"};

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// Keeps the field's width by padding on the right, so later columns stay put: "0000C0A8" at width
// 8 becomes "C0A8" and four spaces. An all-zero text becomes all blanks.
std::string WithoutLeadingZeros(const std::string& text, std::size_t width) {
  const std::size_t first = text.find_first_not_of('0');
  std::string rest = first == std::string::npos ? std::string() : text.substr(first);
  rest.resize(width, ' ');
  return rest;
}

// One line in the fixed columns: network 1-9, node 11-22, description from 24.
std::string Line(const std::string& network, const std::string& node,
                 const std::string& description, const std::string& lineEnd) {
  return network + "  " + node + " " + description + lineEnd;
}

bool MakeFolder(const std::string& path) {
  // mkdir makes one level only, so callers create parents first. An existing path counts as
  // success, which lets a site be written again in the same folder.
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string StationNetwork(int k) {
  return k == 1 ? kLastNetwork : "0000C0A8";
}

std::string StationNode(int k) {
  return k == 1 ? kLastNode : "02608C" + Hex(0x100000u + static_cast<std::uint32_t>(k), 6);
}

bool WriteStationFile(const std::string& path, int lines, int stations,
                      const std::string& lineEnd) {
  // Binary mode keeps lineEnd byte for byte on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are dropped before callers
    // take small remainders.
    return seed >> 8;
  };
  for (int i = 0; i < lines - stations; ++i) {
    const std::uint32_t r = next();
    // Index 3 is the benchmark stations' own network, and its nodes also start with 02608C, so
    // these lines differ from the wanted ones only in the last six digits.
    std::string network = kNetworks[r % 4];
    // Nodes of the other stations never fall in the benchmark stations' range.
    std::string node = (r % 4 == 3 ? "02608C" : "0000E8") + Hex(0x200000u + next() % 0xD00000u, 6);
    std::string description = std::string(kPlaces[next() % 8]) + " " + std::to_string(i % 97);
    // Lower case wins when both tests hold, as at i = 38.
    if (i % 7 == 3) {
      network = Lower(network);
      node = Lower(node);
    } else if (i % 11 == 5) {
      network = WithoutLeadingZeros(network, 8);
      node = WithoutLeadingZeros(node, 12);
    }
    out << Line(network, node, description, lineEnd);
  }
  // Counts down so that station 1 lands on the last line.
  for (int k = stations; k >= 1; --k) {
    const std::string description =
        k == 1 ? std::string(kLastDescription) : "Benchmark station " + std::to_string(k);
    out << Line(StationNetwork(k), StationNode(k), description, lineEnd);
  }
  // Flushing brings out buffered write errors, and an earlier failure still shows in the stream's
  // state.
  return static_cast<bool>(out.flush());
}

bool WriteBenchSite(const std::string& folder, int otherLogins, int lines) {
  if (!MakeFolder(folder) || !MakeFolder(folder + "/c") || !MakeFolder(folder + "/f") ||
      !MakeFolder(folder + "/f/ZUZUZERE")) {
    return false;
  }
  if (!WriteStationFile(folder + "/f/ZUZUZERE/LA.DAT", lines, otherLogins)) return false;
  std::ofstream site(folder + "/site.toml", std::ios::trunc);
  site << "# The benchmark site: PAT at this workstation and at " << otherLogins
       << " other stations.\n"
          "[dos]\ncurrent = 'C:\\'\npath = 'F:\\PUBLIC'\n\n"
          "[drives]\nC = \"c\"\nF = \"f\"\n\n"
          "[server]\nclock = 1993-03-22T10:15:00\n\n"
          "[workstation]\nstate = \"logged-in\"\nconnection = 1\n\n"
          "[[connection]]\nnumber = 1\nuser = \"PAT\"\nlogin = 1993-03-22T08:00:00\n"
          "network = \"00000001\"\nnode = \"00001B123456\"\n";
  for (int k = 1; k <= otherLogins; ++k) {
    const int seconds = (k * 7919) % 36000;  // spread over the day, not in connection order
    char login[32];
    // Station 1 gets 7919 seconds, 1993-03-22T02:11:59; station 2 gets 1993-03-21T04:23:58. Times
    // stay below ten hours, so every login precedes the server clock.
    std::snprintf(login, sizeof login, "1993-03-2%dT%02d:%02d:%02d", 1 + k % 2, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    site << "\n[[connection]]\nnumber = " << k + 1 << "\nuser = \"PAT\"\nlogin = " << login
         << "\nnetwork = \"" << StationNetwork(k) << "\"\nnode = \"" << StationNode(k) << "\"\n";
  }
  return static_cast<bool>(site.flush());
}

}  // namespace kelvoran::bench
