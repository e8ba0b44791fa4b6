// The values the JSON objects of the program share: a text drawn from code page 437 as a
// terminal shows it, and a date and time as a local time without a zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/date_time.h"

namespace kelvoran {

/// A code page 437 text as UTF-8, each byte the glyph a DOS screen shows for it (DrawDosLine
/// with UTF-8 glyphs), ready to be written as a JSON string.
std::string DrawnUtf8(std::string_view dosText);

/// A local date and time without a zone, "1993-03-21T17:42:00"; empty when a field is out of
/// range (a cleared login record, or bytes no clock gives).
std::optional<std::string> LocalDateTimeText(const DateTime& time);

}  // namespace kelvoran
