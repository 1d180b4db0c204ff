// Top-level windows on a real X server (an Xvfb of the test's own, with openbox when it is installed):
// what a window paints reaches the screen, whole at its first show and again after a resize; a
// window moved and sized while hidden shows as one made at that place does, in the window manager's
// hands, and a pop-up menu stays out of them; a key typed after a click the window manager holds
// comes after that click; a dialog program run for a window is told whose dialog it is. Skipped
// with a note without Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"
#include "support/x_window_manager.h"
#include "win32.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x11_window_test_support.h"

namespace {

// One per process, made before the first window (the display starts with it).
const velm_test::ProcessDesktop& TheDesktop() { return velm_test::StartProcessDesktop("1400x800x24"); }

COLORREF g_fill = RGB(200, 30, 40);
// The largest client size a window of the class was told of (WM_SIZE).
int g_widest = 0, g_tallest = 0;

LRESULT CALLBACK FillProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    g_widest = std::max<int>(g_widest, LOWORD(lp));
    g_tallest = std::max<int>(g_tallest, HIWORD(lp));
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(g_fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class WindowX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TheDesktop().display.empty()) GTEST_SKIP() << "no Xvfb: windows on an X server are not tested";
    probe_ = velm_test::OpenProbe(TheDesktop().display);
    ASSERT_NE(probe_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = u"WindowX11Test";
    RegisterClassW(&wc);
  }
  void TearDown() override { velm_test::CloseProbe(); }

  static bool PumpUntil(const std::function<bool()>& done, int limit_ms = 5000) {
    return velm_test::PumpMessagesUntil(done, limit_ms);
  }

  // How many pixels of the screen rectangle are not `rgb`, read back from the server.
  int Off(int x, int y, int w, int h, COLORREF rgb) {
    XImage* img = XGetImage(probe_, DefaultRootWindow(probe_), x, y, w, h, AllPlanes, ZPixmap);
    if (!img) return w * h;
    const unsigned long want = (static_cast<unsigned long>(GetRValue(rgb)) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
    int off = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) off += (XGetPixel(img, i, j) & 0xFFFFFF) != want;
    XDestroyImage(img);
    return off;
  }

  // The X window titled `title` (the client window, inside any frame of the window manager's).
  ::Window Find(::Window under, const char* title) { return velm_test::FindWindowTitled(probe_, under, title); }

  struct Shown {
    bool viewable = false, override_redirect = false, framed = false;
    int x = 0, y = 0, w = 0, h = 0;  // on the screen
  };
  Shown Look(const char* title) {
    Shown s;
    const ::Window win = Find(DefaultRootWindow(probe_), title);
    XWindowAttributes a;
    if (!win || !XGetWindowAttributes(probe_, win, &a)) return s;
    s.viewable = a.map_state == IsViewable;
    s.override_redirect = a.override_redirect;
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(probe_, win, &root, &parent, &kids, &n)) s.framed = parent != root;
    if (kids) XFree(kids);
    ::Window child;
    XTranslateCoordinates(probe_, win, DefaultRootWindow(probe_), 0, 0, &s.x, &s.y, &child);
    s.w = a.width;
    s.h = a.height;
    return s;
  }

  // A text property of a window as the desktop reads it: the bytes of `property` when it has the
  // type `type` (UTF8_STRING, STRING, ...), else "(none)".
  std::string TextProperty(::Window win, const char* property, const char* type) {
    const Atom want = XInternAtom(probe_, type, False);
    Atom got = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text = "(none)";
    if (XGetWindowProperty(probe_, win, XInternAtom(probe_, property, False), 0, 4096, False, AnyPropertyType, &got,
                           &format, &n, &after, &data) == Success &&
        data && got == want && format == 8)
      text.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    return text;
  }

  Display* probe_ = nullptr;
};

TEST_F(WindowX11, PaintedPixelsReachTheScreenAtFirstShowAndAfterAResize) {
  // Wider than 1024 pixels: the frame's rows span pages its first present touches in two columns.
  g_fill = RGB(200, 30, 40);
  HWND hwnd = CreateWindowExW(0, u"WindowX11Test", u"painted", WS_POPUP, 20, 30, 1300, 700, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return Off(20, 30, 1300, 700, g_fill) == 0; }))
      << Off(20, 30, 1300, 700, g_fill) << " pixels are not the window's colour";

  g_fill = RGB(20, 160, 90);
  SetWindowPos(hwnd, nullptr, 20, 30, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_TRUE(PumpUntil([&] { return Off(20, 30, 500, 400, g_fill) == 0; }))
      << Off(20, 30, 500, 400, g_fill) << " pixels are not the new colour after the resize";

  g_fill = RGB(40, 40, 220);
  SetWindowPos(hwnd, nullptr, 20, 30, 1200, 720, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_TRUE(PumpUntil([&] { return Off(20, 30, 1200, 720, g_fill) == 0; }))
      << Off(20, 30, 1200, 720, g_fill) << " pixels are not the new colour after growing";
  DestroyWindow(hwnd);
}

// The display library wakes its waiting thread with an event sent to one of our windows over a
// connection of its own; when that window has gone meanwhile, the server answers with an error, which
// must not end the program (Xlib's default handler would, with "BadWindow ... X_SendEvent").
TEST_F(WindowX11, AnEventSentToAWindowGoneMeanwhileEndsNothing) {
  HWND hwnd = CreateWindowExW(0, u"WindowX11Test", u"gone soon", WS_POPUP, 40, 40, 200, 150, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  ::Window xwin = 0;
  ASSERT_TRUE(PumpUntil([&] { return (xwin = Find(DefaultRootWindow(probe_), "gone soon")) != 0; }));
  DestroyWindow(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return Find(DefaultRootWindow(probe_), "gone soon") == 0; }));

  Display* other = XOpenDisplay(TheDesktop().display.c_str());
  ASSERT_NE(other, nullptr);
  XClientMessageEvent wake{};
  wake.type = ClientMessage;
  wake.window = xwin;
  wake.format = 32;
  wake.message_type = XInternAtom(other, "_SDL_WAKEUP", False);
  XSendEvent(other, xwin, False, NoEventMask, reinterpret_cast<XEvent*>(&wake));
  XSync(other, False);
  XCloseDisplay(other);

  // Still here, and windows still work.
  HWND next = CreateWindowExW(0, u"WindowX11Test", u"after", WS_POPUP, 40, 40, 200, 150, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(next, nullptr);
  ShowWindow(next, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] { return Find(DefaultRootWindow(probe_), "after") != 0; }));
  DestroyWindow(next);
}

TEST_F(WindowX11, AWindowPlacedWhileHiddenShowsAsOneMadeThere) {
  if (TheDesktop().wm == 0) GTEST_SKIP() << "openbox missing: run scripts/setup.sh";
  // Made at its place...
  HWND made = CreateWindowExW(0, u"WindowX11Test", u"made there", WS_OVERLAPPEDWINDOW, 200, 150, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  ShowWindow(made, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Look("made there").viewable; }));
  const Shown want = Look("made there");
  EXPECT_TRUE(want.framed);
  DestroyWindow(made);
  PumpUntil([&] { return !Look("made there").viewable; });

  // ...and made elsewhere, then moved and sized before it shows.
  HWND moved = CreateWindowExW(0, u"WindowX11Test", u"placed hidden", WS_OVERLAPPEDWINDOW, 10, 10, 250, 180, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(moved, nullptr);
  SetWindowPos(moved, nullptr, 200, 150, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(moved, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Look("placed hidden").viewable; }));
  PumpUntil([&] {
    const Shown s = Look("placed hidden");
    return s.x == want.x && s.y == want.y && s.w == want.w && s.h == want.h;
  });
  const Shown got = Look("placed hidden");
  EXPECT_FALSE(got.override_redirect) << "the window manager must have it once it shows";
  EXPECT_TRUE(got.framed);
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.w, want.w);
  EXPECT_EQ(got.h, want.h);
  DestroyWindow(moved);

  // A pop-up menu is never the window manager's, moved while hidden or not.
  HWND menu = CreateWindowExW(WS_EX_TOOLWINDOW, u"WindowX11Test", u"menu", WS_POPUP, 0, 0, 120, 90, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(menu, nullptr);
  SetWindowPos(menu, nullptr, 300, 320, 140, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(menu, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return Look("menu").viewable; }));
  const Shown m = Look("menu");
  EXPECT_TRUE(m.override_redirect);
  EXPECT_FALSE(m.framed);
  EXPECT_EQ(m.x, 300);
  EXPECT_EQ(m.y, 320);
  DestroyWindow(menu);
}

// The window manager takes a click on a window first (openbox does, to focus and raise it) and the
// server freezes the pointer until the manager lets it through; keys are not held. A manager slow to
// do so (here: stopped for a moment, as a busy machine starves it) lets a key typed after the click
// reach the window first: the program must still take the click first and the key after it.
std::vector<UINT>* g_order = nullptr;
LRESULT CALLBACK OrderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_order && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN)) g_order->push_back(msg);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(WindowX11, AKeyTypedAfterAClickTheWindowManagerHoldsComesAfterIt) {
  if (TheDesktop().wm == 0) GTEST_SKIP() << "openbox missing: run scripts/setup.sh";
  WNDCLASSW wc{};
  wc.lpfnWndProc = OrderProc;
  wc.lpszClassName = u"WindowX11Order";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, u"WindowX11Order", u"keys after a click", WS_OVERLAPPEDWINDOW, 200, 150, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Look("keys after a click").viewable; }));
  const Shown at = Look("keys after a click");
  std::vector<UINT> order;
  g_order = &order;
  auto click = [&] {
    XTestFakeMotionEvent(probe_, -1, at.x + 100, at.y + 100, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
  };
  // A first click gives the window the keyboard.
  click();
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 2; }));
  order.clear();

  ASSERT_EQ(kill(TheDesktop().wm, SIGSTOP), 0);
  struct Resume {
    ~Resume() { kill(TheDesktop().wm, SIGCONT); }
  } resume;
  click();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // typed a moment later
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_a), True, CurrentTime);
  XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_a), False, CurrentTime);
  XSync(probe_, False);
  PumpUntil([&] { return false; }, 600);  // the key reaches the program meanwhile; the click cannot
  kill(TheDesktop().wm, SIGCONT);
  EXPECT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN}));

  // A button held down on another program's window (one the window manager leaves alone, so the
  // keyboard stays ours) never reaches the window: the keys wait for it a moment only, once.
  order.clear();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = ButtonPressMask | ButtonReleaseMask;
  const ::Window other = XCreateWindow(probe_, DefaultRootWindow(probe_), 0, 0, 60, 60, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  XMapRaised(probe_, other);
  XSync(probe_, False);
  XTestFakeMotionEvent(probe_, -1, 20, 20, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XSync(probe_, False);
  for (int i = 0; i < 2; ++i) {
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_b), True, CurrentTime);
    XTestFakeKeyEvent(probe_, XKeysymToKeycode(probe_, XK_b), False, CurrentTime);
  }
  XSync(probe_, False);
  EXPECT_TRUE(PumpUntil([&] { return order.size() == 2; }, 6000)) << "the keys waited for a press that never came";
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  XDestroyWindow(probe_, other);
  XSync(probe_, False);
  g_order = nullptr;
  DestroyWindow(hwnd);
}

// The desktop (a task bar, a window switcher) sees the title a window is given, as UTF-8 in
// _NET_WM_NAME and in WM_NAME, whether it is set on the window's own thread or, as a book's reply
// sets it, from another thread.
TEST_F(WindowX11, TheDesktopSeesTheTitleTheWindowIsGiven) {
  HWND hwnd = CreateWindowExW(0, u"WindowX11Test", u"TavoReader", WS_POPUP | WS_THICKFRAME, 60, 60, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  ::Window win = 0;
  ASSERT_TRUE(PumpUntil([&] { return (win = Find(DefaultRootWindow(probe_), "TavoReader")) != 0; }));
  EXPECT_EQ(TextProperty(win, "_NET_WM_NAME", "UTF8_STRING"), "TavoReader");

  const char16_t* titles[] = {u"山中.txt - TavoReader", u"第二本 book.txt - TavoReader"};
  const char* utf8[] = {"山中.txt - TavoReader", "第二本 book.txt - TavoReader"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "set on the window's thread" : "set from another thread");
    bool set = false;
    std::thread other;
    if (i == 0)
      set = SetWindowTextW(hwnd, titles[i]) != FALSE;
    else
      other = std::thread([&] { set = SetWindowTextW(hwnd, titles[i]) != FALSE; });
    // The other thread's call waits for this one to handle it.
    EXPECT_TRUE(PumpUntil([&] { return TextProperty(win, "_NET_WM_NAME", "UTF8_STRING") == utf8[i]; }))
        << TextProperty(win, "_NET_WM_NAME", "UTF8_STRING");
    if (other.joinable()) other.join();
    EXPECT_TRUE(set);
    EXPECT_EQ(TextProperty(win, "WM_NAME", "UTF8_STRING"), utf8[i]);
    WCHAR back[64] = {};
    GetWindowTextW(hwnd, back, 64);
    EXPECT_EQ(std::u16string(back), titles[i]);
  }
  DestroyWindow(hwnd);
}

// A storm of sizes from the desktop (another client resizing the window as fast as it can, to
// random sizes, then to 1 x 1, to 30000 x 30000 and to the size it keeps): the window is never
// larger than the screen, so no surface is made for more; it paints its last size on the screen
// right after, and its memory goes back near where it was.
TEST_F(WindowX11, AResizeStormLeavesTheWindowAtItsLastSizePainted) {
  g_fill = RGB(230, 140, 20);
  HWND hwnd = CreateWindowExW(0, u"WindowX11Test", u"storm", WS_POPUP | WS_THICKFRAME, 0, 0, 600, 400, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  ::Window win = 0;
  ASSERT_TRUE(PumpUntil([&] { return (win = Find(DefaultRootWindow(probe_), "storm")) != 0 && Look("storm").viewable; }));
  ASSERT_TRUE(PumpUntil([&] {
    const Shown s = Look("storm");
    return Off(s.x, s.y, s.w, s.h, g_fill) == 0;
  }));
  const auto resident_kb = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0L;
  };
  const long before_kb = resident_kb();
  g_widest = g_tallest = 0;

  // The storm comes from a client of its own while this thread handles the window's messages.
  std::atomic<bool> storm_over{false};
  std::thread storm([&] {
    Display* other = XOpenDisplay(TheDesktop().display.c_str());
    std::mt19937 random(60);
    for (int i = 0; i < 150; ++i) {
      XResizeWindow(other, win, 1 + random() % 3000, 1 + random() % 2000);
      XFlush(other);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {30000, 30000}, {1200, 700}}) {
      XResizeWindow(other, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XSync(other, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(other);
    storm_over = true;
  });
  PumpUntil([&] { return storm_over.load(); });
  storm.join();

  // The window settles at the size that stands (the window manager may keep a frame or a minimum
  // of its own) and shows it painted.
  Shown last;
  EXPECT_TRUE(PumpUntil([&] {
    last = Look("storm");
    RECT c{};
    GetClientRect(hwnd, &c);
    return last.w == c.right && last.h == c.bottom && last.w > 1 && last.h > 1 &&
           Off(last.x, last.y, std::min(last.w, 1400 - last.x), std::min(last.h, 800 - last.y), g_fill) == 0;
  })) << "the window is " << last.w << " x " << last.h << " on the screen and not painted whole";
  EXPECT_LE(last.w, 1400);
  EXPECT_LE(last.h, 800);
  EXPECT_LE(g_widest, 1400) << "the window was told of a size wider than the screen";
  EXPECT_LE(g_tallest, 800) << "the window was told of a size taller than the screen";
  EXPECT_LT(resident_kb() - before_kb, 100 * 1024) << "resident memory grew from " << before_kb << " kB";
  DestroyWindow(hwnd);
}

// A dialog program run for a shown window is told whose dialog it is, so that the desktop keeps the
// dialog above that window and brings it to the front when the person clicks the window or its close:
// zenity as a modal dialog attached to the window, kdialog attached to it. A dialog for no window is
// told nothing of the kind.
TEST_F(WindowX11, ADialogProgramIsToldWhichWindowItsDialogIsFor) {
  HWND owner = CreateWindowExW(0, u"WindowX11Test", u"dialog owner", WS_POPUP | WS_THICKFRAME, 40, 40, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ShowWindow(owner, SW_SHOW);
  ::Window xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (xid = Find(DefaultRootWindow(probe_), "dialog owner")) != 0; }));
  const std::string id = std::to_string(xid);

  // Stand-ins that note their arguments one a line and answer cancel, alone on PATH.
  char dir_template[] = "/tmp/velm-dialog-owner-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string args_file = dir + "/args";
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  setenv("PATH", dir.c_str(), 1);
  auto stand_in = [&](const std::string& program) {
    for (const char* p : {"zenity", "kdialog"}) std::remove((dir + "/" + p).c_str());
    const std::string path = dir + "/" + program;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_file << "'\nexit 1\n";
    chmod(path.c_str(), 0700);
  };
  auto args_seen = [&] {
    std::vector<std::string> lines;
    std::ifstream in(args_file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  auto open_file = [](HWND o) {
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = o;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    GetOpenFileNameW(&ofn);
  };
  auto choose_colour = [](HWND o) {
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = o;
    ChooseColorW(&cc);
  };
  const struct {
    const char* what;
    std::string program;
    std::function<void(HWND)> show;
    std::vector<std::string> told;  // the arguments, in a row, that name the window
  } cases[] = {
      {"zenity's file dialog", "zenity", open_file, {"--modal", "--attach=" + id}},
      {"zenity's colour dialog", "zenity", choose_colour, {"--modal", "--attach=" + id}},
      {"zenity's message box", "zenity", [](HWND o) { MessageBoxW(o, u"text", u"caption", MB_OK); },
       {"--modal", "--attach=" + id}},
      {"kdialog's file dialog", "kdialog", open_file, {"--attach", id}},
      {"kdialog's colour dialog", "kdialog", choose_colour, {"--attach", id}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in(c.program);
    for (HWND o : {owner, static_cast<HWND>(nullptr)}) {
      SCOPED_TRACE(o ? "for the window" : "for no window");
      std::remove(args_file.c_str());
      c.show(o);
      const std::vector<std::string> args = args_seen();
      ASSERT_FALSE(args.empty()) << "the dialog program was not run";
      const bool told = std::search(args.begin(), args.end(), c.told.begin(), c.told.end()) != args.end();
      const bool any = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--modal" || a.rfind("--attach", 0) == 0;
      });
      if (o) {
        EXPECT_TRUE(told) << "not told the window " << id;
      } else {
        EXPECT_FALSE(any) << "told of a window when there is none";
      }
    }
  }
  setenv("PATH", saved_path.c_str(), 1);
  std::filesystem::remove_all(dir);
  DestroyWindow(owner);
}

}  // namespace
