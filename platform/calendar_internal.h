// Internal helper of the platform builds: the calendar check of a local time.
#pragma once

#include "platform/platform.h"

namespace Platform {

constexpr ErrorCode ErrorInvalidParameter = 87;  // ERROR_INVALID_PARAMETER

// The rules of SystemTimeToFileTime, checked by both builds alike: Wine takes
// 29 February of any year, and an invalid DOS date must leave a file's time
// alone wherever the engine runs.
inline bool IsValidCalendarTime(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
         day <= kDays[month - 1] && !(month == 2 && day == 29 && !leap) && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace Platform
