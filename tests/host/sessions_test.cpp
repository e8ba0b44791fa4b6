// Tests of the host's login sessions as the file server: utmp fixture files written here as
// glibc's records, read back into a FileServer with injected process and user checks, so
// that nothing depends on the machine's own utmp, users, terminal or clock; the descriptions
// of the sessions' addresses and the line that says why none is the workstation's; the choice
// between logind and utmp on fake run-time folders; the names of terminal devices.
#include "platform/host/sessions/sessions.h"

#include "platform/host/sessions/machine_stations.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utmpx.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/local_zone.h"
#include "host/temp_folder.h"
#include "platform/host/services/host_text.h"
#include "platform/host/sessions/every_station.h"
#include "platform/host/sessions/user_database.h"
#include "platform/host/site/site_file.h"
#include "platform/server/bindery_name.h"

namespace kelvoran::host {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;
using Bytes6 = std::array<std::uint8_t, 6>;
using Bytes7 = std::array<std::uint8_t, 7>;

// The one pid that the tests' process checks report as dead; the other pids used in fixtures count
// as live. Since both checks compare with this constant and ask the kernel nothing, it makes no
// difference whether the machine really has such a process.
constexpr std::int32_t kGonePid = 999999;
/// 22 March 1993 08:01:15 UTC, a Monday.
constexpr std::int32_t kMondayMorning = 732787275;
/// 20 March 1993 12:00:00 UTC, a Saturday.
constexpr std::int32_t kSaturdayNoon = 732628800;
/// 21 March 1993 23:59:30 UTC, a Sunday.
constexpr std::int32_t kSundayNight = 732758370;

/// The clock the server holds before the sessions are loaded, which they leave alone.
constexpr Bytes7 kClock = {93, 3, 22, 10, 15, 0, 1};

/// One record of a fixture file.
struct Entry {
  // The defaults together make a record that the loader keeps: a user process with a positive pid,
  // a live one for the injected check, and a nonempty user. A test changes just the field it is
  // about, so a record that is left out can be blamed on that change.
  short type = USER_PROCESS;
  std::int32_t pid = 100;
  std::string line;
  std::string user = "joe";
  std::int32_t seconds = kMondayMorning;
  std::string address;  ///< numeric IPv4 or IPv6 host; empty for a local session
  std::string host;     ///< the ut_host text

  // This setter and those below give back the entry itself, so calls chain on the temporary that
  // Login() returns. The entry is copied into the vector within the same full expression; a
  // reference kept from such a chain would dangle after it.
  Entry& Type(short value) {
    type = value;
    return *this;
  }
  Entry& Pid(std::int32_t value) {
    pid = value;
    return *this;
  }
  Entry& User(std::string value) {
    user = std::move(value);
    return *this;
  }
  Entry& At(std::int32_t value) {
    seconds = value;
    return *this;
  }
  Entry& From(std::string value) {
    address = std::move(value);
    return *this;
  }
  Entry& Host(std::string value) {
    host = std::move(value);
    return *this;
  }
};

/// A login of joe on a terminal, by a live process, on Monday morning.
Entry Login(std::string line) {
  Entry entry;
  entry.line = std::move(line);
  return entry;
}

std::array<std::uint8_t, 16> AddressBytes(const std::string& text) {
  std::array<std::uint8_t, 16> bytes{};
  if (text.empty()) return bytes;
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return bytes;
  EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), bytes.data()), 1) << text;
  return bytes;
}

/// Copies text into a fixed field without a terminating NUL when it fills the field.
template <std::size_t Width>
void PutField(char (&field)[Width], const std::string& text) {
  // Zeros the whole field first, so that a short text is followed by NULs up to the field's end. A
  // text of Width bytes or more is cut to Width and leaves no NUL, which is the form the
  // full-length test needs. Width is deduced from the array, so a plain pointer does not compile
  // here.
  std::memset(field, 0, Width);
  std::memcpy(field, text.data(), std::min(text.size(), Width));
}

// Builds one record from an entry. Value initialization clears the fields that are not set below,
// so a fixture's bytes depend on the entry and its index alone.
utmpx Record(const Entry& entry, int index) {
  utmpx record{};
  record.ut_type = entry.type;
  record.ut_pid = entry.pid;
  PutField(record.ut_line, entry.line);
  // The id field is four bytes wide, so running numbers up to 9999 fit; the largest fixture has
  // 300 records.
  PutField(record.ut_id, std::to_string(index));
  PutField(record.ut_user, entry.user);
  PutField(record.ut_host, entry.host);
  record.ut_tv.tv_sec = entry.seconds;
  const auto address = AddressBytes(entry.address);
  // Copied as bytes, not assigned as integers: the field is four 32-bit words in network order,
  // and inet_pton already wrote that order whatever the machine's own is.
  std::memcpy(record.ut_addr_v6, address.data(), address.size());
  return record;
}

// The expected seven bytes of a time: year, month, day, hour, minute, second, weekday, with Sunday
// as 0. The year byte comes from server::TwoDigitYear, so expectations made here follow that
// function; the ServerTimeBytes test also has rows with the year byte written out, such as 0 for
// 2000.
Bytes7 TimeBytes(int year, int month, int day, int hour, int minute, int second, int weekday) {
  return {server::TwoDigitYear(year),        static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day),    static_cast<std::uint8_t>(hour),
          static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second),
          static_cast<std::uint8_t>(weekday)};
}

// The node expected of a local session: the first six bytes of the terminal's name, padded with
// zeros. "pts/1" gives 70 74 73 2F 31 00, while "pts/123" is cut to "pts/12" and so has the same
// node as that terminal.
Bytes6 NodeOf(const std::string& text) {
  Bytes6 node{};
  std::memcpy(node.data(), text.data(), std::min(text.size(), node.size()));
  return node;
}

// GoogleTest makes a new fixture object for each test, so each one starts in an empty folder of
// its own and in the zone UTC0. Paths from PathOf() are good only inside the test that asked for
// them, since TearDown removes the folder.
class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvoran-sessions-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the pattern is a writable array
    // and not a literal. A fatal failure here keeps the test's body from running with an empty
    // folder_.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // TearDown runs even after SetUp has failed, with folder_ still empty; removing an empty path
    // does nothing. The error_code form keeps a removal problem from throwing out of the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Changes the zone within a test, so that the rows of one table can each have their own.
  static void UseZone(const char* zone) { testing::LocalZone::Use(zone); }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  /// Writes the entries as a utmp file and gives its path.
  std::string WriteUtmp(const std::vector<Entry>& entries, const std::string& name = "utmp") {
    const std::string path = PathOf(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    // The EXPECT above does not leave the function, so the null file is caught by hand before
    // anything is written to it. The caller still gets the path and then reads a file that is not
    // there.
    if (file == nullptr) return path;
    int index = 0;
    for (const Entry& entry : entries) {
      // The index is raised first, so the records' ids run from "1". Opening with "wb" empties a
      // file already there, which lets a test call this again under the same name, as the one with
      // 300 sessions does for each row.
      const utmpx record = Record(entry, ++index);
      EXPECT_EQ(std::fwrite(&record, sizeof record, 1, file), 1u);
    }
    // Records may still sit in the stream's buffer until the file is closed; a loader that read
    // the path before this could see too few of them.
    std::fclose(file);
    return path;
  }

  /// A source reading a fixture with this process on `terminal`; every pid but kGonePid
  /// lives; joe has uid 1000 and ann 1001, nobody else is known.
  SessionSource Source(const std::string& path, const std::string& terminal) const {
    // The source is set up for utmp. A test of logind's messages changes the kind and the
    // process's session on the returned copy.
    SessionSource source;
    source.kind = SessionKind::kUtmp;
    source.utmpPath = path;
    source.controllingTerminal = terminal;
    // Pids 0 and below pass this check too. When such records are left out, it is the loader's own
    // doing and not the answer given here.
    source.processExists = [](std::int32_t pid) { return pid != kGonePid; };
    source.findUser = [](const std::string& name, std::uint32_t& uid) {
      static const std::map<std::string, std::uint32_t> users = {{"joe", 1000}, {"ann", 1001}};
      const auto found = users.find(name);
      // An unknown name gives false and leaves uid untouched; the loader must then make the object
      // id from the name.
      if (found == users.end()) return false;
      uid = found->second;
      return true;
    };
    return source;
  }

  static server::FileServer Load(const SessionSource& source) {
    server::FileServer server;
    // The state is set to one that the tests do not expect afterwards, so kLoggedIn or kLoggedOut
    // in a result was written by LoadSessions and is not left from before. The clock likewise gets
    // a known value that must come back unchanged.
    server.state = server::ShellState::kNoShell;
    server.clock = kClock;
    // The returned texts are dropped here. Tests of the description file or of the not-logged-in
    // line call LoadSessions themselves.
    LoadSessions(source, server);
    return server;
  }

  // A member with an initializer, so the zone is set before SetUp and before any record is read.
  // With UTC0 a login time shows the same hour as the UTC constants above: kMondayMorning is 8, 1,
  // 15.
  testing::LocalZone zone_{"UTC0"};
  std::string folder_;
};

TEST_F(SessionsTest, OnlyOwnSessionIsOneConnection) {
  const auto path = WriteUtmp({Login("pts/1")});
  const auto server = Load(Source(path, "pts/1"));

  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 1);
  EXPECT_EQ(server.clock, kClock);
  ASSERT_EQ(server.connections.size(), 1u);
  const auto& own = server.connections[0];
  EXPECT_EQ(own.number, 1);
  EXPECT_EQ(own.objectName, "joe");
  EXPECT_EQ(own.objectType, 1);
  // Joe's uid 1000 plus one. The shift keeps root's uid 0 from becoming object id 0.
  EXPECT_EQ(own.objectId, 1001u);
  EXPECT_EQ(own.loginTime, TimeBytes(1993, 3, 22, 8, 1, 15, 1));
  EXPECT_EQ(own.network, (Bytes4{0, 0, 0, 0}));
  EXPECT_EQ(own.node, NodeOf("pts/1"));
  EXPECT_EQ(own.socket, 0x4003);
}

// The workstation's user's stations come first, in the file's order, then the other users'.
TEST_F(SessionsTest, OtherSessionsFromIPv4HostsKeepFileOrderAfterTheUsersOwn) {
  const auto path = WriteUtmp({
      Login("pts/0").At(kMondayMorning),
      Login("pts/4").User("ann").At(kSaturdayNoon).From("10.9.9.9"),
      Login("pts/2").At(kSundayNight).From("192.168.1.20").Host("desk"),
      Login("pts/3").At(kSaturdayNoon).From("10.0.0.7").Host("lab7"),
  });
  const auto server = Load(Source(path, "pts/0"));

  ASSERT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 1);
  ASSERT_EQ(server.connections.size(), 4u);
  struct Expected {
    std::uint8_t number;
    const char* user;
    std::uint32_t objectId;
    Bytes4 network;
    Bytes7 login;
  } expected[] = {
      {1, "joe", 1001, {0, 0, 0, 0}, TimeBytes(1993, 3, 22, 8, 1, 15, 1)},
      {2, "joe", 1001, {192, 168, 1, 20}, TimeBytes(1993, 3, 21, 23, 59, 30, 0)},
      {3, "joe", 1001, {10, 0, 0, 7}, TimeBytes(1993, 3, 20, 12, 0, 0, 6)},
      {4, "ann", 1002, {10, 9, 9, 9}, TimeBytes(1993, 3, 20, 12, 0, 0, 6)},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& connection = server.connections[i];
    EXPECT_EQ(connection.number, expected[i].number);
    EXPECT_EQ(connection.objectName, expected[i].user);
    EXPECT_EQ(connection.objectId, expected[i].objectId);
    EXPECT_EQ(connection.network, expected[i].network);
    EXPECT_EQ(connection.loginTime, expected[i].login);
    if (i > 0) {
      EXPECT_EQ(connection.node, (Bytes6{}));
    }
  }
}

TEST_F(SessionsTest, AddressOfASessionMakesItsNetworkAndNode) {
  // A local session has network zero and its terminal's name as node. An IPv4 address, also one
  // mapped into IPv6, becomes the network. A native IPv6 address leaves the network zero and gives
  // its last six bytes as node: 2001:db8::1:2:3:4 ends in 00 02 00 03 00 04. The last row has
  // zeros in front, yet must be taken neither for IPv4 nor for a missing address.
  struct Case {
    const char* name;
    std::string terminal;
    std::string address;
    Bytes4 network;
    Bytes6 node;
  } cases[] = {
      {"console", "tty1", "", {}, {0x74, 0x74, 0x79, 0x31, 0x00, 0x00}},
      {"pseudo-terminal", "pts/3", "", {}, {0x70, 0x74, 0x73, 0x2F, 0x33, 0x00}},
      {"long terminal name cut", "pts/1234", "", {}, {0x70, 0x74, 0x73, 0x2F, 0x31, 0x32}},
      {"no terminal", "", "", {}, {}},
      {"IPv4", "pts/3", "10.0.0.7", {10, 0, 0, 7}, {}},
      {"IPv4-mapped IPv6", "pts/3", "::ffff:192.168.1.20", {192, 168, 1, 20}, {}},
      {"native IPv6", "pts/3", "2001:db8::1:2:3:4", {}, {0x00, 0x02, 0x00, 0x03, 0x00, 0x04}},
      {"IPv6 with a zero first word",
       "pts/3",
       "::2:0:0:1",
       {},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostSession session;
    session.user = "joe";
    session.terminal = c.terminal;
    session.start = kMondayMorning;
    session.address = AddressBytes(c.address);
    // The number 7 and the object id 1001 are given by the caller; the function derives the
    // network and node from the session and looks nobody up.
    const auto connection = ConnectionOfSession(session, 7, 1001);
    EXPECT_EQ(connection.number, 7);
    EXPECT_EQ(connection.network, c.network);
    EXPECT_EQ(connection.node, c.node);
  }
}

// A login name that a request can carry is the connection's name as it is; a longer one (logind
// gives names of up to 255 bytes) its own bindery name, which no other user's name gives, also
// where two names share their first 47 bytes.
TEST_F(SessionsTest, LongLoginNamesKeepConnectionsApart) {
  // 47 bytes is the longest name that stays as it is. The names built from this one differ from
  // it, or from each other, only past that length, so plain cutting would make them equal.
  const std::string common(47, 'u');
  // The last two names are both 255 bytes long and differ in their final byte alone, so a
  // shortened name has to depend on the login name right to its end.
  const std::string names[] = {"joe",
                               common,
                               common + "a",
                               common + "b",
                               std::string(56, 'u'),
                               std::string(255, 'u'),
                               std::string(255, 'u').substr(0, 254) + "v"};
  std::set<std::string> objectNames;
  for (const std::string& user : names) {
    SCOPED_TRACE(user.size());
    HostSession session;
    session.user = user;
    const server::Connection connection = ConnectionOfSession(session, 1, 1);
    EXPECT_LE(connection.objectName.size(), 47u);
    if (user.size() <= 47) {
      EXPECT_EQ(connection.objectName, user);
    }
    // The same user under another connection number must get the same name, so that two sessions
    // of one person are seen as one bindery object.
    EXPECT_EQ(ConnectionOfSession(session, 2, 1).objectName, connection.objectName);
    objectNames.insert(connection.objectName);
  }
  // The set drops duplicates, so a size equal to the number of names means that no two of them
  // collided.
  EXPECT_EQ(objectNames.size(), std::size(names));
}

// A utmp file's login names become object names in code page 437: the same name is always one
// object name, different names never share one (case pairs, names the code page writes alike, a
// name that is another's short form), and the server keeps each name as the host wrote it.
TEST_F(SessionsTest, LoginNamesKeepTheirLettersAndStayApart) {
  const std::string yuri = "\u044E\u0440\u0438\u0439";
  const std::vector<std::string> users = {"h\u00E5kon",
                                          "H\u00E5kon",
                                          "H\u00C5KON",
                                          yuri,
                                          "\u042E\u0420\u0418\u0419",
                                          "\u0444\u0447\u0438\u0439",
                                          "ev\r\nil",
                                          "ev??il",
                                          ObjectNameOfLogin(yuri),
                                          "jos\u00E9"};
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < users.size(); ++i) {
    entries.push_back(Login("pts/" + std::to_string(i + 1)).User(users[i]));
    entries.push_back(Login("pts/" + std::to_string(i + 50)).User(users[i]));
  }
  const auto server = Load(Source(WriteUtmp(entries), "pts/1"));
  ASSERT_EQ(server.connections.size(), entries.size());
  EXPECT_EQ(server.connections[0].objectName, "h\x86kon");
  EXPECT_EQ(server.connections[6].objectName, "????~" + server::NameDigestHex(yuri).substr(0, 20));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const server::Connection& a = server.connections[i];
    EXPECT_EQ(a.loginName, entries[i].user);
    for (std::size_t j = 0; j < entries.size(); ++j) {
      SCOPED_TRACE(entries[i].user + " / " + entries[j].user);
      EXPECT_EQ(a.objectName == server.connections[j].objectName,
                entries[i].user == entries[j].user);
    }
  }
}

// logind's state file of a session is read up to its bound, and only when it is a regular file.
TEST_F(SessionsTest, LocalAndIPv6SessionsFromAFile) {
  const auto path = WriteUtmp({
      Login("tty1").At(kSaturdayNoon),
      Login("pts/0").At(kMondayMorning).Host(":0"),
      Login("pts/6").At(kSundayNight).From("2001:db8::aa:bb:cc:dd"),
  });
  const auto server = Load(Source(path, "pts/0"));

  ASSERT_EQ(server.connections.size(), 3u);
  EXPECT_EQ(server.ownConnection, 2);
  EXPECT_EQ(server.connections[0].network, (Bytes4{}));
  EXPECT_EQ(server.connections[0].node, NodeOf("tty1"));
  // A host text without an address (a local display) leaves the session local.
  EXPECT_EQ(server.connections[1].node, NodeOf("pts/0"));
  EXPECT_EQ(server.connections[2].network, (Bytes4{}));
  EXPECT_EQ(server.connections[2].node, (Bytes6{0x00, 0xBB, 0x00, 0xCC, 0x00, 0xDD}));
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(SessionsTest, DescriptionsNameTheTerminalOrTheRemoteHost) {
  struct Case {
    const char* name;
    std::string terminal;
    std::string address;
    std::string hostName;
    std::string description;
  } cases[] = {
      {"console", "tty1", "", "", "tty1"},
      {"pseudo-terminal", "pts/3", "", "", "pts/3"},
      {"IPv4", "pts/3", "10.0.0.7", "", "from 10.0.0.7"},
      {"IPv4 with a name", "pts/3", "10.0.0.7", "laptop.example.org",
       "from laptop.example.org (10.0.0.7)"},
      {"IPv4-mapped", "pts/3", "::ffff:192.168.1.20", "", "from 192.168.1.20"},
      {"IPv6", "pts/3", "2001:db8::aa:bb:cc:dd", "", "from 2001:db8::aa:bb:cc:dd"},
      {"a name only", "pts/4", "", "laptop.example.org", "from laptop.example.org"},
      {"no terminal", "", "", "", "no terminal"},
      {"control bytes and a letter in UTF-8", "pts/3", "10.0.0.7", "a\tb\x1b[2J\xc3\xa9\x7f",
       "from a?b?[2J\x82? (10.0.0.7)"},
      // Every character that code page 437 writes is kept, '?' stands for each other one.
      {"letters of the code page", "pts/3", "", "caf\xC3\xA9-m\xC3\xBCnchen.example",
       "from caf\x82-m\x81nchen.example"},
      {"letters it lacks", "pts/3", "", "\xD1\x81\xD0\xB5\xD1\x80\xD0\xB2.example",
       "from ????.example"},
      {"a cut UTF-8 character", "pts/3", "", "ab\xC3", "from ab?"},
      // E1h (\xC3\x9F, sharp s) before two accented letters would read as a UTF-8 character.
      {"bytes that would read as UTF-8", "pts/3", "", "stra\xC3\x9F\xC3\xA1\xC3\xA1",
       "from stra?\xA0\xA0"},
      {"cut at 60 characters, not bytes", "pts/3", "", Repeated("\xC3\xA9", 58),
       "from " + std::string(55, '\x82')},
      {"terminal bytes", "pts/\x01\x80", "", "", "pts/??"},
      {"cut at 60", "pts/3", "10.0.0.7", std::string(60, 'h'), "from " + std::string(55, 'h')},
      {"60 exactly", "pts/3", "10.0.0.7", std::string(44, 'h'),
       "from " + std::string(44, 'h') + " (10.0.0.7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostSession session;
    session.user = "joe";
    session.terminal = c.terminal;
    session.address = AddressBytes(c.address);
    session.hostName = c.hostName;
    EXPECT_EQ(SessionDescription(session), c.description);
  }
}

// A host name's letters are kept where code page 437 writes them: in code page 437 in the
// description file, as UTF-8 in what the JSON report gives of the station, '?' for the rest.
TEST_F(SessionsTest, StationTextsKeepTheLettersOfTheCodePage) {
  const auto path = WriteUtmp({
      Login("pts/0"),
      Login("pts/5").From("10.0.0.7").Host("d\xC3\xA9sk-\xD0\xB4\x1B.example"),
  });
  server::FileServer server;
  const auto loaded = LoadSessions(Source(path, "pts/0"), server);
  ASSERT_EQ(server.connections.size(), 2u);
  EXPECT_EQ(server.connections[1].station.host, "d\xC3\xA9sk-??.example");
  EXPECT_EQ(loaded.descriptionFile,
            "00000000  7074732F3000 pts/0\r\n"
            "0A000007  000000000000 from d\x82sk-??.example (10.0.0.7): pts/5\r\n");
}

TEST_F(SessionsTest, DescriptionFileHasOneLineForEachAddress) {
  const auto path = WriteUtmp({
      Login("pts/0"),
      Login("pts/12"),
      Login("pts/123"),  // the node of its first six bytes is that of pts/12
      Login("pts/5").From("10.0.0.7").Host("laptop.example.org"),
      Login("pts/6").From("10.0.0.7").Host("other.example.org"),  // one machine, one line
      Login("pts/7").From("10.0.0.8").Host("10.0.0.8"),           // the number as host text
      Login("pts/8").From("2001:db8::aa:bb:cc:dd"),
      Login("tty1").Host(":0"),  // a display, no machine: local
      Login(""),
  });
  server::FileServer server;
  const auto loaded = LoadSessions(Source(path, "pts/0"), server);
  EXPECT_EQ(loaded.descriptionFile,
            "00000000  7074732F3000 pts/0\r\n"
            "00000000  7074732F3132 pts/12\r\n"
            "0A000007  000000000000 from laptop.example.org (10.0.0.7): pts/5, pts/6\r\n"
            "0A000008  000000000000 from 10.0.0.8: pts/7\r\n"
            "00000000  00BB00CC00DD from 2001:db8::aa:bb:cc:dd: pts/8\r\n"
            "00000000  747479310000 tty1\r\n"
            "00000000  000000000000 no terminal\r\n");
  EXPECT_EQ(loaded.notLoggedIn, "");
}

// One machine is one station: a user's sessions from one address are one connection at the
// earliest login time, those from the workstation's own address are the workstation, each local
// terminal line is a station of its own, and another user's sessions from the same machine are
// that user's station.
TEST_F(SessionsTest, OneMachineIsOneStation) {
  const auto path = WriteUtmp({
      Login("pts/0").At(kMondayMorning).From("10.0.0.7").Host("laptop.example.org"),
      Login("pts/4").At(kSundayNight).From("10.0.0.8"),
      Login("pts/3").At(kSaturdayNoon).From("10.0.0.7"),  // the workstation's machine
      Login("tty1").At(kSaturdayNoon),
      Login("tty2").At(kSundayNight),
      Login("pts/2").At(kSaturdayNoon).From("10.0.0.8").Host("desk.example.org"),
      Login("pts/5").User("ann").At(kSaturdayNoon).From("10.0.0.8"),
  });
  server::FileServer server;
  const auto loaded = LoadSessions(Source(path, "pts/0"), server);

  ASSERT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 1);
  struct Expected {
    const char* user;
    Bytes4 network;
    Bytes6 node;
    Bytes7 login;
    const char* address;
    const char* host;
    std::vector<std::string> terminals;
  } expected[] = {
      {"joe",
       {10, 0, 0, 7},
       {},
       TimeBytes(1993, 3, 20, 12, 0, 0, 6),
       "10.0.0.7",
       "laptop.example.org",
       {"pts/3", "pts/0"}},
      {"joe",
       {10, 0, 0, 8},
       {},
       TimeBytes(1993, 3, 20, 12, 0, 0, 6),
       "10.0.0.8",
       "desk.example.org",
       {"pts/2", "pts/4"}},
      {"joe", {}, NodeOf("tty1"), TimeBytes(1993, 3, 20, 12, 0, 0, 6), "", "", {"tty1"}},
      {"joe", {}, NodeOf("tty2"), TimeBytes(1993, 3, 21, 23, 59, 30, 0), "", "", {"tty2"}},
      {"ann", {10, 0, 0, 8}, {}, TimeBytes(1993, 3, 20, 12, 0, 0, 6), "10.0.0.8", "", {"pts/5"}},
  };
  ASSERT_EQ(server.connections.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(server.connections[i].number, i + 1);
    EXPECT_EQ(server.connections[i].objectName, expected[i].user);
    EXPECT_EQ(server.connections[i].network, expected[i].network);
    EXPECT_EQ(server.connections[i].node, expected[i].node);
    EXPECT_EQ(server.connections[i].loginTime, expected[i].login);
    EXPECT_EQ(server.connections[i].station.address, expected[i].address);
    EXPECT_EQ(server.connections[i].station.host, expected[i].host);
    EXPECT_EQ(server.connections[i].station.terminals, expected[i].terminals);
  }
  // Ann's station shares joe's address, and so its line: joe's, which comes first.
  EXPECT_EQ(loaded.descriptionFile,
            "0A000007  000000000000 from laptop.example.org (10.0.0.7): pts/3, pts/0\r\n"
            "0A000008  000000000000 from desk.example.org (10.0.0.8): pts/2, pts/4\r\n"
            "00000000  747479310000 tty1\r\n"
            "00000000  747479320000 tty2\r\n");
  EXPECT_TRUE(loaded.notes.empty());
}

TEST(OneStationPerMachine, GroupsOneUsersSessionsByAddress) {
  const auto session = [](const char* user, const char* terminal, std::time_t start,
                          const std::string& address) {
    HostSession s;
    s.user = user;
    s.terminal = terminal;
    s.start = start;
    s.address = AddressBytes(address);
    return s;
  };
  const std::vector<HostSession> sessions = {
      session("joe", "pts/1", 30, "10.0.0.7"),
      session("joe", "pts/3", 10, "10.0.0.7"),
      session("joe", "", 20, ""),
      session("joe", "", 20, ""),
      session("joe", "pts/1", 5, "fd00::7"),
      session("ann", "pts/9", 1, "10.0.0.7"),
      session("joe", "pts/3", 40, "10.0.0.7"),
  };
  struct Case {
    const char* name;
    std::optional<std::size_t> own;
    std::optional<std::size_t> ownStation;
  } cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"remote own", 6, 0},
      {"local own", 3, 2},
      {"own past the end", 7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostStations grouped = OneStationPerMachine(sessions, c.own);
    EXPECT_EQ(grouped.own, c.ownStation);
    ASSERT_EQ(grouped.stations.size(), 5u);
    const HostStation& laptop = grouped.stations[0];
    EXPECT_EQ(laptop.members, (std::vector<std::size_t>{1, 0, 6}));
    EXPECT_EQ(laptop.terminals, (std::vector<std::string>{"pts/3", "pts/1"}));
    EXPECT_EQ(laptop.session.start, 10);
    EXPECT_EQ(StationDescription(laptop), "from 10.0.0.7: pts/3, pts/1");
    // Local sessions without a terminal stay apart.
    EXPECT_EQ(grouped.stations[1].members, (std::vector<std::size_t>{2}));
    EXPECT_EQ(grouped.stations[2].members, (std::vector<std::size_t>{3}));
    EXPECT_EQ(StationDescription(grouped.stations[2]), "no terminal");
    EXPECT_EQ(StationDescription(grouped.stations[3]), "from fd00::7: pts/1");
    EXPECT_EQ(grouped.stations[4].session.user, "ann");
  }
}

// The terminals are named as many as fit whole in 60 characters.
TEST(StationDescription, NamesTheTerminalsThatFit) {
  HostStation station;
  station.session.address = AddressBytes("10.0.0.7");
  station.session.hostName = "laptop.example.org";
  for (int n = 10; n < 20; ++n) station.terminals.push_back("pts/" + std::to_string(n));
  EXPECT_EQ(StationDescription(station),
            "from laptop.example.org (10.0.0.7): pts/10, pts/11, pts/12");
  station.session.hostName = std::string(70, 'h');
  EXPECT_EQ(StationDescription(station), "from " + std::string(55, 'h'));
}

// Another user's sessions, however many, never push the workstation user's out of the table:
// the user's come first, and the others past the 255 are left out with a note.
TEST_F(SessionsTest, TheUsersOwnSessionsAreNeverCut) {
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i) {
    entries.push_back(Login("pts/" + std::to_string(i)).User("mallory").Pid(1000 + i));
  }
  entries.push_back(Login("pts/own"));
  entries.push_back(Login("tty1"));
  const auto path = WriteUtmp(entries);
  SessionSource source = Source(path, "pts/own");
  source.processUser = "joe";
  server::FileServer server;
  const auto loaded = LoadSessions(source, server);

  ASSERT_EQ(server.connections.size(), 255u);
  EXPECT_EQ(server.ownConnection, 1);
  EXPECT_EQ(server.connections[0].node, NodeOf("pts/own"));
  EXPECT_EQ(server.connections[1].node, NodeOf("tty1"));
  EXPECT_EQ(server.connections[2].objectName, "mallory");
  EXPECT_EQ(server.connections[254].node, NodeOf("pts/252"));
  EXPECT_EQ(loaded.notes,
            std::vector<std::string>{"kelvoran: a file server lists at most 255 connections: "
                                     "other users' stations are left out first"});
  // Without a cut there is no note.
  server::FileServer few;
  EXPECT_TRUE(LoadSessions(Source(WriteUtmp({Login("pts/own")}), "pts/own"), few).notes.empty());
}

// After `su - ann` in joe's login the workstation is ann's, at joe's machine: ann's other
// sessions from there are the workstation too, and joe's login is no station of hers.
TEST_F(SessionsTest, TheWorkstationIsTheUserTheProcessRunsAs) {
  const auto path = WriteUtmp({
      Login("pts/1").At(kSaturdayNoon).From("10.0.0.7"),
      Login("pts/4").User("ann").At(kSundayNight).From("10.0.0.7"),
      Login("pts/6").User("ann").At(kSundayNight).From("10.0.0.9"),
  });
  SessionSource source = Source(path, "pts/1");
  source.processUser = "ann";
  source.processUid = 1001;
  server::FileServer server;
  LoadSessions(source, server);

  ASSERT_EQ(server.state, server::ShellState::kLoggedIn);
  ASSERT_EQ(server.connections.size(), 3u);
  const auto& own = server.connections[server.ownConnection - 1u];
  EXPECT_EQ(own.objectName, "ann");
  EXPECT_EQ(own.objectId, 1002u);
  EXPECT_EQ(own.network, (Bytes4{10, 0, 0, 7}));
  EXPECT_EQ(own.loginTime, TimeBytes(1993, 3, 20, 12, 0, 0, 6));
  std::vector<std::string> names;
  for (const auto& connection : server.connections) names.push_back(connection.objectName);
  EXPECT_EQ(names, (std::vector<std::string>{"ann", "ann", "joe"}));
  EXPECT_EQ(server.connections[1].network, (Bytes4{10, 0, 0, 9}));
}

TEST(IsMultiplexerPane, KnowsTheHostFieldsOfTmuxAndScreen) {
  struct Case {
    const char* host;
    bool pane;
  } cases[] = {
      {"tmux(7101).%0", true}, {"tmux(7101).%12", true}, {":pts/3:S.0", true},
      {"10.0.0.7:S.2", true},  {"tmux(7101):S.0", true}, {"tmux(7101).%", false},
      {"tmux(x).%0", false},   {"tmux(7101)", false},    {":0", false},
      {"10.0.0.7", false},     {"laptop:S.", false},     {"", false},
      {":pts/3:S.0x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(IsMultiplexerPane(c.host), c.pane);
  }
}

// A screen window names where screen was started; a tmux pane names only its server.
TEST(LoginOfPane, FollowsScreensHostFieldToItsLogin) {
  const auto pane = [](const char* host) {
    HostSession s;
    s.user = "joe";
    s.terminal = "pts/7";
    s.start = 500;
    s.multiplexer = host;
    return s;
  };
  HostSession login;
  login.user = "joe";
  login.terminal = "pts/3";
  login.start = 100;
  struct Case {
    const char* host;
    bool withLogin;
    std::optional<std::size_t> found;
    std::string terminal;
    std::string address;
    std::string hostName;
  } cases[] = {
      {":pts/3:S.0", true, 0, "pts/3", "", ""},
      {":pts/3:S.0", false, 1, "pts/3", "", ""},  // screen took the login's record away
      {"10.0.0.7:S.1", false, 1, "", "10.0.0.7", ""},
      {"laptop.example.org:S.1", false, 1, "", "", "laptop.example.org"},
      {"tmux(7101).%0", true, std::nullopt, "", "", ""},
      {"tmux(7101):S.0", true, std::nullopt, "", "", ""},
      {":0:S.0", true, std::nullopt, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::vector<HostSession> sessions;
    if (c.withLogin) sessions.push_back(login);
    sessions.push_back(pane(c.host));
    const auto found = LoginOfPane(sessions, sessions.size() - 1);
    ASSERT_EQ(found, c.found);
    if (!found) continue;
    const HostSession& own = sessions[*found];
    EXPECT_EQ(own.user, "joe");
    EXPECT_EQ(own.terminal, c.terminal);
    EXPECT_EQ(SessionAddressText(own.address), c.address);
    EXPECT_EQ(own.hostName, c.hostName);
    EXPECT_TRUE(own.multiplexer.empty());
  }
}

TEST_F(SessionsTest, NotLoggedInSaysWhatWasLookedFor) {
  const auto path = WriteUtmp({Login("pts/1")});
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // The rows also fix which reason is told first. Without a terminal the missing utmp file is not
  // mentioned, since no file could have helped. With logind both the process's session and the
  // terminal are tried, so the line names whichever of them was known, or both.
  struct Case {
    const char* name;
    SessionKind kind;
    std::string file;
    std::string terminal;
    std::string processSession;
    std::string line;
  } cases[] = {
      {"utmp fixture", SessionKind::kUtmp, path, "pts/4", "",
       "kelvoran: no login session is recorded for /dev/pts/4 (" + path + ")"},
      {"a utmp file that does not exist", SessionKind::kUtmp, path + ".gone", "pts/4", "",
       "kelvoran: the session on /dev/pts/4 cannot be looked up: the utmp file " + path +
           ".gone does not exist"},
      {"a folder as the utmp file", SessionKind::kUtmp, folder, "pts/4", "",
       "kelvoran: the session on /dev/pts/4 cannot be looked up: the utmp file " + folder +
           " is not a regular file"},
      {"no terminal", SessionKind::kUtmp, path, "", "",
       "kelvoran: no controlling terminal, so no session can be this workstation's"},
      {"no terminal and no utmp file", SessionKind::kUtmp, path + ".gone", "", "",
       "kelvoran: no controlling terminal, so no session can be this workstation's"},
      {"found", SessionKind::kUtmp, path, "pts/1", "", ""},
      // logind reads no file here: none of its sessions is this process's.
      {"logind, a terminal", SessionKind::kLogind, "", "pts/99999", "",
       "kelvoran: no login session is recorded for /dev/pts/99999 (systemd-logind)"},
      {"logind, neither", SessionKind::kLogind, "", "", "",
       "kelvoran: this process belongs to no login session and has no controlling terminal, so "
       "no session can be this workstation's"},
      {"logind, the process's session", SessionKind::kLogind, "", "", "c9",
       "kelvoran: this process's login session c9 is no open login of a user (systemd-logind)"},
      {"logind, both", SessionKind::kLogind, "", "pts/99999", "c9",
       "kelvoran: this process's login session c9 is no open login of a user, and no login "
       "session is recorded for /dev/pts/99999 (systemd-logind)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionSource source = Source(c.file, c.terminal);
    // Source() made a utmp source; the kind has to be replaced before LoadSessions for the logind
    // rows to take effect.
    source.kind = c.kind;
    source.processSession = c.processSession;
    server::FileServer server;
    EXPECT_EQ(LoadSessions(source, server).notLoggedIn, c.line);
  }
  // Fixes the path that users see in messages and that names the system's file when the site file
  // gives none.
  EXPECT_EQ(SystemUtmpPath(), "/var/run/utmp");
}

TEST_F(SessionsTest, StaleAndNonLoginEntriesAreLeftOut) {
  // One record for each ground of refusal, between two good ones. The boot, init, login and dead
  // entries have the wrong type; pts/7 has a process that is gone; pts/10 has no user. Pids 0 and
  // -4 pass the injected check, so they must be refused for their value; to kill() such numbers
  // mean process groups, not one process.
  const auto path = WriteUtmp({
      Login("~").Type(BOOT_TIME).Pid(0).User("reboot"),
      Login("tty3").Type(INIT_PROCESS).Pid(50).User(""),
      Login("tty2").Type(LOGIN_PROCESS).Pid(51).User("LOGIN"),
      Login("pts/0"),
      Login("pts/5").Type(DEAD_PROCESS).Pid(52),
      Login("pts/7").Pid(kGonePid).From("10.0.0.8"),
      Login("pts/8").Pid(0),
      Login("pts/9").Pid(-4),
      Login("pts/10").Type(USER_PROCESS).Pid(53).User(""),
      Login("pts/2").From("10.0.0.9"),
  });
  const auto server = Load(Source(path, "pts/0"));

  ASSERT_EQ(server.connections.size(), 2u);
  EXPECT_EQ(server.connections[0].number, 1);
  EXPECT_EQ(server.connections[0].node, NodeOf("pts/0"));
  // Numbers are given after the filtering: pts/2 is the tenth record but the second connection,
  // with no gap for those left out.
  EXPECT_EQ(server.connections[1].number, 2);
  EXPECT_EQ(server.connections[1].network, (Bytes4{10, 0, 0, 9}));
  EXPECT_EQ(server.ownConnection, 1);
}

TEST_F(SessionsTest, StaleEntryOnOwnTerminalIsNotTheWorkstation) {
  // Both records on pts/0 must fail, each for another reason: the first by its pid, the second by
  // its type, though its pid 100 counts as live. pts/1 is a good session, but not on this
  // terminal.
  const auto path = WriteUtmp({
      Login("pts/0").Pid(kGonePid),
      Login("pts/0").Type(DEAD_PROCESS),
      Login("pts/1"),
  });
  const auto server = Load(Source(path, "pts/0"));
  EXPECT_EQ(server.state, server::ShellState::kLoggedOut);
  // 0 stands for no connection of one's own; real numbers start at 1.
  EXPECT_EQ(server.ownConnection, 0);
}

TEST_F(SessionsTest, FullLengthFieldsWithoutNulStayInTheirFields) {
  // 32 bytes fill glibc's user and line fields completely, so neither has a NUL. The host field
  // follows the user field directly: a reader that looked for a terminator would run on and give a
  // name ending in "HOSTTEXT".
  const std::string user(32, 'u');
  const std::string line(32, 'l');
  const auto path = WriteUtmp({
      Login(line).User(user).Host("HOSTTEXT"),
      Login("pts/1").User("joe"),
  });
  // The whole 32-byte line is the controlling terminal, so the session is the own one only if the
  // line was read back at its full length.
  const auto server = Load(Source(path, line));

  ASSERT_EQ(server.connections.size(), 2u);
  EXPECT_EQ(server.connections[0].objectName, user);
  EXPECT_EQ(server.connections[0].node, NodeOf(line));
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  EXPECT_EQ(server.ownConnection, 1);
  // An unknown user still has a nonzero id.
  EXPECT_NE(server.connections[0].objectId, 0u);
}

TEST_F(SessionsTest, NoSessionOnTheControllingTerminalIsLoggedOut) {
  struct Case {
    const char* name;
    std::string terminal;
  } cases[] = {
      {"another terminal", "pts/9"},
      {"a name that only starts the same", "pts/1"},
      {"no controlling terminal", ""},
  };
  // The records are chosen to tempt a loose comparison: pts/10 begins with "pts/1", and the record
  // with an empty line equals an empty controlling terminal. Neither may count as this
  // workstation's session.
  const auto path = WriteUtmp({Login("pts/10"), Login(""), Login("tty1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto server = Load(Source(path, c.terminal));
    EXPECT_EQ(server.state, server::ShellState::kLoggedOut);
    EXPECT_EQ(server.ownConnection, 0);
    EXPECT_EQ(server.clock, kClock);
  }
}

TEST_F(SessionsTest, MissingOrUnreadableFileGivesNoSessions) {
  std::filesystem::create_directory(PathOf("folder"));
  // Opening a FIFO that has no writer would block, so the file's type has to be known before an
  // ordinary read is tried. A folder and /dev/zero are kept out by the same rule; the device would
  // deliver zeros without end.
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  {
    // Twelve bytes, far less than one record, so there is nothing whole to decode.
    std::FILE* f = std::fopen(PathOf("short").c_str(), "wb");
    std::fputs("not a record", f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen(PathOf("empty").c_str(), "wb");
    std::fclose(f);
  }
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", PathOf("missing")},
      {"a folder", PathOf("folder")},
      {"a FIFO, which would block a reader", PathOf("fifo")},
      {"shorter than one record", PathOf("short")},
      {"empty", PathOf("empty")},
      {"a device that never ends", "/dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto server = Load(Source(c.path, "pts/0"));
    EXPECT_EQ(server.state, server::ShellState::kLoggedOut);
    EXPECT_TRUE(server.connections.empty());
  }
}

TEST_F(SessionsTest, TruncatedLastRecordIsIgnored) {
  const auto path = WriteUtmp({Login("pts/0"), Login("pts/1")});
  // Leaves the first record whole and 100 bytes of the second. A partial record has to be dropped,
  // not decoded with whatever its missing fields would hold; the whole one before it still counts.
  std::filesystem::resize_file(path, sizeof(utmpx) + 100);
  const auto server = Load(Source(path, "pts/0"));
  ASSERT_EQ(server.connections.size(), 1u);
  EXPECT_EQ(server.ownConnection, 1);
}

TEST_F(SessionsTest, MoreThan255SessionsAreCappedKeepingTheOwn) {
  // A connection number is one byte and starts at 1, so 255 is the most there can be. Place 254
  // counted from zero gets number 255 by itself. Place 280 is past the cap and takes number 255,
  // displacing the session that would have had it, so that the user's own login is not lost among
  // many.
  struct Case {
    const char* name;
    int ownAt;  ///< 0-based place of the own session among 300
    std::uint8_t ownNumber;
  } cases[] = {
      {"own among the first 255", 10, 11},
      {"own at place 255", 254, 255},
      {"own past the cap takes the last number", 280, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries;
    for (int i = 0; i < 300; ++i) {
      // The pids run from 1000 to 1299 and do not meet kGonePid, so all 300 records are live and
      // nothing but the cap removes any.
      entries.push_back(Login("pts/" + std::to_string(i)).Pid(1000 + i));
    }
    const auto path = WriteUtmp(entries);
    const auto server = Load(Source(path, "pts/" + std::to_string(c.ownAt)));

    ASSERT_EQ(server.connections.size(), 255u);
    EXPECT_EQ(server.ownConnection, c.ownNumber);
    // Numbers start at 1 and the vector at 0, hence the minus one. Nodes hold six bytes, so
    // "pts/280" is compared as "pts/28".
    EXPECT_EQ(server.connections[static_cast<std::size_t>(c.ownNumber - 1)].node,
              NodeOf("pts/" + std::to_string(c.ownAt)));
    for (std::size_t i = 0; i < server.connections.size(); ++i) {
      // Fatal, so that a shift in the numbering is reported once and not for each connection after
      // it.
      ASSERT_EQ(static_cast<std::size_t>(server.connections[i].number), i + 1);
    }
    // Shows that the own session displaced only the last one: the connection before it is still
    // the record at place 253, whose node is cut to "pts/25".
    EXPECT_EQ(server.connections[253].node, NodeOf("pts/253"));
  }
}

TEST_F(SessionsTest, ReadingAFileKeepsOnlyTheSessionsItCanUse) {
  // 300 sessions; on the own terminal a stale entry at place 270, then live ones at 280 and
  // 290. Only the first 255 and the first live one on the own terminal are kept, however long
  // the file is.
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i) {
    // The start time is the record's place, so a session read back tells which record it came
    // from.
    entries.push_back(Login("pts/" + std::to_string(i)).Pid(1000 + i).At(i));
  }
  entries[270] = Login("pts/own").Pid(kGonePid).At(270);
  entries[280] = Login("pts/own").At(280);
  entries[290] = Login("pts/own").At(290);
  const auto path = WriteUtmp(entries);
  const auto alive = [](std::int32_t pid) { return pid != kGonePid; };

  // The first 255 live sessions are places 0 to 254, and the own one comes after them as the
  // 256th. Its start of 280 shows that the stale record at 270 was passed over and the later live
  // one at 290 was not taken.
  const auto bounded = ReadUtmpSessions(path, alive, "pts/own", 255);
  ASSERT_EQ(bounded.size(), 256u);
  EXPECT_EQ(bounded[254].terminal, "pts/254");
  EXPECT_EQ(bounded[255].terminal, "pts/own");
  EXPECT_EQ(bounded[255].start, 280);
  // With no terminal, or with one that no record names, nothing is added past the bound.
  EXPECT_EQ(ReadUtmpSessions(path, alive, "", 255).size(), 255u);
  EXPECT_EQ(ReadUtmpSessions(path, alive, "pts/nowhere", 255).size(), 255u);
  // Without a bound all live sessions are returned: 300 records less the stale one at place 270.
  EXPECT_EQ(ReadUtmpSessions(path, alive).size(), 299u);
}

TEST_F(SessionsTest, Rfc3339LocalTimeGivesTheOffsetOfItsZone) {
  struct Case {
    const char* zone;
    std::time_t seconds;
    const char* text;
  } cases[] = {
      {"UTC0", kMondayMorning, "1993-03-22T08:01:15+00:00"},
      {"CET-1", 1799046060, "2027-01-04T08:01:00+01:00"},
      {"EST5", kMondayMorning, "1993-03-22T03:01:15-05:00"},
      {"IST-5:30", kMondayMorning, "1993-03-22T13:31:15+05:30"},
      {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
      {"UTC0", 253402300800, ""},  // the year 10000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    UseZone(c.zone);
    EXPECT_EQ(Rfc3339LocalTime(c.seconds), c.text);
  }
}

TEST_F(SessionsTest, LoginTimeIsLocalTime) {
  // Zone texts follow POSIX, where the sign is reversed: EST5 is five hours behind UTC and JST-9
  // nine hours ahead. Sunday 23:59:30 UTC is Monday 08:59:30 in JST-9; three hours later it is
  // Monday 02:59:30 UTC but still Sunday 21:59:30 in EST5. Date and weekday must therefore come
  // from the local time, not from UTC with a changed hour.
  struct Case {
    const char* zone;
    std::int32_t seconds;
    Bytes7 login;
  } cases[] = {
      {"UTC0", kMondayMorning, TimeBytes(1993, 3, 22, 8, 1, 15, 1)},
      {"EST5", kMondayMorning, TimeBytes(1993, 3, 22, 3, 1, 15, 1)},
      {"EST5", kSundayNight + 3 * 3600, TimeBytes(1993, 3, 21, 21, 59, 30, 0)},
      {"JST-9", kSundayNight, TimeBytes(1993, 3, 22, 8, 59, 30, 1)},
      {"UTC0", 1709188205, TimeBytes(2024, 2, 29, 6, 30, 5, 4)},
      // Before 1980 and after 2079 two-digit years cannot tell the time: held at the ends.
      {"UTC0", 0, TimeBytes(1980, 1, 1, 0, 0, 0, 2)},
      {"UTC0", -1, TimeBytes(1980, 1, 1, 0, 0, 0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    // Must come before the conversion, which uses the zone in force when ConnectionOfSession is
    // called.
    UseZone(c.zone);
    HostSession session;
    session.user = "joe";
    session.start = c.seconds;
    EXPECT_EQ(ConnectionOfSession(session, 1, 1).loginTime, c.login);
  }
}

TEST_F(SessionsTest, NamedUserIsTheirLatestSessionWhateverComesBefore) {
  // 300 sessions of another user first: a named user's sessions are never cut by them.
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i) {
    entries.push_back(Login("pts/" + std::to_string(i)).User("mallory").Pid(1000 + i));
  }
  entries.push_back(Login("pts/400").User("ann").From("10.0.0.7").At(kSundayNight));
  entries.push_back(Login("pts/401").User("ann").From("10.0.0.8").At(kMondayMorning));
  entries.push_back(Login("pts/402").User("ann").From("10.0.0.9").At(kSaturdayNoon));
  entries.push_back(
      Login("pts/403").User("ann").From("10.0.0.10").At(kMondayMorning + 60).Pid(kGonePid));
  const auto path = WriteUtmp(entries);
  // The controlling terminal is mallory's: with a named user it is not asked.
  SessionSource source = Source(path, "pts/3");
  source.user = "ann";
  const auto server = Load(source);
  // Her three stations come first, whatever fills the rest of the table; the latest is hers.
  ASSERT_GE(server.connections.size(), 3u);
  EXPECT_EQ(server.state, server::ShellState::kLoggedIn);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(server.connections[i].objectName, "ann");
  EXPECT_EQ(std::count_if(server.connections.begin(), server.connections.end(),
                          [](const server::Connection& c) { return c.objectName == "ann"; }),
            3);
  ASSERT_GE(server.ownConnection, 1);
  EXPECT_EQ(server.connections[server.ownConnection - 1u].network, (Bytes4{10, 0, 0, 8}));

  source.user = "zed";
  server::FileServer none;
  const LoadedSessions loaded = LoadSessions(source, none);
  EXPECT_EQ(none.state, server::ShellState::kLoggedOut);
  EXPECT_EQ(loaded.notLoggedIn, "kelvoran: no login session of zed is recorded (" + path + ")");
  source.utmpPath = PathOf("nosuch");
  EXPECT_EQ(LoadSessions(source, none).notLoggedIn,
            "kelvoran: the sessions of zed cannot be looked up: the utmp file " + PathOf("nosuch") +
                " does not exist");
}

TEST(StationsOfHostSessions, AMachineIsOneStationOfEachOfItsUsers) {
  const auto session = [](std::string user, std::string terminal, std::time_t start,
                          std::array<std::uint8_t, 16> address = {}) {
    HostSession s;
    s.user = std::move(user);
    s.terminal = std::move(terminal);
    s.start = start;
    s.address = address;
    return s;
  };
  const std::array<std::uint8_t, 16> laptop = {10, 0, 0, 7};
  const std::array<std::uint8_t, 16> desk = {10, 0, 0, 8};
  const std::vector<UserStation> stations = StationsOfHostSessions({
      session("ann", "pts/1", kMondayMorning, laptop),
      session("ann", "pts/2", kSundayNight, laptop),  // the laptop's second window, earlier
      session("ann", "pts/3", kMondayMorning, desk),
      session("bob", "pts/4", kMondayMorning, laptop),  // another user on the same machine
      session("bob", "tty1", kSaturdayNoon),
      session("bob", "tty2", kSaturdayNoon),  // each local line is a station of its own
  });
  struct Seen {
    std::string user;
    Bytes4 network;
    Bytes6 node;
    std::string description;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const UserStation& station : stations)
    seen.push_back({station.user, station.network, station.node, station.description});
  const std::vector<Seen> expected = {
      {"ann", {10, 0, 0, 7}, {}, "from 10.0.0.7: pts/2, pts/1"},
      {"ann", {10, 0, 0, 8}, {}, "from 10.0.0.8: pts/3"},
      {"bob", {10, 0, 0, 7}, {}, "from 10.0.0.7: pts/4"},
      {"bob", {}, NodeOf("tty1"), "tty1"},
      {"bob", {}, NodeOf("tty2"), "tty2"},
  };

  EXPECT_EQ(seen, expected);
  // The laptop's station logged in with its earlier window: Sunday 23:59:30 UTC.
  EXPECT_EQ(stations[0].loginTime, TimeBytes(1993, 3, 21, 23, 59, 30, 0));
  EXPECT_EQ(stations[0].address, "10.0.0.7");
  EXPECT_EQ(stations[0].terminals, (std::vector<std::string>{"pts/2", "pts/1"}));
  EXPECT_EQ(stations[0].loginAt, "1993-03-21T23:59:30+00:00");
  EXPECT_EQ(stations[3].address, "");
  EXPECT_EQ(stations[3].terminals, std::vector<std::string>{"tty1"});
}

TEST(StationsOfHostSessions, KeepTheLoginNameAndTheHostsLettersForTheOverview) {
  HostSession session;
  session.user = "h\xC3\xA5kon";  // håkon
  session.terminal = "pts/1";
  session.start = kMondayMorning;
  session.address = {10, 0, 0, 7};
  session.hostName = "d\xC3\xA9sk.example";  // désk.example
  const std::vector<UserStation> stations = StationsOfHostSessions({session});
  ASSERT_EQ(stations.size(), 1u);
  // The object name is the code page's, the login name and the host the host's own letters.
  EXPECT_EQ(stations[0].user, "h\x86kon");
  EXPECT_EQ(stations[0].loginName, "h\xC3\xA5kon");
  EXPECT_EQ(stations[0].host, "d\xC3\xA9sk.example");
}

TEST_F(SessionsTest, EveryStationOfTheHostIsReadWholeOrNotAtAll) {
  const std::int32_t live = static_cast<std::int32_t>(getpid());
  const auto path = WriteUtmp({
      Login("pts/1").User("ann").From("10.0.0.7").Pid(live),
      Login("pts/2").User("ann").From("10.0.0.8").Pid(live),
      Login("pts/3").User("bob").From("10.0.0.9").Pid(live),
      Login("pts/4").User("bob").From("10.0.0.9").Pid(live),
      Login("pts/5").User("ann").From("10.0.0.10").Pid(kGonePid),
  });
  HostConfig config;
  config.sessions.use = true;
  config.sessions.utmpPath = path;
  EveryStationReading reading;
  const std::vector<UserStation> stations = ReadEveryHostStation(config, reading);
  EXPECT_EQ(reading.failure, "");
  EXPECT_EQ(reading.sessions, 4u);
  EXPECT_EQ(stations.size(), 3u);

  config.sessions.utmpPath = PathOf("nosuch");
  EveryStationReading missing;
  EXPECT_TRUE(ReadEveryHostStation(config, missing).empty());
  EXPECT_EQ(missing.failure, "kelvoran: the sessions cannot be read: the utmp file " +
                                 PathOf("nosuch") + " does not exist");

  // The site file's own connections are stations each.
  HostConfig site;
  site.server.connections.resize(2);
  site.server.connections[0].objectName = "JOE";
  site.server.connections[1].objectName = "PRINTQ";
  site.server.connections[1].objectType = 3;
  EveryStationReading fromSite;
  const std::vector<UserStation> own = ReadEveryHostStation(site, fromSite);
  EXPECT_EQ(fromSite.failure, "");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].user, "JOE");
}

TEST(MayReadUserReport, RootAndTheUserThemselves) {
  EXPECT_TRUE(MayReadUserReport(0, std::nullopt));
  EXPECT_TRUE(MayReadUserReport(0, 1001));
  EXPECT_TRUE(MayReadUserReport(1001, 1001));
  EXPECT_FALSE(MayReadUserReport(1000, 1001));
  EXPECT_FALSE(MayReadUserReport(1000, std::nullopt));
}

TEST(ServerTimeBytes, HoldsTimesOutsideTheTwoDigitYears) {
  // Year bytes 80 to 99 mean 1980 to 1999 and 0 to 79 mean 2000 to 2079. A time outside is
  // replaced as a whole by the nearest end, weekday included: the row for 1979 goes in with
  // weekday 1 and comes out as 1 January 1980, a Tuesday, 2. A leap second's 60 is held at 59.
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second, weekday;
    Bytes7 bytes;
  } cases[] = {
      {"1993", 1993, 3, 22, 10, 15, 0, 1, TimeBytes(1993, 3, 22, 10, 15, 0, 1)},
      {"2000", 2000, 1, 1, 0, 0, 0, 6, {0, 1, 1, 0, 0, 0, 6}},
      {"2079", 2079, 12, 31, 23, 59, 59, 0, {79, 12, 31, 23, 59, 59, 0}},
      {"1979", 1979, 12, 31, 23, 59, 59, 1, {80, 1, 1, 0, 0, 0, 2}},
      {"2080", 2080, 1, 1, 0, 0, 0, 1, {79, 12, 31, 23, 59, 59, 0}},
      {"leap second", 2016, 12, 31, 23, 59, 60, 6, {16, 12, 31, 23, 59, 59, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::tm local{};
    // struct tm counts years from 1900 and months from 0; the table has them as a calendar does.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    local.tm_wday = c.weekday;
    EXPECT_EQ(ServerTimeBytes(local), c.bytes);
  }
}

TEST(ObjectIdOfUser, IsUserIdPlusOneOrANonzeroValueOfTheName) {
  const UserLookup lookup = [](const std::string& name, std::uint32_t& uid) {
    static const std::map<std::string, std::uint32_t> users = {
        {"root", 0}, {"joe", 1000}, {"odd", 0xFFFFFFFFu}};
    const auto found = users.find(name);
    if (found == users.end()) return false;
    uid = found->second;
    return true;
  };
  EXPECT_EQ(ObjectIdOfUser("root", lookup), 1u);
  EXPECT_EQ(ObjectIdOfUser("joe", lookup), 1001u);
  // The id 0xFFFFFFFF plus one wraps to 0 in 32 bits, and 0 is not allowed as an object id, so a
  // nonzero value has to take its place.
  EXPECT_NE(ObjectIdOfUser("odd", lookup), 0u);
  std::set<std::uint32_t> unknown;
  for (const char* name : {"", "x", "nobody-here", "nobody-there"}) {
    const std::uint32_t id = ObjectIdOfUser(name, lookup);
    EXPECT_NE(id, 0u) << name;
    // An unknown name has to give the same id on each call; otherwise two sessions of one user
    // would look like two objects.
    EXPECT_EQ(id, ObjectIdOfUser(name, lookup)) << name;
    unknown.insert(id);
  }
  // These four names, the empty one among them, get four different ids. A 32-bit value cannot
  // promise that for all names.
  EXPECT_EQ(unknown.size(), 4u);
}

TEST(ObjectIdOfUser, HostDatabaseGivesThisProcessUsersId) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !HostUserId(found->pw_name)) {
    GTEST_SKIP() << "the name service does not know this process's user";
  }
  EXPECT_EQ(ObjectIdOfUser(found->pw_name, {}), static_cast<std::uint32_t>(getuid()) + 1u);
  EXPECT_EQ(HostUserName(static_cast<std::uint32_t>(getuid())), found->pw_name);
}

// Adds nothing to the fixture; it gives the tests of the choice a suite name of their own.
class SessionChoiceTest : public SessionsTest {};

TEST_F(SessionChoiceTest, LogindOnlyWhereItRunsAndNoFileIsNamed) {
  struct Case {
    const char* name;
    SessionsChoice choice;
    bool logindRunning;
    SessionKind kind;
  } cases[] = {
      {"logind runs", {true, ""}, true, SessionKind::kLogind},
      {"logind does not run", {true, ""}, false, SessionKind::kUtmp},
      {"a named file wins", {true, "/var/run/utmp"}, true, SessionKind::kUtmp},
      {"a named file without logind", {true, "x/utmp"}, false, SessionKind::kUtmp},
      {"Samba, logind runs", {true, "", SessionsFrom::kSamba}, true, SessionKind::kSamba},
      {"Samba, no logind", {true, "", SessionsFrom::kSamba}, false, SessionKind::kSamba},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseSessionKind(c.choice, c.logindRunning), c.kind);
    // Each source of the table is found by the kind it reads.
    EXPECT_EQ(SourceOfKind(c.kind).kind, c.kind);
  }
}

TEST_F(SessionChoiceTest, LogindRunsOnlyWithSystemdBootAndSeats) {
  // Both folders are needed. systemd/system is the usual sign that systemd booted the machine, and
  // the seats folder is logind's; either alone may be there without a running logind.
  struct Case {
    const char* name;
    std::vector<std::string> folders;
    bool runs;
  } cases[] = {
      {"nothing", {}, false},
      {"seats left by an image, no systemd boot", {"systemd/seats"}, false},
      {"systemd boot, no logind", {"systemd/system"}, false},
      {"both", {"systemd/system", "systemd/seats"}, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, since folders made for one row would otherwise still count in the
    // next.
    const std::string run = PathOf("run" + std::to_string(++index));
    std::filesystem::create_directories(run);
    for (const auto& folder : c.folders) std::filesystem::create_directories(run + "/" + folder);
    EXPECT_EQ(LogindRunsUnder(run), c.runs);
  }
  // A file where a folder belongs does not count.
  const std::string run = PathOf("files");
  // The seats folder is in place, so the answer hangs on systemd/system alone, which is made as a
  // plain file.
  std::filesystem::create_directories(run + "/systemd/seats");
  std::FILE* f = std::fopen((run + "/systemd/system").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(LogindRunsUnder(run));
}

TEST_F(SessionChoiceTest, HostSourceReadsANamedFile) {
  // The file is not created in this test: naming it settles the kind and the path before anything
  // is opened.
  const auto source = HostSessionSource({true, PathOf("utmp")});
  EXPECT_EQ(source.kind, SessionKind::kUtmp);
  EXPECT_EQ(source.utmpPath, PathOf("utmp"));
}

class SiteFileSessionsTest : public SessionsTest {
 protected:
  /// Loads a site file written into the test's folder (with a drive folder c).
  bool LoadSite(const std::string& text, HostConfig& config, std::string& error) {
    // The rows of a table share one folder. Creating it again is no error, and the site file is
    // written over for each row.
    std::filesystem::create_directories(PathOf("site/c"));
    // The stream is a temporary and is closed at the end of this statement, so the text is on disk
    // before LoadSiteFile opens it.
    std::ofstream(PathOf("site/site.toml"), std::ios::binary) << text;
    HostFacts facts;
    // A working directory other than the site file's folder shows which of the two relative paths
    // start from: a result under "/" would fail the comparisons.
    facts.workingDirectory = "/";
    return LoadSiteFile(PathOf("site/site.toml"), facts, config, error);
  }
};

TEST_F(SiteFileSessionsTest, SourceSelectsTheSessionsAndTheirFile) {
  // A relative utmp path starts from the site file's folder, and its dot parts are resolved by
  // text alone: site/../x/./utmp becomes x/utmp although no folder x exists. An absolute path
  // stays as written, and without source = 'sessions' the sessions are not used at all.
  struct Case {
    const char* name;
    std::string text;
    SessionsChoice choice;
  } cases[] = {
      {"no [server]", "[drives]\nC = 'c'\n", {false, ""}},
      {"no source", "[server]\nclock = 'host'\n", {false, ""}},
      {"connections", "[server]\nsource = 'connections'\n", {false, ""}},
      {"sessions", "[server]\nsource = 'sessions'\n", {true, ""}},
      {"utmp beside the site file",
       "[server]\nsource = 'sessions'\nutmp = 'utmp'\n",
       {true, PathOf("site/utmp")}},
      {"utmp in a folder above",
       "[server]\nsource = 'sessions'\nutmp = '../x/./utmp'\n",
       {true, PathOf("x/utmp")}},
      {"absolute utmp",
       "[server]\nsource = 'sessions'\nutmp = '/var/run/utmp'\n",
       {true, "/var/run/utmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    std::string error;
    ASSERT_TRUE(LoadSite(c.text, config, error)) << error;
    EXPECT_EQ(config.sessions.use, c.choice.use);
    EXPECT_EQ(config.sessions.utmpPath, c.choice.utmpPath);
    EXPECT_EQ(config.sessions.from, SessionsFrom::kHost);
  }
}

TEST_F(SiteFileSessionsTest, SourceSelectsTheSambaServerAndItsPrograms) {
  struct Case {
    const char* name;
    std::string text;
    std::string smbConf;
    std::string smbstatus;
    // Default values let the rows that do not concern a cluster leave out the last two fields.
    std::string ctdb = "";
    std::string ctdbdSocket = "";
  } cases[] = {
      {"the defaults", "[server]\nsource = 'samba'\n", "", ""},
      {"a configuration beside the site file",
       "[server]\nsource = 'samba'\nsmb_conf = 'smb.conf'\n", PathOf("site/smb.conf"), ""},
      {"an absolute configuration and program",
       "[server]\nsource = 'samba'\nsmb_conf = '/etc/samba/smb.conf'\n"
       "smbstatus = '/opt/samba/bin/smbstatus'\n",
       "/etc/samba/smb.conf", "/opt/samba/bin/smbstatus"},
      {"a cluster's ctdb and socket",
       "[server]\nsource = 'samba'\nctdb = '/opt/ctdb/bin/ctdb'\n"
       "ctdbd_socket = '/run/cluster/ctdbd.socket'\n",
       "", "", "/opt/ctdb/bin/ctdb", "/run/cluster/ctdbd.socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    std::string error;
    // An empty path in the result means that the site file named none, which is accepted; the
    // loader reports no error and fills in no default at this stage.
    ASSERT_TRUE(LoadSite(c.text, config, error)) << error;
    EXPECT_TRUE(config.sessions.use);
    EXPECT_EQ(config.sessions.from, SessionsFrom::kSamba);
    EXPECT_EQ(config.sessions.samba.smbConf, c.smbConf);
    EXPECT_EQ(config.sessions.samba.smbstatus, c.smbstatus);
    EXPECT_EQ(config.sessions.samba.ctdb, c.ctdb);
    EXPECT_EQ(config.sessions.samba.ctdbdSocket, c.ctdbdSocket);
    EXPECT_FALSE(config.sessions.samba.user.has_value());
  }
}

TEST_F(SiteFileSessionsTest, SessionsSourceFaults) {
  // Positions are line and column, both from 1, and point at the value: in "source = 'utmp'" the
  // opening quote is the tenth character, hence 2:10. A conflict between whole tables has no
  // single value to point at, and those rows expect none.
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  } cases[] = {
      {"unknown source", "[server]\nsource = 'utmp'\n",
       "2:10: [server] source must be \"connections\", \"sessions\" or \"samba\" (found "
       "\"utmp\")"},
      {"source not a string", "[server]\nsource = 1\n",
       "2:10: [server] source must be a string, not an integer"},
      {"utmp without the sessions", "[server]\nutmp = 'utmp'\n",
       "2:8: [server] utmp needs source = \"sessions\""},
      {"empty utmp", "[server]\nsource = 'sessions'\nutmp = ''\n",
       "3:8: [server] utmp must name a file"},
      {"a workstation of its own",
       "[server]\nsource = 'sessions'\n[workstation]\nstate = 'logged-out'\n",
       "[workstation] cannot be given with [server] source = \"sessions\""},
      {"connections of its own",
       "[server]\nsource = 'sessions'\n[[connection]]\nnumber = 1\nuser = 'JOE'\n"
       "login = 1993-03-22T08:01:15\n",
       "[[connection]] tables cannot be given with [server] source = \"sessions\""},
      {"utmp with Samba", "[server]\nsource = 'samba'\nutmp = 'utmp'\n",
       "3:8: [server] utmp needs source = \"sessions\""},
      {"smb_conf without Samba", "[server]\nsource = 'sessions'\nsmb_conf = 'smb.conf'\n",
       "3:12: [server] smb_conf needs source = \"samba\""},
      {"smbstatus without Samba", "[server]\nsmbstatus = '/usr/bin/smbstatus'\n",
       "2:13: [server] smbstatus needs source = \"samba\""},
      {"empty smb_conf", "[server]\nsource = 'samba'\nsmb_conf = ''\n",
       "3:12: [server] smb_conf must name a file"},
      {"a relative smbstatus", "[server]\nsource = 'samba'\nsmbstatus = 'smbstatus'\n",
       "3:13: [server] smbstatus must be an absolute path (found \"smbstatus\")"},
      {"ctdb without Samba", "[server]\nctdb = '/usr/bin/ctdb'\n",
       "2:8: [server] ctdb needs source = \"samba\""},
      {"a relative socket", "[server]\nsource = 'samba'\nctdbd_socket = 'ctdbd.socket'\n",
       "3:16: [server] ctdbd_socket must be an absolute path (found \"ctdbd.socket\")"},
      {"Samba with a workstation of its own",
       "[server]\nsource = 'samba'\n[workstation]\nstate = 'logged-out'\n",
       "[workstation] cannot be given with [server] source = \"samba\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    std::string error;
    EXPECT_FALSE(LoadSite(c.text, config, error));
    // Looked for within the message, so that what the loader puts in front of the problem is left
    // open.
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    // The message must stay a single line, also when it quotes a value from the site file.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// What of logind's fields makes a session, and how its fields become the session's.
TEST(LogindSessionOfFields, TakesOnlyOpenLoginsOfUsers) {
  LogindSessionFields open;
  open.id = "7";
  open.sessionClass = "user";
  open.state = "active";
  open.uid = 1000;
  open.user = "joe";
  struct Case {
    const char* name;
    void (*change)(LogindSessionFields&);
    bool counts;
  } cases[] = {
      {"an open login", [](LogindSessionFields&) {}, true},
      {"root's kind, online",
       [](LogindSessionFields& f) {
         f.sessionClass = "user-early";
         f.state = "online";
       },
       true},
      {"closing", [](LogindSessionFields& f) { f.state = "closing"; }, false},
      {"a greeter", [](LogindSessionFields& f) { f.sessionClass = "greeter"; }, false},
      {"no class", [](LogindSessionFields& f) { f.sessionClass.clear(); }, false},
      {"a user with no name", [](LogindSessionFields& f) { f.user.clear(); }, false},
      {"an id that is none of logind's", [](LogindSessionFields& f) { f.id = "../3"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogindSessionFields fields = open;
    c.change(fields);
    EXPECT_EQ(LogindSessionOfFields(fields).has_value(), c.counts);
  }

  // The fields of one.
  LogindSessionFields fields = open;
  fields.user = "ann";
  fields.tty = "/dev/pts/4";
  fields.remoteHost = "10.0.0.7";
  fields.startMicros = 732787275123456u;
  const std::optional<HostSession> remote = LogindSessionOfFields(fields);
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->id, "7");
  EXPECT_EQ(remote->user, "ann");
  EXPECT_EQ(remote->uid, 1000u);
  EXPECT_EQ(remote->terminal, "pts/4");
  EXPECT_EQ(remote->address, (std::array<std::uint8_t, 16>{10, 0, 0, 7}));
  EXPECT_EQ(remote->hostName, "");
  EXPECT_EQ(remote->start, kMondayMorning);
  // A name as the remote host, cut to 256 bytes; no start given.
  fields = open;
  fields.remoteHost = std::string(300, 'h');
  const std::optional<HostSession> named = LogindSessionOfFields(fields);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->address, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(named->hostName, std::string(256, 'h'));
  EXPECT_EQ(named->start, 0);
}

TEST(IsUserSessionClass, CountsEveryClassOfAUsersLogin) {
  // Names are compared whole and with their case, so "users" and "User" are no logins although
  // they resemble one. A class not known to the function counts as no login.
  struct Case {
    const char* sessionClass;
    bool login;
  } cases[] = {
      // logind gives root's logins the class user-early, and those of system users on a
      // terminal user-light.
      {"user", true},
      {"user-early", true},
      {"user-light", true},
      {"user-early-light", true},
      {"user-incomplete", true},
      {"greeter", false},
      {"lock-screen", false},
      {"background", false},
      {"background-light", false},
      {"manager", false},
      {"manager-early", false},
      {"", false},
      {"users", false},
      {"User", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionClass);
    EXPECT_EQ(IsUserSessionClass(c.sessionClass), c.login);
  }
}

TEST(AddressOfRemoteHost, TakesOnlyNumericAddresses) {
  // Sixteen zeros mean that the text is no address; the text must be numeric to its end, so
  // "10.0.0.7.example" is a name. A mapped IPv4 address keeps all its bytes at this stage and is
  // reduced to four when the connection is made.
  struct Case {
    const char* host;
    std::array<std::uint8_t, 16> address;
  } cases[] = {
      {"10.0.0.7", {10, 0, 0, 7}},
      {"::ffff:192.168.1.20", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 1, 20}},
      {"2001:db8::1", {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"lab7.example", {}},
      {"10.0.0.7.example", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(AddressOfRemoteHost(c.host), c.address);
  }
}

TEST(TerminalNameOfDevice, NamesTheKernelsFixedTerminals) {
  // tty_nr: major in bits 15-8, minor in bits 7-0 and 31-20.
  const auto number = [](std::uint32_t major, std::uint32_t minor) {
    // Packs the numbers as the kernel does. For 136 and 300 (0x12C) the low byte 0x2C stays in
    // place, 136 goes to bits 8 to 15 as 0x8800, and the rest of the minor, 0x100, moves up to bit
    // 20: 0x10882C together. A decoder that looked at the low byte alone would name pts/44.
    return (minor & 0xFFu) | (major << 8) | ((minor & ~0xFFu) << 12);
  };
  // Each pseudo-terminal major covers 256 minors, so 137 with 4 is 256 + 4 = pts/260. Major 4 is
  // shared: minors 1 to 63 are consoles, and 64 upward serial lines counted from ttyS0. Devices
  // outside these ranges have no fixed name here and give an empty one, which is also how "no
  // terminal" is told.
  struct Case {
    std::uint32_t device;
    const char* name;
  } cases[] = {
      {number(136, 0), "pts/0"},   {number(136, 3), "pts/3"}, {number(136, 300), "pts/300"},
      {number(137, 4), "pts/260"}, {number(4, 1), "tty1"},    {number(4, 63), "tty63"},
      {number(4, 64), "ttyS0"},    {number(4, 65), "ttyS1"},  {number(4, 0), ""},
      {number(5, 1), ""},          {number(188, 0), ""},      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalNameOfDevice(c.device), c.name);
  }
}

TEST(TerminalNumberOfStatLine, ReadsTheSeventhField) {
  // The process name may hold blanks and parentheses, so fields are counted from the last closing
  // one: in "7 (a) b (c)) R 1 7 7 1025" the state is the third field and 1025 the seventh. Cut,
  // negative or otherwise malformed lines give 0, the same as no terminal. The numbers are in
  // TerminalNameOfDevice's form: 34816 is 136 times 256, pts/0, and 1025 is tty1.
  struct Case {
    const char* name;
    const char* line;
    std::uint32_t device;
  } cases[] = {
      {"plain", "4242 (bash) S 1 4242 4242 34816 4300 4194560 0", 34816},
      {"name with blanks and parentheses", "7 (a) b (c)) R 1 7 7 1025 0 0", 1025},
      {"no terminal", "9 (cron) S 1 9 9 0 -1 0", 0},
      {"cut short", "9 (cron) S 1 9", 0},
      {"not a number", "9 (cron) S 1 9 9 x1 0", 0},
      {"negative", "9 (cron) S 1 9 9 -5 0", 0},
      {"no parenthesis", "garbage", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalNumberOfStatLine(c.line), c.device);
  }
}

}  // namespace
}  // namespace kelvoran::host
