// Calendar arithmetic shared by the calendar, the time picker and the date-time picker: leap years,
// weekdays, month lengths and names, the local date and time (read through one replaceable source,
// so tests can fix the day), and the date texts the pickers hand out.
#pragma once
#include <string>

#include "win32.h"

bool IsLeapYear(int year);
// 1 = Monday .. 7 = Sunday.
int DayOfWeek(int year, int month, int day);
// Months 1..12 only.
int MonthLength(int year, int month);
// "一月" .. "十二月" for 1..12, empty otherwise.
std::u16string MonthName(int month);
// The month of a name, 0 for any other text.
int MonthFromName(const std::u16string& name);

// The local clock (GetLocalTime unless a test replaced it).
using ZuLocalTimeSource = void (*)(SYSTEMTIME* out);
// Null restores the local clock; returns the previous source.
ZuLocalTimeSource SetLocalTimeSourceForTesting(ZuLocalTimeSource source);
void GetLocalDate(int* year, int* month, int* day);
SYSTEMTIME GetLocalDateTime();

// "%04d-%02d-%02d" and "%04d-%02d-%02d %02d:%02d:%02d".
std::string FormatDate(int year, int month, int day);
std::string FormatTimestamp(const SYSTEMTIME& t);
std::string FormatTodayDate();

// The start of the period of the given type ("prev_hour", "prev_day", "prev_week", "prev_month")
// that ends at `now`; false for another type.
bool PreviousPeriodStart(const std::string& type, const SYSTEMTIME& now, SYSTEMTIME* prev);
