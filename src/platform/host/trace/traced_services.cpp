// The platform calls of the host: each passes the call on to the host's own implementation
// (services/dos_services.h, terminal/console_services.h) and, while --trace is on, writes one
// line for it: the call and its arguments, in brackets the host object it maps to as the host
// found it (the host file or folder of a DOS name, the read lock's outcome, the file behind a
// handle, where a value comes from), and after "->" the result. DOS names, words and texts are
// written as escaped, quoted bytes.
#include <cstdio>
#include <string>

#include "format/text_helpers.h"
#include "platform/common/dos_path.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/services/dos_services.h"
#include "platform/host/services/host_state.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/terminal/console_services.h"
#include "platform/host/terminal/writes.h"
#include "platform/host/trace/trace.h"
#include "platform/logins.h"
#include "platform/shell.h"

namespace kelvoran {
namespace {

namespace untraced = host::untraced;

// Counts bytes of the source, not of the printed form: 48 bytes in HexBytes become 96 digits, and
// escaping can lengthen a quoted text.
constexpr std::size_t kShownBytes = 48;

// Supplies the escaping that TraceLine requires of its callers, so names and texts from the
// program belong in here and not in the line as they are.
std::string Quoted(std::string_view bytes) {
  return '"' + host::EscapedForMessage(bytes) + '"';
}

// The first bytes of a text, quoted, with the count of the rest.
std::string Excerpt(std::string_view bytes) {
  // The limit itself still fits: 48 bytes are shown whole, while 60 bytes show the first 48 and
  // then "... (60 bytes)", the number being the full length.
  if (bytes.size() <= kShownBytes) return Quoted(bytes);
  return Quoted(bytes.substr(0, kShownBytes)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

// `digits` is a minimum width, padded with zeros: 5 gives "05h" and 0x1234 gives "1234h". At the
// default width, a 32-bit value needs at most eight digits, the "h" and the end mark, which fit
// the buffer.
std::string Hex(unsigned value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < kShownBytes; ++i)
    text += HexByte(bytes[i]).View();
  // The dots alone mark a cut; unlike Excerpt, no length is given.
  if (bytes.size() > kShownBytes) text += "...";
  // An empty span is named, so that the line does not end in a blank.
  return text.empty() ? "none" : text;
}

std::string Bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The shell call's name: the function, and for E3h the subfunction of the request.
std::string ShellCallName(std::uint8_t function, std::span<const std::uint8_t> request) {
  if (function == kShellConnectionNumber) return "DCh (Get Connection Number)";
  if (function == kShellServerDateTime) return "E7h (Get File Server Date And Time)";
  // The size test guards the reads of request[2] below. A request under three bytes shows only its
  // function number, as does a function not named here.
  if (function != kShellConnectionServices || request.size() < 3) return Hex(function);
  // Stays empty for a subfunction without a case, which then appears by its number alone.
  const char* name = "";
  switch (request[2]) {
    case kShellGetInternetAddress:
      name = " (Get Internet Address)";
      break;
    case kShellGetObjectConnectionNumbers:
      name = " (Get Object Connection Numbers)";
      break;
    case kShellGetConnectionInformation:
      name = " (Get Connection Information)";
      break;
    case kShellGetBinderyAccessLevel:
      name = " (Get Bindery Access Level)";
      break;
    default:
      break;
  }
  return "E3h " + Hex(request[2]) + name;
}

// The number comes first even when the table has a name for it, so an error missing from the table
// can still be identified.
std::string ErrorText(DosError error) {
  std::string text = "error " + std::to_string(error);
  for (const DosErrorName& named : kDosErrorNames) {
    if (named.code == error) return text + " (" + std::string(named.name) + ")";
  }
  return text;
}

// Where a DOS name led on the host, as the host found it: the file served from memory, its host
// path, or the drive's folder and what is missing.
std::string HostObject(const host::NameFinding& found) {
  using Place = host::NameFinding::Place;
  // kNotUnderFolder leaves the switch for the final return, which also catches a value without a
  // case of its own.
  switch (found.place) {
    case Place::kMemoryFile:
      return "the host's description of its sessions, served from memory";
    case Place::kMemoryDriveOther:
      return std::string("drive ") + found.drive +
             ": is the host's own, where the name is not there";
    case Place::kHostPath:
      return "host " + Quoted(found.hostPath);
    case Place::kUnmappedDrive:
      return std::string("drive ") + found.drive + ": is not mapped";
    case Place::kNotUnderFolder:
      break;
  }
  // Here hostPath is shown as the drive's folder, whereas for kHostPath it is the path of the
  // named object itself.
  return std::string("drive ") + found.drive + ": is host " + Quoted(found.hostPath) +
         ", where the name is not there";
}

void Trace(const std::string& line) {
  host::TraceLine(line);
}

}  // namespace

// Sets the pattern for most calls below: the host's own call runs first, its result is kept, the
// line is built only while tracing, and the result goes back unchanged. Tracing must never alter
// what the program receives.
int CommandWordCount() {
  const int count = untraced::CommandWordCount();
  if (host::Tracing()) Trace("CommandWordCount -> " + std::to_string(count));
  return count;
}

std::string CommandWord(int position) {
  std::string word = untraced::CommandWord(position);
  if (host::Tracing()) Trace("CommandWord " + std::to_string(position) + " -> " + Quoted(word));
  return word;
}

std::string ProgramPath() {
  std::string path = untraced::ProgramPath();
  if (host::Tracing()) Trace("ProgramPath [the site file or the executable] -> " + Quoted(path));
  return path;
}

std::string EnvironmentValue(std::string_view name) {
  std::string value = untraced::EnvironmentValue(name);
  if (host::Tracing()) {
    // Only the label depends on this test; the value was already fetched. Case is ignored, so
    // "Path" gets the same label as "PATH".
    const bool path = platform::EqualIgnoringAsciiCase(name, "PATH");
    Trace(
        "EnvironmentValue " + Quoted(name) +
        (path ? " [the DOS PATH of the site file or the defaults]" : " [the host's environment]") +
        " -> " + Quoted(value));
  }
  return value;
}

DosVersionNumber DosVersion() {
  const DosVersionNumber version = untraced::DosVersion();
  if (host::Tracing()) {
    char text[16];
    // The minor number is padded to two digits, so major 3 and minor 5 read "3.05".
    std::snprintf(text, sizeof text, "%u.%02u", version.major, version.minor);
    Trace(std::string("DosVersion -> ") + text);
  }
  return version;
}

bool CountryUpperCase(UpperCaseRoutine& routine) {
  const bool given = untraced::CountryUpperCase(routine);
  if (host::Tracing())
    Trace(std::string("CountryUpperCase -> ") +
          (given ? "the site file's [dos] upper table" : "none (no country information)"));
  return given;
}

DosError FileAttributes(std::string_view name, std::uint8_t& attributes) {
  // The finding is asked for only while tracing; the plain call does without it. Both paths must
  // otherwise pass the same arguments, or the trace would change the program's behavior.
  if (!host::Tracing()) return untraced::FileAttributes(name, attributes);
  host::NameFinding found;
  const DosError error = untraced::FileAttributes(name, attributes, &found);
  // `attributes` is shown only on success; after an error the line names the error instead.
  Trace("FileAttributes " + Quoted(name) + " [" + HostObject(found) + "] -> " +
        (error == kNoError ? "attributes " + Hex(attributes) : ErrorText(error)));
  return error;
}

std::string ExpandFileName(std::string_view name) {
  std::string full = untraced::ExpandFileName(name);
  if (host::Tracing()) Trace("ExpandFileName " + Quoted(name) + " -> " + Quoted(full));
  return full;
}

DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle) {
  // As in FileAttributes, an untraced call leaves early and no finding is collected.
  if (!host::Tracing()) return untraced::OpenFile(name, accessAndSharing, handle);
  host::OpenFinding found;
  const DosError error = untraced::OpenFile(name, accessAndSharing, handle, &found);
  std::string object = HostObject(found.name);
  // The lock's outcome is added for a sharing violation and for success only. With any other error
  // the brackets hold just where the name led.
  if (error == kErrorSharingViolation) {
    object += "; read lock refused: another process holds a write lock";
  } else if (error == kNoError) {
    object += found.locking ? "; read lock taken (where the file system has locks)" : "; no lock";
  }
  Trace("OpenFile " + Quoted(name) + " access and sharing " + Hex(accessAndSharing) + " [" +
        object + "] -> " +
        (error == kNoError ? "handle " + std::to_string(handle) : ErrorText(error)));
  return error;
}

DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead) {
  const DosError error = untraced::ReadFile(handle, buffer, count, bytesRead);
  if (host::Tracing()) {
    // Looked up after the read and null when the handle has no finding; the brackets are then left
    // out and the line goes from the count straight to the result.
    const host::NameFinding* file = host::FindingOfHandle(handle);
    Trace("ReadFile handle " + std::to_string(handle) + " count " + std::to_string(count) +
          (file != nullptr ? " [" + HostObject(*file) + "]" : std::string()) + " -> " +
          (error == kNoError ? Bytes(bytesRead) : ErrorText(error)));
  }
  return error;
}

DosError CloseFile(std::uint16_t handle) {
  const DosError error = untraced::CloseFile(handle);
  if (host::Tracing()) {
    Trace("CloseFile handle " + std::to_string(handle) + " -> " +
          (error == kNoError ? std::string("closed") : ErrorText(error)));
  }
  return error;
}

DosError WriteStandardOutput(std::string_view bytes, std::size_t& written) {
  // `written` is shown beside the excerpt, so a write that succeeded with fewer bytes than it was
  // given can be seen in the line.
  const DosError error = untraced::WriteStandardOutput(bytes, written);
  if (host::Tracing()) {
    Trace("WriteStandardOutput " + Excerpt(bytes) + " -> " +
          (error == kNoError ? Bytes(written) + " written" : ErrorText(error)));
  }
  return error;
}

void EndProcess(std::uint8_t status) {
  // The order is reversed here: the line and any pending repeat count go out before the call that
  // ends the process, since nothing after it can be relied on to run. EndTrace comes second so
  // that it also covers this line.
  if (host::Tracing()) {
    Trace("EndProcess status " + std::to_string(status));
    host::EndTrace();
  }
  untraced::EndProcess(status);
}

bool KeyWaiting() {
  const bool waiting = untraced::KeyWaiting();
  // A loop that keeps finding no key produces equal lines, which TraceLine folds into one "none"
  // and a count.
  if (host::Tracing()) Trace(std::string("KeyWaiting -> ") + (waiting ? "a key" : "none"));
  return waiting;
}

void AwaitKey() {
  untraced::AwaitKey();
  // The wait returns nothing, so the text names both ways it can end and cannot tell which one it
  // was.
  if (host::Tracing()) Trace("AwaitKey [the controlling terminal] -> a key or no terminal");
}

void AwaitKeyForPasses(std::int64_t passes) {
  // The host's call reports how the wait ended, but the program's own call returns nothing: the
  // answer is used for the trace alone. True covers both a waiting key and a missing terminal.
  const bool key = untraced::AwaitKeyForPasses(passes);
  if (host::Tracing()) {
    Trace("AwaitKeyForPasses " + std::to_string(passes) + " [the controlling terminal] -> " +
          (key ? "a key or no terminal" : "the time is up"));
  }
}

std::uint8_t TakeKeyCode() {
  const std::uint8_t code = untraced::TakeKeyCode();
  if (host::Tracing()) Trace("TakeKeyCode -> " + Hex(code));
  return code;
}

void ClearScreen() {
  untraced::ClearScreen();
  if (host::Tracing()) Trace("ClearScreen [the controlling terminal, if there is one]");
}

void ShowBreakEcho() {
  untraced::ShowBreakEcho();
  if (host::Tracing()) Trace("ShowBreakEcho [the controlling terminal, if there is one]");
}

void DelayMilliseconds(std::uint16_t ms) {
  // The line follows the pause, so it appears on standard error once the time has passed.
  untraced::DelayMilliseconds(ms);
  if (host::Tracing()) Trace("DelayMilliseconds " + std::to_string(ms));
}

std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply) {
  const std::uint8_t result = untraced::CallShell(function, request, reply);
  if (host::Tracing()) {
    Trace("CallShell " + ShellCallName(function, request) + " request " + HexBytes(request) + " [" +
          std::string(host::ServerOfConnections()) + "] -> AL " + Hex(result) + " reply " +
          HexBytes(reply));
  }
  return result;
}

ConnectionStation StationOfConnection(std::uint8_t connection) {
  ConnectionStation station = untraced::StationOfConnection(connection);
  if (host::Tracing()) {
    const auto known = [](const std::string& text) {
      return text.empty() ? std::string("none") : Quoted(text);
    };
    std::string terminals;
    for (const std::string& terminal : station.terminals) {
      if (!terminals.empty()) terminals += ' ';
      terminals += Quoted(terminal);
    }
    Trace("StationOfConnection " + std::to_string(connection) + " [" +
          std::string(host::ServerOfConnections()) + "] -> cluster node " +
          (station.clusterNode ? std::to_string(*station.clusterNode) : std::string("none")) +
          ", address " + known(station.address) + ", host " + known(station.host) + ", terminals " +
          (terminals.empty() ? std::string("none") : terminals) + ", login at " +
          known(station.loginAt));
  }
  return station;
}

bool ReadEveryStation(std::vector<UserStation>& stations) {
  host::EveryStationReading reading;
  stations = host::ReadEveryHostStation(host::CurrentHost().config, reading);
  // What the source's own program said comes first, then why nothing could be read.
  for (const std::string& note : reading.notes) host::WriteStandardError(note + "\n");
  if (!reading.failure.empty()) host::WriteStandardError(reading.failure + "\n");
  if (host::Tracing()) {
    Trace("ReadEveryStation [" + reading.where + ", " + std::to_string(reading.sessions) +
          " sessions] -> " +
          (reading.failure.empty() ? std::to_string(stations.size()) + " stations"
                                   : std::string("unread")));
  }
  return reading.failure.empty();
}

bool GetConnectionLoginName(std::uint8_t connection, std::string& name) {
  const bool found = untraced::GetConnectionLoginName(connection, name);
  if (host::Tracing()) {
    Trace("GetConnectionLoginName " + std::to_string(connection) + " [" +
          std::string(host::ServerOfConnections()) + "] -> " +
          (found ? Quoted(name) : std::string("none")));
  }
  return found;
}

}  // namespace kelvoran
