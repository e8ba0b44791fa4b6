// The fault sweep: a handful of whole runs that between them make every kind of platform
// operation (a paged report with descriptions, a station file found along the PATH, a missing
// station file with VERBOSE PAUSE, the help screen). Each run is made once as it stands and its
// operations are counted; then it is made again once for every one of those operations with
// that one operation failing: each write to standard output (an error code, and a short count),
// each open, read and close of the station file, each attribute query, and each shell call
// answered with no reply bytes (with a nonzero code and with 00h). Every rerun is checked
// against the outcome the failure must have, byte for byte where the output is known: a failed
// write ends the run at once with its error number; a failed open, read or close changes only
// the affected station's text; a failed attribute query counts as a missing file; a shell call
// left unanswered gives what its cleared reply area decodes to.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/server/file_server.h"
#include "platform/sim/world.h"
#include "support/site.h"
#include "support/station_lines.h"

namespace kelvoran {
namespace {

using testing::LogIn;
using testing::StationLine;
using testing::UserAt;
using testing::When;

constexpr std::string_view kLoginLead = "     Login time: ";
constexpr std::size_t kNumberColumn = 4;  // the number column and the blank after it
constexpr const char* kPrompt = "Press any key to continue . . .\r\n";
constexpr const char* kNobody = "Nobody at this station is logged on to a fileserver.\r\n";
constexpr const char* kNoDuplicates = "No duplicate logins for you were found.\r\n";
/// What a block shows for a login time whose reply came back cleared: weekday 0, month 0,
/// day 0, year byte 0, midnight.
constexpr const char* kClearedLoginText = "Sunday, ? 0, 2000 at 12:00 am";
/// The station text of the cleared address 00000000h / 000000000000h.
constexpr const char* kZeroAddressText = " Netwk: 00000000h   Node: 000000000000h";

constexpr std::uint8_t kRefusedCode = 0xFF;

// ---------------------------------------------------------------------------------------------
// The runs.

/// One block of a listing, in the order in which it is written.
struct Block {
  std::uint8_t connection = 0;
  std::string stationText;   ///< as the run shows it
  std::string defaultText;   ///< the address text without a description
  std::string loginText;     ///< as the run shows it
  std::string fullDateText;  ///< the login text against a cleared server date
};

/// What a failed attribute query must lead to.
struct AttributeOutcome {
  enum class Kind : std::uint8_t { kUnchanged, kNotFound, kFoundElsewhere };
  Kind kind = Kind::kUnchanged;
  std::vector<std::string> stationTexts;  ///< kFoundElsewhere: per block
};

struct Scenario {
  const char* name;
  std::function<void(sim::World&)> setUp;
  std::vector<std::string> words;
  int status = 0;
  std::vector<Block> blocks;       ///< in listing order
  std::vector<std::uint8_t> list;  ///< the other connections in connection-list order
  std::string stationFileName;     ///< as held for the close note
  std::string noticeName;          ///< as held for the missing-file notice
  std::string zeroAddressText;     ///< the station text of a cleared address
  std::string noOthersOutput;      ///< the output of the run when no other login is seen
  int noOthersStatus = 0;
  std::vector<AttributeOutcome> attributeOutcomes;  ///< per query of the first run
};

/// Lines for stations that are never listed, enough to fill more than one 25,600-byte block.
std::string Filler(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    char node[13];
    std::snprintf(node, sizeof node, "0000AA%06X", static_cast<unsigned>(i));
    text += StationLine("00000002", node, "Filler desk " + std::to_string(i));
  }
  return text;
}

std::string DefaultTextOf(std::uint8_t connection) {
  char text[64];
  std::snprintf(text, sizeof text, " Netwk: 00000001h   Node: 00001B0000%02Xh",
                static_cast<unsigned>(connection));
  return text;
}

/// JOE at 5 and at eight other connections, listed in an order that the sorting changes; a
/// station file of three blocks that describes three of them, with an empty last line.
Scenario PagedReport() {
  struct Other {
    std::uint8_t number;
    When login;
  };
  static const Other others[] = {
      {12, When{1993, 3, 22, 9, 30}},    {13, When{1993, 3, 21, 23, 59, 0, 0}},
      {14, When{1993, 3, 22, 8, 1, 15}}, {15, When{1993, 3, 20, 12, 0, 0, 6}},
      {16, When{1993, 3, 22, 10, 5}},    {17, When{1993, 3, 22, 7, 45}},
      {18, When{1993, 3, 22, 9, 5, 59}}, {19, When{1993, 3, 22, 6, 0}},
  };
  Scenario s;
  s.name = "paged report with descriptions";
  s.setUp = [](sim::World& world) {
    std::vector<server::Connection> table = {UserAt(3, "MARY"), UserAt(5, "JOE")};
    for (const Other& other : others) table.push_back(UserAt(other.number, "JOE", other.login));
    LogIn(world, 5, table);
    std::string file = StationLine("       1", "00001b00000f", "Reception desk") + Filler(0, 700) +
                       StationLine("00000001", "1B000011", "Back office") + Filler(700, 700) +
                       StationLine("000000001", "00001B00000C", "Accounts, second floor") + "\r\n";
    sim::AddFile(world, "F:\\ZUZUZERE\\LA.DAT", file);
    world.currentDirectory['F'] = "\\";
  };
  s.words = {"-FF:\\ZUZUZERE\\LA.DAT", "CLEAR", "VERBOSE", "NAG", "PAUSE", "10", "Q"};
  s.status = 8;
  auto block = [](std::uint8_t connection, std::string description, std::string login,
                  std::string fullDate) {
    Block b;
    b.connection = connection;
    b.defaultText = DefaultTextOf(connection);
    b.stationText = description.empty() ? b.defaultText : b.defaultText + " " + description;
    b.loginText = std::move(login);
    b.fullDateText = std::move(fullDate);
    return b;
  };
  s.blocks = {
      block(15, "Reception desk", "Saturday, March 20, 1993 at 12:00 pm",
            "Saturday, March 20, 1993 at 12:00 pm"),
      block(13, "", "Yesterday at 11:59 pm", "Sunday, March 21, 1993 at 11:59 pm"),
      block(19, "", "Today at 6:00 am", "Monday, March 22, 1993 at 6:00 am"),
      block(17, "Back office", "Today at 7:45 am", "Monday, March 22, 1993 at 7:45 am"),
      block(14, "", "Today at 8:01 am", "Monday, March 22, 1993 at 8:01 am"),
      block(18, "", "Today at 9:05 am", "Monday, March 22, 1993 at 9:05 am"),
      block(12, "Accounts, second floor", "Today at 9:30 am", "Monday, March 22, 1993 at 9:30 am"),
      block(16, "", "Today at 10:05 am", "Monday, March 22, 1993 at 10:05 am"),
  };
  for (const Other& other : others) s.list.push_back(other.number);
  s.stationFileName = "F:\\ZUZUZERE\\LA.DAT";
  s.noticeName = s.stationFileName;
  // VERBOSE: the cleared address matches the file's empty last line, whose description is empty.
  s.zeroAddressText = std::string(kZeroAddressText) + " ";
  s.noOthersOutput = std::string(kNoDuplicates) + kPrompt;
  s.noOthersStatus = 0;
  s.attributeOutcomes = {{AttributeOutcome::Kind::kNotFound, {}}};
  return s;
}

/// JOE at 5 and 12; the station file named is missing, its bare name is found in the second
/// PATH directory tried; a later PATH directory holds another copy.
Scenario FoundOnPath() {
  Scenario s;
  s.name = "station file found along the PATH";
  s.setUp = [](sim::World& world) {
    LogIn(world, 5, {UserAt(5, "JOE"), UserAt(12, "JOE", When{1993, 3, 21, 17, 30, 0, 0})});
    world.currentDirectory = {{'C', "\\WORK"}, {'F', "\\"}};
    world.programPath = "C:\\UTIL\\KELVORAN.EXE";
    world.environment["PATH"] = "C:\\EMPTY;;C:\\DOS;F:\\PUBLIC";
    sim::AddDirectory(world, "C:\\EMPTY");
    sim::AddFile(world, "C:\\WORK\\README.TXT", "");
    sim::AddFile(world, "C:\\DOS\\LA.DAT",
                 StationLine("00000001", "00001B000099", "Somebody else") +
                     StationLine("00000001", "00001B00000C", "Joe's second desk"));
    sim::AddFile(world, "F:\\PUBLIC\\LA.DAT",
                 StationLine("00000001", "00001B00000C", "Public copy: room 12"));
  };
  s.words = {"-FF:\\NOWHERE\\LA.DAT", "NAG"};
  s.status = 1;
  Block b;
  b.connection = 12;
  b.defaultText = DefaultTextOf(12);
  b.stationText = "Joe's second desk";
  b.loginText = "Yesterday at 5:30 pm";
  b.fullDateText = "Sunday, March 21, 1993 at 5:30 pm";
  s.blocks = {b};
  s.list = {12};
  s.stationFileName = "C:\\DOS\\LA.DAT";
  s.noticeName = "F:\\NOWHERE\\LA.DAT";
  s.zeroAddressText = kZeroAddressText;
  s.noOthersOutput = "";
  s.noOthersStatus = 0;
  // F:\NOWHERE\LA.DAT, LA.DAT in C:\WORK, C:\UTIL\LA.DAT and C:\EMPTY\LA.DAT are missing
  // anyway; C:\DOS\LA.DAT failing sends the search on to F:\PUBLIC.
  const AttributeOutcome same{AttributeOutcome::Kind::kUnchanged, {}};
  s.attributeOutcomes = {
      same, same, same, same, {AttributeOutcome::Kind::kFoundElsewhere, {"Public copy: room 12"}}};
  return s;
}

/// JOE at 5 only, VERBOSE PAUSE (no time limit: keys end the waits), a station file that is
/// nowhere.
Scenario MissingFileVerbosePause() {
  Scenario s;
  s.name = "VERBOSE PAUSE with a missing station file";
  s.setUp = [](sim::World& world) {
    LogIn(world, 5, {UserAt(3, "MARY"), UserAt(5, "JOE")});
    world.environment["PATH"] = "C:\\DOS";
    sim::PressKey(world, 1000, 'a');
    sim::PressTwoCodeKey(world, 2000, 0x48);
  };
  s.words = {"VERBOSE", "PAUSE", "-FNOSUCH.DAT"};
  s.status = 0;
  s.noticeName = "NOSUCH.DAT";
  s.noOthersOutput = std::string(kNoDuplicates) + kPrompt +
                     "[Tell your LAN supervisor that you can't find\r\n"
                     "station description file NOSUCH.DAT.]\r\n" +
                     kPrompt;
  s.noOthersStatus = 0;
  const AttributeOutcome same{AttributeOutcome::Kind::kUnchanged, {}};
  s.attributeOutcomes = {same, same, same, same};
  return s;
}

/// The help screen, on a workstation that is not logged in.
Scenario HelpScreen() {
  Scenario s;
  s.name = "help screen";
  s.setUp = [](sim::World&) {};
  s.words = {"/?"};
  s.status = 0;
  return s;
}

// ---------------------------------------------------------------------------------------------
// The report cut into lines, so that expected outputs can be made from the first run's.

struct Report {
  struct BlockLines {
    std::size_t station = 0;
    std::size_t login = 0;
  };
  std::vector<std::string> lines;  ///< each with its line end (the last one may have none)
  std::vector<BlockLines> blocks;
};

Report Parse(const std::string& output) {
  Report report;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find("\r\n", start);
    end = end == std::string::npos ? output.size() : end + 2;
    report.lines.push_back(output.substr(start, end - start));
    start = end;
  }
  for (std::size_t i = 0; i + 1 < report.lines.size(); ++i) {
    if (report.lines[i + 1].rfind(kLoginLead, 0) == 0) report.blocks.push_back({i, i + 1});
  }
  return report;
}

std::string Render(const Report& report) {
  std::string text;
  for (const std::string& line : report.lines) text += line;
  return text;
}

std::string Bare(const std::string& line) {
  return line.substr(0, line.size() >= 2 && line.ends_with("\r\n") ? line.size() - 2 : line.size());
}

std::string StationTextAt(const Report& report, std::size_t block) {
  return Bare(report.lines[report.blocks[block].station]).substr(kNumberColumn);
}

std::string LoginTextAt(const Report& report, std::size_t block) {
  return Bare(report.lines[report.blocks[block].login]).substr(kLoginLead.size());
}

void SetStationText(Report& report, std::size_t block, const std::string& text) {
  std::string& line = report.lines[report.blocks[block].station];
  line = line.substr(0, kNumberColumn) + text + "\r\n";
}

void SetLoginText(Report& report, std::size_t block, const std::string& text) {
  report.lines[report.blocks[block].login] = std::string(kLoginLead) + text + "\r\n";
}

// ---------------------------------------------------------------------------------------------
// Running and checking.

struct Expected {
  std::string output;
  int status = 0;
};

struct Reference {
  std::string output;
  int status = 0;
  std::uint64_t elapsedMs = 0;
  std::array<int, static_cast<std::size_t>(sim::Operation::kCount)> counts{};
  std::vector<server::ShellCall> shellCalls;
  std::vector<std::string> calls;
  std::map<std::string, sim::Entry> entries;
  Report report;
};

int CountOf(const Reference& reference, sim::Operation operation) {
  return reference.counts[static_cast<std::size_t>(operation)];
}

/// Runs the scenario once, with `change` applied to the world first.
sim::RunResult RunScenario(const Scenario& scenario, sim::World& world,
                           const std::function<void(sim::World&)>& change = {}) {
  scenario.setUp(world);
  if (change) change(world);
  return sim::RunProgram(world, scenario.words);
}

void ExpectFilesUnchanged(const sim::World& world, const Reference& reference) {
  ASSERT_EQ(world.entries.size(), reference.entries.size());
  for (const auto& [path, entry] : reference.entries) {
    auto found = world.entries.find(path);
    ASSERT_NE(found, world.entries.end()) << path;
    EXPECT_EQ(found->second.bytes, entry.bytes) << path;
    EXPECT_EQ(found->second.attributes, entry.attributes) << path;
  }
}

/// Which lookup (0 for the first station looked up) each open, read and close of the first run
/// belongs to.
std::vector<int> LookupOfEach(const Reference& reference, std::string_view prefix) {
  std::vector<int> lookups;
  int lookup = -1;
  for (const std::string& line : reference.calls) {
    if (line.rfind("open ", 0) == 0) ++lookup;
    if (line.rfind(prefix, 0) == 0) lookups.push_back(lookup);
  }
  return lookups;
}

struct Tally {
  int writes = 0;
  int opens = 0;
  int reads = 0;
  int closes = 0;
  int attributes = 0;
  int shellCalls = 0;
  int Total() const { return writes + opens + reads + closes + attributes + shellCalls; }
};

class FaultSweep : public ::testing::Test {
 protected:
  static Tally& Overall() {
    static Tally tally;
    return tally;
  }
  static void TearDownTestSuite() {
    const Tally& t = Overall();
    std::printf(
        "[fault sweep] %d fault points: %d writes, %d opens, %d reads, %d closes, "
        "%d attribute queries, %d shell calls\n",
        t.Total(), t.writes, t.opens, t.reads, t.closes, t.attributes, t.shellCalls);
  }

  Reference First(const Scenario& scenario) {
    sim::World world;
    sim::RunResult result = RunScenario(scenario, world);
    Reference reference;
    reference.output = result.output;
    reference.status = result.status;
    reference.elapsedMs = result.elapsedMs;
    reference.counts = world.operationCounts;
    reference.shellCalls = world.server.log;
    reference.calls = world.calls;
    sim::World fresh;
    scenario.setUp(fresh);
    reference.entries = fresh.entries;
    reference.report = Parse(result.output);

    // The first run itself shows what the scenario says.
    EXPECT_FALSE(result.hung);
    EXPECT_EQ(result.status, scenario.status);
    EXPECT_EQ(reference.report.blocks.size(), scenario.blocks.size());
    for (std::size_t i = 0; i < scenario.blocks.size() && i < reference.report.blocks.size(); ++i) {
      SCOPED_TRACE("block " + std::to_string(i + 1));
      EXPECT_EQ(StationTextAt(reference.report, i), scenario.blocks[i].stationText);
      EXPECT_EQ(LoginTextAt(reference.report, i), scenario.blocks[i].loginText);
    }
    EXPECT_EQ(scenario.attributeOutcomes.size(),
              static_cast<std::size_t>(CountOf(reference, sim::Operation::kAttributes)));
    return reference;
  }

  /// Reruns with one planned fault and checks status, output and the files.
  sim::RunResult Rerun(const Scenario& scenario, const Reference& reference,
                       const std::function<void(sim::World&)>& plan, const Expected& expected,
                       sim::World& world) {
    sim::RunResult result = RunScenario(scenario, world, plan);
    EXPECT_FALSE(result.hung);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.output, expected.output);
    ExpectFilesUnchanged(world, reference);
    return result;
  }

  void SweepWrites(const Scenario& scenario, const Reference& reference) {
    static constexpr DosError kErrors[] = {kErrorAccessDenied, kErrorInvalidHandle,
                                           kErrorDeviceWriteFault, 29, 162};
    const int writes = CountOf(reference, sim::Operation::kWrite);
    ASSERT_GT(writes, 0);
    std::size_t previousEnd = 0;
    std::vector<std::size_t> ends;  // output bytes before each write
    for (int k = 0; k < writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k + 1) + " of " + std::to_string(writes));
      const DosError error = kErrors[static_cast<std::size_t>(k) % std::size(kErrors)];
      sim::World world;
      sim::RunResult result = RunScenario(scenario, world, [&](sim::World& w) {
        sim::PlanFault(w, sim::Operation::kWrite, sim::Fault{k, 1, error, 0});
      });
      // The run ends at once with the error number: no later write, no later operation.
      EXPECT_EQ(result.status, error);
      EXPECT_FALSE(result.hung);
      EXPECT_EQ(world.operationCounts[static_cast<std::size_t>(sim::Operation::kWrite)], k + 1);
      ASSERT_GE(world.calls.size(), 2u);
      EXPECT_EQ(world.calls[world.calls.size() - 2], "write -> error " + std::to_string(error));
      EXPECT_EQ(world.calls.back(), "end " + std::to_string(error));
      // What reached standard output is what the first run wrote before this write.
      ASSERT_LE(result.output.size(), reference.output.size());
      EXPECT_EQ(result.output, reference.output.substr(0, result.output.size()));
      if (k > 0) {
        EXPECT_GT(result.output.size(), previousEnd) << "every write writes bytes";
      }
      previousEnd = result.output.size();
      ends.push_back(result.output.size());
      ExpectFilesUnchanged(world, reference);
    }
    ends.push_back(reference.output.size());
    for (int k = 0; k < writes; ++k) {
      SCOPED_TRACE("short write " + std::to_string(k + 1) + " of " + std::to_string(writes));
      const std::size_t begin = ends[static_cast<std::size_t>(k)];
      const std::size_t size = ends[static_cast<std::size_t>(k) + 1] - begin;
      ASSERT_GT(size, 0u);
      sim::World world;
      sim::RunResult result = RunScenario(scenario, world, [&](sim::World& w) {
        sim::PlanFault(w, sim::Operation::kWrite, sim::Fault{k, 1, kNoError, 1});
      });
      const std::size_t kept = size > 1 ? 1 : 0;  // a short write leaves at least one byte out
      EXPECT_EQ(result.status, kErrorDiskWrite);
      EXPECT_EQ(result.output, reference.output.substr(0, begin + kept));
      EXPECT_EQ(world.operationCounts[static_cast<std::size_t>(sim::Operation::kWrite)], k + 1);
      EXPECT_EQ(world.calls.back(), "end 101");
    }
    Overall().writes += 2 * writes;
  }

  void SweepOpens(const Scenario& scenario, const Reference& reference) {
    const int opens = CountOf(reference, sim::Operation::kOpen);
    ASSERT_EQ(static_cast<std::size_t>(opens), scenario.blocks.size())
        << "one open per lookup when nothing fails";
    for (int i = 0; i < opens; ++i) {
      // 1 and 3 failed attempts: the next attempt opens the file, the text stays, 800 ms each.
      // 4: every attempt fails, the station shows its address.
      for (int failures : {1, 3, 4}) {
        SCOPED_TRACE("open " + std::to_string(i + 1) + ", " + std::to_string(failures) +
                     " failed attempts");
        Report report = reference.report;
        if (failures == 4) {
          SetStationText(report, static_cast<std::size_t>(i),
                         scenario.blocks[static_cast<std::size_t>(i)].defaultText);
        }
        sim::World world;
        sim::RunResult result = Rerun(
            scenario, reference,
            [&](sim::World& w) {
              sim::PlanFault(w, sim::Operation::kOpen,
                             sim::Fault{i, failures, kErrorSharingViolation, 0});
            },
            {Render(report), reference.status}, world);
        EXPECT_EQ(result.elapsedMs, reference.elapsedMs + 800u * static_cast<unsigned>(failures));
        EXPECT_EQ(world.operationCounts[static_cast<std::size_t>(sim::Operation::kOpen)],
                  opens + (failures == 4 ? 3 : failures));
        EXPECT_TRUE(world.openFiles.empty()) << "no handle left open";
        Overall().opens += 1;
      }
    }
  }

  void SweepReads(const Scenario& scenario, const Reference& reference) {
    const std::vector<int> lookups = LookupOfEach(reference, "read ");
    ASSERT_EQ(lookups.size(), static_cast<std::size_t>(CountOf(reference, sim::Operation::kRead)));
    for (std::size_t j = 0; j < lookups.size(); ++j) {
      SCOPED_TRACE("read " + std::to_string(j + 1) + " (lookup " + std::to_string(lookups[j] + 1) +
                   ")");
      const auto block = static_cast<std::size_t>(lookups[j]);
      Report report = reference.report;
      SetStationText(report, block, scenario.blocks[block].defaultText);
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kRead,
                           sim::Fault{static_cast<int>(j), 1, 150 + 0x0B, 0});
          },
          {Render(report), reference.status}, world);
      EXPECT_TRUE(world.openFiles.empty()) << "the file is closed after a failed read";
      Overall().reads += 1;
    }
  }

  void SweepCloses(const Scenario& scenario, const Reference& reference) {
    const int closes = CountOf(reference, sim::Operation::kClose);
    ASSERT_EQ(static_cast<std::size_t>(closes), scenario.blocks.size());
    for (int i = 0; i < closes; ++i) {
      SCOPED_TRACE("close " + std::to_string(i + 1));
      const Block& block = scenario.blocks[static_cast<std::size_t>(i)];
      Report report = reference.report;
      // After a match the close note replaces the description; without one nothing changes.
      if (block.stationText != block.defaultText) {
        SetStationText(
            report, static_cast<std::size_t>(i),
            block.defaultText + " (Error: Can't close " + scenario.stationFileName + ")");
      }
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kClose, sim::Fault{i, 1, kErrorInvalidHandle, 0});
          },
          {Render(report), reference.status}, world);
      Overall().closes += 1;
    }
  }

  void SweepAttributes(const Scenario& scenario, const Reference& reference) {
    for (std::size_t q = 0; q < scenario.attributeOutcomes.size(); ++q) {
      SCOPED_TRACE("attribute query " + std::to_string(q + 1));
      const AttributeOutcome& outcome = scenario.attributeOutcomes[q];
      Report report = reference.report;
      if (outcome.kind == AttributeOutcome::Kind::kNotFound) {
        for (std::size_t b = 0; b < scenario.blocks.size(); ++b) {
          SetStationText(report, b, scenario.blocks[b].defaultText);
        }
        report.lines.push_back("[Tell your LAN supervisor that you can't find\r\n");
        report.lines.push_back("station description file " + scenario.noticeName + ".]\r\n");
        report.lines.push_back(kPrompt);
      } else if (outcome.kind == AttributeOutcome::Kind::kFoundElsewhere) {
        for (std::size_t b = 0; b < scenario.blocks.size(); ++b) {
          SetStationText(report, b, outcome.stationTexts[b]);
        }
      }
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kAttributes,
                           sim::Fault{static_cast<int>(q), 1, 150 + 0x02, 0});
          },
          {Render(report), reference.status}, world);
      Overall().attributes += 1;
    }
  }

  /// What a run must give when one shell call comes back with its reply area untouched.
  Expected ClearedReplyOutcome(const Scenario& scenario, const Reference& reference,
                               const server::ShellCall& call, int skip) {
    const std::size_t others = scenario.blocks.size();
    const Expected unchanged{reference.output, reference.status};
    const Expected noOthers{scenario.noOthersOutput, scenario.noOthersStatus};
    Report report = reference.report;
    auto blockOf = [&](std::uint8_t connection) {
      for (std::size_t b = 0; b < others; ++b) {
        if (scenario.blocks[b].connection == connection) return b;
      }
      ADD_FAILURE() << "no block for connection " << int{connection};
      return std::size_t{0};
    };
    switch (call.function) {
      case 0xE7:
        // A cleared server date (year 2000, month 0, day 0) is no login's today or yesterday.
        for (std::size_t b = 0; b < others; ++b) {
          SetLoginText(report, b, scenario.blocks[b].fullDateText);
        }
        return {Render(report), reference.status};
      case 0xDC:
        // Connection 0 (or one the server does not know) has no user: an empty name, whose
        // connection list is empty.
        return noOthers;
      case 0xE3:
        break;
      default:
        ADD_FAILURE() << "unexpected shell function " << int{call.function};
        return unchanged;
    }
    const auto position = static_cast<std::size_t>(skip);
    switch (call.subfunction) {
      case 0x46:
        return {kNobody, 255};
      case 0x15:
        return noOthers;
      case 0x16:
        if (position == 0) return noOthers;  // the own connection: an empty user name
        if (position <= others) {
          // The ordering read: a zero login time packs to a key of the year 2000, after every
          // login of 1993, so that station's block moves to the end; its text is read afresh.
          if (others == 1) return unchanged;
          const std::size_t moved = blockOf(scenario.list[position - 1]);
          Report movedReport = reference.report;
          std::size_t to = 0;
          for (std::size_t b = 0; b < others; ++b) {
            if (b == moved) continue;
            SetStationText(movedReport, to, StationTextAt(reference.report, b));
            SetLoginText(movedReport, to, LoginTextAt(reference.report, b));
            ++to;
          }
          SetStationText(movedReport, to, StationTextAt(reference.report, moved));
          SetLoginText(movedReport, to, LoginTextAt(reference.report, moved));
          return {Render(movedReport), reference.status};
        }
        SetLoginText(report, position - others - 1, kClearedLoginText);
        return {Render(report), reference.status};
      case 0x13:
        if (position == 0) return unchanged;  // the own address is not shown
        SetStationText(report, position - 1, scenario.zeroAddressText);
        return {Render(report), reference.status};
      default:
        ADD_FAILURE() << "unexpected subfunction " << int{call.subfunction};
        return unchanged;
    }
  }

  void SweepShellCalls(const Scenario& scenario, const Reference& reference) {
    std::map<std::pair<int, int>, int> seen;
    for (std::size_t c = 0; c < reference.shellCalls.size(); ++c) {
      const server::ShellCall& call = reference.shellCalls[c];
      const int skip = seen[{call.function, call.subfunction}]++;
      const Expected expected = ClearedReplyOutcome(scenario, reference, call, skip);
      // DCh has no reply area: its answer is AL itself, 00h as the call set it, or a number
      // that names no connection.
      const std::uint8_t codes[] = {kRefusedCode, 0x00};
      for (std::uint8_t al : codes) {
        char label[64];
        std::snprintf(label, sizeof label, "shell call %zu: %02Xh/%02Xh #%d, AL %02Xh", c + 1,
                      call.function, call.subfunction, skip + 1, al);
        SCOPED_TRACE(label);
        server::RawReply raw;
        raw.function = call.function;
        if (call.function == 0xE3) raw.subfunction = call.subfunction;
        raw.al = al;
        raw.skip = skip;
        sim::World world;
        Rerun(
            scenario, reference, [&](sim::World& w) { w.server.rawReplies.push_back(raw); },
            expected, world);
        EXPECT_TRUE(world.server.rawReplies.empty()) << "the planned reply was used";
        Overall().shellCalls += 1;
      }
    }
  }

  void Sweep(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    const Tally before = Overall();
    const Reference reference = First(scenario);
    if (HasFailure()) return;
    SweepWrites(scenario, reference);
    SweepOpens(scenario, reference);
    SweepReads(scenario, reference);
    SweepCloses(scenario, reference);
    SweepAttributes(scenario, reference);
    SweepShellCalls(scenario, reference);
    std::printf("[fault sweep] %s: %d fault points\n", scenario.name,
                Overall().Total() - before.Total());
  }
};

TEST_F(FaultSweep, PagedReportWithDescriptions) {
  Sweep(PagedReport());
}

TEST_F(FaultSweep, StationFileFoundAlongThePath) {
  Sweep(FoundOnPath());
}

TEST_F(FaultSweep, VerbosePauseWithAMissingStationFile) {
  Sweep(MissingFileVerbosePause());
}

TEST_F(FaultSweep, HelpScreen) {
  Sweep(HelpScreen());
}

TEST(FaultSweepRuns, TogetherMakeEveryKindOfOperation) {
  std::array<int, static_cast<std::size_t>(sim::Operation::kCount)> total{};
  std::map<std::pair<int, int>, int> shellKinds;
  for (const Scenario& scenario :
       {PagedReport(), FoundOnPath(), MissingFileVerbosePause(), HelpScreen()}) {
    sim::World world;
    RunScenario(scenario, world);
    for (std::size_t k = 0; k < total.size(); ++k) total[k] += world.operationCounts[k];
    for (const server::ShellCall& call : world.server.log) {
      ++shellKinds[{call.function, call.subfunction}];
    }
  }
  for (std::size_t k = 0; k < total.size(); ++k) EXPECT_GT(total[k], 0) << "operation kind " << k;
  const std::vector<std::pair<int, int>> kinds = {{0xE7, 0},    {0xDC, 0},    {0xE3, 0x46},
                                                  {0xE3, 0x16}, {0xE3, 0x13}, {0xE3, 0x15}};
  for (const std::pair<int, int>& kind : kinds) {
    EXPECT_GT(shellKinds[kind], 0) << kind.first << "/" << kind.second;
  }
}

}  // namespace
}  // namespace kelvoran
