// DOS path texts as both platforms see them: the textual expansion of a name to its full path
// (drive, path from the root, . and .. resolved, a-z upper-cased), shared by the host and the
// simulated world so that both expand names the same way.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::platform {

/// The letter a to z upper-cased; every other byte unchanged, as DOS upper-cases names.
char UpperAscii(char c);
/// True when two texts are equal but for the letter case of a to z (UpperAscii of each byte).
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
/// True for the separators of DOS path components, \ and /.
bool IsDosSeparator(char c);
/// True when the name begins with a drive letter and a colon.
bool HasDriveLetter(std::string_view name);
/// Appends the components of a path to `components`, resolving . and .. as text (.. never
/// climbs above the first component); letter case is kept.
void AddDosComponents(std::string_view path, std::vector<std::string>& components);
/// The drive letter (upper case) a name refers to: its own "X:" prefix or `currentDrive`.
char DriveOf(std::string_view name, char currentDrive);
/// Expands a name to "X:\DIR\FILE". `currentDirectoryOf` gives a drive's current directory
/// ("\" or "\DIR\SUB"). Both \ and / separate components; .. never climbs above the root.
std::string ExpandDosName(std::string_view name, char currentDrive,
                          const std::function<std::string(char)>& currentDirectoryOf);

}  // namespace kelvoran::platform
