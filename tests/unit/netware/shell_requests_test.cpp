// Tests of the shell requests against the simulated world's file server: the request bytes
// the server logs, the decoding of replies (from the server's table and from planned raw
// replies with exact bytes), the logged-in rule, the year rule and the order of calls.
#include "netware/shell_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/world.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kConnectionNumber = 0xDC;
// Requests of this function name their subfunction in the third byte, behind the length word. The
// connection number function sends no request bytes at all.
constexpr std::uint8_t kConnectionServices = 0xE3;
constexpr std::uint8_t kServerDateTime = 0xE7;

server::Connection Listed(std::uint8_t number, std::string name, std::uint32_t objectId) {
  server::Connection connection;
  connection.number = number;
  connection.objectName = std::move(name);
  connection.objectId = objectId;
  // The order is year, month, day, hour, minute, second, weekday. The year is a single byte, 93
  // for 1993, and weekday 6 is a Saturday, counted from Sunday as 0.
  connection.loginTime = {93, 3, 20, 8, 30, 15, 6};
  connection.network = {0x00, 0x00, 0x00, 0x01};
  connection.node = {0x00, 0x00, 0x1B, 0x12, 0x34, 0x56};
  connection.socket = 0x4003;
  return connection;
}

/// A world whose workstation is logged in as JOE at connection 5; JOE is also at 12 and 17.
sim::World LoggedInWorld() {
  sim::World world;
  world.server.state = server::ShellState::kLoggedIn;
  world.server.ownConnection = 5;
  world.server.clock = {93, 3, 21, 9, 5, 0, 0};
  world.server.connections = {Listed(5, "JOE", 0x00000101), Listed(9, "ANN", 0x00000102),
                              Listed(12, "JOE", 0x00000101), Listed(17, "JOE", 0x00000101)};
  // Index 2 is connection 12. Its login time and node differ from those of the other entries, so
  // that tests asking for 12 can tell its data from that of connection 5, which has the same user
  // name.
  world.server.connections[2].loginTime = {93, 3, 19, 17, 45, 0, 5};
  world.server.connections[2].node = {0x00, 0x00, 0x1B, 0x99, 0x88, 0x77};
  return world;
}

/// A raw reply for an E3h subfunction whose bytes are `body` behind a length word.
server::RawReply RawE3(std::uint8_t subfunction, std::uint8_t al, const Bytes& body) {
  server::RawReply raw;
  raw.function = kConnectionServices;
  raw.subfunction = subfunction;
  raw.al = al;
  // An empty body adds no length word either, which plans a reply that writes nothing at all.
  if (!body.empty()) {
    // The length word has its low byte first, and its high byte is fixed at zero, so a body must
    // stay below 256 bytes. The 62-byte information body gets 3Eh 00h.
    raw.bytes = {static_cast<std::uint8_t>(body.size()), 0x00};
    raw.bytes.insert(raw.bytes.end(), body.begin(), body.end());
  }
  return raw;
}

/// The 62 body bytes of a Get Connection Information reply.
Bytes InformationBody(const Bytes& idAndType, const Bytes& nameField, const Bytes& login) {
  Bytes body = idAndType;
  body.insert(body.end(), nameField.begin(), nameField.end());
  // Zero-fills a short name field, or cuts a long one, to exactly 48 bytes. With the 6 bytes of id
  // and type before it, the login time then begins at offset 54, whatever name a test passes.
  body.resize(6 + 48, 0x00);
  body.insert(body.end(), login.begin(), login.end());
  // The seven login bytes end at 61, so this adds one zero byte.
  body.resize(62, 0x00);
  return body;
}

TEST(ShellRequests, IsLoggedInNeedsCodeZeroAndAnOrdinaryObjectId) {
  struct Case {
    const char* name;
    std::uint8_t al;
    // One byte stands before the object id, which follows with its high byte first. The id
    // 80000000 case has 00h there instead of 33h and still counts as logged in, so that leading
    // byte must not decide the answer.
    Bytes body;
    bool loggedIn;
  } cases[] = {
      {"id 00000001", 0x00, {0x33, 0x00, 0x00, 0x00, 0x01}, true},
      {"id 00000000", 0x00, {0x33, 0x00, 0x00, 0x00, 0x00}, false},
      {"nonzero code with an id", 0x01, {0x33, 0x00, 0x00, 0x00, 0x01}, false},
      {"code FFh with an id", 0xFF, {0x33, 0x12, 0x34, 0x56, 0x78}, false},
      {"code zero, nothing written", 0x00, {}, false},
      {"id with every bit set", 0x00, {0x33, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"id 80000000", 0x00, {0x00, 0x80, 0x00, 0x00, 0x00}, true},
      {"id FFFFFFFE", 0x00, {0x33, 0xFF, 0xFF, 0xFF, 0xFE}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    world.server.rawReplies.push_back(RawE3(0x46, c.al, c.body));
    // Starts as the opposite of the expected answer, so that a run which never assigns it fails.
    bool loggedIn = !c.loggedIn;
    sim::RunIn(world, [&] { loggedIn = IsLoggedIn(); });
    EXPECT_EQ(loggedIn, c.loggedIn);
    ASSERT_EQ(world.server.log.size(), 1u);
    // The length word counts the bytes after itself: here just the subfunction, so 1.
    EXPECT_EQ(world.server.log[0].request, (Bytes{0x01, 0x00, 0x46}));
  }
}

TEST(ShellRequests, IsLoggedInFollowsTheShellState) {
  struct Case {
    const char* name;
    server::ShellState state;
    bool loggedIn;
  } cases[] = {
      {"logged in", server::ShellState::kLoggedIn, true},
      {"logged out", server::ShellState::kLoggedOut, false},
      {"no shell", server::ShellState::kNoShell, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    world.server.state = c.state;
    bool loggedIn = !c.loggedIn;
    sim::RunIn(world, [&] { loggedIn = IsLoggedIn(); });
    EXPECT_EQ(loggedIn, c.loggedIn);
    ASSERT_EQ(world.server.log.size(), 1u);
    // The code is 00h in all three states, so it cannot tell them apart; the answer has to come
    // from the object id in the reply.
    EXPECT_EQ(world.server.log[0].al, 0x00);  // the server took the request as sent
  }
}

TEST(ShellRequests, DecodesConnectionInformation) {
  sim::World world = LoggedInWorld();
  // X and Y stand behind the NUL and must not show up in the decoded name.
  Bytes name{'J', 'O', 'E', 0x00, 'X', 'Y'};
  world.server.rawReplies.push_back(RawE3(
      0x16, 0x00,
      InformationBody({0x00, 0x01, 0x02, 0x03, 0x00, 0x01}, name, {93, 3, 20, 12, 7, 59, 6})));
  ConnectionInfo info;
  // Connection 42 is not in the world's table, so the values checked below can only come from the
  // planned reply.
  sim::RunIn(world, [&] { info = GetConnectionInformation(42); });

  // The id bytes 00 01 02 03 are read high byte first: 1 * 65536 + 2 * 256 + 3 = 66051.
  EXPECT_EQ(info.objectId, 66051u);
  EXPECT_EQ(info.objectType, 1u);
  EXPECT_EQ(info.objectName, "JOE");
  const DateTime& t = info.loginTime;
  EXPECT_EQ(t.year, 1993u);
  // The parentheses around each Bytes list are needed because the preprocessor splits macro
  // arguments at commas inside braces.
  EXPECT_EQ((Bytes{t.month, t.day, t.hour, t.minute, t.second, t.weekday}),
            (Bytes{3, 20, 12, 7, 59, 6}));
  ASSERT_EQ(world.server.log.size(), 1u);
  EXPECT_EQ(world.server.log[0].request, (Bytes{0x02, 0x00, 0x16, 42}));
}

// The field has 48 bytes, but a name takes 47 at most, as if the last byte were kept for the NUL
// even when none was sent. A field of 48 letters therefore loses its last one.
TEST(ShellRequests, NameFieldStopsAtNulOr47Characters) {
  struct Case {
    const char* name;
    Bytes field;
    std::string expected;
  } cases[] = {
      {"48 letters, no NUL", Bytes(48, 'A'), std::string(47, 'A')},
      {"47 letters and NUL",
       [] {
         Bytes b(47, 'B');
         b.push_back(0x00);
         return b;
       }(),
       std::string(47, 'B')},
      {"leading NUL",
       [] {
         Bytes b(48, 'C');
         b[0] = 0x00;
         return b;
       }(),
       ""},
      {"bytes above 7Fh unchanged", {0x8E, 'r', 'z', 0x00}, "\x8Erz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    world.server.rawReplies.push_back(
        RawE3(0x16, 0x00, InformationBody({0, 0, 0, 1, 0, 1}, c.field, {0, 1, 1, 0, 0, 0, 0})));
    ConnectionInfo info;
    sim::RunIn(world, [&] { info = GetConnectionInformation(5); });
    EXPECT_EQ(info.objectName.Str(), c.expected);

    // The same name field through the record decoder directly.
    EXPECT_EQ((NulFieldToText<48>(c.field.data(), c.field.size()).Str()), c.expected);
  }
}

TEST(ShellRequests, ConnectionInformationFromTheServerTable) {
  sim::World world = LoggedInWorld();
  // Fills the whole name field and leaves no room for a NUL, so 47 characters are expected back.
  world.server.connections[2].objectName = std::string(48, 'Q');
  ConnectionInfo info;
  sim::RunIn(world, [&] { info = GetConnectionInformation(12); });
  EXPECT_EQ(info.objectId, 0x00000101u);
  EXPECT_EQ(info.objectType, 1u);
  EXPECT_EQ(info.objectName.Str(), std::string(47, 'Q'));
  EXPECT_EQ(info.loginTime.day, 19);
  EXPECT_EQ(info.loginTime.hour, 17);
  EXPECT_EQ(info.loginTime.minute, 45);
  EXPECT_EQ(info.loginTime.weekday, 5);
  ASSERT_EQ(world.server.log.size(), 1u);
  EXPECT_EQ(world.server.log[0].al, 0x00);
}

TEST(ShellRequests, DecodesInternetAddress) {
  sim::World world = LoggedInWorld();
  InternetAddress address;
  sim::RunIn(world, [&] { address = GetInternetAddress(5); });
  EXPECT_EQ(Bytes(address.network.begin(), address.network.end()), (Bytes{0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Bytes(address.node.begin(), address.node.end()),
            (Bytes{0x00, 0x00, 0x1B, 0x12, 0x34, 0x56}));
  // 16387 is 4003h, the socket that Listed gives to each connection.
  EXPECT_EQ(address.socket, 16387u);
  ASSERT_EQ(world.server.log.size(), 1u);
  EXPECT_EQ(world.server.log[0].request, (Bytes{0x02, 0x00, 0x13, 5}));
  EXPECT_EQ(world.server.log[0].al, 0x00);

  // Exact bytes, distinct in every position, reach the record in wire order.
  world.server.rawReplies.push_back(
      RawE3(0x13, 0x00, {0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xFE, 0x01}));
  // The record still holds the first answer. The new bytes differ from it in each position, so a
  // part that was not decoded again would show.
  sim::RunIn(world, [&] { address = GetInternetAddress(7); });
  EXPECT_EQ(Bytes(address.network.begin(), address.network.end()), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(Bytes(address.node.begin(), address.node.end()),
            (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
  // The socket is also read high byte first: FEh 01h gives FE01h, where the reverse order would
  // give 01FEh.
  EXPECT_EQ(address.socket, 0xFE01u);
}

TEST(ShellRequests, RefusedRequestsLeaveZeroRecords) {
  sim::World world = LoggedInWorld();
  world.server.rawReplies.push_back(RawE3(0x16, 0xFF, {}));
  world.server.rawReplies.push_back(RawE3(0x13, 0xFF, {}));
  world.server.rawReplies.push_back(RawE3(0x15, 0xFF, {}));
  ConnectionInfo info;
  InternetAddress address;
  ConnectionList list;
  // Set to a nonzero count beforehand, so that the zero expected later must come from the refused
  // call.
  list.count = 9;
  sim::RunIn(world, [&] {
    info = GetConnectionInformation(5);
    address = GetInternetAddress(5);
    list = GetObjectConnectionNumbers("JOE", 1);
  });
  EXPECT_EQ(info.objectId, 0u);
  EXPECT_EQ(info.objectType, 0u);
  EXPECT_TRUE(info.objectName.Empty());
  EXPECT_EQ(info.loginTime.year, 2000u);  // the year byte 0, widened
  EXPECT_EQ(info.loginTime.month, 0);
  EXPECT_EQ(address.network, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(address.node, (std::array<std::uint8_t, 6>{}));
  EXPECT_EQ(address.socket, 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.numbers, (std::array<std::uint8_t, 256>{}));
}

TEST(ShellRequests, ObjectConnectionNumbersRequestBytes) {
  struct Case {
    const char* name;
    std::string objectName;
    // The type is a signed byte that is sent as a word, high byte first. Widening keeps the sign:
    // -128 (80h) goes out as FFh 80h and 127 as 00h 7Fh.
    std::int8_t type;
    std::uint8_t typeHigh;
    std::uint8_t typeLow;
    std::string sent;
  } cases[] = {
      {"user JOE", "JOE", 1, 0x00, 0x01, "JOE"},
      {"50 characters", std::string(25, 'a') + std::string(25, 'b'), 1, 0x00, 0x01,
       std::string(25, 'a') + std::string(22, 'b')},
      {"47 characters", std::string(47, 'z'), 1, 0x00, 0x01, std::string(47, 'z')},
      {"empty name", "", 1, 0x00, 0x01, ""},
      {"type -1 widened with its sign", "JOE", -1, 0xFF, 0xFF, "JOE"},
      {"type -128", "JOE", -128, 0xFF, 0x80, "JOE"},
      {"type 127", "JOE", 127, 0x00, 0x7F, "JOE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    sim::RunIn(world, [&] { GetObjectConnectionNumbers(ObjectName(c.objectName), c.type); });
    ASSERT_EQ(world.server.log.size(), 1u);
    const Bytes& request = world.server.log[0].request;
    // The request has a fixed size whatever the name: 2 bytes of length word, then 1 for the
    // subfunction, 2 for the type, 1 for the name length and 47 for the name. The length word
    // leaves itself out and holds 51.
    ASSERT_EQ(request.size(), 53u);
    EXPECT_EQ(request[0], 51);
    EXPECT_EQ(request[1], 0);
    EXPECT_EQ(request[2], 0x15);
    EXPECT_EQ(request[3], c.typeHigh);
    EXPECT_EQ(request[4], c.typeLow);
    // This is the length after cutting. The name of 50 characters is sent as 47, its 25 letters a
    // and the first 22 letters b.
    EXPECT_EQ(request[5], c.sent.size());
    EXPECT_EQ(std::string(request.begin() + 6,
                          request.begin() + 6 + static_cast<std::ptrdiff_t>(c.sent.size())),
              c.sent);
    EXPECT_EQ(world.server.log[0].al, 0x00);  // the server parsed it
  }
}

TEST(ShellRequests, ConnectionListFromTheServerTable) {
  struct Case {
    const char* name;
    std::string objectName;
    Bytes numbers;
  } cases[] = {
      {"three logins", "JOE", {5, 12, 17}},
      {"only the own connection", "ANN", {9}},
      {"no login", "BOB", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    ConnectionList list;
    sim::RunIn(world, [&] { list = GetObjectConnectionNumbers(ObjectName(c.objectName), 1); });
    // Has to stop the test on a mismatch, because the loop below takes its limit from the expected
    // numbers.
    ASSERT_EQ(list.count, c.numbers.size());
    // The connection numbers start at index 1, so JOE's 5, 12 and 17 are at 1, 2 and 3.
    for (std::size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(list.numbers[i + 1], c.numbers[i]);
  }
}

TEST(ShellRequests, CountByteBeyondTheReplyStaysInsideTheList) {
  struct Case {
    const char* name;
    Bytes rawBytes;  // from the start of the reply area
    Bytes firstNumbers;
  } cases[] = {
      {"short reply, count 255", {101, 0, 255, 1, 2, 3}, {1, 2, 3, 0}},
      {"full reply, count 255",
       [] {
         Bytes b(103, 7);
         b[0] = 101;
         b[1] = 0;
         b[2] = 255;
         return b;
       }(),
       {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::World world = LoggedInWorld();
    server::RawReply raw;
    // Built by hand instead of with RawE3, which derives the length word from the body. The short
    // case needs a length word of 101 in front of only four bytes.
    raw.function = kConnectionServices;
    raw.subfunction = 0x15;
    raw.bytes = c.rawBytes;
    world.server.rawReplies.push_back(raw);
    ConnectionList list;
    sim::RunIn(world, [&] { list = GetObjectConnectionNumbers("JOE", 1); });
    // The count byte is passed on as it came, not lowered to the numbers really received. The list
    // has 256 entries, so even index 255 stays inside it.
    EXPECT_EQ(list.count, 255);
    EXPECT_EQ(list.numbers[0], 0);
    for (std::size_t i = 0; i < c.firstNumbers.size(); ++i) {
      EXPECT_EQ(list.numbers[i + 1], c.firstNumbers[i]) << i;
    }
    // The reply area is 103 bytes: length word, count byte and 100 numbers. These fill entries 1
    // to 100 at most, and the entries from 101 on must stay zero although the count claims 255.
    for (std::size_t i = 101; i < list.numbers.size(); ++i) EXPECT_EQ(list.numbers[i], 0) << i;
  }
}

TEST(ShellRequests, BothDatesWidenTheYear) {
  struct Case {
    std::uint8_t yearByte;
    // Year bytes from 80 up are added to 1900 and smaller ones to 2000, so 80 gives 1980 and 79
    // gives 2079. Bytes 0 and 100 both give 2000, and 255 gives 2155.
    std::uint16_t year;
  } cases[] = {
      {93, 1993}, {80, 1980}, {79, 2079}, {0, 2000}, {99, 1999}, {100, 2000}, {255, 2155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.yearByte));
    sim::World world = LoggedInWorld();
    world.server.clock = {c.yearByte, 12, 31, 23, 59, 58, 4};
    // Changes connection 12, the one asked for below. The server clock and this login time share
    // the year byte but differ in every other field, so a mix-up of the two dates would be seen.
    world.server.connections[2].loginTime = {c.yearByte, 1, 2, 3, 4, 5, 6};
    DateTime date;
    DateTime login;
    sim::RunIn(world, [&] {
      date = GetFileServerDateAndTime();
      login = GetConnectionInformation(12).loginTime;
    });
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ((Bytes{date.month, date.day, date.hour, date.minute, date.second, date.weekday}),
              (Bytes{12, 31, 23, 59, 58, 4}));
    EXPECT_EQ(login.year, c.year);
    EXPECT_EQ(
        (Bytes{login.month, login.day, login.hour, login.minute, login.second, login.weekday}),
        (Bytes{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(world.server.log.size(), 2u);
    EXPECT_EQ(world.server.log[0].function, kServerDateTime);
    EXPECT_EQ(world.server.log[0].al, 0x00);
  }
}

TEST(ShellRequests, ReadOwnConnectionAsksForNumberThenInformationThenAddress) {
  sim::World world = LoggedInWorld();
  OwnConnection own;
  sim::RunIn(world, [&] { own = ReadOwnConnection(); });
  // This number comes from the first call and is then the last byte of both later requests, so the
  // calls cannot change places.
  EXPECT_EQ(own.connectionNumber, 5);
  EXPECT_EQ(own.info.objectName, "JOE");
  EXPECT_EQ(own.info.objectId, 0x00000101u);
  EXPECT_EQ(own.address.node[5], 0x56);
  EXPECT_EQ(own.address.socket, 0x4003u);

  ASSERT_EQ(world.server.log.size(), 3u);
  EXPECT_EQ(world.server.log[0].function, kConnectionNumber);
  EXPECT_EQ(world.server.log[1].function, kConnectionServices);
  EXPECT_EQ(world.server.log[1].request, (Bytes{0x02, 0x00, 0x16, 5}));
  EXPECT_EQ(world.server.log[2].function, kConnectionServices);
  EXPECT_EQ(world.server.log[2].request, (Bytes{0x02, 0x00, 0x13, 5}));
}

TEST(ShellRequests, ReadConnectionDetailsKeepsTheRecordsNumber) {
  sim::World world = LoggedInWorld();
  OwnConnection record;
  // Deliberately differs from the 12 passed to the call. Only the info and address parts of the
  // record may change.
  record.connectionNumber = 5;
  sim::RunIn(world, [&] { ReadConnectionDetails(12, record); });
  EXPECT_EQ(record.connectionNumber, 5);
  EXPECT_EQ(record.info.loginTime.day, 19);
  // 99h is the fourth node byte of connection 12; connection 5 has 12h there.
  EXPECT_EQ(record.address.node[3], 0x99);
  // Two calls only: the caller supplies the connection, so its number is not asked for again.
  ASSERT_EQ(world.server.log.size(), 2u);
  EXPECT_EQ(world.server.log[0].subfunction, 0x16);
  EXPECT_EQ(world.server.log[1].subfunction, 0x13);
}

TEST(ShellRequests, ConnectionNumberIsTheShellsAnswer) {
  sim::World world = LoggedInWorld();
  // A number above 127 would come out negative if the answer passed through a signed byte.
  world.server.ownConnection = 250;
  std::uint8_t number = 0;
  sim::RunIn(world, [&] { number = GetConnectionNumber(); });
  EXPECT_EQ(number, 250);
  ASSERT_EQ(world.server.log.size(), 1u);
  EXPECT_EQ(world.server.log[0].function, kConnectionNumber);
  EXPECT_TRUE(world.server.log[0].request.empty());
}

}  // namespace
}  // namespace kelvoran
