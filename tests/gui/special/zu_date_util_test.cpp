// Calendar arithmetic and the period starts of the time picker, on fixed dates.
#include <gtest/gtest.h>

#include "gui/special/zu_date_util.h"

namespace {

// Fields not given, the weekday and milliseconds, stay 0. The narrowing to WORD is unchecked, so
// pass real calendar values.
SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  return t;
}

TEST(DateUtilTest, LeapYearsWeekdaysAndMonths) {
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
  EXPECT_TRUE(IsLeapYear(2016));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2017));
  EXPECT_EQ(MonthLength(2016, 2), 29);
  EXPECT_EQ(MonthLength(1900, 2), 28);
  EXPECT_EQ(MonthLength(2000, 2), 29);
  EXPECT_EQ(MonthLength(2017, 4), 30);
  EXPECT_EQ(MonthLength(2017, 12), 31);
  // Weekdays run from 1 for Monday to 7 for Sunday, so Sunday is not 0.
  EXPECT_EQ(DayOfWeek(2017, 3, 1), 3);   // Wednesday
  EXPECT_EQ(DayOfWeek(2017, 5, 1), 1);   // Monday
  EXPECT_EQ(DayOfWeek(2017, 1, 1), 7);   // Sunday
  EXPECT_EQ(DayOfWeek(2016, 2, 29), 1);  // Monday
  EXPECT_EQ(DayOfWeek(2000, 1, 1), 6);   // Saturday
  EXPECT_EQ(MonthName(1), u"一月");
  EXPECT_EQ(MonthName(12), u"十二月");
  EXPECT_EQ(MonthName(0), u"");
  EXPECT_EQ(MonthName(13), u"");
  // The round trip needs whole-name matching, because "十一月" ends in "一月" and "十二月" in "二月".
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthFromName(MonthName(m)), m);
  EXPECT_EQ(MonthFromName(u"十三月"), 0);
  EXPECT_EQ(MonthFromName(u""), 0);
}

// Fixed receives only the output pointer, so the time it reports is kept here and must be set
// before the source is read.
SYSTEMTIME g_fixed;
void Fixed(SYSTEMTIME* out) { *out = g_fixed; }

TEST(DateUtilTest, LocalDateThroughTheReplaceableSource) {
  g_fixed = At(2017, 3, 5, 9, 8, 7);
  ZuLocalTimeSource old = SetLocalTimeSourceForTesting(&Fixed);
  EXPECT_EQ(FormatTodayDate(), "2017-03-05");
  EXPECT_EQ(FormatTimestamp(GetLocalDateTime()), "2017-03-05 09:08:07");
  int y = 0, m = 0, d = 0;
  GetLocalDate(&y, &m, &d);
  // Packing the parts as 2017 * 10000 + 3 * 100 + 5 lets one comparison catch swapped fields.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20170305);
  // The checks above are EXPECTs, which do not return on failure, so the previous source is put
  // back even then.
  SetLocalTimeSourceForTesting(old);
}

TEST(DateUtilTest, PreviousPeriodStarts) {
  struct Case {
    const char* type;
    SYSTEMTIME now;
    const char* want;  // null: the type is refused
  };
  // The time of day is kept, not cut to the start of the period. A month back clamps the day to
  // the shorter month (31 March 2017 gives 28 February), a week back is seven days, and an hour
  // back can cross into the previous year.
  const Case cases[] = {
      {"prev_month", At(2017, 3, 31, 10, 0, 0), "2017-02-28 10:00:00"},
      {"prev_month", At(2016, 3, 31, 10, 0, 0), "2016-02-29 10:00:00"},
      {"prev_month", At(2017, 1, 15, 8, 30, 5), "2016-12-15 08:30:05"},
      {"prev_month", At(2017, 7, 31, 0, 0, 0), "2017-06-30 00:00:00"},
      {"prev_day", At(2016, 3, 1, 12, 0, 0), "2016-02-29 12:00:00"},
      {"prev_day", At(2017, 1, 1, 12, 0, 0), "2016-12-31 12:00:00"},
      {"prev_day", At(2017, 5, 20, 1, 2, 3), "2017-05-19 01:02:03"},
      {"prev_week", At(2017, 3, 3, 10, 0, 0), "2017-02-24 10:00:00"},
      {"prev_week", At(2017, 3, 8, 10, 0, 0), "2017-03-01 10:00:00"},
      {"prev_week", At(2017, 1, 2, 10, 0, 0), "2016-12-26 10:00:00"},
      {"prev_hour", At(2017, 1, 1, 0, 30, 0), "2016-12-31 23:30:00"},
      {"prev_hour", At(2017, 3, 1, 0, 5, 0), "2017-02-28 23:05:00"},
      {"prev_hour", At(2017, 3, 1, 15, 5, 0), "2017-03-01 14:05:00"},
      {"prev_year", At(2017, 3, 1, 15, 5, 0), nullptr},
      {"", At(2017, 3, 1, 15, 5, 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + FormatTimestamp(c.now));
    SYSTEMTIME prev{};
    const bool ok = PreviousPeriodStart(c.type, c.now, &prev);
    // This ends the test on a mismatch, so below, ok also means that want is not null.
    ASSERT_EQ(ok, c.want != nullptr);
    if (ok) {
      EXPECT_EQ(FormatTimestamp(prev), c.want);
    }
  }
}

}  // namespace
