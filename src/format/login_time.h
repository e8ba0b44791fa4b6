// The wording of a login time against the file server's date: "Today", "Yesterday" or the
// full date, then " at " and a 12-hour clock time. Days are compared as calendar dates:
// the server's date is today, the Gregorian day before it is yesterday.
#pragma once

#include <cstdint>

#include "format/date_time.h"
#include "format/text.h"

namespace kelvoran {

/// True when `month` is 1 to 12 and `day` is a day that the month has in `fullYear`, by the
/// Gregorian calendar (29 February in the leap years only).
bool IsCalendarDate(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day);
/// "Today" when the login's date is the server's date, "Yesterday" when it is the calendar day
/// before it, else "Weekday, Month D, YYYY" (the weekday from the login's byte). A date with a
/// month or day outside the calendar is always the full date; a weekday or month outside the
/// name tables is shown as "?".
Text<32> DayPartText(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day,
                     std::uint8_t weekday, const DateTime& server);
/// "h:mm am" / "h:mm pm".
Text<80> ClockText(std::uint8_t hour, std::uint8_t minute);
/// DecimalText with a "0" in front below 10.
Text<11> TwoDigitText(std::uint16_t value);
/// The day part, " at ", the clock text.
Text<80> LoginTimeText(const DateTime& login, const DateTime& server);

}  // namespace kelvoran
