// The simulated world behind the platform seam for the tests: every platform operation acts on
// the World that RunIn installed, logs itself, consults the planned faults, and advances the
// virtual clock where time passes. The end of the process is a private exception that RunIn
// catches; it never reaches the program's own code paths.
#include "platform/sim/world.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/common/command_tail.h"
#include "platform/common/dos_path.h"
#include "platform/console.h"
#include "platform/logins.h"
#include "platform/shell.h"

namespace kelvoran::sim {
namespace {

// Answers the platform calls from one installed World, so that a run is repeatable and can be
// examined afterwards. RunIn sets this pointer for the length of a body, and the platform
// functions reach their state through TheWorld. File operations run the test's hook first, then
// let a planned fault override the real result, and log the outcome in world.calls. Keys come from
// a script and time is a counter that delays and key waits move forward. A run that would wait for
// ever, or passes the clock limit, is ended by the same exception as EndProcess.
World* current = nullptr;

/// Thrown by EndProcess and by a run that can never end; caught by RunIn only.
struct ProcessEnded {
  // Hung runs carry -1, which no ended process can report because EndProcess takes a byte.
  int status;
  // Set when the key script has run out or the virtual clock has passed its limit.
  bool hung;
};

// Fails loudly when a platform function is called outside RunIn, where there is no world to answer
// it.
World& TheWorld() {
  if (current == nullptr) throw std::logic_error("no simulated world is installed");
  return *current;
}

std::string UpperPath(std::string_view path) {
  std::string upper(path);
  for (char& c : upper) {
    c = c == '/' ? '\\' : platform::UpperAscii(c);
  }
  return upper;
}

// A drive without a recorded current directory is expanded from its root.
std::string FullName(World& world, std::string_view name) {
  return platform::ExpandDosName(name, world.currentDrive, [&world](char drive) {
    auto found = world.currentDirectory.find(drive);
    return found == world.currentDirectory.end() ? std::string("\\") : found->second;
  });
}

/// True when the next call of `operation` is planned to fail; counts the call.
const Fault* NextFault(World& world, Operation operation) {
  // Each operation has its own counter, which rises on every call, failing or not. With after = 2
  // and times = 1, calls 0 and 1 pass, call 2 fails and call 3 passes again.
  auto index = static_cast<std::size_t>(operation);
  int call = world.operationCounts[index]++;
  const Fault& fault = world.faults[index];
  if (fault.times == 0 || call < fault.after) return nullptr;
  if (fault.times != Fault::kAlways && call >= fault.after + fault.times) return nullptr;
  return &fault;
}

// The hook sees the log line without its result and may change the world before the operation
// looks anything up.
void BeforeFileOperation(World& world, const std::string& line) {
  if (world.beforeFileOperation) world.beforeFileOperation(world, line);
}

std::string Hex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // The loop runs once even for zero, and the padding gives at least two digits: 0 becomes "00h",
  // 5 becomes "05h" and 1A3 hex stays "1A3h".
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text + "h";
}

// Only the next key of the script is looked at, so a key pushed behind one with a later time stays
// unseen until that one is taken.
bool KeyArrived(const World& world) {
  return world.nextKey < world.keys.size() && world.keys[world.nextKey].atMs <= world.clockMs;
}

// The table holds only the upper half of the codes, so code 81h is read at index 1; lower codes
// come back unchanged. The routine finds its table through the installed world and therefore works
// only during a run.
std::uint8_t CountryRoutine(std::uint8_t code) {
  World& world = TheWorld();
  if (code < 0x80 || !world.countryUpper) return code;
  return (*world.countryUpper)[code - 0x80u];
}

/// Resolves a name to the key of its entry, or "" when the drive does not exist.
std::string EntryKey(World& world, std::string_view name) {
  char drive = platform::DriveOf(name, world.currentDrive);
  if (world.currentDirectory.find(drive) == world.currentDirectory.end()) return "";
  return FullName(world, name);
}

// A folder exists without an entry of its own when some entry lies below it. The keys are sorted,
// so the first one not before the prefix decides. The closing backslash keeps C:\DATA2 from
// counting as something inside C:\DATA.
bool IsImpliedDirectory(const World& world, const std::string& key) {
  std::string prefix = key;
  if (prefix.empty() || prefix.back() != '\\') prefix.push_back('\\');
  auto next = world.entries.lower_bound(prefix);
  return next != world.entries.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

/// The error for a name with no entry: file not found when its folder exists, else path
/// not found (a missing folder, or a file used as a folder).
DosError MissingEntryError(const World& world, const std::string& key) {
  const std::size_t cut = key.rfind('\\');
  // In "C:\A.TXT" the last backslash is at index 2, and the root needs no entry to exist.
  if (cut == std::string::npos || cut <= 2) return kErrorFileNotFound;  // in the root
  const std::string folder = key.substr(0, cut);
  auto found = world.entries.find(folder);
  if (found != world.entries.end()) {
    return (found->second.attributes & kAttributeDirectory) != 0 ? kErrorFileNotFound
                                                                 : kErrorPathNotFound;
  }
  return IsImpliedDirectory(world, folder) ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace

// The path is not expanded against a current directory, so it must be given in full with its
// drive. An entry already stored under the same key is replaced.
void AddFile(World& world, std::string_view path, std::string bytes) {
  world.entries[UpperPath(path)] = Entry{std::move(bytes), 0x20};
}
void AddDirectory(World& world, std::string_view path) {
  world.entries[UpperPath(path)] = Entry{"", kAttributeDirectory};
}
void AddVolumeLabel(World& world, std::string_view path) {
  world.entries[UpperPath(path)] = Entry{"", kAttributeVolumeLabel};
}
// A new plan replaces the earlier one for the operation but does not reset its call counter: after
// three calls, a fault with after = 3 strikes the very next one.
void PlanFault(World& world, Operation operation, Fault fault) {
  world.faults[static_cast<std::size_t>(operation)] = fault;
}
void PressKey(World& world, std::uint64_t atMs, std::uint8_t code) {
  world.keys.push_back(ScriptedKey{atMs, code, false});
}
// TakeKeyCode delivers this key in two calls, first 0 and then the scan code.
void PressTwoCodeKey(World& world, std::uint64_t atMs, std::uint8_t scanCode) {
  world.keys.push_back(ScriptedKey{atMs, scanCode, true});
}
void PressBreak(World& world, std::uint64_t atMs) {
  PressKey(world, atMs, kBreakKeyCode);
}

// The prefix is compared as plain text: "read 5" also counts reads of handle 50, while "read 5 "
// with the space does not.
std::size_t CountCalls(const World& world, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(
      world.calls.begin(), world.calls.end(),
      [prefix](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; }));
}

// The former world is put back after the body ends, so runs may be nested. When the body returns
// without ending the process, status and hung keep their defaults. The elapsed time covers this
// run alone, while the output is everything the world has gathered.
RunResult RunIn(World& world, const std::function<void()>& body) {
  World* previous = current;
  current = &world;
  const std::uint64_t start = world.clockMs;
  RunResult result;
  try {
    body();
  } catch (const ProcessEnded& ended) {
    result.status = ended.status;
    result.hung = ended.hung;
  }
  current = previous;
  result.output = world.output;
  result.elapsedMs = world.clockMs - start;
  return result;
}

}  // namespace kelvoran::sim

// ---------------------------------------------------------------------------------------------
// The platform seam, answered from the installed world.

namespace kelvoran {

using sim::Operation;
using sim::TheWorld;

int CommandWordCount() {
  return static_cast<int>(TheWorld().words.size());
}

std::string CommandWord(int position) {
  return platform::CommandTailWord(TheWorld().words, position);
}

std::string ProgramPath() {
  return TheWorld().programPath;
}

std::string EnvironmentValue(std::string_view name) {
  const auto& environment = TheWorld().environment;
  // The name is looked up exactly as given, and an unset variable cannot be told from an empty
  // one.
  auto found = environment.find(std::string(name));
  return found == environment.end() ? std::string() : found->second;
}

DosVersionNumber DosVersion() {
  return TheWorld().dosVersion;
}

bool CountryUpperCase(UpperCaseRoutine& routine) {
  sim::World& world = TheWorld();
  world.calls.push_back(world.countryUpper ? "country -> routine" : "country -> refused");
  // On refusal the caller's routine is left as it was.
  if (!world.countryUpper) return false;
  routine = &sim::CountryRoutine;
  return true;
}

DosError FileAttributes(std::string_view name, std::uint8_t& attributes) {
  sim::World& world = TheWorld();
  std::string key = sim::EntryKey(world, name);
  std::string line = "attr " + std::string(name);
  sim::BeforeFileOperation(world, line);
  DosError error = kNoError;
  // The planned fault is asked first, so it wins over a missing name and each call is counted.
  if (const sim::Fault* fault = sim::NextFault(world, Operation::kAttributes)) {
    error = fault->error;
  } else if (key.empty()) {
    error = kErrorPathNotFound;
  } else if (auto found = world.entries.find(key); found != world.entries.end()) {
    attributes = found->second.attributes;
  } else if (sim::IsImpliedDirectory(world, key)) {
    attributes = kAttributeDirectory;
  } else {
    error = sim::MissingEntryError(world, key);
  }
  world.calls.push_back(
      line + " -> " +
      (error == kNoError ? sim::Hex(attributes) : "error " + std::to_string(error)));
  return error;
}

std::string ExpandFileName(std::string_view name) {
  return sim::FullName(TheWorld(), name);
}

DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle) {
  sim::World& world = TheWorld();
  std::string line = "open " + std::string(name) + " " + sim::Hex(accessAndSharing);
  sim::BeforeFileOperation(world, line);
  std::string key = sim::EntryKey(world, name);
  DosError error = kNoError;
  // The lookup must follow the hook: an entry the hook removed would leave an iterator taken
  // earlier dangling.
  auto found = world.entries.find(key);
  if (const sim::Fault* fault = sim::NextFault(world, Operation::kOpen)) {
    error = fault->error;
  } else if (key.empty()) {
    error = kErrorPathNotFound;
  } else if (found == world.entries.end()) {
    // A folder known only through its contents has no entry, but opening it is denied just like a
    // listed one.
    error = sim::IsImpliedDirectory(world, key) ? kErrorAccessDenied
                                                : sim::MissingEntryError(world, key);
  } else if ((found->second.attributes & (kAttributeDirectory | kAttributeVolumeLabel)) != 0) {
    error = kErrorAccessDenied;
  }
  if (error == kNoError) {
    // A failed open uses up no handle and leaves the caller's untouched.
    handle = world.nextHandle++;
    // The open file keeps its path, not its entry, so later reads see changed or removed contents.
    world.openFiles[handle] = sim::World::OpenFile{key, 0};
    world.calls.push_back(line + " -> " + std::to_string(handle));
  } else {
    world.calls.push_back(line + " -> error " + std::to_string(error));
  }
  return error;
}

DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead) {
  sim::World& world = TheWorld();
  std::string line = "read " + std::to_string(handle) + " " + std::to_string(count);
  sim::BeforeFileOperation(world, line);
  DosError error = kNoError;
  auto open = world.openFiles.find(handle);
  std::size_t got = 0;
  if (const sim::Fault* fault = sim::NextFault(world, Operation::kRead)) {
    error = fault->error;
  } else if (open == world.openFiles.end()) {
    error = kErrorInvalidHandle;
  } else {
    // A file removed while open reads as empty from here on, as a vanished server file does.
    auto entry = world.entries.find(open->second.path);
    if (entry != world.entries.end()) {
      const std::string& bytes = entry->second.bytes;
      // The contents may have shrunk since the last read; the clamp keeps the subtraction below
      // from wrapping. With 10 bytes and position 8, a request for 512 gets 2, and the next one
      // gets 0.
      std::size_t position = std::min(open->second.position, bytes.size());
      got = std::min<std::size_t>(count, bytes.size() - position);
      if (got > 0) std::memcpy(buffer, bytes.data() + position, got);
      open->second.position = position + got;
    }
    // End of file is a success with 0 bytes; after an error bytesRead is not set.
    bytesRead = static_cast<std::uint16_t>(got);
  }
  world.calls.push_back(
      line + " -> " + (error == kNoError ? std::to_string(got) : "error " + std::to_string(error)));
  return error;
}

DosError CloseFile(std::uint16_t handle) {
  sim::World& world = TheWorld();
  std::string line = "close " + std::to_string(handle);
  sim::BeforeFileOperation(world, line);
  DosError error = kNoError;
  // A planned fault skips the erase, so the handle stays open and can be closed again.
  if (const sim::Fault* fault = sim::NextFault(world, Operation::kClose)) {
    error = fault->error;
  } else if (world.openFiles.erase(handle) == 0) {
    error = kErrorInvalidHandle;
  }
  world.calls.push_back(line + " -> " +
                        (error == kNoError ? "0" : "error " + std::to_string(error)));
  return error;
}

DosError WriteStandardOutput(std::string_view bytes, std::size_t& written) {
  sim::World& world = TheWorld();
  if (const sim::Fault* fault = sim::NextFault(world, Operation::kWrite)) {
    // A planned fault without an error code stands for a short write, which reports success and a
    // smaller count.
    if (fault->error != kNoError) {
      written = 0;
      world.calls.push_back("write -> error " + std::to_string(fault->error));
      return fault->error;
    }
    // A short write always leaves at least one byte unwritten.
    written = std::min(fault->shortCount, bytes.empty() ? 0 : bytes.size() - 1);
    world.output.append(bytes.substr(0, written));
    world.calls.push_back("write -> short " + std::to_string(written));
    return kNoError;
  }
  // A complete write adds no line to the call log; it shows only in the output.
  world.output.append(bytes);
  written = bytes.size();
  return kNoError;
}

void EndProcess(std::uint8_t status) {
  TheWorld().calls.push_back("end " + std::to_string(status));
  // Throwing unwinds the program's stack, so destructors run on the way to RunIn.
  throw sim::ProcessEnded{status, false};
}

// Shell

std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply) {
  sim::World& world = TheWorld();
  // The hook runs before the answer, so a change it makes to the server's tables already shows in
  // this call.
  if (world.beforeShellCall) world.beforeShellCall(world, function);
  return server::AnswerShellCall(world.server, function, request, reply);
}

ConnectionStation StationOfConnection(std::uint8_t connection) {
  sim::World& world = TheWorld();
  ConnectionStation station = server::StationOf(world.server, connection);
  world.calls.push_back("station of " + std::to_string(connection) + " -> node " +
                        (station.clusterNode ? std::to_string(*station.clusterNode) : "none"));
  return station;
}

bool GetConnectionLoginName(std::uint8_t connection, std::string& name) {
  sim::World& world = TheWorld();
  const bool found = server::ConnectionLoginName(world.server, connection, name);
  world.calls.push_back("login name " + std::to_string(connection) + " -> " +
                        (found ? name : std::string("none")));
  return found;
}

// Every user's stations

bool ReadEveryStation(std::vector<UserStation>& stations) {
  sim::World& world = TheWorld();
  const bool read = world.everyStation.has_value();
  world.calls.push_back("every station -> " + (read ? std::to_string(world.everyStation->size())
                                                    : std::string("unread")));
  if (read) stations = *world.everyStation;
  return read;
}

// Console

bool KeyWaiting() {
  sim::World& world = TheWorld();
  ++world.keyTests;
  // A held second code counts as a waiting key. The test itself moves no time, so a polling loop
  // needs a delay to reach a later key.
  return world.heldCode.has_value() || sim::KeyArrived(world);
}

void AwaitKey() {
  sim::World& world = TheWorld();
  ++world.keyAwaits;
  if (world.heldCode || sim::KeyArrived(world)) return;
  if (world.nextKey >= world.keys.size()) {
    // Nobody will ever press a key: the run would wait for ever.
    world.calls.push_back("await key -> none left");
    throw sim::ProcessEnded{-1, true};
  }
  // The wait jumps straight to the key: at clock 500 with the next key at 1200 the clock becomes
  // 1200. The key itself stays for TakeKeyCode.
  world.clockMs = std::max(world.clockMs, world.keys[world.nextKey].atMs);
  if (world.clockMs > world.clockLimitMs) throw sim::ProcessEnded{-1, true};
}
void AwaitKeyForPasses(std::int64_t passes) {
  // The passes one by one, each a delay of 1 ms on the virtual clock and a key test, so that
  // the counts and the clock show every pass.
  ++TheWorld().timedAwaits;
  for (;;) {
    DelayMilliseconds(1);
    --passes;
    // The last pass ends before its key test: 3 passes without a key make 3 delays and 2 tests. A
    // count of 0 or less still costs one delay.
    if (passes < 1) return;
    if (KeyWaiting()) return;
  }
}

std::uint8_t TakeKeyCode() {
  sim::World& world = TheWorld();
  // The held code must go out before any new key, or the two halves of a key would be torn apart.
  if (world.heldCode) {
    std::uint8_t code = *world.heldCode;
    world.heldCode.reset();
    world.calls.push_back("key " + sim::Hex(code));
    return code;
  }
  if (world.nextKey >= world.keys.size()) {
    world.calls.push_back("key -> none left");
    throw sim::ProcessEnded{-1, true};
  }
  const sim::ScriptedKey& key = world.keys[world.nextKey++];
  // Taking a key that has not arrived yet waits for it; a key from the past leaves the clock
  // alone.
  world.clockMs = std::max(world.clockMs, key.atMs);
  if (key.twoCode) {
    world.heldCode = key.code;
    world.calls.push_back("key 00h");
    return 0;
  }
  world.calls.push_back("key " + sim::Hex(key.code));
  return key.code;
}

void ClearScreen() {
  sim::World& world = TheWorld();
  // The output size stored with the event tells which text was written before the screen was
  // cleared.
  world.display.push_back(
      sim::DisplayEvent{sim::DisplayEvent::Kind::kClear, world.clockMs, world.output.size()});
  world.calls.push_back("clear");
}

void ShowBreakEcho() {
  sim::World& world = TheWorld();
  // The echo is recorded as an event and adds nothing to the output.
  world.display.push_back(
      sim::DisplayEvent{sim::DisplayEvent::Kind::kBreakEcho, world.clockMs, world.output.size()});
  world.calls.push_back("break echo");
}

void DelayMilliseconds(std::uint16_t ms) {
  sim::World& world = TheWorld();
  ++world.delayCalls;
  world.clockMs += ms;
  // This ends loops that poll without end; reaching the limit exactly is still allowed.
  if (world.clockMs > world.clockLimitMs) throw sim::ProcessEnded{-1, true};
}

}  // namespace kelvoran
