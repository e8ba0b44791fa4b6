// The server's seven date-and-time bytes, built in one place for the login times of the host's
// sessions, the host's clock and the site file's dates.
#include "platform/host/sessions/server_time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/server/file_server.h"

namespace kelvoran::host {

// The casts narrow each field without a check, so the caller must pass values already in range, as
// ServerTimeBytes does for the year and the leap second.
std::array<std::uint8_t, 7> ServerDateBytes(const ServerDate& date, std::uint8_t weekday) {
  return {server::TwoDigitYear(date.year),
          static_cast<std::uint8_t>(date.month),
          static_cast<std::uint8_t>(date.day),
          static_cast<std::uint8_t>(date.hour),
          static_cast<std::uint8_t>(date.minute),
          static_cast<std::uint8_t>(date.second),
          weekday};
}

std::array<std::uint8_t, 7> ServerTimeBytes(const std::tm& local) {
  std::tm held = local;
  bool moved = true;
  // tm_year counts from 1900. The zeroed std::tm that ConnectionOfSession passes when localtime_r
  // fails means year 1900, so it comes out as midnight on 1 January of the first server year.
  if (local.tm_year + 1900 < server::kFirstServerYear) {
    held = std::tm{};
    held.tm_year = server::kFirstServerYear - 1900;
    // Days count from 1, unlike tm_mon, so the zeroed struct would otherwise give day 0.
    held.tm_mday = 1;
  } else if (local.tm_year + 1900 > server::kLastServerYear) {
    held = std::tm{};
    held.tm_year = server::kLastServerYear - 1900;
    held.tm_mon = 11;
    held.tm_mday = 31;
    held.tm_hour = 23;
    held.tm_min = 59;
    held.tm_sec = 59;
  } else {
    moved = false;
  }
  const int year = held.tm_year + 1900;
  const int month = held.tm_mon + 1;
  // A held date has tm_wday 0 from the zeroed struct, which would pass for a given Sunday without
  // the test of `moved`.
  const bool weekdayGiven = !moved && held.tm_wday >= 0 && held.tm_wday <= 6;
  const std::uint8_t weekday = weekdayGiven ? static_cast<std::uint8_t>(held.tm_wday)
                                            : server::WeekdayOf(year, month, held.tm_mday);
  return ServerDateBytes(
      {year, month, held.tm_mday, held.tm_hour, held.tm_min, std::min(held.tm_sec, 59)}, weekday);
}

std::array<std::uint8_t, 7> ServerClockBytes(const std::tm& now) {
  std::tm local = now;
  // -1 lies outside 0 to 6, so ServerTimeBytes ignores the caller's weekday and computes it.
  local.tm_wday = -1;
  return ServerTimeBytes(local);
}

std::string Rfc3339LocalTime(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return {};
  const long year = static_cast<long>(local.tm_year) + 1900;
  if (year < 0 || year > 9999) return {};
  const long offset = local.tm_gmtoff;
  // An offset of a day or more is none the host keeps.
  const int minutes = static_cast<int>(std::min(std::labs(offset) / 60, 24L * 60 - 1));
  std::array<char, 64> text{};  // room for any fields
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                static_cast<int>(year), local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, std::min(local.tm_sec, 59), offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text.data();
}

}  // namespace kelvoran::host
