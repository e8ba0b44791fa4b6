// Locating the station description file: the wildcard refusal, the existence test through the
// attribute query, the search along current directory, program directory and PATH, and the
// small path-text functions it is built from.
#include "stations/locate.h"

#include <string_view>

#include "platform/dos.h"

namespace kelvoran {
namespace {

bool IsDelimiter(char c) {
  return c == ':' || c == '\\';
}

// 1-based position of the last ':' or '\' in `path`; 0 when there is none.
std::size_t LastDelimiter(std::string_view path) {
  std::size_t position = path.find_last_of(":\\");
  return position == std::string_view::npos ? 0 : position + 1;
}

// Tries `prefix` followed by `name` as a candidate. A candidate that does not fit in 255
// characters would name a different file once cut, so it counts as missing.
bool TryCandidate(const LongText& prefix, const LongText& name, LongText& candidate) {
  candidate = prefix;
  candidate.Append(name);
  if (prefix.Length() + name.Length() > LongText::capacity) return false;
  return FileExists(candidate);
}

}  // namespace

LocateOutcome LocateStationFile(StationFile& file) {
  file.found = false;
  if (file.name.View().find_first_of("*?") != std::string_view::npos) {
    return LocateOutcome::kWildcardRefused;
  }
  if (FileExists(file.name)) {
    file.found = true;
    return LocateOutcome::kDone;
  }
  LongText foundPath;
  if (FindFileOnPath(FileNamePart(file.name), foundPath)) {
    file.found = true;
    file.name.Assign(ExpandFileName(foundPath.View()));
  }
  return LocateOutcome::kDone;
}

bool FileExists(const LongText& name) {
  if (name.Empty()) return false;
  // A name ending in a delimiter names a drive or a directory, never a file, whatever a
  // lenient attribute query would make of it.
  if (IsDelimiter(name.chars[name.Length() - 1])) return false;
  std::uint8_t attributes = 0;
  if (FileAttributes(name.View(), attributes) != kNoError) return false;
  return (attributes & (kAttributeDirectory | kAttributeVolumeLabel)) == 0;
}

bool FindFileOnPath(const LongText& name, LongText& foundPath) {
  if (name.Empty()) return false;
  if (FileExists(name)) {
    foundPath = name;
    return true;
  }
  if (DosVersion().major >= 3) {
    LongText prefix = AsDirectoryPrefix(DirectoryPart(LongText(ProgramPath())));
    if (TryCandidate(prefix, name, foundPath)) return true;
  }
  const LongText path(EnvironmentValue("PATH"));
  std::string_view rest = path.View();
  while (!rest.empty()) {
    std::size_t semicolon = rest.find(';');
    std::string_view piece = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (piece.empty()) continue;
    if (TryCandidate(AsDirectoryPrefix(LongText(piece)), name, foundPath)) return true;
  }
  foundPath = name;
  return false;
}

Text<64> FileNamePart(const LongText& path) {
  return Text<64>(path.View().substr(LastDelimiter(path.View())));
}

LongText DirectoryPart(const LongText& path) {
  const std::string_view view = path.View();
  const std::size_t i = LastDelimiter(view);
  if (i == 0) return LongText();
  if (i == 1) return LongText(view.substr(0, 1));
  if (view[i - 1] == '\\' && view[i - 2] != ':') return LongText(view.substr(0, i - 1));
  return LongText(view.substr(0, i));
}

LongText AsDirectoryPrefix(const LongText& directory) {
  if (directory.Empty() || IsDelimiter(directory.chars[directory.Length() - 1])) {
    return directory;
  }
  LongText prefix = directory;
  prefix.Push('\\');
  return prefix;
}

}  // namespace kelvoran
