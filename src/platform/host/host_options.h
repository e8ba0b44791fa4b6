// The host's own command-line options, read before the program's words: which site file
// describes the workstation and its file server, the usage text and the version line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvoran::host {

/// The environment variable that names the site file when --site is not given.
inline constexpr const char* kSiteVariable = "KELVORAN_SITE";

enum class HostAction : std::uint8_t { kRun, kHelp, kVersion, kError };

struct HostOptions {
  HostAction action = HostAction::kRun;
  std::optional<std::string> site;  ///< the file named by --site
  std::vector<std::string> words;   ///< the program's words, as given
  std::string error;                ///< one line for kError, without a line end
};

/// Reads the leading host options (--site FILE, --site=FILE, --help, --version, and -- that
/// ends them) of the arguments after the program name; the first other word and every word
/// after it are the program's. --help and --version act at once; --site without a file name
/// is an error.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

/// The site file of the run: --site's, else the environment's value when set and not empty,
/// else none.
std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment);

/// The usage text that --help shows, lines ending in a line feed.
std::string HostUsageText();
/// The line that --version shows, with its line feed.
std::string HostVersionLine();

}  // namespace kelvoran::host
