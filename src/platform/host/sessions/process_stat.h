// The fields of a line of the process table (/proc/PID/stat), which the readers of a process's
// terminal and of its start both take apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvoran::host {

/// Field `field` of a /proc/PID/stat line, counted after the command name (1 is the state, 5
/// tty_nr, 20 the start time): the name in parentheses may hold blanks and parentheses, so the
/// fields are counted from the last ')'. None when the line has no such field.
inline std::optional<std::string_view> ProcessStatField(std::string_view statLine, int field) {
  const std::size_t close = statLine.rfind(')');
  if (close == std::string_view::npos || field < 1) return std::nullopt;
  std::string_view rest = statLine.substr(close + 1);
  for (int i = 1;; ++i) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (i == field) return rest.substr(0, end);
    rest.remove_prefix(end);
  }
}

}  // namespace kelvoran::host
