#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Calendar time of the local clock, counted in seconds from 2000-01-01
// 00:00:00 (unsigned 32-bit, so it reaches into 2136).
//
// Value type: six 32-bit ints, 24 bytes, in the order the field kind reads
// them. The text form is "Mon DD hh:mm:ss YYYY" with the month names below;
// month index 0 is "---" (no month).

namespace Core {

constexpr int kwTimeOfDayFirstYear = 2000;
// fromSeconds stops advancing the year here; later counts clamp to the last
// second of this year.
constexpr int kwTimeOfDayLastYear = 2121;
constexpr size_t kwTimeOfDayTextCapacity = 128;

// "---", "Jan" ... "Dec"; index = month number.
extern const char* const kwTimeOfDayMonthNames[13];

struct kwTimeOfDay {
  int year = kwTimeOfDayFirstYear;  // full year
  int month = 1;                    // 1-12 (0: no month, -1: text named none)
  int day = 1;                      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;

  kwTimeOfDay() = default;
  kwTimeOfDay(int y, int mo, int d, int h, int mi, int s) : year(y), month(mo), day(d), hour(h), minute(mi), second(s) {}
  explicit kwTimeOfDay(uint32_t seconds) { fromSeconds(seconds); }

  void setToNow();
  // The local calendar time of a given clock value (setToNow uses time()).
  void setFromTime(time_t when);

  uint32_t toSeconds() const;
  void fromSeconds(uint32_t seconds);

  static int getDaysInMonth(int month, int year);
  static bool isLeapYear(int year);

  static kwTimeOfDay addSeconds(const kwTimeOfDay& time, int n);
  static kwTimeOfDay subtractSeconds(const kwTimeOfDay& time, int n);
  static int64_t differenceInSeconds(const kwTimeOfDay& a, const kwTimeOfDay& b);
  // a - b of the first field that differs (year, month, day, hour, minute,
  // second); 0 when equal.
  static int compare(const kwTimeOfDay& a, const kwTimeOfDay& b);

  // "%s %02d %02d:%02d:%02d %04d" (month name, day, hour, minute, second,
  // year) cut to capacity - 1; a null time prints "--- 00 00:00:00 0000" and
  // a month outside 0-12 prints as "---". Returns the text length.
  static size_t print(const kwTimeOfDay* time, char* buffer, size_t capacity);

  // Reads the text form: tokens separated by space, tab or ':' are month,
  // day, hour, minute, second and year; missing tokens leave their fields.
  // The month is the first name found case-insensitively in token 0 when it
  // is found at the first character of the text; else the month becomes -1.
  // Returns the index just past the year token, or the text length.
  int parse(const char* text);
};

static_assert(sizeof(kwTimeOfDay) == 24, "six 32-bit ints");

}  // namespace Core
