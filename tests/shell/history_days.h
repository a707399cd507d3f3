#pragma once
// Days of the current month in local time, for the history browser's tests
// (the browser shows a day and bolds the days of the shown month).
#include <ctime>

namespace historytest {

// The day of this month (0: today) at the hour, local time.
inline time_t ThisMonth(int day, int hour) {
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  if (day > 0) local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

inline int Today() {
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return local.tm_mday;
}

// A day of this month other than today.
inline int OtherDay() { return Today() > 1 ? Today() - 1 : 2; }

}  // namespace historytest
