// The web view with the scripted test library (libVelmWebMon.so beside this program): the library is
// loaded once, browsers come for web addresses only, painting goes through slot 8 and shows the
// library's pattern, full repaints are throttled to one per 10 ms with the surplus served at the end
// of the window, mouse messages reach the browser relative to the view (or not at all), the caret
// timer follows the input method, and calls from the library's own threads reach the view on the
// UI thread.
#include <gtest/gtest.h>

#include <memory>

#include "base/clock.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_web_view.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"
#include "webmon/test_webmon.h"

namespace {

using webmon_test::Call;

// Lets the program load the library first and then opens the same file again. The loader returns
// the module already in the process, so the state read here is the one that the views' calls are
// recorded in.
webmon_test::State* LibraryState() {
  GetWebMonLibrary();
  WCHAR path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder(path);
  // Keeps everything up to and including the last slash: "/a/b/test" gives "/a/b/". Without a
  // slash find_last_of returns npos, npos + 1 wraps to 0 and the folder is empty.
  folder = folder.substr(0, folder.find_last_of(u'/') + 1);
  HMODULE module = LoadLibraryW((folder + u"VelmWebMon.dll").c_str());
  if (!module) return nullptr;
  auto get = reinterpret_cast<VelmTestWebMonStateFn>(GetProcAddress(module, "VelmTestWebMonState"));
  return get ? get() : nullptr;
}

// Has the library call the client from a thread of its own. In these tests kind 1 arrives as an
// invalidated rectangle and kind 0 as a full repaint. A failed ASSERT_NE leaves this helper only;
// the calling test goes on.
void CallFromThread(ZuWebCtrlClient* client, int kind) {
  WCHAR path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder(path);
  folder = folder.substr(0, folder.find_last_of(u'/') + 1);
  HMODULE module = LoadLibraryW((folder + u"VelmWebMon.dll").c_str());
  auto call = reinterpret_cast<VelmTestWebMonCallFromThreadFn>(GetProcAddress(module, "VelmTestWebMonCallFromThread"));
  ASSERT_NE(call, nullptr);
  call(client, kind);
}

// The mouse messages slot 7 received (moves, buttons, leaves).
std::vector<Call> MouseCalls(webmon_test::State* state) {
  std::vector<Call> out;
  // 0x2A3 is WM_MOUSELEAVE, which lies outside the range from WM_MOUSEFIRST to WM_MOUSELAST and
  // needs its own check.
  for (const Call& c : state->Calls(7))
    if ((c.message >= WM_MOUSEFIRST && c.message <= WM_MOUSELAST) || c.message == 0x2A3) out.push_back(c);
  return out;
}

// Packs x into the low and y into the high 16 bits, as mouse messages do. The masks keep negative
// values inside their half: -20 becomes 0xFFEC and does not spill into the other coordinate.
LPARAM Point(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(x & 0xFFFF) | (static_cast<uint32_t>(y & 0xFFFF) << 16));
}

// The library and its state live as long as the program, so what one test leaves there is seen by
// the next. SetUp() restores the switches and clears the recorded calls, but running counts such
// as execute_calls carry on.
class WebViewTest : public ::testing::Test {
 protected:
  WebViewTest() : host_(320, 240) {
    // A white ground makes any pixel the browser did not paint read as 0xFFFFFF.
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 320, 240));
    state_ = LibraryState();
  }
  void SetUp() override {
    // Checked here and not in the constructor, because a fatal assertion returns from its function
    // and cannot be used in a constructor.
    ASSERT_NE(state_, nullptr);
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      // One test turns this on; with it on, NewView() would return before the browser has been
      // reported.
      state_->report_from_thread = false;
      state_->editable = true;
    }
    state_->Clear();
  }
  // A view at (40, 30, 200, 150) with a browser.
  ZuWebView* NewView() {
    auto* view = new ZuWebView(&host_);
    // The position comes before the address, because setting the address creates the browser with
    // the rectangle the view has at that moment.
    view->SetPos(ZuRect().SetXYWH(40, 30, 200, 150));
    view->SetAttribute("url", "http://example.test/page");
    return view;
  }
  // Goes straight to the host's routing without the message queue, so the result can be checked on
  // the next line without pumping.
  void Route(UINT msg, WPARAM wp, LPARAM lp) {
    ZuHandledFlag handled = FALSE;
    host_.RouteMessage(host_.window(), msg, wp, lp, &handled);
  }
  // Time is the test clock's, so the millisecond limits below are exact and do not depend on the
  // speed of the machine.
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  // Declared before the loop and the host, so it outlives both of them and their timers.
  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  webmon_test::State* state_ = nullptr;
};

TEST_F(WebViewTest, LoadsTheLibraryOnceAndCreatesBrowsersForWebAddressesOnly) {
  EXPECT_TRUE(GetWebMonLibrary()->loaded());
  EXPECT_EQ(GetWebMonLibrary(), GetWebMonLibrary());
  int created = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    EXPECT_EQ(state_->execute_calls, 1);
    EXPECT_EQ(state_->execute_arg, 0);
    // Other tests create browsers too, so the count is compared with this starting value and not
    // with a fixed number.
    created = state_->created;
  }
  auto* view = new ZuWebView(&host_);
  view->SetPos(ZuRect().SetXYWH(40, 30, 200, 150));
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/", "", "http://"})
    view->SetAttribute("url", url);
  EXPECT_EQ(view->browser(), nullptr);
  // The scheme is matched without regard to case, and the address is passed on as written.
  view->SetAttribute("url", "HTTPS://example.test/");
  ASSERT_NE(view->browser(), nullptr);
  std::lock_guard<std::mutex> lock(state_->mu);
  EXPECT_EQ(state_->created, created + 1);
  EXPECT_EQ(state_->urls.back(), u"HTTPS://example.test/");
  // Position and size become edges: 40 + 200 = 240 and 30 + 150 = 180.
  EXPECT_EQ(ZuRect::FromRECT(state_->create_rects.back()), ZuRect(40, 30, 240, 180));
  EXPECT_EQ(state_->execute_calls, 1);
}

TEST_F(WebViewTest, PaintsThroughTheBrowserAtTheFrameRectangle) {
  ZuWebView* view = NewView();
  ASSERT_NE(view->browser(), nullptr);
  // The new browser was sized at once.
  std::vector<Call> resized = state_->Calls(6);
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back().args[0], 200);
  EXPECT_EQ(resized.back().args[1], 150);
  host_.RepaintAll();
  std::vector<Call> painted = state_->Calls(8);
  ASSERT_FALSE(painted.empty());
  // Three rectangles as left, top, right, bottom: the view's place in the window, the same area
  // counted from its own corner, and the full 320 x 240 of the host.
  const int want[12] = {40, 30, 240, 180, 0, 0, 200, 150, 0, 0, 320, 240};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(painted.back().args[i], want[i]) << i;
  // (45, 35) is (5, 5) inside the view and so within the 10 x 10 mark; (100, 100) lies on the
  // body.
  EXPECT_EQ(host_.PixelAt(45, 35), 0xE0A020u);
  EXPECT_EQ(host_.PixelAt(100, 100), 0x3050A0u);
  EXPECT_EQ(host_.PixelAt(20, 20), 0xFFFFFFu);
  // x = 240 is the first column past the view, since the right edge is exclusive.
  EXPECT_EQ(host_.PixelAt(240, 100), 0xFFFFFFu);
}

TEST_F(WebViewTest, RepaintsAreThrottledAndTheSurplusIsServedAtTheEndOfTheWindow) {
  ZuWebView* view = NewView();
  // Moves well past any throttle window opened while the view was created, and the two calls below
  // drop the repaints still outstanding. The next request is then the first of a new window.
  Run(50);
  host_.PaintNow();
  host_.TakeInvalidations();
  view->OnRepaintRequested(0);
  EXPECT_EQ(host_.TakeInvalidations().size(), 1u);
  Run(5);
  view->OnRepaintRequested(0);
  // A second request in the same window: both are folded into the single repaint expected later.
  view->OnPaint(nullptr, 0, nullptr, nullptr);
  EXPECT_TRUE(host_.TakeInvalidations().empty());
  EXPECT_TRUE(view->IsRepaintDeferred());
  Run(4);
  EXPECT_TRUE(host_.TakeInvalidations().empty());
  // 5 + 4 + 1 = 10 ms after the first request the window ends; at 9 ms nothing may have been sent
  // yet.
  Run(1);
  std::vector<ZuRect> later = host_.TakeInvalidations();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0], ZuRect(40, 30, 240, 180));
  EXPECT_FALSE(view->IsRepaintDeferred());
  // A paint notice with another flag asks for nothing; rectangles are never throttled.
  Run(20);
  view->OnPaint(nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(host_.TakeInvalidations().empty());
  view->OnInvalidateRect(nullptr, 10, 10, 30, 30);
  view->OnInvalidateRect(nullptr, 0, 0, 5, 5);
  std::vector<ZuRect> rects = host_.TakeInvalidations();
  ASSERT_EQ(rects.size(), 2u);
  // The browser's rectangle is relative to the view: (10, 10, 30, 30) moved by (40, 30).
  EXPECT_EQ(rects[0], ZuRect(50, 40, 70, 60));
}

TEST_F(WebViewTest, PressDragOutAndMoveReachTheBrowserRelativeToTheView) {
  ZuWebView* view = NewView();
  host_.RepaintAll();
  HWND w = host_.window();
  state_->Clear();
  // Without a press a move outside is a leave.
  velm::testing::MouseMove(w, 100, 100);
  velm::testing::MouseMove(w, 20, 10);
  velm::testing::PumpUntilIdle();
  std::vector<Call> sent = MouseCalls(state_);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].message, static_cast<UINT>(WM_MOUSEMOVE));
  // Window position minus the view's corner: (100 - 40, 100 - 30).
  EXPECT_EQ(sent[sent.size() - 2].lparam, Point(60, 70));
  EXPECT_EQ(sent.back().message, 0x2A3u);
  EXPECT_EQ(sent.back().lparam, Point(-20, -20));

  state_->Clear();
  velm::testing::MouseDown(w, 100, 100);
  // x = 250 is to the right of the view's edge at 240, but with the button held it still arrives
  // as a move.
  velm::testing::MouseMove(w, 250, 120);
  velm::testing::MouseMove(w, 10, 5);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(view->pressed_inside());
  sent = MouseCalls(state_);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(sent[0].lparam, Point(60, 70));
  EXPECT_EQ(sent[sent.size() - 2].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(sent[sent.size() - 2].lparam, Point(210, 90));
  EXPECT_EQ(sent.back().message, static_cast<UINT>(WM_MOUSEMOVE));
  // Left of and above the view: negative in 16 bits.
  EXPECT_EQ(LOWORD(sent.back().lparam), 0xFFE2u);
  EXPECT_EQ(HIWORD(sent.back().lparam), 0xFFE7u);
  // The release is outside the view and must still be forwarded, or the browser would go on
  // believing that the button is down.
  velm::testing::MouseUp(w, 10, 5);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(view->pressed_inside());
  EXPECT_EQ(MouseCalls(state_).back().message, static_cast<UINT>(WM_LBUTTONUP));
}

TEST_F(WebViewTest, ClicksWithoutALeftPressAndWheelsElsewhereAreNotForwarded) {
  ZuWebView* view = NewView();
  state_->Clear();
  Route(WM_RBUTTONDOWN, MK_RBUTTON, Point(100, 100));
  Route(WM_RBUTTONUP, 0, Point(100, 100));
  EXPECT_TRUE(state_->Calls(7).empty());

  // A double click: press, release, double-click message, release.
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Point(100, 100));
  Route(WM_LBUTTONUP, 0, Point(100, 100));
  Route(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(100, 100));
  Route(WM_LBUTTONUP, 0, Point(100, 100));
  std::vector<Call> sent = state_->Calls(7);
  // Four messages went in and two come out: the double-click message is not forwarded and does not
  // count as a press, so the release after it is dropped as well.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(sent[1].message, static_cast<UINT>(WM_LBUTTONUP));

  // A right click after a left press inside is forwarded.
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Point(100, 100));
  Route(WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, Point(120, 110));
  EXPECT_EQ(state_->Calls(7).back().lparam, Point(80, 80));
  // Ends the press, so that the wheel checks below do not run during a drag.
  Route(WM_LBUTTONUP, 0, Point(100, 100));

  state_->Clear();
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so the points are
  // converted first. (280, 220) is in the host but beyond the view, which ends at (240, 180).
  const ZuPoint elsewhere = host_.ClientToScreen(280, 220);
  Route(WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, Point(elsewhere.x, elsewhere.y));
  EXPECT_TRUE(state_->Calls(7).empty());
  const ZuPoint inside = host_.ClientToScreen(50, 40);
  Route(WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, Point(inside.x, inside.y));
  ASSERT_EQ(state_->Calls(7).size(), 1u);
  EXPECT_EQ(state_->Calls(7)[0].lparam, Point(10, 10));
  // Keys go on unchanged; hit tests, focus loss and paints never do.
  Route(WM_KEYDOWN, 'A', 0x1E0001);
  Route(WM_NCHITTEST, 0, Point(50, 40));
  Route(WM_KILLFOCUS, 0, 0);
  // The wheel message from above and the key: the other two added nothing.
  ASSERT_EQ(state_->Calls(7).size(), 2u);
  EXPECT_EQ(state_->Calls(7)[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(state_->Calls(7)[1].lparam, 0x1E0001);
  (void)view;
}

TEST_F(WebViewTest, MovingTheViewResizesTheBrowserAndMovesTheOrigin) {
  ZuWebView* view = NewView();
  // y is in the high 16 bits and x in the low ones, the same packing as in mouse messages.
  EXPECT_EQ(view->GetViewOrigin(), (30u << 16) | 40u);
  state_->Clear();
  view->SetPos(ZuRect().SetXYWH(60, 70, 120, 90));
  std::vector<Call> resized = state_->Calls(6);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0].args[0], 120);
  EXPECT_EQ(resized[0].args[1], 90);
  EXPECT_EQ(view->GetViewOrigin(), (70u << 16) | 60u);
}

TEST_F(WebViewTest, CallsFromTheLibrarysThreadsReachTheViewOnTheUiThread) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->report_from_thread = true;
  }
  ZuWebView* view = NewView();
  EXPECT_EQ(view->browser(), nullptr);  // posted, not yet run
  velm::testing::PumpUntilIdle();
  ASSERT_NE(view->browser(), nullptr);
  EXPECT_FALSE(state_->Calls(6).empty());

  // Without this pause the full repaint requested further down could fall into an open throttle
  // window and be deferred.
  Run(50);
  host_.PaintNow();
  host_.TakeInvalidations();
  CallFromThread(view, 1);
  // The call has returned, but its effect waits in the UI thread's queue until it is pumped.
  EXPECT_TRUE(host_.TakeInvalidations().empty());
  velm::testing::PumpUntilIdle();
  std::vector<ZuRect> rects = host_.TakeInvalidations();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], ZuRect(50, 40, 70, 60));
  CallFromThread(view, 0);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(host_.TakeInvalidations().size(), 1u);

  // A view gone before its browser is reported closes that browser.
  auto* doomed = new ZuWebView(&host_);
  doomed->SetPos(ZuRect().SetXYWH(0, 0, 10, 10));
  doomed->SetAttribute("url", "http://example.test/");
  state_->Clear();
  // The report of the new browser is still queued, so the view never got to own it. The pump below
  // delivers the report, and the one call of slot 5 is the close.
  host_.DestroyChild(doomed);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(state_->Calls(5).size(), 1u);
}

TEST_F(WebViewTest, CaretTimerFollowsTheInputMethodAndTheBrowserIsClosedWithTheView) {
  ZuWebView* view = NewView();
  // A wparam of 1 activates the input context and starts the timer; the 0 sent further down stops
  // it.
  Route(WM_IME_SETCONTEXT, 1, 0);
  EXPECT_TRUE(view->ime_enabled());
  EXPECT_TRUE(view->IsCaretTimerRunning());
  state_->Clear();
  Run(200);
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    // Copies the whole list because Calls() returns one slot at a time and would lose the order
    // between slots, which is what is checked here.
    calls = state_->calls;
  }
  // Slot 14, then the caret rectangle, then whether a text field has the focus.
  std::vector<int> slots;
  for (const Call& c : calls)
    if (c.slot >= 12) slots.push_back(c.slot);
  ASSERT_GE(slots.size(), 3u);
  EXPECT_EQ(slots[0], 14);
  EXPECT_EQ(slots[1], 12);
  EXPECT_EQ(slots[2], 13);
  Route(WM_IME_SETCONTEXT, 0, 0);
  EXPECT_FALSE(view->IsCaretTimerRunning());

  state_->Clear();
  host_.DestroyChild(view);
  // Exactly one close: a browser closed twice would fail here just like one left open.
  EXPECT_EQ(state_->Calls(5).size(), 1u);
}

TEST_F(WebViewTest, FactoryBuildsTheViewForItsTag) {
  ZuWidgetConstructor make = GetWidgetTagConstructor("WebView");
  ASSERT_NE(make, nullptr);
  // The view is created as a child of the host, in the same way as a layout creates it.
  EXPECT_NE(dynamic_cast<ZuWebView*>(make(&host_)), nullptr);
}

}  // namespace
