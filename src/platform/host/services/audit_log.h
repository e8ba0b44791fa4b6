// The system log's line of a hook run: when the program runs as a server's hook (Samba's root
// preexec at a tree connect), each refusal (status 1) and each failure (status 255) is written
// as one line to syslog, facility authpriv, identifier kelvoran: who was refused, from which
// address, at which share, and the other stations with their login times, or why the check
// failed. Every value is escaped as a line on standard error escapes it, so that no name a
// client chose can forge a line of its own. Nothing is written for a run that is no hook's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvoran::host {

/// What the audit line tells.
struct AuditFacts {
  std::string user;     ///< whose tree connect it was (the session's user, else --user)
  std::string address;  ///< the refused client's address
  std::string share;    ///< the share (empty: not named)
  /// The other stations that made the refusal: "10.0.0.7 since 2027-01-04 09:05:41".
  std::vector<std::string> others;
  std::string reason;  ///< for a failure: its line, without "kelvoran: "
};

/// The line for a run that ends with `status`: "refused ann from 10.0.0.8 at share home:
/// logged on at 10.0.0.7 since 2027-01-04 09:05:41" for 1, "check failed for ann from 10.0.0.8
/// at share home: REASON" for 255 (whether that refuses is the recipe's); empty for any other.
std::string AuditLine(const AuditFacts& facts, std::uint8_t status);

/// Makes this run a hook's: its end writes the audit line (WriteAuditLine).
void ArmAudit(AuditFacts facts);
/// Whether this run is a hook's.
bool AuditArmed();
/// The user and the other stations, once the sessions are read.
void SetAuditStations(std::string user, std::vector<std::string> others);
/// Why the check failed (the first line given is kept): the line on standard error.
void SetAuditReason(const std::string& line);
/// Writes the audit line of a hook's run that ends with `status` to syslog (authpriv, notice
/// for a refusal, warning for a failure); nothing for a run that is no hook's or a status 0.
void WriteAuditLine(std::uint8_t status);

}  // namespace kelvoran::host
