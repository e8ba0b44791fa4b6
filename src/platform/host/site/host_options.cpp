// The host's own command-line options and their texts.
#include "platform/host/site/host_options.h"

#include <string_view>

#include "kelvoran_version.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/samba_sessions.h"

namespace kelvoran::host {
namespace {

// A host option that takes a value, as "--name VALUE" or "--name=VALUE". True when `word` is
// that option; `value` is then its value (empty when missing) and `i` has passed it.
bool TakeValued(std::string_view name, const std::vector<std::string>& arguments, std::size_t& i,
                std::string& value) {
  const std::string& word = arguments[i];
  if (word == name) {
    value = i + 1 < arguments.size() ? arguments[++i] : std::string();
    return true;
  }
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    value = word.substr(name.size() + 1);
    return true;
  }
  return false;
}

// A host option as a word with one dash may spell it: the name after the dash, and the option
// to suggest ("-json" suggests "--output=json"). Only the valued options pass a value on.
struct OneDashSpelling {
  std::string_view name;
  std::string_view option;
  bool valued;
};
constexpr OneDashSpelling kOneDashSpellings[] = {
    {"site", "--site", true},
    {"output", "--output", true},
    {"json", "--output=json", false},
    {"check", "--check", false},
    {"trace", "--trace", false},
    {"help", "--help", false},
    {"version", "--version", false},
    {"sessions", "--sessions", true},
    {"user", "--user", true},
    {"station", "--station", true},
    {"smbd-pid", "--smbd-pid", true},
    {"smb-conf", "--smb-conf", true},
    {"smbstatus", "--smbstatus", true},
    {"ctdb", "--ctdb", true},
    {"ctdbd-socket", "--ctdbd-socket", true},
};

// What the program makes of a word by the letter it knows it by (after the one dash it drops).
std::string ReadingOfLetter(char letter) {
  switch (letter) {
    case 'c':
      return "C, that is CLEAR";
    case 'h':
      return "H, that is its help screen";
    case 'v':
      return "V, that is VERBOSE";
    default:
      return std::string(1, static_cast<char>(letter - 'a' + 'A')) +
             ", which is none of its options and is ignored";
  }
}

HostOptions Failed(HostOptions options, std::string line) {
  options.action = HostAction::kError;
  options.error = std::move(line);
  return options;
}

}  // namespace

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
    if (word == "--help" || word == "--version") {
      options.action = word == "--help" ? HostAction::kHelp : HostAction::kVersion;
      return options;
    }
    if (word == "--check") {
      options.check = true;
      continue;
    }
    if (word == "--trace") {
      options.trace = true;
      continue;
    }
    std::string value;
    if (TakeValued("--site", arguments, i, value)) {
      if (value.empty()) return Failed(std::move(options), "kelvoran: --site needs a file name");
      options.site = value;
      continue;
    }
    if (TakeValued("--output", arguments, i, value)) {
      if (value == "dos") {
        options.output = OutputMode::kDos;
      } else if (value == "text") {
        options.output = OutputMode::kText;
      } else if (value == "json") {
        options.output = OutputMode::kJson;
      } else if (value.empty()) {
        return Failed(std::move(options), "kelvoran: --output needs a mode: dos, text or json");
      } else {
        return Failed(std::move(options), "kelvoran: unknown output mode '" + QuotedValue(value) +
                                              "' (dos, text or json)");
      }
      continue;
    }
    if (TakeValued("--sessions", arguments, i, value)) {
      if (value.empty()) {
        return Failed(std::move(options), "kelvoran: --sessions needs a source: samba");
      }
      if (value != "samba") {
        return Failed(std::move(options),
                      "kelvoran: unknown session source '" + QuotedValue(value) + "' (samba)");
      }
      options.sambaSessions = true;
      continue;
    }
    if (TakeValued("--user", arguments, i, value)) {
      if (!ValidSambaUser(value)) {
        return Failed(std::move(options),
                      "kelvoran: --user needs a user name of 1 to 255 bytes without control "
                      "characters (found '" +
                          QuotedValue(value) + "')");
      }
      options.user = value;
      continue;
    }
    if (TakeValued("--station", arguments, i, value)) {
      SambaAddress address{};
      if (!ParseSambaAddress(value, address)) {
        return Failed(std::move(options),
                      "kelvoran: --station needs the workstation's IPv4 or IPv6 address (found '" +
                          QuotedValue(value) + "')");
      }
      options.station = value;
      continue;
    }
    if (TakeValued("--smbd-pid", arguments, i, value)) {
      std::int32_t pid = 0;
      if (!ParseSambaPid(value, pid)) {
        return Failed(std::move(options),
                      "kelvoran: --smbd-pid needs a process id, a number from 1 (found '" +
                          QuotedValue(value) + "')");
      }
      options.smbdPid = pid;
      continue;
    }
    if (TakeValued("--smb-conf", arguments, i, value)) {
      if (value.empty())
        return Failed(std::move(options), "kelvoran: --smb-conf needs a file name");
      options.smbConf = value;
      continue;
    }
    // The Samba source's paths that are used as root: no search of a PATH, no folder of the
    // caller's.
    struct AbsolutePath {
      std::string_view option;
      std::string_view what;
      std::optional<std::string> HostOptions::*value;
    };
    static constexpr AbsolutePath kAbsolutePaths[] = {
        {"--smbstatus", "the program's", &HostOptions::smbstatus},
        {"--ctdb", "the program's", &HostOptions::ctdb},
        {"--ctdbd-socket", "the socket's", &HostOptions::ctdbdSocket},
    };
    const AbsolutePath* path = nullptr;
    for (const AbsolutePath& each : kAbsolutePaths) {
      if (path == nullptr && TakeValued(each.option, arguments, i, value)) path = &each;
    }
    if (path != nullptr) {
      if (!value.starts_with('/')) {
        return Failed(std::move(options), "kelvoran: " + std::string(path->option) + " needs " +
                                              std::string(path->what) + " absolute path (found '" +
                                              QuotedValue(value) + "')");
      }
      options.*(path->value) = value;
      continue;
    }
    return Failed(std::move(options), "kelvoran: unknown option '" + QuotedValue(word) +
                                          "'; see 'kelvoran --help', and 'kelvoran H' for "
                                          "the program's own words");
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
  for (const OneDashSpelling& spelling : kOneDashSpellings) {
    if (name != spelling.name) continue;
    std::string hint = "kelvoran: \"";
    hint.append(QuotedValue(word))
        .append("\" is read as the program's word ")
        .append(ReadingOfLetter(name.front()))
        .append(
            " (it knows its words by their first letter); host options begin with \"--\", as in ")
        .append(spelling.option);
    if (spelling.valued && equals != std::string_view::npos)
      hint.append("=").append(QuotedValue(spelled.substr(equals + 1)));
    return hint;
  }
  return {};
}

bool ApplySessionOptions(const HostOptions& options, SessionsChoice& choice, std::string& error) {
  if (options.sambaSessions) {
    choice.use = true;
    choice.from = SessionsFrom::kSamba;
  }
  const bool samba = choice.use && choice.from == SessionsFrom::kSamba;
  if (!samba) {
    const char* given = options.user          ? "--user"
                        : options.station     ? "--station"
                        : options.smbdPid     ? "--smbd-pid"
                        : options.smbConf     ? "--smb-conf"
                        : options.smbstatus   ? "--smbstatus"
                        : options.ctdb        ? "--ctdb"
                        : options.ctdbdSocket ? "--ctdbd-socket"
                                              : nullptr;
    if (given == nullptr) return true;
    error = std::string("kelvoran: ") + given +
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
  if (options.check) return true;
  if (!options.user) {
    error = "kelvoran: the Samba source needs --user=NAME: the user whose stations are looked for";
    return false;
  }
  if (!options.station) {
    error = "kelvoran: the Samba source needs --station=ADDRESS: the workstation's client address";
    return false;
  }
  return true;
}

std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment) {
  if (options.site) return options.site;
  if (environment != nullptr && environment[0] != '\0') return std::string(environment);
  return std::nullopt;
}

std::string HostUsageText() {
  return "Usage: kelvoran [HOST OPTION ...] [WORD ...] [-- WORD ...]\n"
         "\n"
         "Tells whether the user logged on at this workstation is also logged on at other\n"
         "stations of the file server, and where and since when. The exit status is 0 for\n"
         "no other login, 1 for at least one, 255 when nobody is logged on here.\n"
         "\n"
         "Host options (any word before a \"--\" that begins with \"--\"):\n"
         "  --site FILE, --site=FILE  the site file describing the workstation's drives and\n"
         "                            the file server\n"
         "  --output MODE, --output=MODE\n"
         "                            dos (the default): the DOS report, CR LF line ends;\n"
         "                            text: UTF-8 with LF line ends; json: one JSON object\n"
         "  --check                   describe the site file (or the defaults) and stop\n"
         "  --trace                   write each platform call on standard error\n"
         "  --sessions=samba          the local Samba server's sessions are the connections;\n"
         "                            run as root (in smb.conf: root preexec = kelvoran\n"
         "                            --sessions=samba --user='%u' --station=%I\n"
         "                            --smbd-pid=%d)\n"
         "  --user=NAME               with Samba: the user whose stations are looked for\n"
         "  --station=ADDRESS         with Samba: the workstation's client address\n"
         "  --smbd-pid=PID            with Samba: the workstation's own smbd process\n"
         "  --smb-conf=FILE           with Samba: the configuration smbstatus reads\n"
         "  --smbstatus=PATH          with Samba: the smbstatus program (/usr/bin/smbstatus)\n"
         "  --ctdb=PATH               with Samba in a CTDB cluster: the ctdb program\n"
         "                            (/usr/bin/ctdb)\n"
         "  --ctdbd-socket=PATH       with Samba in a CTDB cluster: ctdbd's socket\n"
         "                            (/run/ctdb/ctdbd.socket)\n"
         "  --help                    show this text\n"
         "  --version                 show the version\n"
         "  --                        end of the host options: every later word is the\n"
         "                            program's\n"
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
}

std::string HostVersionLine() {
  return "kelvoran " + std::string(kProgramVersion) + "\n";
}

}  // namespace kelvoran::host
