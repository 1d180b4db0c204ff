// The date-time picker on a fixed date, in a window made from a layout: today in the three boxes,
// the year list back to 1851, the day list following year and month picked with the mouse, and
// the date "Get" answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/lists/zu_list_item.h"
#include "gui/special/zu_date_time_picker.h"
#include "gui/special/zu_date_util.h"

using namespace factory_test;

namespace {

SYSTEMTIME g_now{};
void FixedNow(SYSTEMTIME* out) { *out = g_now; }

std::vector<std::u16string> Rows(ZuUnEidtComboBox* box) {
  std::vector<std::u16string> out;
  ZuVerticalScrollArea* area = box->list()->GetScrollArea();
  for (int i = 1; i <= area->GetItemCount(); ++i)
    if (auto* row = dynamic_cast<BaseListItem*>(area->GetRow(i))) out.push_back(row->GetText());
  return out;
}

class DateTimePickerTest : public ::testing::Test {
 protected:
  DateTimePickerTest()
      : pkg_({{"Main.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="300,760" Title="date" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <DataTimePicker id="date" height="40"/>
    <Widget/>
  </VLayout>
</Window>)"}}) {
    g_now = SYSTEMTIME{};
    g_now.wYear = 2017;
    g_now.wMonth = 3;
    g_now.wDay = 5;
    previous_ = SetLocalTimeSourceForTesting(&FixedNow);
    client_.Create(nullptr);
    hwnd_ = client_.hwnd;
    if (auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(client_.window))
      picker_ = dynamic_cast<ZuDateTimePickerWidget*>(impl->root()->FindElement(u"date"));
    velm::testing::PumpUntilIdle();
  }
  ~DateTimePickerTest() override {
    if (hwnd_) DestroyWindow(hwnd_);
    velm::testing::PumpUntilIdle();
    SetLocalTimeSourceForTesting(previous_);
  }
  std::string Get() {
    ZuGuiArgs args;
    picker_->ExecCommand(u"Get", &args);
    return args.GetChildString("Value");
  }
  // Opens the box's list with a click and clicks its row (1 = first).
  void Pick(ZuUnEidtComboBox* box, int row) {
    const ZuRect r = box->GetFrameRect();
    velm::testing::MouseMove(hwnd_, r.left + 20, r.top + 10);
    velm::testing::Click(hwnd_, r.left + 20, r.top + 10);
    velm::testing::PumpUntilIdle();
    ZuWidget* target = box->list()->GetScrollArea()->GetRow(row);
    ASSERT_NE(target, nullptr);
    const ZuRect t = target->GetFrameRect();
    const int x = t.left + 10, y = (t.top + t.bottom) / 2;
    velm::testing::MouseMove(hwnd_, x, y);
    velm::testing::PumpUntilIdle();
    velm::testing::Click(hwnd_, x, y);
    velm::testing::PumpUntilIdle();
  }

  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  HWND hwnd_ = nullptr;
  ZuLocalTimeSource previous_ = nullptr;
  ZuDateTimePickerWidget* picker_ = nullptr;
};

TEST_F(DateTimePickerTest, StartsOnTodayWithTheYearsBackTo1851) {
  ASSERT_NE(picker_, nullptr);
  EXPECT_EQ(picker_->GetChildCount(), 3);
  // 25 high, so that each box has its drop button at its right end.
  EXPECT_EQ(picker_->year_box()->GetBounds(), ZuRect().SetXYWH(10, 5, 70, 25));
  EXPECT_EQ(picker_->month_box()->GetBounds(), ZuRect().SetXYWH(95, 5, 50, 25));
  EXPECT_EQ(picker_->day_box()->GetBounds(), ZuRect().SetXYWH(160, 5, 50, 25));
  for (ZuUnEidtComboBox* box : {picker_->year_box(), picker_->month_box(), picker_->day_box()}) {
    const ZuRect b = box->GetBounds();
    EXPECT_EQ(box->button_rect(), ZuRect().SetXYWH(b.right - 24, b.top + 2, 19, 22));
  }
  EXPECT_EQ(picker_->year_box()->GetText(), u"2017年");
  EXPECT_EQ(picker_->month_box()->GetText(), u"3月");
  EXPECT_EQ(picker_->day_box()->GetText(), u"5日");
  const std::vector<std::u16string> years = Rows(picker_->year_box());
  ASSERT_EQ(years.size(), 2017u - 1851u + 1u);
  EXPECT_EQ(years.front(), u"2017年");
  EXPECT_EQ(years.back(), u"1851年");
  EXPECT_EQ(Rows(picker_->month_box()).size(), 12u);
  EXPECT_EQ(Rows(picker_->day_box()).size(), 31u);
  EXPECT_EQ(Get(), "2017-03-05");
  // Other commands are not answered.
  ZuGuiArgs other;
  picker_->ExecCommand(u"Set", &other);
  EXPECT_FALSE(other.HasChildren());
}

TEST_F(DateTimePickerTest, YearAndMonthPickedWithTheMouseRefillTheDays) {
  ASSERT_NE(picker_, nullptr);
  // 2月 while 2017 shows: 28 days, back on the 1st.
  Pick(picker_->month_box(), 2);
  EXPECT_EQ(picker_->month_box()->GetText(), u"2月");
  EXPECT_EQ(Rows(picker_->day_box()).size(), 28u);
  EXPECT_EQ(picker_->day_box()->GetText(), u"1日");
  EXPECT_EQ(Get(), "2017-02-01");
  // 2016年 with 2月: 29 days.
  Pick(picker_->year_box(), 2);
  EXPECT_EQ(picker_->year_box()->GetText(), u"2016年");
  const std::vector<std::u16string> days = Rows(picker_->day_box());
  ASSERT_EQ(days.size(), 29u);
  EXPECT_EQ(days.back(), u"29日");
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) velm::testing::SavePng(hwnd_, std::string(dir) + "/date_picker.png");
  // A day: only the day box changes, "Get" pads it.
  Pick(picker_->day_box(), 5);
  EXPECT_EQ(picker_->day_box()->GetText(), u"5日");
  EXPECT_EQ(Rows(picker_->day_box()).size(), 29u);
  EXPECT_EQ(Get(), "2016-02-05");
  // Two-digit months and days keep their digits (rows further down the lists, chosen directly).
  picker_->month_box()->SetText(u"11月");
  picker_->OnComboSelect(picker_->month_box(), nullptr);
  EXPECT_EQ(Rows(picker_->day_box()).size(), 30u);
  EXPECT_EQ(picker_->day_box()->GetText(), u"1日");
  picker_->day_box()->SetText(u"12日");
  picker_->OnComboSelect(picker_->day_box(), nullptr);  // a day: ignored
  EXPECT_EQ(Rows(picker_->day_box()).size(), 30u);
  EXPECT_EQ(Get(), "2016-11-12");
}

}  // namespace
