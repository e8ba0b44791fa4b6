// Tests of the host's own options: which leading words they take, the site file chosen, and
// what goes on to the program.
#include "platform/host/host_options.h"

#include <gtest/gtest.h>

namespace kelvoran::host {
namespace {

TEST(HostOptions, OnlyLeadingHostWordsAreTaken) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    Words arguments;
    HostAction action;
    std::optional<std::string> site;
    Words words;
  } cases[] = {
      {"nothing", {}, HostAction::kRun, std::nullopt, {}},
      {"program words only",
       {"-FLA.DAT", "PAUSE"},
       HostAction::kRun,
       std::nullopt,
       {"-FLA.DAT", "PAUSE"}},
      {"site then words", {"--site", "a.toml", "V"}, HostAction::kRun, "a.toml", {"V"}},
      {"site with equals", {"--site=b.toml", "V"}, HostAction::kRun, "b.toml", {"V"}},
      {"last site wins", {"--site=a", "--site", "b"}, HostAction::kRun, "b", {}},
      {"site takes the next word whatever it is",
       {"--site", "--help"},
       HostAction::kRun,
       "--help",
       {}},
      {"unknown double dash word belongs to the program",
       {"--nag", "--help"},
       HostAction::kRun,
       std::nullopt,
       {"--nag", "--help"}},
      {"double dash ends the options",
       {"--", "--site", "x"},
       HostAction::kRun,
       std::nullopt,
       {"--site", "x"}},
      {"only the first double dash is taken",
       {"--site=s", "--", "--"},
       HostAction::kRun,
       "s",
       {"--"}},
      {"host words after a program word are the program's",
       {"V", "--site", "x"},
       HostAction::kRun,
       std::nullopt,
       {"V", "--site", "x"}},
      {"help", {"--help", "--site"}, HostAction::kHelp, std::nullopt, {}},
      {"version", {"--site", "x", "--version"}, HostAction::kVersion, "x", {}},
      {"help after double dash is a program word",
       {"--", "--help"},
       HostAction::kRun,
       std::nullopt,
       {"--help"}},
      {"site without a file", {"--site"}, HostAction::kError, std::nullopt, {}},
      {"site with an empty file", {"--site="}, HostAction::kError, std::nullopt, {}},
      {"site with an empty next word", {"--site", "", "V"}, HostAction::kError, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostOptions options = ParseHostOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.site, c.site);
    EXPECT_EQ(options.words, c.words);
    if (c.action == HostAction::kError) {
      EXPECT_EQ(options.error, "kelvoran: --site needs a file name");
    }
  }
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
       {"--site FILE", "--site=FILE", "--help", "--version", "KELVORAN_SITE", "kelvoran H"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(usage.find('\r'), std::string::npos);
  EXPECT_EQ(HostVersionLine(), "kelvoran 1.1\n");
}

}  // namespace
}  // namespace kelvoran::host
