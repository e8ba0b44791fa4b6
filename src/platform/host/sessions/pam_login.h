// A login that PAM asks about (sshd's or login's account stack, through pam_exec): who logs in,
// from which machine, on which terminal, as PAM gives them in the environment of the program
// it runs, each value bounded and checked as the command line's are. The login is refused when
// its user is logged on at another station of this host (a machine is one station: sessions
// from the login's own address, or on its own terminal line, are its own), with a reason the
// user reads where the login shows PAM's messages, and the stations the system log's line names.
// Nothing here reads the system: the environment and the stations come from the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/date_time.h"
#include "platform/logins.h"

namespace kelvoran::host {

/// The login PAM asks about.
struct PamLogin {
  std::string user;     ///< PAM_USER
  std::string service;  ///< PAM_SERVICE ("sshd", "login"); empty when not given
  std::string rhost;    ///< PAM_RHOST, an address; empty for a local login
  std::string tty;      ///< PAM_TTY without "/dev/" ("tty1"; "ssh" for sshd); may be empty
  UserStation station;  ///< the login's own station: its user, network and node
};

/// An environment variable's value; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

/// The most bytes of PAM_TTY and of PAM_SERVICE.
inline constexpr std::size_t kMostPamNameBytes = 64;

/// Reads the login from PAM's variables: PAM_USER as --user is checked (1 to 255 bytes, no
/// control character), PAM_RHOST as --station is (an IPv4 or IPv6 address; a name is refused,
/// since only an address names a machine), PAM_TTY and PAM_SERVICE as at most 64 printable
/// ASCII bytes. False with `fault` (a short phrase: "PAM_USER is not set", "PAM_RHOST is no
/// address ('laptop')") when a value is missing or cannot be what it names.
bool ReadPamLogin(const EnvironmentLookup& lookup, PamLogin& login, std::string& fault);

/// The stations of the login's user other than the login's own, oldest first.
std::vector<UserStation> OtherStationsOfLogin(const PamLogin& login,
                                              const std::vector<UserStation>& stations);

/// The reason the user reads, lines ending in a line feed: that the login is refused, the other
/// stations with their login times worded against `now`, and what to do.
std::string PamRefusalText(const PamLogin& login, const std::vector<UserStation>& others,
                           const DateTime& now);

/// The other stations as the system log's line of a refusal names them: "10.0.0.7 since
/// 2027-01-04 09:05:41" (the description for a station with no address), oldest first.
std::vector<std::string> PamAuditStations(const std::vector<UserStation>& others);

}  // namespace kelvoran::host
