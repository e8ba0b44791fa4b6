// Tests of the host's own options: which words they take, the site file chosen, and
// what goes on to the program.
#include "platform/host/site/host_options.h"

#include <gtest/gtest.h>

namespace kelvoran::host {
namespace {

TEST(HostOptions, HostWordsUpToTheFirstDoubleDash) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Words arguments;
    HostAction action;
    std::optional<std::string> site;
    Words words;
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
    EXPECT_EQ(options.site, c.site);
    EXPECT_EQ(options.words, c.words);
    EXPECT_EQ(options.error, c.error);
  }
}

TEST(HostOptions, OutputModesCheckAndTrace) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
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

TEST(HostOptions, HintsForProgramWordsBeforeTheDoubleDashOnly) {
  const HostOptions options =
      ParseHostOptions({"-check", "NAG", "--site=s", "-version", "--", "-help"});
  EXPECT_EQ(options.action, HostAction::kRun);
  EXPECT_EQ(options.words, (std::vector<std::string>{"-check", "NAG", "-version", "-help"}));
  ASSERT_EQ(options.hints.size(), 2u);
  EXPECT_EQ(options.hints[0], OneDashHint("-check"));
  EXPECT_EQ(options.hints[1], OneDashHint("-version"));
  EXPECT_TRUE(ParseHostOptions({"NAG", "-FLA.DAT", "PAUSE", "10"}).hints.empty());
}

TEST(HostOptions, SiteFileFromOptionElseFromEnvironment) {
  HostOptions named;
  named.site = "given.toml";
  const HostOptions unnamed;
  EXPECT_EQ(ChooseSiteFile(named, "env.toml"), "given.toml");
  EXPECT_EQ(ChooseSiteFile(unnamed, "env.toml"), "env.toml");
  EXPECT_EQ(ChooseSiteFile(unnamed, ""), std::nullopt);
  EXPECT_EQ(ChooseSiteFile(unnamed, nullptr), std::nullopt);
}

TEST(HostOptions, TextsNameWhatTheUserNeeds) {
  const std::string usage = HostUsageText();
  for (const char* needed :
       {"--site FILE", "--site=FILE", "--output", "--check", "--trace", "--help", "--version",
        "KELVORAN_SITE", "kelvoran H", "man kelvoran"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  // The help screen's own options, as it names them, and Q, which it does not name.
  for (const char* word :
       {"-Fdrive:directory\\filename", "CLEAR", "VERBOSE", "PAUSE 10", "NAG", "Q (the exit"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(usage.find('\r'), std::string::npos);
  EXPECT_EQ(HostVersionLine(), "kelvoran 1.1\n");
}

}  // namespace
}  // namespace kelvoran::host
