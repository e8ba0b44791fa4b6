// Tests of the emulated file server, driven with hand-made request buffers and reply areas:
// the bytes of each reply, the strict reading of length words, the refusals, the matching of
// names for the connection list, planned raw replies, and the shell states.
#include "platform/server/file_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvoran::server {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kConnectionNumber = 0xDC;
constexpr std::uint8_t kConnectionServices = 0xE3;
constexpr std::uint8_t kServerDateTime = 0xE7;
// The guard is a byte that none of the expected replies contain, so a reply byte still holding it
// after a call was not written.
constexpr std::uint8_t kGuard = 0xAA;

/// A reply area of `size` bytes filled with guard bytes, its length word announcing `announced`.
Bytes ReplyArea(std::size_t size, std::size_t announced) {
  // The size of the area and the length it announces are set apart, so that a test can let them
  // disagree: ReplyArea(63, 62) announces one byte more than it can hold. The length word goes low
  // byte first and does not count itself, and areas of 0 or 1 bytes get as much of it as fits.
  Bytes reply(size, kGuard);
  if (size >= 1) reply[0] = static_cast<std::uint8_t>(announced & 0xFF);
  if (size >= 2) reply[1] = static_cast<std::uint8_t>(announced >> 8);
  return reply;
}

/// An E3h request: the length word announcing `body`, then `body`.
Bytes Request(const Bytes& body) {
  // The length word counts the body only, not its own two bytes, and goes low byte first:
  // Request({0x16, 0x05}) gives 02 00 16 05.
  Bytes request{static_cast<std::uint8_t>(body.size() & 0xFF),
                static_cast<std::uint8_t>(body.size() >> 8)};
  request.insert(request.end(), body.begin(), body.end());
  return request;
}

/// A Get Object Connection Numbers request for `name` and a 16-bit type.
Bytes ListRequest(const std::string& name, std::uint16_t type) {
  // The type goes high byte first, unlike the length word in front of the body. For "JOE" and type
  // 1 the body is 15 00 01 03 'J' 'O' 'E', seven bytes, so the request starts with 07 00. The
  // name's length has a single byte, so a name here must stay below 256 characters.
  Bytes body{0x15, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type & 0xFF),
             static_cast<std::uint8_t>(name.size())};
  body.insert(body.end(), name.begin(), name.end());
  return Request(body);
}

// The size of `reply` is the room the server is given, whatever the length word inside it
// announces. The result is what the shell call returns in AL.
std::uint8_t Call(FileServer& server, std::uint8_t function, const Bytes& request, Bytes& reply) {
  return AnswerShellCall(server, function, request, reply);
}

// Nothing is checked here: `from + count` must not pass the end of `bytes`, so a test has to make
// its reply area large enough first.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The values make byte order visible in a reply: the object id must come out as 00 01 02 03 and
// the socket as 40 03. The login time runs year, month, day, hour, minute, second, weekday, and
// its last 6 is the Saturday that 20 March 1993 was.
Connection Joe() {
  Connection joe;
  joe.number = 5;
  joe.objectName = "JOE";
  joe.objectType = 0x0001;
  joe.objectId = 0x00010203;
  joe.loginTime = {93, 3, 20, 12, 0, 5, 6};
  joe.network = {0x00, 0x00, 0x00, 0x01};
  joe.node = {0x00, 0x00, 0x1B, 0x12, 0x34, 0x56};
  joe.socket = 0x4003;
  return joe;
}

// The server's own connection is 5, Joe's number, which is what lets the access level reply find
// an object id. Each call builds a new server, so a test may change the table, the state or the
// log without touching another case. The clock stands at Sunday 21 March 1993, weekday 0.
FileServer LoggedInServer() {
  FileServer server;
  server.state = ShellState::kLoggedIn;
  server.ownConnection = 5;
  server.clock = {93, 3, 21, 9, 5, 0, 0};
  server.connections.push_back(Joe());
  return server;
}

TEST(FileServer, RefusesWhatItCannotParseAndWritesNothing) {
  // Many cases miss a limit by a single byte. The information reply needs 62 bytes announced and
  // 64 in the span, so 61 of 64 fails on the first and 62 of 63 on the second. A list reply
  // announcing 1 byte has room for the count but not for Joe's number, and is refused whole
  // instead of giving a count without its numbers. An unknown subfunction has a code of its own.
  struct Case {
    const char* name;
    std::uint8_t function;
    Bytes request;
    Bytes reply;
    std::uint8_t al;
  } cases[] = {
      {"request without a whole length word",
       kConnectionServices,
       {0x01},
       ReplyArea(64, 62),
       kRefused},
      {"announced length past the span",
       kConnectionServices,
       {0x02, 0x00, 0x16},
       ReplyArea(64, 62),
       kRefused},
      {"announced length zero",
       kConnectionServices,
       {0x00, 0x00, 0x16, 0x05},
       ReplyArea(64, 62),
       kRefused},
      // The connection number sits in the span but not in what the length word announces.
      {"connection number not announced",
       kConnectionServices,
       {0x01, 0x00, 0x16, 0x05},
       ReplyArea(64, 62),
       kRefused},
      {"address number not announced",
       kConnectionServices,
       {0x01, 0x00, 0x13, 0x05},
       ReplyArea(14, 12),
       kRefused},
      {"unknown subfunction", kConnectionServices, Request({0x17, 0x05}), ReplyArea(64, 62),
       kUnknownRequest},
      {"reply without a whole length word", kConnectionServices, Request({0x46}), ReplyArea(1, 0),
       kRefused},
      {"access level reply announced too short", kConnectionServices, Request({0x46}),
       ReplyArea(7, 4), kRefused},
      {"information reply announced too short", kConnectionServices, Request({0x16, 0x05}),
       ReplyArea(64, 61), kRefused},
      {"information reply span too short", kConnectionServices, Request({0x16, 0x05}),
       ReplyArea(63, 62), kRefused},
      {"address reply announced too short", kConnectionServices, Request({0x13, 0x05}),
       ReplyArea(14, 11), kRefused},
      {"list reply with no room for the count", kConnectionServices, ListRequest("JOE", 1),
       ReplyArea(2, 0), kRefused},
      {"list reply with no room for the match", kConnectionServices, ListRequest("JOE", 1),
       ReplyArea(103, 1), kRefused},
      {"list name of 48 characters", kConnectionServices, ListRequest(std::string(48, 'A'), 1),
       ReplyArea(103, 101), kRefused},
      {"list name longer than announced",
       kConnectionServices,
       {0x06, 0x00, 0x15, 0x00, 0x01, 0x03, 'J', 'O', 'E'},
       ReplyArea(103, 101),
       kRefused},
      {"list request without its name length", kConnectionServices, Request({0x15, 0x00, 0x01}),
       ReplyArea(103, 101), kRefused},
      {"date reply of 6 bytes", kServerDateTime, {}, Bytes(6, kGuard), kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    Bytes reply = c.reply;
    EXPECT_EQ(Call(server, c.function, c.request, reply), c.al);
    // The whole area is compared, length word included, so a refusal that had already written part
    // of its answer would fail here.
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(FileServer, WritesNoReplyBytePastTheAnnouncedLength) {
  struct Case {
    const char* name;
    Bytes request;
    std::size_t announced;
  } cases[] = {
      {"access level", Request({0x46}), 5},
      {"connection information", Request({0x16, 0x05}), 62},
      {"internet address", Request({0x13, 0x05}), 12},
      {"connection numbers", ListRequest("JOE", 1), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    // Each area has eight bytes more than it announces. For the access level that is 15 bytes: the
    // length word in 0 and 1, the answer in 2 to 6, and guards in 7 to 14 that must survive
    // although the span would allow writing them.
    Bytes reply = ReplyArea(2 + c.announced + 8, c.announced);
    EXPECT_EQ(Call(server, kConnectionServices, c.request, reply), 0x00);
    EXPECT_EQ(Slice(reply, 2 + c.announced, 8), Bytes(8, kGuard));
    EXPECT_EQ(reply[0], c.announced);  // the length word is the caller's
    EXPECT_EQ(reply[1], 0x00);
  }
}

TEST(FileServer, ConnectionInformationReply) {
  FileServer server = LoggedInServer();
  Bytes reply = ReplyArea(64, 62);
  ASSERT_EQ(Call(server, kConnectionServices, Request({0x16, 0x05}), reply), 0x00);

  // The layout by offset: object id at 2, type at 6, both high byte first, the 48-byte name field
  // at 8, the seven login time bytes at 56 and a zero at 63. Together they cover all 62 announced
  // bytes, so no guard may be left after the length word.
  Bytes expected = ReplyArea(64, 62);
  const Bytes body{0x00, 0x01, 0x02, 0x03, 0x00, 0x01};
  std::copy(body.begin(), body.end(), expected.begin() + 2);
  std::fill(expected.begin() + 8, expected.begin() + 56, 0x00);
  expected[8] = 'J';
  expected[9] = 'O';
  expected[10] = 'E';
  const Bytes login{93, 3, 20, 12, 0, 5, 6};
  std::copy(login.begin(), login.end(), expected.begin() + 56);
  expected[63] = 0x00;
  EXPECT_EQ(reply, expected);
}

TEST(FileServer, NameFieldIsTerminatedOnlyWhenShorterThan48) {
  // The name field has a fixed 48 bytes and its terminator is only the padding: 47 letters leave
  // room for one NUL, 48 leave none. A reader of the field must therefore stop at 48 bytes and not
  // look for a NUL.
  struct Case {
    const char* name;
    std::string objectName;
    Bytes field;
  } cases[] = {
      {"47 letters then NUL", std::string(47, 'N'),
       [] {
         Bytes b(47, 'N');
         b.push_back(0);
         return b;
       }()},
      {"48 letters fill the field", std::string(48, 'N'), Bytes(48, 'N')},
      {"longer names are cut to the field", std::string(50, 'N'), Bytes(48, 'N')},
      {"padding NULs are the name's end", std::string("AB\0\0", 4),
       [] {
         Bytes b(48, 0);
         b[0] = 'A';
         b[1] = 'B';
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    server.connections[0].objectName = c.objectName;
    Bytes reply = ReplyArea(64, 62);
    ASSERT_EQ(Call(server, kConnectionServices, Request({0x16, 0x05}), reply), 0x00);
    EXPECT_EQ(Slice(reply, 8, 48), c.field);
    // The login time follows the name field directly, so a 50-character name copied uncut would
    // overwrite its first two bytes.
    EXPECT_EQ(Slice(reply, 56, 7), (Bytes{93, 3, 20, 12, 0, 5, 6}));
  }
}

TEST(FileServer, InternetAddressReply) {
  FileServer server = LoggedInServer();
  Bytes reply = ReplyArea(14, 12);
  ASSERT_EQ(Call(server, kConnectionServices, Request({0x13, 0x05}), reply), 0x00);
  // After the length word come four bytes of network, six of node and two of socket. The socket
  // 4003h goes high byte first, as 40 03.
  EXPECT_EQ(reply,
            (Bytes{12, 0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x1B, 0x12, 0x34, 0x56, 0x40, 0x03}));
}

TEST(FileServer, UnlistedConnectionGetsAnAllZeroBody) {
  // A connection number that is not in the table is no error: the call returns 0, and only the
  // zeroed body tells the caller that nobody is there. Number 0 is treated the same way.
  struct Case {
    const char* name;
    Bytes request;
    std::size_t size;
  } cases[] = {
      {"connection information", Request({0x16, 0x06}), 64},
      {"internet address", Request({0x13, 0x06}), 14},
      {"connection number 0", Request({0x16, 0x00}), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    Bytes reply = ReplyArea(c.size, c.size - 2);
    EXPECT_EQ(Call(server, kConnectionServices, c.request, reply), 0x00);
    Bytes expected(c.size, 0x00);
    // The length word is not part of the zeroed body. Its high byte needs no care, since 62 and 12
    // both fit in the low one.
    expected[0] = reply[0];
    EXPECT_EQ(reply, expected);
  }
}

TEST(FileServer, AccessLevelFollowsTheShellState) {
  // The level byte depends on the state alone, the object id on the table as well. Logged in as
  // connection 9, which is not listed, gives 33h with a zero id; logged out gives zeros
  // throughout, even though connection 5 is still listed.
  struct Case {
    const char* name;
    ShellState state;
    std::uint8_t ownConnection;
    Bytes body;
  } cases[] = {
      {"logged in", ShellState::kLoggedIn, 5, {0x33, 0x00, 0x01, 0x02, 0x03}},
      {"logged in, own connection not listed", ShellState::kLoggedIn, 9, {0x33, 0, 0, 0, 0}},
      {"logged out", ShellState::kLoggedOut, 5, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    server.state = c.state;
    server.ownConnection = c.ownConnection;
    Bytes reply = ReplyArea(7, 5);
    EXPECT_EQ(Call(server, kConnectionServices, Request({0x46}), reply), 0x00);
    EXPECT_EQ(Slice(reply, 2, 5), c.body);
  }
}

TEST(FileServer, ConnectionNumberAndClock) {
  FileServer server = LoggedInServer();
  server.ownConnection = 17;
  Bytes none;
  // This call answers in AL itself, so 17 is the connection number and not an error code, and it
  // needs no reply area.
  EXPECT_EQ(Call(server, kConnectionNumber, {}, none), 17);

  // The date reply has no length word: its seven bytes start at offset 0. The two extra bytes show
  // that it stops there even when the span is longer.
  Bytes clock(9, kGuard);
  EXPECT_EQ(Call(server, kServerDateTime, {}, clock), 0x00);
  EXPECT_EQ(clock, (Bytes{93, 3, 21, 9, 5, 0, 0, kGuard, kGuard}));
}

TEST(FileServer, ListsConnectionsOfTheSameNameAndTypeInTableOrder) {
  const std::string long47(47, 'L');
  // The table holds near misses for "JOE": a longer name, a shorter one, another letter case,
  // another type and a trailing space. Its numbers are out of order on purpose of the check, as
  // 12, 5, 17 can only come from walking the table and not from sorting.
  struct Listed {
    std::uint8_t number;
    std::string name;
    std::uint16_t type;
  } table[] = {
      {12, "JOE", 1},   {3, "JOEY", 1},
      {7, "joe", 1},    {9, "JOE", 2},
      {5, "JOE", 1},    {4, "JO", 1},
      {8, "", 1},       {20, "JOE", 0xFFFF},
      {17, "JOE", 1},   {21, "JOE ", 1},
      {22, "J\xC5", 1}, {30, long47 + "L", 1},
      {31, long47, 1},  {32, long47.substr(1), 1},
  };
  struct Case {
    const char* name;
    std::string requestName;
    std::uint16_t type;
    Bytes numbers;
  } cases[] = {
      {"exact name and type", "JOE", 1, {12, 5, 17}},
      {"letter case counts", "joe", 1, {7}},
      {"type counts", "JOE", 2, {9}},
      {"type FFFFh", "JOE", 0xFFFF, {20}},
      {"empty name", "", 1, {8}},
      {"bytes above 7Fh", "J\xC5", 1, {22}},
      {"no match", "ANN", 1, {}},
      // A request carries at most 47 characters: a name of 48 is compared by its first 47,
      // which is all of it that its connection's information gives.
      {"47 characters match the names they begin, up to 48", long47, 1, {30, 31}},
      {"46 characters match only themselves", long47.substr(1), 1, {32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    // Joe's entry has to go first, or his number 5 would be listed a second time for "JOE" with
    // type 1.
    server.connections.clear();
    for (const Listed& l : table) {
      Connection connection;
      connection.number = l.number;
      connection.objectName = l.name;
      connection.objectType = l.type;
      server.connections.push_back(connection);
    }
    // 103 bytes are the length word, the count and room for 100 numbers.
    Bytes reply = ReplyArea(103, 101);
    ASSERT_EQ(Call(server, kConnectionServices, ListRequest(c.requestName, c.type), reply), 0x00);
    EXPECT_EQ(reply[2], c.numbers.size());
    EXPECT_EQ(Slice(reply, 3, c.numbers.size()), c.numbers);
    // The bytes after the last number are left alone, not zeroed: with three matches the numbers
    // sit at 3 to 5 and byte 6 is still a guard. A caller must go by the count.
    EXPECT_EQ(reply[3 + c.numbers.size()], kGuard);
  }
}

TEST(FileServer, ReadsOnlyTheAnnouncedNameBytes) {
  FileServer server = LoggedInServer();
  Connection joey = Joe();
  joey.number = 6;
  joey.objectName = "JOEY";
  server.connections.push_back(joey);
  // Name length 3 and a length word that covers the whole 47-byte name area: the trailing 'Y'
  // must not become part of the name.
  Bytes request(53, 0x00);
  // 51 is the subfunction, two type bytes, the name length and 47 name bytes; with the length word
  // that makes the 53 bytes of the request.
  request[0] = 51;
  request[2] = 0x15;
  request[4] = 0x01;
  request[5] = 3;
  request[6] = 'J';
  request[7] = 'O';
  request[8] = 'E';
  request[9] = 'Y';
  Bytes reply = ReplyArea(103, 101);
  ASSERT_EQ(Call(server, kConnectionServices, request, reply), 0x00);
  // One match, number 5. Had the 'Y' been read as part of the name, connection 6 would have been
  // listed instead.
  EXPECT_EQ(Slice(reply, 2, 2), (Bytes{1, 5}));
}

TEST(FileServer, ListsAtMost100Connections) {
  FileServer server = LoggedInServer();
  server.connections.clear();
  for (int i = 1; i <= 120; ++i) {
    // The type is not set, so the request for type 1 finds these connections only as long as 1 is
    // the default of a new Connection.
    Connection connection;
    connection.number = static_cast<std::uint8_t>(i);
    connection.objectName = "JOE";
    server.connections.push_back(connection);
  }
  Bytes reply = ReplyArea(103, 101);
  ASSERT_EQ(Call(server, kConnectionServices, ListRequest("JOE", 1), reply), 0x00);
  EXPECT_EQ(reply[2], 100);
  EXPECT_EQ(reply[3], 1);
  // The hundredth number fills the last byte, at 3 + 99. Connections 101 to 120 match too but are
  // dropped without an error, and the count says 100.
  EXPECT_EQ(reply[102], 100);
}

TEST(FileServer, RawRepliesReplaceTheAnswerOnceAfterTheirSkips) {
  FileServer server = LoggedInServer();
  // An entry gives the function, the subfunction, the AL to return, the bytes to write and how
  // many matching calls to let pass first. Without a subfunction it matches any. A call uses up a
  // skip of each matching entry, even when another entry answers it: the third entry's two skips
  // go to the first and second calls, though the first entry answers the second.
  server.rawReplies.push_back({kConnectionServices, 0x46, 0x12, {0xDE, 0xAD}, 1});
  server.rawReplies.push_back({kConnectionServices, 0x16, 0x34, {}, 0});
  server.rawReplies.push_back({kConnectionServices, std::nullopt, 0x56, {1, 2, 3}, 2});

  // 1st access-level call: both matching entries skip it.
  Bytes reply = ReplyArea(7, 5);
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x46}), reply), 0x00);
  EXPECT_EQ(reply[2], 0x33);
  // 2nd: the first entry is due; the catch-all still lets this one pass.
  reply = ReplyArea(7, 5);
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x46}), reply), 0x12);
  // Raw bytes are written from offset 0, over the length word, and what lies behind them stays as
  // it was.
  EXPECT_EQ(reply, (Bytes{0xDE, 0xAD, kGuard, kGuard, kGuard, kGuard, kGuard}));
  // 3rd: the first entry is gone and the catch-all is due.
  reply = ReplyArea(7, 5);
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x46}), reply), 0x56);
  EXPECT_EQ(reply, (Bytes{1, 2, 3, kGuard, kGuard, kGuard, kGuard}));
  // 4th: only the 16h entry is left, which does not match.
  reply = ReplyArea(7, 5);
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x46}), reply), 0x00);
  // The 16h entry writes nothing.
  reply = ReplyArea(64, 62);
  // The four access level calls did not use up this entry, since its subfunction differs from
  // theirs. It has no bytes, so only AL changes.
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x16, 0x05}), reply), 0x34);
  EXPECT_EQ(reply, ReplyArea(64, 62));
  EXPECT_TRUE(server.rawReplies.empty());

  ASSERT_EQ(server.log.size(), 5u);
  const bool raw[] = {false, true, true, false, true};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(server.log[i].raw, raw[i]) << i;
}

TEST(FileServer, RawReplyBytesAreCutToTheReplySpan) {
  FileServer server = LoggedInServer();
  server.rawReplies.push_back({kServerDateTime, std::nullopt, 0x00, Bytes(20, 0x42), 0});
  Bytes reply(7, 0x00);
  EXPECT_EQ(Call(server, kServerDateTime, {}, reply), 0x00);
  EXPECT_EQ(reply, Bytes(7, 0x42));

  // With an empty reply area the two bytes have nowhere to go, but the planned AL still replaces
  // the connection number, which would be 5.
  server.rawReplies.push_back({kConnectionNumber, std::nullopt, 0x09, {1, 2}, 0});
  Bytes none;
  EXPECT_EQ(Call(server, kConnectionNumber, {}, none), 0x09);
}

TEST(FileServer, WithoutTheShellEveryCallReturnsZeroAndWritesNothing) {
  struct Case {
    const char* name;
    std::uint8_t function;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"connection number", kConnectionNumber, {}, {}},
      {"access level", kConnectionServices, Request({0x46}), ReplyArea(7, 5)},
      {"connection information", kConnectionServices, Request({0x16, 0x05}), ReplyArea(64, 62)},
      {"unparsable request", kConnectionServices, {0x09}, ReplyArea(7, 5)},
      {"date and time", kServerDateTime, {}, Bytes(7, kGuard)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server = LoggedInServer();
    // The missing shell comes before everything else: even the request with half a length word
    // returns 0 here, where a server with a shell refuses it.
    server.state = ShellState::kNoShell;
    Bytes reply = c.reply;
    EXPECT_EQ(Call(server, c.function, c.request, reply), 0x00);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(FileServer, LoggedOutServerStillAnswersFromItsTable) {
  FileServer server = LoggedInServer();
  server.state = ShellState::kLoggedOut;
  Bytes none;
  EXPECT_EQ(Call(server, kConnectionNumber, {}, none), 5);
  Bytes reply = ReplyArea(14, 12);
  EXPECT_EQ(Call(server, kConnectionServices, Request({0x13, 0x05}), reply), 0x00);
  // Logging out changes the access level only; Joe's socket is still read from the table.
  EXPECT_EQ(Slice(reply, 12, 2), (Bytes{0x40, 0x03}));
}

TEST(FileServer, LogsEachCallWithTheAnnouncedRequestBytes) {
  FileServer server = LoggedInServer();
  Bytes none;
  Call(server, kConnectionNumber, {}, none);
  Bytes reply = ReplyArea(64, 62);
  // Two bytes announced; the third is not part of the request.
  Call(server, kConnectionServices, {0x02, 0x00, 0x16, 0x05, 0x77}, reply);
  reply = ReplyArea(64, 62);
  Call(server, kConnectionServices, {0x05, 0x00, 0x16}, reply);
  Bytes clock(7, 0x00);
  Call(server, kServerDateTime, {}, clock);

  // Refused calls are logged like the others, so all four are here, in the order they were made.
  ASSERT_EQ(server.log.size(), 4u);
  EXPECT_EQ(server.log[0].function, kConnectionNumber);
  EXPECT_EQ(server.log[0].al, 5);
  EXPECT_TRUE(server.log[0].request.empty());
  EXPECT_EQ(server.log[1].function, kConnectionServices);
  EXPECT_EQ(server.log[1].subfunction, 0x16);
  EXPECT_EQ(server.log[1].request, (Bytes{0x02, 0x00, 0x16, 0x05}));
  EXPECT_EQ(server.log[1].al, 0x00);
  EXPECT_FALSE(server.log[1].raw);
  EXPECT_EQ(server.log[2].request, (Bytes{0x05, 0x00, 0x16}));  // as far as the span goes
  EXPECT_EQ(server.log[2].al, kRefused);
  EXPECT_EQ(server.log[3].function, kServerDateTime);

  // Turning the log off keeps the entries it already has and adds no more; calls are still
  // answered.
  server.keepLog = false;
  Call(server, kConnectionNumber, {}, none);
  EXPECT_EQ(server.log.size(), 4u);
}

TEST(FileServerCalendar, TwoDigitYear) {
  // Years from 2000 count from 2000 and may pass 99, so 2100 gives 100. The ends are clamped to
  // what a byte holds: 1899 gives 0, and 2300 gives 255 where a plain cast of 300 would give 44.
  struct Case {
    int fullYear;
    std::uint8_t twoDigits;
  } cases[] = {
      {1980, 80}, {1993, 93},  {1999, 99},  {2000, 0}, {2024, 24},
      {2079, 79}, {2100, 100}, {2255, 255}, {1899, 0}, {2300, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullYear);
    EXPECT_EQ(TwoDigitYear(c.fullYear), c.twoDigits);
  }
}

TEST(FileServerCalendar, WeekdayOf) {
  // Sunday is 0. The dates around the end of February check the leap year rule: 2000 has a 29
  // February, a Tuesday, and 1 March follows as Wednesday, while 1900 has none, which makes its 1
  // March a Thursday.
  struct Case {
    int year;
    int month;
    int day;
    std::uint8_t weekday;
  } cases[] = {
      {1993, 3, 20, 6},  // a Saturday
      {1970, 1, 1, 4},  {2000, 1, 1, 6},  {2000, 2, 29, 2},  {2000, 3, 1, 3},
      {1900, 3, 1, 4},  {2024, 2, 29, 4}, {1999, 12, 31, 5}, {2038, 1, 19, 2},
      {1600, 1, 1, 6},  {2023, 13, 1, 1},  // month 13 is January of the next year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(WeekdayOf(c.year, c.month, c.day), c.weekday);
  }
}

}  // namespace
}  // namespace kelvoran::server
