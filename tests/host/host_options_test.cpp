// Tests of the host's own options: which words they take, the site file chosen, and
// what goes on to the program.
#include "platform/host/site/host_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kelvoran_version.h"

namespace kelvoran::host {
namespace {

// Each row is one command line, read from left to right. An error, --help or --version ends the
// reading: what came before is kept and what follows is not looked at. So {"--site", "x",
// "--version"} still gives the site x, while {"--help", "--site"} gives the help and no complaint
// about a missing file name.
TEST(HostOptions, HostWordsUpToTheFirstDoubleDash) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Words arguments;
    HostAction action;
    // Has no value where no --site was read. An empty name is not stored as a site: "--site=" and
    // an empty next word are both errors.
    std::optional<std::string> site;
    // What is left for the program, in the order given, with the host options and the first "--"
    // taken out. A later "--" stays: {"--site=s", "--", "--"} leaves {"--"}.
    Words words;
    // The whole message, empty unless the action is kError. A bad value is quoted with its control
    // characters escaped and is cut at 80 characters, an escape counting as one: ESC, "[2J" and 76
    // of the 100 x make 80, and "..." stands for the other 24.
    std::string error;
  } cases[] = {
      {"nothing", {}, HostAction::kRun, std::nullopt, {}, ""},
      {"program words only",
       {"-FLA.DAT", "PAUSE"},
       HostAction::kRun,
       std::nullopt,
       {"-FLA.DAT", "PAUSE"},
       ""},
      {"site then words", {"--site", "a.toml", "V"}, HostAction::kRun, "a.toml", {"V"}, ""},
      {"site with equals", {"--site=b.toml", "V"}, HostAction::kRun, "b.toml", {"V"}, ""},
      {"site after a program word",
       {"NAG", "--site", "s.toml"},
       HostAction::kRun,
       "s.toml",
       {"NAG"},
       ""},
      {"words keep their order around host options",
       {"V", "--site=s", "NAG", "--trace", "Q"},
       HostAction::kRun,
       "s",
       {"V", "NAG", "Q"},
       ""},
      {"last site wins", {"--site=a", "--site", "b"}, HostAction::kRun, "b", {}, ""},
      {"site takes the next word whatever it is",
       {"--site", "--help"},
       HostAction::kRun,
       "--help",
       {},
       ""},
      {"double dash ends the options",
       {"--", "--site", "x"},
       HostAction::kRun,
       std::nullopt,
       {"--site", "x"},
       ""},
      {"only the first double dash is taken",
       {"--site=s", "--", "--"},
       HostAction::kRun,
       "s",
       {"--"},
       ""},
      {"help", {"--help", "--site"}, HostAction::kHelp, std::nullopt, {}, ""},
      {"version", {"--site", "x", "--version"}, HostAction::kVersion, "x", {}, ""},
      {"help after a program word", {"V", "--help"}, HostAction::kHelp, std::nullopt, {"V"}, ""},
      {"help after double dash is a program word",
       {"--", "--help"},
       HostAction::kRun,
       std::nullopt,
       {"--help"},
       ""},
      {"site without a file",
       {"--site"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: --site needs a file name"},
      {"site with an empty file",
       {"--site="},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: --site needs a file name"},
      {"site with an empty next word",
       {"--site", "", "V"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: --site needs a file name"},
      {"unknown double dash word",
       {"--verbose"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown option '--verbose'; see 'kelvoran --help', and 'kelvoran H' for the "
       "program's own words"},
      {"options are matched exactly",
       {"--Help"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown option '--Help'; see 'kelvoran --help', and 'kelvoran H' for the "
       "program's own words"},
      {"an error before help wins",
       {"--nag", "--help"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown option '--nag'; see 'kelvoran --help', and 'kelvoran H' for the "
       "program's own words"},
      {"a prefix of a valued option is unknown",
       {"--sitex"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown option '--sitex'; see 'kelvoran --help', and 'kelvoran H' for the "
       "program's own words"},
      {"output without a mode",
       {"--output"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: --output needs a mode: dos, text or json"},
      {"output with an unknown mode",
       {"--output=xml"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown output mode 'xml' (dos, text or json)"},
      {"an unknown option's control characters are escaped",
       {"--\x1b]0;PWNED\x07"},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown option '--\\x1B]0;PWNED\\x07'; see 'kelvoran --help', and "
       "'kelvoran H' for the program's own words"},
      {"an unknown mode is escaped and cut",
       {"--output=\x1b[2J" + std::string(100, 'x')},
       HostAction::kError,
       std::nullopt,
       {},
       "kelvoran: unknown output mode '\\x1B[2J" + std::string(76, 'x') +
           "...' (dos, text or json)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    // Compared in the error rows too, where a --site without a usable name must leave the site
    // unset.
    EXPECT_EQ(options.site, c.site);
    EXPECT_EQ(options.words, c.words);
    EXPECT_EQ(options.error, c.error);
  }
}

TEST(HostOptions, OutputModesCheckAndTrace) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // A mode may follow an equals sign or be the next word, and a later one replaces an earlier:
    // --output=json --output=dos ends as kDos, which is also the mode when none is given. The
    // flags may stand on either side of a program word.
    OutputMode output;
    bool check;
    bool trace;
  } cases[] = {
      {"defaults", {}, OutputMode::kDos, false, false},
      {"text with equals", {"--output=text"}, OutputMode::kText, false, false},
      {"json as the next word", {"--output", "json"}, OutputMode::kJson, false, false},
      {"last mode wins", {"--output=json", "--output=dos"}, OutputMode::kDos, false, false},
      {"check and trace", {"--trace", "NAG", "--check"}, OutputMode::kDos, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    // --check and --trace are flags beside the action, not actions of their own, so a line with
    // them still parses as kRun.
    EXPECT_EQ(options.action, HostAction::kRun);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.check, c.check);
    EXPECT_EQ(options.trace, c.trace);
  }
}

TEST(HostOptions, OneDashHintSaysHowTheProgramReadsTheWord) {
  const std::string tail =
      " (it knows its words by their first letter); host options begin with \"--\", as in ";
  struct Case {
    const char* word;
    std::string hint;
  } cases[] = {
      {"-site",
       "kelvoran: \"-site\" is read as the program's word S, which is none of its "
       "options and is ignored" +
           tail + "--site"},
      {"-site=office.toml",
       "kelvoran: \"-site=office.toml\" is read as the program's word S, "
       "which is none of its options and is ignored" +
           tail + "--site=office.toml"},
      {"-output=json",
       "kelvoran: \"-output=json\" is read as the program's word O, which is "
       "none of its options and is ignored" +
           tail + "--output=json"},
      {"-json",
       "kelvoran: \"-json\" is read as the program's word J, which is none of its "
       "options and is ignored" +
           tail + "--output=json"},
      {"-check",
       "kelvoran: \"-check\" is read as the program's word C, that is CLEAR" + tail + "--check"},
      {"-pam",
       "kelvoran: \"-pam\" is read as the program's word P, that is PAUSE" + tail + "--pam"},
      {"-all-users",
       "kelvoran: \"-all-users\" is read as the program's word A, which is none of its "
       "options and is ignored" +
           tail + "--all-users"},
      {"-trace=yes",
       "kelvoran: \"-trace=yes\" is read as the program's word T, which is none "
       "of its options and is ignored" +
           tail + "--trace"},
      {"-help", "kelvoran: \"-help\" is read as the program's word H, that is its help screen" +
                    tail + "--help"},
      {"-version", "kelvoran: \"-version\" is read as the program's word V, that is VERBOSE" +
                       tail + "--version"},
      {"-output=\x1b[2J",
       "kelvoran: \"-output=\\x1B[2J\" is read as the program's word O, "
       "which is none of its options and is ignored" +
           tail + "--output=\\x1B[2J"},
      {"-user=ann",
       "kelvoran: \"-user=ann\" is read as the program's word U, which is none of its "
       "options and is ignored" +
           tail + "--user=ann"},
      {"-sessions=samba",
       "kelvoran: \"-sessions=samba\" is read as the program's word S, which is none of its "
       "options and is ignored" +
           tail + "--sessions=samba"},
      {"-ctdbd-socket=/run/x.socket",
       "kelvoran: \"-ctdbd-socket=/run/x.socket\" is read as the program's word C, that is "
       "CLEAR" +
           tail + "--ctdbd-socket=/run/x.socket"},
      // Words that spell no host option, or are spelled as the program's own.
      {"-sites", ""},
      {"-Site", ""},
      {"/site", ""},
      {"site", ""},
      {"--site", ""},
      {"-", ""},
      {"-=x", ""},
      {"-FS:\\PUBLIC\\LA.DAT", ""},
      {"-verbose", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(OneDashHint(c.word), c.hint);
  }
}

// Hints are gathered while the line is parsed and are advice only: -check and -version still go to
// the program as they were typed, and the action stays kRun.
TEST(HostOptions, HintsForProgramWordsBeforeTheDoubleDashOnly) {
  const HostOptions options =
      ParseHostOptions({"-check", "NAG", "--site=s", "-version", "--", "-help"});
  EXPECT_EQ(options.action, HostAction::kRun);
  // -help stands after the "--", so it is passed on like the others but gets no hint, although
  // OneDashHint has one for that word.
  EXPECT_EQ(options.words, (std::vector<std::string>{"-check", "NAG", "-version", "-help"}));
  // Ends the test on a wrong count, because the next lines index both hints.
  ASSERT_EQ(options.hints.size(), 2u);
  // The hints follow the order of the words, and each is the very text OneDashHint gives for its
  // word.
  EXPECT_EQ(options.hints[0], OneDashHint("-check"));
  EXPECT_EQ(options.hints[1], OneDashHint("-version"));
  // -FLA.DAT has one dash too but spells no host option, so a line of ordinary program words
  // brings no hints.
  EXPECT_TRUE(ParseHostOptions({"NAG", "-FLA.DAT", "PAUSE", "10"}).hints.empty());
}

TEST(HostOptions, TheSambaSourcesValuesAreCheckedAsTheyAreRead) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;  ///< empty: read
  } const cases[] = {
      {"a hook's words",
       {"--sessions=samba", "--user=ann", "--station=10.0.0.7", "--smbd-pid=4321"},
       ""},
      {"as next words",
       {"--sessions", "samba", "--user", "KELVORAN\\ann", "--station", "fd00::7", "--smb-conf",
        "/srv/smb.conf", "--smbstatus", "/opt/bin/smbstatus"},
       ""},
      {"a cluster's", {"--ctdb", "/opt/ctdb", "--ctdbd-socket=/run/x/ctdbd.socket"}, ""},
      {"another source", {"--sessions=utmp"}, "kelvoran: unknown session source 'utmp' (samba)"},
      {"no source", {"--sessions="}, "kelvoran: --sessions needs a source: samba"},
      // An anonymous session's %U is empty: no user is named.
      {"an empty user", {"--user="}, ""},
      {"a user with a line end",
       {"--user=an\nn"},
       "kelvoran: --user needs a user name of 1 to 255 bytes without control characters "
       "(found 'an\\x0An')"},
      {"a station by name",
       {"--station=laptop"},
       "kelvoran: --station needs the workstation's IPv4 or IPv6 address (found 'laptop')"},
      {"a station with a port",
       {"--station=10.0.0.7:445"},
       "kelvoran: --station needs the workstation's IPv4 or IPv6 address (found "
       "'10.0.0.7:445')"},
      {"a process id with a sign",
       {"--smbd-pid=+7"},
       "kelvoran: --smbd-pid needs a process id, a number from 1 (found '+7')"},
      {"a process id left unfilled",
       {"--smbd-pid=%d"},
       "kelvoran: --smbd-pid needs a process id, a number from 1 (found '%d')"},
      {"no configuration", {"--smb-conf="}, "kelvoran: --smb-conf needs a file name"},
      {"a relative smbstatus",
       {"--smbstatus=smbstatus"},
       "kelvoran: --smbstatus needs the program's absolute path (found 'smbstatus')"},
      {"a relative ctdb",
       {"--ctdb=ctdb"},
       "kelvoran: --ctdb needs the program's absolute path (found 'ctdb')"},
      {"a relative socket",
       {"--ctdbd-socket", "ctdbd.socket"},
       "kelvoran: --ctdbd-socket needs the socket's absolute path (found 'ctdbd.socket')"},
      {"no socket",
       {"--ctdbd-socket="},
       "kelvoran: --ctdbd-socket needs the socket's absolute path (found '')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    EXPECT_EQ(options.action, c.error.empty() ? HostAction::kRun : HostAction::kError);
    EXPECT_EQ(options.error, c.error);
  }
  const HostOptions hook = ParseHostOptions(
      {"--sessions=samba", "--user=ann", "--station=10.0.0.7", "--smbd-pid=4321", "NAG"});
  EXPECT_TRUE(hook.sambaSessions);
  EXPECT_EQ(hook.user, "ann");
  EXPECT_EQ(hook.station, "10.0.0.7");
  EXPECT_EQ(hook.smbdPid, 4321);
  EXPECT_EQ(hook.words, std::vector<std::string>{"NAG"});
  const HostOptions cluster =
      ParseHostOptions({"--ctdb=/opt/ctdb", "--ctdbd-socket", "/run/x/ctdbd.socket"});
  EXPECT_EQ(cluster.ctdb, "/opt/ctdb");
  EXPECT_EQ(cluster.ctdbdSocket, "/run/x/ctdbd.socket");
}

TEST(HostOptions, TheSambaOptionsGoWithTheSambaSource) {
  const SessionsChoice host{true, "", SessionsFrom::kHost, {}};
  SessionsChoice samba{true, "", SessionsFrom::kSamba, {}};
  samba.samba.smbConf = "/site/smb.conf";
  samba.samba.smbstatus = "/site/smbstatus";
  struct Case {
    const char* name;
    SessionsChoice choice;
    std::vector<std::string> arguments;
    std::string error;
    std::string smbConf;
  } const cases[] = {
      {"--sessions=samba over the host's sessions",
       host,
       {"--sessions=samba", "--user=ann", "--station=10.0.0.7"},
       "",
       ""},
      {"the site file's Samba source",
       samba,
       {"--user=ann", "--station=10.0.0.7"},
       "",
       "/site/smb.conf"},
      {"an option wins over the site file's key",
       samba,
       {"--user=ann", "--station=10.0.0.7", "--smb-conf=/x.conf"},
       "",
       "/x.conf"},
      {"--check needs no workstation", samba, {"--check"}, "", "/site/smb.conf"},
      {"no user",
       samba,
       {"--station=10.0.0.7"},
       "kelvoran: the Samba source needs --user=NAME: the user whose stations are looked for",
       ""},
      {"the user alone", samba, {"--user=ann"}, "", "/site/smb.conf"},
      {"the overview needs no workstation", samba, {"--all-users"}, "", "/site/smb.conf"},
      {"the overview with a user",
       samba,
       {"--all-users", "--user=ann"},
       "kelvoran: --all-users is a report of its own: it takes no --user",
       ""},
      {"smbstatus for the host's sessions",
       host,
       {"--smbstatus=/usr/bin/smbstatus"},
       "kelvoran: --smbstatus is an option of the Samba source: add --sessions=samba (or "
       "[server] source = \"samba\" in the site file)",
       ""},
      {"ctdb's socket for the host's sessions",
       host,
       {"--ctdbd-socket=/run/ctdb/ctdbd.socket"},
       "kelvoran: --ctdbd-socket is an option of the Samba source: add --sessions=samba (or "
       "[server] source = \"samba\" in the site file)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    ASSERT_EQ(options.action, HostAction::kRun) << options.error;
    SessionsChoice choice = c.choice;
    std::string error;
    EXPECT_EQ(ApplySessionOptions(options, choice, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(choice.from, SessionsFrom::kSamba);
    EXPECT_EQ(choice.samba.smbConf, c.smbConf);
    EXPECT_EQ(choice.samba.user, options.user);
    EXPECT_EQ(choice.samba.station, options.station);
  }
  samba.samba.ctdb = "/site/ctdb";
  SessionsChoice cluster = samba;
  std::string none;
  ASSERT_TRUE(ApplySessionOptions(
      ParseHostOptions({"--user=ann", "--station=10.0.0.7", "--ctdbd-socket=/run/x.socket"}),
      cluster, none));
  EXPECT_EQ(cluster.samba.ctdb, "/site/ctdb");
  EXPECT_EQ(cluster.samba.ctdbdSocket, "/run/x.socket");
  ASSERT_TRUE(
      ApplySessionOptions(ParseHostOptions({"--check", "--ctdb=/opt/ctdb"}), cluster, none));
  EXPECT_EQ(cluster.samba.ctdb, "/opt/ctdb");

  SessionsChoice untouched = host;
  std::string error;
  EXPECT_TRUE(ApplySessionOptions(ParseHostOptions({"NAG"}), untouched, error));
  EXPECT_EQ(untouched.from, SessionsFrom::kHost);
}

TEST(HostOptions, TheUserAndTheOverviewGoWithEverySourceOfSessions) {
  const SessionsChoice host{true, ""};
  const SessionsChoice site{};  // the site file's own connections
  struct Case {
    const char* name;
    SessionsChoice choice;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"a user on the host's sessions", host, {"--user=ann"}, ""},
      {"the overview on the host's sessions", host, {"--all-users", "Q"}, ""},
      {"the overview of the site file's connections", site, {"--all-users"}, ""},
      {"a user with no sessions",
       site,
       {"--user=ann"},
       "kelvoran: --user needs login sessions: the host's (no site file, or [server] source = "
       "\"sessions\") or the Samba server's (--sessions=samba)"},
      {"a login PAM asks about", host, {"--pam"}, ""},
      {"a login PAM asks about, and a user",
       host,
       {"--pam", "--user=ann"},
       "kelvoran: --pam reads the login from PAM's environment: it takes no --user"},
      {"a login PAM asks about, on the site file's connections",
       site,
       {"--pam"},
       "kelvoran: --pam checks the host's own login sessions: the site file must select them "
       "([server] source = \"sessions\")"},
      {"the overview and --check",
       host,
       {"--all-users", "--check"},
       "kelvoran: --all-users is a report of its own: it takes no --check"},
      {"a station for the host's sessions",
       host,
       {"--user=ann", "--station=10.0.0.7"},
       "kelvoran: --station is an option of the Samba source: add --sessions=samba (or [server] "
       "source = \"samba\" in the site file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    ASSERT_EQ(options.action, HostAction::kRun) << options.error;
    SessionsChoice choice = c.choice;
    std::string error;
    EXPECT_EQ(ApplySessionOptions(options, choice, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(choice.user, options.user);
    EXPECT_EQ(choice.from, SessionsFrom::kHost);
  }
  EXPECT_TRUE(ParseHostOptions({"--all-users"}).allUsers);
  EXPECT_TRUE(ParseHostOptions({"--pam"}).pam);
  EXPECT_EQ(ParseHostOptions({"--all-users", "Q"}).words, std::vector<std::string>{"Q"});
}

// The option is looked at first, and the environment's value counts only when no --site was given.
TEST(HostOptions, SiteFileFromOptionElseFromEnvironment) {
  HostOptions named;
  named.site = "given.toml";
  const HostOptions unnamed;
  EXPECT_EQ(ChooseSiteFile(named, "env.toml"), "given.toml");
  EXPECT_EQ(ChooseSiteFile(unnamed, "env.toml"), "env.toml");
  // An empty value counts as unset, like the null pointer that getenv returns for a variable that
  // does not exist. Either way there is no site file.
  EXPECT_EQ(ChooseSiteFile(unnamed, ""), std::nullopt);
  EXPECT_EQ(ChooseSiteFile(unnamed, nullptr), std::nullopt);
}

TEST(HostOptions, TextsNameWhatTheUserNeeds) {
  const std::string usage = HostUsageText();
  for (const char* needed : {"--site FILE",       "--site=FILE",
                             "--output",          "--check",
                             "--trace",           "--help",
                             "--version",         "KELVORAN_SITE",
                             "kelvoran H",        "man kelvoran",
                             "--sessions=samba",  "--user=NAME",
                             "--station=ADDRESS", "--smbd-pid=PID",
                             "--smb-conf=FILE",   "--smbstatus=PATH",
                             "--ctdb=PATH",       "--ctdbd-socket=PATH",
                             "--all-users",       "--pam"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  // The help screen's own options, as it names them, and Q, which it does not name.
  for (const char* word :
       {"-Fdrive:directory\\filename", "CLEAR", "VERBOSE", "PAUSE 10", "NAG", "Q (the exit"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(usage.find('\r'), std::string::npos);
  EXPECT_EQ(HostVersionLine(), "kelvoran " + std::string(kProgramVersion) + "\n");
}

std::string SourceFile(const std::string& path) {
  std::ifstream in(std::string(KELVORAN_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostOptionTable, EveryOptionIsParsedAndShownByItsRow) {
  const std::string usage = HostUsageText();
  for (const HostOption& option : HostOptionTable()) {
    SCOPED_TRACE(std::string(option.name));
    EXPECT_NE(usage.find("  " + std::string(option.usage)), std::string::npos);
    if (option.value == OptionValue::kEnd) continue;
    const bool valued = option.value == OptionValue::kFile ||
                        option.value == OptionValue::kChoice || option.value == OptionValue::kText;
    // A value each can take: its first choice, else a name, address or number, else a path.
    const std::map<std::string_view, std::string> texts = {
        {"--user", "ann"}, {"--station", "10.0.0.1"}, {"--smbd-pid", "42"}};
    const std::string value = option.value == OptionValue::kChoice
                                  ? std::string(option.choices.front())
                              : texts.count(option.name) != 0 ? texts.at(option.name)
                                                              : "/x";
    const std::string word =
        valued ? std::string(option.name) + "=" + value : std::string(option.name);
    const HostOptions parsed = ParseHostOptions({word});
    EXPECT_NE(parsed.action, HostAction::kError) << parsed.error;
    if (option.value != OptionValue::kAction) {
      EXPECT_EQ(parsed.given, std::vector<std::string_view>{option.name});
    }
    // One dash gives the hint that names it.
    EXPECT_NE(OneDashHint(word.substr(1)).find(std::string(option.name)), std::string::npos);
  }
}

// The completion offers every option of the table and nothing else, each with what its value
// kind offers; the manual page describes every option of the table in HOST OPTIONS, and no other.
TEST(HostOptionTable, CompletionAndManualPageFollowIt) {
  std::set<std::string> names;
  for (const HostOption& option : HostOptionTable()) names.emplace(option.name);

  const std::string completion = SourceFile("completion/kelvoran");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(completion, match, std::regex("host_options=\"([^\"]*)\"")));
  std::set<std::string> offered;
  std::istringstream words(match[1].str());
  for (std::string word; words >> word;) offered.insert(word);
  EXPECT_EQ(offered, names);
  // What each option's value gets, from the case that looks at the word before the cursor:
  // files, a list of words, or nothing.
  std::map<std::string, std::string> values;
  const std::regex pattern("\n\\s+(--[a-z-]+(?: \\| --[a-z-]+)*)\\)\\n([\\s\\S]*?);;");
  for (auto it = std::sregex_iterator(completion.begin(), completion.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[2].str();
    std::smatch list;
    const std::string offers =
        body.find("_filedir") != std::string::npos ? std::string("files")
        : std::regex_search(body, list, std::regex("compgen -W \"([^\"]*)\""))
            ? list[1].str()
            : std::string("nothing");
    std::istringstream patterns((*it)[1].str());
    for (std::string word; patterns >> word;) {
      if (word != "|") values[word] = offers;
    }
  }
  for (const HostOption& option : HostOptionTable()) {
    SCOPED_TRACE(std::string(option.name));
    std::string expected;
    switch (option.value) {
      case OptionValue::kFile:
        expected = "files";
        break;
      case OptionValue::kText:
        expected = "nothing";
        break;
      case OptionValue::kChoice:
        for (const std::string_view choice : option.choices)
          expected += (expected.empty() ? "" : " ") + std::string(choice);
        break;
      default:
        EXPECT_EQ(values.count(std::string(option.name)), 0u) << "takes no value";
        continue;
    }
    EXPECT_EQ(values[std::string(option.name)], expected);
  }

  // The manual page's HOST OPTIONS: the option that each item (.TP, and .TQ for another
  // spelling of it) names, as \-\-name up to a blank, '=' or the end.
  const std::string manual = SourceFile("man/kelvoran.1");
  const std::size_t start = manual.find("\n.SH HOST OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string section = manual.substr(start, manual.find("\n.SH ", start + 1) - start);
  std::set<std::string> described;
  const std::regex item("\n\\.T[PQ]\\n\\.BI? ((?:\\\\-|[a-z])+)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
       it != std::sregex_iterator(); ++it) {
    std::string name = std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-");
    if (name.starts_with("--")) described.insert(name);
  }
  EXPECT_EQ(described, names);
}

}  // namespace
}  // namespace kelvoran::host
