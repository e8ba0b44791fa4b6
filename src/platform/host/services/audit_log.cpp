// The audit line of a hook run, kept while the run goes on and written to syslog at its end.
#include "platform/host/services/audit_log.h"

#include <syslog.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/host/services/host_text.h"

namespace kelvoran::host {
namespace {

/// The most characters of a value in the line.
constexpr std::size_t kMostValue = 200;
/// The most other stations named; the rest are counted.
constexpr std::size_t kMostOthers = 20;

std::optional<AuditFacts>& Armed() {
  static std::optional<AuditFacts> facts;
  return facts;
}

}  // namespace

std::string AuditLine(const AuditFacts& facts, std::uint8_t status) {
  if (status != 1 && status != 255) return {};
  // A failed check is not called a refusal: a fail-open recipe then lets the login through.
  std::string line = std::string(status == 255 ? "check failed for " : "refused ") +
                     EscapedAndCut(facts.user, kMostValue) + " from " +
                     EscapedAndCut(facts.address, kMostValue);
  if (!facts.share.empty()) line += " at share " + EscapedAndCut(facts.share, kMostValue);
  if (status == 255) {
    std::string_view reason = facts.reason;
    if (reason.starts_with("kelvoran: ")) reason.remove_prefix(10);
    return line + ": " +
           (reason.empty() ? std::string("no reason given") : EscapedAndCut(reason, 400));
  }
  line += ": logged on at ";
  for (std::size_t i = 0; i < facts.others.size() && i < kMostOthers; ++i) {
    if (i != 0) line += ", ";
    line += EscapedAndCut(facts.others[i], kMostValue);
  }
  if (facts.others.size() > kMostOthers) {
    line += " and " + std::to_string(facts.others.size() - kMostOthers) + " more";
  }
  if (facts.others.empty()) line += "another station";
  return line;
}

void ArmAudit(AuditFacts facts) {
  Armed() = std::move(facts);
}

bool AuditArmed() {
  return Armed().has_value();
}

void SetAuditStations(std::string user, std::vector<std::string> others) {
  if (!Armed()) return;
  if (!user.empty()) Armed()->user = std::move(user);
  Armed()->others = std::move(others);
}

void SetAuditReason(const std::string& line) {
  if (Armed() && Armed()->reason.empty()) Armed()->reason = line;
}

void WriteAuditLine(std::uint8_t status) {
  if (!Armed()) return;
  const std::string line = AuditLine(*Armed(), status);
  Armed().reset();
  if (line.empty()) return;
  openlog("kelvoran", LOG_PID, LOG_AUTHPRIV);
  syslog(status == 1 ? LOG_NOTICE : LOG_WARNING, "%s", line.c_str());
  closelog();
}

}  // namespace kelvoran::host
