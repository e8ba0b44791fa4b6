// Reads a whole file through the host's DOS file services, as the program reads the station
// file: an open with an access-and-sharing byte, reads of a small block until the end, a close.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran::testing {

/// The bytes of the DOS name `name`, read in blocks of 7 bytes (so that every read but the last
/// is a full block); "<open failed>" when the open fails. The close must succeed.
inline std::string ReadWhole(std::string_view name, std::uint8_t sharing = kOpenReadDenyWrite) {
  std::uint16_t handle = 0;
  if (OpenFile(name, sharing, handle) != kNoError) return "<open failed>";
  std::string bytes;
  std::array<std::uint8_t, 7> buffer{};
  std::uint16_t count = 0;
  while (ReadFile(handle, buffer.data(), buffer.size(), count) == kNoError && count > 0) {
    bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
  }
  EXPECT_EQ(CloseFile(handle), kNoError);
  return bytes;
}

}  // namespace kelvoran::testing
