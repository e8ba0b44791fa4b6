// Tests of the login time wording: the day part against the server date (the same calendar
// date, the Gregorian day before it, or the full date), the 12-hour clock, the two-digit year
// window and the whole text.
#include "format/login_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvoran {
namespace {

// Only the date is set, as the wording compares a login with the server's calendar date and not
// with its clock.
DateTime ServerDate(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  DateTime server;
  server.year = year;
  server.month = month;
  server.day = day;
  return server;
}

// A login time as the shell reports it, with its two-digit year widened as the requests do.
DateTime Login(std::uint8_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
               std::uint8_t minute, std::uint8_t second, std::uint8_t weekday) {
  DateTime login;
  // The server date carries a full year, so the login's year has to be widened before the two are
  // compared: 93 becomes 1993 and 5 becomes 2005.
  login.year = FullYear(year);
  login.month = month;
  login.day = day;
  login.hour = hour;
  login.minute = minute;
  login.second = second;
  login.weekday = weekday;
  return login;
}

// The text is the day part, " at " and the clock. Only the server's own date and the day before it
// get a word; a date ahead of the server, like one two days back, is written out in full.
TEST(LoginTimeText, WordsLoginsAgainstTheServerDate) {
  const DateTime march22 = ServerDate(1993, 3, 22);
  // The weekday name comes from the login's byte and is not worked out from the date. March 19,
  // 1993 was a Friday, but byte 3 shows Wednesday. For Today and Yesterday the byte plays no part.
  struct Case {
    const char* name;
    DateTime login;
    const char* expected;
  } cases[] = {
      {"today, seconds not shown", Login(93, 3, 22, 9, 5, 59, 1), "Today at 9:05 am"},
      {"yesterday", Login(93, 3, 21, 23, 59, 0, 0), "Yesterday at 11:59 pm"},
      {"two days back", Login(93, 3, 20, 12, 0, 0, 6), "Saturday, March 20, 1993 at 12:00 pm"},
      {"a day ahead", Login(93, 3, 23, 8, 0, 0, 2), "Tuesday, March 23, 1993 at 8:00 am"},
      {"weekday byte ignored for today", Login(93, 3, 22, 10, 10, 0, 3), "Today at 10:10 am"},
      {"name follows the byte", Login(93, 3, 19, 0, 1, 0, 3),
       "Wednesday, March 19, 1993 at 12:01 am"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoginTimeText(c.login, march22).Str(), c.expected);
  }
}

// Yesterday means the server's date less one day in the Gregorian calendar. On the first of a
// month that is the last day of the month before, and on January 1 it is December 31 of the year
// before.
TEST(DayPartText, TodayAndYesterdayByTheCalendar) {
  // Year, month and day must be compared one by one. April 11 and May 10, 2024 both add up to
  // 2039, as does June 10, 2023, so a comparison of sums would call them the same day.
  struct Case {
    const char* name;
    // Server year 0 has no year before it: taking 1 from it in 16 bits would give 65535, and
    // December 31, 65535 must not pass for yesterday.
    DateTime server;
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    // 0 is Sunday and 6 is Saturday. It shows only where the full date is expected.
    std::uint8_t weekday;
    const char* expected;
  } cases[] = {
      {"same date", ServerDate(2024, 5, 10), 2024, 5, 10, 5, "Today"},
      {"day before", ServerDate(2024, 5, 10), 2024, 5, 9, 4, "Yesterday"},
      {"a day later", ServerDate(2024, 5, 10), 2024, 5, 11, 6, "Saturday, May 11, 2024"},
      {"a year later", ServerDate(2024, 5, 10), 2025, 5, 10, 6, "Saturday, May 10, 2025"},
      {"same day a month back", ServerDate(2024, 5, 10), 2024, 4, 10, 3,
       "Wednesday, April 10, 2024"},
      {"same day a year back", ServerDate(2024, 5, 10), 2023, 5, 10, 3, "Wednesday, May 10, 2023"},
      // Dates whose year + month + day equal the server's, or fall one short of it.
      {"equal sum, a month back", ServerDate(2024, 5, 10), 2024, 4, 11, 4,
       "Thursday, April 11, 2024"},
      {"equal sum, a year back", ServerDate(2024, 5, 10), 2023, 6, 10, 6,
       "Saturday, June 10, 2023"},
      {"equal sum, two months back", ServerDate(1993, 3, 1), 1993, 1, 3, 0,
       "Sunday, January 3, 1993"},
      {"sum one short, a month back", ServerDate(1993, 2, 2), 1993, 1, 2, 6,
       "Saturday, January 2, 1993"},
      {"sum one short, a year back", ServerDate(1993, 2, 2), 1992, 2, 2, 0,
       "Sunday, February 2, 1992"},
      // Month ends.
      {"30 April before 1 May", ServerDate(2024, 5, 1), 2024, 4, 30, 2, "Yesterday"},
      {"31 January before 1 February", ServerDate(1993, 2, 1), 1993, 1, 31, 0, "Yesterday"},
      {"30 September before 1 October", ServerDate(1993, 10, 1), 1993, 9, 30, 4, "Yesterday"},
      {"30 April is not before 2 May", ServerDate(2024, 5, 2), 2024, 4, 30, 2,
       "Tuesday, April 30, 2024"},
      // Year ends.
      {"31 December before 1 January", ServerDate(1994, 1, 1), 1993, 12, 31, 5, "Yesterday"},
      {"century end", ServerDate(2000, 1, 1), 1999, 12, 31, 5, "Yesterday"},
      {"no year before year 0", ServerDate(0, 1, 1), 65535, 12, 31, 5,
       "Friday, December 31, 65535"},
      {"31 December of the year itself", ServerDate(1994, 1, 1), 1994, 12, 31, 6,
       "Saturday, December 31, 1994"},
      // February in leap and common years.
      {"28 February before 1 March, common year", ServerDate(1993, 3, 1), 1993, 2, 28, 0,
       "Yesterday"},
      {"29 February before 1 March, leap year", ServerDate(2024, 3, 1), 2024, 2, 29, 4,
       "Yesterday"},
      {"28 February is not before 1 March, leap year", ServerDate(2024, 3, 1), 2024, 2, 28, 3,
       "Wednesday, February 28, 2024"},
      {"29 February 2000, leap by 400", ServerDate(2000, 3, 1), 2000, 2, 29, 2, "Yesterday"},
      {"28 February 2100, common by 100", ServerDate(2100, 3, 1), 2100, 2, 28, 0, "Yesterday"},
      {"29 February as today", ServerDate(2024, 2, 29), 2024, 2, 29, 4, "Today"},
      {"28 February before 29 February", ServerDate(2024, 2, 29), 2024, 2, 28, 3, "Yesterday"},
      {"29 February of a common year", ServerDate(1993, 3, 1), 1993, 2, 29, 1,
       "Monday, February 29, 1993"},
      {"29 February 2100", ServerDate(2100, 3, 1), 2100, 2, 29, 1, "Monday, February 29, 2100"},
      // The full date's widths.
      {"two back", ServerDate(1993, 3, 22), 1993, 3, 20, 6, "Saturday, March 20, 1993"},
      {"longest", ServerDate(1993, 3, 22), 2079, 9, 27, 3, "Wednesday, September 27, 2079"},
      {"one-digit day", ServerDate(2000, 1, 1), 2024, 5, 9, 4, "Thursday, May 9, 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leap year rule decides the cases around March 1: 2024 and 2000 have a February 29, while
    // 1993 and 2100 do not, so there February 28 is yesterday and February 29 is written out as it
    // came.
    EXPECT_EQ(DayPartText(c.year, c.month, c.day, c.weekday, c.server).Str(), c.expected);
  }
}

// A match is not enough; both dates must exist. Month 0 or day 0 on both sides is equal and still
// not Today, and January 31 against a server date of January 32 is not Yesterday. The numbers are
// then shown unchanged, and a month without a name shows as a question mark.
TEST(DayPartText, DatesOutsideTheCalendarAreNeverTodayOrYesterday) {
  struct Case {
    const char* name;
    // DateTime{} stands for a server date that was never read. The login must then get its full
    // date.
    DateTime server;
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    const char* expected;
  } cases[] = {
      {"month 0 on both sides", ServerDate(1993, 0, 22), 1993, 0, 22, "Monday, ? 22, 1993"},
      {"month 13 on both sides", ServerDate(1993, 13, 22), 1993, 13, 22, "Monday, ? 22, 1993"},
      {"month 13 after December", ServerDate(1994, 1, 1), 1993, 13, 0, "Monday, ? 0, 1993"},
      {"day 0 on both sides", ServerDate(1993, 3, 0), 1993, 3, 0, "Monday, March 0, 1993"},
      {"day 0 of the server's month", ServerDate(1993, 3, 1), 1993, 3, 0, "Monday, March 0, 1993"},
      {"day 32 before 1 February", ServerDate(1993, 2, 1), 1993, 1, 32, "Monday, January 32, 1993"},
      {"31 September before 1 October", ServerDate(1993, 10, 1), 1993, 9, 31,
       "Monday, September 31, 1993"},
      {"day 255", ServerDate(1993, 3, 22), 1993, 3, 255, "Monday, March 255, 1993"},
      {"day after a server day 32", ServerDate(1993, 1, 32), 1993, 1, 31,
       "Monday, January 31, 1993"},
      {"server 30 February", ServerDate(1993, 2, 30), 1993, 2, 29, "Monday, February 29, 1993"},
      {"unread server date", DateTime{}, 1993, 3, 22, "Monday, March 22, 1993"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The weekday is fixed at 1, which is why each expected text begins with Monday.
    EXPECT_EQ(DayPartText(c.year, c.month, c.day, 1, c.server).Str(), c.expected);
  }
}

TEST(DayPartText, ShowsEveryNameFromItsTable) {
  const DateTime server = ServerDate(2020, 1, 1);  // far from every login sum
  const char* weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                            "Thursday", "Friday", "Saturday"};
  // The same date is shown with seven different weekday names, so the byte alone picks the name.
  // Weekdays count from 0.
  for (std::uint8_t w = 0; w < 7; ++w) {
    SCOPED_TRACE(weekdays[w]);
    EXPECT_EQ(DayPartText(1980, 1, 1, w, server).Str(),
              std::string(weekdays[w]) + ", January 1, 1980");
  }
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  // Months count from 1, while the array here counts from 0, hence m - 1.
  for (std::uint8_t m = 1; m <= 12; ++m) {
    SCOPED_TRACE(months[m - 1]);
    EXPECT_EQ(DayPartText(1980, m, 10, 1, server).Str(),
              std::string("Monday, ") + months[m - 1] + " 10, 1980");
  }
}

// Weekdays above 6 and months outside 1 to 12 have no table entry, and a byte can hold up to 255,
// so the index has to be checked before the lookup. Each name falls back on its own: a bad month
// leaves the weekday readable.
TEST(DayPartText, NamesOutsideTheTablesShowAsQuestionMark) {
  const DateTime server = ServerDate(1993, 3, 22);
  struct Case {
    const char* name;
    std::uint8_t month;
    std::uint8_t weekday;
    const char* expected;
  } cases[] = {
      {"weekday 7", 3, 7, "?, March 10, 1993"},
      {"weekday 255", 3, 255, "?, March 10, 1993"},
      {"month 0", 0, 1, "Monday, ? 10, 1993"},
      {"month 13", 13, 1, "Monday, ? 10, 1993"},
      {"month 255 and weekday 200", 255, 200, "?, ? 10, 1993"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DayPartText(1993, c.month, 10, c.weekday, server).Str(), c.expected);
  }
}

// Hour 0 is 12 am and hour 12 is 12 pm; from 13 on, 12 is taken off, so 15:45 becomes 3:45 pm. The
// hour has no leading zero, but the minute does: 13:07 is 1:07 pm.
TEST(ClockText, TwelveHourClockWithTwoDigitMinutes) {
  struct Case {
    std::uint8_t hour;
    std::uint8_t minute;
    const char* expected;
  } cases[] = {
      {0, 0, "12:00 am"},   {0, 30, "12:30 am"}, {1, 0, "1:00 am"},    {9, 5, "9:05 am"},
      {11, 59, "11:59 am"}, {12, 0, "12:00 pm"}, {12, 59, "12:59 pm"}, {13, 7, "1:07 pm"},
      {23, 59, "11:59 pm"}, {10, 9, "10:09 am"}, {10, 10, "10:10 am"}, {15, 45, "3:45 pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ClockText(c.hour, c.minute).Str(), c.expected);
  }
}

// Two digits are a minimum and not a limit: 5 is padded to 05, while 100 and 65535 come out whole.
TEST(TwoDigitText, LeadingZeroBelowTen) {
  struct Case {
    std::uint16_t value;
    const char* expected;
  } cases[] = {{0, "00"},  {5, "05"},    {9, "09"},       {10, "10"},
               {59, "59"}, {100, "100"}, {65535, "65535"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TwoDigitText(c.value).Str(), c.expected);
  }
}

// Values below 80 are added to 2000 and the rest to 1900: 79 gives 2079 and 80 gives 1980. Values
// above 99 are not refused, so 100 gives 2000 and 255 gives 2155.
TEST(FullYear, WindowAt80) {
  struct Case {
    std::uint8_t twoDigit;
    std::uint16_t expected;
  } cases[] = {{0, 2000}, {43, 2043}, {79, 2079}, {80, 1980}, {99, 1999}, {100, 2000}, {255, 2155}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twoDigit);
    EXPECT_EQ(FullYear(c.twoDigit), c.expected);
  }
}

TEST(LoginTimeText, FullDateShowsTheFullYear) {
  // December 30 is two days before January 1, so crossing the year's end does not make it
  // Yesterday.
  EXPECT_EQ(LoginTimeText(Login(99, 12, 30, 23, 59, 0, 4), ServerDate(2000, 1, 1)).Str(),
            "Thursday, December 30, 1999 at 11:59 pm");
  // A two-digit year of 5 lands in 2005, after the server's 1993; such a login is still written
  // out in full.
  EXPECT_EQ(LoginTimeText(Login(5, 7, 4, 6, 30, 0, 1), ServerDate(1993, 3, 22)).Str(),
            "Monday, July 4, 2005 at 6:30 am");
  EXPECT_EQ(LoginTimeText(Login(80, 1, 1, 0, 0, 0, 2), ServerDate(1993, 3, 22)).Str(),
            "Tuesday, January 1, 1980 at 12:00 am");
}

TEST(LoginTimeText, TodayAgainstAServerYearOf2000) {
  // The two-digit year 0 of the login and the server's full year 2000 are the same year, and
  // the two-digit year 99 is the year before it.
  EXPECT_EQ(LoginTimeText(Login(0, 1, 1, 12, 0, 0, 6), ServerDate(2000, 1, 1)).Str(),
            "Today at 12:00 pm");
  // The whole step back is needed here: day, month, year and century all change between the two
  // dates.
  EXPECT_EQ(LoginTimeText(Login(99, 12, 31, 23, 59, 0, 5), ServerDate(2000, 1, 1)).Str(),
            "Yesterday at 11:59 pm");
}

}  // namespace
}  // namespace kelvoran
