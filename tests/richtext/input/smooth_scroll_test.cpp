// Wheel, pan and smooth scrolling on the test clock: 25 ms ticks, accumulation, acceleration, the
// pan dead zone, paging, gliding to a line boundary and the origin mark.
#include "richtext/engine/library.h"
#include "richtext/input/input_test_util.h"

namespace {

constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

class SmoothScroll : public InputTest {
 protected:
  void MakeTall(RECT client = {0, 0, 200, 100}) {
    MakeFocused(kPlain, client);
    std::u16string text;
    for (int i = 0; i < 300; i++) text += u"line\r";
    SetText(text);
    ASSERT_TRUE(ML()->GetFlags() & DF_VSCROLLSHOWN);
  }
  bool SmoothTimer() {
    return std::find(host_->timers.begin(), host_->timers.end(), RETID_SMOOTHSCROLL) != host_->timers.end();
  }
  void Wheel(int delta) { host_->Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))), 0); }
  // Ticks of 25 ms until the smooth scroll stops (at most limit); how many ran.
  int RunSmooth(base::TestClock& clock, int limit = 200) {
    int ticks = 0;
    while (SmoothTimer() && ticks < limit) {
      clock.AdvanceMillis(25);
      base::test::RunUntilIdle();
      ticks++;
    }
    return ticks;
  }
};

TEST_F(SmoothScroll, OneNotchScrollsThreeLinesInNineTicksAndTwoQuickNotchesAddUp) {
  base::TestClock clock;
  MakeTall();
  const LONG d3 = ML()->PixelsForLines(3, FALSE);
  ASSERT_GT(d3, 0);
  Wheel(-120);
  EXPECT_TRUE(SmoothTimer());
  // A third of a line per tick: nine ticks cover the three lines (to the pixel the fixed-point
  // speed rounds away), and the scroll then ends on the line.
  RunSmooth(clock, 9);
  EXPECT_GE(ML()->GetYScroll(), d3 - 1);
  EXPECT_LE(RunSmooth(clock), 1);
  EXPECT_FALSE(SmoothTimer());
  EXPECT_EQ(ML()->GetYScroll(), d3);
  EXPECT_EQ(ML()->FirstVisibleLineOffset(), 0);

  const LONG y0 = ML()->GetYScroll();
  const LONG d6 = ML()->PixelsForLines(6, FALSE);
  Wheel(-120);
  Wheel(-120);
  RunSmooth(clock);
  EXPECT_EQ(ML()->GetYScroll() - y0, d6);
  // A positive delta scrolls up.
  clock.AdvanceMillis(1000);
  Wheel(120);
  RunSmooth(clock);
  EXPECT_EQ(ML()->GetYScroll() - y0, d6 - d3);
}

TEST_F(SmoothScroll, DeltasOfFortyThreeTimesScrollOnce) {
  base::TestClock clock;
  MakeTall();
  const LONG d3 = ML()->PixelsForLines(3, FALSE);
  Wheel(-40);
  Wheel(-40);
  EXPECT_FALSE(SmoothTimer());
  EXPECT_EQ(host_->lastHr, S_OK);
  Wheel(-40);
  EXPECT_TRUE(SmoothTimer());
  RunSmooth(clock);
  EXPECT_EQ(ML()->GetYScroll(), d3);
  // Nothing was kept: two more deltas of 40 do not scroll.
  Wheel(-40);
  Wheel(-40);
  EXPECT_FALSE(SmoothTimer());
}

TEST_F(SmoothScroll, AcceleratedMessagesScrollTwiceFromTheSixthAndEightTimesFromTheEleventh) {
  base::TestClock clock;
  MakeTall();
  const LONG line = ML()->PixelsForLines(1, FALSE);
  LONG* st = ML()->SmoothScrollState();
  Wheel(-120);  // starts the scroll: not accelerated
  LONG rem = st[SS_REMAINING];
  EXPECT_EQ(rem, 3 * line);
  for (int k = 1; k <= 12; k++) {
    clock.AdvanceMillis(10);  // no tick in between
    Wheel(-120);
    LONG added = st[SS_REMAINING] - rem;
    rem = st[SS_REMAINING];
    LONG factor = k >= 11 ? 8 : k >= 6 ? 2 : 1;
    EXPECT_EQ(added, 3 * factor * line) << "accelerated message " << k;
  }
  // Accelerated speed: the whole distance in one tick.
  EXPECT_EQ(st[SS_SPEED], 100000 * 3 * 8 * line);
  RunSmooth(clock, 1000);
  // After a pause of 900 ms without a running scroll the count starts again.
  clock.AdvanceMillis(900);
  Wheel(-120);
  EXPECT_EQ(st[SS_REMAINING], 3 * line);
  EXPECT_EQ(st[SS_SPEED], MulDiv(100000, MulDiv(3 * line, 1, 3), 3));
}

TEST_F(SmoothScroll, PanDeadZonePagingAndGlidingToALine) {
  base::TestClock clock;
  MakeTall();
  host_->Send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 50));
  ASSERT_TRUE(Engine()->_pan.flags & PAN_ACTIVE);
  // Inside the dead zone: no scroll, the neutral cursor (vertical panning only).
  Engine()->_xMouse = 101;
  Engine()->_yMouse = 52;
  Advance(clock, 200, 50);
  EXPECT_EQ(ML()->GetYScroll(), 0);
  HCURSOR neutral = LoadCursorW(QuorModuleHandle(), MAKEINTRESOURCEW(IDC_PAN_VNEUTRAL));
  ASSERT_NE(neutral, nullptr);
  EXPECT_EQ(host_->lastCursor, neutral);
  EXPECT_TRUE(Engine()->_pan.flags & PAN_MARKDRAWN);

  // 45 % of the height below the origin: one page per 50 ms tick.
  Engine()->_yMouse = 95;
  Advance(clock, 50, 50);
  LONG page1 = ML()->GetYScroll();
  EXPECT_GT(page1, 50);
  Advance(clock, 50, 50);
  EXPECT_GE(ML()->GetYScroll(), 2 * page1 - ML()->PixelsForLines(1, FALSE));
  EXPECT_EQ(host_->lastCursor, LoadCursorW(QuorModuleHandle(), MAKEINTRESOURCEW(IDC_PAN_DOWN)));

  // Close to the origin it glides; releasing the button ends on a line boundary.
  Engine()->_yMouse = 62;
  Advance(clock, 60, 5);
  host_->Send(WM_MBUTTONUP, 0, MAKELPARAM(100, 62));
  EXPECT_FALSE(Engine()->_pan.flags & (PAN_ACTIVE | PAN_MARKDRAWN));
  RunSmooth(clock);
  EXPECT_FALSE(SmoothTimer());
  EXPECT_EQ(ML()->FirstVisibleLineOffset(), 0);
}

TEST_F(SmoothScroll, TheOriginMarkDrawnTwiceLeavesThePixelsUnchanged) {
  MakeTall();
  host_->Draw();
  std::vector<uint32_t> before;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) before.push_back(host_->Pixel(x, y));
  Engine()->_pan.xOrigin = 60;
  Engine()->_pan.yOrigin = 40;
  Engine()->_pan.hbmp = LoadBitmapW(QuorModuleHandle(), MAKEINTRESOURCEW(IDB_PAN_BOTH));
  ASSERT_NE(Engine()->_pan.hbmp, nullptr);
  ToggleOriginMark(Engine(), host_->DC(), TRUE);
  int changed = 0;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) changed += host_->Pixel(x, y) != before[static_cast<size_t>(y) * 200 + x];
  EXPECT_GT(changed, 20);
  ToggleOriginMark(Engine(), host_->DC(), FALSE);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) ASSERT_EQ(host_->Pixel(x, y), before[static_cast<size_t>(y) * 200 + x]) << x << "," << y;
}

}  // namespace
