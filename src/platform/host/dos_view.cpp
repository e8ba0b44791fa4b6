// The DOS view of the host's folders: DOS names to host paths, component by component,
// ignoring the letter case of the DOS side.
#include "platform/host/dos_view.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/common/dos_path.h"

namespace kelvoran::host {
namespace {

// Only A to Z change. The bytes of a multibyte UTF-8 character pass through as they are, so two
// names that differ in the case of an accented letter do not match.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A folder of "/" already ends in the separator, so joining "etc" gives "/etc" and not "//etc".
std::string Join(const std::string& folder, const std::string& entry) {
  if (!folder.empty() && folder.back() == '/') return folder + entry;
  return folder + "/" + entry;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool MatchDirectoryEntry(const std::string& folder, const std::string& component,
                         std::string& entry) {
  struct stat info {};
  // An exact spelling is settled here without reading the folder. lstat looks at the entry itself,
  // so a link whose target is gone still matches.
  if (::lstat(Join(folder, component).c_str(), &info) == 0) {
    entry = component;
    return true;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
  if (!directory) return false;
  // readdir promises no order, so the scan runs to the end and keeps the lowest match: for
  // "readme", "README" beats "Readme" because E (45h) sorts before e (65h).
  std::optional<std::string> best;
  while (const dirent* item = ::readdir(directory.get())) {
    const std::string_view candidate(item->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!EqualIgnoringAsciiCase(candidate, component)) continue;
    // std::string orders its bytes as unsigned characters: byte order.
    if (!best || candidate < std::string_view(*best)) best = std::string(candidate);
  }
  if (!best) return false;
  entry = *best;
  return true;
}

DosError ResolveDosName(const HostConfig& config, std::string_view name, std::string& hostPath) {
  if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
    name = name.substr(0, nul);
  }
  const char drive = platform::DriveOf(name, config.currentDrive);
  const auto root = config.drives.find(drive);
  if (root == config.drives.end()) return kErrorPathNotFound;
  const std::string_view rest = platform::HasDriveLetter(name) ? name.substr(2) : name;

  std::vector<std::string> components;
  // With \WORK current on F:, "F:SUB\A.TXT" gives WORK, SUB, A.TXT, while "F:\A.TXT" gives A.TXT
  // alone.
  if (rest.empty() || !platform::IsDosSeparator(rest.front())) {
    if (const auto current = config.currentDirectory.find(drive);
        current != config.currentDirectory.end()) {
      platform::AddDosComponents(current->second, components);
    }
  }
  platform::AddDosComponents(rest, components);

  // With no components the loop is skipped and the root is returned without a look at the disk.
  std::string path = root->second;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    std::string entry;
    if (!MatchDirectoryEntry(path, components[i], entry)) {
      return last ? kErrorFileNotFound : kErrorPathNotFound;
    }
    path = Join(path, entry);
    // Without this test, a plain file in the middle of the path would be reported as a missing
    // last component.
    if (!last && !IsFolder(path)) return kErrorPathNotFound;
  }
  hostPath = path;
  return kNoError;
}

}  // namespace kelvoran::host
