// The tab layout and the simple tab bar: start rectangles of the page animation, its timing and
// events, commands, hover selection, attaching a bar; the bar's button places, images, clicks and
// quiet selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_simple_tab.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/support/widget_test_host.h"
#include "lists_fixture.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace {

using namespace lists_test;

// Fixture for the layout tests: one tab layout with three pages inside a 400x300 white host. Time
// moves through clock_, so a test can stop an animation part-way and look at it. clock_ and loop_
// are declared before host_, so they exist before the widgets and outlive them.
class TabLayoutTest : public ::testing::Test {
 protected:
  // The layout gets no rectangle here. Tests that need attributes in force at the first placement,
  // such as hover_sel or attach_tab_id, set them first and then call Layout().
  TabLayoutTest() : host_(400, 300) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    layout_ = new ZuTablLayout(&host_);
    layout_->SetElementId(u"tabs");
    // Page numbers are one-based while pages_ is zero-based: page n has the id "page<n>" and sits
    // at pages_[n - 1].
    for (int i = 0; i < 3; ++i) {
      auto* page = new ZuWidget(layout_);
      page->SetElementId(u"page" + IntToWString(i + 1));
      pages_.push_back(page);
    }
    events_.BindTo(layout_);
    ended_.BindTo(layout_, u"AnimeEnded");
  }
  // The layout sits 20 pixels in from the host's corner, but page bounds are relative to the
  // layout, so a page at rest is expected at (0, 0, 300, 200).
  void Layout() { layout_->SetPos(ZuRect().SetXYWH(20, 20, 300, 200)); }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // Arguments and answer share one ZuGuiArgs object. A caller that wants the answer passes its own
  // as reply; otherwise a local one takes it and is dropped. A null key sends the command without
  // arguments.
  void Exec(const char16_t* command, const char* key = nullptr, const char* value = nullptr,
            ZuGuiArgs* reply = nullptr) {
    ZuGuiArgs local;
    ZuGuiArgs* args = reply ? reply : &local;
    if (key) args->SetChildString(key, value);
    layout_->ExecCommand(command, args);
  }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuTablLayout* layout_;
  std::vector<ZuWidget*> pages_;
  RecorderHandle events_;
  RecorderHandle ended_;
};

// Each row starts a switch and reads the bounds before the clock moves, so the page is still at
// its start rectangle; then it lets the animation finish and expects the page at rest.
TEST_F(TabLayoutTest, StartRectanglesByAnimeType) {
  Layout();
  struct Case {
    const char* type;  // null: by page order
    int from, to;
    ZuRect start;
  };
  // Order matters: a row's anime_type stays set for the following rows, so the two rows that rely
  // on page order must come first. By page order, going to a higher number starts one width to the
  // right (+300), to a lower one at -300. The named types give the direction of travel: "left"
  // starts at +300 and moves left, "down" starts at -200 and moves down.
  const Case cases[] = {
      {nullptr, 2, 3, ZuRect().SetXYWH(300, 0, 300, 200)},  {nullptr, 2, 1, ZuRect().SetXYWH(-300, 0, 300, 200)},
      {"left", 3, 1, ZuRect().SetXYWH(300, 0, 300, 200)},   {"right", 1, 3, ZuRect().SetXYWH(-300, 0, 300, 200)},
      {"up", 1, 2, ZuRect().SetXYWH(0, 200, 300, 200)},     {"down", 1, 2, ZuRect().SetXYWH(0, -200, 300, 200)},
      {"center", 1, 2, ZuRect().SetXYWH(0, 0, 300, 200)},
  };
  for (const Case& c : cases) {
    if (c.type) layout_->SetAttribute("anime_type", c.type);
    layout_->SelectPage(c.from, false);
    Exec(u"Select", "index", std::to_string(c.to).c_str());
    EXPECT_EQ(pages_[static_cast<size_t>(c.to - 1)]->GetBounds(), c.start) << (c.type ? c.type : "order") << c.to;
    EXPECT_EQ(layout_->GetStartRect(), c.start);
    // The current number changes when the switch starts, not when the page arrives.
    EXPECT_EQ(layout_->GetCurrentPageNumber(), c.to);
    // The switch takes 600 ms by default, so 700 ms is enough to complete it.
    Run(700);
    EXPECT_EQ(pages_[static_cast<size_t>(c.to - 1)]->GetBounds(), ZuRect().SetXYWH(0, 0, 300, 200));
  }
  // A quiet "center" switch grows the page from the middle.
  layout_->SelectPage(1, false);
  // The layout still has the "center" type from the last row. The quiet switch starts from an
  // empty rectangle at the middle, 300 / 2 = 150 and 200 / 2 = 100, whereas "Select" with the same
  // type started at full size.
  layout_->SwitchToPageQuiet(nullptr, 2);
  EXPECT_EQ(pages_[1]->GetBounds(), ZuRect().SetXYWH(150, 100, 0, 0));
}

TEST_F(TabLayoutTest, SwitchEventsAndRepliesFollowTheCurrentPage) {
  Layout();
  ZuGuiArgs reply;
  // "GetSel" answers under the key "CurSel"; "Get", used further down, gives the same number under
  // "Value".
  Exec(u"GetSel", nullptr, nullptr, &reply);
  EXPECT_EQ(reply.GetChildString("CurSel"), "1");
  Exec(u"Select", "index", "1");
  EXPECT_EQ(events_->Count("TabSwitch"), 0) << "the current page again: nothing";
  Exec(u"Select", "index", "2");
  ASSERT_EQ(events_->Count("TabSwitch"), 1);
  const ZuGuiArgs* e = events_->Find("TabSwitch");
  EXPECT_EQ(e->GetChildString("CurSel"), "2");
  EXPECT_EQ(e->GetChildString("SelId"), "page2");
  // The sender's id arrives twice, as the "ElementId" child and as the event's own string.
  EXPECT_EQ(e->GetChildString("ElementId"), "tabs");
  EXPECT_EQ(e->GetString(), "tabs");
  // Out of range: the page stays and "TabSwitch" still reports it.
  Exec(u"Select", "index", "9");
  EXPECT_EQ(events_->Count("TabSwitch"), 2);
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 2);
  // An empty index is dropped entirely, unlike the out-of-range 9 above, which still raised an
  // event.
  Exec(u"Select", "index", "");
  EXPECT_EQ(events_->Count("TabSwitch"), 2);
  ZuGuiArgs get;
  Exec(u"Get", nullptr, nullptr, &get);
  EXPECT_EQ(get.GetChildString("Value"), "2");
  // "Switch" wraps from the last page to the first.
  Exec(u"Switch");
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 3);
  Exec(u"Switch");
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 1);
  // "SetSilent" switches at once, without animation or event.
  Run(700);
  // The animation of the last "Switch" has to be over before the recorder is cleared, or its end
  // event and running state would spoil the checks on "SetSilent".
  events_->Clear();
  Exec(u"SetSilent", "Value", "3");
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 3);
  EXPECT_FALSE(layout_->IsPageAnimating());
  EXPECT_TRUE(events_->Names().empty());
}

TEST_F(TabLayoutTest, AnimeOffPlacesThePageAtOnce) {
  // With the animation off, the page is at rest without the clock moving, yet "TabSwitch" is still
  // raised.
  layout_->SetAttribute("anime", "false");
  Layout();
  Exec(u"Select", "index", "3");
  EXPECT_EQ(pages_[2]->GetBounds(), ZuRect().SetXYWH(0, 0, 300, 200));
  EXPECT_FALSE(layout_->IsPageAnimating());
  EXPECT_EQ(events_->Count("TabSwitch"), 1);
}

TEST_F(TabLayoutTest, AnimeIntervalSetsTheSwitchDuration) {
  struct Case {
    const char* interval;
    int duration;
  };
  // An interval of "0" falls back to 600 ms; a positive one is used as given. Each row builds its
  // own layout, because the fixture's one keeps its default interval.
  for (const Case& c : {Case{"0", 600}, Case{"250", 250}}) {
    auto* layout = new ZuTablLayout(&host_);
    new ZuWidget(layout);
    new ZuWidget(layout);
    RecorderHandle ended;
    ended.BindTo(layout, u"AnimeEnded");
    layout->SetAttribute("anime_interval", c.interval);
    layout->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
    layout->SwitchToPage(nullptr, 2);
    EXPECT_TRUE(layout->IsActive());
    // The end is bracketed by 30 ms on either side: for 250 the animation must still run at 220 ms
    // and be over at 280 ms. The end event must come once, and not before.
    Run(c.duration - 30);
    EXPECT_TRUE(layout->IsPageAnimating()) << c.interval;
    EXPECT_EQ(ended->Count("AnimeEnded"), 0);
    Run(60);
    EXPECT_FALSE(layout->IsPageAnimating()) << c.interval;
    ASSERT_EQ(ended->Count("AnimeEnded"), 1);
    EXPECT_EQ(ended->Last()->GetChildString("CurSel"), "2");
    // Removes this row's layout so that the next one starts without it in the host.
    host_.DestroyChild(layout);
  }
}

TEST_F(TabLayoutTest, InputWaitsForTheAnimationAndGoesToTheCurrentPageOnly) {
  struct Counter : ZuWidget {
    explicit Counter(ZuWidget* p) : ZuWidget(p) {}
    int OnLButtonDown(HWND, UINT, WPARAM, LPARAM) override {
      ++downs;
      return 0;
    }
    int downs = 0;
  };
  auto* layout = new ZuTablLayout(&host_);
  auto* a = new Counter(layout);
  auto* b = new Counter(layout);
  layout->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  // Both pages belong to the same 100x100 area, so the point alone cannot tell them apart; the
  // current page number decides who gets the press.
  Send(layout, WM_LBUTTONDOWN, 10, 10);
  EXPECT_EQ(a->downs, 1);
  EXPECT_EQ(b->downs, 0);
  layout->SwitchToPage(nullptr, 2);
  Send(layout, WM_LBUTTONDOWN, 10, 10);
  EXPECT_EQ(b->downs, 0) << "no input while the page slides in";
  Run(700);
  Send(layout, WM_LBUTTONDOWN, 10, 10);
  // Page a keeps its count of 1 from before the switch, which shows that the press went to b
  // alone.
  EXPECT_EQ(a->downs, 1);
  EXPECT_EQ(b->downs, 1);
  EXPECT_EQ(layout->FindWidgetAtPoint(10, 10, 0), b);
  EXPECT_TRUE(layout->IsShownOnScreen(b));
  EXPECT_FALSE(layout->IsShownOnScreen(a));
}

// Keys typed right after a switch are for the focused box of the page sliding in (a click shows a
// box and gives it the focus; the next keys must not wait for the animation); the pointer waits.
TEST_F(TabLayoutTest, KeysReachThePageSlidingInWhileThePointerWaits) {
  // Overrides OnMessage rather than a single handler, so that key, IME and mouse messages are
  // recorded alike by their number.
  struct Recording : ZuWidget {
    explicit Recording(ZuWidget* p) : ZuWidget(p) {}
    int OnMessage(HWND, UINT msg, WPARAM, LPARAM, ZuHandledFlag*) override {
      seen.push_back(msg);
      return 0;
    }
    std::vector<UINT> seen;
  };
  auto* layout = new ZuTablLayout(&host_);
  auto* a = new Recording(layout);
  auto* b = new Recording(layout);
  layout->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  layout->SwitchToPage(nullptr, 2);
  ASSERT_TRUE(layout->IsPageAnimating());
  struct Case {
    UINT msg;
    bool passes;
  };
  // Keyboard and IME messages pass during the slide; mouse messages are held back, including
  // button releases, the wheel and the leave message.
  const Case cases[] = {
      {WM_KEYDOWN, true},         {WM_CHAR, true},           {WM_KEYUP, true},
      {WM_SYSKEYDOWN, true},      {WM_SYSCHAR, true},        {WM_IME_STARTCOMPOSITION, true},
      {WM_IME_COMPOSITION, true}, {WM_IME_ENDCOMPOSITION, true}, {WM_IME_CHAR, true},
      {WM_LBUTTONDOWN, false},    {WM_LBUTTONUP, false},     {WM_MOUSEMOVE, false},
      {WM_MOUSEWHEEL, false},     {WM_RBUTTONUP, false},     {WM_MOUSELEAVE, false},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the comparison below demands exactly one message, or none, and
    // catches duplicates too.
    b->seen.clear();
    Send(layout, c.msg, 10, 10, '4');
    // The clock stands still in this loop. This check makes sure that no message ended the
    // animation early, which would make the later rows meaningless.
    EXPECT_TRUE(layout->IsPageAnimating()) << c.msg;
    EXPECT_EQ(b->seen, c.passes ? std::vector<UINT>{c.msg} : std::vector<UINT>{}) << "message " << c.msg;
  }
  EXPECT_TRUE(a->seen.empty()) << "the page switched away from took input";
  // Once the page stands still, the pointer reaches it too.
  Run(700);
  b->seen.clear();
  Send(layout, WM_LBUTTONDOWN, 10, 10);
  EXPECT_EQ(b->seen, std::vector<UINT>{WM_LBUTTONDOWN});
  EXPECT_TRUE(a->seen.empty());
}

TEST_F(TabLayoutTest, HoverSelectionShowsItsPageAndResetsWhenLeft) {
  layout_->SetAttribute("hover_sel", "2");
  Layout();
  // (100, 100) lies inside the layout, which covers 20 to 320 across and 20 to 220 down; (380,
  // 280) below is outside it but still within the host.
  velm::testing::MouseMove(host_.window(), 100, 100);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 2);
  EXPECT_TRUE(layout_->IsPageAnimating());
  EXPECT_EQ(events_->Count("TabSwitch"), 1);
  Run(700);
  velm::testing::MouseMove(host_.window(), 380, 280);
  velm::testing::PumpUntilIdle();
  // Leaving is not the mirror of entering: the return to page 1 happens at once, with no slide and
  // no second "TabSwitch".
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 1);
  EXPECT_FALSE(layout_->IsPageAnimating());
  EXPECT_EQ(events_->Count("TabSwitch"), 1);
}

TEST_F(TabLayoutTest, AutoResetGoesBackToThePageOneAfterTheDelay) {
  layout_->SetAttribute("auto_reset", "true");
  layout_->SetAttribute("anime", "false");
  Layout();
  Exec(u"Set", "Value", "3");
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 3);
  EXPECT_TRUE(layout_->IsResetTimerRunning());
  // The reset must fall between 1400 and 1600 ms after the switch: page 3 is still current at the
  // first check and page 1 at the second.
  Run(1400);
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 3);
  Run(200);
  EXPECT_EQ(layout_->GetCurrentPageNumber(), 1);
}

TEST_F(TabLayoutTest, ABarDeclaredAfterTheLayoutIsAttachedAtTheFirstPlacement) {
  layout_->SetAttribute("attach_tab_id", "bar");
  // No widget has the id "bar" yet, so the layout remembers the request and looks again when it is
  // placed. If the bar already exists, setting the attribute attaches it immediately.
  EXPECT_TRUE(layout_->IsAttachPending());
  auto* bar = new ZuSimlpleTab(&host_);
  bar->SetElementId(u"bar");
  Layout();
  EXPECT_FALSE(layout_->IsAttachPending());
  EXPECT_EQ(bar->GetTabEventListener(), layout_);
}

TEST_F(TabLayoutTest, PaintsOnlyTheCurrentPageAndFadesInWithAlpha) {
  pages_[0]->SetAttribute("bk_color", "255,255,0,0");
  pages_[1]->SetAttribute("bk_color", "255,0,0,255");
  layout_->SetAttribute("anime_alpha", "true");
  // "center" keeps the incoming page at full size, so the sampled pixel is covered for the whole
  // fade and its colour depends on alpha alone.
  layout_->SetAttribute("anime_type", "center");
  Layout();
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(100, 100), 0xFF0000u);
  layout_->SwitchToPage(nullptr, 2);
  // 300 of 600 ms. Blue over white lowers red and green equally and leaves blue high; at half
  // alpha that is about 0x80, 0x80, 0xFF. The upper limit on red proves the fade has begun, and
  // red equal to green rules out a remnant of the red page.
  Run(300);
  host_.RepaintAll();
  const uint32_t mid = host_.PixelAt(100, 100);
  // Half-way through the fade: blue over white, no red left.
  EXPECT_EQ((mid >> 16) & 0xFF, mid >> 8 & 0xFF);
  EXPECT_GT(mid & 0xFF, 0x80u);
  EXPECT_LT((mid >> 16) & 0xFF, 0xF0u);
  Run(400);
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(100, 100), 0x0000FFu);
}

// ---- The simple tab bar ----

class TabBarTest : public ::testing::Test {
 protected:
  // Only a white host is shared here; each test builds the bar, and the layout if it needs one,
  // for itself.
  TabBarTest() : host_(400, 300) { host_.SetAttribute("bk_color", "255,255,255,255"); }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

// Keeps the reported one-based numbers in order, so a test can check both the values and how often
// the bar notified.
class SelectionSpy : public ZuSimpleTabSelectionObserver {
 public:
  void OnTabSelected(ZuWidget*, int number) override { numbers.push_back(number); }
  std::vector<int> numbers;
};

// Buttons default to 65x50. Until the bar is placed, button i (from zero) is at y = 50 * i; SetPos
// lines them up at x = 65 * i.
TEST_F(TabBarTest, ButtonsStackAtAdditionAndLineUpAtPlacement) {
  auto* bar = new ZuSimlpleTab(&host_);
  std::vector<SimpleBaseTab*> tabs;
  for (int i = 0; i < 3; ++i) tabs.push_back(bar->AddTab());
  EXPECT_EQ(tabs[1]->GetBounds(), ZuRect().SetXYWH(0, 50, 65, 50));
  EXPECT_EQ(tabs[2]->GetBounds(), ZuRect().SetXYWH(0, 100, 65, 50));
  // The first button added becomes the selected one without a click.
  EXPECT_EQ(bar->GetSelectedNumber(), 1);
  bar->SetPos(ZuRect().SetXYWH(0, 0, 300, 50));
  EXPECT_EQ(tabs[0]->GetBounds(), ZuRect().SetXYWH(0, 0, 65, 50));
  EXPECT_EQ(tabs[1]->GetBounds(), ZuRect().SetXYWH(65, 0, 65, 50));
  EXPECT_EQ(tabs[2]->GetBounds(), ZuRect().SetXYWH(130, 0, 65, 50));
  EXPECT_EQ(tabs[2]->GetIndex(), 3);

  auto* vertical = new ZuSimlpleTab(&host_);
  vertical->SetAttribute("vertical", "true");
  vertical->SetAttribute("item_height", "40");
  for (int i = 0; i < 3; ++i) vertical->AddTab();
  // The height follows from the buttons, 3 * 40 = 120, before the bar has been given a rectangle.
  EXPECT_EQ(vertical->GetHeight(), 120);
}

TEST_F(TabBarTest, ClickSwitchesTheAttachedLayoutAndSetSwitchesQuietly) {
  auto* layout = new ZuTablLayout(&host_);
  layout->SetElementId(u"tabs");
  for (int i = 0; i < 3; ++i) new ZuWidget(layout);
  auto* bar = new ZuSimlpleTab(&host_);
  bar->SetElementId(u"bar");
  for (int i = 0; i < 3; ++i) bar->AddTab();
  // The bar and its id must exist by now for the attachment to be in place on the next line.
  layout->SetAttribute("attach_tab_id", "bar");
  ASSERT_EQ(bar->GetTabEventListener(), layout);
  SelectionSpy spy;
  bar->SetSelectionObserver(&spy);
  RecorderHandle events;
  events.BindTo(layout);
  bar->SetPos(ZuRect().SetXYWH(0, 0, 300, 50));
  layout->SetPos(ZuRect().SetXYWH(0, 50, 300, 200));
  host_.RepaintAll();

  // x = 90 falls in the second button, which spans 65 to 129.
  velm::testing::Click(host_.window(), 90, 20);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(bar->GetSelectedNumber(), 2);
  EXPECT_EQ(spy.numbers, std::vector<int>{2});
  ASSERT_EQ(events->Count("TabSwitch"), 1);
  EXPECT_EQ(events->Find("TabSwitch")->GetChildString("CurSel"), "2");
  EXPECT_TRUE(layout->IsPageAnimating());
  Run(700);

  ZuGuiArgs set;
  set.SetChildString("Value", "3");
  // "Set" moves the bar and the layout together and still notifies the selection observer; just
  // the layout's "TabSwitch" is left out.
  bar->ExecCommand(u"Set", &set);
  EXPECT_EQ(bar->GetSelectedNumber(), 3);
  EXPECT_EQ(layout->GetCurrentPageNumber(), 3);
  EXPECT_EQ(events->Count("TabSwitch"), 1) << "\"Set\" switches without the event";
  EXPECT_EQ(spy.numbers, (std::vector<int>{2, 3}));
  ZuGuiArgs get;
  bar->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "3");
  ZuGuiArgs out_of_range;
  // With three buttons, 4 is out of range and the selection stays at 3.
  out_of_range.SetChildString("Value", "4");
  bar->ExecCommand(u"Set", &out_of_range);
  EXPECT_EQ(bar->GetSelectedNumber(), 3);
}

TEST_F(TabBarTest, HrefSelectsThePageWithThatId) {
  auto* layout = new ZuTablLayout(&host_);
  for (int i = 0; i < 3; ++i) new ZuWidget(layout);
  layout->GetChild(2)->SetElementId(u"target");
  auto* bar = new ZuSimlpleTab(&host_);
  bar->AddTab();
  SimpleBaseTab* second = bar->AddTab();
  // The second button would otherwise stand for page 2. Its href names the third page's id, so the
  // test can tell selection by id from selection by position.
  second->SetAttribute("href", "target");
  bar->SetTabEventListener(layout);
  second->ExecCommand(u"SetSel", nullptr);
  EXPECT_EQ(layout->GetCurrentPageNumber(), 3);
}

TEST_F(TabBarTest, ImageFramesFollowTheButtonState) {
  // The strip holds three frames side by side, 195 / 3 = 65 wide, in the order normal, hover,
  // selected.
  InstallSkin(u"test/tab_strip.png", 195, 30, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu});
  auto* bar = new ZuSimlpleTab(&host_);
  bar->AddTab();
  SimpleBaseTab* tab = bar->AddTab();
  tab->SetAttribute("image", "test/tab_strip.png");
  // The button takes the size of one frame, so its height becomes 30 in place of the default 50.
  EXPECT_EQ(tab->GetWidth(), 65);
  EXPECT_EQ(tab->GetHeight(), 30);
  tab->SetAttribute("image", "test/other.png");
  EXPECT_EQ(tab->GetImage()->width, 195) << "a second image is ignored";
  bar->SetPos(ZuRect().SetXYWH(0, 0, 300, 50));
  host_.RepaintAll();
  // The first button is selected by default, which leaves the second, under x = 90, in its normal
  // state.
  EXPECT_EQ(host_.PixelAt(90, 10), 0xFF0000u) << "normal: frame 0..64";
  velm::testing::MouseMove(host_.window(), 90, 10);
  velm::testing::PumpUntilIdle();
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(90, 10), 0x00FF00u) << "hover: frame 65..129";
  velm::testing::Click(host_.window(), 90, 10);
  velm::testing::PumpUntilIdle();
  host_.RepaintAll();
  // The pointer is still over the button, so the selected frame takes precedence over the hover
  // frame.
  EXPECT_EQ(host_.PixelAt(90, 10), 0x0000FFu) << "selected: frame 130..194";
}

TEST_F(TabBarTest, FontSizeBelowNineIsRaisedOutsideTheYaheiMode) {
  // The mode is held outside the fixture, so it is saved here and put back at the end to keep it
  // from reaching other tests.
  const bool was = IsFontYahei();
  for (bool yahei : {false, true}) {
    SetFontYahei(yahei);
    // Built without a parent or bar, since the size rule depends on the mode alone: 7 becomes 9
    // with the mode off and stays 7 with it on.
    SimpleBaseTab tab(nullptr, nullptr, u"");
    tab.SetAttribute("font_size", "7");
    EXPECT_EQ(tab.GetFontSize(), yahei ? 7 : 9);
  }
  SetFontYahei(was);
}

TEST_F(TabBarTest, TabItemTagBuildsButtonsOnlyInABar) {
  ZuWidgetConstructor make = GetWidgetTagConstructor("TabItem");
  ASSERT_NE(make, nullptr);
  auto* bar = new ZuSimlpleTab(&host_);
  ZuWidget* item = make(bar);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetParent(), bar);
  // The constructor checks the parent's type: a host or a plain widget gets null, so callers must
  // be ready for no widget at all.
  EXPECT_EQ(make(&host_), nullptr);
  ZuWidget plain(nullptr);
  EXPECT_EQ(make(&plain), nullptr);
}

}  // namespace
