// Calendar dates as day numbers: 1 is 0001-01-01 of the proleptic Gregorian calendar, 0 is "no
// date". The host's buffers carry dates this way; the data library and the report engine's date
// picture convert to and from year/month/day with these functions.
#ifndef FVN27_PLATFORM_TEXT_DATES_H
#define FVN27_PLATFORM_TEXT_DATES_H

#include <cstdint>

namespace fvn::text {

constexpr bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int DaysInMonth(int y, int m) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

// Years 1..9999: the range a four-digit ISO date can hold.
constexpr bool ValidYmd(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// The day number of a valid date; 0 when the date is not valid.
constexpr int32_t DayNumberFromYmd(int y, int m, int d) {
  if (!ValidYmd(y, m, d)) return 0;
  // Count from 1 March so the leap day falls at the end of the counted year.
  const int a = m <= 2 ? 1 : 0;
  const int64_t yy = y - a;
  const int64_t mm = m + 12 * a - 3;  // 0 = March .. 11 = February
  const int64_t days = 365 * yy + yy / 4 - yy / 100 + yy / 400 + (153 * mm + 2) / 5 + d;
  // 0001-01-01 gives 365 * 0 + (153 * 10 + 2) / 5 + 1 = 307 before the shift.
  return static_cast<int32_t>(days - 306);
}

// Inverse of DayNumberFromYmd; day numbers outside 1..9999-12-31 give 0/0/0.
constexpr void YmdFromDayNumber(int32_t day, int* y, int* m, int* d) {
  constexpr int32_t kLastDay = 3652059;  // 9999-12-31
  if (day < 1 || day > kLastDay) {
    *y = 0;
    *m = 0;
    *d = 0;
    return;
  }
  // Days since 0000-03-01 of the March-based count used above.
  const int64_t n = static_cast<int64_t>(day) + 305;
  const int64_t era400 = n / 146097;
  const int64_t doe = n - era400 * 146097;                                    // 0..146096
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
  const int64_t mp = (5 * doy + 2) / 153;                                     // 0 = March
  const int dd = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int yr = static_cast<int>(yoe + era400 * 400 + (mo <= 2 ? 1 : 0));
  *y = yr;
  *m = mo;
  *d = dd;
}

static_assert(DayNumberFromYmd(1, 1, 1) == 1);
static_assert(DayNumberFromYmd(1, 12, 31) == 365);
static_assert(DayNumberFromYmd(2, 1, 1) == 366);
static_assert(DayNumberFromYmd(9999, 12, 31) == 3652059);
static_assert(DayNumberFromYmd(2023, 2, 29) == 0);

}  // namespace fvn::text

#endif  // FVN27_PLATFORM_TEXT_DATES_H
