// Asking the local Samba server for its sessions: `smbstatus --json` run as a child with a
// fixed argument list, its absolute path, standard input from /dev/null, no descriptor of this
// process, and an environment of PATH, LC_ALL=C and the caller's TZ only; its output read within
// 16 MiB and 5 seconds. Each way it can fail to answer is a value of its own with one line that
// names the cause. Also the test whether an smbd runs for a configuration (smbstatus answers
// with an empty list when none does), and the start of an smbd process. Nothing is retried and
// nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sessions/samba_json.h"
#include "platform/host/sessions/samba_sessions.h"

namespace kelvoran::host {

/// The program run when the site file or the options name none.
inline constexpr std::string_view kDefaultSmbstatus = "/usr/bin/smbstatus";
/// The configuration file of an smbd started without one, and of smbstatus without one.
inline constexpr std::string_view kDefaultSmbConf = "/etc/samba/smb.conf";
/// The most bytes smbstatus may write (standard output and standard error together).
inline constexpr std::size_t kMostSmbstatusBytes = std::size_t{16} << 20;
/// The longest smbstatus may take.
inline constexpr int kMostSmbstatusMilliseconds = 5000;

/// Why smbstatus gave no usable answer.
enum class SmbstatusFailure : std::uint8_t {
  kNone,
  kNotRoot,                 ///< this run is not root, or smbstatus said it works only as root
  kProgramMissing,          ///< no such file
  kProgramNotExecutable,    ///< not a regular file with an execute permission
  kCannotStart,             ///< the child could not be made or the program not started
  kFailed,                  ///< it ended with a status other than 0, or by a signal
  kConfigurationNotLoaded,  ///< it said on standard error that it could not load the file
  kNotExpectedJson,         ///< its output is not JSON of the expected shape
  kTooMuchOutput,           ///< it wrote more than the bound
  kTooSlow,                 ///< it did not end within the time bound
  kNoSmbd,                  ///< no smbd runs for its configuration
  kNoCtdbd,                 ///< clustered, it could not reach this node's ctdbd
};

/// What smbstatus is asked to list. The open files are never asked for: on a busy server they
/// are most of its output.
enum class SmbstatusListing : std::uint8_t {
  kSessions,  ///< -p: the sessions alone
  kTcons,     ///< -S: the tree connects alone
  /// -p -n without --json: the sessions alone as text, their users as numbers. smbstatus
  /// builds its JSON in a time and memory that grow faster than the sessions (3.3 s and 3.2 GB
  /// for 8,000), its text in linear ones (0.09 s and 29 MB), so every session is listed only so.
  kSessionsText,
};

/// How to run smbstatus.
struct SmbstatusCommand {
  std::string program{kDefaultSmbstatus};  ///< an absolute path
  SmbstatusListing listing = SmbstatusListing::kSessions;
  /// Passed as --user=NAME: smbstatus then lists only the sessions and tree connects of that
  /// account's user id (its name, as the system's user database knows it), so that the cost of
  /// a run grows with that user's sessions and not with the server's.
  std::optional<std::string> user;
  std::string smbConf;            ///< passed as --configfile=FILE; empty: smbstatus's own default
  std::optional<std::string> tz;  ///< the caller's TZ, passed on when it is set
  bool asRoot = false;            ///< whether this run is root (smbstatus runs only then)
  std::size_t mostBytes = kMostSmbstatusBytes;
  int mostMilliseconds = kMostSmbstatusMilliseconds;
};

/// What a run of smbstatus gave.
struct SmbstatusRun {
  SmbstatusFailure failure = SmbstatusFailure::kNone;
  int exitStatus = 0;  ///< for kFailed: the status, or 0 when a signal ended it
  int signal = 0;      ///< for kFailed: the signal that ended it, or 0
  int error = 0;       ///< for kCannotStart: the errno value
  std::string output;  ///< standard output
  /// The lines of its standard error that say nothing this run reads (at most
  /// kMostPassedLines of them, each as it was, without its line end); passed on to the user.
  std::vector<std::string> otherErrorLines;
  std::size_t moreErrorLines = 0;  ///< how many further lines were left out
  /// The configuration named in "Can't load FILE - run testparm to debug it".
  std::string unloadedConfiguration;
  bool rootRefused = false;  ///< smbstatus said that it works only as root
  /// smbstatus found no locking database in the configuration's lock folder: no smbd has
  /// run with that folder since it was made.
  bool lockDatabaseMissing = false;
  /// Clustered, smbstatus could not reach this node's ctdbd: why, as its line
  /// "ctdbd_init_connection: ... failed (Connection refused)" says in its last parentheses (or
  /// the line's rest when it has none).
  std::string ctdbdUnreachable;
};

/// The most lines of smbstatus's standard error that are passed on.
inline constexpr std::size_t kMostPassedLines = 20;
/// The most characters of each such line that are passed on ("..." after a line that was cut).
inline constexpr std::size_t kMostPassedLineCharacters = 200;

/// The argument list: the program, --json -p, --json -S or -p -n, --user=NAME when a user is named,
/// and
/// --configfile=FILE when a file is named. Each value is one argument of its own.
std::vector<std::string> SmbstatusArguments(const SmbstatusCommand& command);
/// The environment: PATH=/usr/sbin:/usr/bin:/sbin:/bin, LC_ALL=C, and TZ= when the caller's
/// TZ is set.
std::vector<std::string> SmbstatusEnvironment(const SmbstatusCommand& command);

/// Runs smbstatus and reads what it writes. Fails before starting it when the run is not root
/// or the program is missing or not executable; then when it cannot be started, writes more than
/// the bound (it is killed), takes longer than the bound (killed), says it works only as root,
/// ends with another status than 0, or says it could not load its configuration. The JSON is
/// not read here: `output` holds it.
SmbstatusRun RunSmbstatus(const SmbstatusCommand& command);

/// The answer of a run of smbstatus that goes on meanwhile: called once, it waits for the run
/// (within the command's bounds) and gives what RunSmbstatus gives. Dropped uncalled, the run
/// is ended.
using SmbstatusAnswer = std::function<SmbstatusRun()>;
/// Starts smbstatus as RunSmbstatus runs it, so that two runs go on side by side.
SmbstatusAnswer StartSmbstatus(const SmbstatusCommand& command);

/// Reads smbstatus's standard error into `run`: the lines it writes when it could not load its
/// configuration, when the lock folder holds no locking database, when it is not run as root,
/// and when it could not reach ctdbd (with the line on the messaging context that follows), are
/// recognised; every other line is kept to be passed on.
void ReadSmbstatusErrors(std::string_view text, SmbstatusRun& run);

/// The one line for standard error (without its line end) that names the cause of a failure.
/// `configuration` is the file the check was about (smbstatus's own default when none was
/// named); `detail` the fault found in the output, for kNotExpectedJson.
std::string SmbstatusFailureText(const SmbstatusCommand& command, const SmbstatusRun& run,
                                 std::string_view configuration, std::string_view detail = {});

/// Reads the text of `smbstatus -p -n` (a row "PID UID GID MACHINE (HOSTNAME) DIALECT ENCRYPTION
/// SIGNING" per session) into `sessions`, after those it holds: each row's process, cluster node
/// (in a cluster the process is written NODE:PID; kSambaNoClusterNode without one), user and
/// group ids, addresses (MACHINE is the client's name, which may hold blanks: the cells are
/// read from both ends of the row) and the degrees of its encryption and signing ("-" is "none";
/// "partial(AES-128-CMAC)" is "partial"); no session id and no names. A row of a session still
/// being authenticated, or of another shape, is no session. The text grows with the sessions
/// once, and so does its reading. True when any row is a session.
bool ReadSambaSessionsText(std::string_view text, std::vector<SambaSession>& sessions);

/// Finds the session of smbd process `pid` from `station` among the rows of the text of
/// `smbstatus -p -n` (ReadSambaSessionsText). False when no row is that session's; `anySession`
/// tells whether any row is a session.
bool FindSambaSessionInText(std::string_view text, std::int32_t pid, const SambaAddress& station,
                            SambaSession& session, bool& anySession);

/// The program that tells a value of Samba's configuration.
inline constexpr std::string_view kTestparm = "/usr/bin/testparm";

/// The user id of Samba's guest account (its `guest account`, by default nobody), the account
/// whose id every guest and anonymous session carries: asked of testparm
/// (`testparm -s --parameter-name=guest account [FILE]`, run as smbstatus is, within 1 MiB and
/// 5 seconds), then of the user database. False with the line that says why in `failure`.
bool SambaGuestUid(const std::string& smbConf, std::int64_t& uid, std::string& failure);

/// The configuration an smbd process reads, from its command line (the arguments separated by
/// NUL bytes, as /proc/PID/cmdline holds them): the value of its last -s FILE, -sFILE,
/// --configfile=FILE or --configfile FILE before a "--"; kDefaultSmbConf when it names none.
std::string SmbdConfigurationOfCommandLine(std::string_view commandLine);

/// Whether a program's path names an smbd ("/usr/sbin/smbd", also with " (deleted)" after it,
/// as the kernel shows a program that was replaced while it runs).
bool IsSmbdProgram(std::string_view path);

/// Whether an smbd process runs for the configuration file `configuration` (compared as real
/// paths where they resolve): a process of the process table under `procRoot` ("/proc") whose
/// program is smbd and whose command line names that file, or none when it is the default. A
/// relative file on an smbd's command line is taken from that process's working folder.
bool SmbdRunsFor(const std::string& configuration, const std::string& procRoot = "/proc");

/// The start of a process as a local time, from its entry under `procRoot` and the boot time
/// there; false when the process or the times cannot be read.
bool ProcessStartOf(std::int32_t pid, SambaTime& start, const std::string& procRoot = "/proc");

/// The local time of an instant, as a SambaTime.
SambaTime LocalSambaTime(std::int64_t secondsSinceEpoch, int microsecond = 0);

}  // namespace kelvoran::host
