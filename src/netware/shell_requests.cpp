// The requests to the workstation's network shell. Each operation lays out its request buffer
// byte by byte (the length word low byte first, the body's numbers high byte first), clears
// its whole reply area and sets the reply's length word, makes one CallShell call and decodes
// the reply. Only the logged-in test looks at the completion code; the other replies are
// decoded whatever AL says, and a refused request leaves them as cleared: all zero.
#include "netware/shell_requests.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/shell.h"

namespace kelvoran {
namespace {

/// The object id that names no object; a reply carrying it is taken as nobody logged in.
constexpr std::uint32_t kNoObjectId = 0xFFFFFFFF;
constexpr std::size_t kListReplyNumbers = 100;

/// Writes the length word at the head of a buffer, low byte first.
template <std::size_t Size>
void SetLengthWord(std::array<std::uint8_t, Size>& buffer, std::uint16_t length) {
  buffer[0] = static_cast<std::uint8_t>(length & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(length >> 8);
}

/// A reply area of `Size` bytes, all zero, with the length word announcing the rest.
template <std::size_t Size>
std::array<std::uint8_t, Size> ClearedReplyArea() {
  static_assert(Size >= 2 && Size - 2 <= 0xFFFF);
  std::array<std::uint8_t, Size> reply{};
  SetLengthWord(reply, static_cast<std::uint16_t>(Size - 2));
  return reply;
}

std::uint32_t HighLowLong(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) |
         (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

std::uint16_t HighLowWord(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

/// The 7 date bytes of a reply (two-digit year, month, day, hour, minute, second, weekday),
/// the year widened to the full year.
DateTime DecodeDateTime(const std::uint8_t* bytes) {
  return DateTime{FullYear(bytes[0]), bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]};
}

}  // namespace

std::uint8_t GetConnectionNumber() {
  return CallShell(kShellConnectionNumber, {}, {});
}

bool IsLoggedIn() {
  const std::array<std::uint8_t, 3> request{0x01, 0x00, kShellGetBinderyAccessLevel};
  auto reply = ClearedReplyArea<7>();
  const std::uint8_t al = CallShell(kShellConnectionServices, request, reply);
  if (al != kShellServed) return false;
  // Offset 2 is the access level, which says nothing about who is logged in. Besides the zero
  // id, the id with all bits set counts as no one: it is the bindery's "no object" value.
  const std::uint32_t objectId = HighLowLong(&reply[3]);
  return objectId != 0 && objectId != kNoObjectId;
}

ConnectionInfo GetConnectionInformation(std::uint8_t number) {
  const std::array<std::uint8_t, 4> request{0x02, 0x00, kShellGetConnectionInformation, number};
  auto reply = ClearedReplyArea<64>();
  CallShell(kShellConnectionServices, request, reply);

  ConnectionInfo info;
  info.objectId = HighLowLong(&reply[2]);
  info.objectType = HighLowWord(&reply[6]);
  info.objectName = NulFieldToText<ObjectName::capacity>(&reply[8], 48);
  info.loginTime = DecodeDateTime(&reply[56]);
  return info;
}

InternetAddress GetInternetAddress(std::uint8_t number) {
  const std::array<std::uint8_t, 4> request{0x02, 0x00, kShellGetInternetAddress, number};
  auto reply = ClearedReplyArea<14>();
  CallShell(kShellConnectionServices, request, reply);

  InternetAddress address;
  std::copy_n(&reply[2], address.network.size(), address.network.begin());
  std::copy_n(&reply[6], address.node.size(), address.node.begin());
  address.socket = HighLowWord(&reply[12]);
  return address;
}

ConnectionList GetObjectConnectionNumbers(const ObjectName& name, std::int8_t objectType) {
  // The request has room for 47 characters and always announces all of it, whatever the
  // name's length; the bytes behind the name stay zero.
  std::array<std::uint8_t, 53> request{};
  SetLengthWord(request, 51);
  request[2] = kShellGetObjectConnectionNumbers;
  const auto wideType = static_cast<std::uint16_t>(static_cast<std::int16_t>(objectType));
  request[3] = static_cast<std::uint8_t>(wideType >> 8);
  request[4] = static_cast<std::uint8_t>(wideType & 0xFF);
  const std::size_t nameLength = std::min(name.Length(), kLongestObjectName);
  request[5] = static_cast<std::uint8_t>(nameLength);
  for (std::size_t i = 0; i < nameLength; ++i) request[6 + i] = name.At(i);

  auto reply = ClearedReplyArea<3 + kListReplyNumbers>();
  CallShell(kShellConnectionServices, request, reply);

  // The reply holds 100 numbers; a count above that from a faulty shell indexes positions that
  // stay zero, never bytes outside the reply.
  ConnectionList list;
  list.count = reply[2];
  std::copy_n(&reply[3], kListReplyNumbers, list.numbers.begin() + 1);
  return list;
}

DateTime GetFileServerDateAndTime() {
  std::array<std::uint8_t, 7> reply{};
  CallShell(kShellServerDateTime, {}, reply);
  return DecodeDateTime(reply.data());
}

void ReadConnectionDetails(std::uint8_t number, OwnConnection& record) {
  record.info = GetConnectionInformation(number);
  record.address = GetInternetAddress(number);
}

OwnConnection ReadOwnConnection() {
  OwnConnection record;
  record.connectionNumber = GetConnectionNumber();
  ReadConnectionDetails(record.connectionNumber, record);
  return record;
}

}  // namespace kelvoran
