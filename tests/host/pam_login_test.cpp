// The login PAM asks about: its values read from an injected environment and checked as the
// command line's are, the user's other stations by the machine, and the texts of a refusal.
#include "platform/host/sessions/pam_login.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelvoran::host {
namespace {

using Environment = std::map<std::string, std::string>;

EnvironmentLookup LookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

TEST(ReadPamLogin, TakesOnlyValuesThatCanBeWhatTheyName) {
  struct Case {
    const char* name;
    Environment environment;
    std::string fault;  ///< empty: read
  } cases[] = {
      {"sshd", {{"PAM_USER", "ann"}, {"PAM_RHOST", "10.0.0.7"}, {"PAM_TTY", "ssh"}}, ""},
      {"sshd over IPv6", {{"PAM_USER", "ann"}, {"PAM_RHOST", "fd00::7"}, {"PAM_TTY", "ssh"}}, ""},
      {"login on a console", {{"PAM_USER", "ann"}, {"PAM_TTY", "/dev/tty1"}}, ""},
      {"login with an empty remote host",
       {{"PAM_USER", "ann"}, {"PAM_RHOST", ""}, {"PAM_TTY", "tty2"}},
       ""},
      {"no user", {{"PAM_RHOST", "10.0.0.7"}}, "PAM_USER is not set"},
      {"an empty user",
       {{"PAM_USER", ""}, {"PAM_RHOST", "10.0.0.7"}},
       "PAM_USER is no user name of 1 to 255 bytes without control characters ('')"},
      {"a user with a line feed",
       {{"PAM_USER", "an\nn"}, {"PAM_RHOST", "10.0.0.7"}},
       "PAM_USER is no user name of 1 to 255 bytes without control characters ('an\\x0An')"},
      {"a user of 300 bytes",
       {{"PAM_USER", std::string(300, 'a')}, {"PAM_RHOST", "10.0.0.7"}},
       "PAM_USER is no user name"},
      {"a host name",
       {{"PAM_USER", "ann"}, {"PAM_RHOST", "laptop.example.org"}},
       "PAM_RHOST is no address ('laptop.example.org'; sshd gives the address with UseDNS no)"},
      {"a remote host with a command",
       {{"PAM_USER", "ann"}, {"PAM_RHOST", "10.0.0.7;reboot"}},
       "PAM_RHOST is no address"},
      {"a terminal with a blank",
       {{"PAM_USER", "ann"}, {"PAM_TTY", "tty 1"}},
       "PAM_TTY is no terminal name ('tty 1')"},
      {"a terminal up a folder",
       {{"PAM_USER", "ann"}, {"PAM_TTY", "/dev/../etc"}},
       "PAM_TTY is no terminal name"},
      {"a long service",
       {{"PAM_USER", "ann"}, {"PAM_RHOST", "10.0.0.7"}, {"PAM_SERVICE", std::string(65, 's')}},
       "PAM_SERVICE is no service name"},
      {"neither an address nor a line",
       {{"PAM_USER", "ann"}, {"PAM_TTY", "ssh"}},
       "a login with no remote address has no terminal line either"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PamLogin login;
    std::string fault;
    EXPECT_EQ(ReadPamLogin(LookupIn(c.environment), login, fault), c.fault.empty());
    EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault);
  }
}

UserStation Station(std::string user, std::array<std::uint8_t, 4> network,
                    std::array<std::uint8_t, 6> node, std::uint8_t hour, std::string words) {
  UserStation station;
  station.user = std::move(user);
  station.network = network;
  station.node = node;
  station.loginTime = {93, 3, 22, hour, 0, 0, 1};
  station.description = std::move(words);
  return station;
}

TEST(OtherStationsOfLogin, AreTheUsersOtherMachinesOldestFirst) {
  const std::vector<UserStation> stations = {
      Station("ann", {10, 0, 0, 9}, {}, 9, "from 10.0.0.9"),
      Station("ann", {10, 0, 0, 7}, {}, 8, "from 10.0.0.7"),
      Station("ann", {}, {'t', 't', 'y', '1'}, 7, "tty1"),
      Station("bob", {10, 0, 0, 8}, {}, 6, "from 10.0.0.8"),
  };
  const auto othersOf = [&](Environment environment) {
    PamLogin login;
    std::string fault;
    EXPECT_TRUE(ReadPamLogin(LookupIn(environment), login, fault)) << fault;
    std::vector<std::string> words;
    for (const UserStation& station : OtherStationsOfLogin(login, stations))
      words.push_back(station.description);
    return words;
  };
  using Words = std::vector<std::string>;
  // From a machine the user is at already: its sessions are this login's own.
  EXPECT_EQ(othersOf({{"PAM_USER", "ann"}, {"PAM_RHOST", "10.0.0.7"}}),
            (Words{"tty1", "from 10.0.0.9"}));
  EXPECT_EQ(othersOf({{"PAM_USER", "ann"}, {"PAM_RHOST", "::ffff:10.0.0.9"}}),
            (Words{"tty1", "from 10.0.0.7"}));
  EXPECT_EQ(othersOf({{"PAM_USER", "ann"}, {"PAM_TTY", "/dev/tty1"}}),
            (Words{"from 10.0.0.7", "from 10.0.0.9"}));
  // Another user's stations are not hers; a user with no station has none.
  EXPECT_EQ(othersOf({{"PAM_USER", "bob"}, {"PAM_RHOST", "10.0.0.8"}}), Words{});
  EXPECT_EQ(othersOf({{"PAM_USER", "carol"}, {"PAM_RHOST", "10.0.0.7"}}), Words{});
}

TEST(PamRefusal, TellsTheUserWhyAndTheLogWhichStations) {
  PamLogin login;
  std::string fault;
  const Environment environment = {
      {"PAM_USER", "ann"}, {"PAM_RHOST", "10.0.0.8"}, {"PAM_TTY", "ssh"}, {"PAM_SERVICE", "sshd"}};
  ASSERT_TRUE(ReadPamLogin(LookupIn(environment), login, fault));
  std::vector<UserStation> others = {Station("ann", {10, 0, 0, 7}, {}, 8, "from 10.0.0.7"),
                                     Station("ann", {10, 0, 0, 9}, {}, 9, "")};
  EXPECT_EQ(PamRefusalText(login, others, DateTime{1993, 3, 22, 10, 15, 0, 1}),
            "kelvoran: ann is logged on at 2 other stations:\n"
            "  from 10.0.0.7, since Today at 8:00 am\n"
            "  a station of its own, since Today at 9:00 am\n"
            "This login is refused: log off the other stations first.\n");
  // The system log's line names them by address and time, as a hook's line does.
  others[0].address = "10.0.0.7";
  EXPECT_EQ(PamAuditStations(others),
            (std::vector<std::string>{"10.0.0.7 since 1993-03-22 08:00:00",
                                      "a station of its own since "
                                      "1993-03-22 09:00:00"}));
}

}  // namespace
}  // namespace kelvoran::host
