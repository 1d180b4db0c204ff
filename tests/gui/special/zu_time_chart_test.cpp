// The calendar on fixed dates, over a content layout that follows its id contract: leading days of
// months starting on Monday and Sunday, month lengths, stepping months, the month and year views and
// their titles, the view switch, and the dates handed to the listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/special/zu_date_util.h"
#include "gui/special/zu_time_chart.h"
#include "gui/special/zu_time_picker.h"
#include "gui/support/widget_test_host.h"

using namespace factory_test;

namespace {

// The view switch: remembers the pages it was told to show.
std::vector<std::string>* g_pages = nullptr;
// The fixture registers this class for the PageWidget tag, so the SELTAB element of the content
// layout becomes a recorder and the tests can see which page the calendar asks for.
class RecordingSwitch : public ZuWidget {
 public:
  explicit RecordingSwitch(ZuWidget* parent) : ZuWidget(parent) {}
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    // Value is the page number as text: the tests see "1" for days, "2" for months and "3" for
    // years. Nothing is recorded while g_pages is null, which is the case outside a fixture's
    // life.
    if (name == u"Set" && args && g_pages) g_pages->push_back(args->GetChildString("Value"));
  }
};
ZuWidget* NewRecordingSwitch(ZuWidget* parent) { return new RecordingSwitch(parent); }

// The cells carry no ids of their own, so they are reached by row id and column index through
// Cell(). The fixed heights add up to 20 + 1 + 180 + 30 + 30 + 20 = 281, which fits the 300 high
// chart.
std::string ContentLayout() {
  std::string x = R"(<VLayout id="calroot">
  <HLayout height="20"><Button id="PREV" width="20"/><Button id="TITLE"/><Button id="NEXT" width="20"/></HLayout>
  <PageWidget id="SELTAB" height="1"/>
  <VLayout id="DAY" height="180">)";
  // Six rows of seven give 42 cells; DayCell() and CountDays() rely on exactly that number.
  for (int r = 1; r <= 6; ++r) {
    x += "<HLayout id=\"d" + std::to_string(r) + "\">";
    for (int c = 0; c < 7; ++c) x += "<Button/>";
    x += "</HLayout>";
  }
  x += R"(</VLayout><VLayout id="MONTH" height="30">)";
  for (int r = 1; r <= 3; ++r) {
    x += "<HLayout id=\"m" + std::to_string(r) + "\">";
    for (int c = 0; c < 4; ++c) x += "<Button/>";
    x += "</HLayout>";
  }
  x += R"(</VLayout><VLayout id="YEAR" height="30">)";
  for (int r = 1; r <= 3; ++r) {
    x += "<HLayout id=\"y" + std::to_string(r) + "\">";
    for (int c = 0; c < 4; ++c) x += "<Button/>";
    x += "</HLayout>";
  }
  x += R"(</VLayout><Button id="today" height="20"/></VLayout>)";
  return x;
}

SYSTEMTIME g_now{};
void FixedNow(SYSTEMTIME* out) { *out = g_now; }
// Starts from an empty SYSTEMTIME, so minutes and seconds are zero and wDayOfWeek stays 0 whatever
// the date is. Weekdays in the expectations therefore have to be worked out from year, month and
// day.
void SetToday(int y, int m, int d) {
  g_now = SYSTEMTIME{};
  g_now.wYear = static_cast<WORD>(y);
  g_now.wMonth = static_cast<WORD>(m);
  g_now.wDay = static_cast<WORD>(d);
  g_now.wHour = 10;
}
// SetToday() must come first: it resets the whole structure and sets the hour to 10, which would
// wipe the time written below.
void SetClock(int y, int mo, int d, int h, int mi, int s) {
  SetToday(y, mo, d);
  g_now.wHour = static_cast<WORD>(h);
  g_now.wMinute = static_cast<WORD>(mi);
  g_now.wSecond = static_cast<WORD>(s);
}

// Flattens each event to "string/ElementId/EventName", so one comparison of the vector checks
// content, order and number of events.
struct EventLog {
  std::vector<std::string> seen;
  void OnEvent(ZuObject*, ZuGuiArgs* args) {
    seen.push_back(args->GetString() + "/" + args->GetChildString("ElementId") + "/" +
                   args->GetChildString("EventName"));
  }
};

struct DateLog : ZuTimeChartEvnetListener {
  std::vector<std::u16string> dates;
  void OnDateChosen(std::u16string date) override { dates.push_back(date); }
};

class TimeChartTest : public ::testing::Test {
 protected:
  TimeChartTest() : switch_tag_("PageWidget", &NewRecordingSwitch), pkg_({{"cal.xml", ContentLayout()},
            {"drop.xml", R"(<VLayout id="drop"><TimeChart id="TIMECHART" date_time_layout="cal.xml"/></VLayout>)"}}) {
    // Set before the layout is loaded, because the calendar already shows its first page while it
    // is being set up and the day view test expects that "1" in pages_.
    g_pages = &pages_;
    // The clock is replaced before the chart exists, so its first view is May 2017 and not the
    // month of the test run.
    previous_ = SetLocalTimeSourceForTesting(&FixedNow);
    SetToday(2017, 5, 10);  // May 2017 begins on a Monday
    host_ = std::make_unique<velm::testing::WidgetTestHost>(320, 320);
    host_->SetPos(ZuRect(0, 0, 320, 320));
    chart_ = dynamic_cast<ZuTimeChart*>(GetWidgetTagConstructor("TimeChart")(host_.get()));
    chart_->SetAttribute("date_time_layout", "cal.xml");
    chart_->SetWidgetListener(&log_);
    chart_->SetPos(ZuRect(0, 0, 300, 300));
    // The month cells carry the month names, as the program's layout does.
    const char16_t* const rows[3] = {u"m1", u"m2", u"m3"};
    // A click on a month cell goes by the cell's text, so the names must be in place. Index i maps
    // to row i / 4 and column i % 4: i = 5 is m2, column 1, and gets the name of month 6.
    for (int i = 0; i < 12; ++i)
      if (ZuButton* b = chart_->Cell(rows[i / 4], i % 4)) b->SetText(MonthName(i + 1));
  }
  ~TimeChartTest() override {
    // The widgets go first, while the listener, the fixed clock and the page list still exist.
    // Left to the member order, log_ would be destroyed before host_, because it is declared after
    // it.
    host_.reset();
    SetLocalTimeSourceForTesting(previous_);
    g_pages = nullptr;
  }
  std::u16string Title() {
    auto* t = dynamic_cast<ZuButton*>(chart_->FindElement(u"TITLE"));
    return t ? t->GetText() : u"?";
  }
  // Hands the calendar an element id directly, without a button or a mouse message.
  // ContentButtonsReachTheCalendar covers the way from a real click.
  void Event(const char* id) {
    ZuGuiArgs args;
    args.SetChildString("ElementId", id);
    chart_->FireEvent(chart_, &args);
  }
  // pos counts the cells row by row from 0 to 41: 38 is row d6, column 3. The full date is the
  // button's user text, the day number its visible text; a missing cell gives "?", which matches
  // no expected date.
  std::u16string DayCell(int pos, std::u16string* text = nullptr) {
    const char16_t* const rows[6] = {u"d1", u"d2", u"d3", u"d4", u"d5", u"d6"};
    ZuButton* b = chart_->Cell(rows[pos / 7], pos % 7);
    if (!b) return u"?";
    if (text) *text = b->GetText();
    return b->GetUserText();
  }
  int CountDays(const std::u16string& prefix) {
    int n = 0;
    // rfind with start 0 can match at the beginning only, so this adds 1 for each cell whose date
    // starts with the prefix.
    for (int pos = 0; pos < 42; ++pos) n += DayCell(pos).rfind(prefix, 0) == 0;
    return n;
  }

  // Declared first and so destroyed last: the tag, the package and the widgets below all live
  // inside the framework's lifetime.
  ScopedFramework fw_;
  ScopedWidgetTag switch_tag_;
  TestPackage pkg_;
  std::vector<std::string> pages_;
  ZuLocalTimeSource previous_ = nullptr;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
  ZuTimeChart* chart_ = nullptr;
  DateLog log_;
};

TEST_F(TimeChartTest, DayViewOfMonthsStartingMondayAndSunday) {
  ASSERT_NE(chart_, nullptr);
  ASSERT_EQ(chart_->GetChildCount(), 1);
  EXPECT_EQ(chart_->GetChild(0)->GetBounds(), ZuRect(0, 0, 300, 300));
  EXPECT_EQ(chart_->view(), ZuTimeChart::kDays);
  EXPECT_EQ(Title(), u"五月 2017");
  EXPECT_EQ(pages_, (std::vector<std::string>{"1"}));
  // May 2017: seven days of April, then the 1st in the first cell of row d2.
  std::u16string text;
  // 1 May 2017 is a Monday and weeks start on Monday, yet the 1st does not take the first cell: a
  // whole week of April is shown before it.
  EXPECT_EQ(DayCell(0, &text), u"2017-04-24");
  EXPECT_EQ(text, u"24");
  EXPECT_EQ(DayCell(6), u"2017-04-30");
  EXPECT_EQ(DayCell(7, &text), u"2017-05-01");
  EXPECT_EQ(text, u"1");
  // 31 days and 7 leading cells leave 4 of June.
  EXPECT_EQ(DayCell(38), u"2017-06-01");
  EXPECT_EQ(DayCell(41), u"2017-06-04");

  // January 2017 begins on a Sunday: six days of December 2016.
  chart_->FillDayView(2017, 1);
  // Six leading days counted back from 31 December start at 31 - 6 + 1 = 26.
  EXPECT_EQ(DayCell(0), u"2016-12-26");
  EXPECT_EQ(DayCell(5), u"2016-12-31");
  EXPECT_EQ(DayCell(6), u"2017-01-01");

  // The century years matter here: 1900 is divisible by 100 but not by 400 and has 28 days, while
  // 2000 is divisible by 400 and has 29.
  struct {
    int year;
    int days;
  } februaries[] = {{2016, 29}, {1900, 28}, {2000, 29}, {2017, 28}};
  for (const auto& f : februaries) {
    chart_->FillDayView(f.year, 2);
    EXPECT_EQ(CountDays(NarrowToWide(std::to_string(f.year) + "-02-", 0)), f.days) << f.year;
  }
}

TEST_F(TimeChartTest, StepsMonthsAcrossTheYear) {
  SetToday(2017, 12, 5);
  // The chart was built with today in May, so it has to read the clock again to show December.
  chart_->ResetToToday();
  Event("NEXT");
  EXPECT_EQ(Title(), u"一月 2018");
  EXPECT_EQ(chart_->month(), 1);
  // January 2018 starts on a Monday: 7 leading cells and 31 days leave the last 4 of the 42 to
  // February.
  EXPECT_EQ(DayCell(41).substr(0, 7), u"2018-02");
  Event("PREV");
  Event("PREV");
  EXPECT_EQ(Title(), u"十一月 2017");
}

TEST_F(TimeChartTest, MonthAndYearViews) {
  Event("TITLE");
  EXPECT_EQ(chart_->view(), ZuTimeChart::kMonths);
  EXPECT_EQ(Title(), u"2017");
  // In the month view a step is a year; in the year view below it is ten years.
  Event("NEXT");
  EXPECT_EQ(Title(), u"2018");
  Event("TITLE");
  EXPECT_EQ(chart_->view(), ZuTimeChart::kYears);
  // The page starts at the decade of 2018 and has twelve cells, so it runs from 2010 to 2010 + 11
  // = 2021. Steps of ten make neighbouring pages share two years.
  EXPECT_EQ(Title(), u"2010-2021");
  EXPECT_EQ(chart_->Cell(u"y1", 0)->GetText(), u"2010");
  EXPECT_EQ(chart_->Cell(u"y3", 3)->GetText(), u"2021");
  Event("NEXT");
  EXPECT_EQ(Title(), u"2020-2031");
  EXPECT_EQ(chart_->Cell(u"y1", 0)->GetText(), u"2020");
  Event("TITLE");  // back to the decade of today
  EXPECT_EQ(Title(), u"2010-2021");
  // Three entries for all the events above: stepping with NEXT and the last TITLE, which stays in
  // the year view, do not switch the page again.
  EXPECT_EQ(pages_, (std::vector<std::string>{"1", "2", "3"}));

  // A year cell opens that year's months; a month cell its days.
  chart_->Cell(u"y2", 1)->Click();  // 2015
  EXPECT_EQ(chart_->view(), ZuTimeChart::kMonths);
  EXPECT_EQ(chart_->year(), 2015);
  EXPECT_EQ(Title(), u"2015");
  chart_->Cell(u"m1", 1)->Click();  // 二月
  EXPECT_EQ(chart_->view(), ZuTimeChart::kDays);
  EXPECT_EQ(Title(), u"二月 2015");
  EXPECT_EQ(CountDays(u"2015-02-"), 28);
  EXPECT_EQ(pages_.back(), "1");

  // A month cell that names no month changes nothing.
  Event("TITLE");
  chart_->Cell(u"m1", 0)->SetText(u"冬");
  chart_->Cell(u"m1", 0)->Click();
  EXPECT_EQ(chart_->view(), ZuTimeChart::kMonths);
  EXPECT_EQ(chart_->month(), 2);
}

TEST_F(TimeChartTest, ChosenDatesGoToTheListener) {
  chart_->Cell(u"d1", 2)->Click();  // an April day shown before May
  // Row d3 starts at cell 14; with 7 leading days that is 14 - 7 + 1 = 8 May.
  chart_->Cell(u"d3", 0)->Click();
  Event("today");
  EXPECT_EQ(log_.dates, (std::vector<std::u16string>{u"2017-04-26", u"2017-05-08", u"2017-05-10"}));
  EXPECT_EQ(chart_->month(), 5);  // the view did not move
  EXPECT_EQ(Title(), u"五月 2017");
  // An id that names no control of the calendar must not produce a date.
  Event("OTHER");
  EXPECT_EQ(log_.dates.size(), 3u);
}

TEST_F(TimeChartTest, ContentButtonsReachTheCalendar) {
  host_->RepaintAll();
  ZuWidget* next = chart_->FindElement(u"NEXT");
  ASSERT_NE(next, nullptr);
  const ZuRect r = next->GetFrameRect();
  // A click on the centre of the button, sent to the host window, so that the button's own event
  // has to find its way to the calendar.
  velm::testing::Click(host_->window(), r.left + r.Width() / 2, r.top + r.Height() / 2);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Title(), u"六月 2017");
}

TEST_F(TimeChartTest, PickerTakesTheChosenDayAndRaisesTimeSelectOnce) {
  auto* picker = dynamic_cast<ZuTimePicker*>(GetWidgetTagConstructor("TimePicker")(host_.get()));
  ASSERT_NE(picker, nullptr);
  picker->SetElementId(u"pick");
  // drop.xml holds a TimeChart, which in turn loads cal.xml, so setting this one attribute builds
  // the whole calendar.
  picker->SetAttribute("click_context_layer", "drop.xml");
  ZuTimeChart* chart = picker->calendar();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(picker->GetText(), u"2017-05-10");  // today, once the calendar is found
  EventLog events;
  auto* handler = MakeZuEventHandler<EventLog>(&events, &EventLog::OnEvent);
  picker->BindEvent(u"AllEvent", handler);
  // The test gives up its own reference right after binding; the click below still reaches the
  // handler through the one the picker keeps.
  handler->Release();

  chart->Cell(u"d3", 0)->Click();
  EXPECT_EQ(picker->GetText(), u"2017-05-08");
  EXPECT_EQ(events.seen, (std::vector<std::string>{"pick/pick/TimeSelect"}));
  ZuGuiArgs get;
  picker->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "2017-05-08");
  ZuGuiArgs set;
  // An empty Value leaves the date alone; clearing it takes the separate SetEmpty command below.
  set.SetChildString("Value", "");
  picker->ExecCommand(u"Set", &set);
  EXPECT_EQ(picker->GetText(), u"2017-05-08");
  set.SetChildString("Value", "2016-01-02");
  picker->ExecCommand(u"Set", &set);
  EXPECT_EQ(picker->GetText(), u"2016-01-02");
  // No date (a record without one): nothing shown and nothing answered; a chosen day shows again.
  ZuGuiArgs none;
  picker->ExecCommand(u"SetEmpty", &none);
  EXPECT_EQ(picker->GetText(), u"");
  ZuGuiArgs empty;
  picker->ExecCommand(u"Get", &empty);
  EXPECT_EQ(empty.GetChildString("Value"), "");
  chart->Cell(u"d3", 0)->Click();
  EXPECT_EQ(picker->GetText(), u"2017-05-08");

  // Losing the focus brings the calendar back to this month's days.
  ZuGuiArgs title;
  title.SetChildString("ElementId", "TITLE");
  chart->FireEvent(chart, &title);
  ASSERT_EQ(chart->view(), ZuTimeChart::kMonths);
  picker->OnLoseFocus();
  EXPECT_EQ(chart->view(), ZuTimeChart::kDays);
  EXPECT_EQ(chart->month(), 5);

  // A picker without a calendar in its drop-down stays a plain button.
  auto* plain = new ZuTimePicker(host_.get());
  // cal.xml is the bare content without a TimeChart element, so there is no calendar to find and
  // no date to show.
  plain->SetAttribute("click_context_layer", "cal.xml");
  EXPECT_EQ(plain->calendar(), nullptr);
  EXPECT_EQ(plain->GetText(), u"");
}

TEST_F(TimeChartTest, PickerPeriods) {
  // clock is year, month, day, hour, minute, second. The cases sit on borders: 31 March goes back
  // to 28 February because 2017 has no 29th, 1 March 2016 to the leap day, and half past midnight
  // on 1 January into the previous year. The type prev_year is not handled and leaves both values
  // out.
  struct Case {
    const char* type;
    int clock[6];
    const char* now;
    const char* prev;  // null: nothing written
  } cases[] = {
      {"prev_month", {2017, 3, 31, 10, 0, 0}, "2017-03-31 10:00:00", "2017-02-28 10:00:00"},
      {"prev_month", {2017, 1, 15, 8, 5, 9}, "2017-01-15 08:05:09", "2016-12-15 08:05:09"},
      {"prev_day", {2016, 3, 1, 12, 0, 0}, "2016-03-01 12:00:00", "2016-02-29 12:00:00"},
      {"prev_week", {2017, 3, 3, 12, 0, 0}, "2017-03-03 12:00:00", "2017-02-24 12:00:00"},
      {"prev_hour", {2017, 1, 1, 0, 30, 0}, "2017-01-01 00:30:00", "2016-12-31 23:30:00"},
      {"prev_year", {2017, 1, 1, 0, 30, 0}, nullptr, nullptr},
  };
  // No drop-down is set, since GetPeriod works from the clock alone.
  auto* picker = new ZuTimePicker(host_.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetClock(c.clock[0], c.clock[1], c.clock[2], c.clock[3], c.clock[4], c.clock[5]);
    ZuGuiArgs args;
    args.SetChildString("type", c.type);
    picker->ExecCommand(u"GetPeriod", &args);
    // Looks for the child itself, because GetChildString() could not tell a missing value from an
    // empty one.
    EXPECT_EQ((args.FindChild("now") != nullptr), c.now != nullptr);
    EXPECT_EQ((args.FindChild("prev") != nullptr), c.prev != nullptr);
    // The null pointers of the unhandled type must not reach the string comparisons.
    if (c.now) {
      EXPECT_EQ(args.GetChildString("now"), c.now);
      EXPECT_EQ(args.GetChildString("prev"), c.prev);
    }
  }
}

}  // namespace
