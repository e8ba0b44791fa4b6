// The NetWare shell on the host: every shell call is answered by the emulated file server
// that the site file describes. The first question about connections is the program's
// logged-on test: the host's login sessions, when they are the server, are read then, and while
// the workstation is not logged in standard error says why, when the host knows (no session of
// its own among the host's sessions). The server's clock needs no sessions. The login names of
// the connections' users come from the same table.
#include "platform/shell.h"
#include "platform/host/services/dos_services.h"
#include "platform/host/services/host_state.h"
#include "platform/server/file_server.h"

namespace kelvoran::host::untraced {

std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply) {
  if (function == kShellConnectionServices) {
    host::ReadPendingSessions();
    host::TellWhyNotLoggedIn();
  }
  return server::AnswerShellCall(host::CurrentHost().config.server, function, request, reply);
}

ConnectionStation StationOfConnection(std::uint8_t connection) {
  return server::StationOf(host::CurrentHost().config.server, connection);
}

bool GetConnectionLoginName(std::uint8_t connection, std::string& name) {
  host::ReadPendingSessions();
  return server::ConnectionLoginName(host::CurrentHost().config.server, connection, name);
}

}  // namespace kelvoran::host::untraced
