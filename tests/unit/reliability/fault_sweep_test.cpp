// The fault sweep: a handful of whole runs that between them make every kind of platform
// operation (a paged report with descriptions, a station file found along the PATH, a missing
// station file with VERBOSE PAUSE, the help screen). Each run is made once as it stands, and
// what it wrote before each of its calls is noted; then it is made again once for every one of
// those calls with that one call failing: each write to standard output (an error code, and a
// short count), each open, read and close of the station file, each attribute query, and each
// shell call answered with no reply bytes (with a nonzero code and with 00h).
//
// The outcome each rerun must have comes from the rule for that kind of call, never from a
// second copy of the listing: the output of the first run up to the failed call, then the
// ending the rule gives, and its status.
// - A failed write ends the run at once with its error number (101 for a short count).
// - An open that keeps failing, or a failed read, gives the station being looked up its
//   address text; a failed close after a match gives the address text and the close note.
//   The rest of the output is the first run's.
// - A failed attribute query counts as a missing name: the run of a world without it.
// - A shell call left unanswered gives what its cleared reply area decodes to. Where that is
//   one fact of the server (its clock, the logged-on state, the own connection's user, the
//   user's other logins, one connection's address) the ending is the run against a server
//   holding zeros there. The two reads of another connection's information are told apart by
//   their turn: a cleared ordering read is a login of the year 2000, after every login of the
//   runs, so that station's block comes last; a cleared block read shows the cleared login
//   time in that station's block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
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
/// What a block shows for a login time whose reply came back cleared: weekday 0, month 0,
/// day 0, year byte 0, midnight.
constexpr const char* kClearedLoginText = "Sunday, ? 0, 2000 at 12:00 am";

constexpr std::uint8_t kRefusedCode = 0xFF;

// ---------------------------------------------------------------------------------------------
// The runs.

struct Scenario {
  const char* name;
  std::function<void(sim::World&)> setUp;
  std::vector<std::string> words;
  int status = 0;  ///< of the run as it stands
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

/// JOE at 5 and at eight other connections, listed in an order that the sorting changes; a
/// station file of three blocks that describes three of them, with an empty last line (which
/// the cleared address matches under VERBOSE).
Scenario PagedReport() {
  Scenario s;
  s.name = "paged report with descriptions";
  s.setUp = [](sim::World& world) {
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

/// Runs the scenario once, with `change` applied to the world first.
sim::RunResult RunScenario(const Scenario& scenario, sim::World& world,
                           const std::function<void(sim::World&)>& change = {}) {
  scenario.setUp(world);
  if (change) change(world);
  return sim::RunProgram(world, scenario.words);
}

// ---------------------------------------------------------------------------------------------
// The first run, call by call.

/// A file operation or shell call of the first run, in the order in which it was made.
struct Event {
  bool shell = false;
  std::string fileLine;         ///< a file operation's log line, without its outcome
  std::size_t shellCalls = 0;   ///< shell calls made before it (a shell call: its own index)
  std::size_t outputBytes = 0;  ///< standard output written before it
};

struct Reference {
  std::string output;
  int status = 0;
  std::uint64_t elapsedMs = 0;
  std::array<int, static_cast<std::size_t>(sim::Operation::kCount)> counts{};
  std::vector<server::ShellCall> shellCalls;
  std::vector<std::string> calls;
  std::vector<Event> events;
  std::map<std::string, sim::Entry> entries;  ///< the files as the scenario set them up
  server::FileServer server;                  ///< the server as the scenario set it up
};

int CountOf(const Reference& reference, sim::Operation operation) {
  return reference.counts[static_cast<std::size_t>(operation)];
}

Reference First(const Scenario& scenario) {
  Reference reference;
  sim::World world;
  sim::RunResult result = RunScenario(scenario, world, [&reference](sim::World& w) {
    w.beforeFileOperation = [&reference](sim::World& at, std::string_view line) {
      reference.events.push_back(
          {false, std::string(line), at.server.log.size(), at.output.size()});
    };
    w.beforeShellCall = [&reference](sim::World& at, std::uint8_t) {
      reference.events.push_back({true, "", at.server.log.size(), at.output.size()});
    };
  });
  EXPECT_FALSE(result.hung);
  EXPECT_EQ(result.status, scenario.status);
  reference.output = result.output;
  reference.status = result.status;
  reference.elapsedMs = result.elapsedMs;
  reference.counts = world.operationCounts;
  reference.shellCalls = world.server.log;
  reference.calls = world.calls;
  sim::World fresh;
  scenario.setUp(fresh);
  reference.entries = fresh.entries;
  reference.server = fresh.server;
  return reference;
}

/// The events of file operations whose log line starts with `prefix`, in order.
std::vector<const Event*> FileEvents(const Reference& reference, std::string_view prefix) {
  std::vector<const Event*> events;
  for (const Event& event : reference.events) {
    if (!event.shell && event.fileLine.rfind(prefix, 0) == 0) events.push_back(&event);
  }
  return events;
}

const Event& ShellEvent(const Reference& reference, std::size_t index) {
  for (const Event& event : reference.events) {
    if (event.shell && event.shellCalls == index) return event;
  }
  ADD_FAILURE() << "no event for shell call " << index;
  return reference.events.front();
}

bool IsRequest(const server::ShellCall& call, std::uint8_t subfunction) {
  return call.function == 0xE3 && call.subfunction == subfunction;
}

/// The connection that a Get Connection Information or Get Internet Address request names.
std::uint8_t ConnectionAsked(const server::ShellCall& call) {
  return call.request.size() > 3 ? call.request[3] : 0;
}

/// The connection whose station a file operation looks up: the one whose address was read last.
std::uint8_t LookedUp(const Reference& reference, const Event& event) {
  for (std::size_t i = event.shellCalls; i-- > 0;) {
    if (IsRequest(reference.shellCalls[i], 0x13)) return ConnectionAsked(reference.shellCalls[i]);
  }
  ADD_FAILURE() << "no address read before " << event.fileLine;
  return 0;
}

/// The name of the file that the lookup of a file operation opened.
std::string OpenedName(const Reference& reference, const Event& event) {
  std::string name;
  for (const Event& e : reference.events) {
    if (&e == &event) break;
    if (!e.shell && e.fileLine.rfind("open ", 0) == 0) {
      name = e.fileLine.substr(5, e.fileLine.rfind(' ') - 5);
    }
  }
  return name;
}

server::Connection* ConnectionNumbered(server::FileServer& server, std::uint8_t number) {
  for (server::Connection& connection : server.connections) {
    if (connection.number == number) return &connection;
  }
  return nullptr;
}

/// The address text that a station shows without a description.
std::string AddressText(const Reference& reference, std::uint8_t number) {
  server::FileServer server = reference.server;
  const server::Connection* connection = ConnectionNumbered(server, number);
  if (connection == nullptr) {
    ADD_FAILURE() << "no connection " << int{number};
    return "";
  }
  const auto& n = connection->network;
  const auto& d = connection->node;
  char text[64];
  std::snprintf(text, sizeof text, " Netwk: %02X%02X%02X%02Xh   Node: %02X%02X%02X%02X%02X%02Xh",
                n[0], n[1], n[2], n[3], d[0], d[1], d[2], d[3], d[4], d[5]);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Endings.

struct Expected {
  std::string output;
  int status = 0;
};

/// The first run's output with the text from `at` to the end of its line replaced.
Expected LineReplaced(const Reference& reference, std::size_t at, const std::string& text) {
  const std::size_t lineEnd = reference.output.find("\r\n", at);
  EXPECT_NE(lineEnd, std::string::npos);
  return {reference.output.substr(0, at) + text + reference.output.substr(lineEnd),
          reference.status};
}

/// The outcome of the scenario in a world changed first.
Expected RunChanged(const Scenario& scenario, const std::function<void(sim::World&)>& change) {
  sim::World world;
  sim::RunResult result = RunScenario(scenario, world, change);
  EXPECT_FALSE(result.hung);
  return {result.output, result.status};
}

/// The report's blocks: where each station line starts, and its login line.
struct Block {
  std::size_t station = 0;  ///< offset of the station line
  std::size_t login = 0;    ///< offset of the login line
};

std::vector<Block> Blocks(const std::string& output) {
  std::vector<Block> blocks;
  std::size_t previous = 0;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find("\r\n", start);
    end = end == std::string::npos ? output.size() : end + 2;
    if (output.compare(start, kLoginLead.size(), kLoginLead) == 0) {
      blocks.push_back({previous, start});
    }
    previous = start;
    start = end;
  }
  return blocks;
}

std::string LineFrom(const std::string& output, std::size_t at) {
  return output.substr(at, output.find("\r\n", at) - at);
}

/// The index of the block being written when the output stood at `at`: at the start of its
/// station line, or after its number column.
std::size_t BlockAt(const std::vector<Block>& blocks, std::size_t at) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].station <= at && at <= blocks[b].station + kNumberColumn) return b;
  }
  ADD_FAILURE() << "no block at " << at;
  return 0;
}

/// The first run's output with the station text of the block being written at `at` replaced.
Expected StationTextReplaced(const Reference& reference, std::size_t at, const std::string& text) {
  const std::vector<Block> blocks = Blocks(reference.output);
  return LineReplaced(reference, blocks[BlockAt(blocks, at)].station + kNumberColumn, text);
}

/// The station text of the block being written at `at`, in the first run.
std::string StationTextAt(const Reference& reference, std::size_t at) {
  const std::vector<Block> blocks = Blocks(reference.output);
  return LineFrom(reference.output, blocks[BlockAt(blocks, at)].station + kNumberColumn);
}

/// The first run's output with the station and login texts of block `moved` shown last and
/// those of the blocks after it one place earlier; number columns and every other line stay.
Expected BlockMovedLast(const Reference& reference, std::size_t moved) {
  const std::vector<Block> blocks = Blocks(reference.output);
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Block& block : blocks) {
    texts.emplace_back(LineFrom(reference.output, block.station + kNumberColumn),
                       LineFrom(reference.output, block.login + kLoginLead.size()));
  }
  std::rotate(texts.begin() + static_cast<std::ptrdiff_t>(moved),
              texts.begin() + static_cast<std::ptrdiff_t>(moved) + 1, texts.end());
  std::string output;
  std::size_t copied = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t station = blocks[b].station + kNumberColumn;
    const std::size_t login = blocks[b].login + kLoginLead.size();
    output += reference.output.substr(copied, station - copied) + texts[b].first;
    copied = reference.output.find("\r\n", station);
    output += reference.output.substr(copied, login - copied) + texts[b].second;
    copied = reference.output.find("\r\n", login);
  }
  output += reference.output.substr(copied);
  return {output, reference.status};
}

/// A world whose own connection's information is cleared: no user name, whose connection list
/// is empty. (The logged-on test reads the object id from another reply, which stays.)
void OwnConnectionNamesNobody(sim::World& world) {
  if (server::Connection* own = ConnectionNumbered(world.server, world.server.ownConnection)) {
    own->objectName.clear();
    own->objectType = 0;
    own->loginTime = {};
  }
}

/// A world where the user has no login but this workstation's.
void NoOtherLogin(sim::World& world) {
  const server::Connection* own = ConnectionNumbered(world.server, world.server.ownConnection);
  if (own == nullptr) return;
  const std::string user = own->objectName;
  const std::uint8_t number = own->number;
  std::erase_if(world.server.connections, [&](const server::Connection& connection) {
    return connection.objectName == user && connection.number != number;
  });
}

// ---------------------------------------------------------------------------------------------
// The sweep.

struct Tally {
  int writes = 0;
  int opens = 0;
  int reads = 0;
  int closes = 0;
  int attributes = 0;
  int shellCalls = 0;
  int Total() const { return writes + opens + reads + closes + attributes + shellCalls; }
};

void ExpectFilesUnchanged(const sim::World& world, const Reference& reference) {
  ASSERT_EQ(world.entries.size(), reference.entries.size());
  for (const auto& [path, entry] : reference.entries) {
    auto found = world.entries.find(path);
    ASSERT_NE(found, world.entries.end()) << path;
    EXPECT_EQ(found->second.bytes, entry.bytes) << path;
    EXPECT_EQ(found->second.attributes, entry.attributes) << path;
  }
}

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
    const std::vector<const Event*> opens = FileEvents(reference, "open ");
    for (std::size_t i = 0; i < opens.size(); ++i) {
      // 1 and 3 failed attempts: the next attempt opens the file, the text stays, 800 ms each.
      // 4: every attempt fails, the station shows its address.
      for (int failures : {1, 3, 4}) {
        SCOPED_TRACE("open " + std::to_string(i + 1) + ", " + std::to_string(failures) +
                     " failed attempts");
        const Expected expected =
            failures < 4
                ? Expected{reference.output, reference.status}
                : StationTextReplaced(reference, opens[i]->outputBytes,
                                      AddressText(reference, LookedUp(reference, *opens[i])));
        sim::World world;
        sim::RunResult result = Rerun(
            scenario, reference,
            [&](sim::World& w) {
              sim::PlanFault(w, sim::Operation::kOpen,
                             sim::Fault{static_cast<int>(i), failures, kErrorSharingViolation, 0});
            },
            expected, world);
        EXPECT_EQ(result.elapsedMs, reference.elapsedMs + 800u * static_cast<unsigned>(failures));
        EXPECT_EQ(world.operationCounts[static_cast<std::size_t>(sim::Operation::kOpen)],
                  static_cast<int>(opens.size()) + (failures == 4 ? 3 : failures));
        EXPECT_TRUE(world.openFiles.empty()) << "no handle left open";
        Overall().opens += 1;
      }
    }
  }

  void SweepReads(const Scenario& scenario, const Reference& reference) {
    const std::vector<const Event*> reads = FileEvents(reference, "read ");
    for (std::size_t j = 0; j < reads.size(); ++j) {
      SCOPED_TRACE("read " + std::to_string(j + 1));
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kRead,
                           sim::Fault{static_cast<int>(j), 1, 150 + 0x0B, 0});
          },
          StationTextReplaced(reference, reads[j]->outputBytes,
                              AddressText(reference, LookedUp(reference, *reads[j]))),
          world);
      EXPECT_TRUE(world.openFiles.empty()) << "the file is closed after a failed read";
      Overall().reads += 1;
    }
  }

  void SweepCloses(const Scenario& scenario, const Reference& reference) {
    const std::vector<const Event*> closes = FileEvents(reference, "close ");
    for (std::size_t i = 0; i < closes.size(); ++i) {
      SCOPED_TRACE("close " + std::to_string(i + 1));
      const Event& close = *closes[i];
      // After a match the close note replaces the description; without one nothing changes.
      const std::string address = AddressText(reference, LookedUp(reference, close));
      const bool matched = StationTextAt(reference, close.outputBytes) != address;
      const Expected expected = matched
                                    ? StationTextReplaced(reference, close.outputBytes,
                                                          address + " (Error: Can't close " +
                                                              OpenedName(reference, close) + ")")
                                    : Expected{reference.output, reference.status};
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kClose,
                           sim::Fault{static_cast<int>(i), 1, kErrorInvalidHandle, 0});
          },
          expected, world);
      Overall().closes += 1;
    }
  }

  void SweepAttributes(const Scenario& scenario, const Reference& reference) {
    std::vector<std::string> queries;  // the log lines of the first run, outcome included
    for (const std::string& call : reference.calls) {
      if (call.rfind("attr ", 0) == 0) queries.push_back(call);
    }
    for (std::size_t q = 0; q < queries.size(); ++q) {
      SCOPED_TRACE(queries[q]);
      // A name that was missing anyway changes nothing; a name that was there counts as missing.
      Expected expected{reference.output, reference.status};
      if (queries[q].find("-> error") == std::string::npos) {
        std::string key = queries[q].substr(5, queries[q].find(" -> ") - 5);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(reference.entries.count(key), 1u) << "the name queried is a full path";
        expected = RunChanged(scenario, [&key](sim::World& w) { w.entries.erase(key); });
      }
      sim::World world;
      Rerun(
          scenario, reference,
          [&](sim::World& w) {
            sim::PlanFault(w, sim::Operation::kAttributes,
                           sim::Fault{static_cast<int>(q), 1, 150 + 0x02, 0});
          },
          expected, world);
      Overall().attributes += 1;
    }
  }

  /// What a run must give when shell call `index` comes back with its reply area untouched.
  Expected ClearedReplyOutcome(const Scenario& scenario, const Reference& reference,
                               std::size_t index) {
    const server::ShellCall& call = reference.shellCalls[index];
    if (call.function == 0xE7) {
      return RunChanged(scenario, [](sim::World& w) { w.server.clock = {}; });
    }
    if (call.function == 0xDC) return RunChanged(scenario, OwnConnectionNamesNobody);
    if (call.function != 0xE3) {
      ADD_FAILURE() << "unexpected shell function " << int{call.function};
      return {};
    }
    const std::uint8_t connection = ConnectionAsked(call);
    switch (call.subfunction) {
      case 0x46:
        return RunChanged(scenario,
                          [](sim::World& w) { w.server.state = server::ShellState::kLoggedOut; });
      case 0x15:
        return RunChanged(scenario, NoOtherLogin);
      case 0x13:
        return RunChanged(scenario, [connection](sim::World& w) {
          server::Connection* asked = ConnectionNumbered(w.server, connection);
          ASSERT_NE(asked, nullptr);
          asked->network = {};
          asked->node = {};
        });
      case 0x16:
        break;
      default:
        ADD_FAILURE() << "unexpected subfunction " << int{call.subfunction};
        return {};
    }
    if (connection == reference.server.ownConnection) {
      return RunChanged(scenario, OwnConnectionNamesNobody);
    }
    // Another connection: its first read orders the table, its second fills its block.
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < reference.shellCalls.size(); ++i) {
      if (IsRequest(reference.shellCalls[i], 0x16) &&
          ConnectionAsked(reference.shellCalls[i]) == connection) {
        reads.push_back(i);
      }
    }
    EXPECT_EQ(reads.size(), 2u) << "connection " << int{connection};
    if (reads.size() != 2) return {};
    const std::vector<Block> blocks = Blocks(reference.output);
    const std::size_t block = BlockAt(blocks, ShellEvent(reference, reads[1]).outputBytes);
    if (index == reads[0]) return BlockMovedLast(reference, block);
    return LineReplaced(reference, blocks[block].login + kLoginLead.size(), kClearedLoginText);
  }

  void SweepShellCalls(const Scenario& scenario, const Reference& reference) {
    std::map<std::pair<int, int>, int> seen;
    for (std::size_t c = 0; c < reference.shellCalls.size(); ++c) {
      const server::ShellCall& call = reference.shellCalls[c];
      const int skip = seen[{call.function, call.subfunction}]++;
      const Expected expected = ClearedReplyOutcome(scenario, reference, c);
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
