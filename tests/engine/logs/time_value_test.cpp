/*
 * Checks the calendar and text conversions of time values, which count seconds from day 0, so a
 * value is DayNumber times kSecondsPerDay plus the time of day, and 0 stands for no date. The
 * tests compose and split dates, print every format code, and read NCSA, W3C and IIS log dates,
 * clocks and zone offsets. Several of them share the fixed example instant kExample. The clock
 * test sets the process's TZ, so any later test in the same process sees that zone too.
 */
#include "engine/common/time_value.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace tf {
namespace {

// Sunday 2007-01-07 13:05:09.250, the example value of the formatter codes.
const TimeValue kExample = ComposeTime(2007, 1, 7, 13, 5, 9) + 0.25;

// Pins local time to UTC-5 so the zone and file-time results do not depend on the machine; tzset
// makes the C library read the new TZ, and without it the old zone could stay in use.
void UseFixedZone() {
  setenv("TZ", "EST5", 1);  // UTC-5, no daylight saving
  tzset();
}

// Day 365 is 1 Jan of year 1. 36524 for year 100 is 365 + 99 × 365 + 24 leap days (years 4 to 96),
// and 2007-01-07 lands six days after 733041.
TEST(CalendarTest, DayNumbersOfKnownDates) {
  struct Case {
    int y, m, d;
    std::int64_t day;
  };
  const Case cases[] = {
      {1, 1, 1, 365},        {100, 1, 1, 36524},    {1900, 1, 1, 693960},
      {1990, 1, 1, 726832},  {2007, 1, 1, 733041},  {2007, 1, 7, 733047},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
  }
  // Consecutive days across leap and non-leap Februaries; day 31 of a
  // short month is the first of the next.
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 29), 1);
  EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1);
  // Day numbers do not refuse a day past the month's end; April 31 simply rolls over to May 1.
  EXPECT_EQ(DayNumber(2007, 4, 31), DayNumber(2007, 5, 1));
  // 733047 % 7 == 0, so a day number modulo 7 of 0 marks a Sunday.
  EXPECT_EQ(DayNumber(2007, 1, 7) % 7, 0);  // a Sunday
  // 733041 × 86400 = 63334742400: the value of midnight is its day number times the seconds in a
  // day.
  EXPECT_EQ(ComposeTime(2007, 1, 1, 0, 0, 0), 63334742400.0);
  // An impossible month gives a date part of 0, so only 1 h 2 min 3 s = 3723 is left.
  EXPECT_EQ(ComposeTime(2007, 13, 1, 1, 2, 3), 3723.0);  // invalid date: time of day only
  EXPECT_EQ(ComposeDate(2007, 0, 1), 0.0);
}

// The range crosses 1900 and 2100, which have no Feb 29, and 2000, which has one, so every kind of
// February is walked.
TEST(CalendarTest, SplitDateInvertsTheDayNumber) {
  // Every 13th day from year 1 to 2100 and the days around century years.
  for (std::int64_t n = 365; n < DayNumber(2100, 12, 31); n += 13) {
    // Only whole days are used, so each value is exactly a midnight.
    TimeValue t = static_cast<double>(n) * kSecondsPerDay;
    int y, m, d;
    SplitDate(t, y, m, d);
    ASSERT_EQ(DayNumber(y, m, d), n) << y << "-" << m << "-" << d;
    // A day of 0 would show a slip at a month's start even where the day number still matched.
    ASSERT_GE(d, 1);
  }
  int y, m, d;
  SplitDate(ComposeDate(1899, 12, 31), y, m, d);
  EXPECT_EQ((std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d)), "1899-12-31");
  SplitDate(ComposeDate(100, 1, 1), y, m, d);
  EXPECT_EQ((std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d)), "100-1-1");
  SplitDate(ComposeDate(2000, 12, 31), y, m, d);
  EXPECT_EQ(d, 31);
  // Zero and negative values give no date parts rather than a year before year 1.
  SplitDate(0, y, m, d);
  EXPECT_EQ(y + m + d, 0);
  SplitDate(-5, y, m, d);
  EXPECT_EQ(y + m + d, 0);
  int day_of_year = -1;
  // The day of the year counts from 0, so Dec 31 of the leap year 2000 is 365, as %j prints 6 for
  // Jan 7.
  SplitDayNumber(ComposeDate(2000, 12, 31), y, day_of_year);
  EXPECT_EQ(day_of_year, 365);
}

// Worked values: %j counts from 0; %w numbers Sunday as 1; %y pads the year to width two with a
// space; %t prints the 0.25 s as 250 ms. An unknown code prints its letter, and a lone trailing %
// prints nothing.
TEST(FormatTimeTest, EveryCode) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"%%", "%"},
      {"%a", "Sun"},
      {"%A", "Sunday"},
      {"%b", "Jan"},
      {"%B", "January"},
      {"%c", "Jan  7 13:05:09 2007"},
      {"%d", "7"},
      {"%D", "1/7/2007 13:05:09"},
      {"%e", "01/07/07"},
      {"%E", "01/07/07 13:05"},
      {"%f", "01/07/07"},
      {"%F", "01/07/07 13:05"},
      {"%g", "01071305"},
      {"%G", "01/07/2007"},
      {"%h", "13:05"},
      {"%H", "13"},
      {"%I", "1"},
      {"%j", "6"},
      {"%l", "Sun,  7-Jan-2007"},
      {"%L", "Sun,  7-Jan-2007  1:05 PM"},
      {"%m", "1"},
      {"%M", "5"},
      {"%N", "070107 130509"},
      {"%p", "PM"},
      {"%Q", "01-07-2007 13:05:09"},
      {"%S", "9"},
      {"%t", "250"},
      {"%u", "Sun, 7 Jan 7 13:05:09"},
      {"%w", "1"},
      {"%x", "Jan 7, 2007"},
      {"%X", "13:05:09"},
      {"%y", " 7"},
      {"%Y", "2007"},
      {"%z", " 7-Jan-2007"},
      {"%Z", " 7-Jan-2007 13:05"},
      {"%q", "q"},
      {"at %X%", "at 13:05:09"},
      {"Writing daily item statistics for %l",
       "Writing daily item statistics for Sun,  7-Jan-2007"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.format, kExample), c.expected) << c.format;
}

// The 12-hour clock shows hour 0 as 12 AM and hour 12 as 12 PM, not 0.
TEST(FormatTimeTest, TwelveHourClockAndYearZero) {
  TimeValue day = ComposeDate(2007, 1, 7);
  EXPECT_EQ(FormatTime("%L", day), "Sun,  7-Jan-2007 12:00 AM");
  EXPECT_EQ(FormatTime("%L", day + 12 * 3600), "Sun,  7-Jan-2007 12:00 PM");
  EXPECT_EQ(FormatTime("%I %p", day + 23 * 3600), "11 PM");
  // Year 0 prints as zeros; a value of 0 has no month or weekday names.
  EXPECT_EQ(FormatTime("%e|%N", 3723), "00/00/00|000000 010203");
  EXPECT_EQ(FormatTime("[%b%a%B%A]", 0), "[]");
}

TEST(FormatTimeTest, RoundsToTheNextSecondWithinHalfASecond) {
  TimeValue t = static_cast<double>(DayNumber(2007, 1, 7)) * kSecondsPerDay + 86399.6;
  EXPECT_EQ(FormatTime("%D", t), "1/8/2007 0:00:00");
  EXPECT_EQ(FormatTime("%t", t), "600");
  EXPECT_EQ(FormatTime("%X", ComposeTime(2007, 1, 7, 10, 0, 0) - 0.5), "09:59:59");
  EXPECT_EQ(StartOfDay(t), ComposeDate(2007, 1, 8));
  EXPECT_EQ(StartOfDay(0), 0.0);
}

// The text 01/01/1900 00:00:00 stands for the value 0 both ways, although day 693960 is
// 1900-01-01. Parsing drops the fraction, so kExample comes back without its .25. Text after the
// time is ignored, and a missing time means midnight.
TEST(TimeTextTest, DefaultFormRoundTrips) {
  EXPECT_EQ(FormatTimeOrDefault(0), "01/01/1900 00:00:00");
  EXPECT_EQ(ParseTimeText("01/01/1900 00:00:00"), 0.0);
  EXPECT_EQ(ParseTimeText(FormatTimeOrDefault(kExample)), ComposeTime(2007, 1, 7, 13, 5, 9));
  EXPECT_EQ(ParseTimeText(""), 0.0);
  EXPECT_EQ(ParseTimeText("1/7/2007"), ComposeDate(2007, 1, 7));
  EXPECT_EQ(ParseTimeText("13/7/2007 1:00:00"), 3600.0);  // bad month: time of day only
  EXPECT_EQ(ParseTimeText("1/7/2007 12:00:00; R:x"), ComposeTime(2007, 1, 7, 12, 0, 0));
}

// Zones are seconds east of UTC (+0130 is 5400). Without applying, the value is the clock time as
// written. A second of 60 is taken (9 to 60 adds 51), but 61 is not. Two-digit years and one-digit
// days are accepted.
TEST(TimeParseTest, NcsaDates) {
  struct Case {
    const char* text;
    bool ok;
    TimeValue value;
    int zone;
  };
  const TimeValue written = ComposeTime(2007, 1, 7, 13, 5, 9);
  const Case cases[] = {
      {"07/Jan/2007:13:05:09 -0500", true, written, -18000},
      {"07/jan/2007:13:05:09 +0130", true, written, 5400},
      {"7/Jan/07:13:05:09", true, written, 0},
      {"[07/Jan/2007:13:05:09 +0000]  ", true, written, 0},
      // Lines in a row that differ only in their day, month or century.
      {"08/Jan/2007:13:05:09 +0000", true, ComposeTime(2007, 1, 8, 13, 5, 9), 0},
      {"08/Feb/2007:13:05:09 +0000", true, ComposeTime(2007, 2, 8, 13, 5, 9), 0},
      {"08/Feb/2107:13:05:09 +0000", false, 0, 0},
      {"08/Feb/2007:13:05:09 +0000", true, ComposeTime(2007, 2, 8, 13, 5, 9), 0},
      {"07/Jan/2007:13:05:09 +0000", true, written, 0},
      // Lines in a row within one minute: the seconds or the zone differ,
      // or a damaged line stands between.
      {"07/Jan/2007:13:05:10 +0000", true, written + 1, 0},
      {"07/Jan/2007:13:05:60 +0000", true, written + 51, 0},
      {"07/Jan/2007:13:05:61 +0000", false, 0, 0},
      {"07/Jan/2007:13:05:x1 +0000", false, 0, 0},
      {"07/Jan/2007:13:05.10 +0000", false, 0, 0},
      {"07/Jan/2007:13:05:10 +0000", true, written + 1, 0},
      {"07/Jan/2007:13:05:10 +0530", true, written + 1, 19800},
      {"07/Jan/2007:13:05:10 +05x0", false, 0, 0},
      {"07/Jan/2007:13:05:10 -0530", true, written + 1, -19800},
      // ... and across the turn of an hour, a day, a month and a year.
      {"31/Dec/2007:22:59:59 +0000", true, ComposeTime(2007, 12, 31, 22, 59, 59), 0},
      {"31/Dec/2007:23:00:00 +0000", true, ComposeTime(2007, 12, 31, 23, 0, 0), 0},
      {"31/Dec/2007:23:59:59 +0000", true, ComposeTime(2007, 12, 31, 23, 59, 59), 0},
      {"01/Jan/2008:00:00:00 +0000", true, ComposeTime(2008, 1, 1, 0, 0, 0), 0},
      {"31/Jan/2008:00:00:00 +0000", true, ComposeTime(2008, 1, 31, 0, 0, 0), 0},
      {"01/Feb/2008:00:00:00 +0000", true, ComposeTime(2008, 2, 1, 0, 0, 0), 0},
      {"07/January/2007:13:05:09 -0500", false, 0, 0},
      {"07/Jan/1979:13:05:09 -0500", false, 0, 0},
      {"07/Jan/2051:13:05:09", false, 0, 0},
      {"32/Jan/2007:13:05:09", false, 0, 0},
      {"07/Jan/2007:13:61:09", false, 0, 0},
      {"07/Jan/2007:13:05:09 -2500", false, 0, 0},
      {"07/Jan/2007:13:05:09 -05", false, 0, 0},
      {"07/Jan/2007", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Zone starts at 99 so that a line without a zone shows the parser itself wrote 0.
    TimeValue value = 0;
    int zone = 99;
    bool has_zone = false;
    EXPECT_EQ(ParseNcsaDate(c.text, false, value, &zone, &has_zone), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(zone, c.zone) << c.text;
  }
  TimeValue applied = 0;
  // Applying adds the offset to the written time: −0500 gives written − 18000.
  ASSERT_TRUE(ParseNcsaDate("07/Jan/2007:13:05:09 -0500", true, applied));
  EXPECT_EQ(applied, written - 18000);
}

// A two-digit year reads as 20xx, and leading spaces and a trailing time are accepted.
TEST(TimeParseTest, W3cDatesAndClocks) {
  struct Date {
    const char* text;
    TimeValue midnight;  // 0: refused
  };
  const Date dates[] = {
      {"2007-01-07", ComposeDate(2007, 1, 7)},
      {"07-01-07", ComposeDate(2007, 1, 7)},
      {" 2007-01-07 00:00:00", ComposeDate(2007, 1, 7)},  // the Date directive's value
      // Dates in a row, each read anew when its text changes.
      {"2007-12-31", ComposeDate(2007, 12, 31)},
      {"2008-01-01", ComposeDate(2008, 1, 1)},
      {"2008-13-01", 0},
      {"2008-01-01", ComposeDate(2008, 1, 1)},
      {"2051-01-01", 0},
      {"2007-01-32", 0},
      {"", 0},
      {"x", 0},
      {"2007-01", 0},
  };
  for (const Date& d : dates) {
    // Starts at −1 so an accepted date must overwrite it.
    TimeValue midnight = -1;
    EXPECT_EQ(ParseW3cDate(d.text, midnight), d.midnight != 0) << d.text;
    if (d.midnight != 0) {
      EXPECT_EQ(midnight, d.midnight) << d.text;
    }
  }

  struct Clock {
    const char* text;
    bool ok;
    double seconds;
  };
  // 47109 = 13 × 3600 + 5 × 60 + 9. A fraction is dropped, and trailing non-digits are ignored,
  // but a third digit in the seconds is refused. Unlike NCSA dates, a second of 60 is refused.
  const Clock clocks[] = {
      {"13:05:09", true, 47109},   {"13:05:09.250", true, 47109}, {"0:0:0", true, 0},
      {"24:00:00", false, 0},      {"13:60:00", false, 0},        {"13:05:60", false, 0},
      {"13:05", false, 0},         {"", false, 0},                {"13:05:091", false, 0},
      {"13:05:09x", true, 47109},  {"13:5:09", true, 47109},      {" 13:05:09", true, 47109},
  };
  for (const Clock& c : clocks) {
    double seconds = -1;
    EXPECT_EQ(ParseW3cClock(c.text, seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

// Order 0 is month/day/year, 1 is day/month/year and 2 is year/month/day; order 3 is refused.
// Two-digit years 49 and below mean 20xx, and 50 and above mean 19xx. Separators may be /, . or -
// with spaces after them. A time of HH:MM or HH:MM:SS may follow, but other trailing text is
// refused.
TEST(TimeParseTest, BasicIisDatesInEachOrder) {
  struct Case {
    const char* text;
    int order;
    bool ok;
    TimeValue value;
  };
  const TimeValue jan7 = ComposeDate(2007, 1, 7);
  const Case cases[] = {
      {"1/7/07", 0, true, jan7},
      // The same text right after, in another order or in none.
      {"1/7/07", 1, true, ComposeDate(2007, 7, 1)},
      {"1/7/07", 3, false, 0},
      {"7.1.07", 1, true, jan7},
      {"07/1/7", 2, true, jan7},
      {"1-7-2007", 0, true, jan7},
      {"1/ 7/ 07", 0, true, jan7},
      {"1/7/49", 0, true, ComposeDate(2049, 1, 7)},
      {"1/7/80", 0, true, ComposeDate(1980, 1, 7)},
      {"1/7/50", 0, false, 0},  // 1950: before the years a log may have
      {"1/7/07 13:05", 0, true, jan7 + 47100},
      {"1/7/07 13:05:09", 0, true, jan7 + 47109},
      {"13/7/07", 0, false, 0},
      {"1/32/07", 0, false, 0},
      {"1/7/07x", 0, false, 0},
      {"1/7/07 25:00", 0, false, 0},
      {"1/7", 0, false, 0},
  };
  for (const Case& c : cases) {
    TimeValue value = 0;
    EXPECT_EQ(ParseIisDate(c.text, c.order, value), c.ok) << c.text << " order " << c.order;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A date one reader takes and another refuses would let one format store
// days the reports cannot walk (a basic IIS line of 12/31/9999 stopped
// every report of its site).
TEST(TimeParseTest, EveryReaderTakesTheSameYears) {
  // Only 1980 to 2050 should pass, and every reader and spelling is held to that same span.
  for (int year : {1000, 1979, 1980, 2026, 2050, 2051, 9999}) {
    const std::string y = std::to_string(year);
    const bool expected = year >= 1980 && year <= 2050;
    TimeValue value = 0;
    EXPECT_EQ(ParseW3cDate(y + "-12-31", value), expected) << y;
    EXPECT_EQ(ParseIisDate("12/31/" + y, 0, value), expected) << y;
    EXPECT_EQ(ParseIisDate(y + "/12/31", 2, value), expected) << y;
    EXPECT_EQ(ParseNcsaDate("31/Dec/" + y + ":23:59:59 +0000", false, value), expected) << y;
    EXPECT_EQ(ParseNcsaDate("31/Dec/" + y + ":23:59:59", false, value), expected) << y;
  }
}

// An offset prints as H:MM, with :SS only when the seconds are not zero, and a sign only when it
// is negative. A refused text parses to 0, just like a zero offset. Spaces may follow a colon but
// not a sign.
TEST(TimeParseTest, ZoneOffsetTexts) {
  EXPECT_EQ(FormatTimeOffset(-19800), "-5:30");
  EXPECT_EQ(FormatTimeOffset(7200), "2:00");
  EXPECT_EQ(FormatTimeOffset(3630), "1:00:30");
  EXPECT_EQ(ParseTimeOffset("-5:30"), -19800.0);
  EXPECT_EQ(ParseTimeOffset("  +2"), 7200.0);
  EXPECT_EQ(ParseTimeOffset("1: 00: 30"), 3630.0);
  EXPECT_EQ(ParseTimeOffset("- 5:30"), 0.0);
  EXPECT_EQ(ParseTimeOffset("25:00"), 0.0);
  EXPECT_EQ(ParseTimeOffset("5:60"), 0.0);
  EXPECT_EQ(ParseTimeOffset(""), 0.0);
}

TEST(ClockTest, LocalZoneAndFileTimes) {
  UseFixedZone();
  // The offset is UTC minus local time, so a zone west of UTC is positive.
  EXPECT_EQ(LocalZoneOffsetSeconds(), 18000.0);
  // 2007-01-07 18:05:09 UTC is 13:05:09 five hours west.
  const std::time_t utc = 1168193109;
  // 1168193109 is a Unix time in UTC; FileTimeToTime turns it into a local time value.
  EXPECT_EQ(FileTimeToTime(utc), ComposeTime(2007, 1, 7, 13, 5, 9));
  // The tolerance allows for the clock moving between the two calls.
  EXPECT_NEAR(NowUtcSeconds() - NowLocalSeconds(), 18000.0, 5.0);

  test::TempDir dir;
  std::string path = dir.File("ex070107.log");
  test::WriteFile(path, "x\n");
  // Sets both access and modify times so that each file-time kind can be checked against the same
  // instant.
  timespec times[2] = {{utc, 0}, {utc, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  DateParts parts;
  // A return of 0 means success; the parts are in local time, so 18:05 UTC reads as hour 13.
  ASSERT_EQ(GetFileDateParts(path, kFileTimeWrite, parts), 0);
  EXPECT_EQ(parts.hour, 13);
  EXPECT_EQ(parts.day, 7);
  EXPECT_EQ(GetFileTimeValue(path, kFileTimeAccess), ComposeTime(2007, 1, 7, 13, 5, 9));
  EXPECT_GT(GetFileTimeValue(path, kFileTimeCreation), 0.0);
  // An unknown time kind returns 1 and clears the parts.
  EXPECT_EQ(GetFileDateParts(path, 4, parts), 1);
  EXPECT_EQ(parts.year, 0);
  // A file that cannot be read gives the no-date value 0.
  EXPECT_EQ(GetFileTimeValue(dir.File("missing"), kFileTimeWrite), 0.0);
}

}  // namespace
}  // namespace tf
