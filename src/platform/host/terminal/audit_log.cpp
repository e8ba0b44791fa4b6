// The host's audit lines through the C library's syslog, opened for each line and closed again:
// a check writes at most one line, and keeps no descriptor of the log.
#include "platform/host/terminal/audit_log.h"

#include <syslog.h>

#include <string>

namespace kelvoran::host {

void WriteAuditLine(AuditLevel level, std::string_view line) {
  const std::string text(line);
  ::openlog("kelvoran", LOG_PID, LOG_AUTHPRIV);
  ::syslog((level == AuditLevel::kError ? LOG_ERR : LOG_NOTICE) | LOG_AUTHPRIV, "%s", text.c_str());
  ::closelog();
}

}  // namespace kelvoran::host
