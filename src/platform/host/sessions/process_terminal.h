// This process's controlling terminal by name ("pts/3", "tty1"), from the terminal device
// number in /proc/self/stat and the kernel's fixed numbering of terminals, which the host's
// login sources compare with the terminals of their sessions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoran::host {

/// The name of this process's controlling terminal without "/dev/" ("pts/3", "tty1"), or
/// empty when it has none or its name cannot be found.
std::string ControllingTerminalName();
/// The terminal device number (tty_nr) in a line of /proc/<pid>/stat; 0 when there is none or
/// the line cannot be read.
std::uint32_t TerminalNumberOfStatLine(std::string_view statLine);
/// The name of a terminal by its device number for the kernel's fixed numbering: "pts/N" and
/// "ttyN", "ttySN"; empty for any other device.
std::string TerminalNameOfDevice(std::uint32_t deviceNumber);

}  // namespace kelvoran::host
