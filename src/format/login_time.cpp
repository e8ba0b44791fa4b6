// The wording of a login time: "Today" when the login's date is the file server's date,
// "Yesterday" when it is the calendar day before it (Gregorian months and leap years), else
// the full date of the login; then a 12-hour clock time.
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

struct CalendarDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;

  bool operator==(const CalendarDate&) const = default;
};

bool IsLeapYear(std::uint16_t year) {
  return (year % 4u == 0 && year % 100u != 0) || year % 400u == 0;
}

// Days of a month from 1 to 12.
std::uint8_t DaysInMonth(std::uint16_t year, std::uint8_t month) {
  constexpr std::array<std::uint8_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1u];
}

// The calendar day before a date that IsCalendarDate accepts; false before 1 January of
// year 0, which has no day before it.
bool DayBefore(const CalendarDate& date, CalendarDate& before) {
  before = date;
  if (date.day > 1) {
    --before.day;
    return true;
  }
  if (date.month > 1) {
    --before.month;
  } else {
    if (date.year == 0) return false;
    --before.year;
    before.month = 12;
  }
  before.day = DaysInMonth(before.year, before.month);
  return true;
}

}  // namespace

bool IsCalendarDate(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(fullYear, month);
}

Text<32> DayPartText(std::uint16_t fullYear, std::uint8_t month, std::uint8_t day,
                     std::uint8_t weekday, const DateTime& server) {
  const CalendarDate login{fullYear, month, day};
  const CalendarDate today{server.year, server.month, server.day};
  // A date outside the calendar is never today or yesterday, whichever side it is on.
  if (IsCalendarDate(login.year, login.month, login.day) &&
      IsCalendarDate(today.year, today.month, today.day)) {
    if (login == today) return "Today";
    CalendarDate yesterday;
    if (DayBefore(today, yesterday) && login == yesterday) return "Yesterday";
  }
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

Text<80> LoginTimeText(const DateTime& login, const DateTime& server) {
  Text<80> text = DayPartText(login.year, login.month, login.day, login.weekday, server);
  text.Append(" at ");
  text.Append(ClockText(login.hour, login.minute));
  return text;
}

}  // namespace kelvoran
