/*
 * Converts between calendar fields, a 32-bit count of seconds from the start of
 * kwTimeOfDayFirstYear, and a fixed text form. Adding and subtracting seconds goes through the
 * count, while compare looks at the fields directly. The count knows no time zone; only
 * setFromTime applies the local one. print and parse share the month names and the order of the
 * fields.
 */
#include "core/runtime/platform/time_of_day.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Core {

// Entry 0 is a placeholder, so a month number from 1 to 12 is its own index.
const char* const kwTimeOfDayMonthNames[13] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Leap years in 1..n (n >= 0).
int64_t leapYearsThrough(int64_t n) { return n / 4 - n / 100 + n / 400; }

int daysInYear(int year) { return kwTimeOfDay::isLeapYear(year) ? 366 : 365; }

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ':'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Offset of name inside [begin, begin + length), case-insensitive; -1 if absent.
int findNoCase(const char* begin, int length, const char* name) {
  const int n = static_cast<int>(std::strlen(name));
  // The bound keeps the comparison inside the token, which is not null-terminated at length; a
  // name longer than the token is simply absent.
  for (int i = 0; i + n <= length; ++i) {
    int k = 0;
    while (k < n && lower(begin[i + k]) == lower(name[k])) ++k;
    if (k == n) return i;
  }
  return -1;
}

// Reads a number token: leading zeros skipped, a token of zeros is 0, then an
// optional sign and digits (clamped to int); 0 when no digits follow.
int readNumber(const char* begin, int length) {
  // "007" gives 7, "00-5" gives -5, "12ab" gives 12 and "-" gives 0.
  int i = 0;
  while (i < length && begin[i] == '0') ++i;
  if (i == length) return 0;
  bool negative = false;
  if (begin[i] == '+' || begin[i] == '-') {
    negative = begin[i] == '-';
    ++i;
  }
  int64_t value = 0;
  bool any = false;
  while (i < length && begin[i] >= '0' && begin[i] <= '9') {
    any = true;
    // Growth stops once the value is beyond INT_MAX, so a digit string of any length cannot
    // overflow the 64 bits; the clamp below does the rest.
    if (value <= INT_MAX) value = value * 10 + (begin[i] - '0');
    ++i;
  }
  if (!any) return 0;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

bool kwTimeOfDay::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int kwTimeOfDay::getDaysInMonth(int month, int year) {
  if (month == 2) return isLeapYear(year) ? 29 : 28;
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    // Also the answer for month numbers outside 1 to 12.
    default:
      return 30;
  }
}

void kwTimeOfDay::setToNow() { setFromTime(time(nullptr)); }

void kwTimeOfDay::setFromTime(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  // tm counts years from 1900 and months from 0.
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
}

uint32_t kwTimeOfDay::toSeconds() const {
  // The whole sum in 64 bits, as closed forms rather than loops over years
  // and months, so that fields read from outside cannot make it spin; the
  // result is the low 32 bits.
  int64_t days = 0;
  if (year > kwTimeOfDayFirstYear) {
    // The difference of the two counts is the number of leap days in the years already completed.
    // For 2000 through 2003 it would be 485 - 484 = 1.
    days += 365 * (static_cast<int64_t>(year) - kwTimeOfDayFirstYear) + leapYearsThrough(static_cast<int64_t>(year) - 1) -
            leapYearsThrough(kwTimeOfDayFirstYear - 1);
  }
  const int fullMonths = month - 1;
  // A month of 0 or -1, which parse can leave behind, adds nothing and so counts as January.
  for (int m = 1; m <= fullMonths && m <= 12; ++m) days += getDaysInMonth(m, year);
  if (fullMonths > 12) days += 30 * static_cast<int64_t>(fullMonths - 12);  // months past 12 have 30 days
  // Days are numbered from 1, hence the one day taken off. January 2 of the first year at 01:00:05
  // gives 176405 - 86400 = 90005.
  const int64_t total = second + 60 * (minute + 60 * static_cast<int64_t>(hour) + 1440 * static_cast<int64_t>(day)) -
                        kSecondsPerDay + days * kSecondsPerDay;
  return static_cast<uint32_t>(total);
}

// Reverses toSeconds: 90005 gives hour 25 % 24 = 1, minute 0, second 5 and one whole day, thus
// January 2 of the first year.
void kwTimeOfDay::fromSeconds(uint32_t seconds) {
  hour = static_cast<int>(seconds / 3600 % 24);
  minute = static_cast<int>(seconds / 60 % 60);
  second = static_cast<int>(seconds % 60);
  int64_t days = seconds / kSecondsPerDay;
  year = kwTimeOfDayFirstYear;
  while (days >= daysInYear(year) && year < kwTimeOfDayLastYear) {
    days -= daysInYear(year);
    ++year;
  }
  if (days >= daysInYear(year)) {
    // Past the end of the last year: the last second of that year.
    month = 12;
    day = 31;
    hour = 23;
    minute = 59;
    second = 59;
    return;
  }
  month = 1;
  // The remaining days are fewer than the year has, so this stops at December at the latest.
  while (days >= getDaysInMonth(month, year)) {
    days -= getDaysInMonth(month, year);
    ++month;
  }
  day = static_cast<int>(days) + 1;
}

kwTimeOfDay kwTimeOfDay::addSeconds(const kwTimeOfDay& time, int n) {
  // A negative n works through unsigned wrap: -1 becomes 4294967295, and adding that takes one
  // second off. Results outside the 32-bit range wrap round.
  return kwTimeOfDay(time.toSeconds() + static_cast<uint32_t>(n));
}

kwTimeOfDay kwTimeOfDay::subtractSeconds(const kwTimeOfDay& time, int n) {
  return kwTimeOfDay(time.toSeconds() - static_cast<uint32_t>(n));
}

int64_t kwTimeOfDay::differenceInSeconds(const kwTimeOfDay& a, const kwTimeOfDay& b) {
  // Widened before subtracting, so an earlier a gives a negative result instead of a wrapped one.
  return static_cast<int64_t>(a.toSeconds()) - static_cast<int64_t>(b.toSeconds());
}

// The sign gives the order; the size is only the gap in the first field that differs, so December
// 2001 against January 2003 gives -2.
int kwTimeOfDay::compare(const kwTimeOfDay& a, const kwTimeOfDay& b) {
  const int av[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int bv[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i) {
    if (av[i] != bv[i]) return av[i] - bv[i];
  }
  return 0;
}

size_t kwTimeOfDay::print(const kwTimeOfDay* time, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  int n;
  if (time == nullptr) {
    n = std::snprintf(buffer, capacity, "--- 00 00:00:00 0000");
  } else {
    // A month outside the table prints as the placeholder instead of indexing past its ends.
    const char* name = (time->month >= 0 && time->month <= 12) ? kwTimeOfDayMonthNames[time->month] : "---";
    n = std::snprintf(buffer, capacity, "%s %02d %02d:%02d:%02d %04d", name, time->day, time->hour, time->minute,
                      time->second, time->year);
  }
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // snprintf returns the length the full text needs. With a capacity of 8 the 20 characters are
  // cut, and the 7 actually written are reported.
  return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

// Returns the offset at which reading stopped: 20 for "Mar 05 12:30:00 2004". When the text ends
// early, the fields not reached keep their former values.
int kwTimeOfDay::parse(const char* text) {
  if (text == nullptr) return 0;
  int* const numbers[5] = {&day, &hour, &minute, &second, &year};
  int token = 0;
  int i = 0;
  for (;;) {
    while (text[i] != '\0' && isSeparator(text[i])) ++i;
    if (text[i] == '\0') return i;
    const int begin = i;
    while (text[i] != '\0' && !isSeparator(text[i])) ++i;
    const int length = i - begin;
    if (token == 0) {
      // Stays -1 when no name matches.
      month = -1;
      for (int m = 0; m < 13; ++m) {
        // Only a name found at the very start of the text counts.
        if (begin == 0 && findNoCase(text, length, kwTimeOfDayMonthNames[m]) == 0) {
          month = m;
          break;
        }
      }
    } else {
      *numbers[token - 1] = readNumber(text + begin, length);
      // Token 5 is the year; text after it is left unread.
      if (token == 5) return i;
    }
    ++token;
  }
}

}  // namespace Core
