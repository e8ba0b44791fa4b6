// The site file's text, read whole and bounded before anything parses it.
#pragma once

#include <cstddef>
#include <string>

namespace kelvoran::host {

/// The most bytes a site file may have.
inline constexpr std::size_t kMaxSiteFileBytes = 1024 * 1024;

/// Reads the site file whole. Only a regular file is read: the open does not wait (a FIFO
/// with no writer, a device), and what the open found is checked before anything is read. A
/// file of more than kMaxSiteFileBytes is refused without being read past that size. False
/// with the problem in words ("cannot read the site file: ...", "the site file is larger than
/// 1 MiB").
bool ReadSiteText(const std::string& path, std::string& text, std::string& problem);

}  // namespace kelvoran::host
