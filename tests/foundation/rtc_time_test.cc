/*
 * Checks a seconds count that starts at 01/01/1970: its arithmetic, its conversion to and from
 * calendar fields, and its text forms. Two upper limits run through the cases. Sums and
 * differences stop at kRtcMaxTime, the last second of 2099, while assignment, Set and formatting
 * go on to 07/02/2106, where 32 bits of seconds end. Moments are built with At from a raw count or
 * with Date from calendar fields, then read back through Seconds or DateTimeText, so the two
 * directions check each other. The clock tests must fix the host clock before they read it.
 */
#include "foundation/rtc_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/clock.h"
#include "foundation/date_time_text.h"
#include "platform/host/host_env.h"

namespace {

// Goes through the assignment from a raw count, which keeps values past kRtcMaxTime; the tests
// beyond 2099 rely on that.
RtcAbsoluteTime At(unsigned long seconds) {
  RtcAbsoluteTime t;
  t = seconds;
  return t;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// refused date is therefore reported, but the test goes on with whatever t holds.
RtcAbsoluteTime Date(int d, int mo, int y, int h = 0, int mi = 0, int s = 0) {
  RtcAbsoluteTime t;
  EXPECT_EQ(1, t.Set(d, mo, y, h, mi, s)) << d << "/" << mo << "/" << y;
  return t;
}

using velqara_test::DateTimeText;

std::string Formatted(const RtcAbsoluteTime& t, const char* pattern) {
  char buf[64];
  // With X in every byte, a missing terminator shows as extra characters instead of being hidden
  // by a zero that happened to be there.
  memset(buf, 'X', sizeof(buf));
  return t.ToStrDate(pattern, buf);
}

// Works the rule out apart from the code under test, so the two can disagree: 2000 is leap through
// the 400 rule, 2100 is not.
bool IsGregorianLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

TEST(RtcAbsoluteTimeTest, EndsOfTheRangeFormat) {
  EXPECT_EQ("01/01/1970 00:00:00", DateTimeText(At(0)));
  EXPECT_EQ("31/12/2099 23:59:59", DateTimeText(At(kRtcMaxTime)));
  EXPECT_EQ(kRtcMaxTime, Date(31, 12, 2099, 23, 59, 59).Seconds());
}

TEST(RtcAbsoluteTimeTest, SumsSaturateAtTheEndOf2099) {
  // One hour before the end of 2099, so 3599 seconds reach the limit exactly, 3598 stop one short
  // and 7200 would pass it.
  RtcAbsoluteTime late = Date(31, 12, 2099, 23, 0, 0);
  EXPECT_EQ(kRtcMaxTime, (late + RtcRelativeTime(7200)).Seconds());
  EXPECT_EQ(kRtcMaxTime, (late + RtcRelativeTime(3599)).Seconds());
  EXPECT_EQ(kRtcMaxTime - 1, (late + RtcRelativeTime(3598)).Seconds());
  // A sum that passes 2^32 still stops at the limit instead of wrapping.
  EXPECT_EQ(kRtcMaxTime, (late + RtcRelativeTime(0xFFFFFFFFul)).Seconds());
  // Each operand is below the limit, but their sum cut to 32 bits would be 0xE0000000, also below
  // it. A limit applied only after wrapping would miss this case.
  EXPECT_EQ(kRtcMaxTime,
            (RtcRelativeTime(0xF0000000ul) + RtcRelativeTime(0xF0000000ul))
                .Seconds());
}

TEST(RtcAbsoluteTimeTest, DifferencesNeverGoBelowZero) {
  RtcAbsoluteTime early = Date(1, 1, 2016);
  RtcAbsoluteTime later = Date(2, 1, 2016);
  EXPECT_EQ(0u, (early - later).Seconds());
  EXPECT_EQ(86400u, (later - early).Seconds());
  EXPECT_EQ(0u, (early - early).Seconds());
  // Subtracting one second more than the count holds gives 0; an unsigned subtraction without the
  // check would give a huge value.
  EXPECT_EQ(0u, (early - RtcRelativeTime(early.Seconds() + 1)).Seconds());
  EXPECT_EQ(early.Seconds() - 60, (early - RtcRelativeTime(60)).Seconds());
  EXPECT_EQ(0u, (RtcRelativeTime(5) - RtcRelativeTime(6)).Seconds());
  EXPECT_EQ(1u, (RtcRelativeTime(6) - RtcRelativeTime(5)).Seconds());
  // Beyond the limit a difference is limited too.
  EXPECT_EQ(kRtcMaxTime, (At(0xFFFFFFFFul) - At(0)).Seconds());
}

TEST(RtcAbsoluteTimeTest, ComparisonsAreUnsigned) {
  // As a signed 32-bit number 0x80000000 is negative and would sort before 1, putting dates from
  // 2038 on ahead of 1970.
  RtcAbsoluteTime big = At(0x80000000ul);
  RtcAbsoluteTime small = At(1);
  EXPECT_TRUE(big > small);
  EXPECT_TRUE(small < big);
  EXPECT_TRUE(small <= small && small >= small && small == small);
  EXPECT_TRUE(big != small);
  EXPECT_TRUE(RtcRelativeTime(0x80000000ul) > RtcRelativeTime(1));
}

TEST(RtcCalendarTest, LeapYearsFollowTheGregorianRule) {
  // Setting 29 February is the probe: Set must return 1 in leap years and 0 in the others, in step
  // with RtcIsLeapYear and RtcDaysInMonth. The last year is 2105 because 2106 is only covered up
  // to 7 February.
  for (int year = 1970; year <= 2105; ++year) {
    RtcAbsoluteTime t;
    EXPECT_EQ(IsGregorianLeap(year) ? 1 : 0, t.Set(29, 2, year, 0, 0, 0))
        << year;
    EXPECT_EQ(IsGregorianLeap(year), RtcIsLeapYear(year)) << year;
    EXPECT_EQ(IsGregorianLeap(year) ? 29 : 28, RtcDaysInMonth(2, year));
  }
  EXPECT_EQ(1, RtcAbsoluteTime().Set(29, 2, 2000, 0, 0, 0));
  EXPECT_EQ(0, RtcAbsoluteTime().Set(29, 2, 2100, 0, 0, 0));
  // A month outside 1 to 12 has 0 days, so no day number can be valid in it.
  EXPECT_EQ(0, RtcDaysInMonth(0, 2024));
  EXPECT_EQ(0, RtcDaysInMonth(13, 2024));
  EXPECT_EQ(31, RtcDaysInMonth(12, 2099));
  // 2100 has no 29 February: the day after 28/02/2100 is 01/03/2100, and
  // every day up to the last that 32 bits of seconds hold reads back as set.
  RtcAbsoluteTime feb28 = Date(28, 2, 2100);
  EXPECT_EQ(Date(1, 3, 2100).Seconds(), feb28.Seconds() + 86400u);
  EXPECT_EQ("01/03/2100 00:00:00", DateTimeText(At(feb28.Seconds() + 86400u)));
  // From this midnight to 4294967295 there are 23295 seconds, which is 06:28:15. Midnight of the
  // 8th would need 4295030400 and no longer fits, hence the refusal below.
  EXPECT_EQ(4294944000u, Date(7, 2, 2106).Seconds());
  EXPECT_EQ("07/02/2106 06:28:15", DateTimeText(At(0xFFFFFFFFul)));
  EXPECT_EQ(0, RtcAbsoluteTime().Set(8, 2, 2106, 0, 0, 0));
}

TEST(RtcCalendarTest, EveryDayFrom1970To2099RoundTrips) {
  int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Counted up by 86400 for each day instead of computed from the date, which keeps the expected
  // value independent of Set. After the last day it stands at kRtcMaxTime + 1, still within 32
  // bits.
  uint32_t expected_seconds = 0;
  int expected_day_of_week = 4;  // 1970-01-01 was a Thursday
  for (int year = 1970; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      int last = days_in_month[month - 1] +
                 (month == 2 && IsGregorianLeap(year) ? 1 : 0);
      for (int day = 1; day <= last; ++day) {
        // Gives each day its own time of day without another loop: day 5 becomes 05:35:05 and day
        // 31 becomes 07:37:43. The ranges stay below 24, 60 and 60.
        int h = day % 24, mi = (day * 7) % 60, s = (day * 13) % 60;
        RtcAbsoluteTime t;
        // ASSERT ends the test at the first bad day; one slip would otherwise be reported again
        // for each later day.
        ASSERT_EQ(1, t.Set(day, month, year, h, mi, s))
            << day << "/" << month << "/" << year;
        ASSERT_EQ(expected_seconds + h * 3600u + mi * 60u + s, t.Seconds())
            << day << "/" << month << "/" << year;
        RtcCalendar cal;
        cal = t;
        ASSERT_EQ(day, cal.day);
        ASSERT_EQ(month, cal.month);
        ASSERT_EQ(year, cal.year);
        ASSERT_EQ(h, cal.hour);
        ASSERT_EQ(mi, cal.minute);
        ASSERT_EQ(s, cal.second);
        // Days of the week run from 0 to 6 with Thursday as 4, so Sunday is 0.
        ASSERT_EQ(expected_day_of_week, cal.day_of_week);
        ASSERT_EQ(1, cal.IsValid());
        // The day after the last of the month is not a date.
        if (day == last) {
          ASSERT_EQ(0, RtcAbsoluteTime().Set(day + 1, month, year, 0, 0, 0));
        }
        expected_seconds += 86400;
        expected_day_of_week = (expected_day_of_week + 1) % 7;
      }
    }
  }
}

TEST(RtcCalendarTest, InvalidDatesAreRefusedAndLeaveTheValueUnchanged) {
  struct Case {
    int d, mo, y, h, mi, s;
  } cases[] = {
      {29, 2, 2017, 0, 0, 0}, {31, 4, 2016, 0, 0, 0}, {0, 1, 2016, 0, 0, 0},
      {1, 0, 2016, 0, 0, 0},  {1, 13, 2016, 0, 0, 0}, {32, 1, 2016, 0, 0, 0},
      {1, 1, 1969, 0, 0, 0},  {31, 12, 2016, 24, 0, 0},
      {257, 1, 2016, 0, 0, 0},  // does not fit the day field
      {1, 1, 2016, 256, 0, 0},  // does not fit the hour field
      {-1, 1, 2016, 0, 0, 0},   {1, 1, 67952, 0, 0, 0},
      {1, 1, 2200, 0, 0, 0},    {1, 1, 2107, 0, 0, 0},
  };
  // Starting from 12345 tells a value left alone from one reset to 0. The days and hours too large
  // for their fields matter because 257 and 256 cut to a byte would read as 1 and 0, both
  // acceptable.
  for (const Case& c : cases) {
    RtcAbsoluteTime t = At(12345);
    EXPECT_EQ(0, t.Set(c.d, c.mo, c.y, c.h, c.mi, c.s))
        << c.d << "/" << c.mo << "/" << c.y << " " << c.h;
    EXPECT_EQ(12345u, t.Seconds());
  }
  // Time fields that stay within the day carry without harm.
  RtcAbsoluteTime t;
  // Seconds may exceed 59: 120 carry into two minutes. Hour 24 in the table above is refused
  // instead.
  EXPECT_EQ(1, t.Set(1, 1, 2016, 0, 0, 120));
  EXPECT_EQ("01/01/2016 00:02:00", DateTimeText(t));
}

TEST(RtcCalendarTest, CycleBoundariesConvertBack) {
  // Takes leap years and years that follow one. On 1 January a year length wrong by one day shows
  // at once, as 31 December or 2 January.
  for (int year : {1972, 1973, 2013, 2016, 2017, 2021, 2096, 2097}) {
    RtcCalendar cal;
    cal = Date(1, 1, year);
    EXPECT_EQ(1, cal.day);
    EXPECT_EQ(1, cal.month);
    EXPECT_EQ(year, cal.year);
  }
  RtcCalendar cal;
  cal = Date(29, 2, 2016, 12, 0, 0);
  EXPECT_EQ(29, cal.day);
  EXPECT_EQ(2, cal.month);
  EXPECT_EQ(12, cal.hour);
}

TEST(RtcCalendarTest, DefaultIsTheEpochAndDateAndTimeFormats) {
  RtcCalendar cal;
  EXPECT_EQ(1, cal.day);
  EXPECT_EQ(1, cal.month);
  EXPECT_EQ(1970, cal.year);
  // The default weekday is a plain 0, not the 4 that converting the same date gives.
  EXPECT_EQ(0, cal.day_of_week);
  // Exactly the 19 characters of the date and time plus the terminator.
  char buf[20];
  EXPECT_STREQ("01/01/1970 00:00:00", cal.DateAndTime(buf));
  // The arguments run from small to large unit: day, weekday, month, year, then second, minute,
  // hour. The 6 is Saturday.
  cal.setDate(5, 6, 3, 2016)->setTime(30, 20, 10);
  EXPECT_STREQ("05/03/2016 10:20:30", cal.DateAndTime(buf));
  RtcAbsoluteTime t;
  t = cal;
  EXPECT_EQ(Date(5, 3, 2016, 10, 20, 30), t);
}

TEST(RtcAbsoluteTimeTest, FormatsEveryPattern) {
  // Single-digit fields make the zero padding visible, and their different values expose swapped
  // fields.
  RtcAbsoluteTime t = Date(5, 3, 2016, 9, 8, 7);
  struct Case {
    const char* pattern;
    const char* date;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2016"}, {"ddmmyyyy", "05032016"},
      {"yyyymmdd", "20160305"},     {"yyyymm", "201603"},
      {"mmyyyy", "032016"},         {"yyyy-mm-dd", "2016-03-05"},
      {"_yyyymmdd", "_20160305"},   {"dd/mm/yyy", "05/03/2016"},
      {"yy", "16"},                 {"d/m/y", "5/3/2016"},
      {"hh:mm:ss dd", "hh:03:ss 05"},
  };
  // The date formatter reads mm as the month and copies hh and ss through unchanged. A single d or
  // m drops the leading zero, while y and yyy still give the full year.
  for (const Case& c : cases) {
    EXPECT_EQ(c.date, Formatted(t, c.pattern)) << c.pattern;
  }
  char buf[64];
  EXPECT_STREQ("09:08:07", t.ToStrTime("hh:mm:ss", buf));
  EXPECT_STREQ("090807", t.ToStrTime("hhmmss", buf));
  // In a time pattern mm is the minute and dd is copied as it stands, the reverse of the date
  // formatter.
  EXPECT_STREQ("9-dd-08", t.ToStrTime("h-dd-mm", buf));
  EXPECT_STREQ("05/03/2016", t.ToStrDate(buf));
  EXPECT_STREQ("09:08:07", t.ToStrTime(buf));
  EXPECT_STREQ("2016-03-05 09:08:07",
               t.ToStrDateTime("yyyy-mm-dd", "hh:mm:ss", buf));
  // Two-digit years of 2000 to 2099, and the 1900s modulo 1000.
  EXPECT_EQ("00", Formatted(Date(1, 1, 2000), "yy"));
  EXPECT_EQ("99", Formatted(Date(1, 1, 2099), "yy"));
  EXPECT_EQ("975", Formatted(Date(1, 1, 1975), "yy"));
}

TEST(RtcAbsoluteTimeTest, SummerFlagIsAlwaysABlankHere) {
  RtcAbsoluteTime t = Date(5, 3, 2016, 9, 8, 7);
  char buf[32];
  memset(buf, 'X', sizeof(buf));
  // Fourteen digits and the blank, so the text has a fixed length of 15.
  EXPECT_STREQ("05032016090807 ", t.ToStrDateTimeSummerFlag(buf));
  EXPECT_EQ(0, t.GetHorarioVerao());
}

TEST(RtcAbsoluteTimeTest, ParsesByPattern) {
  // In the last case the 1 waits in the collector and x is skipped. The 2 completes 12 while the
  // pattern is at the minutes, then 0 and 3 complete second 3, so the hour stays 0.
  struct Case {
    const char* pattern;
    const char* text;
    int result;
    const char* expected;  // nullptr: the value stays as it was
  } cases[] = {
      {"DD/MM/YYYY hh:mm:ss", "05/03/2016 10:20:30", 1, "05/03/2016 10:20:30"},
      {"DDMMYYYYhhmmss", "05032016102030", 1, "05/03/2016 10:20:30"},
      {"YYYY-MM-DD hh:mm:ss", "2016-03-05 10:20:30", 1, "05/03/2016 10:20:30"},
      {"DDMMYYYYhhmmss", "00000000000000", 1, nullptr},
      {"DD/MM/YYYY hh:mm:ss", "31/02/2016 10:00:00", 0, nullptr},
      {"DD/MM/YYYY hh:mm:ss", "29/02/2016 23:59:59", 1, "29/02/2016 23:59:59"},
      // A shorter text stops at its end: the time stays 00:00:00.
      {"DD/MM/YYYY hh:mm:ss", "05/03/2016", 1, "05/03/2016 00:00:00"},
      // Only a field's full count of digits is stored.
      {"DD/MM/YYYY hh:mm:ss", "05/03/201", 0, nullptr},
      {"DD/MM/YYYY hh:mm:ss", "", 1, nullptr},
      // Non-digit text characters are skipped.
      // One digit collector serves all fields: "1x:20" gives minute 12.
      {"DD/MM/YYYY hh:mm:ss", "05/03/2016 1x:20:30", 1, "05/03/2016 00:12:03"},
  };
  for (const Case& c : cases) {
    RtcAbsoluteTime t = At(777);
    EXPECT_EQ(c.result, t.SetFromStr(c.pattern, c.text)) << c.text;
    // A result of 1 does not prove that a date was stored: empty text and all zeros also return 1
    // and leave 777 in place.
    if (c.expected == nullptr) {
      EXPECT_EQ(777u, t.Seconds()) << c.text;
    } else {
      EXPECT_EQ(c.expected, DateTimeText(t)) << c.text;
    }
  }
}

TEST(RtcAbsoluteTimeTest, ParserConsidersAtMostAHundredPatternCharacters) {
  // The date letters begin at index 100, just past what is read, so the call succeeds without
  // storing anything. With 92 dashes the last Y is at index 99 and the date is taken.
  std::string pattern(100, '-');
  pattern += "DDMMYYYY";
  std::string text(100, '-');
  text += "05032016";
  RtcAbsoluteTime t = At(777);
  EXPECT_EQ(1, t.SetFromStr(pattern.c_str(), text.c_str()));
  EXPECT_EQ(777u, t.Seconds());
  pattern = std::string(92, '-') + "DDMMYYYY";
  text = std::string(92, '-') + "05032016";
  EXPECT_EQ(1, t.SetFromStr(pattern.c_str(), text.c_str()));
  EXPECT_EQ("05/03/2016 00:00:00", DateTimeText(t));
}

TEST(RtcAbsoluteTimeTest, ReadsTheInjectedClock) {
  velqara::ScopedFixedClock clock(5, 3, 2016, 10, 20, 30);
  RtcAbsoluteTime t;
  EXPECT_EQ(1, t.GetCurrentDateTime());
  EXPECT_EQ("05/03/2016 10:20:30", DateTimeText(t));
}

// Moments past the 32-bit time_t limit (TZ=BRT3, three hours behind UTC):
// read from the clock and fixed as local times alike on every build.
TEST(RtcAbsoluteTimeTest, ReadsTheClockPast2038) {
  // The first moment is 2^31, one second past a signed 32-bit time_t: 03:14:08 in UTC, 00:14:08
  // local.
  const struct {
    int64_t utc;
    int day, month, year, hour, minute, second;
    const char* text;
  } cases[] = {
      {2147483648LL, 19, 1, 2038, 0, 14, 8, "19/01/2038 00:14:08"},
      {2214133200LL, 29, 2, 2040, 10, 0, 0, "29/02/2040 10:00:00"},
      {4102444799LL, 31, 12, 2099, 20, 59, 59, "31/12/2099 20:59:59"},
  };
  for (const auto& c : cases) {
    RtcAbsoluteTime t;
    {
      // The inner block ends this clock's life before FixLocalClock sets the clock the other way,
      // from local fields.
      velqara::ScopedFixedClock clock(c.utc);
      EXPECT_EQ(1, t.GetCurrentDateTime());
      EXPECT_EQ(c.text, DateTimeText(t));
    }
    ASSERT_TRUE(velqara::FixLocalClock(c.day, c.month, c.year, c.hour,
                                            c.minute, c.second))
        << c.text;
    // Closes the circle: the local fields must lead back to the UTC count the first half started
    // from.
    EXPECT_EQ(c.utc, velqara::ClockNow()) << c.text;
    velqara::ReleaseClock();
  }
}

TEST(ClockBridgeTest, AnswersOnlyTheClockRequest) {
  velqara::ScopedFixedClock clock(31, 12, 2015, 23, 59, 58);
  DEV_BRIDGE_CMD request = {};
  request.cmd = 55;
  EXPECT_EQ(0, bridge_command(&request));
  EXPECT_EQ(Date(31, 12, 2015, 23, 59, 58).Seconds(), request.sec);

  // Another command also returns 0, so the result does not tell whether it was answered; the
  // untouched fields do.
  request.cmd = 57;
  request.summer_time = 1;
  request.sec = 9;
  EXPECT_EQ(0, bridge_command(&request));
  EXPECT_EQ(1, request.summer_time);
  EXPECT_EQ(9u, request.sec);
}

TEST(RelTime2strTest, HoursAreNotLimitedToADay) {
  char buf[32];
  // 90061 is 25 * 3600 + 61. The result is the text length, which grows to 9 at 100 hours, so a
  // buffer sized for 8 characters is too short.
  RtcRelativeTime d(90061);
  EXPECT_EQ(8, RelTime2str(&d, buf));
  EXPECT_STREQ("25:01:01", buf);
  RtcRelativeTime zero(0);
  EXPECT_EQ(8, RelTime2str(&zero, buf));
  EXPECT_STREQ("00:00:00", buf);
  RtcRelativeTime long_one(360000);
  EXPECT_EQ(9, RelTime2str(&long_one, buf));
  EXPECT_STREQ("100:00:00", buf);
}

TEST(MonthNamesTest, AreUpperCaseWindows1252) {
  EXPECT_STREQ("JANEIRO", RtcAbsoluteTime::GetTextMonthFull(1));
  // C7 is the capital C with cedilla in Windows-1252. The O after it is no hex digit, so the
  // escape ends there.
  EXPECT_STREQ("MAR\xC7O", RtcAbsoluteTime::GetTextMonthFull(3));
  EXPECT_STREQ("DEZEMBRO", RtcAbsoluteTime::GetTextMonthFull(12));
  EXPECT_STREQ("", RtcAbsoluteTime::GetTextMonthFull(0));
  EXPECT_STREQ("", RtcAbsoluteTime::GetTextMonthFull(13));
}

TEST(LocalTimeStampTest, DefaultsAndCopies) {
  LocalTimeStamp a;
  EXPECT_EQ(0u, a.timeStamp.Seconds());
  EXPECT_EQ(0, a.verao);
  a.timeStamp = 1000ul;
  a.verao = 1;
  // Construction and assignment are separate copy paths, and both must carry the flag along with
  // the time.
  LocalTimeStamp b(a);
  LocalTimeStamp c;
  c = a;
  EXPECT_EQ(1000u, b.timeStamp.Seconds());
  EXPECT_EQ(1, b.verao);
  EXPECT_EQ(1000u, c.timeStamp.Seconds());
  EXPECT_EQ(1, c.verao);
}

}  // namespace
