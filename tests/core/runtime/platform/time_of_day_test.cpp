/*
 * Checks a calendar time of six fields against its unsigned count of seconds from the start of
 * 2000, and against its fixed text form. The conversion tests go both ways, so an error in one
 * direction shows up as a mismatch in the other. Arithmetic, clamping and clock values are mostly
 * checked through the printed text, which makes print part of nearly every test. The parse tests
 * then read that text back, including short, malformed and very large input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/platform/time_of_day.h"

namespace {

using Core::kwTimeOfDay;

// Prints into a buffer of the declared capacity and returns a copy, so the tests can compare
// strings and show readable dates on failure.
std::string text(const kwTimeOfDay& t) {
  char buffer[Core::kwTimeOfDayTextCapacity];
  kwTimeOfDay::print(&t, buffer, sizeof(buffer));
  return buffer;
}

TEST(TimeOfDay, SecondsFrom2000BothWays) {
  // The 2100 row is 36525 days for the century plus 31 + 28, so 36584 days of 86400 seconds.
  // Counting 2100 as a leap year would make it one day too large.
  struct Case {
    kwTimeOfDay time;
    uint32_t seconds;
  } cases[] = {
      {{2000, 1, 1, 0, 0, 0}, 0u},
      {{2000, 1, 1, 0, 0, 59}, 59u},
      {{2000, 1, 2, 1, 1, 1}, 86400u + 3661u},
      {{2000, 3, 1, 0, 0, 0}, 5184000u},          // 31 + 29 days
      {{2001, 1, 1, 0, 0, 0}, 366u * 86400u},     // 2000 is a leap year
      {{2100, 3, 1, 0, 0, 0}, 3160857600u},       // 2100 is not
      {{2012, 2, 29, 23, 59, 59}, 383875199u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.time.toSeconds(), c.seconds) << text(c.time);
    EXPECT_EQ(kwTimeOfDay::compare(kwTimeOfDay(c.seconds), c.time), 0) << text(kwTimeOfDay(c.seconds));
  }
}

TEST(TimeOfDay, RoundTripsEveryDayBoundaryOfALeapCentury) {
  // Day by day through 2096-2104 (2100 skips its leap day).
  const uint32_t start = kwTimeOfDay(2096, 1, 1, 12, 30, 15).toSeconds();
  // The nine years have 3287 days, so 3294 steps also cross into the first week of 2105.
  for (uint32_t day = 0; day < 9 * 366; ++day) {
    const uint32_t s = start + day * 86400u;
    const kwTimeOfDay t(s);
    ASSERT_EQ(t.toSeconds(), s) << text(t);
    // The round trip alone could pass with a day such as January 32, which adds up to the same
    // seconds as February 1, so the day is held to its month as well.
    ASSERT_LE(t.day, kwTimeOfDay::getDaysInMonth(t.month, t.year)) << text(t);
  }
}

TEST(TimeOfDay, DaysInMonth) {
  EXPECT_EQ(kwTimeOfDay::getDaysInMonth(2, 2100), 28);
  EXPECT_EQ(kwTimeOfDay::getDaysInMonth(2, 2000), 29);
  EXPECT_EQ(kwTimeOfDay::getDaysInMonth(2, 2012), 29);
  EXPECT_EQ(kwTimeOfDay::getDaysInMonth(2, 2013), 28);
  // Slot 0 is a filler that lets months 1 to 12 index the table directly.
  const int expected[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(kwTimeOfDay::getDaysInMonth(m, 2013), expected[m]) << m;
}

TEST(TimeOfDay, CountsPastTheLastYearClampToItsLastSecond) {
  // 2000 to 2121 is 44560 days, so this second is number 3849983999. The largest 32-bit count lies
  // about fourteen years later and has to clamp.
  const kwTimeOfDay last(2121, 12, 31, 23, 59, 59);
  EXPECT_EQ(text(kwTimeOfDay(last.toSeconds())), "Dec 31 23:59:59 2121");
  const kwTimeOfDay beyond(0xFFFFFFFFu);
  EXPECT_EQ(text(beyond), "Dec 31 23:59:59 2121");
}

TEST(TimeOfDay, ArithmeticAndComparison) {
  const kwTimeOfDay a(2012, 5, 1, 0, 0, 0);
  const kwTimeOfDay b(2012, 4, 30, 0, 0, 0);
  EXPECT_EQ(kwTimeOfDay::compare(a, b), 1);
  EXPECT_EQ(kwTimeOfDay::compare(b, a), -1);
  EXPECT_EQ(kwTimeOfDay::compare(a, a), 0);
  // The result is the difference of the first field that differs, here 9 - 2, so callers may rely
  // on its sign but not on its being 1 or -1.
  EXPECT_EQ(kwTimeOfDay::compare(kwTimeOfDay(2012, 5, 1, 0, 0, 9), kwTimeOfDay(2012, 5, 1, 0, 0, 2)), 7);
  EXPECT_EQ(kwTimeOfDay::differenceInSeconds(a, b), 86400);
  EXPECT_EQ(kwTimeOfDay::differenceInSeconds(b, a), -86400);
  EXPECT_EQ(text(kwTimeOfDay::addSeconds(b, 86400 + 61)), "May 01 00:01:01 2012");
  EXPECT_EQ(text(kwTimeOfDay::subtractSeconds(a, 1)), "Apr 30 23:59:59 2012");
  EXPECT_EQ(text(kwTimeOfDay::addSeconds(a, -1)), "Apr 30 23:59:59 2012");
}

TEST(TimeOfDay, LocalTimeOfAClockValue) {
  // The conversion goes through local time, so the zone is fixed to UTC and tzset makes the C
  // library take it up before the first call.
  setenv("TZ", "UTC", 1);
  tzset();
  kwTimeOfDay t;
  t.setFromTime(951782400);  // 2000-02-29 00:00:00 UTC
  EXPECT_EQ(text(t), "Feb 29 00:00:00 2000");
  t.setToNow();
  EXPECT_GE(t.year, 2024);
}

TEST(TimeOfDay, PrintsItsTextForm) {
  char buffer[Core::kwTimeOfDayTextCapacity];
  EXPECT_EQ(kwTimeOfDay::print(nullptr, buffer, sizeof(buffer)), 20u);
  EXPECT_STREQ(buffer, "--- 00 00:00:00 0000");
  EXPECT_EQ(text(kwTimeOfDay(2012, 4, 3, 7, 8, 9)), "Apr 03 07:08:09 2012");
  EXPECT_EQ(text(kwTimeOfDay(2012, 0, 3, 7, 8, 9)), "--- 03 07:08:09 2012");
  EXPECT_EQ(text(kwTimeOfDay(2012, -1, 3, 7, 8, 9)), "--- 03 07:08:09 2012");  // named no month
  EXPECT_EQ(text(kwTimeOfDay(2012, 40, 3, 7, 8, 9)), "--- 03 07:08:09 2012");
  // Four bytes hold three characters and the terminator. The return value counts what was stored,
  // not the 20 characters of the full text.
  char small[4];
  EXPECT_EQ(kwTimeOfDay::print(nullptr, small, sizeof(small)), 3u);
  EXPECT_STREQ(small, "---");
}

TEST(TimeOfDay, ParsesItsTextForm) {
  // The returned number is how many characters were read, so trailing junk leaves it at 20. A
  // month of dashes gives 0, while an unknown name gives -1.
  struct Case {
    const char* text;
    int returned;
    kwTimeOfDay expected;  // starting from 1999-06-15 10:20:30
  } cases[] = {
      {"Dec 31 23:59:58 2011", 20, {2011, 12, 31, 23, 59, 58}},
      {"dec 31 23:59:58 2011", 20, {2011, 12, 31, 23, 59, 58}},   // month in lower case
      {"Dec 31 3:5:8 2011", 17, {2011, 12, 31, 3, 5, 8}},         // no leading zeros
      {"Dec 31 23:59:58 2011 junk", 20, {2011, 12, 31, 23, 59, 58}},
      {" Dec 31 23:59:58 2011", 21, {2011, -1, 31, 23, 59, 58}},  // leading space: no month
      {"Mar 07", 6, {1999, 3, 7, 10, 20, 30}},                    // missing fields keep theirs
      {"--- 00 00:00:00 0000", 20, {0, 0, 0, 0, 0, 0}},
      {"Xyz 1 2:3:4 5", 13, {5, -1, 1, 2, 3, 4}},
      {"Jan x 00:07:00 2001", 19, {2001, 1, 0, 0, 7, 0}},          // unreadable number is 0
      {"", 0, {1999, 6, 15, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    // The starting fields are all nonzero, so a field that parse left alone can be told from one
    // it set to 0.
    kwTimeOfDay t(1999, 6, 15, 10, 20, 30);
    EXPECT_EQ(t.parse(c.text), c.returned) << c.text;
    EXPECT_EQ(kwTimeOfDay::compare(t, c.expected), 0) << c.text << " -> " << text(t) << " month " << t.month;
    // Months 0 and -1 print alike as dashes, so the number itself is compared too.
    EXPECT_EQ(t.month, c.expected.month) << c.text;
  }
}

TEST(TimeOfDay, PrintedTextParsesBack) {
  const kwTimeOfDay original(2033, 11, 9, 8, 7, 6);
  const std::string printed = text(original);
  kwTimeOfDay parsed;
  EXPECT_EQ(parsed.parse(printed.c_str()), static_cast<int>(printed.size()));
  EXPECT_EQ(kwTimeOfDay::compare(parsed, original), 0);
}

TEST(TimeOfDay, HugeFieldsFromOutsideDoNotSpin) {
  kwTimeOfDay t;
  // All 41 characters are consumed although the hour does not fit 32 bits; the year is exactly the
  // largest int and arrives unchanged.
  EXPECT_EQ(t.parse("Jan 2147483647 99999999999:0:0 2147483647"), 41);
  EXPECT_EQ(t.year, 2147483647);
  (void)t.toSeconds();  // closed form: returns at once
  // Month names cannot yield such a number, so it is set directly; stepping month by month would
  // take two billion rounds.
  t.month = 2147483647;
  (void)t.toSeconds();
}

}  // namespace
