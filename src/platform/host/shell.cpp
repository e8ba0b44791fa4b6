// The NetWare shell on the host: every shell call is answered by the emulated file server
// that the site file describes.
#include "platform/shell.h"
#include "platform/host/host_state.h"
#include "platform/host/untraced_services.h"
#include "platform/server/file_server.h"

namespace kelvoran::host::untraced {

std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply) {
  return server::AnswerShellCall(host::CurrentHost().config.server, function, request, reply);
}

}  // namespace kelvoran::host::untraced
