// The TOML reader's descriptions of a malformed site file, in this program's words where it
// has better ones. The reader's range texts have the form "expected FIELD between LOW and HIGH
// (inclusive), saw VALUE" (one of them says "to" and gives the wrong range for hours); the
// ranges given here are those of a TOML date and time.
#include "platform/host/site/site_messages.h"

#include <array>

#include "platform/host/services/host_text.h"
#include "platform/host/sessions/decimal_text.h"

namespace kelvoran::host {
namespace {

// The part of `text` after `start`, up to the first of `stops` (or the end).
std::string_view After(std::string_view text, std::string_view start, std::string_view stops) {
  const std::size_t at = text.find(start);
  if (at == std::string_view::npos) return {};
  std::string_view rest = text.substr(at + start.size());
  return rest.substr(0, rest.find_first_of(stops));
}

struct Field {
  std::string_view name;   // as the reader names it
  std::string_view range;  // empty: the reader's own high end (a day, by its month)
};

constexpr std::array<Field, 5> kFields = {{
    {"month", "1 to 12"},
    {"day", ""},
    {"hour", "0 to 23"},
    {"minute", "0 to 59"},
    {"second", "0 to 59"},
}};

}  // namespace

std::string SiteParserProblem(std::string_view description, std::string_view faultLine) {
  // A backslash the reader took for an escape: one TOML does not have ("C:\\HOME"), the start
  // of a \u or \U sequence ("C:\\USERS"), or the \" before the closing quote ("C:\\"), after
  // which the string runs on to the end of its line.
  const bool unknownEscape = description.find("escape sequence") != std::string_view::npos;
  const bool unicodeEscape = description.find("unicode scalar sequence") != std::string_view::npos;
  const bool quoteEscaped =
      description.find("unescaped control characters") != std::string_view::npos &&
      faultLine.find("\\\"") != std::string_view::npos;
  if (unknownEscape || unicodeEscape || quoteEscaped) {
    // The reader's own words, without its "Error while parsing string: " for an unknown escape.
    std::string_view problem = description;
    if (unknownEscape && problem.starts_with("Error while parsing") &&
        problem.find(": ") != std::string_view::npos) {
      problem.remove_prefix(problem.find(": ") + 2);
    }
    return std::string(problem) + std::string(BackslashHint());
  }
  for (const Field& field : kFields) {
    const std::string expected = "expected " + std::string(field.name) + " between ";
    if (description.find(expected) == std::string_view::npos) continue;
    const std::string_view found = After(description, "saw ", " ");
    if (!AllDigits(found)) break;
    std::string range(field.range);
    if (range.empty()) {
      const std::string_view high = After(description, " and ", " ");
      if (!AllDigits(high)) break;
      range = "1 to " + std::string(high) + " in that month";
    }
    const bool ofTime = field.name == "hour" || field.name == "minute" || field.name == "second";
    return "the " + std::string(field.name) + " of a " + (ofTime ? "time" : "date") + " must be " +
           range + " (found " + std::string(found) + ")";
  }
  return std::string(description);
}

}  // namespace kelvoran::host
