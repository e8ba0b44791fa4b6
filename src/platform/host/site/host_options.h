// The host's own command-line options, read from the words before the first "--": which site
// file describes the workstation and its file server, how the report is written, the check
// and trace modes, the usage text and the version line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/services/host_config.h"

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
  /// --all-users: the overview of every user logged on at more than one station
  bool allUsers = false;
  /// --pam: judge the login that PAM asks about, from PAM's environment
  bool pam = false;
  bool sambaSessions = false;            ///< --sessions=samba: the Samba server's sessions
  std::optional<std::string> user;       ///< --user: whose report, on every source
  std::optional<std::string> station;    ///< --station: the workstation's client address
  std::optional<std::int32_t> smbdPid;   ///< --smbd-pid: the workstation's smbd process
  std::optional<std::string> share;      ///< --share: the share connected to (the audit line)
  std::optional<std::string> smbConf;    ///< --smb-conf: the configuration smbstatus reads
  std::optional<std::string> smbstatus;  ///< --smbstatus: the program's absolute path
  std::vector<std::string> words;        ///< the program's words, in their order
  std::string error;                     ///< one line for kError, without a line end
  /// One line each (without its line end) for a program word before the "--" that spells a
  /// host option with one dash (OneDashHint), in the words' order; the words stay the program's.
  std::vector<std::string> hints;
  std::optional<std::string> ctdb;  ///< --ctdb: in a cluster, the program's absolute path
  /// --ctdbd-socket: in a cluster, the absolute path of ctdbd's socket
  std::optional<std::string> ctdbdSocket;
  /// The names of the host options read, in their order (a name once for each time given).
  std::vector<std::string_view> given;
};

/// The kind of value a host option takes, as the parser, --help and the bash completion treat
/// it.
enum class OptionValue : std::uint8_t {
  kNone,    ///< none: the option is a switch
  kFile,    ///< a file or program (a path), which the completion offers from the folders
  kChoice,  ///< one of the option's `choices`
  kText,    ///< a name, an address or a number, which the completion cannot offer
  kAction,  ///< none, and the option acts as soon as it is read (--help, --version)
  kEnd,     ///< "--" itself: the end of the host options
};

/// One host option: its name, the value it takes, how that is read, and its lines in --help.
struct HostOption {
  std::string_view name;  ///< "--site"; "--" for the end of the options
  OptionValue value = OptionValue::kNone;
  std::span<const std::string_view> choices = {};  ///< kChoice: every value it takes
  std::string_view usage;  ///< --help's left column: "--site FILE, --site=FILE"
  std::string_view help;   ///< --help's right column; lines apart at '\n'
  /// Puts the value (empty for an option that takes none, or when it is missing) into the
  /// options; false with one line in `error` for a value the option cannot take.
  bool (*read)(std::string_view value, HostOptions& options, std::string& error) = nullptr;
  /// A word of one dash that stands for this option with that value ("-json": --output=json),
  /// which OneDashHint names.
  std::string_view oneDashAlias = {};
  bool sambaOnly = false;  ///< an option of the Samba source alone
};

/// The host options in the order --help lists them: the one table of them, which the parser,
/// the one-dash hints and --help read, and which a test holds the completion and the manual
/// page to.
std::span<const HostOption> HostOptionTable();

/// Reads the host options of the arguments after the program name. Every word up to the
/// first "--" that begins with "--" is a host option of HostOptionTable ("--name", and for one
/// that takes a value "--name VALUE" or "--name=VALUE"); the other words there, and every word
/// after the "--" (which is dropped), are the program's. --help and --version act as soon as
/// they are read, left to right. A program word before the "--" that spells a host option with
/// one dash gets a hint (OneDashHint). A value the option cannot take (its reader says why)
/// and an unknown "--" word are errors (kError with one line).
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

/// The line for standard error when `word` spells a host option with one dash ("-site", also
/// with "=VALUE", or an option's one-dash alias such as "-json"): how the program reads the
/// word by its first letter, and the host option it resembles. Empty for any other word.
std::string OneDashHint(std::string_view word);

/// Puts the session options into the sessions choice made by the site file (or the defaults):
/// --user names the user whose report it is, on every source of sessions; --sessions=samba
/// chooses the Samba source, whatever the site file's source; its paths win over the site
/// file's keys; --station and --smbd-pid name the workstation. False with one line in `error`
/// when --all-users comes with --user or --check, --user without sessions, an option of the
/// Samba source alone for another source, or a run of the Samba source (not --check, not
/// --all-users) without --user.
bool ApplySessionOptions(const HostOptions& options, SessionsChoice& choice, std::string& error);

/// The site file of the run: --site's, else the environment's value when set and not empty,
/// else none.
std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment);

/// The usage text that --help shows, lines ending in a line feed.
std::string HostUsageText();
/// The line that --version shows, with its line feed.
std::string HostVersionLine();

}  // namespace kelvoran::host
