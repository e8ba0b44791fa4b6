// `kelvoran --check`: the configuration in words. Every DOS name is looked up through the DOS
// view, as the program's own calls would find it; host names and bindery names are written
// with their control bytes escaped (as every host line on standard error escapes them), so that the
// report stays plain lines of text.
#include "platform/host/site/site_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/common/dos_path.h"
#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/sessions.h"
#include "platform/host/site/site_messages.h"
#include "platform/shell.h"

namespace kelvoran::host {
namespace {

// The text and the count grow together here, which keeps the total that EndSiteCheck writes in
// step with the warning lines. Neither method escapes anything: callers pass text without a line
// end whose host and bindery names are already escaped.
struct Report {
  SiteCheck check;

  void Line(const std::string& text) { check.report += text + '\n'; }
  void Warn(const std::string& text) {
    check.report += "warning: " + text + '\n';
    ++check.warnings;
  }
};

// What a DOS name stands for on the host: "host path (a folder)", "(missing)" and so on.
std::string DosNameState(const HostConfig& config, std::string_view name, bool wantFolder) {
  std::string hostPath;
  // The DOS error is not told apart here; NotFoundReason does that for the station file.
  if (ResolveDosName(config, name, hostPath) != kNoError) return "missing";
  struct stat info {};
  // stat follows links, so a link to a folder counts as a folder and a link to nothing as missing.
  if (::stat(hostPath.c_str(), &info) != 0) return "missing";
  const bool folder = S_ISDIR(info.st_mode);
  if (wantFolder && !folder) return EscapedForMessage(hostPath) + ", not a folder";
  if (!wantFolder && folder) return EscapedForMessage(hostPath) + ", a folder";
  // A device or a pipe has a name but is not what a program file should be, so it is told apart
  // from "exists".
  if (!wantFolder && !S_ISREG(info.st_mode))
    return EscapedForMessage(hostPath) + ", not a regular file";
  return EscapedForMessage(hostPath) + ", exists";
}

bool DriveMapped(const HostConfig& config, char drive) {
  return config.drives.count(drive) != 0;
}

void DescribeDosView(const HostConfig& config, Report& out) {
  for (const auto& [letter, folder] : config.drives) {
    out.Line(std::string("drive ") + letter + ": " + EscapedForMessage(folder) +
             (IsHostFolder(folder) ? " (folder exists)" : " (no such folder)"));
  }

  // A drive without an entry stands at its root.
  const auto current = config.currentDirectory.find(config.currentDrive);
  const std::string directory =
      current == config.currentDirectory.end() ? std::string("\\") : current->second;
  const std::string currentName = std::string(1, config.currentDrive) + ':' + directory;
  // An unmapped drive is handled before the lookup, which would report no more than "missing". The
  // program and the PATH pieces below are treated the same way.
  if (!DriveMapped(config, config.currentDrive)) {
    out.Line("current directory: " + MessageTextOfDosName(currentName));
    out.Warn(std::string("the current directory is on drive ") + config.currentDrive +
             ":, which is not mapped");
  } else {
    out.Line("current directory: " + MessageTextOfDosName(currentName) + " (" +
             DosNameState(config, currentName, true) + ")");
  }

  // DosPathUnderDrives leaves the program empty when no drive's folder holds the executable.
  if (config.program.empty()) {
    out.Line("program: none (the executable lies under no drive)");
  } else if (platform::HasDriveLetter(config.program) &&
             !DriveMapped(config, platform::DriveOf(config.program, config.currentDrive))) {
    out.Line("program: " + MessageTextOfDosName(config.program));
    out.Warn("the program " + MessageTextOfDosName(config.program) + " is on drive " +
             platform::DriveOf(config.program, config.currentDrive) +
             ":, which is not mapped: the station file is not looked for beside it");
  } else {
    out.Line("program: " + MessageTextOfDosName(config.program) + " (" +
             DosNameState(config, config.program, false) + ")");
  }

  if (config.path.empty()) out.Line("DOS PATH: empty");
  std::size_t start = 0;
  // "C:\BIN;;D:\X" gives two pieces, and a ";" at the end adds none. An empty PATH never enters
  // the loop.
  while (start < config.path.size()) {
    std::size_t end = config.path.find(';', start);
    if (end == std::string::npos) end = config.path.size();
    const std::string piece = config.path.substr(start, end - start);
    // Moved on before the tests below, since their `continue` would otherwise read the same piece
    // for ever.
    start = end + 1;
    if (piece.empty()) continue;
    const char drive = platform::DriveOf(piece, config.currentDrive);
    if (!DriveMapped(config, drive)) {
      out.Line("DOS PATH piece " + MessageTextOfDosName(piece));
      out.Warn("the DOS PATH piece " + MessageTextOfDosName(piece) + " is on drive " + drive +
               ":, which is not mapped");
      continue;
    }
    out.Line("DOS PATH piece " + MessageTextOfDosName(piece) + " (" +
             DosNameState(config, piece, true) + ")");
  }
}

// What a run would say on standard error when no session is the workstation's, as its reason.
void WarnNotLoggedIn(const std::string& notLoggedIn, Report& out) {
  // An empty text means that there is nothing to warn of.
  if (notLoggedIn.empty()) return;
  std::string_view reason = notLoggedIn;
  // The prefix is 10 characters long with its space. It is dropped because the reason stands in
  // the middle of a warning line, not at the start of a line of its own.
  if (reason.starts_with("kelvoran: ")) reason.remove_prefix(10);
  out.Warn("no session is this workstation's, so a run says that nobody is logged on here: " +
           std::string(reason));
}

// What the source of the sessions says of its reading, and what a run would say when no session
// is the workstation's.
void DescribeSessions(const LoadedSessions& sessions, Report& out) {
  for (const CheckLine& line : sessions.checkLines) {
    if (line.warning)
      out.Warn(line.text);
    else
      out.Line(line.text);
  }
  WarnNotLoggedIn(sessions.notLoggedIn, out);
}

std::string ConnectionList(const std::vector<std::uint8_t>& numbers) {
  std::string text;
  // std::to_string takes the byte as a number; appended directly, it would be a character.
  for (std::uint8_t number : numbers) {
    if (!text.empty()) text += ", ";
    text += std::to_string(number);
  }
  return text;
}

void DescribeServer(const HostConfig& config, Report& out) {
  const server::FileServer& server = config.server;
  // Stays null when no connection has the workstation's number. The search does not stop at a
  // match, so if a number occurs twice the last entry counts.
  const server::Connection* own = nullptr;
  for (const server::Connection& connection : server.connections) {
    if (connection.number == server.ownConnection) own = &connection;
  }
  const std::string number = std::to_string(server.ownConnection);
  switch (server.state) {
    case server::ShellState::kNoShell:
      out.Line("workstation: no NetWare shell, so nobody is logged in here");
      // Only for connections written in the site file. With a sessions source they come from the
      // host or from Samba, and WarnNotLoggedIn has already told why none is this workstation's.
      if (!server.connections.empty() && !config.sessions.use) {
        const std::size_t count = server.connections.size();
        out.Warn(std::to_string(count) + " [[connection]] table" + (count == 1 ? "" : "s") +
                 " but no [workstation] table that logs in (or its state is \"no-shell\"): "
                 "none of them is this workstation");
      }
      break;
    case server::ShellState::kLoggedOut:
      // Connection number 0 stands for no connection at all, so it is not shown.
      out.Line("workstation: the shell is loaded, nobody is logged in" +
               (server.ownConnection != 0 ? " (connection " + number + ")" : std::string()));
      break;
    case server::ShellState::kLoggedIn:
      // Without an entry the line ends after the number, and the warning below explains why no
      // user is named.
      out.Line("workstation: logged in at connection " + number +
               (own != nullptr ? " as " + MessageTextOfDosBytes(own->objectName) : std::string()));
      break;
  }
  // This holds for each shell state: a number without an entry, or with an entry that is no user,
  // is worth a warning even when nobody is logged in.
  if (server.ownConnection != 0 && own == nullptr) {
    out.Warn("the workstation's connection " + number + " has no [[connection]] entry, so no user");
  } else if (own != nullptr && own->objectType != kObjectTypeUser) {
    out.Warn("the workstation's connection " + number + " is no user (object type " +
             std::to_string(own->objectType) + ", a user is " + std::to_string(kObjectTypeUser) +
             ")");
  }

  // The connections of each user (name and type), in the order of the table.
  std::map<std::pair<std::string, std::uint16_t>, std::vector<std::uint8_t>> users;
  for (const server::Connection& connection : server.connections) {
    // The type is part of the key, so a user and another object of the same name get separate
    // lines. Connections 3 GUEST, 5 ADMIN and 7 GUEST give "user ADMIN: connection 5" and then
    // "user GUEST: connections 3, 7": the map sorts the names, the numbers keep the table's order.
    users[{connection.objectName, connection.objectType}].push_back(connection.number);
  }
  out.Line("connections: " + std::to_string(server.connections.size()));
  for (const auto& [user, numbers] : users) {
    std::string line = "user " + MessageTextOfDosBytes(user.first);
    if (user.second != kObjectTypeUser)
      line += " (object type " + std::to_string(user.second) + ")";
    line +=
        ": connection" + std::string(numbers.size() == 1 ? " " : "s ") + ConnectionList(numbers);
    out.Line(line);
  }
}

// Why a name the run would not find is not there, as its attribute query and the search say.
std::string NotFoundReason(const HostConfig& config, const StationWordFinding& word) {
  const std::string& name = word.name;
  const char drive = platform::DriveOf(name, config.currentDrive);
  std::string reason;
  if (!DriveMapped(config, drive)) {
    reason = std::string("drive ") + drive + ": is not mapped";
  } else if (word.error == kNoError) {
    reason = "it names a folder";
  } else if (word.error == kErrorPathNotFound) {
    reason = "a folder on its way does not exist";
  } else if (word.error == kErrorFileNotFound) {
    reason = "no such file";
  } else {
    reason = "DOS error " + std::to_string(word.error);
  }
  if (!word.bareName.empty()) {
    reason += ", and " + MessageTextOfDosName(word.bareName) +
              " is in none of the current directory, the program's folder and the DOS PATH";
  }
  // A name with a drive and no backslash at all is what a shell leaves of an unquoted
  // -FF:\PUBLIC\LA.DAT: it took each backslash for an escape.
  if (name.size() > 2 && name[1] == ':' && name.find('\\') == std::string::npos &&
      name.find('/') == std::string::npos) {
    reason +=
        "; it holds no backslash: a shell drops the backslashes of a word that is not quoted, "
        "so put the word in single quotes, as in '-FF:\\PUBLIC\\LA.DAT'";
  }
  return reason;
}

void DescribeStationWord(const HostConfig& config, const StationWordFinding& word, Report& out) {
  const std::string name = MessageTextOfDosName(word.name);
  const std::string file =
      "the station file " + name + " (the word " + MessageTextOfDosName(word.word) + ")";
  if (word.wildcard) {
    out.Warn(file + " holds a wildcard (* or ?), which a run refuses: it ends with status 255");
    return;
  }
  if (!word.found) {
    out.Warn(file + " would not be found: " + NotFoundReason(config, word) +
             ". A run shows the stations' addresses and then a notice that waits for a key");
    return;
  }
  const std::string read = MessageTextOfDosName(word.foundName);
  out.Line("station file " + name + ": " +
           (word.foundName == word.name ? std::string("found") : "found as " + read));
  if (word.readError != kNoError) {
    out.Warn("the station file " + read + " cannot be read (DOS error " +
             std::to_string(word.readError) + "): its stations show their addresses");
  }
  for (const StationLineFinding& problem : word.problems) {
    out.Warn("the station file " + read + ", line " + std::to_string(problem.lineNumber) + ": " +
             problem.fault);
  }
  if (word.moreProblems != 0) {
    out.Warn("the station file " + read + ": " + std::to_string(word.moreProblems) + " more line" +
             (word.moreProblems == 1 ? "" : "s") + " that cannot describe a station");
  }
}

}  // namespace

SiteCheck CheckSite(const HostConfig& config, const std::string& siteName,
                    const LoadedSessions* sessions) {
  Report out;
  out.Line(siteName.empty() ? std::string("site file: none, the host defaults")
                            : "site file: " + EscapedForMessage(siteName));
  DescribeDosView(config, out);
  if (config.sessions.use && sessions != nullptr) {
    DescribeSessions(*sessions, out);
  } else {
    out.Line("connections from: the site file's [[connection]] tables");
  }
  DescribeServer(config, out);
  return out.check;
}

void DescribeStationWords(const HostConfig& config,
                          const std::vector<StationWordFinding>& stationWords, SiteCheck& check) {
  Report out{std::move(check)};
  for (const StationWordFinding& word : stationWords) DescribeStationWord(config, word, out);
  check = std::move(out.check);
}

// To be called once and last: a warning added later would stand below the total and not be counted
// in it.
void EndSiteCheck(SiteCheck& check) {
  const int warnings = check.warnings;
  check.report += warnings == 0   ? std::string("no warnings\n")
                  : warnings == 1 ? std::string("1 warning\n")
                                  : std::to_string(warnings) + " warnings\n";
}

}  // namespace kelvoran::host
