// The emulated file server and network shell: it answers DCh, E3h (subfunctions 13h, 15h, 16h
// and 46h) and E7h from its connection table and clock. E3h request buffers and reply areas are
// parsed strictly: the length word at their head (low byte first) bounds every read and write,
// the span bounds it as well, and a buffer that is too short for what it must hold is refused
// with a nonzero completion code before anything is written. Planned raw replies take the place
// of the server's own answer, for tests that need replies no table can produce.
#include "platform/server/file_server.h"

#include <algorithm>
#include <cstddef>

#include "platform/shell.h"

namespace kelvoran::server {
namespace {

/// The access level reported to a logged-in workstation: read and write as a logged user.
constexpr std::uint8_t kLoggedInAccessLevel = 0x33;

constexpr std::size_t kMostListedConnections = 100;

// Body sizes behind the length word.
constexpr std::size_t kAccessLevelReplyBody = 5;
constexpr std::size_t kConnectionInformationReplyBody = 62;
constexpr std::size_t kInternetAddressReplyBody = 12;
constexpr std::size_t kDateTimeReplyBytes = 7;

/// The readable part of an E3h request: the bytes behind the length word that the word
/// announces. Empty `valid` when the span cannot hold the word or the bytes it announces.
struct RequestBody {
  bool valid = false;
  std::span<const std::uint8_t> body;
};

/// The length word at the head of a buffer, low byte first; the span holds at least 2 bytes.
template <typename Byte>
std::size_t LengthWord(std::span<Byte> buffer) {
  return static_cast<std::size_t>(buffer[0]) | (static_cast<std::size_t>(buffer[1]) << 8);
}

RequestBody ReadRequestBody(std::span<const std::uint8_t> request) {
  if (request.size() < 2) return {};
  const std::size_t announced = LengthWord(request);
  if (announced > request.size() - 2) return {};
  return {true, request.subspan(2, announced)};
}

/// The bytes of an E3h request as far as they may be read: the length word and the announced
/// bytes, none past the span.
std::vector<std::uint8_t> LoggedRequestBytes(std::span<const std::uint8_t> request) {
  if (request.size() < 2) return std::vector<std::uint8_t>(request.begin(), request.end());
  const std::size_t readable = std::min(request.size(), LengthWord(request) + 2);
  return std::vector<std::uint8_t>(request.begin(),
                                   request.begin() + static_cast<std::ptrdiff_t>(readable));
}

/// The part of an E3h reply area that may be written: behind the length word, as long as the
/// word announces and the span allows. Empty when the span cannot hold the word.
std::span<std::uint8_t> WritableReplyBody(std::span<std::uint8_t> reply) {
  if (reply.size() < 2) return {};
  return reply.subspan(2, std::min(LengthWord(reply), reply.size() - 2));
}

const Connection* FindConnection(const FileServer& server, std::uint8_t number) {
  for (const Connection& connection : server.connections) {
    if (connection.number == number) return &connection;
  }
  return nullptr;
}

/// The name as the server holds it in its bindery: up to its first NUL, at most 48 bytes.
std::string_view BinderyName(const Connection& connection) {
  std::string_view name = connection.objectName;
  name = name.substr(0, std::min(name.find('\0'), kObjectNameBytes));
  return name;
}

void PutLong(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 24);
  out[at + 1] = static_cast<std::uint8_t>(value >> 16);
  out[at + 2] = static_cast<std::uint8_t>(value >> 8);
  out[at + 3] = static_cast<std::uint8_t>(value);
}

void PutWord(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

std::uint8_t AnswerAccessLevel(const FileServer& server, std::span<std::uint8_t> out) {
  if (out.size() < kAccessLevelReplyBody) return kRefused;
  std::uint8_t level = 0;
  std::uint32_t objectId = 0;
  if (server.state == ShellState::kLoggedIn) {
    level = kLoggedInAccessLevel;
    if (const Connection* own = FindConnection(server, server.ownConnection)) {
      objectId = own->objectId;
    }
  }
  out[0] = level;
  PutLong(out, 1, objectId);
  return kShellServed;
}

std::uint8_t AnswerConnectionInformation(const FileServer& server,
                                         std::span<const std::uint8_t> body,
                                         std::span<std::uint8_t> out) {
  if (body.size() < 2 || out.size() < kConnectionInformationReplyBody) return kRefused;
  std::fill_n(out.begin(), kConnectionInformationReplyBody, std::uint8_t{0});
  const Connection* connection = FindConnection(server, body[1]);
  if (connection == nullptr) return kShellServed;
  PutLong(out, 0, connection->objectId);
  PutWord(out, 4, connection->objectType);
  // A name shorter than the field is followed by NULs; a 48-byte name fills it with none.
  const std::string_view name = BinderyName(*connection);
  for (std::size_t i = 0; i < name.size(); ++i) out[6 + i] = static_cast<std::uint8_t>(name[i]);
  std::copy(connection->loginTime.begin(), connection->loginTime.end(), out.begin() + 54);
  return kShellServed;
}

std::uint8_t AnswerInternetAddress(const FileServer& server, std::span<const std::uint8_t> body,
                                   std::span<std::uint8_t> out) {
  if (body.size() < 2 || out.size() < kInternetAddressReplyBody) return kRefused;
  std::fill_n(out.begin(), kInternetAddressReplyBody, std::uint8_t{0});
  const Connection* connection = FindConnection(server, body[1]);
  if (connection == nullptr) return kShellServed;
  std::copy(connection->network.begin(), connection->network.end(), out.begin());
  std::copy(connection->node.begin(), connection->node.end(), out.begin() + 4);
  PutWord(out, 10, connection->socket);
  return kShellServed;
}

std::uint8_t AnswerObjectConnectionNumbers(const FileServer& server,
                                           std::span<const std::uint8_t> body,
                                           std::span<std::uint8_t> out) {
  // Body: subfunction, type high-low, name length, the name's characters.
  if (body.size() < 4) return kRefused;
  const auto type = static_cast<std::uint16_t>((body[1] << 8) | body[2]);
  const std::size_t nameLength = body[3];
  if (nameLength > kLongestObjectName || body.size() < 4 + nameLength) return kRefused;
  const std::string_view name(reinterpret_cast<const char*>(body.data() + 4), nameLength);

  // A name longer than a request carries is compared by its first 47 characters: all that the
  // connection's information gives of it, and so all that a workstation can ask for.
  std::vector<std::uint8_t> numbers;
  for (const Connection& connection : server.connections) {
    if (numbers.size() == kMostListedConnections) break;
    if (connection.objectType == type &&
        BinderyName(connection).substr(0, kLongestObjectName) == name) {
      numbers.push_back(connection.number);
    }
  }
  if (out.size() < 1 + numbers.size()) return kRefused;
  out[0] = static_cast<std::uint8_t>(numbers.size());
  std::copy(numbers.begin(), numbers.end(), out.begin() + 1);
  return kShellServed;
}

std::uint8_t AnswerConnectionServices(const FileServer& server,
                                      std::span<const std::uint8_t> request,
                                      std::span<std::uint8_t> reply) {
  const RequestBody parsed = ReadRequestBody(request);
  if (!parsed.valid || parsed.body.empty()) return kRefused;
  const std::span<const std::uint8_t> body = parsed.body;
  if (reply.size() < 2) return kRefused;
  const std::span<std::uint8_t> out = WritableReplyBody(reply);
  switch (body[0]) {
    case kShellGetBinderyAccessLevel:
      return AnswerAccessLevel(server, out);
    case kShellGetConnectionInformation:
      return AnswerConnectionInformation(server, body, out);
    case kShellGetInternetAddress:
      return AnswerInternetAddress(server, body, out);
    case kShellGetObjectConnectionNumbers:
      return AnswerObjectConnectionNumbers(server, body, out);
    default:
      return kUnknownRequest;
  }
}

std::uint8_t AnswerDateTime(const FileServer& server, std::span<std::uint8_t> reply) {
  if (reply.size() < kDateTimeReplyBytes) return kRefused;
  std::copy(server.clock.begin(), server.clock.end(), reply.begin());
  return kShellServed;
}

bool Matches(const RawReply& raw, std::uint8_t function, std::optional<std::uint8_t> subfunction) {
  if (raw.function != function) return false;
  return !raw.subfunction.has_value() || raw.subfunction == subfunction;
}

/// Takes the first planned raw reply that is due for this call, counting the call against
/// every matching reply that still lets calls pass.
std::optional<RawReply> TakeRawReply(FileServer& server, std::uint8_t function,
                                     std::optional<std::uint8_t> subfunction) {
  auto due = server.rawReplies.end();
  for (auto it = server.rawReplies.begin(); it != server.rawReplies.end(); ++it) {
    if (!Matches(*it, function, subfunction)) continue;
    if (it->skip > 0) {
      --it->skip;
    } else if (due == server.rawReplies.end()) {
      due = it;
    }
  }
  if (due == server.rawReplies.end()) return std::nullopt;
  RawReply taken = std::move(*due);
  server.rawReplies.erase(due);
  return taken;
}

}  // namespace

std::uint8_t AnswerShellCall(FileServer& server, std::uint8_t function,
                             std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  ShellCall call;
  call.function = function;
  // The subfunction byte counts only when the length word announces it.
  std::optional<std::uint8_t> subfunction;
  if (function == kShellConnectionServices) {
    call.request = LoggedRequestBytes(request);
    if (call.request.size() >= 3) subfunction = call.request[2];
    call.subfunction = subfunction.value_or(0);
  }

  if (std::optional<RawReply> raw = TakeRawReply(server, function, subfunction)) {
    const std::size_t count = std::min(raw->bytes.size(), reply.size());
    std::copy_n(raw->bytes.begin(), count, reply.begin());
    call.al = raw->al;
    call.raw = true;
  } else if (server.state == ShellState::kNoShell) {
    // Without the shell nothing takes these functions up: AL comes back as the call set it.
    call.al = 0x00;
  } else if (function == kShellConnectionNumber) {
    call.al = server.ownConnection;
  } else if (function == kShellConnectionServices) {
    call.al = AnswerConnectionServices(server, request, reply);
  } else if (function == kShellServerDateTime) {
    call.al = AnswerDateTime(server, reply);
  } else {
    call.al = kRefused;
  }

  const std::uint8_t al = call.al;
  if (server.keepLog) server.log.push_back(std::move(call));
  return al;
}

ConnectionStation StationOf(const FileServer& server, std::uint8_t connection) {
  for (const Connection& candidate : server.connections) {
    if (candidate.number == connection) return candidate.station;
  }
  return {};
}

bool ConnectionLoginName(const FileServer& server, std::uint8_t connection, std::string& name) {
  const Connection* found = FindConnection(server, connection);
  if (found == nullptr || found->loginName.empty()) return false;
  name = found->loginName.substr(0, kMostLoginNameBytes);
  return true;
}

std::uint8_t TwoDigitYear(int fullYear) {
  // Years the byte cannot express are held at its ends.
  const int twoDigits = fullYear < 2000 ? fullYear - 1900 : fullYear - 2000;
  return static_cast<std::uint8_t>(std::clamp(twoDigits, 0, 255));
}

std::uint8_t WeekdayOf(int fullYear, int month, int day) {
  // Days since 1 March of year 0 of the proleptic Gregorian calendar, with March as the first
  // month so that the leap day ends the year. A month outside 1 to 12 carries into the year
  // and a day past the month's end into the next month.
  const int monthIndex = month - 1;
  int year = fullYear + (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12);
  const int monthOfYear = monthIndex - (year - fullYear) * 12 + 1;  // 1 to 12
  if (monthOfYear <= 2) --year;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const int shiftedMonth = monthOfYear > 2 ? monthOfYear - 3 : monthOfYear + 9;
  const long long dayOfYear = (153 * shiftedMonth + 2) / 5 + static_cast<long long>(day) - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long days = era * 146097 + dayOfEra;  // day 0 is a Wednesday
  long long weekday = (days + 3) % 7;
  if (weekday < 0) weekday += 7;
  return static_cast<std::uint8_t>(weekday);
}

}  // namespace kelvoran::server
