// Textual expansion of DOS names, shared by the host and the simulated world.
#include "platform/common/dos_path.h"

#include <vector>

namespace kelvoran::platform {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The loop indexes both texts by the length of `a`, so unequal lengths are ruled out first.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool IsDosSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

void AddDosComponents(std::string_view path, std::vector<std::string>& components) {
  std::string component;
  auto flush = [&] {
    // A ".." also removes a component that the caller had already put in the vector.
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    component.clear();
  };
  for (char c : path) {
    if (IsDosSeparator(c)) {
      flush();
    } else {
      component.push_back(c);
    }
  }
  // No separator need follow the last component; without this call it would be lost.
  flush();
}

char DriveOf(std::string_view name, char currentDrive) {
  return HasDriveLetter(name) ? UpperAscii(name[0]) : UpperAscii(currentDrive);
}

// With \DIR\SUB current on D, "d:..\a.txt" is joined to "\DIR\SUB\..\a.txt", reduced to DIR and
// a.txt, and returned as "D:\DIR\A.TXT".
std::string ExpandDosName(std::string_view name, char currentDrive,
                          const std::function<std::string(char)>& currentDirectoryOf) {
  const char drive = DriveOf(name, currentDrive);
  std::string_view rest = HasDriveLetter(name) ? name.substr(2) : name;
  std::string path;
  // The empty test comes first because front() needs a character; a bare "D:" gives the drive's
  // current directory.
  if (rest.empty() || !IsDosSeparator(rest.front())) {
    path = currentDirectoryOf(drive);
    // After a root directory "\" this doubles the separator; the empty component between the two
    // is dropped.
    path += '\\';
  }
  path.append(rest);

  // Resolve the components; a trailing separator leaves an empty last component out.
  std::vector<std::string> components;
  AddDosComponents(path, components);

  std::string full;
  full.push_back(drive);
  full += ":\\";
  // Without components the result stays the root, such as "D:\".
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) full.push_back('\\');
    for (char c : components[i]) full.push_back(UpperAscii(c));
  }
  return full;
}

}  // namespace kelvoran::platform
