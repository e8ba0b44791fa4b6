// The requests the program makes of the workstation's network shell: each builds its request
// buffer byte by byte, hands it to CallShell and decodes the reply into a record. Numbers in
// request and reply bodies travel high byte first; the length word at the head of a buffer is
// low byte first. Both dates, a login's and the server clock's, are decoded into a DateTime
// with the full year.
#pragma once

#include <array>
#include <cstdint>

#include "format/date_time.h"
#include "format/text.h"

namespace kelvoran {

/// A bindery object's name, at most 48 characters.
using ObjectName = Text<48>;

/// A connection's information: its object, and when it logged in.
struct ConnectionInfo {
  std::uint32_t objectId = 0;
  std::uint16_t objectType = 0;
  ObjectName objectName;
  DateTime loginTime;  ///< the two-digit year widened to the full year
};

/// A connection's network, node and socket, the bytes as delivered.
struct InternetAddress {
  std::array<std::uint8_t, 4> network{};
  std::array<std::uint8_t, 6> node{};
  std::uint16_t socket = 0;
};

/// Connection numbers at positions 1 to count (index 0 unused); any count byte indexes inside.
struct ConnectionList {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 256> numbers{};
};

/// This workstation's connection: its number, information and address.
struct OwnConnection {
  std::uint8_t connectionNumber = 0;
  ConnectionInfo info;
  InternetAddress address;
};

/// DCh: the workstation's connection number (AL), untested.
std::uint8_t GetConnectionNumber();
/// E3h/46h: true when AL is 00h and the reply's object id is nonzero.
bool IsLoggedIn();
/// E3h/16h for connection `number`; the reply area is cleared first, AL is disregarded.
ConnectionInfo GetConnectionInformation(std::uint8_t number);
/// E3h/13h for connection `number`; the reply area is cleared first, AL is disregarded.
InternetAddress GetInternetAddress(std::uint8_t number);
/// E3h/15h for a name (cut to 47 characters) and a type widened with its sign.
ConnectionList GetObjectConnectionNumbers(const ObjectName& name, std::int8_t objectType);
/// E7h: the server clock, the two-digit year widened to the full year.
DateTime GetFileServerDateAndTime();
/// E3h/16h then E3h/13h for `number` into the record; its connection number is untouched.
void ReadConnectionDetails(std::uint8_t number, OwnConnection& record);
/// DCh, then ReadConnectionDetails for that number.
OwnConnection ReadOwnConnection();
/// The bytes of a fixed-width field up to its NUL, at most capacity - 1 of them.
template <std::size_t Capacity>
Text<Capacity> NulFieldToText(const std::uint8_t* field, std::size_t width) {
  Text<Capacity> text;
  for (std::size_t i = 0; i < width && i + 1 < Capacity && field[i] != 0; ++i) {
    text.Push(static_cast<char>(field[i]));
  }
  return text;
}

}  // namespace kelvoran
