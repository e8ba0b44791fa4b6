// The simulated world the tests run the program in: DOS files on drives, a scripted keyboard
// whose keys arrive at virtual times, a virtual clock that the delay advances (and a wait for a
// key moves on to the next key's time), a recorded
// display, captured standard output, the emulated file server, planned faults per operation
// kind and a log of every platform call. A test sets a World up, runs the program (or one
// function) in it, and inspects what came out. The world only answers the platform's calls:
// the runner of the whole program is the tests' own (tests/support).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/logins.h"
#include "platform/server/file_server.h"

namespace kelvoran::sim {

/// A planned failure of one operation kind: the first `after` calls succeed, then `times`
/// calls fail (kAlways: every later call) with `error`. For writes, error 0 with `shortCount`
/// makes a short write of that many bytes (at most all but one).
struct Fault {
  static constexpr int kAlways = -1;
  int after = 0;
  int times = 0;
  DosError error = kNoError;
  std::size_t shortCount = 0;
};

/// The kinds of DOS service a fault can be planned for (standard output writes and the file
/// services); kCount counts them.
enum class Operation : std::uint8_t { kWrite, kOpen, kRead, kClose, kAttributes, kCount };

/// A key that arrives at a virtual time. A two-code key delivers 0, then `code`.
struct ScriptedKey {
  std::uint64_t atMs = 0;
  std::uint8_t code = 0;
  bool twoCode = false;
};

/// A clear of the display or a break echo, at a virtual time and a place in standard output.
struct DisplayEvent {
  enum class Kind : std::uint8_t { kClear, kBreakEcho };
  Kind kind = Kind::kClear;
  std::uint64_t atMs = 0;
  std::size_t outputOffset = 0;  ///< standard output bytes written before the event
};

/// A directory entry: a file's bytes and attribute bits (directories and volume labels too).
struct Entry {
  std::string bytes;
  std::uint8_t attributes = 0;
};

/// The whole simulated world: the process, its drives, keyboard, clock, display, standard
/// output, the file server, the planned faults and the record of the calls made.
struct World {
  // Process
  std::vector<std::string> words;  ///< the command tail's words, as SplitCommandTail gives them
  std::map<std::string, std::string> environment;
  std::string programPath = "C:\\KELVORAN.EXE";
  DosVersionNumber dosVersion{6, 22};
  std::optional<std::array<std::uint8_t, 128>> countryUpper;  ///< empty: the request fails

  // Drives and files. Entries are keyed by full upper-case path ("F:\ZUZUZERE\LA.DAT");
  // every folder above an entry exists as a directory.
  char currentDrive = 'C';
  std::map<char, std::string> currentDirectory{{'C', "\\"}};  ///< drives that exist
  std::map<std::string, Entry> entries;

  // Console
  std::uint64_t clockMs = 0;
  std::uint64_t clockLimitMs = 7ULL * 24 * 3600 * 1000;  ///< a run longer than this has hung
  std::vector<ScriptedKey> keys;                         ///< in order of arrival
  std::vector<DisplayEvent> display;
  std::string output;  ///< standard output

  // Server
  server::FileServer server;
  /// Every user's stations, as ReadEveryStation gives them; empty: they cannot be read.
  std::optional<std::vector<UserStation>> everyStation;

  // Faults and the log
  std::array<Fault, static_cast<std::size_t>(Operation::kCount)> faults{};
  std::array<int, static_cast<std::size_t>(Operation::kCount)> operationCounts{};
  std::vector<std::string> calls;  ///< "open F:\LA.DAT 20h -> 5", "read 5 25600 -> 812", ...
  std::uint64_t delayCalls = 0;
  std::uint64_t keyTests = 0;
  std::uint64_t keyAwaits = 0;    ///< AwaitKey calls: each moves the clock to the next key
  std::uint64_t timedAwaits = 0;  ///< AwaitKeyForPasses calls: each makes its passes
  /// Called before every file operation with its log line; lets a test change the world
  /// mid-run (a file that vanishes after it was located).
  std::function<void(World&, std::string_view)> beforeFileOperation;
  /// Called before every shell call with its function number; lets a test see when a call is
  /// made (how much output stood before it).
  std::function<void(World&, std::uint8_t)> beforeShellCall;

  // Internal state of the simulation.
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };
  std::map<std::uint16_t, OpenFile> openFiles;
  std::uint16_t nextHandle = 5;
  std::size_t nextKey = 0;
  std::optional<std::uint8_t> heldCode;
};

/// Adds a file with its bytes (the path is taken as given, upper-cased).
void AddFile(World& world, std::string_view path, std::string bytes);
/// Adds a directory, or a volume label, at a path (taken as AddFile takes it).
void AddDirectory(World& world, std::string_view path);
void AddVolumeLabel(World& world, std::string_view path);
/// Plans a failure of an operation kind.
void PlanFault(World& world, Operation operation, Fault fault);
/// Scripts keys: one code, a two-code key (0 then the scan code) and the break key.
void PressKey(World& world, std::uint64_t atMs, std::uint8_t code);
void PressTwoCodeKey(World& world, std::uint64_t atMs, std::uint8_t scanCode);
void PressBreak(World& world, std::uint64_t atMs);
/// Number of calls whose log line starts with `prefix`.
std::size_t CountCalls(const World& world, std::string_view prefix);

/// What came out of a run in the world: standard output, the exit status, whether it hung and
/// the virtual time spent.
struct RunResult {
  std::string output;
  int status = -1;    ///< the exit status; -1 when the body returned without ending
  bool hung = false;  ///< the virtual clock passed its limit, or a key was taken with none left
  std::uint64_t elapsedMs = 0;
};

/// Makes `world` the world of the platform calls while `body` runs, and catches the end of
/// the process. The world keeps its log, display, output and counters for inspection.
RunResult RunIn(World& world, const std::function<void()>& body);

}  // namespace kelvoran::sim
