// The DOS view of the host's folders: DOS names to host paths, component by component,
// ignoring the letter case of the DOS side, with the host's UTF-8 names seen in code page 437.
#include "platform/host/services/dos_view.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "format/text_helpers.h"
#include "platform/common/dos_path.h"
#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

// A code page 437 character upper-cased as the program does it: ASCII letters, and the
// characters from 80h by the country's table or the built-in one.
std::uint8_t Upper(std::uint8_t code, CaseTable country) {
  if (code < 0x80)
    return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 0x20) : code;
  if (country == nullptr) return BuiltInUpperChar(code);
  return (*country)[static_cast<std::size_t>(code - 0x80)];
}

// Equal ignoring letter case: code page 437 letters through Upper, or ASCII letters only.
bool EqualIgnoringCase(std::string_view a, std::string_view b, bool codePageCase,
                       CaseTable country) {
  if (!codePageCase) return platform::EqualIgnoringAsciiCase(a, b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<std::uint8_t>(a[i]), country) !=
        Upper(static_cast<std::uint8_t>(b[i]), country)) {
      return false;
    }
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Keeps the first in byte order (std::string orders its bytes as unsigned characters).
void KeepFirst(std::optional<std::string>& best, std::string_view candidate) {
  if (!best || candidate < std::string_view(*best)) best = std::string(candidate);
}

std::string Join(const std::string& folder, const std::string& entry) {
  if (!folder.empty() && folder.back() == '/') return folder + entry;
  return folder + "/" + entry;
}

}  // namespace

CaseTable RunCaseTable(const HostConfig& config) {
  return config.version.major >= 3 && config.upper ? &*config.upper : nullptr;
}

bool IsHostFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DosNameOfEntry(std::string_view hostName, bool utf8Names, std::string& dosName) {
  if (!utf8Names) {
    dosName.assign(hostName);
    return true;
  }
  return DosNameOfUtf8(hostName, dosName);
}

bool MatchDirectoryEntry(const std::string& folder, const std::string& component, bool utf8Names,
                         std::string& entry, CaseTable country) {
  // An ASCII component is its own host spelling: an entry of that name is the exact match.
  // Beyond ASCII, with UTF-8 names, the host spells it differently, so every entry is looked at.
  struct stat info {};
  if ((!utf8Names || IsAscii(component)) && ::lstat(Join(folder, component).c_str(), &info) == 0) {
    entry = component;
    return true;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
  if (!directory) return false;
  std::optional<std::string> exact;
  std::optional<std::string> folded;
  std::string dosName;
  while (const dirent* item = ::readdir(directory.get())) {
    const std::string_view candidate(item->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!DosNameOfEntry(candidate, utf8Names, dosName)) continue;
    if (dosName == component) {
      KeepFirst(exact, candidate);
    } else if (EqualIgnoringCase(dosName, component, utf8Names, country)) {
      KeepFirst(folded, candidate);
    }
  }
  if (exact) {
    entry = *exact;
  } else if (folded) {
    entry = *folded;
  } else {
    return false;
  }
  return true;
}

DosError ResolveDosName(const HostConfig& config, std::string_view name, std::string& hostPath,
                        CaseTable country) {
  if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
    name = name.substr(0, nul);
  }
  const char drive = platform::DriveOf(name, config.currentDrive);
  const auto root = config.drives.find(drive);
  if (root == config.drives.end()) return kErrorPathNotFound;
  const std::string_view rest = platform::HasDriveLetter(name) ? name.substr(2) : name;

  std::vector<std::string> components;
  if (rest.empty() || !platform::IsDosSeparator(rest.front())) {
    if (const auto current = config.currentDirectory.find(drive);
        current != config.currentDirectory.end()) {
      platform::AddDosComponents(current->second, components);
    }
  }
  platform::AddDosComponents(rest, components);

  std::string path = root->second;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    std::string entry;
    if (!MatchDirectoryEntry(path, components[i], config.utf8Names, entry, country)) {
      return last ? kErrorFileNotFound : kErrorPathNotFound;
    }
    path = Join(path, entry);
    if (!last && !IsHostFolder(path)) return kErrorPathNotFound;
  }
  hostPath = path;
  return kNoError;
}

}  // namespace kelvoran::host
