// Date-time values: encoding and decoding across the calendar's edges,
// negative dates, rounding to the millisecond, the formatting letters and
// reading date-time texts back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime.h"
#include "platform/exceptions.h"

using namespace p3;

namespace {

// Checks the date-time functions against values worked out by hand. A date-time is a double whose
// whole part counts days and whose fraction is the time of day, so table rows pair calendar parts
// or texts with the number they must give. The numeric tables run both ways, encoding and then
// decoding, and the failing rows check both the Try form, which reports false, and the plain form,
// which throws. The last test compares the clock functions with the C library instead of with
// fixed values.
struct DateCase {
  int y, m, d;
  double value;
};

// Day numbers checked against the calendar: 30.12.1899 is day 0.
const DateCase kDates[] = {
    {1899, 12, 30, 0},
    {1899, 12, 31, 1},
    {1900, 1, 1, 2},
    {1899, 12, 29, -1},
    {1899, 1, 1, -363},
    {1900, 3, 1, 61},      // 1900 is not a leap year
    {1970, 1, 1, 25569},
    {2000, 2, 29, 36585},  // 2000 is a leap year
    {2000, 3, 1, 36586},
    {2004, 2, 29, 38046},
    {2005, 6, 15, 38518},
    {2100, 3, 1, 73110},
    {1, 1, 1, -693593},
    {9999, 12, 31, 2958465},
};

TEST(DateTime, EncodeDecodeDates) {
  for (const DateCase& c : kDates) {
    // Plain equality is enough here: whole day numbers of this size are held exactly in a double.
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.d << "." << c.m << "." << c.y;
    int y, m, d;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(y, c.y) << c.value;
    EXPECT_EQ(m, c.m) << c.value;
    EXPECT_EQ(d, c.d) << c.value;
  }
}

TEST(DateTime, EveryDayRoundTripsAndAdvancesByOne) {
  // Walk a span around the day-0 point and several leap-year rules.
  int py = 0, pm = 0, pd = 0;
  // Runs from -200000 to 200000, roughly the years 1352 to 2447, so it crosses leap centuries such
  // as 1600 and 2000 as well as common ones such as 1700, 1800 and 1900.
  for (int day = -800000 / 4; day <= 200000; day += 1) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), day);
    // Year 0 lies outside the calendar, so py == 0 can mark the first pass, which has no earlier
    // day to compare with.
    if (py) {
      // Three successors are allowed: the next day of the month, the first of the next month, or 1
      // January after 31 December. Comparing pd with DaysInAMonth catches a month that ends early,
      // which the round trip alone would miss.
      bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1 && pd == DaysInAMonth(py, pm)) ||
                  (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
      ASSERT_TRUE(next) << day;
    }
    py = y, pm = m, pd = d;
  }
}

TEST(DateTime, InvalidDatesRaise) {
  const int bad[][3] = {{2005, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2005, 13, 1}, {2005, 0, 1},
                        {2005, 1, 0},  {2005, 4, 31}, {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1}};
  for (auto& b : bad) {
    // The 123 is a marker: a failed TryEncodeDate must leave the caller's value as it was.
    TDateTime dt = 123;
    EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], dt)) << b[2] << "." << b[1] << "." << b[0];
    EXPECT_EQ(dt, 123);
    EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
  }
  try {
    EncodeDate(2005, 2, 30);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  // A month outside 1 to 12 has 0 days; it does not raise.
  EXPECT_EQ(DaysInAMonth(2023, 13), 0);
}

TEST(DateTime, EncodeDecodeTimes) {
  struct Case {
    int h, n, s, ms;
    double value;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0.0},
      {12, 0, 0, 0, 0.5},
      {6, 0, 0, 0, 0.25},
      {18, 0, 0, 0, 0.75},
      {23, 59, 59, 999, 86399999.0 / 86400000},
      {10, 30, 0, 0, 10.5 / 24},
      {0, 0, 0, 1, 1.0 / 86400000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeTime(c.h, c.n, c.s, c.ms), c.value);
    int h, n, s, ms;
    // Adding day 38518 shows that the whole part does not disturb the time. It also costs the
    // fraction some low bits, so 23:59:59.999 comes back only if the decoder rounds to the
    // millisecond rather than truncating.
    DecodeTime(c.value + 38518, h, n, s, ms);
    // Packs the four parts into one number so that one comparison covers them all: 23:59:59.999
    // becomes 235959999.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, c.h * 10000000 + c.n * 100000 + c.s * 1000 + c.ms)
        << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
  }
  // Each row breaks a single part, either one past its top value or -1.
  const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, -1, 0}};
  for (auto& b : bad) {
    TDateTime dt = 7;
    EXPECT_FALSE(TryEncodeTime(b[0], b[1], b[2], b[3], dt));
    EXPECT_EQ(dt, 7);
    EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
  }
}

TEST(DateTime, NegativeValuesAndRounding) {
  // The date part is the value truncated, the time its absolute fraction.
  EXPECT_EQ(DateTimeToStr(-1.25), "29.12.1899 06:00:00");
  // Between -1 and 1 the sign has no effect: both -0.5 and 0.5 truncate to day 0 and have the
  // fraction 0.5, so two numbers name the same noon.
  EXPECT_EQ(DateTimeToStr(-0.5), "30.12.1899 12:00:00");
  EXPECT_EQ(DateTimeToStr(0.5), "30.12.1899 12:00:00");
  EXPECT_EQ(DateTimeToStr(-2.75), "28.12.1899 18:00:00");
  // Before day 0 the time is subtracted from the day: -1 - 0.25 = -1.25. Adding it would give
  // -0.75, which reads as 18:00 on 30.12.1899.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(EncodeDateTime(2005, 6, 15, 18, 0, 0, 0), 38518.75);
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(1, 1, 1, 0, 0, 0, 0)), "01.01.0001 00:00:00");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(9999, 12, 31, 23, 59, 59, 0)), "31.12.9999 23:59:59");
  // Rounded to the millisecond first: a hair before midnight is the next day.
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", 38518.0 - 1e-10), "15.06.2005 00:00:00.000");
  // The missing 1e-10 of a day is about 9 microseconds, well under half a millisecond, so the
  // rounding carries into the date as well as the time.
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", 38518.9999999999), "16.06.2005 00:00:00.000");
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", EncodeTime(13, 14, 15, 16)), "13:14:15.016");
  // Outside the calendar, and NaN, decode to zeros instead of garbage.
  for (double v : {-693594.0, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    // Starting from 1 proves that the zeros are written by DecodeDate. The first two inputs are
    // the days just before 01.01.0001 and just after 31.12.9999.
    int y = 1, m = 1, d = 1;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 0) << v;
  }
}

TEST(DateTime, FormatLetters) {
  const TDateTime dt = EncodeDateTime(2005, 6, 5, 14, 7, 9, 42);  // a Sunday
  struct Case {
    const char* fmt;
    const char* want;
  };
  // "mm" means minutes only when an hour came before it, even with quoted text in between; in "mm
  // hh" it is still the month. "/" prints as the date separator ".", and the am/pm marks take
  // their case from the format.
  const Case cases[] = {
      {"dd.mm.yyyy hh:mm:ss", "05.06.2005 14:07:09"},  // mm after hh: minutes
      {"dd.mm.yyyy hh:nn:ss", "05.06.2005 14:07:09"},
      {"d.m.yy", "5.6.05"},
      {"DD.MM.YYYY", "05.06.2005"},
      {"yyyy-mm-dd", "2005-06-05"},
      {"dd/mm/yyyy", "05.06.2005"},
      {"h:n:s", "14:7:9"},
      {"hh:mm", "14:07"},
      {"hh 'h' mm", "14 h 07"},
      {"mm hh", "06 14"},
      {"hh:nn:ss.zzz", "14:07:09.042"},
      {"z", "42"},
      {"ddd dddd", "Sun Sunday"},
      {"mmm mmmm", "Jun June"},
      {"ddddd", "05.06.2005"},
      {"t|tt", "14:07|14:07:09"},
      {"c", "05.06.2005 14:07:09"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh:nn AM/PM", "02:07 PM"},
      {"h a/p", "2 p"},
      {"h AMPM", "2 PM"},
      {"\"day\" d 'of' mmmm", "day 5 of June"},
      {"yyyy 'mm' mm", "2005 mm 06"},
      {"[x]", "[x]"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, dt), c.want) << c.fmt;
  // "c" leaves out the time when it is midnight, whereas DateTimeToStr below still writes
  // 00:00:00.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2005, 6, 5)), "05.06.2005");
  // On the 12-hour clock hour 0 is shown as 12 am and hour 12 as 12 pm.
  EXPECT_EQ(FormatDateTime("hh am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
  EXPECT_EQ(FormatDateTime("hh am/pm", EncodeTime(12, 30, 0, 0)), "12 pm");
  // Days of the week count from Sunday = 1 to Saturday = 7.
  EXPECT_EQ(DayOfWeek(dt), 1);
  EXPECT_EQ(DayOfWeek(0), 7);  // 30.12.1899 was a Saturday
  EXPECT_EQ(DateTimeToStr(dt), "05.06.2005 14:07:09");
  EXPECT_EQ(DateToStr(dt), "05.06.2005");
  EXPECT_EQ(TimeToStr(dt), "14:07:09");
  EXPECT_EQ(DateTimeToStr(0), "30.12.1899 00:00:00");
}

TEST(DateTime, ReadTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"15.06.2005", true, 38518},
      {"15.06.2005 18:00:00", true, 38518.75},
      {"  15.06.2005   18:00  ", true, 38518.75},
      {"5.6.2005", true, 38508},
      {"15.06.05", true, 38518},
      {"30.12.1899", true, 0},
      {"29.12.1899 06:00:00", true, -1.25},
      {"15.06.2005 00:00:00.5", true, 38518 + 500.0 / 86400000},
      {"31.02.2005", false, 0},
      {"15.13.2005", false, 0},
      {"15.06.2005 24:00:00", false, 0},
      {"15.06.2005 12:60", false, 0},
      {"15.06.2005x", false, 0},
      {"15.06.200512:00", false, 0},
      {"15/06/2005", false, 0},
      {"15.06.", false, 0},
      {"", false, 0},
      {"15.06.20055", false, 0},
      {"115.06.2005", false, 0},
  };
  for (const Case& c : cases) {
    // 99 marks an untouched result, checked below for each text that is refused.
    TDateTime dt = 99;
    EXPECT_EQ(TryStrToDateTime(c.text, dt), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(dt, c.value) << c.text;
      EXPECT_DOUBLE_EQ(StrToDateTime(c.text), c.value);
    } else {
      EXPECT_EQ(dt, 99) << c.text;
      EXPECT_THROW(StrToDateTime(c.text), EConvertError) << c.text;
    }
  }
  EXPECT_EQ(StrToDate("01.01.2000"), 36526);
  // The single-part readers are strict: a date may not carry a time, and a time needs at least
  // hours and minutes.
  EXPECT_THROW(StrToDate("01.01.2000 10:00"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToTime("10:30"), 10.5 / 24);
  EXPECT_THROW(StrToTime("10"), EConvertError);
  // What DateTimeToStr writes reads back to the second.
  for (double v : {0.0, 38518.75, -1.25, 2958465.5, -693593.0, 12345.678}) {
    // The text has no milliseconds, so 12345.678, whose time is 16:16:19.2, loses 0.2 s on the
    // way; hence the tolerance of one second.
    TDateTime back = StrToDateTime(DateTimeToStr(v));
    EXPECT_NEAR(back, v, 1.0 / 86400) << v;
  }
  try {
    StrToDateTime("x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid date and time");
  }
}

TEST(DateTime, NowIsLocalAndConsistent) {
  TDateTime a = Now();
  TDateTime today = Date();
  TDateTime t = Time();
  EXPECT_GT(a, EncodeDate(2020, 1, 1));
  EXPECT_LT(a, EncodeDate(2200, 1, 1));
  EXPECT_EQ(today, std::trunc(today));
  // Now is read again, after Date, so this holds even if midnight passes between the calls.
  EXPECT_LE(today, Now());
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1);
  // Now agrees with the C library's local calendar date.
  time_t secs = time(nullptr);
  tm lt{};
  localtime_r(&secs, &lt);
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  // secs is taken before Now, so the two could fall on different days; the last minute of the day
  // is skipped to avoid a false failure.
  if (lt.tm_hour != 23 || lt.tm_min != 59) {  // not across midnight
    EXPECT_EQ(y, lt.tm_year + 1900);
    EXPECT_EQ(m, lt.tm_mon + 1);
    EXPECT_EQ(d, lt.tm_mday);
  }
}

}  // namespace
