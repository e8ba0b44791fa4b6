// The output of `smbstatus --json` read with nlohmann-json's SAX parser into the Samba
// source's records: a handler that follows where in the document each event is, keeps the
// fields the source reads and lets everything else stream by unstored, so that the time and the
// memory of a reading grow with the output once and with what is kept. The text is bounded by
// its reader (16 MiB); here its nesting, its time and the keys of the objects read are bounded,
// and every value is checked for its type before it is kept, so that an output of another shape
// is one fault and never an exception.
#include "platform/host/sessions/samba_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelvoran::host {
namespace {

using Json = nlohmann::json;

/// What an object or array of the output is, by where it stands.
enum class Role : std::uint8_t {
  kIgnored,     ///< read past
  kRoot,        ///< the output
  kSessions,    ///< the table "sessions"
  kTcons,       ///< the table "tcons"
  kSession,     ///< one session
  kTcon,        ///< one tree connect
  kServerId,    ///< a session's "server_id"
  kTconServer,  ///< a tree connect's "server_id"
  kSigning,     ///< a session's "signing"
  kEncryption,  ///< a session's "encryption"
};

/// A value as it came: a text, a whole number, or something else.
struct Scalar {
  enum class Kind : std::uint8_t { kText, kSigned, kUnsigned, kOther } kind = Kind::kOther;
  std::string_view text;
  std::int64_t whole = 0;
  std::uint64_t unsignedWhole = 0;
};

/// A whole number given as a number or as decimal digits in a text (smbstatus writes process
/// ids and node numbers as texts), within [least, most].
bool WholeNumberOf(const Scalar& value, std::int64_t least, std::int64_t most,
                   std::int64_t& number) {
  switch (value.kind) {
    case Scalar::Kind::kUnsigned:
      if (value.unsignedWhole > static_cast<std::uint64_t>(most)) return false;
      number = static_cast<std::int64_t>(value.unsignedWhole);
      break;
    case Scalar::Kind::kSigned:
      number = value.whole;
      break;
    case Scalar::Kind::kText: {
      const char* end = value.text.data() + value.text.size();
      const auto [stop, error] = std::from_chars(value.text.data(), end, number);
      if (error != std::errc() || stop != end || value.text.empty()) return false;
      break;
    }
    case Scalar::Kind::kOther:
      return false;
  }
  return number >= least && number <= most;
}

/// The fields of a session or a tree connect as they were found.
struct Found {
  bool id = false, user = false, remote = false, host = false, server = false, pid = false;
  bool service = false, session = false, machine = false, connected = false;
};

class StatusHandler : public nlohmann::json_sax<Json> {
 public:
  StatusHandler(SambaStatus& status, std::chrono::steady_clock::time_point deadline)
      : status_(status), deadline_(deadline) {}

  std::string fault;     ///< the first fault of shape, kept while the syntax is still read
  bool stopped = false;  ///< too deep or too slow: the parse was stopped
  bool sawSessions = false;
  bool sawTcons = false;

  bool null() override { return Value({}); }
  bool boolean(bool) override { return Value({}); }
  bool number_integer(number_integer_t value) override {
    Scalar scalar;
    scalar.kind = Scalar::Kind::kSigned;
    scalar.whole = value;
    return Value(scalar);
  }
  bool number_unsigned(number_unsigned_t value) override {
    Scalar scalar;
    scalar.kind = Scalar::Kind::kUnsigned;
    scalar.unsignedWhole = value;
    return Value(scalar);
  }
  bool number_float(number_float_t, const string_t&) override { return Value({}); }
  bool string(string_t& value) override {
    Scalar scalar;
    scalar.kind = Scalar::Kind::kText;
    scalar.text = value;
    return Value(scalar);
  }
  bool binary(binary_t&) override { return Value({}); }

  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }
  bool end_object() override { return Close(); }

  bool key(string_t& key) override {
    if (!Tick()) return false;
    Frame& frame = Top();
    frame.key = key;
    if (frame.role == Role::kIgnored) return true;
    // A key given twice in an object that is read leaves one of the two values unread.
    bool fresh = true;
    if (frame.role == Role::kSessions || frame.role == Role::kTcons) {
      fresh = tableKeys_.insert(key).second;
    } else {
      // An entry has a dozen keys: a look along them costs less than a tree of them.
      fresh = std::find(frame.keys.begin(), frame.keys.end(), key) == frame.keys.end();
      if (fresh) frame.keys.push_back(key);
    }
    if (!fresh) Fault("the key \"" + key.substr(0, 20) + "\" given twice");
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    Role role = Role::kIgnored;
    bool object = false;
    std::string key;                ///< the key of the value that comes next
    std::vector<std::string> keys;  ///< the keys seen, in an object that is read (not a table)
  };

  Frame& Top() { return frames_[depth_ - 1]; }
  const Frame& Top() const { return frames_[depth_ - 1]; }

  /// Checks the time every so many events.
  bool Tick() {
    if (++events_ % 4096 != 0 || std::chrono::steady_clock::now() < deadline_) return true;
    stopped = true;
    tooSlow = true;
    return false;
  }

  void Fault(std::string text) {
    if (fault.empty()) fault = std::move(text);
  }

  std::string Where() const {
    return (entryIsSession_ ? "session " : "tree connect ") + entryKey_.substr(0, 20) + ": ";
  }

  /// The role of an object or array that starts under the current frame's key.
  Role ChildRole(bool object) const {
    if (depth_ == 0) return object ? Role::kRoot : Role::kIgnored;
    const Frame& parent = Top();
    if (!parent.object) return Role::kIgnored;
    const std::string& key = parent.key;
    switch (parent.role) {
      case Role::kRoot:
        if (key == "sessions") return object ? Role::kSessions : Role::kIgnored;
        if (key == "tcons") return object ? Role::kTcons : Role::kIgnored;
        return Role::kIgnored;
      case Role::kSessions:
        return object ? Role::kSession : Role::kIgnored;
      case Role::kTcons:
        return object ? Role::kTcon : Role::kIgnored;
      case Role::kTcon:
        return object && key == "server_id" ? Role::kTconServer : Role::kIgnored;
      case Role::kSession:
        if (!object) return Role::kIgnored;
        if (key == "server_id") return Role::kServerId;
        if (key == "signing") return Role::kSigning;
        if (key == "encryption") return Role::kEncryption;
        return Role::kIgnored;
      default:
        return Role::kIgnored;
    }
  }

  bool Open(bool object) {
    if (!Tick()) return false;
    if (depth_ + 1 > static_cast<std::size_t>(kMostSambaJsonDepth)) {
      stopped = true;
      tooDeep = true;
      return false;
    }
    const Role role = ChildRole(object);
    if (depth_ != 0) {
      const Frame& parent = Top();
      // A table's entry that is no object, or a table that is no object.
      if (!object && (parent.role == Role::kSessions || parent.role == Role::kTcons)) {
        entryIsSession_ = parent.role == Role::kSessions;
        entryKey_ = parent.key;
        Fault(Where() + "not an object");
      }
      if (parent.role == Role::kRoot && !object &&
          (parent.key == "sessions" || parent.key == "tcons")) {
        NotATable(parent.key);
      }
      if (parent.role == Role::kSession && parent.key == "server_id" && !object) {
        Fault(Where() + "no \"server_id\" object");
      }
    }
    if (role == Role::kServerId) found_.server = true;
    if (role == Role::kSessions) sawSessions = true;
    if (role == Role::kTcons) sawTcons = true;
    if (role == Role::kSessions || role == Role::kTcons) tableKeys_.clear();
    if (role == Role::kSession || role == Role::kTcon) {
      entryIsSession_ = role == Role::kSession;
      entryKey_ = Top().key;
      found_ = {};
      session_ = {};
      tcon_ = {};
    }
    // The frames' storage is kept from one entry to the next, so that its texts are not made
    // anew for each.
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.role = role;
    frame.object = object;
    frame.key.clear();
    frame.keys.clear();
    return true;
  }

  bool Close() {
    if (!Tick()) return false;
    const Role role = frames_[--depth_].role;
    if (role == Role::kSession) FinishSession();
    if (role == Role::kTcon) FinishTcon();
    if (role == Role::kServerId && !found_.pid) {
      Fault(Where() + "no process id in \"server_id\"");
    }
    return true;
  }

  void NotATable(const std::string& key) {
    if (key == "sessions") Fault("no \"sessions\" object");
    if (key == "tcons") Fault("no \"tcons\" object");
  }

  void FinishSession() {
    if (!fault.empty()) return;
    if (!found_.user) return Fault(Where() + "no \"username\" text");
    if (!found_.remote) return Fault(Where() + "no \"remote_machine\" text");
    if (!found_.host) return Fault(Where() + "no \"hostname\" text");
    if (!found_.server) return Fault(Where() + "no \"server_id\" object");
    if (!found_.id) session_.sessionId = entryKey_;
    status_.sessions.push_back(std::move(session_));
  }

  void FinishTcon() {
    if (!fault.empty()) return;
    if (!found_.service) return Fault(Where() + "no \"service\" text");
    if (!found_.session) return Fault(Where() + "no \"session_id\" text");
    if (!found_.machine) return Fault(Where() + "no \"machine\" text");
    if (!found_.connected) return Fault(Where() + "no \"connected_at\" time");
    status_.tcons.push_back(std::move(tcon_));
  }

  /// A text field of an entry: kept when it is a text, else the entry's fault.
  void Text(const Scalar& value, const char* name, std::string& into, bool& found) {
    if (value.kind != Scalar::Kind::kText) return Fault(Where() + "no \"" + name + "\" text");
    into.assign(value.text);
    found = true;
  }

  bool Value(const Scalar& value) {
    if (!Tick()) return false;
    if (depth_ == 0) return true;  // a document that is no object: found by the caller
    Frame& frame = Top();
    const std::string& key = frame.key;
    std::int64_t number = 0;
    switch (frame.role) {
      case Role::kRoot:
        if (key == "smb_conf" && value.kind == Scalar::Kind::kText) {
          status_.smbConf.assign(value.text);
        }
        NotATable(key);
        break;
      case Role::kSessions:
      case Role::kTcons:
        entryIsSession_ = frame.role == Role::kSessions;
        entryKey_ = key;
        Fault(Where() + "not an object");
        break;
      case Role::kSession:
        if (key == "session_id") {
          if (value.kind == Scalar::Kind::kText) {
            session_.sessionId.assign(value.text);
            found_.id = true;
          }
        } else if (key == "username") {
          Text(value, "username", session_.username, found_.user);
        } else if (key == "remote_machine") {
          Text(value, "remote_machine", session_.remoteMachine, found_.remote);
        } else if (key == "hostname") {
          Text(value, "hostname", session_.hostname, found_.host);
        } else if (key == "server_id") {
          Fault(Where() + "no \"server_id\" object");
        } else if (key == "uid" || key == "gid") {
          if (!WholeNumberOf(value, -1, std::numeric_limits<std::uint32_t>::max(), number)) {
            Fault(Where() + "a \"" + key + "\" that is no number");
          } else {
            (key == "uid" ? session_.uid : session_.gid) = number;
          }
        }
        break;
      case Role::kServerId:
        if (key == "pid") {
          if (!WholeNumberOf(value, 1, std::numeric_limits<std::int32_t>::max(), number)) {
            Fault(Where() + "no process id in \"server_id\"");
          } else {
            session_.pid = static_cast<std::int32_t>(number);
            found_.pid = true;
          }
        } else if (key == "vnn" && entryIsSession_) {
          if (!WholeNumberOf(value, 0, std::numeric_limits<std::uint32_t>::max(), number)) {
            Fault(Where() + "a \"vnn\" that is no node number");
          } else {
            session_.vnn = static_cast<std::uint32_t>(number);
          }
        }
        break;
      case Role::kTconServer:
        // Its process, where it gives one that can be read: the tree connect's session's.
        if (key == "pid" &&
            WholeNumberOf(value, 1, std::numeric_limits<std::int32_t>::max(), number)) {
          tcon_.pid = static_cast<std::int32_t>(number);
        } else if (key == "vnn" &&
                   WholeNumberOf(value, 0, std::numeric_limits<std::uint32_t>::max(), number)) {
          tcon_.vnn = static_cast<std::uint32_t>(number);
        }
        break;
      case Role::kSigning:
      case Role::kEncryption:
        if (key == "degree" && value.kind == Scalar::Kind::kText) {
          (frame.role == Role::kSigning ? session_.signingDegree : session_.encryptionDegree)
              .assign(value.text.substr(0, 20));
        }
        break;
      case Role::kTcon:
        if (key == "service") {
          Text(value, "service", tcon_.service, found_.service);
        } else if (key == "session_id") {
          Text(value, "session_id", tcon_.sessionId, found_.session);
        } else if (key == "machine") {
          Text(value, "machine", tcon_.machine, found_.machine);
        } else if (key == "connected_at") {
          if (value.kind != Scalar::Kind::kText || !ParseSambaTime(value.text, tcon_.connectedAt)) {
            Fault(Where() + "no \"connected_at\" time");
          } else {
            found_.connected = true;
          }
        }
        break;
      case Role::kIgnored:
        break;
    }
    return true;
  }

 public:
  bool tooDeep = false;
  bool tooSlow = false;

 private:
  SambaStatus& status_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<Frame> frames_;  ///< frames_[0, depth_) are the open ones, the innermost last
  std::size_t depth_ = 0;
  std::unordered_set<std::string> tableKeys_;  ///< the ids of the table being read
  std::uint64_t events_ = 0;
  // The entry being read.
  bool entryIsSession_ = true;
  std::string entryKey_;
  Found found_;
  SambaSession session_;
  SambaTcon tcon_;
};

/// The digits of text[at, at + count) as a number; false unless all are digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool DaysFit(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

}  // namespace

bool ParseSambaTime(std::string_view text, SambaTime& time) {
  SambaTime read;
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  if (!Digits(text, 0, 4, read.year) || !Digits(text, 5, 2, read.month) ||
      !Digits(text, 8, 2, read.day) || !Digits(text, 11, 2, read.hour) ||
      !Digits(text, 14, 2, read.minute) || !Digits(text, 17, 2, read.second)) {
    return false;
  }
  if (!DaysFit(read.year, read.month, read.day) || read.hour > 23 || read.minute > 59 ||
      read.second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    int scale = 100000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 6) {
        read.microsecond += (text[at] - '0') * scale;
        scale /= 10;
      }
      ++at;
      ++count;
    }
    if (count == 0 || count > 9) return false;
  }
  // The offset is read only to know the text is whole.
  const std::string_view offset = text.substr(at);
  int hours = 0;
  int minutes = 0;
  const bool signed_ = !offset.empty() && (offset[0] == '+' || offset[0] == '-');
  const bool valid = offset == "Z" ||
                     (signed_ && offset.size() == 6 && offset[3] == ':' &&
                      Digits(offset, 1, 2, hours) && Digits(offset, 4, 2, minutes)) ||
                     (signed_ && offset.size() == 5 && Digits(offset, 1, 2, hours) &&
                      Digits(offset, 3, 2, minutes));
  if (!valid || minutes > 59) return false;
  time = read;
  return true;
}

bool ParseSambaStatus(std::string_view json, SambaStatus& status, std::string& fault,
                      SambaTables tables, int mostMilliseconds) {
  SambaStatus read;
  StatusHandler handler(
      read, std::chrono::steady_clock::now() + std::chrono::milliseconds(mostMilliseconds));
  const bool parsed = Json::sax_parse(json.begin(), json.end(), &handler,
                                      nlohmann::detail::input_format_t::json, /*strict=*/true);
  if (handler.tooDeep) {
    fault = "nested deeper than " + std::to_string(kMostSambaJsonDepth) + " levels";
    return false;
  }
  if (handler.tooSlow) {
    fault = "not read within " + std::to_string(mostMilliseconds) + " ms";
    return false;
  }
  if (!parsed) {
    fault = "not JSON";
    return false;
  }
  const auto first = json.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || json[first] != '{') {
    fault = "not a JSON object";
    return false;
  }
  if (!handler.fault.empty()) {
    fault = handler.fault;
    return false;
  }
  const auto wants = [tables](SambaTables table) {
    return (static_cast<unsigned>(tables) & static_cast<unsigned>(table)) != 0;
  };
  if (wants(SambaTables::kSessions) && !handler.sawSessions) {
    fault = "no \"sessions\" object";
    return false;
  }
  if (wants(SambaTables::kTcons) && !handler.sawTcons) {
    fault = "no \"tcons\" object";
    return false;
  }
  status = std::move(read);
  return true;
}

}  // namespace kelvoran::host
