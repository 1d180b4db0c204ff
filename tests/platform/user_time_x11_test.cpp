// The window a person asked for, on a real X server (an Xvfb of the test's own, with openbox): a
// program started by a launcher puts the launcher's startup id and its time on its first window,
// tells the launcher its start is over, and hands the id to no program it starts; a program started at
// the person's request gets an id that carries the time of the last key or click taken, and a window
// the program shows later carries that time; the keyboard the desktop gave a window, taken late,
// is not asked back from the window the desktop gave it to since. Skipped with a note without Xvfb
// or openbox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/x_session.h"
#include "support/x_window_manager.h"
#include "win/process_launch.h"
#include "win32.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x11_window_test_support.h"
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

constexpr char kChildTitle[] = "VelmStartedByALauncher";

bool PumpUntil(const std::function<bool()>& done, int limit_ms = 10000) {
  return velm_test::PumpMessagesUntil(done, limit_ms);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program a launcher started (this test program again, with VELM_USER_TIME_CHILD set): a
// captioned window shown at once; then what a program it starts finds of DESKTOP_STARTUP_ID
// ("child-env:<value>;", "unset" when there is none); then its messages until it is ended.
struct ChildProgram {
  ChildProgram() {
    if (!std::getenv("VELM_USER_TIME_CHILD")) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VelmUserTimeChild";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"VelmUserTimeChild", u"VelmStartedByALauncher", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                60, 60, 240, 160, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) std::_Exit(1);
    const velm::CapturedRun run =
        velm::RunAndCapture({"/bin/sh", "-c", "printf %s \"${DESKTOP_STARTUP_ID-unset}\""}, nullptr);
    std::printf("child-env:%s;\n", run.output.c_str());
    std::fflush(stdout);
    // With VELM_USER_TIME_ASKED set: what a program started at the person's request finds
    // ("asked-env:<value>;"), through that file.
    if (const char* asked = std::getenv("VELM_USER_TIME_ASKED")) {
      const std::string file = asked, tmp = file + ".tmp";
      velm::SpawnForUserRequest(
          {"/bin/sh", "-c", "printf %s \"${DESKTOP_STARTUP_ID-unset}\" > '" + tmp + "' && mv '" + tmp + "' '" + file + "'"});
      for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::printf("asked-env:%s;\n", ReadAll(file).c_str());
      std::fflush(stdout);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::_Exit(0);
  }
} g_child;

std::string Self() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// One per process, made before the first window (the display starts with it).
const velm_test::ProcessDesktop& TheDesktop() { return velm_test::StartProcessDesktop("1280x800x24"); }

// The startup-notification messages sent to the root window, put together per sending window
// (a _NET_STARTUP_INFO_BEGIN piece, then _NET_STARTUP_INFO pieces up to a NUL).
class StartupMessages {
 public:
  explicit StartupMessages(Display* dpy) : dpy_(dpy) {
    XSelectInput(dpy_, DefaultRootWindow(dpy_), PropertyChangeMask);
    begin_ = XInternAtom(dpy_, "_NET_STARTUP_INFO_BEGIN", False);
    more_ = XInternAtom(dpy_, "_NET_STARTUP_INFO", False);
    XSync(dpy_, False);
  }
  ~StartupMessages() { XSelectInput(dpy_, DefaultRootWindow(dpy_), NoEventMask); }
  // Reads what came; the whole messages so far, each from its window.
  const std::vector<std::pair<::Window, std::string>>& Read() {
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type != ClientMessage || e.xclient.format != 8) continue;
      if (e.xclient.message_type != begin_ && e.xclient.message_type != more_) continue;
      std::string& text = partial_[e.xclient.window];
      if (e.xclient.message_type == begin_) text.clear();
      for (int i = 0; i < 20; ++i) {
        if (e.xclient.data.b[i] == '\0') {
          whole_.emplace_back(e.xclient.window, text);
          partial_.erase(e.xclient.window);
          break;
        }
        text.push_back(e.xclient.data.b[i]);
      }
    }
    return whole_;
  }

 private:
  Display* dpy_;
  Atom begin_ = 0, more_ = 0;
  std::map<::Window, std::string> partial_;
  std::vector<std::pair<::Window, std::string>> whole_;
};

// A startup-notification message read as the convention has it: "<type>: KEY=value ...", a value
// quoted in double quotes (a backslash takes the next character as it is) or plain up to a space.
// False for a message not of that form.
bool ParseMessage(const std::string& text, std::string* type, std::map<std::string, std::string>* values) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  *type = text.substr(0, colon);
  size_t i = colon + 1;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t eq = text.find('=', i);
    if (eq == std::string::npos) return false;
    const std::string key = text.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        value.push_back(text[++i]);
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ' ' && !quoted) {
        break;
      } else {
        value.push_back(c);
      }
    }
    if (quoted) return false;
    (*values)[key] = value;
  }
  return true;
}

class UserTimeX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // This program's own windows come from no launcher, whatever started the tests.
    unsetenv("DESKTOP_STARTUP_ID");
    if (TheDesktop().display.empty()) GTEST_SKIP() << "no Xvfb: windows on an X server are not tested";
    if (TheDesktop().wm == 0) GTEST_SKIP() << "openbox missing: run scripts/setup.sh";
    probe_ = velm_test::OpenProbe(TheDesktop().display);
    ASSERT_NE(probe_, nullptr);
    dir_ = fs::temp_directory_path() / ("velm_user_time_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    velm_test::CloseProbe();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The client window titled `title` (inside any frame of the window manager's), or 0.
  ::Window Find(const char* title) { return Find(DefaultRootWindow(probe_), title); }
  ::Window Find(::Window under, const char* title) { return velm_test::FindWindowTitled(probe_, under, title); }
  bool Viewable(::Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(probe_, w, &a) && a.map_state == IsViewable;
  }

  // The window's UTF-8 text property, or "(none)".
  std::string Utf8Property(::Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text = "(none)";
    if (XGetWindowProperty(probe_, w, XInternAtom(probe_, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                           &n, &after, &data) == Success &&
        data && type == XInternAtom(probe_, "UTF8_STRING", False) && format == 8)
      text.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    return text;
  }
  // A 32-bit property's first value, or -1 when the window has none.
  long long Cardinal(::Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long long value = -1;
    if (XGetWindowProperty(probe_, w, XInternAtom(probe_, name, False), 0, 1, False, AnyPropertyType, &type, &format,
                           &n, &after, &data) == Success &&
        data && format == 32 && n == 1)
      value = static_cast<long long>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);
    if (data) XFree(data);
    return value;
  }
  // The window the window manager has made active (0 for none).
  ::Window ActiveWindow() {
    const long long w = Cardinal(DefaultRootWindow(probe_), "_NET_ACTIVE_WINDOW");
    return w < 0 ? 0 : static_cast<::Window>(w);
  }

  // Waits (reading the probe's events meanwhile) until `done` holds.
  static bool WaitFor(const std::function<bool()>& done, int limit_ms = 10000) {
    for (int i = 0; i < limit_ms / 10; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // What a program started now finds of DESKTOP_STARTUP_ID ("unset" when none).
  std::string IdOfAProgramThePersonAskedFor() {
    const fs::path out = dir_ / ("id_" + std::to_string(++launched_) + ".txt");
    const std::string script = "printf %s \"${DESKTOP_STARTUP_ID-unset}\" > '" + (dir_ / "tmp").string() + "' && mv '" +
                               (dir_ / "tmp").string() + "' '" + out.string() + "'";
    if (!velm::SpawnForUserRequest({"/bin/sh", "-c", script})) return "(not started)";
    WaitFor([&] { return fs::exists(out); });
    return fs::exists(out) ? ReadAll(out) : "(nothing written)";
  }

  // Asks the window manager to activate `w`, as a pager or task bar does for the person.
  void AskToActivate(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(probe_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(probe_, DefaultRootWindow(probe_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(probe_);
  }

  // Returns once the window manager has handled every request sent to it before this call: it
  // answers a window's request for its frame's extents in order with the others.
  bool WindowManagerCaughtUp() {
    const ::Window marker = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 10, 10, 0, 0, 0);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = marker;
    e.xclient.message_type = XInternAtom(probe_, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(probe_, DefaultRootWindow(probe_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(probe_, False);
    const bool answered = WaitFor([&] { return Cardinal(marker, "_NET_FRAME_EXTENTS") >= 0; });
    XDestroyWindow(probe_, marker);
    XSync(probe_, False);
    return answered;
  }

  Display* probe_ = nullptr;
  fs::path dir_;
  int launched_ = 0;
};

// A program a launcher started with its startup id (DESKTOP_STARTUP_ID) puts the id on its first
// window (_NET_STARTUP_ID) with the time it carries (_NET_WM_USER_TIME), tells the launcher the
// start is over ("remove" with that id) once the window is mapped, and hands the id to no program
// it starts. An id that is no text is not taken, though no program gets it either.
TEST_F(UserTimeX11, AStartFromALauncherPutsItsIdAndTimeOnTheFirstWindow) {
  const struct Case {
    std::string id;
    bool taken;
    long long time;  // -1: the window carries none
  } cases[] = {
      {"launcher-4242-1-host_TIME4242", true, 4242},
      {"a \"quoted\\\" id_TIME77", true, 77},
      {"launcher-without-a-time", true, -1},
      {"launcher_TIME12ab", true, -1},
      {"launcher_TIME99999999999", true, -1},
      {"control\x01" "character_TIME5", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    StartupMessages messages(probe_);
    const fs::path out = dir_ / "child.txt";
    const pid_t child = velm_test::SpawnChild(
        {Self(), "--gtest_list_tests"},
        {{"VELM_USER_TIME_CHILD", "1"}, {"SDL_VIDEODRIVER", "x11"}, {"DESKTOP_STARTUP_ID", c.id}}, {}, out);
    ::Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return Viewable(w = Find(kChildTitle)); }, 20000)) << ReadAll(out);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(out).find("child-env:") != std::string::npos; }, 20000)) << ReadAll(out);
    EXPECT_NE(ReadAll(out).find("child-env:unset;"), std::string::npos) << "a program it started got the id";
    EXPECT_EQ(Utf8Property(w, "_NET_STARTUP_ID"), c.taken ? c.id : "(none)");
    EXPECT_EQ(Cardinal(w, "_NET_WM_USER_TIME"), c.time);
    std::string removed = "(none)";
    if (c.taken) {
      WaitFor([&] {
        for (const auto& [from, text] : messages.Read()) {
          std::string type;
          std::map<std::string, std::string> values;
          if (from == w && ParseMessage(text, &type, &values) && type == "remove") removed = values["ID"];
        }
        return removed != "(none)";
      });
    } else {
      messages.Read();
    }
    EXPECT_EQ(removed, c.taken ? c.id : "(none)");
    for (const auto& [from, text] : messages.Read()) EXPECT_TRUE(from != w || c.taken) << "a message for an id not taken: " << text;
    velm_test::StopChild(child);
    WaitFor([&] { return !Find(kChildTitle); });
  }
}

// A launcher's time the server's clock has not reached (a launcher that made it up, another
// server's) is no input's: the first window carries the launcher's id without it, and a program
// started at the person's request gets no time from it. Times are compared as the server's clock
// wraps (after 2^32 ms): "ahead" is up to half the range ahead. A time the server has reached is
// taken, as before.
TEST_F(UserTimeX11, ALaunchersTimeAheadOfTheServersClockIsNotTaken) {
  // The server's time now: the stamp of a change to a property of a window of the probe's.
  const ::Window stamp = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(probe_, stamp, PropertyChangeMask);
  unsigned char nothing = 0;
  XChangeProperty(probe_, stamp, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
  XEvent e;
  XWindowEvent(probe_, stamp, PropertyChangeMask, &e);
  const uint32_t now = static_cast<uint32_t>(e.xproperty.time);
  XDestroyWindow(probe_, stamp);
  XSync(probe_, False);
  ASSERT_GT(now, 5000u) << "the server started less than 5 s ago";
  const struct {
    const char* what;
    uint32_t time;
    bool taken;
  } cases[] = {
      {"a day ahead", now + 86400000u, false},
      {"just under half the clock's range ahead", now + 0x7FFF0000u, false},
      {"a minute ahead", now + 60000u, false},
      {"five seconds ago", now - 5000u, true},
      {"the moment the server's clock was read", now, true},
  };
  for (const auto& c : cases) {
    const uint32_t time = c.time;
    SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(time) + " against " + std::to_string(now));
    const std::string id = "launcher-ahead-1-host_TIME" + std::to_string(time);
    StartupMessages messages(probe_);
    const fs::path out = dir_ / "child.txt", asked = dir_ / "asked.txt";
    fs::remove(out);
    fs::remove(asked);
    const pid_t child = velm_test::SpawnChild({Self(), "--gtest_list_tests"},
                                              {{"VELM_USER_TIME_CHILD", "1"},
                                               {"VELM_USER_TIME_ASKED", asked.string()},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"DESKTOP_STARTUP_ID", id}},
                                              {}, out);
    ::Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return Viewable(w = Find(kChildTitle)); }, 20000)) << ReadAll(out);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(out).find("asked-env:") != std::string::npos; }, 20000)) << ReadAll(out);
    EXPECT_EQ(Utf8Property(w, "_NET_STARTUP_ID"), id) << "the id itself is the launcher's";
    EXPECT_EQ(Cardinal(w, "_NET_WM_USER_TIME"), c.taken ? static_cast<long long>(time) : -1);
    const std::string said = ReadAll(out);
    if (c.taken) {
      const std::string suffix = "_TIME" + std::to_string(time) + ";";
      EXPECT_NE(said.find(suffix), std::string::npos) << said;
      EXPECT_EQ(said.find(id), std::string::npos) << "the launcher's own id was handed on: " << said;
    } else {
      EXPECT_NE(said.find("asked-env:unset;"), std::string::npos) << said;
    }
    // The launcher is told the start is over all the same.
    std::string removed = "(none)";
    WaitFor([&] {
      for (const auto& [from, text] : messages.Read()) {
        std::string type;
        std::map<std::string, std::string> values;
        if (from == w && ParseMessage(text, &type, &values) && type == "remove") removed = values["ID"];
      }
      return removed != "(none)";
    });
    EXPECT_EQ(removed, id);
    velm_test::StopChild(child);
    WaitFor([&] { return !Find(kChildTitle); });
  }
}

// Counts the button and key releases a window takes.
int g_releases = 0;
LRESULT CALLBACK ReleaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONUP || msg == WM_KEYUP) ++g_releases;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A program started at the person's request (another reader with a book chosen, say) gets a startup
// id that carries the server time of the last key or click the program took. Before any input it
// gets none. A window the program shows after that
// input carries its time from the start, as the one that took it does.
TEST_F(UserTimeX11, AProgramThePersonAsksForGetsTheTimeOfTheLastInput) {
  EXPECT_EQ(IdOfAProgramThePersonAskedFor(), "unset") << "an id with no input taken";
  WNDCLASSW wc{};
  wc.lpfnWndProc = ReleaseProc;
  wc.lpszClassName = u"VelmUserTimeTop";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"VelmUserTimeTop", u"asked from", WS_OVERLAPPEDWINDOW, 200, 150, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ShowWindow(top, SW_SHOW);
  ::Window xwin = 0;
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xwin = Find("asked from")) && GetActiveWindow() == top; }))
      << "the window never showed";
  EXPECT_EQ(Cardinal(xwin, "_NET_WM_USER_TIME"), -1) << "a time before any input";

  // A click on it and a key; the probe reads the key's server time as the window gets it.
  XSelectInput(probe_, xwin, KeyPressMask);
  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(probe_, xwin, DefaultRootWindow(probe_), 200, 150, &x, &y, &child);
  XTestFakeMotionEvent(probe_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
  XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
  const KeyCode a = XKeysymToKeycode(probe_, XK_a);
  XTestFakeKeyEvent(probe_, a, True, CurrentTime);
  XTestFakeKeyEvent(probe_, a, False, CurrentTime);
  XSync(probe_, False);
  g_releases = 0;
  ASSERT_TRUE(PumpUntil([&] { return g_releases == 2; })) << "the click and the key were not taken";
  long long key_time = -1;
  XEvent e;
  while (XCheckTypedWindowEvent(probe_, xwin, KeyPress, &e)) key_time = static_cast<long long>(e.xkey.time);
  ASSERT_GT(key_time, 0) << "the probe saw no key press";
  const std::string id = IdOfAProgramThePersonAskedFor();
  const std::string suffix = "_TIME" + std::to_string(key_time);
  EXPECT_TRUE(id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
      << id << " does not end with " << suffix;

  // A second window shown now carries the same time before any input reaches it.
  HWND second = CreateWindowExW(0, u"VelmUserTimeTop", u"shown after", WS_OVERLAPPEDWINDOW, 300, 200, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  ShowWindow(second, SW_SHOW);
  ::Window xsecond = 0;
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xsecond = Find("shown after")); }));
  EXPECT_EQ(Cardinal(xsecond, "_NET_WM_USER_TIME"), key_time);
  EXPECT_EQ(Utf8Property(xsecond, "_NET_STARTUP_ID"), "(none)");
  DestroyWindow(second);
  DestroyWindow(top);
}

// What the window procedure of the late window was told of its activation, in order.
std::vector<int>* g_activations = nullptr;
LRESULT CALLBACK ActivationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ACTIVATE && g_activations) g_activations->push_back(LOWORD(wp) == WA_INACTIVE ? 0 : 1);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The desktop gives our window the keyboard and at once gives it to another window (a new one the
// person asked for), and the program takes both late (busy): it is activated and deactivated, and
// asks the desktop for nothing, so the keyboard stays with the other window.
TEST_F(UserTimeX11, TheKeyboardTheDesktopGaveLateIsNotAskedBack) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ActivationProc;
  wc.lpszClassName = u"VelmUserTimeLate";
  RegisterClassW(&wc);
  HWND ours = CreateWindowExW(0, u"VelmUserTimeLate", u"taken late", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(ours, nullptr);
  ShowWindow(ours, SW_SHOW);
  ::Window xours = 0;
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xours = Find("taken late")) && ActiveWindow() == xours; }))
      << "our window never became the desktop's active one";

  // Another program's window: the window manager gives it the keyboard as it maps it.
  const ::Window other = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 500, 300, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(probe_, other, "another program");
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(probe_, other, &hints);
  XMapWindow(probe_, other);
  XSync(probe_, False);
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == other; })) << "the other window did not get the keyboard";
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; })) << "our window stayed active";

  // While the program is busy, the keyboard goes to our window and on to the other one.
  std::vector<int> activations;
  g_activations = &activations;
  AskToActivate(xours);
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == xours; }));
  AskToActivate(other);
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == other; }));

  // The program takes both; then the window manager has handled whatever it asked meanwhile.
  PumpUntil([&] { return activations.size() >= 2; });
  g_activations = nullptr;
  EXPECT_EQ(activations, (std::vector<int>{1, 0})) << "our window was not activated and deactivated";
  ASSERT_TRUE(WindowManagerCaughtUp());
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(probe_, &focus, &revert);
  EXPECT_EQ(focus, other) << "our window took the keyboard back";
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(ActiveWindow(), other) << "our window took the keyboard back";
  XDestroyWindow(probe_, other);
  XSync(probe_, False);
  DestroyWindow(ours);
}

}  // namespace
