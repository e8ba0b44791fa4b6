// The wording of a login time: "Today", "Yesterday" or the full date of the login, compared
// with the file server's date by the sums of year, month and day, then a 12-hour clock time.
#include "format/login_time.h"

#include <array>
#include <string_view>

#include "format/text_helpers.h"

namespace kelvoran {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Shown for a weekday or month the shell reported outside the name tables.
constexpr std::string_view kUnknownName = "?";

std::string_view WeekdayName(std::uint8_t weekday) {
  return weekday < kWeekdayNames.size() ? kWeekdayNames[weekday] : kUnknownName;
}

std::string_view MonthName(std::uint8_t month) {
  return month >= 1 && month <= kMonthNames.size() ? kMonthNames[month - 1u] : kUnknownName;
}

// Year + month + day in 16 bits; wraps on purpose.
std::uint16_t DateSum(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day) {
  return static_cast<std::uint16_t>(fullYear + month + day);
}

}  // namespace

std::uint16_t FullYear(std::uint8_t twoDigitYear) {
  return static_cast<std::uint16_t>(twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear);
}

Text<32> DayPartText(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day,
                     std::uint8_t weekday, const ServerDateTime& server) {
  const std::uint16_t difference = static_cast<std::uint16_t>(
      DateSum(server.year, server.month, server.day) - DateSum(fullYear, month, day));
  if (difference == 0) return "Today";
  if (difference == 1) return "Yesterday";
  Text<32> text = WeekdayName(weekday);
  text.Append(", ");
  text.Append(MonthName(month));
  text.Append(" ");
  text.Append(DecimalText(day));
  text.Append(", ");
  text.Append(DecimalText(fullYear));
  return text;
}

Text<80> ClockText(std::uint8_t hour, std::uint8_t minute) {
  std::string_view suffix = "am";
  std::uint8_t clockHour = hour;
  if (clockHour >= 12) {
    suffix = "pm";
    clockHour = static_cast<std::uint8_t>(clockHour - 12);
  }
  if (clockHour == 0) clockHour = 12;
  Text<80> text = DecimalText(clockHour);
  text.Append(":");
  text.Append(TwoDigitText(minute));
  text.Append(" ");
  text.Append(suffix);
  return text;
}

Text<11> TwoDigitText(std::uint16_t value) {
  Text<11> text;
  if (value < 10) text.Push('0');
  text.Append(DecimalText(value));
  return text;
}

Text<80> LoginTimeText(const LoginTime& login, const ServerDateTime& server) {
  Text<80> text = DayPartText(FullYear(login.year), login.month, login.day, login.weekday, server);
  text.Append(" at ");
  text.Append(ClockText(login.hour, login.minute));
  return text;
}

}  // namespace kelvoran
