// Tests of the Samba source as a whole: smbstatus stands in as a function that gives the output
// of a real server (tests/samba/fixtures) or a failure, and the load fills the server: the
// user's stations as connections, the station file that describes them, the workstation, the
// line that says what was looked for, the failure lines, smbstatus's own lines passed on, and
// the test whether smbd runs asked only when the answer needs it.
#include "platform/host/sessions/samba_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "host/local_zone.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/sessions.h"

namespace kelvoran::host {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KELVORAN_SAMBA_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SambaLoad : public ::testing::Test {
 protected:
  /// A source whose smbstatus gives `run` (the fixture's output when it holds none), and
  /// whose smbd check answers `smbdRuns` and counts its calls.
  SessionSource Source(SmbstatusRun run, bool smbdRuns = true) {
    SessionSource source;
    source.kind = SessionKind::kSamba;
    source.samba.choice.user = "ann";
    source.samba.choice.station = "10.77.0.11";
    source.samba.asRoot = true;
    source.samba.now = {2026, 12, 26, 12, 0, 0, 0};
    source.samba.runSmbstatus = [this, run](const SmbstatusCommand& command) {
      commands_.push_back(command);
      // The text listing of every session, from the same server as the JSON fixtures.
      if (command.listing == SmbstatusListing::kSessionsText &&
          run.failure == SmbstatusFailure::kNone) {
        SmbstatusRun text = run;
        text.output = run.output.find("\"4385\"") != std::string::npos
                          ? Fixture("three_machines.txt")
                          : std::string();
        return text;
      }
      return run;
    };
    source.samba.smbdRuns = [this, smbdRuns](const std::string& configuration) {
      asked_.push_back(configuration);
      return smbdRuns;
    };
    source.samba.processStart = [](std::int32_t, SambaTime&) { return false; };
    source.samba.userName = [](std::uint32_t uid) {
      return uid == 1003 ? std::string("ann") : uid == 1004 ? std::string("bob") : std::string();
    };
    source.findUser = [](const std::string&, std::uint32_t&) { return false; };
    return source;
  }
  static SmbstatusRun Answer(const std::string& fixture) {
    SmbstatusRun run;
    run.output = Fixture(fixture);
    return run;
  }

  std::vector<SmbstatusCommand> commands_;
  std::vector<std::string> asked_;

 private:
  testing::LocalZone zone_{"UTC"};
};

TEST_F(SambaLoad, TheUsersStationsBecomeTheServersConnections) {
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.choice.smbConf = "/srv/smb.conf";
  source.samba.choice.smbstatus = "/opt/smbstatus";
  source.samba.tz = "America/New_York";
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);

  // The user's sessions and tree connects, each asked of smbstatus alone.
  ASSERT_EQ(commands_.size(), 2u);
  EXPECT_EQ(commands_[0].listing, SmbstatusListing::kSessions);
  EXPECT_EQ(commands_[1].listing, SmbstatusListing::kTcons);
  EXPECT_EQ(commands_[0].user, "ann");
  EXPECT_EQ(commands_[1].user, "ann");
  EXPECT_EQ(commands_[0].program, "/opt/smbstatus");
  EXPECT_EQ(commands_[0].smbConf, "/srv/smb.conf");
  EXPECT_EQ(commands_[0].tz, "America/New_York");
  EXPECT_TRUE(asked_.empty());  // a session is the workstation's: smbd runs
  EXPECT_TRUE(loaded.failure.empty());
  EXPECT_TRUE(loaded.notLoggedIn.empty());
  EXPECT_TRUE(loaded.notes.empty());

  ASSERT_EQ(server.connections.size(), 3u);
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 2);
  for (const server::Connection& connection : server.connections) {
    EXPECT_EQ(connection.objectName, "ann");
    EXPECT_EQ(connection.objectId, 1004u);  // the sessions' user id plus one
  }
  EXPECT_EQ(loaded.descriptionFile,
            "0A4D000C  000000000000 from 10.77.0.12: home\r\n"
            "0A4D000B  000000000000 from 10.77.0.11: home, projects\r\n"
            "00000000  000000000013 from fd77::13: projects\r\n");
  EXPECT_EQ(SambaSeen(loaded.seen).sessionCount, 6u);
  ASSERT_EQ(SambaSeen(loaded.seen).stations.size(), 3u);
  EXPECT_EQ(SambaSeen(loaded.seen).stations[1].sessions.size(), 2u);
  EXPECT_EQ(SambaSeen(loaded.seen).stations[1].sessions[0].vnn, kSambaNoClusterNode);
}

// Samba's login names are written in code page 437 as the host's other sources' are: the user
// (compared without ASCII case, so "HåKON" is "håkon") sees the stations of that name as one
// object name greeted by its own letters, never those of a name that differs beyond ASCII or
// that the code page writes alike; the server keeps the name as smbstatus gave it, and the
// shares keep their letters.
TEST_F(SambaLoad, ATreeConnectWithoutAUserNameFindsTheSessionsUser) {
  // No --user: every session is listed once as text, and the session's user id names its user.
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.choice.user.reset();
  source.samba.choice.smbdPid = 4385;
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
  const std::vector<SmbstatusCommand>& runs = SambaSeen(loaded.seen).runs;
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].listing, SmbstatusListing::kSessionsText);
  EXPECT_FALSE(runs[0].user.has_value());
  ASSERT_TRUE(SambaSeen(loaded.seen).ownSession.has_value());
  EXPECT_EQ(SambaSeen(loaded.seen).ownSession->username, "ann");
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
}

TEST_F(SambaLoad, OfAConnectionWithSeveralUsersSessionsTheNamedUsersIsTheWorkstations) {
  // One connection (process 4385 from 10.77.0.11) holds bob's session and then ann's; the name
  // the client gave lists none (as o_brien does), so every session is listed as text.
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.choice.user = "o_brien";
  source.samba.choice.smbdPid = 4385;
  source.samba.userId = [](std::string_view name) -> std::optional<std::uint32_t> {
    if (name == "o_brien") return 1003;
    return std::nullopt;
  };
  source.samba.processStart = [](std::int32_t, SambaTime& began) {
    began = {2026, 12, 26, 9, 0, 0, 0};
    return true;
  };
  const std::string text =
      "PID     Username     Group        Machine                                   Protocol "
      "Version  Encryption           Signing              \n"
      "4385    1004         100          10.77.0.11 (ipv4:10.77.0.11:46554)        SMB3_11      "
      "     -                    partial(AES-128-GMAC)\n"
      "4385    1003         100          10.77.0.11 (ipv4:10.77.0.11:46554)        SMB3_11      "
      "     -                    partial(AES-128-GMAC)\n";
  source.samba.runSmbstatus = [this, text](const SmbstatusCommand& command) {
    commands_.push_back(command);
    SmbstatusRun run;
    if (command.listing == SmbstatusListing::kSessionsText && !command.user) run.output = text;
    return run;
  };
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
  ASSERT_TRUE(SambaSeen(loaded.seen).ownSession.has_value());
  EXPECT_EQ(SambaSeen(loaded.seen).ownSession->uid, 1003);
  EXPECT_EQ(SambaSeen(loaded.seen).ownSession->username, "ann");
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
}

TEST_F(SambaLoad, LoginNamesAreTheUsersOwnAndStayApart) {
  const std::string yuri = "\xD1\x8E\xD1\x80\xD0\xB8\xD0\xB9";
  struct Case {
    const char* user;
    const char* station;
    std::size_t connections;
    std::string objectName;
    std::string loginName;
  } const cases[] = {
      {"h\xC3\xA5kon", "10.77.0.11", 3, "h\x86kon", "h\xC3\xA5kon"},
      {"H\xC3\xA5KON", "10.77.0.12", 3, "h\x86kon", "h\xC3\xA5kon"},
      {"H\xC3\x85KON", "10.77.0.13", 1, "H\x8FKON", "H\xC3\x85KON"},
      {yuri.c_str(), "10.77.0.14", 3, ObjectNameOfLogin(yuri), yuri},
      {"\xD1\x84\xD1\x87\xD0\xB8\xD0\xB9", "10.77.0.15", 1,
       ObjectNameOfLogin("\xD1\x84\xD1\x87\xD0\xB8\xD0\xB9"), "\xD1\x84\xD1\x87\xD0\xB8\xD0\xB9"},
  };
  std::set<std::string> objectNames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    SessionSource source = Source(Answer("utf8_names.json"));
    source.samba.choice.user = c.user;
    source.samba.choice.station = c.station;
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(source, server);
    EXPECT_TRUE(loaded.notLoggedIn.empty()) << loaded.notLoggedIn;
    ASSERT_EQ(server.connections.size(), c.connections);
    for (const server::Connection& connection : server.connections) {
      EXPECT_EQ(connection.objectName, c.objectName);
      EXPECT_EQ(connection.loginName, c.loginName);
    }
    objectNames.insert(c.objectName);
  }
  EXPECT_EQ(objectNames.size(), 4u);  // håkon, HÅKON, юрий, фчий

  SessionSource source = Source(Answer("utf8_names.json"));
  source.samba.choice.user = "h\xC3\xA5kon";
  server::FileServer server;
  EXPECT_EQ(LoadSessions(source, server).descriptionFile,
            "0A4D000B  000000000000 from 10.77.0.11: home\r\n"
            "0A4D000C  000000000000 from 10.77.0.12: Donn\x82"
            "es\r\n"
            "0A4D0011  000000000000 from 10.77.0.17: home\r\n");
}

TEST_F(SambaLoad, NoSessionOfTheWorkstationSaysWhatWasLookedFor) {
  struct Case {
    const char* name;
    const char* fixture;
    std::optional<std::int32_t> pid;
    bool smbdRuns;
    std::size_t asked;
    std::string notLoggedIn;
    std::string failure;
  } const cases[] = {
      {"another process", "three_machines.json", 4386, true, 0,
       "kelvoran: smbstatus lists no session of ann from 10.77.0.11 in smbd process 4386", ""},
      {"no sessions, smbd runs", "no_sessions.json", std::nullopt, true, 1,
       "kelvoran: smbstatus lists no session of ann from 10.77.0.11", ""},
      {"no sessions, no smbd", "no_sessions.json", std::nullopt, false, 1, "",
       "kelvoran: no smbd runs for the Samba configuration /etc/samba/smb.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked_.clear();
    SessionSource source = Source(Answer(c.fixture), c.smbdRuns);
    source.samba.choice.smbdPid = c.pid;
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(source, server);
    EXPECT_EQ(asked_.size(), c.asked);
    if (c.asked != 0) {
      EXPECT_EQ(asked_[0], "/etc/samba/smb.conf");  // as smbstatus named it
    }
    EXPECT_EQ(loaded.notLoggedIn, c.notLoggedIn);
    EXPECT_EQ(loaded.failure, c.failure);
    EXPECT_EQ(server.state, server::ShellState::kLoggedOut);
    EXPECT_EQ(server.ownConnection, 0);
  }
  // A lock folder without a locking database: no smbd has run there, and none is looked for.
  asked_.clear();
  SmbstatusRun never = Answer("no_sessions.json");
  never.lockDatabaseMissing = true;
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(Source(never), server);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(loaded.failure,
            "kelvoran: no smbd runs for the Samba configuration /etc/samba/smb.conf");
}

TEST_F(SambaLoad, AFailureIsItsLineAndSmbstatussOwnLinesArePassedOn) {
  SmbstatusRun failed;
  failed.failure = SmbstatusFailure::kFailed;
  failed.exitStatus = 2;
  // Each line passed on is escaped and cut to its first 200 characters, between characters.
  const std::string longLine = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";
  failed.otherErrorLines = {"first", "second\x1B[2J", longLine, std::string(200, 'y')};
  failed.moreErrorLines = 3;
  server::FileServer server;
  LoadedSessions loaded = LoadSessions(Source(failed), server);
  EXPECT_EQ(loaded.failure, "kelvoran: /usr/bin/smbstatus ended with status 2");
  EXPECT_EQ(loaded.notes, (std::vector<std::string>{
                              "kelvoran: smbstatus: first", "kelvoran: smbstatus: second\\x1B[2J",
                              "kelvoran: smbstatus: " + std::string(199, 'x') + "\xC3\xA9...",
                              "kelvoran: smbstatus: " + std::string(200, 'y'),
                              "kelvoran: smbstatus: (3 more lines)"}));
  EXPECT_TRUE(server.connections.empty());
  EXPECT_TRUE(asked_.empty());

  SmbstatusRun shapeless;
  shapeless.output = R"({"sessions": {}})";
  loaded = LoadSessions(Source(shapeless), server);
  EXPECT_EQ(loaded.failure,
            "kelvoran: the output of /usr/bin/smbstatus is not JSON of the expected shape (no "
            "\"tcons\" object)");
  EXPECT_FALSE(SambaSeen(loaded.seen).answered);
}

TEST_F(SambaLoad, TheCheckSeesEveryUser) {
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.everyUser = true;
  source.samba.choice.user.reset();
  source.samba.choice.station.reset();
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty());
  EXPECT_TRUE(loaded.notLoggedIn.empty());
  EXPECT_EQ(SambaSeen(loaded.seen).smbdRuns, true);
  ASSERT_EQ(SambaSeen(loaded.seen).users.size(), 2u);
  EXPECT_EQ(SambaSeen(loaded.seen).users[0].user, "ann");
  EXPECT_EQ(SambaSeen(loaded.seen).users[0].addresses.size(), 3u);
  EXPECT_EQ(SambaSeen(loaded.seen).users[1].user, "bob");
  ASSERT_EQ(server.connections.size(), 4u);  // ann's three stations and bob's one
  EXPECT_EQ(server.connections[3].objectName, "bob");
  EXPECT_EQ(server.ownConnection, 0);

  // With the workstation named, it is found among them.
  source.samba.choice.user = "bob";
  source.samba.choice.station = "10.77.0.12";
  LoadSessions(source, server);
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 4);
}

TEST_F(SambaLoad, AtATreeConnectTheSessionOfTheProcessNamesTheUser) {
  // --user names o_brien, as Samba writes o'brien, which is no account: the session of process
  // 4385 from 10.77.0.11 is found in the text listing, and its user's (id 1003, ann's)
  // sessions are then asked for by that account's name.
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.choice.user = "o_brien";
  source.samba.choice.smbdPid = 4385;
  source.samba.userId = [](std::string_view name) -> std::optional<std::uint32_t> {
    if (name == "bob") return 1004;
    return std::nullopt;
  };
  source.samba.userName = [](std::uint32_t uid) {
    return uid == 1003 ? std::string("ann") : std::string();
  };
  // smbstatus --user lists only the sessions of that account's id: none of ann's for others.
  const SmbstatusRunner all = source.samba.runSmbstatus;
  source.samba.runSmbstatus = [all](const SmbstatusCommand& command) {
    if (command.user && *command.user != "ann") return Answer("no_sessions.json");
    return all(command);
  };
  server::FileServer server;
  const LoadedSessions loaded = LoadSessions(source, server);
  EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
  // The processes' starts are not known here, so the stations' times come from the tree
  // connects: ann's are then read as JSON.
  const std::vector<SmbstatusCommand>& runs = SambaSeen(loaded.seen).runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].listing, SmbstatusListing::kSessionsText);
  EXPECT_EQ(runs[0].user, "o_brien");
  EXPECT_EQ(runs[1].listing, SmbstatusListing::kSessionsText);
  EXPECT_FALSE(runs[1].user.has_value());
  EXPECT_EQ(runs[2].listing, SmbstatusListing::kTcons);
  EXPECT_EQ(runs[2].user, "ann");
  ASSERT_TRUE(SambaSeen(loaded.seen).ownSession.has_value());
  EXPECT_EQ(SambaSeen(loaded.seen).ownSession->username, "ann");
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);

  // --user checks the session: a name of another account than the session's is no session of
  // it, and its user's sessions are not asked for.
  source.samba.choice.user = "bob";
  const LoadedSessions other = LoadSessions(source, server);
  EXPECT_EQ(other.notLoggedIn,
            "kelvoran: smbstatus lists no session of bob from 10.77.0.11 in smbd process 4385");
  EXPECT_EQ(SambaSeen(other.seen).runs.size(), 2u);
}

TEST_F(SambaLoad, AGuestsSessionIsNobodysAndAlwaysItsOwnStationAlone) {
  // The session of process 4390 is keyless and carries the guest account's id.
  std::string json = Fixture("three_machines.json");
  const std::string signing = R"("uid": 1004, "gid": 100, "username": "bob")";
  json.replace(json.find(signing), signing.size(),
               R"("uid": 65534, "gid": 65534, "username": "nobody")");
  const std::string keyed =
      R"("signing": {"cipher": "AES-128-GMAC", "degree": "partial"}}, "3740513591")";
  json.replace(json.find(keyed), keyed.size(),
               R"("signing": {"cipher": "-", "degree": "none"}}, "3740513591")");
  // And so in the text listing, which a tree connect reads first.
  std::string text = Fixture("three_machines.txt");
  const std::string row = "4390    1004         100   ";
  text.replace(text.find(row), row.size(), "4390    65534        65534 ");
  const std::string rowKey = "SMB3_11           -                    partial(AES-128-GMAC)\n4386";
  text.replace(text.find(rowKey), rowKey.size(),
               "SMB3_00           -                    -                    \n4386");
  SmbstatusRun run;
  run.output = json;
  const auto guestSource = [this, run, text] {
    SessionSource source = Source(run);
    source.samba.runSmbstatus = [this, run, text](const SmbstatusCommand& command) {
      commands_.push_back(command);
      SmbstatusRun answer = run;
      if (command.listing == SmbstatusListing::kSessionsText) answer.output = text;
      return answer;
    };
    source.samba.choice.user = "nobody";
    source.samba.choice.station = "10.77.0.12";
    source.samba.choice.smbdPid = 4390;
    source.samba.userName = [](std::uint32_t uid) {
      return uid == 65534 ? std::string("nobody") : std::string();
    };
    return source;
  };
  int asked = 0;
  for (const std::int64_t guestUid : {65534, 65533}) {
    SCOPED_TRACE(guestUid);
    SessionSource source = guestSource();
    source.samba.guestUid = [&asked, guestUid](const std::string&, std::int64_t& uid,
                                               std::string&) {
      ++asked;
      uid = guestUid;
      return true;
    };
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(source, server);
    EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
    EXPECT_EQ(SambaSeen(loaded.seen).guest, guestUid == 65534);
    EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
    EXPECT_EQ(SambaSeen(loaded.seen).stations.size(), 1u);
    if (guestUid == 65534) {
      // The guest account's name lists every guest's session: only as text, and nothing more
      // is asked for a guest.
      ASSERT_EQ(SambaSeen(loaded.seen).runs.size(), 1u);
      EXPECT_EQ(SambaSeen(loaded.seen).runs[0].listing, SmbstatusListing::kSessionsText);
      EXPECT_EQ(SambaSeen(loaded.seen).runs[0].user, "nobody");
    }
  }
  EXPECT_EQ(asked, 2);  // once a run
  // The guest account that cannot be told fails the run.
  SessionSource source = guestSource();
  source.samba.guestUid = [](const std::string&, std::int64_t&, std::string& failure) {
    failure = "kelvoran: /usr/bin/testparm does not tell Samba's guest account";
    return false;
  };
  server::FileServer server;
  EXPECT_EQ(LoadSessions(source, server).failure,
            "kelvoran: /usr/bin/testparm does not tell Samba's guest account");
}

TEST_F(SambaLoad, AtATreeConnectOnlyTheStationsThatCameBeforeCount) {
  // ann at 10.77.0.11 (process 4385), 10.77.0.12 (4386, 4388) and fd77::13 (4389): the
  // processes started in this order of ids but for 4389, which started first.
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.processStart = [](std::int32_t pid, SambaTime& start) {
    start = {2026, 12, 25, 9, 0, pid == 4389 ? 0 : pid - 4380, 0};
    return true;
  };
  struct Case {
    const char* station;
    std::int32_t pid;
    std::size_t stations;  ///< the workstation's included
    std::size_t later;
    const char* firstDescription;
  } const cases[] = {
      // fd77::13 came before it, 10.77.0.12 after
      {"10.77.0.11", 4385, 2, 1, "from 10.77.0.11: home, projects"},
      {"10.77.0.12", 4386, 3, 0, "from 10.77.0.12: home"},
      {"fd77::13", 4389, 1, 2, "from fd77::13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    source.samba.choice.station = c.station;
    source.samba.choice.smbdPid = c.pid;
    server::FileServer server;
    const LoadedSessions loaded = LoadSessions(source, server);
    ASSERT_EQ(SambaSeen(loaded.seen).stations.size(), c.stations);
    EXPECT_EQ(SambaSeen(loaded.seen).laterStations, c.later);
    EXPECT_EQ(SambaSeen(loaded.seen).stations[0].description, c.firstDescription);
    // The sessions' text alone admits the first machine; a refusal reads the user's tree
    // connects too, each found with its session by its process, which name the other
    // stations' shares and login times.
    const std::vector<SmbstatusCommand>& runs = SambaSeen(loaded.seen).runs;
    ASSERT_EQ(runs.size(), c.stations == 1 ? 1u : 2u);
    EXPECT_EQ(runs[0].listing, SmbstatusListing::kSessionsText);
    EXPECT_EQ(runs[0].user, "ann");
    if (runs.size() == 2) {
      EXPECT_EQ(runs[1].listing, SmbstatusListing::kTcons);
    }
  }
  // A start that cannot be read makes the tree connects count: they are read.
  source.samba.processStart = [](std::int32_t pid, SambaTime& start) {
    start = {2026, 12, 25, 9, 0, pid - 4380, 0};
    return pid != 4386;
  };
  source.samba.choice.station = "fd77::13";
  source.samba.choice.smbdPid = 4389;
  {
    server::FileServer server;
    EXPECT_EQ(SambaSeen(LoadSessions(source, server).seen).runs.size(), 2u);
  }
  // A run by hand lists every other machine.
  source.samba.choice.smbdPid.reset();
  server::FileServer server;
  EXPECT_EQ(SambaSeen(LoadSessions(source, server).seen).stations.size(), 3u);
}

TEST_F(SambaLoad, TheOverviewHasEveryUsersStationsOrOneFailure) {
  HostConfig config;
  config.sessions.use = true;
  config.sessions.from = SessionsFrom::kSamba;
  // No workstation is named: the overview needs none.
  SessionSource source = Source(Answer("three_machines.json"));
  source.samba.choice.user.reset();
  source.samba.choice.station.reset();
  EveryStationReading reading;
  const std::vector<UserStation> stations = ReadEveryHostStation(config, reading, &source.samba);
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.sessions, 6u);
  std::vector<std::string> seen;
  for (const UserStation& station : stations)
    seen.push_back(station.user + " " + station.description);
  // Each user's stations as the user's own report has them, oldest first.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "ann from 10.77.0.12: home", "ann from 10.77.0.11: home, projects",
                      "ann from fd77::13: projects", "bob from 10.77.0.12: home"}));

  SmbstatusRun failed;
  failed.failure = SmbstatusFailure::kFailed;
  failed.exitStatus = 1;
  SessionSource failing = Source(failed);
  EveryStationReading unread;
  EXPECT_TRUE(ReadEveryHostStation(config, unread, &failing.samba).empty());
  EXPECT_NE(unread.failure.find("kelvoran: "), std::string::npos);
}

}  // namespace
}  // namespace kelvoran::host
