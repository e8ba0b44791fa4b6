// Benchmarks of the station lookup on the host platform. The scan rate of StationText over a
// 10,000-line station file whose match is its last line stands beside the ceiling: a plain
// open, read loop through a buffer of the same 25,600 bytes, and close of the same file. Each
// lookup also reports the heap allocations it made, and the lookup of a one-line file gives
// the allocations per line. The same file with LF line ends, as a Linux editor writes it, is
// scanned too. Between the two, the same read loop through the host's file services (the name
// mapped, the read lock) shows what the lookup's line handling adds; and the search for the
// lookup's mark is timed at every width the processor runs, in memory. The load of the office
// example's site file is timed on its own, and so is the drawing of the demo's report for a
// terminal, write by write as the program makes it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_site.h"
#include "counting_allocator.h"
#include "platform/dos.h"
#include "platform/host/services/host_state.h"
#include "platform/host/site/site_file.h"
#include "platform/host/terminal/output_drawing.h"
#include "stations/line_reader.h"
#include "stations/station_text.h"

namespace {

namespace bench = kelvoran::bench;

constexpr int kLines = 10000;
constexpr int kOtherLogins = 250;

// The benchmark site in a temporary folder, installed as the host's configuration.
struct Site {
  std::string folder;
  std::string longFile;  // host path of F:\ZUZUZERE\LA.DAT
  std::size_t longSize = 0;
  std::size_t lfSize = 0;  // F:\ZUZUZERE\LF.DAT, the same lines ending in LF
  bool ready = false;
  std::string error;

  Site() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvoran-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary folder";
      return;
    }
    folder = pattern;
    longFile = folder + "/f/ZUZUZERE/LA.DAT";
    if (!bench::WriteBenchSite(folder, kOtherLogins, kLines) ||
        !bench::WriteStationFile(folder + "/f/ZUZUZERE/ONE.DAT", 1, 1) ||
        !bench::WriteStationFile(folder + "/f/ZUZUZERE/LF.DAT", kLines, kOtherLogins, "\n")) {
      error = "cannot write the benchmark site";
      return;
    }
    longSize = static_cast<std::size_t>(std::filesystem::file_size(longFile));
    lfSize = static_cast<std::size_t>(std::filesystem::file_size(folder + "/f/ZUZUZERE/LF.DAT"));
    kelvoran::host::HostFacts facts;
    facts.workingDirectory = folder;
    facts.executable = folder + "/kelvoran";
    kelvoran::host::HostConfig config;
    if (!kelvoran::host::LoadSiteFile(folder + "/site.toml", facts, config, error)) return;
    kelvoran::host::InstallHost(std::move(config), {});
    ready = true;
  }
  ~Site() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

kelvoran::StationFile NamedFile(const char* name) {
  kelvoran::StationFile file;
  file.name = name;
  file.found = true;
  return file;
}

// Heap allocations of one lookup of the last-line station in the named file.
std::size_t AllocationsOfOneLookup(const char* name) {
  kelvoran::StationFile file = NamedFile(name);
  const kelvoran::LongText network(bench::StationNetwork(1));
  const kelvoran::LongText node(bench::StationNode(1));
  const std::size_t before = bench::AllocationCount();
  benchmark::DoNotOptimize(kelvoran::StationText(network, node, false, file));
  return bench::AllocationCount() - before;
}

void StationTextLastLine(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  kelvoran::StationFile file = NamedFile("F:\\ZUZUZERE\\LA.DAT");
  const kelvoran::LongText network(bench::StationNetwork(1));
  const kelvoran::LongText node(bench::StationNode(1));
  if (kelvoran::StationText(network, node, false, file).View() != bench::kLastDescription) {
    state.SkipWithError("the lookup did not find the last line");
    return;
  }
  const std::size_t before = bench::AllocationCount();
  for (auto _ : state) {
    kelvoran::LongText text = kelvoran::StationText(network, node, false, file);
    benchmark::DoNotOptimize(text);
  }
  const double allocations = static_cast<double>(bench::AllocationCount() - before);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(site.longSize));
  state.counters["allocs_per_lookup"] =
      benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
  const double perLine = (static_cast<double>(AllocationsOfOneLookup("F:\\ZUZUZERE\\LA.DAT")) -
                          static_cast<double>(AllocationsOfOneLookup("F:\\ZUZUZERE\\ONE.DAT"))) /
                         (kLines - 1);
  state.counters["allocs_per_line"] = perLine;
  state.counters["file_bytes"] = static_cast<double>(site.longSize);
  state.counters["lines"] = kLines;
}
BENCHMARK(StationTextLastLine);

// The lookups of the 250-login run, in process: the stations on the file's last 99 lines, each
// looked up afresh as the run looks them up, beside 99 plain read loops.
void RunLookups(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  constexpr int kLookups = 99;
  kelvoran::StationFile file = NamedFile("F:\\ZUZUZERE\\LA.DAT");
  std::vector<std::pair<kelvoran::LongText, kelvoran::LongText>> stations;
  for (int k = 1; k <= kLookups; ++k) {
    stations.emplace_back(kelvoran::LongText(bench::StationNetwork(k)),
                          kelvoran::LongText(bench::StationNode(k)));
  }
  for (int k = 1; k <= kLookups; ++k) {
    const std::string expected =
        k == 1 ? std::string(bench::kLastDescription) : "Benchmark station " + std::to_string(k);
    const auto& [network, node] = stations[static_cast<std::size_t>(k - 1)];
    if (kelvoran::StationText(network, node, false, file).View() != expected) {
      state.SkipWithError("a lookup of the run did not find its line");
      return;
    }
  }
  for (auto _ : state) {
    for (const auto& [network, node] : stations) {
      kelvoran::LongText text = kelvoran::StationText(network, node, false, file);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLookups *
                          static_cast<std::int64_t>(site.longSize));
}
BENCHMARK(RunLookups);

// The same lookup in the file whose lines end in LF.
void StationTextLastLineLfEnds(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  kelvoran::StationFile file = NamedFile("F:\\ZUZUZERE\\LF.DAT");
  const kelvoran::LongText network(bench::StationNetwork(1));
  const kelvoran::LongText node(bench::StationNode(1));
  if (kelvoran::StationText(network, node, false, file).View() != bench::kLastDescription) {
    state.SkipWithError("the lookup did not find the last line");
    return;
  }
  for (auto _ : state) {
    kelvoran::LongText text = kelvoran::StationText(network, node, false, file);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(site.lfSize));
  state.counters["file_bytes"] = static_cast<double>(site.lfSize);
}
BENCHMARK(StationTextLastLineLfEnds);

// The ceiling: what any lookup has to do at least, without the lock and the line handling.
void PlainReadLoop(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  std::array<std::uint8_t, kelvoran::kLineBlockSize> buffer;
  std::size_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(site.longFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the station file");
      return;
    }
    total = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  if (total != site.longSize) state.SkipWithError("short read of the station file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(site.longSize));
}
BENCHMARK(PlainReadLoop);
// The same loop through the host's file services, as a lookup makes it: the DOS name mapped
// to the host's file, the read lock, the 25,600-byte reads and the close, and no line handling.
void HostReadLoop(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  std::array<std::uint8_t, kelvoran::kLineBlockSize> buffer;
  for (auto _ : state) {
    std::uint16_t handle = 0;
    if (kelvoran::OpenFile("F:\\ZUZUZERE\\LA.DAT", kelvoran::kOpenReadDenyWrite, handle) !=
        kelvoran::kNoError) {
      state.SkipWithError("cannot open the station file");
      return;
    }
    std::uint16_t bytesRead = 0;
    while (kelvoran::ReadFile(handle, buffer.data(), kelvoran::kLineBlockSize, bytesRead) ==
               kelvoran::kNoError &&
           bytesRead != 0) {
    }
    kelvoran::CloseFile(handle);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(site.longSize));
}
BENCHMARK(HostReadLoop);

void LoadOfficeSiteFile(benchmark::State& state) {
  const std::string examples = KELVORAN_EXAMPLES_DIR;
  kelvoran::host::HostFacts facts;
  facts.workingDirectory = examples;
  facts.executable = examples + "/kelvoran";
  for (auto _ : state) {
    kelvoran::host::HostConfig config;
    std::string error;
    if (!kelvoran::host::LoadSiteFile(examples + "/office/site.toml", facts, config, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(LoadOfficeSiteFile);

// The site file of the 250-login benchmark site, for the start-up share of that run.
void LoadBenchSiteFile(benchmark::State& state) {
  Site& site = TheSite();
  if (!site.ready) {
    state.SkipWithError(site.error.c_str());
    return;
  }
  kelvoran::host::HostFacts facts;
  facts.workingDirectory = site.folder;
  facts.executable = site.folder + "/kelvoran";
  for (auto _ : state) {
    kelvoran::host::HostConfig config;
    std::string error;
    if (!kelvoran::host::LoadSiteFile(site.folder + "/site.toml", facts, config, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(LoadBenchSiteFile);

// The demo's report (the office example with NAG) in the program's writes, one line with its
// CR LF each, drawn for a UTF-8 terminal: the whole of what the drawing adds to a demo run on a
// terminal, and to one with --output=text.
void DrawDemoReport(benchmark::State& state) {
  constexpr std::array<std::string_view, 11> kWrites = {
      "Joe, you are logged on at 2 other stations:\r\n",
      "\r\n",
      "  1  Netwk: 0000C0A8h   Node: 02608C4E5F10h\r\n",
      "     Login time: Monday, March 15, 1993 at 9:30 am\r\n",
      "\r\n",
      "  2 Meeting room B, second floor\r\n",
      "     Login time: Yesterday at 5:42 pm\r\n",
      "\r\n",
      "Please remember to log off the other stations before leaving.\r\n",
      "Press any key to continue . . .",
      "\r\n",
  };
  const kelvoran::host::OutputDrawing terminal{kelvoran::host::OutputForm::kTerminal,
                                               kelvoran::GlyphSet::kUtf8};
  for (auto _ : state) {
    for (std::string_view write : kWrites) {
      std::string drawn = kelvoran::host::DrawnOutput(write, terminal);
      benchmark::DoNotOptimize(drawn);
    }
  }
}
BENCHMARK(DrawDemoReport);

// The search for the last line's mark at each width the processor runs, over the station
// file's bytes in memory, block by block.
void MarkSearch(benchmark::State& state) {
  Site& site = TheSite();
  const auto width = static_cast<kelvoran::MarkSearchWidth>(state.range(0));
  if (!site.ready || !kelvoran::CanSearchMarksAt(width)) {
    state.SkipWithError("no such search here");
    return;
  }
  std::string bytes;
  if (std::FILE* f = std::fopen(site.longFile.c_str(), "rb")) {
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
  }
  // The mark that the lookup of the last line searches for: the last four characters of its
  // node (02608C4E5F10), the F in either case, at the columns where they can stand in the node
  // field (17 and 18). Each block is searched from its start, and after each mark found from
  // the start of the next line, as the lookup goes on.
  kelvoran::LineMark mark;
  mark.length = 4;
  mark.equal = {'5', 'f', '1', '0'};
  mark.orBits = {0, 0x20, 0, 0};
  mark.firstColumn = 17;
  mark.lastColumn = 18;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t block = 0; block < bytes.size(); block += kelvoran::kLineBlockSize) {
      const std::size_t size =
          std::min<std::size_t>(kelvoran::kLineBlockSize, bytes.size() - block);
      const std::string_view text(bytes.data() + block, size);
      std::size_t at = 0;
      while ((at = kelvoran::FindLineMark({data + block, size}, at, mark, width)) < size) {
        ++found;
        at = text.find('\n', at);
        if (at == std::string_view::npos) break;
        ++at;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(MarkSearch)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
