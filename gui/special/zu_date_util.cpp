/*
 * Works out weekdays, month lengths and earlier dates directly on the year, month and day fields,
 * without going through a count of elapsed time. Clock reads meet in GetLocalDateTime, which
 * prefers the source held in one atomic pointer and otherwise asks Windows. Stepping back over a
 * month's edge changes the month and year first and then asks MonthLength, which relies on
 * IsLeapYear, so the length belongs to the month arrived at.
 */
#include "gui/special/zu_date_util.h"

#include <atomic>
#include <cstdio>

namespace {

const char16_t* const kMonthNames[12] = {u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
                                         u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};

std::atomic<ZuLocalTimeSource> g_source{nullptr};

// One day back, into the previous month (and year) when needed.
void DayBack(SYSTEMTIME* t) {
  if (t->wDay > 1) {
    --t->wDay;
    return;
  }
  if (t->wMonth > 1) {
    --t->wMonth;
  } else {
    t->wMonth = 12;
    --t->wYear;
  }
  // From 1 March 2024 the month is already 2 here, so the day becomes 29.
  t->wDay = static_cast<WORD>(MonthLength(t->wYear, t->wMonth));
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DayOfWeek(int year, int month, int day) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. For 1 January 2024 the sum is 1 + 26 + 8 + 2023 + 505 - 20 + 5 =
  // 2548, which leaves 0 after division by 7, so the result is 1, Monday.
  if (month == 1 || month == 2) {
    month += 12;
    --year;
  }
  return (day + 2 * month + 3 * (month + 1) / 5 + year + year / 4 - year / 100 + year / 400) % 7 + 1;
}

int MonthLength(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

std::u16string MonthName(int month) {
  if (month < 1 || month > 12) return std::u16string();
  return kMonthNames[month - 1];
}

int MonthFromName(const std::u16string& name) {
  for (int i = 0; i < 12; ++i)
    if (name == kMonthNames[i]) return i + 1;
  return 0;
}

#ifdef VELM_TEST_HOOKS
ZuLocalTimeSource SetLocalTimeSourceForTesting(ZuLocalTimeSource source) { return g_source.exchange(source); }
#endif

SYSTEMTIME GetLocalDateTime() {
  SYSTEMTIME t{};
  // The pointer is loaded once, so the source tested is the source called even if another thread
  // swaps it.
  if (ZuLocalTimeSource source = g_source.load())
    source(&t);
  else
    GetLocalTime(&t);
  return t;
}

void GetLocalDate(int* year, int* month, int* day) {
  const SYSTEMTIME t = GetLocalDateTime();
  if (year) *year = t.wYear;
  if (month) *month = t.wMonth;
  if (day) *day = t.wDay;
}

std::string FormatDate(int year, int month, int day) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::string FormatTimestamp(const SYSTEMTIME& t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

std::string FormatTodayDate() {
  int y = 0, m = 0, d = 0;
  GetLocalDate(&y, &m, &d);
  return FormatDate(y, m, d);
}

bool PreviousPeriodStart(const std::string& type, const SYSTEMTIME& now, SYSTEMTIME* prev) {
  SYSTEMTIME t = now;
  if (type == "prev_hour") {
    if (t.wHour > 0) {
      --t.wHour;
    } else {
      t.wHour = 23;
      DayBack(&t);
    }
  } else if (type == "prev_day") {
    DayBack(&t);
  } else if (type == "prev_week") {
    if (t.wDay >= 8) {
      t.wDay = static_cast<WORD>(t.wDay - 7);
    } else {
      if (t.wMonth > 1) {
        --t.wMonth;
      } else {
        t.wMonth = 12;
        --t.wYear;
      }
      // 3 March 2024 becomes 3 + 29 - 7 = 25 February.
      t.wDay = static_cast<WORD>(t.wDay + MonthLength(t.wYear, t.wMonth) - 7);
    }
  } else if (type == "prev_month") {
    if (t.wMonth > 1) {
      --t.wMonth;
      const int len = MonthLength(t.wYear, t.wMonth);
      // 31 March 2023 becomes 28 February.
      if (t.wDay > len) t.wDay = static_cast<WORD>(len);
    } else {
      // December needs no clamp, as it has 31 days like January.
      t.wMonth = 12;
      --t.wYear;
    }
  } else {
    return false;
  }
  if (prev) *prev = t;
  return true;
}
