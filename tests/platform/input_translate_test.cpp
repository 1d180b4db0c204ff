// Input on the display: desktop events become Win32 messages with Win32 packing. Mouse flags and
// coordinates, the wheel, keys and characters, capture, hover and leave, double clicks, and the
// hit-test codes that move and size frameless windows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/message_loop.h"
#include "test_support/test_clock.h"
#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

using velm::testing::PumpUntilIdle;

struct Got {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  SHORT ctrl = 0;  // GetKeyState(VK_CONTROL) while the message was handled
  SHORT lbutton = 0;
};
std::vector<Got>* g_got = nullptr;
LRESULT g_hit = HTCLIENT;  // what WM_NCHITTEST answers for the top 20 rows

bool IsInput(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
         m == WM_MOUSEHOVER || m == WM_MOUSELEAVE || m == WM_CAPTURECHANGED ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDOWN) || m == WM_SETCURSOR;
}

LRESULT CALLBACK InputProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(hwnd, &p);
    RECT c;
    GetClientRect(hwnd, &c);
    if (p.x >= c.right - 4 && p.y >= c.bottom - 4) return HTBOTTOMRIGHT;
    if (p.x < 4) return HTLEFT;
    if (p.y < 20) return g_hit;
    return HTCLIENT;
  }
  if (g_got && IsInput(msg)) g_got->push_back({hwnd, msg, wp, lp, GetKeyState(VK_CONTROL), GetKeyState(VK_LBUTTON)});
  if (msg == WM_NCLBUTTONDOWN) return 0;  // no move loop in these tests
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [name, style] : {std::pair{u"InputPlain", 0u}, std::pair{u"InputDbl", UINT{CS_DBLCLKS}}}) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = style;
      wc.lpfnWndProc = InputProc;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    a_ = CreateWindowExW(0, u"InputDbl", u"a", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    b_ = CreateWindowExW(0, u"InputPlain", u"b", WS_POPUP | WS_VISIBLE, 400, 100, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a_ && b_);
    SetActiveWindow(a_);
    PumpUntilIdle();
    g_hit = HTCLIENT;
    g_got = &got_;
  }
  void TearDown() override {
    g_got = nullptr;
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) velm::testing::KeyUp(a_, vk);
    PumpUntilIdle();
    DestroyWindow(a_);
    DestroyWindow(b_);
    PumpUntilIdle();
    UnregisterClassW(u"InputPlain", nullptr);
    UnregisterClassW(u"InputDbl", nullptr);
  }
  // Input messages since the last call, without WM_SETCURSOR.
  std::vector<Got> Take() {
    PumpUntilIdle();
    std::vector<Got> out;
    for (auto& g : got_)
      if (g.msg != WM_SETCURSOR) out.push_back(g);
    got_.clear();
    return out;
  }
  std::vector<UINT> Msgs() {
    std::vector<UINT> out;
    for (auto& g : Take()) out.push_back(g.msg);
    return out;
  }
  HWND a_ = nullptr, b_ = nullptr;
  std::vector<Got> got_;
};

TEST_F(Input, MouseMessagesCarryKeyFlagsAndClientCoordinates) {
  velm::testing::KeyDown(a_, VK_SHIFT);
  velm::testing::MouseDown(a_, 30, 40);
  velm::testing::MouseMove(a_, 31, 41);
  velm::testing::MouseUp(a_, 31, 41);
  velm::testing::MouseDown(a_, 50, 60, 3);
  auto got = Take();
  // The key message goes first; then the mouse.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[1].msg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[1].wp, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(got[1].lp, MAKELPARAM(30, 40));
  EXPECT_EQ(got[2].msg, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[2].wp, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(got[3].msg, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[3].wp, static_cast<WPARAM>(MK_SHIFT));
  EXPECT_EQ(got[4].msg, static_cast<UINT>(WM_RBUTTONDOWN));
  EXPECT_EQ(got[4].wp, static_cast<WPARAM>(MK_RBUTTON | MK_SHIFT));
  EXPECT_TRUE(GetKeyState(VK_RBUTTON) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  POINT cur;
  GetCursorPos(&cur);
  EXPECT_EQ(cur.x, 150);
  EXPECT_EQ(cur.y, 160);
  velm::testing::MouseUp(a_, 50, 60, 3);
  Take();
  EXPECT_FALSE(GetKeyState(VK_RBUTTON) & 0x8000);
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 1);  // pressed since the last call
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
}

TEST_F(Input, WheelGoesToTheFocusWithScreenCoordinatesAnd120PerNotch) {
  velm::testing::MouseMove(b_, 10, 20);  // over the other window: the focus still gets the wheel
  velm::testing::Wheel(b_, -2);
  velm::testing::Wheel(b_, 0.5f);
  auto got = Take();
  std::vector<Got> wheel;
  for (auto& g : got)
    if (g.msg == WM_MOUSEWHEEL) wheel.push_back(g);
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].hwnd, a_);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wp), -240);
  EXPECT_EQ(wheel[0].lp, MAKELPARAM(410, 120));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wp), 60);
}

TEST_F(Input, KeysAndCharactersArePackedAsWin32Does) {
  velm::testing::KeyDown(a_, 'A');
  velm::testing::KeyDown(a_, 'A');  // auto-repeat
  velm::testing::KeyUp(a_, 'A');
  velm::testing::TypeText(a_, "\xc3\xa9\xf0\x9f\x98\x80");  // é and an emoji: three UTF-16 units
  velm::testing::KeyDown(a_, VK_RETURN);
  velm::testing::KeyDown(a_, VK_LEFT);
  auto got = Take();
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[0].wp, static_cast<WPARAM>('A'));
  EXPECT_EQ(got[0].lp & 0xFFFF, 1);
  EXPECT_FALSE(got[0].lp & (1 << 30));
  EXPECT_TRUE(got[1].lp & (1 << 30));  // previous state down
  EXPECT_EQ(got[2].msg, static_cast<UINT>(WM_KEYUP));
  EXPECT_TRUE(got[2].lp & (LPARAM{1} << 31));
  EXPECT_EQ(got[3].wp, 0xE9u);
  EXPECT_EQ(got[4].wp, 0xD83Du);
  EXPECT_EQ(got[5].wp, 0xDE00u);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(got[i].msg, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(got[6].wp, static_cast<WPARAM>(VK_RETURN));
  EXPECT_EQ(got[7].msg, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(got[7].wp, static_cast<WPARAM>('\r'));
  EXPECT_EQ(got[8].wp, static_cast<WPARAM>(VK_LEFT));
  EXPECT_TRUE(got[8].lp & (1 << 24));  // extended key
  velm::testing::KeyUp(a_, VK_RETURN);
  velm::testing::KeyUp(a_, VK_LEFT);
  Take();

  // Alt combinations are system keys; Ctrl+letter makes the control character.
  velm::testing::KeyDown(a_, VK_MENU);
  velm::testing::KeyDown(a_, 'F');
  velm::testing::KeyUp(a_, 'F');
  velm::testing::KeyUp(a_, VK_MENU);
  velm::testing::KeyDown(a_, VK_CONTROL);
  velm::testing::KeyDown(a_, 'C');
  got = Take();
  std::vector<UINT> want = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_KEYUP,
                            WM_KEYDOWN,    WM_KEYDOWN,    WM_CHAR};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].msg, want[i]) << i;
  EXPECT_EQ(got[0].wp, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(got[1].wp, static_cast<WPARAM>('F'));
  EXPECT_TRUE(got[1].lp & (1 << 29));  // context code: Alt is down
  EXPECT_EQ(got[2].wp, static_cast<WPARAM>('f'));
  EXPECT_EQ(got[4].wp, static_cast<WPARAM>(VK_MENU));  // Alt released after a combination
  EXPECT_EQ(got[7].wp, 3u);                             // Ctrl+C
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  velm::testing::KeyUp(a_, 'C');
}

TEST_F(Input, AWindowWithoutInputMethodStillTakesTypedCharacters) {
  // A password box removes its window's input context; the desktop must keep sending typed text.
  ASSERT_TRUE(SDL_IsTextInputActive());
  ImmAssociateContextEx(a_, nullptr, 0);
  EXPECT_TRUE(SDL_IsTextInputActive()) << "typing would reach no window while the context is removed";
  HIMC own = ImmGetContext(a_);
  EXPECT_EQ(own, nullptr);
  velm::testing::TypeText(a_, "pw");
  auto got = Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(got[0].wp, static_cast<WPARAM>('p'));
  EXPECT_EQ(got[1].wp, static_cast<WPARAM>('w'));
  // A closed input method likewise leaves typing on.
  ImmAssociateContextEx(a_, nullptr, IACE_DEFAULT);
  HIMC back = ImmGetContext(a_);
  ASSERT_NE(back, nullptr);
  ImmSetOpenStatus(back, FALSE);
  EXPECT_TRUE(SDL_IsTextInputActive());
  ImmSetOpenStatus(back, TRUE);
  EXPECT_TRUE(SDL_IsTextInputActive());
}

// Input queued at once: each message is handled with the key state of its own moment (as the
// thread takes it from the queue), not with the state after the last event.
TEST_F(Input, KeyStateIsThatOfTheMessageBeingHandled) {
  velm::testing::KeyDown(a_, VK_CONTROL);
  velm::testing::KeyDown(a_, 'Z');
  velm::testing::KeyUp(a_, 'Z');
  velm::testing::KeyUp(a_, VK_CONTROL);
  velm::testing::MouseDown(a_, 30, 40);
  velm::testing::MouseUp(a_, 30, 40);
  velm::testing::KeyDown(a_, 'Z');
  velm::testing::KeyUp(a_, 'Z');
  // Before the messages are taken, the thread still has the state of the last message it took.
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL) & 0x8000);  // the keys as they are now: released
  auto got = Take();
  std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'Z'}, {WM_CHAR, 26},
                                               {WM_KEYUP, 'Z'},          {WM_KEYUP, VK_CONTROL},
                                               {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},
                                               {WM_KEYDOWN, 'Z'},        {WM_KEYUP, 'Z'}};
  ASSERT_EQ(got.size(), want.size());
  std::vector<bool> ctrl_down = {true, true, true, true, false, false, false, false, false};
  std::vector<bool> button_down = {false, false, false, false, false, true, false, false, false};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].msg, want[i].first) << i;
    EXPECT_EQ(got[i].wp, want[i].second) << i;
    EXPECT_EQ((got[i].ctrl & 0x8000) != 0, ctrl_down[i]) << i;
    EXPECT_EQ((got[i].lbutton & 0x8000) != 0, button_down[i]) << i;
  }
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  // A message posted by a program is no input: it changes no key state.
  PostMessageW(a_, WM_KEYDOWN, VK_CONTROL, 1);
  Take();
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
}

TEST_F(Input, CaptureRoutesTheMouseToTheCapturingWindow) {
  velm::testing::MouseDown(a_, 10, 30);
  Take();
  EXPECT_EQ(SetCapture(a_), nullptr);
  EXPECT_EQ(GetCapture(), a_);
  // Over the other window, and left of the capturing one: coordinates are the capturing window's.
  velm::testing::MouseMove(b_, 5, 5);
  velm::testing::MouseMove(a_, -20, 30);
  velm::testing::MouseUp(b_, 5, 5);
  auto got = Take();
  ASSERT_EQ(got.size(), 3u);
  for (auto& g : got) EXPECT_EQ(g.hwnd, a_);
  EXPECT_EQ(got[0].lp, MAKELPARAM(305, 5));
  EXPECT_EQ(GET_X_LPARAM(got[1].lp), -20);
  EXPECT_EQ(got[2].msg, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_CAPTURECHANGED));
  // Capture taken by another window tells the old one.
  SetCapture(a_);
  SetCapture(b_);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, a_);
  EXPECT_EQ(reinterpret_cast<HWND>(got[0].lp), b_);
  ReleaseCapture();
  Take();
}

TEST_F(Input, HoverAfterTheHoverTimeAndLeaveWhenThePointerGoes) {
  base::TestClock clock;
  velm::testing::MouseMove(a_, 50, 50);
  Take();
  TRACKMOUSEEVENT tme{sizeof(tme), TME_HOVER | TME_LEAVE, a_, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  clock.AdvanceMillis(399);
  EXPECT_TRUE(Msgs().empty());
  velm::testing::MouseMove(a_, 51, 50);  // small moves keep the hover going
  clock.AdvanceMillis(1);
  auto got = Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].msg, static_cast<UINT>(WM_MOUSEHOVER));
  EXPECT_EQ(got[1].lp, MAKELPARAM(51, 50));
  clock.AdvanceMillis(1000);
  EXPECT_TRUE(Msgs().empty());  // hover fires once
  TRACKMOUSEEVENT q{sizeof(q), TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&q));
  EXPECT_EQ(q.dwFlags, static_cast<DWORD>(TME_LEAVE));

  // Moving onto the other window ends the tracking with a leave.
  velm::testing::MouseMove(b_, 50, 50);
  got = Take();
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, a_);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_MOUSELEAVE));

  // Leaving the window for the desktop, too.
  tme.hwndTrack = b_;
  tme.dwFlags = TME_LEAVE;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  velm::testing::MouseLeave(b_);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, b_);
  EXPECT_EQ(got[0].msg, static_cast<UINT>(WM_MOUSELEAVE));

  // Tracking a window the pointer is not over answers a leave at once.
  tme.hwndTrack = a_;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  EXPECT_EQ(Msgs(), std::vector<UINT>{WM_MOUSELEAVE});
}

TEST_F(Input, DoubleClicksOnlyForDblClksClassesInTimeAndInPlace) {
  base::TestClock clock;
  struct Case {
    const char* what;
    bool dbl_class;
    int dx;
    int delay_ms;
    bool want_dbl;
  } cases[] = {
      {"quick, same place", true, 0, 100, true},
      {"class without CS_DBLCLKS", false, 0, 100, false},
      {"too slow", true, 0, 501, false},
      {"moved too far", true, 3, 100, false},
  };
  for (const Case& c : cases) {
    HWND w = c.dbl_class ? a_ : b_;
    velm::testing::Click(w, 40, 40);
    Take();
    clock.AdvanceMillis(c.delay_ms);
    velm::testing::Click(w, 40 + c.dx, 40);
    std::vector<UINT> want = {c.want_dbl ? UINT{WM_LBUTTONDBLCLK} : UINT{WM_LBUTTONDOWN}, WM_LBUTTONUP};
    EXPECT_EQ(Msgs(), want) << c.what;
    clock.AdvanceMillis(1000);
  }
  // A third quick click starts over.
  velm::testing::Click(a_, 40, 40);
  velm::testing::Click(a_, 40, 40);
  velm::testing::Click(a_, 40, 40);
  std::vector<UINT> want = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(Msgs(), want);
}

TEST_F(Input, FramelessHitTestCodesMoveAndSizeAndGoToNonClientMessages) {
  using velm::testing::DesktopDrag;
  g_hit = HTCAPTION;
  struct Case {
    int x, y;
    DesktopDrag want;
  } cases[] = {{100, 10, DesktopDrag::kMove}, {198, 98, DesktopDrag::kBottomRight}, {1, 50, DesktopDrag::kLeft},
               {100, 50, DesktopDrag::kNone}};
  for (const Case& c : cases) EXPECT_EQ(velm::testing::DesktopHitTest(a_, c.x, c.y), c.want) << c.x << "," << c.y;
  g_hit = HTTOP;
  EXPECT_EQ(velm::testing::DesktopHitTest(a_, 100, 10), DesktopDrag::kTop);
  // A window with a desktop caption leaves the frame to the desktop.
  SetWindowLongW(b_, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  SetWindowPos(b_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  EXPECT_EQ(velm::testing::DesktopHitTest(b_, 1, 50), DesktopDrag::kNone);

  // Clicks on a caption code arrive as non-client messages with the code and screen coordinates;
  // WM_SETCURSOR carries the code and the mouse message.
  g_hit = HTCAPTION;
  velm::testing::MouseDown(a_, 100, 10);
  PumpUntilIdle();
  std::vector<Got> all = got_;
  got_.clear();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].msg, static_cast<UINT>(WM_SETCURSOR));
  EXPECT_EQ(LOWORD(all[0].lp), HTCAPTION);
  EXPECT_EQ(HIWORD(all[0].lp), WM_LBUTTONDOWN);
  EXPECT_EQ(all[1].msg, static_cast<UINT>(WM_NCLBUTTONDOWN));
  EXPECT_EQ(all[1].wp, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(all[1].lp, MAKELPARAM(200, 110));
  velm::testing::MouseUp(a_, 100, 10);
  Take();
}

TEST_F(Input, AWindowSizedByItsLeftEdgeKeepsTheSizeTheDesktopGaveIt) {
  // The desktop moves and sizes the window at once (the user dragged its left edge) and reports
  // the move first. The move must not hand the old size back to the desktop.
  SDL_Window* sdl = nullptr;
  for (Uint32 id = 1; id < 512 && !sdl; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (std::string(SDL_GetWindowTitle(w)) == "a") sdl = w;
  ASSERT_NE(sdl, nullptr);
  SDL_SetWindowPosition(sdl, 160, 100);
  SDL_SetWindowSize(sdl, 140, 100);
  // Only the desktop's report of the move is waiting.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
  velm::testing::DesktopWindowEvent(a_, SDL_WINDOWEVENT_MOVED, 160, 100);
  PumpUntilIdle();
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 140);
  RECT r{};
  GetWindowRect(a_, &r);
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.right - r.left, 140);
  // Then the size: place and size stay the desktop's.
  velm::testing::DesktopWindowEvent(a_, SDL_WINDOWEVENT_SIZE_CHANGED, 140, 100);
  PumpUntilIdle();
  GetWindowRect(a_, &r);
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right - r.left, 140);
  EXPECT_EQ(r.bottom - r.top, 100);
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 140);
}

// A key pressed right after a click goes where the click put the keyboard, however late the thread
// takes the two (both are queued before it looks, as on a busy machine): whether the click's handler
// moves the focus itself, by a message it posts, or by a task it posts to the thread's loop.
enum class FocusMove { kAtOnce, kByPostedMessage, kByPostedTask };
constexpr UINT kFocusTheBox = WM_APP + 7;
HWND g_box = nullptr;
FocusMove g_focus_move = FocusMove::kAtOnce;

LRESULT CALLBACK ClickFocusesTheBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONUP) {
    switch (g_focus_move) {
      case FocusMove::kAtOnce: SetFocus(g_box); break;
      case FocusMove::kByPostedMessage: PostMessageW(hwnd, kFocusTheBox, 0, 0); break;
      case FocusMove::kByPostedTask: base::MessageLoop::current()->PostTask(FROM_HERE, [] { SetFocus(g_box); }); break;
    }
  }
  if (msg == kFocusTheBox) SetFocus(g_box);
  return InputProc(hwnd, msg, wp, lp);
}

class ClickThenKey : public Input, public ::testing::WithParamInterface<FocusMove> {};

TEST_P(ClickThenKey, TheKeyGoesWhereTheClickPutTheKeyboard) {
  base::MessageLoop loop(base::MessageLoop::TYPE_UI);
  g_focus_move = GetParam();
  g_box = CreateWindowExW(0, u"InputPlain", u"box", WS_CHILD | WS_VISIBLE, 10, 60, 100, 20, a_, nullptr, nullptr, nullptr);
  ASSERT_NE(g_box, nullptr);
  SetWindowLongPtrW(a_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ClickFocusesTheBoxProc));
  SetFocus(a_);
  Take();
  velm::testing::Click(a_, 150, 30);  // beside the box
  velm::testing::KeyDown(a_, 'A');
  velm::testing::KeyUp(a_, 'A');
  velm::testing::TypeText(a_, "a");
  std::vector<std::pair<HWND, UINT>> keys;
  for (const Got& g : Take())
    if (g.msg == WM_KEYDOWN || g.msg == WM_KEYUP || g.msg == WM_CHAR) keys.emplace_back(g.hwnd, g.msg);
  const std::vector<std::pair<HWND, UINT>> want = {{g_box, WM_KEYDOWN}, {g_box, WM_KEYUP}, {g_box, WM_CHAR}};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(GetFocus(), g_box);
  SetWindowLongPtrW(a_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InputProc));
  DestroyWindow(g_box);
}

// A press that takes the capture gets the moves already queued behind it, over another window too.
TEST_F(Input, APressThatCapturesGetsTheMovesQueuedBehindIt) {
  SetWindowLongPtrW(a_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM wp, LPARAM lp) {
                      if (msg == WM_LBUTTONDOWN) SetCapture(h);
                      return InputProc(h, msg, wp, lp);
                    }));
  velm::testing::MouseDown(a_, 10, 30);
  velm::testing::MouseMove(b_, 5, 5);
  velm::testing::MouseUp(b_, 5, 5);
  auto got = Take();
  ASSERT_EQ(got.size(), 3u);
  for (auto& g : got) EXPECT_EQ(g.hwnd, a_);
  EXPECT_EQ(got[2].msg, static_cast<UINT>(WM_LBUTTONUP));
  ReleaseCapture();
  SetWindowLongPtrW(a_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InputProc));
  Take();
}

INSTANTIATE_TEST_SUITE_P(Ways, ClickThenKey,
                         ::testing::Values(FocusMove::kAtOnce, FocusMove::kByPostedMessage, FocusMove::kByPostedTask),
                         [](const ::testing::TestParamInfo<FocusMove>& info) {
                           return std::string(info.param == FocusMove::kAtOnce            ? "AtOnce"
                                              : info.param == FocusMove::kByPostedMessage ? "ByPostedMessage"
                                                                                          : "ByPostedTask");
                         });

TEST_F(Input, PostsFromOtherThreadsDoNotCrowdOutTheDesktopsInput) {
  // More posts than SDL's event queue holds, while the display thread is busy elsewhere.
  std::thread worker([this] {
    for (int i = 0; i < 70000; ++i) PostMessageW(a_, WM_USER + 1, 0, 0);
  });
  worker.join();
  velm::testing::Click(a_, 10, 30);
  std::vector<UINT> want = {WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(Msgs(), want);
}

}  // namespace
