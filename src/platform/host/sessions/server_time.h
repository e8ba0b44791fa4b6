// The date and time as the file server sends them: seven bytes (two-digit year, month, day,
// hour, minute, second, weekday), for a login time, the server's clock or a date of the site
// file.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace kelvoran::host {

/// A date and time by its fields: the full year, month 1 to 12, day 1 to 31, hour, minute,
/// second 0 to 59.
struct ServerDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// The seven bytes of a date in the years 1980 to 2079 and its weekday (0 is Sunday).
std::array<std::uint8_t, 7> ServerDateBytes(const ServerDate& date, std::uint8_t weekday);

/// Seven date-and-time bytes as the server sends them for a local time; a time outside 1980 to
/// 2079 is held at the nearest end of that range, which is all two-digit years can tell apart,
/// and a leap second is shown as second 59. The weekday is the time's own when it is given (0 to
/// 6) and the time was not held, else computed from the date.
std::array<std::uint8_t, 7> ServerTimeBytes(const std::tm& local);

/// The host's clock as the server sends it: held at the nearest end of 1980 to 2079, as login
/// times are, so that a clock the date bytes cannot hold never words an old login as "Today".
/// The weekday is computed from the date.
std::array<std::uint8_t, 7> ServerClockBytes(const std::tm& now);

/// A time in RFC 3339 with the offset of the host's local time then: "2027-01-04T08:01:00+01:00"
/// ("Z" is never written: an offset of zero is "+00:00"). Empty for a time before the year 0 or
/// after 9999, or one the local time cannot be found of.
std::string Rfc3339LocalTime(std::time_t time);

}  // namespace kelvoran::host
