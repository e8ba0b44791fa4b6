// This process's controlling terminal: the device number in /proc/self/stat named by the
// kernel's fixed numbering, else by a standard stream on the same device.
#include "platform/host/sessions/process_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/host/services/host_files.h"
#include "platform/host/sessions/decimal_text.h"
#include "platform/host/sessions/process_stat.h"

namespace kelvoran::host {
namespace {

// The kernel's fixed terminal numbering.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstSerialMinor = 64;
constexpr unsigned kFirstPseudoTerminalMajor = 136;
constexpr unsigned kLastPseudoTerminalMajor = 143;
constexpr unsigned kMinorsPerMajor = 256;

}  // namespace

std::uint32_t TerminalNumberOfStatLine(std::string_view statLine) {
  // A negative number (which no terminal has) is no number of digits.
  const std::optional<std::string_view> field = ProcessStatField(statLine, 5);  // tty_nr
  const std::optional<std::uint64_t> value = field ? DecimalValue(*field, 10) : std::nullopt;
  if (!value || *value > 0xFFFFFFFFu) return 0;
  return static_cast<std::uint32_t>(*value);
}

std::string TerminalNameOfDevice(std::uint32_t deviceNumber) {
  // tty_nr is a device number as the kernel encodes one, which major() and minor() take apart.
  const dev_t device = deviceNumber;
  const unsigned major = major(device);
  const unsigned minor = minor(device);
  if (major >= kFirstPseudoTerminalMajor && major <= kLastPseudoTerminalMajor) {
    return "pts/" + std::to_string((major - kFirstPseudoTerminalMajor) * kMinorsPerMajor + minor);
  }
  if (major == kVirtualConsoleMajor && minor >= 1 && minor < kFirstSerialMinor) {
    return "tty" + std::to_string(minor);
  }
  if (major == kVirtualConsoleMajor && minor >= kFirstSerialMinor && minor < kMinorsPerMajor) {
    return "ttyS" + std::to_string(minor - kFirstSerialMinor);
  }
  return {};
}

std::string ControllingTerminalName() {
  // The one line of the process's status; its fields fit well within the bound.
  constexpr std::size_t kMostStatBytes = 4096;
  std::string line;
  if (!ReadRegularFile("/proc/self/stat", kMostStatBytes, line)) return {};
  line.resize(std::min(line.size(), line.find('\n')));
  if (line.empty()) return {};
  const std::uint32_t device = TerminalNumberOfStatLine(line);
  if (device == 0) return {};
  std::string name = TerminalNameOfDevice(device);
  if (!name.empty()) return name;
  // Another kind of terminal: its name from a standard stream on the same device.
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat status {};
    if (!isatty(fd) || fstat(fd, &status) != 0) continue;
    if (major(status.st_rdev) != major(dev_t{device}) ||
        minor(status.st_rdev) != minor(dev_t{device})) {
      continue;
    }
    char buffer[256];
    if (ttyname_r(fd, buffer, sizeof buffer) != 0) continue;
    std::string_view path(buffer);
    if (path.starts_with("/dev/")) path.remove_prefix(5);
    return std::string(path);
  }
  return {};
}

}  // namespace kelvoran::host
