// Tests of the choice of a user's stations among a Samba server's sessions: on the output of a
// real server (tests/samba/fixtures) and on records made here for the cases a server seldom
// shows at will (a session with no tree connect yet, a session from an address of another
// form, names in other cases); the stations' descriptions, their connections, and the checks of
// the command line's values. Local times are read in UTC, set for these tests.
#include "platform/host/sessions/samba_sessions.h"
#include "platform/host/sessions/sessions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/local_zone.h"

namespace kelvoran::host {
namespace {

// Most tests here build or load a SambaStatus, hand it to ChooseSambaStations with a query, and
// check how sessions are grouped into stations, how the stations are ordered, and which index own
// holds for the workstation. Address, Fixture, Session and Tcon make the inputs, and a text that
// does not parse fails the test without stopping it. kNow and kNoStarts stand for the clock and
// the process table, so a session with no tree connect gets a known time. The class keeps the UTC
// zone for the length of each test, as login times are local times turned into seconds. The
// SambaValues tests check the parsers alone and do without the zone.
class SambaSessions : public ::testing::Test {
 private:
  // gtest makes a new fixture object for each test, so the zone is set before the body runs. Fixed
  // seconds such as 1798234155 hold only in UTC.
  testing::LocalZone zone_{"UTC"};
};

// EXPECT is used because gtest's fatal assertions need a function that returns void. A text that
// is refused marks the test failed, and the address is returned as the parser left it.
SambaAddress Address(const char* text) {
  SambaAddress address{};
  EXPECT_TRUE(ParseSambaAddress(text, address)) << text;
  return address;
}

// The file is read whole and in binary, so its bytes reach the parser unchanged. A file that
// cannot be opened gives an empty text, which goes to the parser all the same.
SambaStatus Fixture(const std::string& name) {
  std::ifstream in(std::string(KELVORAN_SAMBA_FIXTURES) + "/" + name, std::ios::binary);
  const std::string json(std::istreambuf_iterator<char>(in), {});
  SambaStatus status;
  std::string fault;
  EXPECT_TRUE(ParseSambaStatus(json, status, fault)) << fault;
  return status;
}

SambaSession Session(const std::string& id, const std::string& user, const std::string& address,
                     std::int32_t pid) {
  SambaSession session;
  session.sessionId = id;
  session.username = user;
  session.remoteMachine = address;
  session.hostname =
      (address.find(':') == std::string::npos ? "ipv4:" : "ipv6:") + address + ":50000";
  session.pid = pid;
  session.vnn = kSambaNoClusterNode;
  session.uid = 1003;
  session.gid = 100;
  return session;
}

SambaTcon Tcon(const std::string& session, const std::string& service, const SambaTime& at) {
  SambaTcon tcon;
  tcon.service = service;
  tcon.sessionId = session;
  tcon.connectedAt = at;
  return tcon;
}

// Year, month, day, hour, minute, second and microsecond: noon on 26 December 2026.
constexpr SambaTime kNow{2026, 12, 26, 12, 0, 0, 0};
// Returning false without writing the time means that the start is unknown, which leaves kNow for
// a session with no tree connect.
const ProcessStartLookup kNoStarts = [](std::int32_t, SambaTime&) { return false; };

TEST_F(SambaSessions, OneStationForEachOtherAddressOfTheUserOnARealServer) {
  const SambaStatus status = Fixture("three_machines.json");
  const SambaQuery query{"ann", Address("10.77.0.11"), std::nullopt, std::nullopt};
  const SambaStations chosen = ChooseSambaStations(status, query, kNoStarts, kNow);

  // Machine 2 (with an IPC$ connection of a session of its own), machine 1 (two sessions, one
  // station: the workstation), machine 3 over IPv6; bob's session is not ann's.
  ASSERT_EQ(chosen.stations.size(), 3u);
  ASSERT_EQ(chosen.own, 1u);
  struct Expected {
    const char* address;
    const char* description;
    SambaTime login;
    std::size_t sessions;
  } const expected[] = {
      {"10.77.0.12", "from 10.77.0.12: home", {2026, 12, 25, 21, 29, 15, 159932}, 2},
      {"10.77.0.11", "from 10.77.0.11: home, projects", {2026, 12, 25, 21, 29, 15, 164985}, 2},
      {"fd77::13", "from fd77::13: projects", {2026, 12, 25, 21, 29, 15, 166171}, 1},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].address);
    const SambaStation& station = chosen.stations[i];
    EXPECT_EQ(station.session.address, Address(expected[i].address));
    EXPECT_EQ(station.description, expected[i].description);
    EXPECT_EQ(station.loginTime, expected[i].login);
    EXPECT_EQ(station.sessions.size(), expected[i].sessions);
    EXPECT_EQ(station.session.user, "ann");
    EXPECT_EQ(station.uid, 1003);
    EXPECT_TRUE(station.session.terminal.empty());
    EXPECT_TRUE(station.session.hostName.empty());
    // The login time in seconds, to the second (read in UTC here).
    EXPECT_EQ(station.session.start, 1798234155);
    for (const SambaSession& session : station.sessions) {
      EXPECT_EQ(session.vnn, kSambaNoClusterNode);  // kept for each session
    }
  }
  // The earliest session of a station comes first.
  EXPECT_EQ(chosen.stations[1].sessions[0].pid, 4385);
  EXPECT_EQ(chosen.stations[1].sessions[1].pid, 4391);
}

TEST_F(SambaSessions, TheWorkstationIsTheUsersSessionFromItsAddressAndItsProcess) {
  const SambaStatus status = Fixture("three_machines.json");
  struct Case {
    const char* name;
    const char* user;
    const char* station;
    std::optional<std::int32_t> pid;
    std::optional<std::size_t> own;
    std::size_t stations;
  } const cases[] = {
      {"by address", "ann", "10.77.0.12", std::nullopt, 0, 3},
      {"by address over IPv6", "ann", "fd77::13", std::nullopt, 2, 3},
      {"by the process of its first session", "ann", "10.77.0.11", 4385, 1, 3},
      {"by the process of its second session", "ann", "10.77.0.11", 4391, 1, 3},
      {"a process of another address", "ann", "10.77.0.11", 4386, std::nullopt, 3},
      {"a process that serves no one", "ann", "10.77.0.11", 99999, std::nullopt, 3},
      {"an address with no session", "ann", "10.77.0.99", std::nullopt, std::nullopt, 3},
      {"another user at the address", "bob", "10.77.0.11", std::nullopt, std::nullopt, 1},
      {"another user's own", "bob", "10.77.0.12", 4390, 0, 1},
      {"the name in other case", "ANN", "10.77.0.11", std::nullopt, 1, 3},
      {"a user with no session", "carol", "10.77.0.11", std::nullopt, std::nullopt, 0},
      {"a user whose name begins alike", "an", "10.77.0.11", std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SambaQuery query{c.user, Address(c.station), c.pid, std::nullopt};
    const SambaStations chosen = ChooseSambaStations(status, query, kNoStarts, kNow);
    EXPECT_EQ(chosen.own, c.own);
    EXPECT_EQ(chosen.stations.size(), c.stations);
  }
}

TEST_F(SambaSessions, NamesAreComparedWithoutCaseAndADomainNameWhole) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"ann", "ANN", true},
      {"KELVORAN\\ann", "kelvoran\\ANN", true},
      {"KELVORAN\\ann", "ann", false},
      {"ann", "ann ", false},
      {"ann", "anne", false},
      {"j\xC3\xBCrgen", "J\xC3\xBCRGEN", true},
      // Beyond ASCII the bytes are compared as they are.
      {"j\xC3\xBCrgen", "J\xC3\x9CRGEN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameSambaUser(c.a, c.b), c.same);
  }
  SambaStatus status;
  status.sessions = {Session("1", "KELVORAN\\ann", "10.0.0.7", 10),
                     Session("2", "ann", "10.0.0.8", 11)};
  const SambaStations chosen = ChooseSambaStations(
      status, {"kelvoran\\ANN", Address("10.0.0.7"), std::nullopt, std::nullopt}, kNoStarts, kNow);
  ASSERT_EQ(chosen.stations.size(), 1u);
  EXPECT_EQ(chosen.own, 0u);
  EXPECT_EQ(chosen.stations[0].session.user, "KELVORAN\\ann");  // as Samba holds it

  // Sessions of one user under names that differ in case: every station has the workstation's.
  status.sessions = {Session("1", "Ann", "10.0.0.7", 10), Session("2", "ann", "10.0.0.8", 11),
                     Session("3", "ANN", "10.0.0.9", 12)};
  const SambaStations three = ChooseSambaStations(
      status, {"ann", Address("10.0.0.8"), std::nullopt, std::nullopt}, kNoStarts, kNow);
  ASSERT_EQ(three.stations.size(), 3u);
  for (const SambaStation& station : three.stations) EXPECT_EQ(station.session.user, "ann");
}

TEST_F(SambaSessions, ASessionWithNoTreeConnectCountsFromTheStartOfItsProcess) {
  SambaStatus status;
  status.sessions = {Session("1", "ann", "10.0.0.7", 10), Session("2", "ann", "10.0.0.8", 20),
                     Session("3", "ann", "10.0.0.8", 21), Session("4", "ann", "10.0.0.9", 30)};
  status.tcons = {Tcon("2", "home", {2026, 12, 26, 9, 0, 0, 0})};
  const ProcessStartLookup starts = [](std::int32_t pid, SambaTime& start) {
    if (pid == 21) start = {2026, 12, 26, 8, 0, 0, 0};  // before the other session's connect
    if (pid == 10) start = {2026, 12, 26, 10, 0, 0, 0};
    return pid == 21 || pid == 10;
  };
  const SambaStations chosen = ChooseSambaStations(
      status, {"ann", Address("10.0.0.7"), std::nullopt, std::nullopt}, starts, kNow);
  ASSERT_EQ(chosen.stations.size(), 3u);
  EXPECT_EQ(chosen.stations[0].session.address, Address("10.0.0.8"));
  EXPECT_EQ(chosen.stations[0].loginTime, (SambaTime{2026, 12, 26, 8, 0, 0, 0}));
  EXPECT_EQ(chosen.stations[0].description, "from 10.0.0.8: home");
  EXPECT_EQ(chosen.stations[0].sessions[0].pid, 21);
  EXPECT_EQ(chosen.stations[1].session.address, Address("10.0.0.7"));
  EXPECT_EQ(chosen.stations[1].description, "from 10.0.0.7");
  EXPECT_EQ(chosen.own, 1u);
  // A process whose start cannot be found: the time of the run.
  EXPECT_EQ(chosen.stations[2].session.address, Address("10.0.0.9"));
  EXPECT_EQ(chosen.stations[2].loginTime, kNow);
  EXPECT_EQ(chosen.stations[2].session.start, 1798286400);
}

TEST_F(SambaSessions, AddressesOfOneMachineInAnyFormAreOneStation) {
  SambaStatus status;
  status.sessions = {Session("1", "ann", "10.0.0.7", 10),
                     Session("2", "ann", "::ffff:10.0.0.7", 11), Session("3", "ann", "fd00::7", 12),
                     Session("4", "ann", "FD00:0::7", 13), Session("5", "ann", "fe80::7%eth0", 14)};
  // The transport address wins over remote_machine; either alone is enough.
  status.sessions.push_back(Session("6", "ann", "10.0.0.9", 15));
  status.sessions.back().remoteMachine = "10.0.0.7";
  status.sessions.push_back(Session("7", "ann", "10.0.0.9", 16));
  status.sessions.back().hostname = "unix:/x";
  status.sessions.back().remoteMachine = "10.0.0.7";
  // Neither: the session is no station's.
  status.sessions.push_back(Session("8", "ann", "10.0.0.9", 17));
  status.sessions.back().hostname = "ipv4:10.0.0.9";
  status.sessions.back().remoteMachine = "LAPTOP";
  const SambaStations chosen =
      ChooseSambaStations(status, {"ann", Address("10.0.0.7"), 11, std::nullopt}, kNoStarts, kNow);
  ASSERT_EQ(chosen.stations.size(), 4u);
  std::size_t sessions = 0;
  for (const SambaStation& station : chosen.stations) sessions += station.sessions.size();
  EXPECT_EQ(sessions, 7u);
  ASSERT_TRUE(chosen.own.has_value());
  const SambaStation& own = chosen.stations[*chosen.own];
  EXPECT_EQ(own.description, "from 10.0.0.7");
  EXPECT_EQ(own.sessions.size(), 3u);
}

TEST_F(SambaSessions, AStationIsAConnectionAsTheHostsOtherSessionsAre) {
  SambaStatus status;
  status.sessions = {Session("1", "ann", "10.0.0.7", 10),
                     Session("2", "ann", "2001:db8::aa:bb:cc:dd", 11)};
  const SambaStations chosen = ChooseSambaStations(
      status, {"ann", Address("10.0.0.7"), std::nullopt, std::nullopt}, kNoStarts, kNow);
  ASSERT_EQ(chosen.stations.size(), 2u);
  const server::Connection ipv4 = ConnectionOfSession(chosen.stations[0].session, 1, 1004);
  EXPECT_EQ(ipv4.network, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(ipv4.node, (std::array<std::uint8_t, 6>{}));
  EXPECT_EQ(ipv4.objectName, "ann");
  EXPECT_EQ(ipv4.loginTime, (std::array<std::uint8_t, 7>{26, 12, 26, 12, 0, 0, 6}));
  const server::Connection ipv6 = ConnectionOfSession(chosen.stations[1].session, 2, 1004);
  EXPECT_EQ(ipv6.network, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(ipv6.node, (std::array<std::uint8_t, 6>{0x00, 0xBB, 0x00, 0xCC, 0x00, 0xDD}));
}

TEST_F(SambaSessions, DescriptionsNameTheSharesThatFit) {
  const SambaAddress ipv4 = Address("10.0.0.7");
  const SambaAddress ipv6 = Address("2001:db8:1234:5678:9abc:def0:1234:5678");
  struct Case {
    const char* name;
    SambaAddress address;
    std::vector<std::string> shares;
    const char* description;
  } const cases[] = {
      {"no share", ipv4, {}, "from 10.0.0.7"},
      {"only IPC$", ipv4, {"IPC$", "ipc$"}, "from 10.0.0.7"},
      {"in order, each once",
       ipv4,
       {"projects", "home", "IPC$", "Home", "archive"},
       "from 10.0.0.7: archive, home, projects"},
      {"as many as fit",
       ipv4,
       {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd", "eeeeeeeeee"},
       "from 10.0.0.7: aaaaaaaaaa, bbbbbbbbbb, cccccccccc"},
      {"exactly 60", ipv4, {std::string(45, 'x')}, nullptr},
      {"one too many", ipv4, {std::string(46, 'x')}, "from 10.0.0.7"},
      {"control bytes and letters",
       ipv4,
       {"Donn\xC3\xA9"
        "es",
        "a\tb", "\xD0\xB4\xD0\xB0"},
       "from 10.0.0.7: a?b, Donn\x82"
       "es, ??"},
      // Fits by its characters in code page 437, though its UTF-8 has more than 60 bytes.
      {"counted in characters",
       ipv4,
       {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
       "from 10.0.0.7: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\x82\x82\x82\x82\x82"},
      {"a long IPv6 address", ipv6, {"home"}, "from 2001:db8:1234:5678:9abc:def0:1234:5678: home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string description = SambaStationDescription(c.address, c.shares);
    if (c.description != nullptr) {
      EXPECT_EQ(description, c.description);
    } else {
      EXPECT_EQ(description, "from 10.0.0.7: " + std::string(45, 'x'));
      EXPECT_EQ(description.size(), kMostDescriptionCharacters);
    }
    EXPECT_LE(description.size(), kMostDescriptionCharacters);
  }
}

// A valid address is also written back, which shows the form it was reduced to: mapped IPv4 as
// plain IPv4, IPv6 in short lower case, and no zone.
TEST(SambaValues, AddressesParseAsIPv4OrIPv6) {
  struct Case {
    const char* text;
    bool valid;
    const char* shown;
  } const cases[] = {
      {"10.0.0.7", true, "10.0.0.7"},
      {"::ffff:10.0.0.7", true, "10.0.0.7"},
      {"fd00::7", true, "fd00::7"},
      {"FD00:0:0::7", true, "fd00::7"},
      {"fe80::1%eth0", true, "fe80::1"},
      {"::1", true, "::1"},
      {"127.0.0.1", true, "127.0.0.1"},
      {"10.0.0", false, nullptr},
      {"10.0.0.256", false, nullptr},
      {"010.0.0.7", false, nullptr},
      {" 10.0.0.7", false, nullptr},
      {"10.0.0.7 ", false, nullptr},
      {"laptop", false, nullptr},
      {"[fd00::7]", false, nullptr},
      {"fd00::7:445:1:2:3:4:5:6", false, nullptr},
      {"0.0.0.0", false, nullptr},
      {"::", false, nullptr},
      {"", false, nullptr},
      {"1111:2222:3333:4444:5555:6666:7777:8888%abcdefghijklmnopq", false, nullptr},
      {"fe80::1%", false, nullptr},
      {"fe80::1%eth\x1B[2J", false, nullptr},
      {"fe80::1%eth 0", false, nullptr},
      {"fe80::1%\xC3\xA9", false, nullptr},
      {"fe80::1%3", true, "fe80::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SambaAddress address{};
    EXPECT_EQ(ParseSambaAddress(c.text, address), c.valid);
    // shown is null in the refused rows, so it may be read only here.
    if (c.valid) {
      EXPECT_EQ(SessionAddressText(address), c.shown);
    }
  }
}

// Only plain decimal digits from 1 to 2147483647, the largest 32-bit signed value, are accepted.
// One more is refused rather than wrapped, and signs, spaces and a hexadecimal prefix are refused
// too.
TEST(SambaValues, ProcessIdsAreNumbers) {
  struct Case {
    const char* text;
    bool valid;
    std::int32_t pid;
  } const cases[] = {
      {"1", true, 1},   {"4385", true, 4385},     {"2147483647", true, 2147483647},
      {"0", false, 0},  {"2147483648", false, 0}, {"-1", false, 0},
      {"+5", false, 0}, {"5 ", false, 0},         {"0x10", false, 0},
      {"", false, 0},   {"%d", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t pid = 0;
    EXPECT_EQ(ParseSambaPid(c.text, pid), c.valid);
    if (c.valid) {
      EXPECT_EQ(pid, c.pid);
    }
  }
}

// The limit counts bytes, not characters: 255 pass and 256 do not. In UTF-8 the C1 controls are C2
// 80 to C2 9F, so C2 85 and C2 9B are refused while C2 A0, just past them, is accepted.
TEST(SambaValues, UserNamesAreShortAndHoldNoControls) {
  struct Case {
    const char* name;
    // A std::string, as the row with a NUL gives its length of 4; a plain C string would end after
    // "an" and pass as a valid name.
    std::string user;
    bool valid;
  } const cases[] = {
      {"plain", "ann", true},
      {"with a domain", "KELVORAN\\ann", true},
      {"UTF-8", "j\xC3\xBCrgen", true},
      {"255 bytes", std::string(255, 'a'), true},
      {"256 bytes", std::string(256, 'a'), false},
      {"empty", "", false},
      {"a line end", "ann\n", false},
      {"an escape", "ann\x1B[2J", false},
      {"a DEL", "ann\x7F", false},
      {"a NUL", std::string("an\0n", 4), false},
      {"a C1 control in UTF-8",
       "ann\xC2\x9B"
       "31m",
       false},
      {"a next line in UTF-8", "ann\xC2\x85", false},
      {"a no-break space", "ann\xC2\xA0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidSambaUser(c.user), c.valid);
  }
}

}  // namespace
}  // namespace kelvoran::host
