// The values the JSON objects of the program share: a text drawn from code page 437 as a
// terminal shows it, a date and time as a local time without a zone, and the fields that say
// where a station is. Both objects are built with nlohmann::ordered_json, so that the fields
// keep the order in which docs/json.md lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "format/date_time.h"
#include "platform/shell.h"

namespace kelvoran {

using Json = nlohmann::ordered_json;

/// A code page 437 text as UTF-8, each byte the glyph a DOS screen shows for it (DrawDosLine
/// with UTF-8 glyphs), ready to be written as a JSON string.
std::string DrawnUtf8(std::string_view dosText);

/// A local date and time without a zone, "1993-03-21T17:42:00"; empty when a field is out of
/// range (a cleared login record, or bytes no clock gives).
std::optional<std::string> LocalDateTimeText(const DateTime& time);
/// LocalDateTimeText as a JSON value: null when a field is out of range.
Json LocalDateTimeOrNull(const DateTime& time);
/// A text of the platform's (UTF-8), null when it is empty.
Json TextOrNull(const std::string& text);
/// Adds a station's `cluster_node`, `address`, `host`, `terminals` and `login_at` to `object`.
void AddStationPlace(Json& object, const ConnectionStation& place);

}  // namespace kelvoran
