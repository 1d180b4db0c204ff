#include <gtest/gtest.h>

#include "container_fixtures.h"
#include "gui/core/zu_rect_select.h"

namespace {

using namespace containers_test;

struct Observer : SelectWidgetObserver {
  void OnSelectChanged(ZuRect r) override { changed.push_back(r); }
  void OnSelectEnded(ZuRect r) override { ended.push_back(r); }
  std::vector<ZuRect> changed, ended;
};

// The paragraph keeps the selector outside its child list and routes messages to it.
struct SelectorTest : ::testing::Test {
  SelectorTest() : root(400, 300), paragraph(new Probe(&root)), selector(paragraph, &observer, false) {
    paragraph->SetBoundsRect(ZuRect().SetXYWH(20, 10, 300, 200));
    paragraph->DetachChild(&selector);
  }
  void Move(int x, int y, bool button = true) { selector.OnMouseMove(nullptr, WM_MOUSEMOVE, button ? MK_LBUTTON : 0, Lp(x, y)); }
  TestRoot root;
  Probe* paragraph;
  Observer observer;
  RectSelectWidget selector;
};

TEST_F(SelectorTest, BandFollowsThePointer) {
  selector.OnLButtonDown(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, Lp(120, 110));
  // In the paragraph's coordinates the press is at (100, 100).
  EXPECT_EQ(selector.GetBounds(), ZuRect(100, 100, 100, 100));
  Move(80, 140);
  EXPECT_EQ(selector.GetBounds(), ZuRect().SetXYWH(60, 100, 40, 30));
  ASSERT_EQ(observer.changed.size(), 1u);
  EXPECT_EQ(observer.changed[0], ZuRect().SetXYWH(80, 110, 40, 30));
  Move(80, 140);  // same point: nothing
  Move(300, 300, false);  // no button: ignored
  EXPECT_EQ(observer.changed.size(), 1u);
  EXPECT_EQ(selector.GetLastPoint(), ZuPoint(60, 130));
}

TEST_F(SelectorTest, ZeroWidthOrHeightIsReportedToo) {
  selector.BeginSelect(ZuPoint(120, 110));
  Move(200, 110);  // straight right: a band of height 0
  EXPECT_EQ(selector.GetBounds(), ZuRect(100, 100, 180, 100));
  Move(120, 60);  // straight up: width 0
  EXPECT_EQ(selector.GetBounds(), ZuRect(100, 50, 100, 100));
  Move(120, 110);  // back to the press point
  EXPECT_EQ(selector.GetBounds(), ZuRect(100, 100, 100, 100));
  ASSERT_EQ(observer.changed.size(), 3u);
  EXPECT_EQ(observer.changed[0], ZuRect(120, 110, 200, 110));
  EXPECT_EQ(observer.changed[2], ZuRect(120, 110, 120, 110));
}

TEST_F(SelectorTest, ReleaseReportsOnceAndForgetsTheObserver) {
  selector.BeginSelect(ZuPoint(20, 10));
  Move(70, 40);
  selector.OnLButtonUp(nullptr, WM_LBUTTONUP, 0, Lp(70, 40));
  ASSERT_EQ(observer.ended.size(), 1u);
  EXPECT_EQ(observer.ended[0], ZuRect(20, 10, 70, 40));
  EXPECT_EQ(selector.GetObserver(), nullptr);
  selector.OnLButtonUp(nullptr, WM_LBUTTONUP, 0, Lp(70, 40));
  Move(90, 90);
  EXPECT_EQ(observer.ended.size(), 1u);
  EXPECT_EQ(observer.changed.size(), 1u);
  // The band keeps its last rectangle; a new observer takes the next selection.
  EXPECT_EQ(selector.GetBounds(), ZuRect(0, 0, 70, 80));
  selector.SetObserver(&observer);
  Move(100, 100);
  EXPECT_EQ(observer.changed.size(), 2u);
}

TEST(SelectorPaintTest, BandIsTranslucentWithAnOpaqueOutline) {
  const int W = 80, H = 60;
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, W, H));
  TestRoot root(W, H);
  RectSelectWidget drawn(&root, nullptr, true);
  RectSelectWidget hidden(&root, nullptr, false);
  hidden.BeginSelect(ZuPoint(0, 0));
  hidden.OnMouseMove(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Lp(W, H));
  drawn.BeginSelect(ZuPoint(10, 10));
  drawn.OnMouseMove(nullptr, WM_MOUSEMOVE, MK_LBUTTON, Lp(50, 40));
  root.DetachChild(&drawn);
  root.DetachChild(&hidden);
  // White background, then both selectors.
  PatBlt(mem.GetDC(), 0, 0, W, H, WHITENESS);
  hidden.DoPaint(mem.GetDC(), ZuRect(0, 0, W, H));
  EXPECT_EQ(MemoryPixel(mem, 70, 50), 0xFFFFFFu);
  drawn.DoPaint(mem.GetDC(), ZuRect(0, 0, W, H));
  // Outline: the colour word 0xFFFF9933 is red 0x33, green 0x99, blue 0xFF.
  EXPECT_EQ(MemoryPixel(mem, 10, 25), 0x3399FFu);
  // Inside: 50/255 of that colour over white.
  const uint32_t inside = MemoryPixel(mem, 30, 25);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 0xFF - (0xFF - 0x33) * 50 / 255, 2);
  EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 0xFF - (0xFF - 0x99) * 50 / 255, 2);
  EXPECT_EQ(inside & 0xFF, 0xFFu);
  EXPECT_EQ(MemoryPixel(mem, 70, 50), 0xFFFFFFu);
}

}  // namespace
