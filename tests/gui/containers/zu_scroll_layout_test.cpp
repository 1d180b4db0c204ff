/*
 * Exercises a vertical scroll layout inside a 400 x 400 test root: how it stacks children, sizes
 * and shows its two bars, and shares mouse input between bars, children and nested scroll areas.
 * The fixture places the layout at (10, 20) with size 200 x 300, so expected frame positions are
 * that origin plus the child's bounds minus the scroll offset. Tests add probes, call Relayout,
 * then send input and read back offsets and probe counters. Wheel scrolling is animated, so the
 * test clock has to be advanced before an offset is final.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/message_loop.h"
#include "container_fixtures.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_scroll_layout.h"
#include "test_support/test_util.h"

namespace {

using namespace containers_test;

class ScrollLayoutTest : public ::testing::Test {
 protected:
  ScrollLayoutTest() {
    layout_ = new ZuScrollVerticalLayout(&root_);
    layout_->SetPos(ZuRect().SetXYWH(10, 20, 200, 300));
  }
  // The height is set as an attribute and takes effect at the next Relayout, so callers add or
  // change children first and lay out afterwards.
  Probe* Add(int height, const std::u16string& id = u"") {
    auto* c = new Probe(layout_, id);
    c->SetAttribute("height", std::to_string(height).c_str());
    return c;
  }
  // Puts the cursor inside the layout and calls its wheel handler directly, bypassing the routing
  // to children that Send goes through.
  void Wheel(int delta) {
    root_.cursor = ZuPoint(50, 100);
    layout_->OnMouseWheel(nullptr, WM_MOUSEWHEEL, WheelWp(delta), 0);
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // Members are destroyed in reverse order, so the root goes first, while the loop and the clock
  // still exist.
  base::TestClock clock_;
  base::MessageLoop loop_;
  TestRoot root_{400, 400};
  ZuScrollVerticalLayout* layout_;
};

TEST_F(ScrollLayoutTest, StacksChildrenAndShowsTheBarForOverflow) {
  Probe* a = Add(200);
  Probe* b = Add(250);
  b->SetAttribute("width", "120");
  Probe* flexible = new Probe(layout_);
  layout_->Relayout();
  EXPECT_EQ(a->GetBounds(), ZuRect().SetXYWH(0, 0, 200, 200));
  EXPECT_EQ(b->GetBounds(), ZuRect().SetXYWH(0, 200, 120, 250));
  // A child without a height gets what is left of the viewport; 300 - 450 is negative, so it gets
  // 0 and adds nothing to the content.
  EXPECT_EQ(flexible->GetBounds(), ZuRect().SetXYWH(0, 450, 200, 0));
  EXPECT_EQ(layout_->GetContentSize(), ZuSize(200, 450));
  ZuScrollBar* v = layout_->FindVScrollBar();
  ZuScrollBar* h = layout_->FindHScrollBar();
  ASSERT_TRUE(v && h);
  EXPECT_TRUE(v->IsVisible());
  // The range is content minus viewport: 450 - 300 = 150.
  EXPECT_EQ(v->GetRange(), 150);
  EXPECT_FALSE(h->IsVisible());
  // Each bar stops short of the corner by the other's 13 pixels, 200 - 13 = 187 and 300 - 13 =
  // 287, even though the horizontal one is hidden.
  EXPECT_EQ(v->GetBounds(), ZuRect().SetXYWH(187, 0, 13, 287));
  EXPECT_EQ(h->GetBounds(), ZuRect().SetXYWH(0, 287, 187, 13));
  // The bars are drawn and routed by the layout, not as children.
  EXPECT_EQ(layout_->GetChildCount(), 3);
  EXPECT_EQ(v->GetParent(), layout_);
}

TEST_F(ScrollLayoutTest, WheelNotchesEaseAndClampAtTheEnd) {
  Add(200);
  Add(250);
  layout_->Relayout();
  Wheel(-120);
  Run(320);
  // One notch of 120 is worth 100 pixels, and 320 ms is enough for the run to finish.
  EXPECT_EQ(layout_->GetScrollY(), 100);
  // Children move with the offset, the bars do not.
  EXPECT_EQ(layout_->GetChild(1)->GetFrameRect().top, 20 + 200 - 100);
  EXPECT_EQ(layout_->FindVScrollBar()->GetFrameRect().top, 20);

  Wheel(120);
  Run(320);
  EXPECT_EQ(layout_->GetScrollY(), 0);
  // A second notch during a run adds up: 200 from where the run got to, clamped at 150.
  Wheel(-120);
  Run(60);
  Wheel(-120);
  Run(320);
  EXPECT_EQ(layout_->GetScrollY(), 150);
  // A fine-grained wheel (delta 60) is 0 notches.
  Wheel(60);
  Run(320);
  EXPECT_EQ(layout_->GetScrollY(), 150);
  // Outside the layout nothing moves.
  root_.cursor = ZuPoint(300, 100);
  // Called directly because Wheel() would put the cursor back inside; x 300 is right of the
  // layout's edge at 210.
  layout_->OnMouseWheel(nullptr, WM_MOUSEWHEEL, WheelWp(120), 0);
  EXPECT_FALSE(layout_->FindVScrollBar()->IsAnimating());
}

TEST_F(ScrollLayoutTest, ContentThatFitsHidesTheBarAndResetsTheOffset) {
  Probe* a = Add(200);
  Probe* b = Add(250);
  layout_->Relayout();
  layout_->GetVScrollBar()->SetScrollPos(120);
  EXPECT_EQ(layout_->GetScrollY(), 120);
  b->SetAttribute("height", "50");
  layout_->Relayout();
  EXPECT_FALSE(layout_->FindVScrollBar()->IsVisible());
  // The content is now 200 + 50 = 250, under the viewport's 300, so the old offset of 120 must not
  // survive with the bar hidden.
  EXPECT_EQ(layout_->GetScrollY(), 0);
  EXPECT_EQ(a->GetFrameRect().top, 20);
  Wheel(-120);
  EXPECT_FALSE(layout_->FindVScrollBar()->IsAnimating());
}

TEST_F(ScrollLayoutTest, ScrollToCountsEveryChild) {
  Add(100);
  Probe* hidden = Add(50);
  hidden->SetAttribute("visible", "false");
  // Relayout leaves the invisible child out of the content (100 + 300 = 400, range 100), but
  // ScrollTo still adds its height, so it is given bounds by hand.
  hidden->SetBoundsRect(ZuRect().SetXYWH(0, 0, 200, 50));
  Probe* third = Add(300);
  new Probe(third, u"deep");
  layout_->Relayout();
  ASSERT_TRUE(layout_->FindVScrollBar()->IsVisible());
  ZuGuiArgs args;
  args.SetChildString("Value", "deep");
  layout_->ExecCommand(u"ScrollTo", &args);
  EXPECT_EQ(layout_->GetScrollY(), 100);  // 100 + 50 = 150, clamped to the range 100
  layout_->GetVScrollBar()->SetScrollPos(0);
  third->SetAttribute("height", "500");
  layout_->Relayout();
  layout_->ExecCommand(u"ScrollTo", &args);
  // The content is now 600 and the range 300, so the sum 150 is reached unclamped. The target id
  // sits on a grandchild; the offset is that of the direct child holding it.
  EXPECT_EQ(layout_->GetScrollY(), 150);
  args.SetChildString("Value", "nobody");
  layout_->GetVScrollBar()->SetScrollPos(10);
  layout_->ExecCommand(u"ScrollTo", &args);
  // An unknown id leaves the offset as it was.
  EXPECT_EQ(layout_->GetScrollY(), 10);
  // With the bar hidden nothing moves.
  third->SetAttribute("height", "10");
  layout_->Relayout();
  args.SetChildString("Value", "deep");
  layout_->ExecCommand(u"ScrollTo", &args);
  EXPECT_EQ(layout_->GetScrollY(), 0);
}

TEST_F(ScrollLayoutTest, ScrollWidthAndWhiteThumbs) {
  auto* other = new ZuScrollVerticalLayout(&root_);
  other->SetAttribute("scroll_width", "20");
  other->SetAttribute("scrooll", "white");
  other->SetPos(ZuRect().SetXYWH(0, 0, 100, 80));
  EXPECT_EQ(other->FindVScrollBar()->GetBounds(), ZuRect().SetXYWH(80, 0, 20, 60));
  EXPECT_EQ(other->FindHScrollBar()->GetBounds(), ZuRect().SetXYWH(0, 60, 80, 20));
  EXPECT_EQ(other->FindVScrollBar()->GetThumbLooks().normal().bk_color, 0x50ffffffu);
  EXPECT_EQ(other->FindHScrollBar()->GetThumbLooks().onmousepress().bk_color, 0x96ffffffu);
  // Text that is not a number reads as width 0.
  other->SetAttribute("scroll_width", "x");
  EXPECT_EQ(other->GetScrollBarWidth(), 0);
}

TEST_F(ScrollLayoutTest, WideContentShowsTheHorizontalBar) {
  Probe* wide = Add(100);
  wide->SetAttribute("width", "350");
  layout_->Relayout();
  ZuScrollBar* h = layout_->FindHScrollBar();
  EXPECT_TRUE(h->IsVisible());
  // The range is 350 - 200 = 150; the viewport width is not reduced by the vertical bar's strip.
  EXPECT_EQ(h->GetRange(), 150);
  h->SetScrollPos(40);
  EXPECT_EQ(layout_->GetScrollX(), 40);
  EXPECT_EQ(wide->GetFrameRect().left, 10 - 40);
}

TEST_F(ScrollLayoutTest, BarStripsKeepClicksFromChildren) {
  Probe* a = Add(250);
  layout_->Relayout();
  // Content fits: both bars hidden, yet their strips take presses.
  ASSERT_FALSE(layout_->FindVScrollBar()->IsVisible());
  // Local x 195 lies in the vertical strip (187 to 200) and also inside the child, which is 200
  // wide, so only the strip keeps the press from it.
  Send(layout_, WM_LBUTTONDOWN, 10 + 195, 50);
  Send(layout_, WM_LBUTTONDOWN, 50, 20 + 295);
  EXPECT_EQ(a->downs, 0);
  Send(layout_, WM_LBUTTONDOWN, 50, 50);
  Send(layout_, WM_LBUTTONDOWN, 300, 50);  // outside
  EXPECT_EQ(a->downs, 1);
  // Moves reach children only while the cursor is over the layout.
  root_.cursor = ZuPoint(50, 50);
  Send(layout_, WM_MOUSEMOVE, 50, 50);
  root_.cursor = ZuPoint(350, 50);
  // The gate looks at the root's cursor, which is why it is set along with the message
  // coordinates.
  Send(layout_, WM_MOUSEMOVE, 350, 50);
  EXPECT_EQ(a->moves, 1);
}

TEST_F(ScrollLayoutTest, ADraggedBarTakesEveryMessage) {
  Probe* a = Add(600);
  layout_->Relayout();
  ZuScrollBar* v = layout_->FindVScrollBar();
  ASSERT_TRUE(v->IsVisible());
  // Thumb at the top of the bar (frame x 197..210, y 20..).
  root_.cursor = ZuPoint(200, 30);
  Send(layout_, WM_LBUTTONDOWN, 200, 30);
  ASSERT_TRUE(v->IsDragging());
  // This point lies over the child and far from the bar, yet the drag started above keeps the
  // message with the bar.
  Send(layout_, WM_MOUSEMOVE, 50, 80, MK_LBUTTON);
  EXPECT_EQ(a->moves, 0);
  EXPECT_GT(layout_->GetScrollY(), 0);
  Send(layout_, WM_LBUTTONUP, 50, 80);
  EXPECT_FALSE(v->IsDragging());
  EXPECT_EQ(a->ups, 0);
}

TEST_F(ScrollLayoutTest, AnInnerScrollAreaTakesTheWheel) {
  Add(200);
  auto* holder = new Probe(layout_);
  holder->SetAttribute("height", "250");
  auto* area = new ZuVerticalScrollArea(holder, ZuRect(), 20, false);
  area->SetPos(ZuRect().SetXYWH(0, 0, 180, 100));
  for (int i = 0; i < 30; ++i) area->AddItem(new FixtureRow());
  layout_->Relayout();
  ASSERT_TRUE(area->FindVScrollBar()->IsVisible());
  // Over the area: the area scrolls, the layout stays.
  root_.cursor = ZuPoint(50, 20 + 200 + 50);
  // Sent through the layout's message routing, so the inner area gets its chance first. The target
  // is picked by the cursor: the area covers frame y 220 to 320, and 270 is inside.
  Send(layout_, WM_MOUSEWHEEL, 0, 0, WheelWp(-120));
  Run(320);
  EXPECT_EQ(area->GetScrollY(), 100);
  EXPECT_EQ(layout_->GetScrollY(), 0);
  // Elsewhere over the layout: the layout scrolls.
  root_.cursor = ZuPoint(50, 60);
  Send(layout_, WM_MOUSEWHEEL, 0, 0, WheelWp(-120));
  Run(320);
  EXPECT_EQ(layout_->GetScrollY(), 100);
  EXPECT_EQ(area->GetScrollY(), 100);
}

}  // namespace
