// End to end: a row area of 1,000 rows in a real (headless) window. An injected wheel notch, with the
// test clock run past the eased scroll, moves the rows exactly 100 px on screen; an injected drag of
// the thumb moves the position; only the rows in view are ever painted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/clock.h"
#include "container_fixtures.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace {

using namespace containers_test;

// Row i in its own colour: red counts up, green and blue tell the hundreds apart.
uint32_t ColorWord(int i) {
  const uint32_t r = static_cast<uint32_t>(i * 37 % 256), g = static_cast<uint32_t>(i / 7 % 256), b = 0x80;
  return 0xFF000000u | (b << 16) | (g << 8) | r;
}
uint32_t Rgb(int i) {
  const uint32_t c = ColorWord(i);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

class ScrollAreaWindowTest : public ::testing::Test {
 protected:
  ScrollAreaWindowTest() : host_(260, 240) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    area_ = new ZuVerticalScrollArea(&host_, ZuRect(), 20, false);
    area_->SetPos(ZuRect().SetXYWH(20, 20, 200, 200));
    for (int i = 0; i < 1000; ++i) {
      rows_.push_back(new FixtureRow(ColorWord(i)));
      area_->AddItem(rows_.back());
    }
    host_.RepaintAll();
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  int PaintedRows() {
    int n = 0;
    for (FixtureRow* r : rows_) n += r->paints > 0;
    return n;
  }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuVerticalScrollArea* area_;
  std::vector<FixtureRow*> rows_;
};

TEST_F(ScrollAreaWindowTest, WheelNotchMovesTheRowsExactly100Px) {
  HWND w = host_.window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(host_.PixelAt(30, 25), Rgb(0));
  EXPECT_EQ(host_.PixelAt(30, 125), Rgb(5));
  EXPECT_EQ(host_.PixelAt(10, 25), 0xFFFFFFu);  // left of the area
  EXPECT_LE(PaintedRows(), area_->GetRowBudget());

  velm::testing::MouseMove(w, 60, 60);
  velm::testing::Wheel(w, -1);
  velm::testing::PumpUntilIdle();
  Run(350);
  host_.PaintNow();
  EXPECT_EQ(area_->GetScrollY(), 100);
  // What was 100 px lower is now where row 1 was.
  EXPECT_EQ(host_.PixelAt(30, 25), Rgb(5));
  EXPECT_EQ(host_.PixelAt(30, 125), Rgb(10));
  EXPECT_EQ(host_.PixelAt(30, 219), Rgb(14));
  EXPECT_LE(PaintedRows(), 2 * area_->GetRowBudget());
  if (const char* dir = std::getenv("VELM_SAVE_PNG")) host_.SavePng(std::string(dir) + "/scroll_area_wheel.png");
}

TEST_F(ScrollAreaWindowTest, DraggingTheThumbMovesThePosition) {
  HWND w = host_.window();
  ZuScrollBar* bar = area_->FindVScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetRange(), 1000 * 20 - 200);
  // The thumb: 30 px (the shortest) at the top of the bar, x 207..220 in the window.
  velm::testing::MouseMove(w, 213, 30);
  velm::testing::MouseDown(w, 213, 30);
  velm::testing::MouseMove(w, 213, 115);
  velm::testing::MouseUp(w, 213, 115);
  velm::testing::PumpUntilIdle();
  host_.PaintNow();
  // 85 of the 170 free pixels: half the range.
  EXPECT_EQ(area_->GetScrollY(), 9900);
  EXPECT_EQ(area_->GetFirstRow(), 495);
  EXPECT_EQ(host_.PixelAt(30, 25), Rgb(495));
  EXPECT_FALSE(bar->IsDragging());
  // Clicks on the rows still select them afterwards.
  velm::testing::Click(w, 60, 45);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(area_->GetSelectedItem(), rows_[496]);
  if (const char* dir = std::getenv("VELM_SAVE_PNG")) host_.SavePng(std::string(dir) + "/scroll_area_drag.png");
}

}  // namespace
