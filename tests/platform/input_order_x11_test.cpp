// Input from a real X server (an Xvfb of the test's own, with openbox, which holds every click on a
// window until it has focused and raised it), sent with XTest only: keys typed with a click, or right
// after it, go where the click put the keyboard, one click at a time and in storms of them; and no key
// is lost while tens of thousands of other events wait to be read. Skipped with a note without Xvfb or
// openbox.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "support/busy_loops.h"
#include "support/x_session.h"
#include "support/x_window_manager.h"
#include "test_support/test_clock.h"
#include "test_support/window_test_support.h"
#include "win32.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x11_window_test_support.h"

namespace {

// One per process, made before the first window (the display starts with it).
const velm_test::ProcessDesktop& TheDesktop() { return velm_test::StartProcessDesktop("1280x800x24"); }

// What the boxes were given, in the order they handled it.
struct Got {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  bool operator==(const Got& o) const { return hwnd == o.hwnd && msg == o.msg && wp == o.wp; }
};
std::vector<Got>* g_log = nullptr;
// Every key down and up the boxes were given, a key down with whether it came as the key held down
// (the previous state in its lParam).
struct Stroke {
  UINT msg;
  WPARAM wp;
  bool held;
  bool operator==(const Stroke& o) const { return msg == o.msg && wp == o.wp && held == o.held; }
};
std::vector<Stroke>* g_strokes = nullptr;

// A box takes the keyboard when it is clicked, as an edit box does.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) SetFocus(hwnd);
  if (g_log && (msg == WM_KEYDOWN || msg == WM_CHAR)) g_log->push_back(Got{hwnd, msg, wp});
  if (g_strokes && (msg == WM_KEYDOWN || msg == WM_KEYUP))
    g_strokes->push_back(Stroke{msg, wp, msg == WM_KEYDOWN && (lp & (1 << 30)) != 0});
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The sockets this process has open, by their inodes: a connection made since shows as one not in an
// earlier list.
std::set<std::string> OpenSockets() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind("socket:", 0) == 0) out.insert(target);
  }
  return out;
}

std::string Describe(const std::vector<Got>& log, size_t from, size_t n, HWND left) {
  std::string s;
  for (size_t i = from; i < log.size() && i < from + n; ++i) {
    s += log[i].hwnd == left ? "left:" : "right:";
    s += log[i].msg == WM_CHAR ? "char " : "key ";
    s += std::to_string(log[i].wp) + " ";
  }
  return s;
}

// Another program (the connection *other) holding the pointer and the keyboard, as a desktop's menu
// does.
void GrabPointerAndKeyboard(Display** other) {
  *other = XOpenDisplay(TheDesktop().display.c_str());
  ASSERT_NE(*other, nullptr);
  const ::Window root = DefaultRootWindow(*other);
  ASSERT_EQ(XGrabPointer(*other, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                         None, None, CurrentTime),
            GrabSuccess);
  ASSERT_EQ(XGrabKeyboard(*other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(*other, False);
  velm_test::PumpMessagesUntil([] { return false; }, 200);
}

class InputOrderX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TheDesktop().display.empty()) GTEST_SKIP() << "no Xvfb: input from an X server is not tested";
    if (TheDesktop().wm == 0) GTEST_SKIP() << "openbox missing: run scripts/setup.sh";
    probe_ = XOpenDisplay(TheDesktop().display.c_str());
    ASSERT_NE(probe_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"InputOrderTop";
    RegisterClassW(&wc);
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = u"InputOrderBox";
    RegisterClassW(&wc);
    // A window of the desktop's with two boxes side by side, each 200 x 300.
    top_ = CreateWindowExW(0, u"InputOrderTop", u"input order", WS_OVERLAPPEDWINDOW, 200, 150, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    left_ = CreateWindowExW(0, u"InputOrderBox", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, top_, nullptr, nullptr,
                            nullptr);
    right_ = CreateWindowExW(0, u"InputOrderBox", u"", WS_CHILD | WS_VISIBLE, 200, 0, 200, 300, top_, nullptr,
                             nullptr, nullptr);
    ShowWindow(top_, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return Origin(&origin_); })) << "the window never showed";
    g_log = &log_;
    // A first click makes the window the desktop's active one.
    XTestFakeMotionEvent(probe_, -1, origin_.x + 100, origin_.y + 150, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == left_ && !ServerHasButtonDown(probe_) && !(GetKeyState(VK_LBUTTON) & 0x8000); }))
        << "the first click gave the box no keyboard";
  }
  void TearDown() override {
    g_log = nullptr;
    if (top_) DestroyWindow(top_);
    if (probe_) XCloseDisplay(probe_);
  }

  static bool PumpUntil(const std::function<bool()>& done, int limit_ms = 10000) {
    return velm_test::PumpMessagesUntil(done, limit_ms);
  }
  // Handles messages as a program's message loop does: waiting in GetMessage, so that the display's
  // events are read while the thread waits for them (a thread timer ends a wait every 100 ms).
  static bool WaitUntil(const std::function<bool()>& done, int limit_ms) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    bool ok = done();
    MSG m;
    while (!ok && std::chrono::steady_clock::now() < end && GetMessageW(&m, nullptr, 0, 0) > 0) {
      DispatchMessageW(&m);
      ok = done();
    }
    KillTimer(nullptr, timer);
    return ok;
  }

  // Whether the server has the left button down (a click the window manager holds, or a press).
  static bool ServerHasButtonDown(Display* dpy) {
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & Button1Mask) != 0;
  }

  // The screen place of the window's client area, once it is viewable there.
  bool Origin(POINT* at) {
    const ::Window win = Find(DefaultRootWindow(probe_), "input order");
    XWindowAttributes a;
    if (!win || !XGetWindowAttributes(probe_, win, &a) || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(probe_, win, DefaultRootWindow(probe_), 0, 0, &x, &y, &child);
    *at = POINT{x, y};
    return true;
  }
  ::Window Find(::Window under, const char* title) { return velm_test::FindWindowTitled(probe_, under, title); }

  // One round as a person's fingers do it on `dpy`: the pointer to a box, a click, then End, "b" and
  // Page Down. What the box must be given for it.
  std::vector<Got> Round(Display* dpy, bool right) {
    XTestFakeMotionEvent(dpy, -1, origin_.x + (right ? 300 : 100), origin_.y + 150, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    for (KeySym k : {XK_End, XK_b, XK_Next}) {
      XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k), True, CurrentTime);
      XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k), False, CurrentTime);
    }
    HWND box = right ? right_ : left_;
    return {{box, WM_KEYDOWN, VK_END}, {box, WM_KEYDOWN, 'B'}, {box, WM_CHAR, 'b'}, {box, WM_KEYDOWN, VK_NEXT}};
  }

  // Compares what the boxes got with what they should have, naming the first round that differs.
  void ExpectSame(const std::vector<Got>& want) {
    ASSERT_EQ(log_.size(), want.size()) << Describe(log_, 0, 64, left_);
    for (size_t i = 0; i < want.size(); ++i)
      if (!(log_[i] == want[i])) {
        const size_t round = i / 4;
        ADD_FAILURE() << "round " << round << " (a click into the " << (want[i].hwnd == left_ ? "left" : "right")
                      << " box) gave: " << Describe(log_, round * 4, 4, left_);
        return;
      }
  }

  // Types End and waits up to 3 s for a box to get it: whether one did, and after how many ms.
  std::pair<bool, long long> TypeEndAndWait() {
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_End), True, CurrentTime);
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_End), False, CurrentTime);
    XSync(probe_, False);
    const auto typed = std::chrono::steady_clock::now();
    const bool got = WaitUntil([&] { return !log_.empty(); }, 3000);
    return {got,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count()};
  }

  // Another program's window (200 x 200, at 700,150 of the screen) on the connection `other`, shown:
  // one that takes the keyboard when clicked, or one that says it never does (no input in its
  // hints); `events` are selected on it. *at: its middle on the screen.
  ::Window ShowOtherProgramsWindow(Display* other, const char* title, bool takes_keyboard, long events, POINT* at) {
    const ::Window pad = XCreateSimpleWindow(other, DefaultRootWindow(other), 700, 150, 200, 200, 0, 0, 0xffffff);
    if (!takes_keyboard) {
      XWMHints* hints = XAllocWMHints();
      hints->flags = InputHint;
      hints->input = False;
      XSetWMHints(other, pad, hints);
      XFree(hints);
    }
    const unsigned long pid = static_cast<unsigned long>(getpid()) + 1;  // another program's
    XChangeProperty(other, pad, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(other, pad, title);
    if (events) XSelectInput(other, pad, events);
    XMapWindow(other, pad);
    XSync(other, False);
    const bool shown = PumpUntil([&] {
      const ::Window win = Find(DefaultRootWindow(probe_), title);
      XWindowAttributes a;
      if (!win || !XGetWindowAttributes(probe_, win, &a) || a.map_state != IsViewable) return false;
      ::Window child;
      int x = 0, y = 0;
      XTranslateCoordinates(probe_, win, DefaultRootWindow(probe_), 0, 0, &x, &y, &child);
      *at = POINT{x + 100, y + 100};
      return true;
    });
    return shown ? pad : 0;
  }

  Display* probe_ = nullptr;
  HWND top_ = nullptr, left_ = nullptr, right_ = nullptr;
  POINT origin_{};
  std::vector<Got> log_;
};

// A click and the keys typed with it, in one go (the same millisecond), or 1 or 2 ms later, round
// after round into the other box: the window manager holds each click, so the keys reach the program
// before it. The thread looks for its messages, or waits for them as a program's loop does (the
// display's events are then read while it waits).
TEST_F(InputOrderX11, KeysTypedWithAClickGoToTheBoxClicked) {
  for (int run = 0; run < 6; ++run) {
    const int gap_ms = run % 3;
    const bool waiting = run >= 3;
    SCOPED_TRACE("keys " + std::to_string(gap_ms) + " ms after the click" + (waiting ? ", the thread waiting" : ""));
    log_.clear();
    std::vector<Got> want;
    for (int round = 0; round < 24; ++round) {
      const bool right = round % 2 == 0;  // the left box has the keyboard to begin with
      XTestFakeMotionEvent(probe_, -1, origin_.x + (right ? 300 : 100), origin_.y + 150, CurrentTime);
      XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
      XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
      XFlush(probe_);
      if (gap_ms) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
      HWND box = right ? right_ : left_;
      for (KeySym k : {XK_End, XK_b, XK_Next}) {
        XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), True, CurrentTime);
        XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), False, CurrentTime);
      }
      XSync(probe_, False);
      for (Got g : {Got{box, WM_KEYDOWN, VK_END}, Got{box, WM_KEYDOWN, 'B'}, Got{box, WM_CHAR, 'b'},
                    Got{box, WM_KEYDOWN, VK_NEXT}})
        want.push_back(g);
      const auto all_came = [&] { return log_.size() >= want.size(); };
      ASSERT_TRUE(waiting ? WaitUntil(all_came, 10000) : PumpUntil(all_came))
          << "round " << round << ": keys lost; got " << Describe(log_, 0, 64, left_);
    }
    ExpectSame(want);
  }
}

// Storms of 1,008 XTest events (112 rounds of a move, a click and three keys) from another client
// while this thread handles what comes: all at once or a round every 2 ms into the box that does not
// have the keyboard; or into the two boxes in turn, the pointer moving on only once the server has
// taken the click (as a mouse never overtakes its own click), the keys never waiting; or into the
// boxes in turn all at once, as a script writes it (the server gives each click the window manager
// held the place the pointer has moved on to since), also while this thread is busy for a second and
// everything waits to be read.
TEST_F(InputOrderX11, StormsOfClicksAndKeysKeepTheirOrder) {
  struct Storm {
    const char* what;
    bool in_turn;
    int gap_ms;
    bool settle;  // each click's move waits until the server has taken the click before
    bool busy = false;  // this thread handles nothing until the storm has been sent
  };
  for (const Storm storm : {Storm{"all at once into one box", false, 0, false},
                            Storm{"a round every 2 ms into one box", false, 2, false},
                            Storm{"into the boxes in turn", true, 0, true},
                            Storm{"into the boxes in turn, 2 ms apart", true, 2, true},
                            Storm{"into the boxes in turn, all at once", true, 0, false},
                            Storm{"into the boxes in turn, all at once, this thread busy", true, 0, false, true}}) {
    SCOPED_TRACE(storm.what);
    log_.clear();
    // The left box has the keyboard, and its click is over for the server and for the program.
    XTestFakeMotionEvent(probe_, -1, origin_.x + 100, origin_.y + 150, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == left_ && !ServerHasButtonDown(probe_) && !(GetKeyState(VK_LBUTTON) & 0x8000); }));
    std::vector<Got> want;
    std::atomic<bool> sent{false};
    std::thread fingers([&] {
      Display* dpy = XOpenDisplay(TheDesktop().display.c_str());
      for (int round = 0; round < 112; ++round) {
        for (const Got& g : Round(dpy, storm.in_turn ? round % 2 == 0 : true)) want.push_back(g);
        // Until the server has taken the button's release (the window manager let the click through).
        for (int i = 0; storm.settle && i < 10000 && ServerHasButtonDown(dpy); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (storm.gap_ms) {
          XFlush(dpy);
          std::this_thread::sleep_for(std::chrono::milliseconds(storm.gap_ms));
        }
      }
      XSync(dpy, False);
      XCloseDisplay(dpy);
      sent = true;
    });
    if (storm.busy)
      while (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    PumpUntil([&] { return sent.load(); }, 60000);
    fingers.join();
    PumpUntil([&] { return log_.size() >= want.size(); }, 60000);
    ExpectSame(want);
  }
}

// The server lost some of its records of the order (as it drops some when many wait unread): those of
// the End key's presses, or of the button's. A click and End, "b" and Page Down typed with it in one
// go, into the other box each round, round by round or 24 rounds at once: the window manager holds
// each click, and a key or press without its record still takes its place between the records of the
// others, a held press where its release was recorded: End and the rest go to the box clicked.
TEST_F(InputOrderX11, KeysAndClicksWhoseRecordsWereLostKeepTheirOrder) {
  struct Case {
    const char* what;
    bool (*lose)(int x_type, int detail);
  };
  static int end_key = 0;
  end_key = XKeysymToKeycode(probe_, XK_End);
  const Case cases[] = {
      {"the End key's presses", [](int type, int detail) { return type == KeyPress && detail == end_key; }},
      {"the button's presses", [](int type, int) { return type == ButtonPress; }},
  };
  struct Restore {
    ~Restore() { velm::testing::LoseInputRecords(nullptr); }
  } restore;
  for (const Case& c : cases)
    for (const bool at_once : {false, true}) {
      SCOPED_TRACE(std::string("the records of ") + c.what + " lost, " + (at_once ? "all at once" : "round by round"));
      velm::testing::LoseInputRecords(c.lose);
      log_.clear();
      std::vector<Got> want;
      for (int round = 0; round < 24; ++round) {
        // The left box has the keyboard to begin with.
        for (const Got& g : Round(probe_, round % 2 == 0)) want.push_back(g);
        if (at_once) continue;
        XSync(probe_, False);
        ASSERT_TRUE(PumpUntil([&] { return log_.size() >= want.size(); }))
            << "round " << round << ": keys lost; got " << Describe(log_, 0, 64, left_);
      }
      XSync(probe_, False);
      PumpUntil([&] { return log_.size() >= want.size(); }, 20000);
      ExpectSame(want);
      velm::testing::LoseInputRecords(nullptr);
      // The left box has the keyboard again, its click over for the server and the program.
      ASSERT_TRUE(PumpUntil([&] { return !ServerHasButtonDown(probe_) && !(GetKeyState(VK_LBUTTON) & 0x8000); }));
      XTestFakeMotionEvent(probe_, -1, origin_.x + 100, origin_.y + 150, CurrentTime);
      XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
      XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
      XSync(probe_, False);
      ASSERT_TRUE(PumpUntil([&] { return GetFocus() == left_ && !ServerHasButtonDown(probe_); }));
    }
}

// Keys typed all at once (each release followed by the next press in the same millisecond, which the
// display library takes for a key held down and repeating): each key comes down and up again, and
// every press is a press of its own, not the key held down.
TEST_F(InputOrderX11, KeysTypedAtOnceEachComeUpAgain) {
  std::vector<Stroke> strokes, want;
  g_strokes = &strokes;
  for (int i = 0; i < 24; ++i)
    for (KeySym k : {XK_End, XK_b, XK_Next}) {
      XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), True, CurrentTime);
      XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), False, CurrentTime);
      const WPARAM vk = k == XK_End ? VK_END : k == XK_b ? 'B' : VK_NEXT;
      want.push_back({WM_KEYDOWN, vk, false});
      want.push_back({WM_KEYUP, vk, false});
    }
  XSync(probe_, False);
  PumpUntil([&] { return strokes.size() >= want.size(); }, 20000);
  g_strokes = nullptr;
  ASSERT_EQ(strokes.size(), want.size()) << "keys down and up: " << strokes.size() << " of " << want.size();
  for (size_t i = 0; i < want.size(); ++i)
    if (!(strokes[i] == want[i])) {
      ADD_FAILURE() << "stroke " << i << ": " << (strokes[i].msg == WM_KEYUP ? "up " : "down ") << strokes[i].wp
                    << (strokes[i].held ? " (held)" : "") << ", want " << (want[i].msg == WM_KEYUP ? "up " : "down ")
                    << want[i].wp;
      break;
    }
}

// The window manager holds the click on the right box and does not run for a second and a half; End
// and a letter are typed 30 ms after the click. They wait for the click and go to the box it put the
// keyboard in.
TEST_F(InputOrderX11, KeysWaitForAClickTheWindowManagerHoldsForSeconds) {
  log_.clear();
  ::kill(TheDesktop().wm, SIGSTOP);
  XTestFakeMotionEvent(probe_, -1, origin_.x + 300, origin_.y + 150, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XFlush(probe_);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (KeySym k : {XK_End, XK_b}) {
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), True, CurrentTime);
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), False, CurrentTime);
  }
  XSync(probe_, False);
  // Handled meanwhile: the keys are read, and wait.
  PumpUntil([] { return false; }, 1500);
  ::kill(TheDesktop().wm, SIGCONT);
  const std::vector<Got> want = {{right_, WM_KEYDOWN, VK_END}, {right_, WM_KEYDOWN, 'B'}, {right_, WM_CHAR, 'b'}};
  PumpUntil([&] { return log_.size() >= want.size(); });
  ExpectSame(want);
}

// A button held down on a box (a drag under way) and a key typed meanwhile, the program waiting in
// its message loop: the server took the key after the press, so the key is handled at once, with
// the button still down; the press is not waited for as a click still on its way. On both boxes,
// the one with the keyboard and the other.
TEST_F(InputOrderX11, AKeyTypedWhileTheButtonIsHeldIsHandledAtOnce) {
  for (int round = 0; round < 6; ++round) {
    const bool right = round % 2 == 0;
    HWND box = right ? right_ : left_;
    SCOPED_TRACE("round " + std::to_string(round));
    log_.clear();
    // The pointer comes to rest over the box first: the press then comes while the thread waits.
    XTestFakeMotionEvent(probe_, -1, origin_.x + (right ? 300 : 100), origin_.y + 150, CurrentTime);
    XSync(probe_, False);
    WaitUntil([] { return false; }, 300);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XSync(probe_, False);
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == box && (GetKeyState(VK_LBUTTON) & 0x8000); }, 10000))
        << "the press did not reach the box";
    const auto [got, waited] = TypeEndAndWait();
    const bool still_down = ServerHasButtonDown(probe_);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
    EXPECT_TRUE(got) << "End typed with the button held waited " << waited << " ms and more";
    EXPECT_TRUE(still_down) << "the button was released before the key was handled";
    ASSERT_TRUE(WaitUntil([&] { return !(GetKeyState(VK_LBUTTON) & 0x8000) && log_.size() >= 1; }, 12000));
    ExpectSame({{box, WM_KEYDOWN, VK_END}});
  }
}

// A button held on another program's window that never takes the keyboard (an on-screen keyboard, a
// dock: no input in its hints) and a key typed meanwhile: the keyboard stays with us, so the key is
// ours at once, not after the release (nothing will hand the keyboard over).
TEST_F(InputOrderX11, AKeyTypedWhileTheButtonIsHeldOnAWindowThatTakesNoKeyboardIsOursAtOnce) {
  Display* other = XOpenDisplay(TheDesktop().display.c_str());
  ASSERT_NE(other, nullptr);
  POINT at{};
  const ::Window pad = ShowOtherProgramsWindow(other, "no keyboard", /*takes_keyboard=*/false, 0, &at);
  ASSERT_NE(pad, 0u) << "the other window never showed";

  log_.clear();
  XTestFakeMotionEvent(probe_, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XSync(probe_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto [got, waited] = TypeEndAndWait();
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XSync(probe_, False);
  EXPECT_TRUE(got) << "End typed with the button held on the other window waited " << waited << " ms and more";
  WaitUntil([&] { return !log_.empty(); }, 12000);
  ExpectSame({{left_, WM_KEYDOWN, VK_END}});
  XDestroyWindow(other, pad);
  XCloseDisplay(other);
}

// Another program holds the pointer and the keyboard (a desktop menu open over the window) while a
// click lands over the right box: the click is that program's, though the server recorded it while
// our window had the keyboard and the next click we are given (the right button, on the left box)
// goes past its record. "b" typed after that stays with the left box.
TEST_F(InputOrderX11, AClickAnotherProgramsGrabTookIsNotOurs) {
  Display* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(GrabPointerAndKeyboard(&other));
  log_.clear();
  XTestFakeMotionEvent(probe_, -1, origin_.x + 300, origin_.y + 150, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XSync(probe_, False);
  int taken = 0;
  ASSERT_TRUE(PumpUntil([&] {
    while (XPending(other)) {
      XEvent e;
      XNextEvent(other, &e);
      if (e.type == ButtonPress || e.type == ButtonRelease) ++taken;
    }
    return taken >= 2;
  })) << "the program holding the pointer got " << taken << " of the click's 2 button events";
  XUngrabPointer(other, CurrentTime);
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  PumpUntil([] { return false; }, 200);
  XTestFakeMotionEvent(probe_, -1, origin_.x + 100, origin_.y + 150, CurrentTime);
  XTestFakeButtonEvent(probe_, 3, True, CurrentTime);
  XTestFakeButtonEvent(probe_, 3, False, CurrentTime);
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_b), True, CurrentTime);
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_b), False, CurrentTime);
  XSync(probe_, False);
  PumpUntil([&] { return log_.size() >= 2; }, 5000);
  EXPECT_EQ(GetFocus(), left_) << "the click the other program took gave a box the keyboard";
  const std::vector<Got> want = {{left_, WM_KEYDOWN, 'B'}, {left_, WM_CHAR, 'b'}};
  EXPECT_EQ(log_, want) << Describe(log_, 0, 8, left_);
  XCloseDisplay(other);
}

// The keyboard going to another program's window and coming back, again and again, as it does for a
// person reading beside another program: the recording that orders our input stops while the
// keyboard is away and starts again on the connection it has (a connection made at every activation
// cost more than the rest of a page turn's input), and still orders what comes after; a minute after
// the keyboard went for good, the connection goes.
TEST_F(InputOrderX11, TheKeyboardComingBackAgainAndAgainMakesNoConnection) {
  Display* other = XOpenDisplay(TheDesktop().display.c_str());
  ASSERT_NE(other, nullptr);
  POINT at{};
  const ::Window pad = ShowOtherProgramsWindow(other, "another program", /*takes_keyboard=*/true, KeyPressMask, &at);
  ASSERT_NE(pad, 0u) << "the other window never showed";
  auto click = [&](int x, int y) {
    XTestFakeMotionEvent(probe_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
  };
  // Our window has the keyboard (the fixture's click), and so the recording its connection.
  const std::set<std::string> before = OpenSockets();
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    click(at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr && !ServerHasButtonDown(probe_); }))
        << "the click on the other program's window left our window active";
    click(origin_.x + 100, origin_.y + 150);
    ASSERT_TRUE(PumpUntil([&] {
      return GetActiveWindow() == top_ && GetFocus() == left_ && !ServerHasButtonDown(probe_) &&
             !(GetKeyState(VK_LBUTTON) & 0x8000);
    })) << "the click on the box did not give it the keyboard back";
    for (const std::string& s : OpenSockets())
      EXPECT_TRUE(before.count(s)) << "a connection was made as the keyboard came back (" << s << ")";
  }
  // The recording is on again: End and "b" typed right after a click on the other program's window
  // that the window manager holds (it does not run meanwhile) reach us, wait for the click the server
  // recorded before them, and are handed on to that window once it has the keyboard. Without the
  // record they would be ours.
  log_.clear();
  ::kill(TheDesktop().wm, SIGSTOP);
  XTestFakeMotionEvent(probe_, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  for (KeySym k : {XK_End, XK_b}) {
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), True, CurrentTime);
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), False, CurrentTime);
  }
  XSync(probe_, False);
  PumpUntil([] { return false; }, 500);
  ::kill(TheDesktop().wm, SIGCONT);
  int handed = 0;
  EXPECT_TRUE(PumpUntil([&] {
    while (XPending(other)) {
      XEvent e;
      XNextEvent(other, &e);
      if (e.type == KeyPress && e.xkey.window == pad) ++handed;
    }
    return handed >= 2;
  })) << "the other program's window got " << handed << " of the 2 keys";
  EXPECT_TRUE(log_.empty()) << "keys typed after the click on the other window came to us: " << Describe(log_, 0, 8, left_);
  // The keyboard stays with the other program: a minute later the recording's connection goes, so that
  // programs without the keyboard take no more of the server's connections than before.
  const auto one_gone = [&] {
    const std::set<std::string> now = OpenSockets();
    for (const std::string& s : before)
      if (!now.count(s)) return true;
    return false;
  };
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(one_gone()) << "the recording's connection went as soon as the keyboard did";
  const int64_t real_now = base::MonotonicMicros();
  base::TestClock clock;
  clock.AdvanceMicros(std::max<int64_t>(real_now - clock.NowMicros(), 0) + int64_t{61} * 1000 * 1000);
  EXPECT_TRUE(PumpUntil(one_gone, 5000)) << "the recording's connection stayed a minute after another program took the keyboard";
  XDestroyWindow(other, pad);
  XCloseDisplay(other);
}

// A click another client sends the window as an event (no pointer moves; neither the server nor the
// window manager takes part) lands where it was sent and puts the keyboard there, wherever the
// pointer rests.
TEST_F(InputOrderX11, AClickSentAsAnEventLandsWhereItWasSent) {
  const ::Window win = Find(DefaultRootWindow(probe_), "input order");
  ASSERT_NE(win, 0u);
  auto send_click = [&](int x, int y) {
    for (const int type : {ButtonPress, ButtonRelease}) {
      XEvent e{};
      e.xbutton.type = type;
      e.xbutton.window = win;
      e.xbutton.root = DefaultRootWindow(probe_);
      e.xbutton.time = CurrentTime;
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.x_root = origin_.x + x;
      e.xbutton.y_root = origin_.y + y;
      e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      e.xbutton.button = Button1;
      e.xbutton.same_screen = True;
      XSendEvent(probe_, win, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XSync(probe_, False);
  };
  auto type = [&](KeySym k) {
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), True, CurrentTime);
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, k), False, CurrentTime);
    XSync(probe_, False);
  };
  log_.clear();
  // The pointer rests over the left box, which has the keyboard.
  send_click(300, 150);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == right_; })) << "the click sent to the right box did not reach it";
  type(XK_b);
  send_click(100, 150);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == left_; })) << "the click sent to the left box did not reach it";
  type(XK_c);
  const std::vector<Got> want = {{right_, WM_KEYDOWN, 'B'}, {right_, WM_CHAR, 'b'}, {left_, WM_KEYDOWN, 'C'},
                                 {left_, WM_CHAR, 'c'}};
  PumpUntil([&] { return log_.size() >= want.size(); });
  ExpectSame(want);
}

// Tens of thousands of events wait at once (pointer moves; the desktop's window events, here sent
// by another client) with 20 letters typed among them: every letter arrives, in order.
TEST_F(InputOrderX11, NoKeyIsLostAmongTensOfThousandsOfWaitingEvents) {
  const ::Window win = Find(DefaultRootWindow(probe_), "input order");
  ASSERT_NE(win, 0u);
  struct Flood {
    const char* what;
    int events;
    std::function<void(int)> one;
  };
  const Flood floods[] = {
      {"pointer moves", 200000,
       [&](int i) { XTestFakeMotionEvent(probe_, -1, origin_.x + 20 + i % 2, origin_.y + 150, CurrentTime); }},
      {"window events", 40000,
       [&](int i) {
         // The pointer leaving the window and coming back, as the desktop says it.
         XEvent e{};
         e.xcrossing.type = i % 2 ? EnterNotify : LeaveNotify;
         e.xcrossing.window = win;
         e.xcrossing.mode = NotifyNormal;
         e.xcrossing.detail = NotifyNonlinear;
         e.xcrossing.x = 20;
         e.xcrossing.y = 150;
         XSendEvent(probe_, win, False, EnterWindowMask | LeaveWindowMask, &e);
       }},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(std::to_string(flood.events) + " " + flood.what);
    log_.clear();
    // Sent while this thread reads nothing, so that all of it waits at once.
    std::string typed;
    for (int i = 0; i < flood.events; ++i) {
      flood.one(i);
      if (i % (flood.events / 20) == flood.events / 40) {
        const char letter = static_cast<char>('a' + typed.size());
        typed += letter;
        XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_a + (letter - 'a')), True, CurrentTime);
        XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_a + (letter - 'a')), False, CurrentTime);
      }
    }
    XSync(probe_, False);
    ASSERT_EQ(typed.size(), 20u);
    std::string got;
    PumpUntil(
        [&] {
          got.clear();
          for (const Got& g : log_)
            if (g.msg == WM_CHAR) got += static_cast<char>(g.wp);
          return got.size() >= typed.size();
        },
        60000);
    EXPECT_EQ(got, typed);
    for (const Got& g : log_) EXPECT_EQ(g.hwnd, left_) << "a key went elsewhere than to the box with the keyboard";
  }
}

// The most bytes of the server's records left unread in this process's sockets while 3,000 key
// events, `chunk` every `chunk_ms` (a script's pace), go to another program that holds the pointer
// and the keyboard (so none comes to the window), and the thread handles its messages by `handle`
// (called until the keys are sent). Checks that the keys went to that program.
int MostRecordBytesUnread(Display* probe, HWND top, int chunk, int chunk_ms,
                          const std::function<void(const std::atomic<bool>& sent)>& handle) {
  Display* sender = XOpenDisplay(TheDesktop().display.c_str());
  EXPECT_NE(sender, nullptr);
  if (!sender) return -1;
  Display* other = nullptr;
  GrabPointerAndKeyboard(&other);
  if (::testing::Test::HasFatalFailure()) return -1;
  // What waits unread in this process's sockets, the test's own connections and the window's (the
  // events it takes while its thread is busy) aside, at most.
  const std::set<int> tests_own = {ConnectionNumber(probe), ConnectionNumber(other), ConnectionNumber(sender),
                                   velm::testing::DisplaySocket(top)};
  auto unread = [&] {
    int most = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      const int fd = std::atoi(e.path().filename().c_str());
      if (tests_own.count(fd) || std::filesystem::read_symlink(e.path(), ec).string().rfind("socket:", 0) != 0) continue;
      int n = 0;
      if (ioctl(fd, FIONREAD, &n) == 0) most = std::max(most, n);
    }
    return most;
  };
  std::atomic<bool> sent{false};
  std::atomic<int> most{0};
  std::thread typist([&] {
    const KeyCode a = XKeysymToKeycode(sender, XK_a);
    for (int n = 0; n < 3000; n += chunk) {
      for (int i = 0; i < chunk / 2; ++i) {
        XTestFakeKeyEvent(sender, a, True, CurrentTime);
        XTestFakeKeyEvent(sender, a, False, CurrentTime);
      }
      XFlush(sender);
      for (int ms = 0; ms < chunk_ms; ++ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        most = std::max(most.load(), unread());
      }
    }
    XSync(sender, False);
    sent = true;
  });
  handle(sent);
  typist.join();
  int taken = 0;
  XSync(other, False);
  while (XPending(other)) {
    XEvent e;
    XNextEvent(other, &e);
    if (e.type == KeyPress || e.type == KeyRelease) ++taken;
  }
  EXPECT_EQ(taken, 3000) << "the keys went elsewhere than to the program holding the keyboard";
  XUngrabPointer(other, CurrentTime);
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  XCloseDisplay(sender);
  XCloseDisplay(other);
  return most.load();
}

// The server's records of input that comes to other programs only are read as they come while the
// window waits for its messages: left unread, a few hundred of them fill the recording's connection,
// and the server then loses some.
TEST_F(InputOrderX11, RecordsAreReadAsTheyComeWhileTheWindowWaits) {
  const int most = MostRecordBytesUnread(probe_, top_, 40, 10, [](const std::atomic<bool>& sent) {
    WaitUntil([&] { return sent.load(); }, 20000);
  });
  // A record is 64 bytes, and about 370 fill the connection: 320 waiting is a wait of 80 ms unread.
  EXPECT_LT(most, 20480) << "the records waited unread while the window waited";
}

// Handles the thread's messages until `done`, in short waits for them between spells of 30 ms away
// from its wait: working (`spin`) or held up by something else (asleep: a slow disk, a busy server).
void AwayInSpells(bool spin, const std::function<bool()>& done) {
  while (!done()) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, nullptr);
    MSG m;
    if (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    KillTimer(nullptr, timer);
    const auto back = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    if (!spin) std::this_thread::sleep_until(back);
    while (std::chrono::steady_clock::now() < back) {
    }
  }
}

// And while the window's thread is away from its wait, they are read in its stead within a few
// milliseconds (a storm fills the connection in four): when it is held up by something else, and
// when it works on a machine whose every core is twice busy, so that it may get no processor for
// tens of milliseconds. Only a thread at work on a machine with processors to spare (a paint) has
// them left for it for longer (20 ms).
TEST_F(InputOrderX11, RecordsAreReadAsTheyComeWhileTheWindowsThreadIsAway) {
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "at work on a loaded machine" : "held up");
    std::unique_ptr<velm_test::BusyLoops> loops;
    if (loaded) loops = std::make_unique<velm_test::BusyLoops>(2 * velm_test::Cores());
    // A moment so first: the window's thread finds out how loaded the machine is as it works.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    AwayInSpells(loaded, [&] { return std::chrono::steady_clock::now() >= settled; });
    const int most = MostRecordBytesUnread(probe_, top_, 8, 2, [&](const std::atomic<bool>& sent) {
      AwayInSpells(loaded, [&] { return sent.load(); });
    });
    // 48 records are 12 ms of them at this pace (a stand-in after 20 ms left 56-87 waiting).
    EXPECT_LT(most, 48 * 64) << "the records waited unread while the window's thread was away";
  }
}

}  // namespace
