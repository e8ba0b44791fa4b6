// The host's own command-line options, read from the words before the first "--": which site
// file describes the workstation and its file server, how the report is written, the check
// and trace modes, the usage text and the version line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::host {

/// The environment variable that names the site file when --site is not given.
inline constexpr const char* kSiteVariable = "KELVORAN_SITE";

/// What the host options ask for: a run, the usage text, the version line, or an error.
enum class HostAction : std::uint8_t { kRun, kHelp, kVersion, kError };

/// How the report reaches standard output: the DOS byte stream (drawn as DOS glyphs on a
/// terminal), UTF-8 text with LF line ends, or the machine-readable JSON report.
enum class OutputMode : std::uint8_t { kDos, kText, kJson };

/// The host options read from the command line, and the program's own words.
struct HostOptions {
  HostAction action = HostAction::kRun;
  std::optional<std::string> site;       ///< the file named by --site
  OutputMode output = OutputMode::kDos;  ///< --output
  bool check = false;                    ///< --check: describe the site and stop
  bool trace = false;                    ///< --trace: each platform call on standard error
  std::vector<std::string> words;        ///< the program's words, in their order
  std::string error;                     ///< one line for kError, without a line end
  /// One line each (without its line end) for a program word before the "--" that spells a
  /// host option with one dash (OneDashHint), in the words' order; the words stay the program's.
  std::vector<std::string> hints;
};

/// Reads the host options of the arguments after the program name. Every word up to the
/// first "--" that begins with "--" is a host option: --site FILE, --site=FILE, --output MODE,
/// --output=MODE, --check, --trace, --help and --version; the other words there, and every
/// word after the "--" (which is dropped), are the program's. --help and --version act as soon
/// as they are read, left to right. A program word before the "--" that spells a host option
/// with one dash gets a hint (OneDashHint). A missing or empty value, an unknown mode and an
/// unknown
/// "--" word are errors (kError with one line).
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

/// The line for standard error when `word` spells a host option with one dash ("-site",
/// "-output=json", "-check", "-json", "-trace", "-help", "-version", each also with "=VALUE"):
/// how the program reads the word by its first letter, and the host option it resembles. Empty
/// for any other word.
std::string OneDashHint(std::string_view word);

/// The site file of the run: --site's, else the environment's value when set and not empty,
/// else none.
std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment);

/// The usage text that --help shows, lines ending in a line feed.
std::string HostUsageText();
/// The line that --version shows, with its line feed.
std::string HostVersionLine();

}  // namespace kelvoran::host
