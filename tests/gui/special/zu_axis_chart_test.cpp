// The axis chart and the timed requester: series values (doubled first value, at most 31, empty
// clears, negatives ignored), the request timer on the animation clock (at placement, then after
// more than the interval, stopping when hidden), events on the chart's own list, and the face.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_axis_chart.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"
#include "test_support/test_util.h"

namespace {

using special_test::CountColour;
using special_test::Rgb;

struct EventLog {
  std::vector<std::string> names;
  std::vector<std::string> ids;
  void OnEvent(ZuObject*, ZuGuiArgs* args) {
    names.push_back(args->GetChildString("EventName"));
    ids.push_back(args->GetChildString("ElementId") + "|" + args->GetString());
  }
};

class AxisChartTest : public ::testing::Test {
 protected:
  AxisChartTest() : host_(340, 220) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 340, 220));
  }
  void Bind(ZuWidget* w, EventLog* log) {
    auto* h = MakeZuEventHandler<EventLog>(log, &EventLog::OnEvent);
    w->BindEvent(u"AllEvent", h);
    h->Release();
  }
  static void Set(ZuxisChart* c, const char* v1, const char* v2) {
    ZuGuiArgs args;
    if (v1) args.SetChildString("Value", v1);
    if (v2) args.SetChildString("Value2", v2);
    c->ExecCommand(u"Set", &args);
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

TEST_F(AxisChartTest, SeriesValues) {
  ZuxisChart chart(nullptr);
  Set(&chart, "40", "10");
  EXPECT_EQ(std::vector<int>(chart.first_series().begin(), chart.first_series().end()), (std::vector<int>{40, 40}));
  EXPECT_EQ(std::vector<int>(chart.second_series().begin(), chart.second_series().end()), (std::vector<int>{10, 10}));
  Set(&chart, "-5", "20");
  EXPECT_EQ(chart.first_series().size(), 2u);
  EXPECT_EQ(chart.second_series().back(), 20);
  Set(&chart, "abc", "20");  // no number reads as 0
  EXPECT_EQ(chart.first_series().back(), 0);
  Set(&chart, "55", nullptr);  // "Value" alone clears the second series
  EXPECT_TRUE(chart.second_series().empty());
  for (int i = 0; i < 40; ++i) Set(&chart, std::to_string(i).c_str(), nullptr);
  EXPECT_EQ(chart.first_series().size(), 31u);
  EXPECT_EQ(chart.first_series().front(), 9);
  EXPECT_EQ(chart.first_series().back(), 39);
  Set(&chart, "", nullptr);
  EXPECT_TRUE(chart.first_series().empty());
}

TEST_F(AxisChartTest, AttributesAndInterval) {
  ZuxisChart chart(nullptr);
  EXPECT_EQ(chart.time_interval(), 3000);
  EXPECT_FALSE(chart.auto_update());
  EXPECT_EQ(chart.top_text(), u"%100");
  EXPECT_EQ(chart.bottom_text(), u"%0");
  chart.SetAttribute("time_interval", "0");
  EXPECT_EQ(chart.time_interval(), 3000);
  chart.SetAttribute("time_interval", "1000");
  EXPECT_EQ(chart.time_interval(), 1000);
  chart.SetAttribute("auto_update", "yes");
  EXPECT_FALSE(chart.auto_update());
  chart.SetAttribute("auto_update", "true");
  EXPECT_TRUE(chart.auto_update());
  chart.SetAttribute("up_text", "上限");
  EXPECT_EQ(chart.top_text(), u"上限");
  ZuGuiArgs args;
  args.SetChildString("Value", "0");
  chart.ExecCommand(u"SetTimeInterval", &args);
  EXPECT_EQ(chart.time_interval(), 0);
  args.SetChildString("Value", "-3");
  chart.ExecCommand(u"SetTimeInterval", &args);
  EXPECT_EQ(chart.time_interval(), 0);
  ZuTimerRequestData timer(nullptr);
  EXPECT_TRUE(timer.auto_update());
}

TEST_F(AxisChartTest, RequestsWhileShownAndNoneWhenHidden) {
  auto* chart = dynamic_cast<ZuxisChart*>(GetWidgetTagConstructor("AxisChart")(&host_));
  ASSERT_NE(chart, nullptr);
  chart->SetElementId(u"chart");
  EventLog log;
  Bind(chart, &log);
  chart->SetAttribute("auto_update", "true");
  chart->SetAttribute("time_interval", "1000");
  Run(100);
  chart->SetPos(ZuRect().SetXYWH(10, 10, 300, 200));
  ASSERT_EQ(log.names.size(), 1u);  // at once at placement
  EXPECT_EQ(log.names[0], "ChartRequestData");
  EXPECT_EQ(log.ids[0], "chart|chart");
  Run(1000);
  EXPECT_EQ(log.names.size(), 1u);  // not yet more than the interval
  Run(20);
  EXPECT_EQ(log.names.size(), 2u);
  // Each later request comes at the first 20 ms tick more than 1000 ms after the one before.
  Run(2060);
  EXPECT_EQ(log.names.size(), 4u);
  chart->SetVisible(false);
  Run(3000);
  EXPECT_EQ(log.names.size(), 4u);
  EXPECT_FALSE(chart->IsRequesting());
  chart->SetVisible(true);
  chart->SetPos(chart->GetBounds());
  EXPECT_EQ(log.names.size(), 5u);

  auto* timer = dynamic_cast<ZuTimerRequestData*>(GetWidgetTagConstructor("TimerAotoRequest")(&host_));
  ASSERT_NE(timer, nullptr);
  EventLog tlog;
  Bind(timer, &tlog);
  timer->SetPos(ZuRect().SetXYWH(0, 0, 1, 1));
  ASSERT_EQ(tlog.names.size(), 1u);
  EXPECT_EQ(tlog.names[0], "AutoRequestData");
  // Only "AllEvent" binds.
  EventLog other;
  auto* h = MakeZuEventHandler<EventLog>(&other, &EventLog::OnEvent);
  timer->BindEvent(u"clicked", h);
  h->Release();
  Run(3020);
  EXPECT_EQ(tlog.names.size(), 2u);
  EXPECT_TRUE(other.names.empty());
}

TEST_F(AxisChartTest, PaintsGridAreaAndLines) {
  auto* chart = new ZuxisChart(&host_);
  chart->SetPos(ZuRect().SetXYWH(10, 10, 300, 201));
  Set(chart, "50", "80");
  Set(chart, "50", "80");
  host_.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/axis_chart.png");
  // Grid 300 x 200: the frame at its edges, an inner line every 20 px across and 20 px down.
  EXPECT_EQ(host_.PixelAt(10, 100), Rgb(0xFFBB7D11));
  EXPECT_LT(CountColour(host_, ZuRect(29, 30, 32, 80), 0xFFFFFF), 3 * 50 - 40);
  EXPECT_EQ(CountColour(host_, ZuRect(34, 32, 46, 42), 0xFFFFFF), 12 * 10);
  // The first series at 50 %: the filled area below y = 10 + 200 - 1 - 100, the line on it.
  const uint32_t area = host_.PixelAt(20, 170);
  EXPECT_NE(area, 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(20, 60), 0xFFFFFFu);
  EXPECT_GT(CountColour(host_, ZuRect(11, 105, 30, 114), Rgb(0xFFBB7D11), 40), 5);
  // The second series (dashed) at 80 %.
  EXPECT_GT(CountColour(host_, ZuRect(11, 45, 30, 54), Rgb(0xFFBB7D11), 60), 3);
  // The scale texts.
  EXPECT_GT(CountColour(host_, ZuRect(10, 10, 60, 30), Rgb(0xFF969696), 80), 3);
  // Nothing beyond the grid.
  EXPECT_EQ(CountColour(host_, ZuRect(312, 0, 340, 220), 0xFFFFFF), 28 * 220);
}

}  // namespace
