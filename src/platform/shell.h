// The one primitive through which the program talks to the workstation's network shell.
// Declaration only; the host and the simulated world both answer it with the emulated file
// server.
#pragma once

#include <cstdint>
#include <span>

namespace kelvoran {

inline constexpr std::uint8_t kShellConnectionNumber = 0xDC;
inline constexpr std::uint8_t kShellConnectionServices = 0xE3;
inline constexpr std::uint8_t kShellServerDateTime = 0xE7;

/// Calls a shell function (DCh, E3h or E7h) with AL = 00h. `request` is the request buffer
/// (E3h only, empty otherwise); `reply` is the reply area (E3h and E7h, empty for DCh).
/// Returns the byte the shell leaves in AL: the completion code for E3h, the connection number
/// for DCh. A shell reads no request byte past the announced length and writes no reply byte
/// past the announced reply length.
std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply);

}  // namespace kelvoran
