// The host's audit lines: one line to the system log for each refusal and each failure of a
// check at login, under the identifier "kelvoran" in the authpriv facility, where the system
// keeps what its logins decided.
#pragma once

#include <string_view>

namespace kelvoran::host {

/// How much an audit line matters.
enum class AuditLevel : unsigned char {
  kNotice,  ///< a decision: a login refused
  kError,   ///< a check that could not answer
};

/// Writes `line` (already escaped, without its line end) to the system log as one message of
/// the authpriv facility, identifier "kelvoran", with this process's id. A log that cannot be
/// reached drops the line.
void WriteAuditLine(AuditLevel level, std::string_view line);

}  // namespace kelvoran::host
