// The line chart: the time scale (12:00 a hundred pixels above the bottom of a 235-pixel column),
// time texts as given, the columns' layout, the list and single forms of "Set", the drawn markers,
// labels and lines, and the rise of "AnimeShow".
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_line_chart.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"
#include "test_support/test_util.h"

namespace {

using special_test::CountColour;
using special_test::Rgb;

class LineChartTest : public ::testing::Test {
 protected:
  LineChartTest()
      : package_({{"default/chart/point_test.png", special_test::SolidPng(8, 6, 0xFF000000)}}), host_(520, 260) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 520, 260));
    chart_ = dynamic_cast<ZuLineChart*>(GetWidgetTagConstructor("LineChart")(&host_));
    chart_->SetAttribute("image", "chart\\point_test.png");
    chart_->SetPos(ZuRect().SetXYWH(0, 0, 500, 235));
  }
  static ZuGuiArgs* Item(ZuGuiArgs* list, const char* date, const char* up, const char* down) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("Date", date);
    item->SetChildString("UpTime", up);
    item->SetChildString("DownTime", down);
    list->AddItem(item);
    return item;
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  base::TestClock clock_;
  special_test::ScopedPackage package_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuLineChart* chart_ = nullptr;
};

TEST_F(LineChartTest, TimesSitOnA24HourScaleBelowTheTopMargin) {
  ASSERT_NE(chart_, nullptr);
  ASSERT_NE(chart_->GetPointImage(), nullptr);
  ZuChartPoint* col = chart_->column(0);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->GetBounds(), ZuRect(0, 0, 100, 235));
  col->SetUpTime(u"12:00");
  EXPECT_EQ(col->TimeHeight(col->up_time()), 100);
  col->SetUpTime(u"24:00");
  EXPECT_EQ(col->TimeHeight(col->up_time()), 200);
  // Vertex: the column's middle plus a quarter of the image width; the image's half height lower.
  col->SetUpTime(u"12:00");
  EXPECT_EQ(col->Vertex(col->up_time()), ZuPoint(50 + 2, 235 - 100 + 3));

  // Texts are kept as given; 7:05 and 7:5 sit at the same height.
  col->SetUpTime(u"7:05");
  EXPECT_EQ(col->up_time().ToString(), u"7:05");
  const int h1 = col->TimeHeight(col->up_time());
  col->SetUpTime(u"7:5");
  EXPECT_EQ(col->up_time().ToString(), u"7:5");
  EXPECT_EQ(col->TimeHeight(col->up_time()), h1);
  // Without ':' the time is not valid and keeps its numbers.
  col->SetDownTime(u"0930");
  EXPECT_FALSE(col->down_time().valid);
  EXPECT_EQ(col->down_time().hour, 9);
  EXPECT_EQ(col->down_time().minute, 23);
}

TEST_F(LineChartTest, ColumnsShareTheWidth) {
  chart_->SetPos(ZuRect().SetXYWH(0, 0, 503, 235));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(chart_->column(i)->GetBounds(), ZuRect().SetXYWH(i * 100, 0, 100, 235)) << i;
}

TEST_F(LineChartTest, SetFillsAndClearsColumns) {
  ZuGuiArgs list;
  for (int i = 0; i < 5; ++i) Item(&list, "03-01", "8:00", "22:30");
  chart_->ExecCommand(u"Set", &list);
  ZuGuiArgs three;
  Item(&three, "03-05", "7:05", "23:10");
  Item(&three, "", "9:00", "21:00");  // no date: the column stays cleared
  Item(&three, "03-07", "bad", "20:15");
  chart_->ExecCommand(u"Set", &three);
  EXPECT_TRUE(chart_->column(0)->has_data());
  EXPECT_EQ(chart_->column(0)->date(), u"03-05");
  EXPECT_FALSE(chart_->column(1)->has_data());
  EXPECT_TRUE(chart_->column(2)->has_data());
  EXPECT_FALSE(chart_->column(2)->up_time().valid);
  EXPECT_FALSE(chart_->column(3)->has_data());
  EXPECT_FALSE(chart_->column(4)->has_data());

  ZuGuiArgs one;
  one.SetChildString("Index", "2");
  one.SetChildString("UpTime", "6:45");
  one.SetChildString("DownTime", "23:59");
  chart_->ExecCommand(u"Set", &one);
  EXPECT_EQ(chart_->column(1)->up_time().ToString(), u"6:45");
  EXPECT_FALSE(chart_->column(1)->has_data());  // the single form keeps date and data flag
  one.SetChildString("Index", "6");
  one.SetChildString("UpTime", "1:00");
  chart_->ExecCommand(u"Set", &one);
  one.SetChildString("Index", "0");
  chart_->ExecCommand(u"Set", &one);
  EXPECT_EQ(chart_->column(4)->up_time().ToString(), u"8:00");  // neither index reached it
}

TEST_F(LineChartTest, PaintsMarkersLabelsAndLines) {
  ZuGuiArgs three;
  Item(&three, "03-05", "12:00", "6:00");
  Item(&three, "03-06", "12:00", "6:00");
  Item(&three, "03-07", "12:00", "6:00");
  chart_->ExecCommand(u"Set", &three);
  host_.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/line_chart.png");
  // The up-time marker of column 0: a filled 9 x 9 square at (cx + 2, cy + 2), cx = 50, cy = 135.
  EXPECT_EQ(host_.PixelAt(56, 141), Rgb(0xFFFF9500));
  // Columns 4 and 5 hold no data: hollow markers (white inside).
  ZuChartPoint* c4 = chart_->column(3);
  const int cy = 235 - c4->TimeHeight(c4->up_time());
  EXPECT_EQ(host_.PixelAt(350 + 5, cy + 5), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(350 + 2, cy + 2), Rgb(0xFFFF9500));
  // The up line joins the columns at the same height: orange pixels between two markers.
  EXPECT_GT(CountColour(host_, ZuRect(60, 120, 140, 150), Rgb(0xFFFF9500), 40), 40);
  // Texts ("03-05", "12:00", "NULL", "--:--") are drawn in the label colour.
  EXPECT_GT(CountColour(host_, ZuRect(0, 0, 100, 20), Rgb(0xFFA2998D), 60), 5);
  EXPECT_GT(CountColour(host_, ZuRect(300, 0, 400, 20), Rgb(0xFFA2998D), 60), 5);
}

TEST_F(LineChartTest, AnimeShowRisesFromTheBottom) {
  ZuChartPoint* col = chart_->column(0);
  col->SetUpTime(u"12:00");
  Run(20);
  chart_->ExecCommand(u"AnimeShow", nullptr);
  EXPECT_TRUE(chart_->IsAnimating());
  EXPECT_EQ(col->TimeHeight(col->up_time()), 0);
  Run(500);
  const int mid = col->TimeHeight(col->up_time());
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 100);
  Run(600);
  EXPECT_FALSE(chart_->IsAnimating());
  EXPECT_DOUBLE_EQ(chart_->GetAnimationScale(), 1.0);
  EXPECT_EQ(col->TimeHeight(col->up_time()), 100);
  // Each "AnimeShow" replays the rise from 0.
  chart_->ExecCommand(u"AnimeShow", nullptr);
  EXPECT_EQ(col->TimeHeight(col->up_time()), 0);
}

TEST_F(LineChartTest, WithoutThePointImageNothingIsDrawn) {
  auto* bare = new ZuLineChart(&host_);
  bare->SetPos(ZuRect().SetXYWH(0, 0, 500, 235));
  chart_->SetVisible(false);
  bare->column(0)->SetUpTime(u"12:00");
  EXPECT_EQ(bare->column(0)->Vertex(bare->column(0)->up_time()), ZuPoint());
  host_.RepaintAll();
  EXPECT_EQ(CountColour(host_, ZuRect(0, 0, 500, 235), 0xFFFFFF), 500 * 235);
}

}  // namespace
