// Tests of the reader of `smbstatus --json`: output captured from a real smbd with real
// clients (tests/samba/fixtures, made by tests/samba/capture_fixtures.sh) read into records,
// outputs of other shapes each one fault, and the times as smbstatus writes them.
#include "platform/host/sessions/samba_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvoran::host {
namespace {

// The tests hand whole JSON texts to ParseSambaStatus and check either the records it fills in or
// the single fault text it gives. Captured outputs come through Fixture, while texts built in
// place cover shapes a real server would hardly write. ParseSambaTime, which reads the time format
// of the tree connects, is also tested directly on a table of texts.
std::string Fixture(const std::string& name) {
  // A file that cannot be opened gives an empty string, which the parser refuses as "not JSON", so
  // a wrong fixture path shows up as that fault in the calling test.
  std::ifstream in(std::string(KELVORAN_SAMBA_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds a session by its id, or gives nullptr. The pointer leads into status.sessions, so it holds
// only while that vector is unchanged.
const SambaSession* SessionOf(const SambaStatus& status, const std::string& id) {
  const auto found = std::find_if(status.sessions.begin(), status.sessions.end(),
                                  [&](const SambaSession& s) { return s.sessionId == id; });
  return found == status.sessions.end() ? nullptr : &*found;
}

TEST(SambaJson, ReadsTheSessionsAndTreeConnectsOfARealServer) {
  SambaStatus status;
  std::string fault;
  ASSERT_TRUE(ParseSambaStatus(Fixture("three_machines.json"), status, fault)) << fault;
  EXPECT_EQ(status.smbConf, "/etc/samba/smb.conf");
  ASSERT_EQ(status.sessions.size(), 6u);
  ASSERT_EQ(status.tcons.size(), 6u);
  const auto ann = std::count_if(status.sessions.begin(), status.sessions.end(),
                                 [](const SambaSession& s) { return s.username == "ann"; });
  EXPECT_EQ(ann, 5);

  const SambaSession* ipv6 = SessionOf(status, "3736738691");
  ASSERT_NE(ipv6, nullptr);
  EXPECT_EQ(ipv6->username, "ann");
  EXPECT_EQ(ipv6->remoteMachine, "fd77::13");
  EXPECT_EQ(ipv6->hostname, "ipv6:fd77::13:44812");
  EXPECT_EQ(ipv6->pid, 4389);
  EXPECT_EQ(ipv6->vnn, kSambaNoClusterNode);
  EXPECT_EQ(ipv6->uid, 1003);
  EXPECT_EQ(ipv6->gid, 100);

  const auto tcon = std::find_if(status.tcons.begin(), status.tcons.end(),
                                 [](const SambaTcon& t) { return t.service == "IPC$"; });
  ASSERT_NE(tcon, status.tcons.end());
  EXPECT_EQ(tcon->machine, "10.77.0.12");
  // Its process is its session's.
  ASSERT_NE(SessionOf(status, tcon->sessionId), nullptr);
  EXPECT_EQ(tcon->pid, SessionOf(status, tcon->sessionId)->pid);
  EXPECT_EQ(tcon->vnn, kSambaNoClusterNode);
  // Taken in New York, where smbstatus wrote the offset +19:00: the wall-clock time is kept.
  const SambaTime expected{2026, 12, 25, 21, 29, 15, 161715};
  EXPECT_EQ(tcon->connectedAt, expected);
}

TEST(SambaJson, ReadsAServerWithNoClient) {
  SambaStatus status;
  status.sessions.resize(3);  // what was there before is replaced
  std::string fault;
  ASSERT_TRUE(ParseSambaStatus(Fixture("no_sessions.json"), status, fault)) << fault;
  EXPECT_TRUE(status.sessions.empty());
  EXPECT_TRUE(status.tcons.empty());
}

TEST(SambaJson, ReadsPastWhatItDoesNotUse) {
  // Unused parts may nest, but within the depth limit: the innermost array under "open_files" is
  // at level 7 (three objects, then four arrays). The process id is a bare number here and a
  // string in other tests; both forms are read.
  const std::string json =
      R"({"version": "9", "open_files": {"/x": {"opens": [[[[1]]]]}}, "extra": [1, 2],)"
      R"( "sessions": {"7": {"username": "a", "remote_machine": "10.0.0.7",)"
      R"( "hostname": "ipv4:10.0.0.7:1", "server_id": {"pid": 12, "unique_id": "1"},)"
      R"( "signing": {"cipher": "-"}}}, "tcons": {}})";
  SambaStatus status;
  std::string fault;
  ASSERT_TRUE(ParseSambaStatus(json, status, fault)) << fault;
  ASSERT_EQ(status.sessions.size(), 1u);
  EXPECT_EQ(status.sessions[0].sessionId, "7");  // the key, when the entry names no id
  EXPECT_EQ(status.sessions[0].pid, 12);
  EXPECT_FALSE(status.sessions[0].vnn.has_value());
  EXPECT_FALSE(status.sessions[0].uid.has_value());
  EXPECT_TRUE(status.smbConf.empty());
}

TEST(SambaJson, AnOutputOfAnotherShapeIsOneFault) {
  const std::string session =
      R"("username": "a", "remote_machine": "10.0.0.7", "hostname": "ipv4:10.0.0.7:1")";
  // Wraps the given fields as session "7" in an otherwise complete output, so a row can differ
  // from a good one in just the part it is about.
  auto with = [&](const std::string& sessionFields, const std::string& tcons = "{}") {
    return R"({"sessions": {"7": {)" + sessionFields + R"(}}, "tcons": )" + tcons + "}";
  };
  const std::string pid = R"(, "server_id": {"pid": "12"})";
  const std::string good = with(session + pid);
  // The outer object is level 1, so 20 arrays inside it reach level 21, past the limit of 16,
  // although "open_files" is otherwise skipped.
  const std::string deep = R"({"open_files": )" + std::string(20, '[') + std::string(20, ']') +
                           R"(, "sessions": {}, "tcons": {}})";
  // Some rows sit just past a limit: 2147483648 is one more than a signed 32-bit process id holds,
  // and 4294967296 one more than an unsigned 32-bit node number. Where a row lacks two things, the
  // order of checks shows: the numeric user also has no "server_id", yet the fault names
  // "username", and the tree connect without a share also has no time, yet "service" is named.
  struct Case {
    const char* name;
    // The "cut short" row drops the last three characters of the good text, "{}}", so it ends
    // right after the "tcons" key and its colon.
    std::string json;
    const char* fault;
  } const cases[] = {
      {"empty", "", "not JSON"},
      {"garbage", "smbstatus only works as root!", "not JSON"},
      {"cut short", good.substr(0, good.size() - 3), "not JSON"},
      {"two documents", good + good, "not JSON"},
      {"an array", "[]", "not a JSON object"},
      {"too deep", deep, "nested deeper than 16 levels"},
      {"no sessions", R"({"tcons": {}})", "no \"sessions\" object"},
      {"sessions an array", R"({"sessions": [], "tcons": {}})", "no \"sessions\" object"},
      {"no tcons", R"({"sessions": {}})", "no \"tcons\" object"},
      {"a session not an object", R"({"sessions": {"7": 1}, "tcons": {}})",
       "session 7: not an object"},
      {"no user", with(R"("remote_machine": "x", "hostname": "y")" + pid),
       "session 7: no \"username\" text"},
      {"a user that is a number", with(R"("username": 5, "remote_machine": "x", "hostname": "y")"),
       "session 7: no \"username\" text"},
      {"no server id", with(session), "session 7: no \"server_id\" object"},
      {"a process id of letters", with(session + R"(, "server_id": {"pid": "12a"})"),
       "session 7: no process id in \"server_id\""},
      {"process id 0", with(session + R"(, "server_id": {"pid": "0"})"),
       "session 7: no process id in \"server_id\""},
      {"a process id too big", with(session + R"(, "server_id": {"pid": "2147483648"})"),
       "session 7: no process id in \"server_id\""},
      {"a negative node", with(session + R"(, "server_id": {"pid": "1", "vnn": "-1"})"),
       "session 7: a \"vnn\" that is no node number"},
      {"a node too big", with(session + R"(, "server_id": {"pid": "1", "vnn": 4294967296})"),
       "session 7: a \"vnn\" that is no node number"},
      {"a user id of text", with(session + pid + R"(, "uid": "x")"),
       "session 7: a \"uid\" that is no number"},
      {"a fractional group id", with(session + pid + R"(, "gid": 1.5)"),
       "session 7: a \"gid\" that is no number"},
      {"a tree connect without a time",
       with(session + pid, R"({"9": {"service": "a", "session_id": "7", "machine": "x"}})"),
       "tree connect 9: no \"connected_at\" time"},
      {"a tree connect at a bad time",
       with(session + pid, R"({"9": {"service": "a", "session_id": "7", "machine": "x",)"
                           R"( "connected_at": "2026-02-30T00:00:00+00:00"}})"),
       "tree connect 9: no \"connected_at\" time"},
      {"a tree connect without a share",
       with(session + pid, R"({"9": {"session_id": "7", "machine": "x"}})"),
       "tree connect 9: no \"service\" text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SambaStatus status;
    std::string fault;
    EXPECT_FALSE(ParseSambaStatus(c.json, status, fault));
    EXPECT_EQ(fault, c.fault);
    // Holds for the tree connect faults too, where session 7 itself was well formed: a failed read
    // leaves no sessions behind for a caller to use by mistake.
    EXPECT_TRUE(status.sessions.empty());
  }
  // The unchanged good text must be read; otherwise rows built from it could fail for a reason
  // other than their own change.
  SambaStatus status;
  std::string fault;
  EXPECT_TRUE(ParseSambaStatus(good, status, fault)) << fault;
}

// Keys must be unique within one object, not across the output: "username" may recur in sessions 7
// and 8. A repeat is a fault even when both values are equal, as with session "7". Accepting one
// would mean choosing silently between, say, users ann and bob. Objects that are skipped are not
// checked for repeats.
TEST(SambaJson, AKeyGivenTwiceWhereItIsReadIsAFault) {
  const std::string session =
      R"("username": "ann", "remote_machine": "10.0.0.7", "hostname": "ipv4:10.0.0.7:1",)"
      R"( "server_id": {"pid": "12"})";
  struct Case {
    const char* name;
    std::string json;
    const char* fault;  ///< nullptr: read
  } const cases[] = {
      {"a user given twice",
       R"({"sessions": {"7": {)" + session + R"(, "username": "bob"}}, "tcons": {}})",
       "the key \"username\" given twice"},
      {"a session given twice",
       R"({"sessions": {"7": {)" + session + R"(}, "7": {)" + session + R"(}}, "tcons": {}})",
       "the key \"7\" given twice"},
      {"the sessions given twice",
       R"({"sessions": {"7": {)" + session + R"(}}, "tcons": {}, "sessions": {}})",
       "the key \"sessions\" given twice"},
      {"a process id given twice",
       R"({"sessions": {"7": {"username": "ann", "remote_machine": "10.0.0.7",)"
       R"( "hostname": "ipv4:10.0.0.7:1", "server_id": {"pid": "12", "pid": "13"}}},)"
       R"( "tcons": {}})",
       "the key \"pid\" given twice"},
      {"the same key in two sessions",
       R"({"sessions": {"7": {)" + session + R"(}, "8": {)" + session + R"(}}, "tcons": {}})",
       nullptr},
      {"a key twice in what is not read",
       R"({"sessions": {}, "tcons": {}, "open_files": {"1": {"a": 1, "a": 2}, "1": 3}})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SambaStatus status;
    std::string fault;
    EXPECT_EQ(ParseSambaStatus(c.json, status, fault), c.fault == nullptr);
    // The guard is needed because comparing a std::string with a null char pointer is undefined.
    if (c.fault != nullptr) {
      EXPECT_EQ(fault, c.fault);
    }
  }
}

// A fraction is cut, not rounded, to microseconds: .123456789 gives 123456, and .5 gives 500000.
// The offset does not shift the time but must be there and well formed, as Z, +hh:mm or +hhmm.
// Second 60 is accepted, hour 24 is not, and days are checked against the month and leap year.
TEST(SambaJson, TimesKeepTheirWallClockAndIgnoreTheOffset) {
  struct Case {
    const char* text;
    bool valid;
    SambaTime time;
  } const cases[] = {
      {"2026-12-26T00:59:41.785066+00:00", true, {2026, 12, 26, 0, 59, 41, 785066}},
      {"2026-12-25T19:59:41.785066+19:00", true, {2026, 12, 25, 19, 59, 41, 785066}},
      {"2026-06-01T08:00:00-04:00", true, {2026, 6, 1, 8, 0, 0, 0}},
      {"2026-06-01T08:00:00.5Z", true, {2026, 6, 1, 8, 0, 0, 500000}},
      {"2026-06-01T08:00:00.123456789+0530", true, {2026, 6, 1, 8, 0, 0, 123456}},
      {"2024-02-29T23:59:60+00:00", true, {2024, 2, 29, 23, 59, 60, 0}},
      {"2023-02-29T00:00:00+00:00", false, {}},
      {"2026-13-01T00:00:00+00:00", false, {}},
      {"2026-04-31T00:00:00+00:00", false, {}},
      {"2026-06-01T24:00:00+00:00", false, {}},
      {"2026-06-01 08:00:00+00:00", false, {}},
      {"2026-06-01T08:00:00", false, {}},
      {"2026-06-01T08:00:00.+00:00", false, {}},
      {"2026-06-01T08:00:00+00:00 ", false, {}},
      {"2026-06-01T08:00:00+0:00", false, {}},
      {"2026-6-01T08:00:00+00:00", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with every field at 1, so a field the parser fails to write shows up, such as the
    // microseconds that must become 0 when the text has no fraction.
    SambaTime time{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ParseSambaTime(c.text, time), c.valid);
    // After a refused text the contents of time are left unchecked, so callers should not rely on
    // them.
    if (c.valid) {
      EXPECT_EQ(time, c.time);
    }
  }
}

TEST(SambaJson, EachRunsTablesAloneAndEveryEntryOfALargeOutput) {
  // smbstatus -p writes the sessions alone, -S the tree connects alone.
  const std::string sessions =
      R"({"sessions": {"7": {"username": "ann", "remote_machine": "x",)"
      R"( "hostname": "y", "server_id": {"pid": "12"},)"
      R"( "signing": {"cipher": "-", "degree": "none"},)"
      R"( "encryption": {"cipher": "AES-128-CCM", "degree": "partial"}}}})";
  const std::string tcons = R"({"tcons": {"9": {"service": "home", "session_id": "7",)"
                            R"( "machine": "x", "connected_at": "2027-01-04T09:05:41+00:00"}}})";
  SambaStatus status;
  std::string fault;
  ASSERT_TRUE(ParseSambaStatus(sessions, status, fault, SambaTables::kSessions)) << fault;
  EXPECT_EQ(status.sessions.at(0).signingDegree, "none");
  EXPECT_EQ(status.sessions.at(0).encryptionDegree, "partial");
  EXPECT_FALSE(ParseSambaStatus(sessions, status, fault, SambaTables::kTcons));
  EXPECT_EQ(fault, "no \"tcons\" object");
  ASSERT_TRUE(ParseSambaStatus(tcons, status, fault, SambaTables::kTcons)) << fault;
  EXPECT_EQ(status.tcons.at(0).service, "home");
  EXPECT_FALSE(ParseSambaStatus(tcons, status, fault, SambaTables::kBoth));
  EXPECT_EQ(fault, "no \"sessions\" object");

  // 10,000 sessions, every one kept, and the open files read past.
  std::string large = R"({"sessions": {)";
  for (int i = 1; i <= 10000; ++i) {
    if (i != 1) large += ", ";
    large += "\"" + std::to_string(i) + R"(": {"username": "u)" + std::to_string(i) +
             R"(", "remote_machine": "10.0.0.1", "hostname": "ipv4:10.0.0.1:1",)"
             R"( "server_id": {"pid": ")" +
             std::to_string(i) + R"("}})";
  }
  large += R"(}, "tcons": {}, "open_files": {"1": {"x": [1, 2, {"y": "z"}]}}})";
  ASSERT_TRUE(ParseSambaStatus(large, status, fault)) << fault;
  ASSERT_EQ(status.sessions.size(), 10000u);
  EXPECT_EQ(status.sessions.back().username, "u10000");
  EXPECT_EQ(status.sessions.back().pid, 10000);
  // The reading has a time bound of its own: none left is a fault, not a partial answer.
  EXPECT_FALSE(ParseSambaStatus(large, status, fault, SambaTables::kBoth, 0));
  EXPECT_EQ(fault, "not read within 0 ms");
}

}  // namespace
}  // namespace kelvoran::host
