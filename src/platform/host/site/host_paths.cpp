// Host paths as DOS paths: split into components, joined with backslashes, found under the
// drives' folders.
#include "platform/host/site/host_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "platform/host/services/dos_view.h"
#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

// The components of a host path, with empty and "." components left out and ".." resolved.
std::vector<std::string> HostComponents(std::string_view path) {
  // The work is done on the text alone, without asking the file system: "/a/../b" is "b" even
  // where "a" is a link to elsewhere. A relative path is read as if it began at the root.
  std::vector<std::string> components;
  std::size_t start = 0;
  // At `start` equal to the size the last, empty piece is read, and `end` + 1 then ends the loop.
  // "/usr//bin/." gives "usr" and "bin".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // At the root ".." stays at the root: "/../etc" gives "etc".
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
  return components;
}

}  // namespace

std::string DosTextOfHost(const HostConfig& config, std::string_view text) {
  return config.utf8Names ? DosTextOfUtf8(text) : std::string(text);
}

std::string DosDirectory(const std::vector<std::string>& components) {
  // No components give "\" alone; otherwise there is no backslash at the end.
  std::string dos = "\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) dos += '\\';
    dos += components[i];
  }
  return dos;
}

std::string DosDirectory(std::string_view hostPath) {
  return DosDirectory(HostComponents(hostPath));
}

std::string DosPathOfHostPath(std::string_view hostPath) {
  std::string dos;
  std::size_t start = 0;
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find(':', start);
    if (end == std::string_view::npos) end = hostPath.size();
    const std::string_view entry = hostPath.substr(start, end - start);
    if (!entry.empty() && entry.front() == '/') {
      if (!dos.empty()) dos += ';';
      dos += "C:" + DosDirectory(entry);
    }
    start = end + 1;
  }
  return dos;
}

std::string DosPathUnderDrives(const std::map<char, std::string>& drives,
                               std::string_view hostFile) {
  const std::vector<std::string> file = HostComponents(hostFile);
  if (hostFile.empty() || hostFile.front() != '/') return "";
  std::string best;
  std::size_t bestDepth = 0;
  for (const auto& [letter, folder] : drives) {
    const std::vector<std::string> root = HostComponents(folder);
    // The size test keeps std::equal from reading past the end of `file`, and leaves out a drive
    // whose folder is the file itself. Whole components are compared, so "/srv/app" does not hold
    // "/srv/apps/x".
    if (root.size() >= file.size() || !std::equal(root.begin(), root.end(), file.begin())) {
      continue;
    }
    // The map gives the letters in rising order, so asking for a deeper folder keeps the lowest
    // letter among equals. With C: at "/" and D: at "/srv", "/srv/run/x" is first "C:\srv\run\x"
    // and then "D:\run\x".
    if (!best.empty() && root.size() <= bestDepth) continue;
    best = std::string(1, letter) + ':' +
           DosDirectory(std::vector<std::string>(
               file.begin() + static_cast<std::ptrdiff_t>(root.size()), file.end()));
    bestDepth = root.size();
  }
  return best;
}

bool HostFolderExists(const HostConfig& config, char drive, std::string_view dosDirectory) {
  std::string hostPath;
  const std::string name = std::string(1, drive) + ":" + std::string(dosDirectory);
  if (ResolveDosName(config, name, hostPath) != kNoError) return false;
  // With an error code the call does not throw; a failed lookup counts as no folder.
  std::error_code ec;
  return std::filesystem::is_directory(hostPath, ec);
}

bool RealFolderPath(const std::string& folder, std::string& real) {
  // O_PATH needs no read permission on the folder itself, and O_DIRECTORY refuses anything else.
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, PATH_MAX> link{};
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminating zero, so `n` alone tells the length; a full buffer may hold a
  // cut path.
  const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
  ::close(fd);
  // A folder removed meanwhile is named with " (deleted)"; the long way tells what it is.
  if (n <= 0 || static_cast<std::size_t>(n) >= link.size() || link[0] != '/') return false;
  const std::string_view path(link.data(), static_cast<std::size_t>(n));
  // A folder whose own name ends this way is refused too and goes the long way.
  if (path.ends_with(" (deleted)")) return false;
  real.assign(path);
  return true;
}

}  // namespace kelvoran::host
