/*
 * Checks how a scroll bar turns its length, range and position into a thumb, and how presses,
 * drags and eased runs change that position. Input goes in as messages or direct calls, and the
 * results are read from the bar and from a listener that records the positions it is told. Time
 * moves only through Run(), so an eased scroll can be stopped halfway. The bars of one test share
 * the listener, so a test that makes several must clear it before checking what one of them
 * reported. Two tests drive the animation class without a bar.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/message_loop.h"
#include "container_fixtures.h"
#include "gui/core/zu_scroll_bar.h"
#include "test_support/test_util.h"

namespace {

using namespace containers_test;

// Keeps the reported positions in order. The two other answers are what the bar goes by when its
// range grows while it stands at the end.
struct Listener : ZuScrollBarListener {
  void OnScrollPosChanged(int p, ZuWidget*) override { positions.push_back(p); }
  bool IsScrollActive(ZuWidget*) override { return active; }
  int GetScrollExtent(ZuWidget*) override { return extent; }
  std::vector<int> positions;
  bool active = false;
  int extent = 0;
};

class ScrollBarTest : public ::testing::Test {
 protected:
  // The bar is a child of root_ and nothing here deletes it. A new bar has a provisional thumb, so
  // tests that need the laid-out one call SetPos() afterwards.
  ZuScrollBar* MakeBar(const ZuRect& r, bool horizontal = false) {
    return new ZuScrollBar(&root_, r, &listener_, horizontal);
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // The root is declared last and so destroyed first, while the listener, loop and clock its bars
  // use still exist.
  base::TestClock clock_;
  base::MessageLoop loop_;
  Listener listener_;
  TestRoot root_{400, 300};
};

TEST_F(ScrollBarTest, ThumbLengthAndOffset) {
  struct Case {
    const char* name;
    int length, range, position;
    int thumb_top, thumb_length;
  };
  // The thumb is length * length / (length + range), at least 30: 200 * 200 / 300 = 133. Its
  // offset is the free space times position / range: 67 * 50 / 100 = 33. With length 40 and range
  // 1000 the quotient is 1, so the minimum applies and 10 px stay free.
  const Case cases[] = {
      {"200 long, range 100, at 50", 200, 100, 50, 33, 133},
      {"at 0", 200, 100, 0, 0, 133},
      {"minimum length", 40, 1000, 0, 0, 30},
      {"minimum length at the end", 40, 1000, 1000, 10, 30},
      {"range 0 fills the bar", 120, 0, 0, 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(10, 5, 13, c.length));
    bar->SetRange(c.range);
    bar->SetPos(ZuRect().SetXYWH(10, 5, 13, c.length));
    // The position comes after the range because it is clamped to it.
    bar->SetScrollPos(c.position);
    EXPECT_EQ(bar->GetThumbRect(), ZuRect().SetXYWH(10, 5 + c.thumb_top, 13, c.thumb_length));
    ZuScrollBar* h = MakeBar(ZuRect().SetXYWH(5, 10, c.length, 13), true);
    h->SetRange(c.range);
    h->SetPos(ZuRect().SetXYWH(5, 10, c.length, 13));
    h->SetScrollPos(c.position);
    EXPECT_EQ(h->GetThumbRect(), ZuRect().SetXYWH(5 + c.thumb_top, 10, c.thumb_length, 13));
  }
}

TEST_F(ScrollBarTest, NewAndHiddenBarsKeepTheirFirstThumb) {
  ZuScrollBar* v = MakeBar(ZuRect().SetXYWH(50, 60, 13, 200));
  // Before its first layout the thumb is 10 px thick and 30 long, whatever the bar's size.
  EXPECT_EQ(v->GetThumbRect(), ZuRect().SetXYWH(50, 60, 10, 30));
  v->Hide();
  v->SetPos(ZuRect().SetXYWH(40, 20, 13, 100));
  // Laying out a hidden bar moves the thumb and gives it the full 13 px thickness, but its length
  // stays at 30.
  EXPECT_EQ(v->GetThumbRect(), ZuRect().SetXYWH(40, 20, 13, 30));
  ZuScrollBar* h = MakeBar(ZuRect().SetXYWH(50, 60, 200, 13), true);
  EXPECT_EQ(h->GetThumbRect(), ZuRect().SetXYWH(50, 60, 30, 10));
  // Turned horizontal by the layout: the thumb is as thick as a new bar's.
  ZuScrollBar* turned = MakeBar(ZuRect().SetXYWH(0, 100, 200, 13));
  turned->SetAttribute("vertical", "false");
  EXPECT_TRUE(turned->IsHorizontal());
  EXPECT_EQ(turned->GetThumbRect(), ZuRect().SetXYWH(0, 100, 30, 10));
  // A value that is neither true nor false leaves the orientation as it was.
  turned->SetAttribute("vertical", "maybe");
  EXPECT_TRUE(turned->IsHorizontal());
  turned->SetAttribute("vertical", "true");
  EXPECT_FALSE(turned->IsHorizontal());
  EXPECT_FALSE(turned->IsWindowDragArea());
}

TEST_F(ScrollBarTest, PositionIsClampedAndReported) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 0, 13, 200));
  bar->SetPos(ZuRect().SetXYWH(0, 0, 13, 200));
  bar->SetRange(80);
  bar->SetScrollPos(-5);  // from 0 to -5: clamped back to 0, still reported
  bar->SetScrollPos(90);
  bar->SetScrollPos(80);  // the stored value: nothing
  bar->SetScrollPos(25);
  // A request is compared with the stored position before it is clamped. So -5 differs from 0 and
  // reports 0 although nothing moved, while 80 equals the stored value and stays silent.
  EXPECT_EQ(listener_.positions, (std::vector<int>{0, 80, 25}));
  EXPECT_EQ(bar->GetScrollPos(), 25);
  // A negative range becomes 0, which pulls the position back to 0 and lets the thumb fill the
  // bar.
  bar->SetRange(-3);
  EXPECT_EQ(bar->GetRange(), 0);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  EXPECT_EQ(bar->GetThumbRect(), ZuRect().SetXYWH(0, 0, 13, 200));
}

TEST_F(ScrollBarTest, StickToEndWithinTheExtent) {
  struct Case {
    const char* name;
    int growth;
    bool sticks;
  };
  // The extent is 40 and the limit is inclusive: growth of 40 still sticks, 50 does not.
  const Case cases[] = {{"+30 sticks", 30, true}, {"+40 sticks", 40, true}, {"+50 does not", 50, false},
                        {"shrinking does not", -30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener_.positions.clear();
    listener_.active = true;
    listener_.extent = 40;
    ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 0, 13, 200));
    bar->SetRange(100);
    bar->SetScrollPos(100);
    // Drops the report from SetScrollPos(), so that what remains comes from SetRange() alone.
    listener_.positions.clear();
    bar->SetRange(100 + c.growth);
    if (c.sticks) {
      EXPECT_EQ(bar->GetScrollPos(), 100 + c.growth);
      EXPECT_EQ(listener_.positions, std::vector<int>{100 + c.growth});
    } else if (c.growth > 0) {
      EXPECT_EQ(bar->GetScrollPos(), 100);
      EXPECT_TRUE(listener_.positions.empty());
    } else {
      // The shorter range clamps the position from 100 to 70, and the listener hears of it.
      EXPECT_EQ(bar->GetScrollPos(), 70);
      EXPECT_EQ(listener_.positions, std::vector<int>{70});
    }
  }
  // Not active, or no extent: no sticking.
  for (auto [active, extent] : {std::pair{false, 40}, std::pair{true, 0}}) {
    listener_.active = active;
    listener_.extent = extent;
    ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 0, 13, 200));
    bar->SetScrollPos(100);
    bar->SetRange(110);
    EXPECT_EQ(bar->GetScrollPos(), 100);
  }
}

TEST_F(ScrollBarTest, EasedRunEndsExactlyOnItsTarget) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 0, 13, 200));
  bar->SetRange(1000);
  bar->ScrollDownBy(100);
  EXPECT_TRUE(bar->IsAnimating());
  // Halfway through the 300 ms run the position must lie strictly between start and target.
  Run(150);
  const size_t applied_mid_run = listener_.positions.size();
  EXPECT_GT(bar->GetScrollPos(), 0);
  EXPECT_LT(bar->GetScrollPos(), 100);
  Run(200);
  EXPECT_FALSE(bar->IsAnimating());
  EXPECT_EQ(bar->GetScrollPos(), 100);
  // At most one value per 50 ms while running, and the final one.
  EXPECT_LE(listener_.positions.size(), 300 / 50 + 1u);
  // The target is reported when the run ends, even if the last value went out less than 50 ms
  // before.
  EXPECT_GE(listener_.positions.size(), applied_mid_run + 1);
  for (size_t i = 1; i < listener_.positions.size(); ++i) EXPECT_GT(listener_.positions[i], listener_.positions[i - 1]);
  // Back towards 0 reaches 0.
  bar->ScrollUpBy(100);
  Run(320);
  EXPECT_EQ(bar->GetScrollPos(), 0);
}

TEST_F(ScrollBarTest, AnimationEndReportsTheFinalValueSecond) {
  struct Recorder : ZuGuiAnimationDelegate {
    // Takes the address of the pointer because the animation needs the recorder in its
    // constructor, so the recorder has to exist first.
    explicit Recorder(ZuScrollAnime** a) : anime(a) {}
    void AnimationEnded(ZuGuiAnimation* a) override {
      ends.push_back(static_cast<int>(a->GetValue()));
      finals.push_back((*anime)->IsFinalReport());
    }
    ZuScrollAnime** anime;
    std::vector<int> ends;
    std::vector<bool> finals;
  };
  ZuScrollAnime* anime = nullptr;
  Recorder r(&anime);
  ZuScrollAnime own(300, &r, nullptr);
  anime = &own;
  // Direction 1 scrolls towards larger values: from 40 over a distance of 100, the target is 140.
  own.Scroll(1, 100, 40);
  Run(280);
  const int last_step = static_cast<int>(own.GetValue());
  EXPECT_LT(last_step, 140);
  Run(40);
  // The delegate hears the end twice, first with the value of the last step and then with the
  // exact target. Only the second call is flagged as final, so a delegate that acts once must
  // check the flag.
  EXPECT_EQ(r.ends, (std::vector<int>{last_step, 140}));
  EXPECT_EQ(r.finals, (std::vector<bool>{false, true}));
  EXPECT_EQ(own.progress(), 1.0);
}

TEST_F(ScrollBarTest, RequestsDuringARunAddUp) {
  ZuScrollAnime own(300, nullptr, nullptr);
  own.Scroll(1, 20, 0);
  EXPECT_EQ(own.distance(), 20);
  Run(40);
  own.Scroll(1, 20, 5);
  // A request during a run adds its distance to the current one, 20 + 20, and the start moves to
  // the position passed with it.
  EXPECT_EQ(own.distance(), 40);
  EXPECT_EQ(own.start(), 5);
  own.Scroll(0, 40, 5);  // 40 - 40 is 0: the distance takes the request once more
  EXPECT_EQ(own.distance(), -40);
  Run(320);
  // 5 - 40 = -35: the animation does not clamp, so limits are up to whoever applies the value.
  EXPECT_EQ(own.GetValue(), -35);
}

TEST_F(ScrollBarTest, TrackPressesScrollByLines) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(100, 0, 13, 200));
  bar->SetRange(200);
  // The thumb is 200 * 200 / 400 = 100 long, and its offset is 100 * 150 / 200 = 75. It is 10 px
  // thick because this bar was not laid out again.
  bar->SetScrollPos(150);  // thumb at 75..175, x 100..110
  Send(bar, WM_LBUTTONDOWN, 105, 10);
  Run(320);
  // A press on the track moves one line of 20 px towards the pointer.
  EXPECT_EQ(bar->GetScrollPos(), 130);
  Send(bar, WM_LBUTTONDOWN, 105, 190);  // thumb at 65..165
  Run(320);
  EXPECT_EQ(bar->GetScrollPos(), 150);
  // Beside the thumb's span, or on the thumb's bottom edge: nothing.
  Send(bar, WM_LBUTTONDOWN, 111, 10);
  Send(bar, WM_LBUTTONDOWN, 105, 175);
  EXPECT_FALSE(bar->IsAnimating());

  // Two quick presses: 40 px from where the second press finds the bar.
  Send(bar, WM_LBUTTONDOWN, 105, 5);
  Run(100);
  const int reached = bar->GetScrollPos();
  EXPECT_LT(reached, 150);
  Send(bar, WM_LBUTTONDOWN, 105, 5);
  Run(320);
  // The distances add up to 40, but the start is taken anew at the second press. What the first
  // run had already covered is not deducted, so the bar ends further than 40 from 150.
  EXPECT_EQ(bar->GetScrollPos(), reached - 40);
}

TEST_F(ScrollBarTest, HorizontalTrackPressesBesideTheThumb) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 100, 200, 13), true);
  bar->SetRange(100);
  bar->SetPos(ZuRect().SetXYWH(0, 100, 200, 13));
  bar->SetScrollPos(50);  // thumb at x 33..166
  Send(bar, WM_LBUTTONDOWN, 190, 105);
  Run(320);
  EXPECT_EQ(bar->GetScrollPos(), 70);
  // At 70 the thumb starts at 67 * 70 / 100 = 46, so x = 5 is on the track before it.
  Send(bar, WM_LBUTTONDOWN, 5, 105);
  Run(320);
  EXPECT_EQ(bar->GetScrollPos(), 50);
}

TEST_F(ScrollBarTest, DraggingTheThumb) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(100, 0, 13, 200));
  bar->SetRange(100);
  bar->SetPos(ZuRect().SetXYWH(100, 0, 13, 200));  // thumb 0..133
  Send(bar, WM_MOUSEMOVE, 105, 50);
  EXPECT_TRUE(bar->IsHovering());
  Send(bar, WM_LBUTTONDOWN, 105, 50);
  EXPECT_TRUE(bar->IsDragging());
  // Pressing the thumb captures the pointer, both at the root and in the shared holder, so moves
  // outside the bar still reach it.
  EXPECT_TRUE(root_.capture);
  EXPECT_TRUE(GetCaptureWidgetHolder()->Holds(bar));
  // 33 px of 67 free px: half the range.
  Send(bar, WM_MOUSEMOVE, 300, 83, MK_LBUTTON);
  // 33 * 100 / 67 is 49.25, cut to 49. The x of 300 is far off the bar and has no effect.
  EXPECT_EQ(bar->GetScrollPos(), 49);
  EXPECT_TRUE(bar->IsHovering());  // outside, but dragging
  // Far above the window the words wrap to large values: ignored.
  Send(bar, WM_MOUSEMOVE, 105, 65530, MK_LBUTTON);
  EXPECT_EQ(bar->GetScrollPos(), 49);
  Send(bar, WM_MOUSEMOVE, 105, 400, MK_LBUTTON);
  EXPECT_EQ(bar->GetScrollPos(), 100);
  Send(bar, WM_LBUTTONUP, 300, 400);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_FALSE(bar->IsHovering());
  EXPECT_FALSE(root_.capture);
  EXPECT_EQ(GetCaptureWidgetHolder()->GetWidget(), nullptr);
  // The ignored move reported nothing, and neither did the release.
  EXPECT_EQ(listener_.positions, (std::vector<int>{49, 100}));
}

// The painted thumb: translucent black over white, following the pointer while dragged, inside the bar.
TEST_F(ScrollBarTest, PaintsOnlyTheThumbWithItsStateLook) {
  const int W = 60, H = 220;
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, W, H));
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(20, 10, 13, 200));
  bar->SetRange(100);
  bar->SetPos(ZuRect().SetXYWH(20, 10, 13, 200));  // thumb 10..143, painted from x 23 to 31
  auto paint = [&] {
    // The thumb is translucent, so the background is reset to white each time; otherwise repeated
    // paints would darken it.
    PatBlt(mem.GetDC(), 0, 0, W, H, WHITENESS);
    bar->DoPaint(mem.GetDC(), ZuRect(0, 0, W, H));
  };
  // Black over white gives equal channels, so the lowest byte is enough.
  auto grey = [&](int x, int y) { return static_cast<int>(MemoryPixel(mem, x, y) & 0xFF); };
  paint();
  EXPECT_EQ(grey(22, 50), 0xFF);  // the left inset
  EXPECT_NEAR(grey(25, 50), 255 - 255 * 0x50 / 255, 2);
  EXPECT_EQ(grey(32, 50), 0xFF);  // the right inset
  EXPECT_EQ(grey(25, 180), 0xFF);  // the channel is not painted
  Send(bar, WM_MOUSEMOVE, 25, 50);
  paint();
  EXPECT_NEAR(grey(25, 50), 255 - 255 * 0x82 / 255, 2);
  Send(bar, WM_LBUTTONDOWN, 25, 50);
  // No move message is sent: painting a dragged thumb reads the cursor itself. The thumb is 133
  // long and stops at 77..210, which covers y = 200 and leaves y = 60 bare.
  root_.cursor = ZuPoint(25, 500);  // far below: the thumb stops at the bar's end
  paint();
  EXPECT_NEAR(grey(25, 200), 255 - 255 * 0x96 / 255, 2);
  EXPECT_EQ(grey(25, 60), 0xFF);
  bar->SetWhiteThumb();
  Send(bar, WM_LBUTTONUP, 25, 50);
  paint();
  // A white thumb leaves the white background unchanged at any opacity, where the black one would
  // have greyed it.
  EXPECT_EQ(MemoryPixel(mem, 25, 50), 0xFFFFFFu);
}

TEST_F(ScrollBarTest, DestroyedDuringARunTellsNobody) {
  ZuScrollBar* bar = MakeBar(ZuRect().SetXYWH(0, 0, 13, 200));
  bar->SetRange(500);
  bar->ScrollDownBy(200);
  Run(60);
  const size_t told = listener_.positions.size();
  // The bar goes away in the middle of its run, and the pointer must not be used after this.
  root_.DestroyChild(bar);
  Run(400);
  EXPECT_EQ(listener_.positions.size(), told);
  // The unfinished animation has also left the shared container, so no later tick can reach it.
  EXPECT_EQ(GetAnimationContainer()->ElementCount(), 0u);
}

}  // namespace
