// Fuzz target: the reader of smbstatus's JSON (the SAX handler of the Samba source), over
// arbitrary bytes, with the tables that each run asks for chosen by the first byte. The names a
// client controls (the user, the machine and the share) reach it as JSON texts of any bytes.
// Each input must end with an answer or a fault, never a crash, and a reading must keep its
// rules: a fault is a short phrase, every session kept has a process id, and every tree connect
// a time within its ranges. The text listing of smbstatus -p -n is read too, for a process id
// taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/sessions/samba_json.h"
#include "platform/host/sessions/samba_status.h"

namespace kelvoran::host {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace
}  // namespace kelvoran::host

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran::host;
  if (size == 0) return 0;
  const auto tables = static_cast<SambaTables>(1 + data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  SambaStatus status;
  std::string fault;
  if (ParseSambaStatus(text, status, fault, tables)) {
    Check(fault.empty());
    for (const SambaSession& session : status.sessions) Check(session.pid >= 1);
    for (const SambaTcon& tcon : status.tcons) {
      Check(tcon.connectedAt.month >= 1 && tcon.connectedAt.month <= 12);
      Check(tcon.connectedAt.microsecond >= 0 && tcon.connectedAt.microsecond < 1000000);
    }
  } else {
    Check(!fault.empty() && fault.size() < 200);
    Check(status.sessions.empty() && status.tcons.empty());
  }
  SambaSession session;
  bool any = false;
  SambaAddress station{10, 77, 0, 11};
  if (FindSambaSessionInText(text, 1 + data[0], station, session, any)) {
    Check(any && session.pid == 1 + data[0] && session.uid.has_value());
  }
  return 0;
}
