// The document tab strip in a real (headless) window: widths while the tabs fit, the overflow slots
// and the animated scroll, growing and sliding animations, closing, dragging, drawing and hit tests
// while scrolled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/draw/zu_style_sheet.h"
#include "gui/lists/dx_tab_strip.h"
#include "gui/support/widget_test_host.h"
#include "lists_fixture.h"
#include "test_support/test_util.h"

namespace {

using velm::testing::PumpUntilIdle;

class TabStripTest : public ::testing::Test {
 protected:
  TabStripTest() : host_(1100, 120) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    GetStyleSheet()->Parse(
        "#doctab_test{normal:{bkcolor:'255,200,0,0';bordercolor:'255,200,0,0';};"
        "onmouseover:{bkcolor:'255,0,0,200';bordercolor:'255,0,0,200';};};");
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // A strip of the width at (0, 0) with its first tab; `more` tabs added and settled.
  DxBaseTabStrip* Strip(int width, int more = 0) {
    auto* strip = new DxBaseTabStrip(&host_);
    strip->SetPos(ZuRect().SetXYWH(0, 0, width, 25));
    for (int i = 0; i < more; ++i) strip->ExecCommand(u"AddTab", nullptr);
    Run(1100);
    Style(strip);
    return strip;
  }
  // The tabs take the class (a strip with the class would paint its own face in it too).
  static void Style(DxBaseTabStrip* strip) {
    for (DxBaseTab* t : strip->GetTabs()) t->SetClassStyle(GetStyleSheet()->FindClass(u"doctab_test"));
  }
  static std::vector<ZuRect> Bounds(DxBaseTabStrip* strip) {
    std::vector<ZuRect> out;
    for (DxBaseTab* t : strip->GetTabs()) out.push_back(t->GetBounds());
    return out;
  }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

ZuRect R(int x, int y, int w, int h) { return ZuRect().SetXYWH(x, y, w, h); }

TEST_F(TabStripTest, TabsShareTheWidthUpTo210) {
  struct Case {
    int width, tabs;
    std::vector<ZuRect> bounds;
  };
  const Case cases[] = {
      {420, 2, {R(0, 0, 210, 25), R(210, 0, 210, 25)}},
      {421, 2, {R(0, 0, 210, 25), R(210, 0, 210, 25)}},
      {500, 3, {R(0, 0, 167, 25), R(167, 0, 166, 25), R(333, 0, 167, 25)}},
      {490, 7, {R(0, 0, 70, 25), R(70, 0, 70, 25), R(140, 0, 70, 25), R(210, 0, 70, 25), R(280, 0, 70, 25),
                R(350, 0, 70, 25), R(420, 0, 70, 25)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    DxBaseTabStrip* strip = Strip(c.width, c.tabs - 1);
    EXPECT_EQ(strip->GetIdealBounds(), c.bounds);
    EXPECT_EQ(Bounds(strip), c.bounds);
    EXPECT_EQ(strip->NeedsScroll(), nullptr);
    EXPECT_EQ(strip->GetSelectedTab(), strip->GetTabs().back());
    host_.DestroyChild(strip);
  }
}

TEST_F(TabStripTest, ANewTabGrowsFromTheBottomWhileTheOthersSlide) {
  DxBaseTabStrip* strip = Strip(1000);
  EXPECT_EQ(Bounds(strip), std::vector<ZuRect>{R(0, 0, 210, 25)});
  ZuGuiArgs args;
  args.SetChildString("Value", "Book");
  strip->ExecCommand(u"AddTab", &args);
  ASSERT_EQ(strip->GetTabs().size(), 2u);
  DxBaseTab* second = strip->GetTabs()[1];
  EXPECT_EQ(second->GetTitle(), u"Book");
  EXPECT_EQ(strip->GetTabs()[0]->GetTitle(), u"无标题");
  EXPECT_EQ(second->GetBounds(), R(210, 25, 210, 0));
  Run(150);
  EXPECT_GT(second->GetHeight(), 0);
  EXPECT_LT(second->GetHeight(), 25);
  Run(200);
  EXPECT_EQ(second->GetBounds(), R(210, 0, 210, 25));

  for (int i = 0; i < 4; ++i) strip->ExecCommand(u"AddTab", nullptr);
  // Six tabs: 1000 / 6 each; the older ones slid left while shrinking.
  Run(400);
  EXPECT_EQ(strip->GetTabs()[1]->GetBounds(), R(167, 0, 166, 25));
  EXPECT_EQ(strip->GetTabs()[5]->GetBounds(), R(833, 0, 167, 25));
}

TEST_F(TabStripTest, AddTabWaitsWhileCommandsAreSwitchedOff) {
  DxBaseTabStrip* strip = Strip(1000, 1);
  ASSERT_EQ(strip->GetTabs().size(), 2u);
  ZuGuiArgs off;
  off.SetChildString("Value", "true");
  strip->ExecCommand(u"disable_exec", &off);
  strip->ExecCommand(u"AddTab", nullptr);
  Run(400);
  EXPECT_EQ(strip->GetTabs().size(), 2u);
  ZuGuiArgs on;
  on.SetChildString("Value", "false");
  strip->ExecCommand(u"disable_exec", &on);
  strip->ExecCommand(u"AddTab", nullptr);
  Run(400);
  EXPECT_EQ(strip->GetTabs().size(), 3u);
}

TEST_F(TabStripTest, AnEighthTabOverflowsIntoItsSlotAndScrollsToTheEnd) {
  DxBaseTabStrip* strip = Strip(500, 6);
  EXPECT_EQ(strip->NeedsScroll(), nullptr);
  strip->ExecCommand(u"AddTab", nullptr);
  DxBaseTab* eighth = strip->GetTabs().back();
  EXPECT_EQ(eighth->GetBounds(), R(490, 0, 70, 25));
  EXPECT_EQ(strip->NeedsScroll(), strip);
  DxUnvisibleTabScrollBar* bar = strip->GetScrollBar();
  EXPECT_EQ(bar->GetRange(), 60);
  EXPECT_EQ(bar->GetPosition(), 0);
  Run(500);
  EXPECT_GT(bar->GetPosition(), 0);
  EXPECT_LT(bar->GetPosition(), 60);
  Run(600);
  EXPECT_EQ(bar->GetPosition(), 60);
  EXPECT_EQ(strip->GetScrollOffset(), 60);
  EXPECT_EQ(strip->GetFirstVisibleIndex(), 0);

  // The scrolled strip draws its last tab in view and a click there hits it.
  Style(strip);
  strip->SelectTabAt(0);
  host_.RepaintAll();
  // Tabs sit at their places less the 60-px offset: the eighth at 430..500.
  EXPECT_EQ(host_.PixelAt(460, 22), 0xC80000u);
  EXPECT_EQ(host_.PixelAt(5, 22), 0x0000C8u);  // the selected first tab's last 11 px
  velm::testing::Click(host_.window(), 450, 15);
  PumpUntilIdle();
  EXPECT_EQ(strip->GetSelectedTab(), eighth);
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(460, 22), 0x0000C8u);
  EXPECT_EQ(host_.PixelAt(5, 22), 0xC80000u);
  EXPECT_EQ(host_.PixelAt(505, 22), 0xFFFFFFu);
  host_.SavePng(::testing::TempDir() + "doc_tab_strip_scrolled.png");
}

TEST_F(TabStripTest, ClosingKeepsTheLastTabAndDestroysClosedOnes) {
  DxBaseTabStrip* strip = Strip(630, 3);  // four tabs, 157.5 px each
  std::vector<DxBaseTab*> tabs = strip->GetTabs();
  ASSERT_EQ(tabs.size(), 4u);
  host_.RepaintAll();

  // Closing an unselected tab keeps the selection.
  strip->SelectTabAt(2);
  base::WeakPtr<ZuWidget> closed = tabs[3]->GetWeakPtr();
  const ZuRect close = tabs[3]->GetCloseButton()->GetFrameRect();
  velm::testing::Click(host_.window(), close.left + 5, close.top + 5);
  PumpUntilIdle();
  EXPECT_EQ(strip->GetTabs().size(), 3u);
  EXPECT_EQ(strip->GetSelectedTab(), tabs[2]);
  EXPECT_EQ(closed.get(), nullptr);

  // The selected first tab hands the selection to the second; another selected tab to its left.
  strip->SelectTabAt(0);
  strip->CloseTab(tabs[0]);
  EXPECT_EQ(strip->GetSelectedTab(), tabs[1]);
  strip->SelectTab(tabs[2]);
  strip->CloseTab(tabs[2]);
  EXPECT_EQ(strip->GetSelectedTab(), tabs[1]);
  strip->CloseTab(tabs[1]);
  EXPECT_EQ(strip->GetTabs(), std::vector<DxBaseTab*>{tabs[1]});
  PumpUntilIdle();
  Run(400);
  EXPECT_EQ(strip->GetChildCount(), 1);
  EXPECT_EQ(tabs[1]->GetBounds(), R(0, 0, 210, 25));
}

TEST_F(TabStripTest, ClosingAnOffViewSelectedTabSelectsItsListNeighbour) {
  DxBaseTabStrip* strip = Strip(300, 7);  // eight tabs in 70-px slots, scrolled to the end
  std::vector<DxBaseTab*> tabs = strip->GetTabs();
  EXPECT_EQ(strip->GetScrollOffset(), 260);
  EXPECT_EQ(strip->GetFirstVisibleIndex(), 3);
  strip->SelectTab(tabs[1]);
  strip->CloseTab(tabs[1]);
  EXPECT_EQ(strip->GetSelectedTab(), tabs[0]);
}

TEST_F(TabStripTest, DragsMoveTabsFrom12PixelsAndDropBeforeTheFirstOrAfterTheLast) {
  DxBaseTabStrip* strip = Strip(630, 2);  // three tabs of 210
  std::vector<DxBaseTab*> tabs = strip->GetTabs();
  HWND w = host_.window();
  // 11 px: only the selection changes.
  velm::testing::MouseDown(w, 50, 15);
  velm::testing::MouseMove(w, 61, 15);
  velm::testing::MouseUp(w, 61, 15);
  PumpUntilIdle();
  EXPECT_EQ(strip->GetSelectedTab(), tabs[0]);
  EXPECT_EQ(strip->GetTabs(), tabs);
  EXPECT_EQ(tabs[0]->GetBounds(), R(0, 0, 210, 25));

  // 12 px: the tab follows the pointer.
  velm::testing::MouseDown(w, 50, 15);
  velm::testing::MouseMove(w, 62, 15);
  PumpUntilIdle();
  EXPECT_EQ(tabs[0]->GetBounds(), R(12, 0, 210, 25));
  // Past the last slot: it goes last.
  velm::testing::MouseMove(w, 600, 15);
  velm::testing::MouseUp(w, 600, 15);
  PumpUntilIdle();
  EXPECT_EQ(strip->GetTabs(), (std::vector<DxBaseTab*>{tabs[1], tabs[2], tabs[0]}));
  Run(400);
  EXPECT_EQ(tabs[0]->GetBounds(), R(420, 0, 210, 25));
  EXPECT_EQ(tabs[1]->GetBounds(), R(0, 0, 210, 25));

  // Before the middle of the first slot: it goes first.
  velm::testing::MouseDown(w, 500, 15);
  velm::testing::MouseMove(w, 100, 15);
  velm::testing::MouseUp(w, 100, 15);
  PumpUntilIdle();
  EXPECT_EQ(strip->GetTabs(), (std::vector<DxBaseTab*>{tabs[0], tabs[1], tabs[2]}));
  Run(400);
  EXPECT_EQ(Bounds(strip), (std::vector<ZuRect>{R(0, 0, 210, 25), R(210, 0, 210, 25), R(420, 0, 210, 25)}));
}

TEST_F(TabStripTest, ATabUnder31PixelsPaintsNoBackground) {
  DxBaseTabStrip* strip = Strip(630);
  DxBaseTab* tab = strip->GetTabs()[0];
  strip->SelectTab(nullptr);  // ignored
  ASSERT_EQ(strip->GetSelectedTab(), tab);
  tab->SetAnimatedBounds(R(0, 0, 30, 25));
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(5, 22), 0xFFFFFFu);
  tab->SetAnimatedBounds(R(0, 0, 31, 25));
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(5, 22), 0x0000C8u);
}

}  // namespace
