// The host's own command-line options and their texts.
#include "platform/host/site/host_options.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "kelvoran_version.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/samba_sessions.h"

namespace kelvoran::host {
namespace {

// The options are taken and handed back whole, so the words and hints gathered before the error
// are still in the result.
HostOptions Failed(HostOptions options, std::string line) {
  options.action = HostAction::kError;
  options.error = std::move(line);
  return options;
}

// "dos, text or json".
std::string ChoiceList(std::span<const std::string_view> choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i != 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i];
  }
  return list;
}

// The output modes, in the order of OutputMode.
constexpr std::string_view kOutputModes[] = {"dos", "text", "json"};
constexpr std::string_view kSessionSources[] = {"samba"};

bool ReadSite(std::string_view value, HostOptions& options, std::string& error) {
  if (value.empty()) {
    error = "kelvoran: --site needs a file name";
    return false;
  }
  options.site = value;
  return true;
}

bool ReadOutput(std::string_view value, HostOptions& options, std::string& error) {
  for (std::size_t i = 0; i < std::size(kOutputModes); ++i) {
    if (value != kOutputModes[i]) continue;
    options.output = static_cast<OutputMode>(i);
    return true;
  }
  error = value.empty() ? "kelvoran: --output needs a mode: " + ChoiceList(kOutputModes)
                        : "kelvoran: unknown output mode '" + QuotedValue(value) + "' (" +
                              ChoiceList(kOutputModes) + ")";
  return false;
}

bool ReadCheck(std::string_view, HostOptions& options, std::string&) {
  options.check = true;
  return true;
}

bool ReadTrace(std::string_view, HostOptions& options, std::string&) {
  options.trace = true;
  return true;
}

bool ReadAllUsers(std::string_view, HostOptions& options, std::string&) {
  options.allUsers = true;
  return true;
}

bool ReadPam(std::string_view, HostOptions& options, std::string&) {
  options.pam = true;
  return true;
}

bool ReadSessions(std::string_view value, HostOptions& options, std::string& error) {
  if (value != kSessionSources[0]) {
    error = value.empty() ? "kelvoran: --sessions needs a source: " + ChoiceList(kSessionSources)
                          : "kelvoran: unknown session source '" + QuotedValue(value) + "' (" +
                                ChoiceList(kSessionSources) + ")";
    return false;
  }
  options.sambaSessions = true;
  return true;
}

bool ReadUser(std::string_view value, HostOptions& options, std::string& error) {
  // An anonymous session's name is empty as Samba writes it (%U): no user is named.
  if (value.empty()) return true;
  if (!ValidSambaUser(std::string(value))) {
    error =
        "kelvoran: --user needs a user name of 1 to 255 bytes without control characters "
        "(found '" +
        QuotedValue(value) + "')";
    return false;
  }
  options.user = value;
  return true;
}

bool ReadStation(std::string_view value, HostOptions& options, std::string& error) {
  SambaAddress address{};
  if (!ParseSambaAddress(std::string(value), address)) {
    error = "kelvoran: --station needs the workstation's IPv4 or IPv6 address (found '" +
            QuotedValue(value) + "')";
    return false;
  }
  options.station = value;
  return true;
}

bool ReadSmbdPid(std::string_view value, HostOptions& options, std::string& error) {
  std::int32_t pid = 0;
  if (!ParseSambaPid(std::string(value), pid)) {
    error = "kelvoran: --smbd-pid needs a process id, a number from 1 (found '" +
            QuotedValue(value) + "')";
    return false;
  }
  options.smbdPid = pid;
  return true;
}

bool ReadShare(std::string_view value, HostOptions& options, std::string& error) {
  if (!ValidSambaUser(std::string(value))) {
    error =
        "kelvoran: --share needs a share's name of 1 to 255 bytes without control characters "
        "(found '" +
        QuotedValue(value) + "')";
    return false;
  }
  options.share = value;
  return true;
}

bool ReadSmbConf(std::string_view value, HostOptions& options, std::string& error) {
  if (value.empty()) {
    error = "kelvoran: --smb-conf needs a file name";
    return false;
  }
  options.smbConf = value;
  return true;
}

// The Samba source's paths are used as root: no search of a PATH, no folder of the caller's.
bool ReadAbsolutePath(std::string_view option, std::string_view what, std::string_view value,
                      std::optional<std::string>& path, std::string& error) {
  if (!value.starts_with('/')) {
    error = "kelvoran: " + std::string(option) + " needs " + std::string(what) +
            " absolute path (found '" + QuotedValue(value) + "')";
    return false;
  }
  path = value;
  return true;
}

bool ReadSmbstatus(std::string_view value, HostOptions& options, std::string& error) {
  return ReadAbsolutePath("--smbstatus", "the program's", value, options.smbstatus, error);
}

bool ReadCtdb(std::string_view value, HostOptions& options, std::string& error) {
  return ReadAbsolutePath("--ctdb", "the program's", value, options.ctdb, error);
}

bool ReadCtdbdSocket(std::string_view value, HostOptions& options, std::string& error) {
  return ReadAbsolutePath("--ctdbd-socket", "the socket's", value, options.ctdbdSocket, error);
}

bool ReadHelp(std::string_view, HostOptions& options, std::string&) {
  options.action = HostAction::kHelp;
  return true;
}

bool ReadVersion(std::string_view, HostOptions& options, std::string&) {
  options.action = HostAction::kVersion;
  return true;
}

using enum OptionValue;

constexpr HostOption kHostOptions[] = {
    {.name = "--site",
     .value = kFile,
     .usage = "--site FILE, --site=FILE",
     .help = "the site file describing the workstation's drives and\n"
             "the file server",
     .read = ReadSite},
    {.name = "--output",
     .value = kChoice,
     .choices = kOutputModes,
     .usage = "--output MODE, --output=MODE",
     .help = "dos (the default): the DOS report, CR LF line ends;\n"
             "text: UTF-8 with LF line ends; json: one JSON object",
     .read = ReadOutput,
     .oneDashAlias = "json"},
    {.name = "--check",
     .value = kNone,
     .usage = "--check",
     .help = "describe the site file (or the defaults) and stop",
     .read = ReadCheck},
    {.name = "--trace",
     .value = kNone,
     .usage = "--trace",
     .help = "write each platform call on standard error",
     .read = ReadTrace},
    {.name = "--all-users",
     .value = kNone,
     .usage = "--all-users",
     .help = "every user logged on at more than one station, each\n"
             "with those stations oldest first; the exit status is\n"
             "0 for none, 1 for some (Q: their number)",
     .read = ReadAllUsers},
    {.name = "--user",
     .value = kText,
     .usage = "--user=NAME",
     .help = "the report of that user, as from the latest of their\n"
             "stations (root's, and the user's own); with Samba and\n"
             "--smbd-pid: a check of the session's user",
     .read = ReadUser},
    {.name = "--pam",
     .value = kNone,
     .usage = "--pam",
     .help = "in a PAM account stack (pam_exec): refuse the login of\n"
             "PAM_USER when they are logged on at another station\n"
             "than PAM_RHOST's machine (docs/pam.md)",
     .read = ReadPam},
    {.name = "--sessions",
     .value = kChoice,
     .choices = kSessionSources,
     .usage = "--sessions=samba",
     .help = "the local Samba server's sessions are the connections;\n"
             "run as root (in smb.conf: root preexec = kelvoran\n"
             "--sessions=samba --user='%U' --station=%I\n"
             "--smbd-pid=%d --share='%S' >/dev/null 2>&1)",
     .read = ReadSessions},
    {.name = "--station",
     .value = kText,
     .usage = "--station=ADDRESS",
     .help = "with Samba: the workstation's client address",
     .read = ReadStation,
     .sambaOnly = true},
    {.name = "--smbd-pid",
     .value = kText,
     .usage = "--smbd-pid=PID",
     .help = "with Samba: the workstation's own smbd process (a\n"
             "tree connect: refusals and failures go to syslog)",
     .read = ReadSmbdPid,
     .sambaOnly = true},
    {.name = "--share",
     .value = kText,
     .usage = "--share=NAME",
     .help = "with Samba: the share connected to, for syslog",
     .read = ReadShare,
     .sambaOnly = true},
    {.name = "--smb-conf",
     .value = kFile,
     .usage = "--smb-conf=FILE",
     .help = "with Samba: the configuration smbstatus reads",
     .read = ReadSmbConf,
     .sambaOnly = true},
    {.name = "--smbstatus",
     .value = kFile,
     .usage = "--smbstatus=PATH",
     .help = "with Samba: the smbstatus program (/usr/bin/smbstatus)",
     .read = ReadSmbstatus,
     .sambaOnly = true},
    {.name = "--ctdb",
     .value = kFile,
     .usage = "--ctdb=PATH",
     .help = "with Samba in a CTDB cluster: the ctdb program\n"
             "(/usr/bin/ctdb)",
     .read = ReadCtdb,
     .sambaOnly = true},
    {.name = "--ctdbd-socket",
     .value = kFile,
     .usage = "--ctdbd-socket=PATH",
     .help = "with Samba in a CTDB cluster: ctdbd's socket\n"
             "(/run/ctdb/ctdbd.socket)",
     .read = ReadCtdbdSocket,
     .sambaOnly = true},
    {.name = "--help",
     .value = kAction,
     .usage = "--help",
     .help = "show this text",
     .read = ReadHelp},
    {.name = "--version",
     .value = kAction,
     .usage = "--version",
     .help = "show the version",
     .read = ReadVersion},
    {.name = "--",
     .value = kEnd,
     .usage = "--",
     .help = "end of the host options: every later word is the\n"
             "program's"},
};

bool TakesValue(OptionValue value) {
  return value == kFile || value == kChoice || value == kText;
}

// The option that `arguments[i]` is, as "--name", "--name VALUE" or "--name=VALUE" for one that
// takes a value; `value` is then its value (empty when missing) and `i` has passed it. Null
// for a word that is no option.
const HostOption* TakeOption(const std::vector<std::string>& arguments, std::size_t& i,
                             std::string& value) {
  const std::string_view word = arguments[i];
  for (const HostOption& option : kHostOptions) {
    if (option.value == kEnd) continue;
    if (word == option.name) {
      if (TakesValue(option.value) && i + 1 < arguments.size()) value = arguments[++i];
      return &option;
    }
    if (TakesValue(option.value) && word.size() > option.name.size() &&
        word.starts_with(option.name) && word[option.name.size()] == '=') {
      value = word.substr(option.name.size() + 1);
      return &option;
    }
  }
  return nullptr;
}

// What the program makes of a word by the letter it knows it by (after the one dash it drops).
std::string ReadingOfLetter(char letter) {
  switch (letter) {
    case 'c':
      return "C, that is CLEAR";
    case 'h':
      return "H, that is its help screen";
    case 'p':
      return "P, that is PAUSE";
    case 'v':
      return "V, that is VERBOSE";
    default:
      return std::string(1, static_cast<char>(letter - 'a' + 'A')) +
             ", which is none of its options and is ignored";
  }
}

// The width of --help's left column, and the indent of its right one.
constexpr std::size_t kUsageColumn = 28;

}  // namespace

std::span<const HostOption> HostOptionTable() {
  return kHostOptions;
}

HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (!word.starts_with("--")) {
      if (std::string hint = OneDashHint(word); !hint.empty())
        options.hints.push_back(std::move(hint));
      options.words.push_back(word);
      continue;
    }
    std::string value;
    const HostOption* option = TakeOption(arguments, i, value);
    if (option == nullptr) {
      return Failed(std::move(options), "kelvoran: unknown option '" + QuotedValue(word) +
                                            "'; see 'kelvoran --help', and 'kelvoran H' for "
                                            "the program's own words");
    }
    std::string error;
    if (!option->read(value, options, error)) return Failed(std::move(options), error);
    options.given.push_back(option->name);
    // --help and --version act as soon as they are read.
    if (options.action != HostAction::kRun) return options;
  }
  options.words.insert(options.words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                       arguments.end());
  return options;
}

std::string OneDashHint(std::string_view word) {
  if (!word.starts_with('-') || word.starts_with("--")) return {};
  const std::string_view spelled = word.substr(1);
  const std::size_t equals = spelled.find('=');
  const std::string_view name = spelled.substr(0, equals);
  if (name.empty()) return {};
  for (const HostOption& option : kHostOptions) {
    std::string suggested;
    bool valued = false;
    if (option.value != kEnd && name == option.name.substr(2)) {
      suggested = option.name;
      valued = TakesValue(option.value);
    } else if (!option.oneDashAlias.empty() && name == option.oneDashAlias) {
      suggested = std::string(option.name) + "=" + std::string(option.oneDashAlias);
    } else {
      continue;
    }
    std::string hint = "kelvoran: \"";
    hint.append(QuotedValue(word))
        .append("\" is read as the program's word ")
        .append(ReadingOfLetter(name.front()))
        .append(
            " (it knows its words by their first letter); host options begin with \"--\", as in ")
        .append(suggested);
    if (valued && equals != std::string_view::npos)
      hint.append("=").append(QuotedValue(spelled.substr(equals + 1)));
    return hint;
  }
  return {};
}

bool ApplySessionOptions(const HostOptions& options, SessionsChoice& choice, std::string& error) {
  if (options.allUsers && (options.user || options.check)) {
    error = std::string("kelvoran: --all-users is a report of its own: it takes no ") +
            (options.user ? "--user" : "--check");
    return false;
  }
  if (options.pam) {
    const char* given = options.user            ? "--user"
                        : options.station       ? "--station"
                        : options.allUsers      ? "--all-users"
                        : options.check         ? "--check"
                        : options.sambaSessions ? "--sessions=samba"
                                                : nullptr;
    if (given != nullptr) {
      error = std::string("kelvoran: --pam reads the login from PAM's environment: it takes no ") +
              given;
      return false;
    }
    if (!choice.use || choice.from != SessionsFrom::kHost) {
      error =
          "kelvoran: --pam checks the host's own login sessions: the site file must select "
          "them ([server] source = \"sessions\")";
      return false;
    }
  }
  if (options.sambaSessions) {
    choice.use = true;
    choice.from = SessionsFrom::kSamba;
  }
  if (options.user && !choice.use) {
    error =
        "kelvoran: --user needs login sessions: the host's (no site file, or [server] source = "
        "\"sessions\") or the Samba server's (--sessions=samba)";
    return false;
  }
  choice.user = options.user;
  const bool samba = choice.use && choice.from == SessionsFrom::kSamba;
  if (!samba) {
    // The first option of the Samba source in the table's order that was given.
    const HostOption* given = nullptr;
    for (const HostOption& option : kHostOptions) {
      if (given == nullptr && option.sambaOnly &&
          std::find(options.given.begin(), options.given.end(), option.name) !=
              options.given.end()) {
        given = &option;
      }
    }
    if (given == nullptr) return true;
    error = "kelvoran: " + std::string(given->name) +
            " is an option of the Samba source: add --sessions=samba (or [server] source = "
            "\"samba\" in the site file)";
    return false;
  }
  SambaChoice& settings = choice.samba;
  if (options.smbConf) settings.smbConf = *options.smbConf;
  if (options.smbstatus) settings.smbstatus = *options.smbstatus;
  if (options.ctdb) settings.ctdb = *options.ctdb;
  if (options.ctdbdSocket) settings.ctdbdSocket = *options.ctdbdSocket;
  settings.user = options.user;
  settings.station = options.station;
  settings.smbdPid = options.smbdPid;
  settings.share = options.share;
  if (options.check || options.allUsers) return true;
  // At a tree connect the session of the smbd process names the user; --user only checks it.
  if (!options.user && !options.smbdPid) {
    error = "kelvoran: the Samba source needs --user=NAME: the user whose stations are looked for";
    return false;
  }
  return true;
}

std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment) {
  if (options.site) return options.site;
  // The null test must come first, as an environment lookup gives a null pointer for a variable
  // that is not set.
  if (environment != nullptr && environment[0] != '\0') return std::string(environment);
  return std::nullopt;
}

std::string HostUsageText() {
  std::string text =
      "Usage: kelvoran [HOST OPTION ...] [WORD ...] [-- WORD ...]\n"
      "\n"
      "Tells whether the user logged on at this workstation is also logged on at other\n"
      "stations of the file server, and where and since when. The exit status is 0 for\n"
      "no other login, 1 for at least one, 255 when nobody is logged on here.\n"
      "\n"
      "Host options (any word before a \"--\" that begins with \"--\"):\n";
  // Each option's usage in the left column, and its help to the right of it (below it when
  // the usage is too wide), each further line of the help indented to the column.
  const std::string indent(kUsageColumn, ' ');
  for (const HostOption& option : kHostOptions) {
    std::string line = "  " + std::string(option.usage);
    if (line.size() + 2 > kUsageColumn) {
      text += line + "\n";
      line = indent;
    } else {
      line.resize(kUsageColumn, ' ');
    }
    std::string_view help = option.help;
    for (;;) {
      const std::size_t end = help.find('\n');
      text += line + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      line = indent;
    }
  }
  text +=
      "\n"
      "Without --site, the environment variable KELVORAN_SITE names the site file when it\n"
      "is set and not empty. Without a site file, drive C: is the host's root and the\n"
      "host's own login sessions are the file server's connections (systemd-logind when\n"
      "it runs, else utmp): this workstation is the login session this process belongs\n"
      "to (logind), else the one on its terminal. A site file selects them with\n"
      "[server] source = \"sessions\". 'kelvoran --check' says what a run would find and\n"
      "warns of what would keep it from working.\n"
      "\n"
      "The other words are the program's own, known by their first letter after one\n"
      "leading - or /. 'kelvoran H' shows the program's help screen, which describes\n"
      "-Fdrive:directory\\filename, CLEAR, VERBOSE, PAUSE, PAUSE 10 and NAG; Q (the exit\n"
      "status is the number of other logins) works too. 'man kelvoran' describes every\n"
      "word, option and exit status.\n";
  return text;
}

std::string HostVersionLine() {
  return "kelvoran " + std::string(kProgramVersion) + "\n";
}

}  // namespace kelvoran::host
