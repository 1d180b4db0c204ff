// The program against an X display that misbehaves: the server goes away (or kills our connection)
// while a window is shown, a server accepts the connection and never answers, a server resets as the
// program starts, no session bus is there and the bus library's launcher never finishes, a window
// manager starts only after the window was shown. Each case runs this test program again as the
// program under test (a child with VELM_DISPLAY_CHILD set), on an Xvfb or a fake server of the
// test's own (in this process, or, where the server's own work matters, this program run again
// with VELM_RESETTING_SERVER set). Skipped with a note without Xvfb.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/utf_string_conversions.h"
#include "support/x_session.h"
#include "win32.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr char kTitle[] = "VelmDisplayChild";

LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(RGB(30, 160, 60));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // The keyboard coming and going, said as it happens.
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    std::printf(msg == WM_SETFOCUS ? "keyboard\n" : "keyboard gone\n");
    std::fflush(stdout);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The program under test: a captioned window shown at once, text copied to the clipboard (so its
// own connection runs too), then its messages for up to 40 s. Says "shown" on its standard output
// (after a write on a closed pipe, which must fail and not end it)
// once the window is up; a window it cannot make ends it with code 1, saying why. With
// VELM_DISPLAY_CHILD_GO set it makes its window only once that file exists.
struct ChildProgram {
  ChildProgram() {
    if (!std::getenv("VELM_DISPLAY_CHILD")) return;
    if (const char* go = std::getenv("VELM_DISPLAY_CHILD_GO"))
      for (int i = 0; i < 2000 && !std::filesystem::exists(go); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = u"VelmDisplayChild";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"VelmDisplayChild", u"VelmDisplayChild", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                200, 120, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
      const DWORD error = GetLastError();
      std::printf("no window (error %u): %s\n", static_cast<unsigned>(error),
                  base::UTF16ToUTF8(velm::DesktopProblem()).c_str());
      std::fflush(stdout);
      std::_Exit(1);
    }
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 8);
      std::memcpy(GlobalLock(g), u"abc", 8);
      GlobalUnlock(g);
      SetClipboardData(CF_UNICODETEXT, g);
      CloseClipboard();
    }
    // A connection closed under a write (as a resetting server closes the ones it takes meanwhile)
    // fails the write; the program lives on to say so.
    int broken[2];
    if (pipe(broken) == 0) {
      close(broken[0]);
      if (write(broken[1], "x", 1) < 0 && errno == EPIPE) std::printf("a write on a closed connection failed\n");
      close(broken[1]);
    }
    std::printf("shown\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DestroyWindow(hwnd);
    std::exit(0);
  }
} g_child;

// Passes bytes both ways between two connections until one side closes or `stop` is set.
void Pass(int a, int b, const std::atomic<bool>& stop) {
  char buf[65536];
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stop) {
    if (poll(p, 2, 50) <= 0) continue;
    bool over = false;
    for (int i = 0; i < 2 && !over; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      over = n <= 0;
      for (ssize_t done = 0; !over && done < n;) {
        // A side that has gone (the program gave a connection up) ends the relay, not the test.
        const ssize_t w = send(p[1 - i].fd, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        over = w <= 0;
        done += w > 0 ? w : 0;
      }
    }
    if (over) break;
  }
}

// A connection to the socket of the X server numbered `number`, or -1.
int ConnectToServer(int number) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "/tmp/.X11-unix/X%d", number);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Listens on the abstract socket of a display number from `highest` down that is free; the number, or -1.
int ListenAsDisplay(int highest, int lowest, int* fd) {
  for (int n = highest; n >= lowest; --n) {
    *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const int len = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d", n);
    if (bind(*fd, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len)) == 0 &&
        listen(*fd, 64) == 0)
      return n;
    close(*fd);
  }
  *fd = -1;
  return -1;
}

// A bare X server as it resets when its last client has left, run as a program of its own (this one
// with VELM_RESETTING_SERVER="<the real server's number> <drop ms> <reset ms>"), so that its own
// processor time is its own. It says "listening :N" once it listens. The first connection finds it
// resetting: for <drop ms> it closes every connection it takes, the first one too; then it takes none
// until its keyboard compiler (a process it starts, at work) has run <reset ms> from the first
// connection, waiting for it without working itself; from then on it passes every connection on to
// the real server.
struct ResettingServerProgram {
  ResettingServerProgram() {
    const char* spec = std::getenv("VELM_RESETTING_SERVER");
    if (!spec) return;
    int real = 0, drop_ms = 0, reset_ms = 0, fd = -1;
    if (std::sscanf(spec, "%d %d %d", &real, &drop_ms, &reset_ms) != 3) std::_Exit(2);
    const int number = ListenAsDisplay(369, 350, &fd);
    if (number < 0) std::_Exit(2);
    std::printf("listening :%d\n", number);
    std::fflush(stdout);
    std::vector<int> waiting{accept(fd, nullptr, nullptr)};
    const auto begin = std::chrono::steady_clock::now();
    const pid_t compiler = fork();
    if (compiler == 0) {
      volatile unsigned long spin = 0;
      while (std::chrono::steady_clock::now() < begin + std::chrono::milliseconds(reset_ms)) spin = spin + 1;
      _exit(0);
    }
    if (drop_ms > 0) {
      for (int c : waiting) close(c);
      waiting.clear();
      while (std::chrono::steady_clock::now() < begin + std::chrono::milliseconds(drop_ms)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0)
          if (const int c = accept(fd, nullptr, nullptr); c >= 0) close(c);
      }
    }
    waitpid(compiler, nullptr, 0);
    static std::atomic<bool> stop{false};
    auto relay = [real](int c) {
      std::thread([c, real] {
        if (const int server = ConnectToServer(real); server >= 0) {
          Pass(c, server, stop);
          close(server);
        }
        close(c);
      }).detach();
    };
    for (int c : waiting)
      if (c >= 0) relay(c);
    for (;;)
      if (const int c = accept(fd, nullptr, nullptr); c >= 0) relay(c);
  }
} g_resetting_server;

// Something other than an X server on a display's socket, run as a program of its own (this one
// with VELM_GARBAGE_SERVER="<bytes in hexadecimal> <close|hold>"), which takes no processor while
// it waits. To each connection it answers the bytes once, whatever was asked, then closes it or holds
// it open without a further word. It says "listening :N" once it listens.
struct GarbageServerProgram {
  GarbageServerProgram() {
    const char* spec = std::getenv("VELM_GARBAGE_SERVER");
    if (!spec) return;
    char hex[1024] = {}, then[16] = {};
    if (std::sscanf(spec, "%1023s %15s", hex, then) != 2) std::_Exit(2);
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    const bool hold = std::string(then) == "hold";
    int fd = -1;
    const int number = ListenAsDisplay(389, 370, &fd);
    if (number < 0) std::_Exit(2);
    std::printf("listening :%d\n", number);
    std::fflush(stdout);
    std::vector<int> held;
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      (void)!send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (hold) held.push_back(c);
      else close(c);
    }
  }
} g_garbage_server;

std::string Self() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program under test, its output in a file; ended (if still running) and reaped with the object.
class Child {
 public:
  explicit Child(std::map<std::string, std::string> env) {
    out_ = std::filesystem::temp_directory_path() / ("velm_display_child_" + std::to_string(getpid()) + "_" +
                                                     std::to_string(++count_) + ".txt");
    env["VELM_DISPLAY_CHILD"] = "1";
    env.emplace("SDL_VIDEODRIVER", "x11");  // unless the case names another (or none: "")
    pid_ = velm_test::SpawnChild({Self(), "--gtest_list_tests"}, env, {}, out_);
  }
  ~Child() {
    if (pid_ > 0 && !status_) velm_test::StopChild(pid_);
    std::filesystem::remove(out_);
  }
  // What it printed, and how it ended once it has (a silent death says only that).
  std::string output() const {
    std::string out = ReadAll(out_);
    if (exited_ && WIFSIGNALED(status_)) out += "[ended by signal " + std::to_string(WTERMSIG(status_)) + "]";
    return out;
  }
  // Waits up to `seconds` for "shown".
  bool WaitShown(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (output().find("shown") != std::string::npos) return true;
      if (Exited(0)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits up to `seconds` for the end; true once it ended (status in status()).
  bool Exited(double seconds) {
    if (status_) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = st;
        exited_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  int status() const { return status_; }
  bool exited() const { return exited_; }
  pid_t pid() const { return pid_; }

 private:
  static inline int count_ = 0;
  std::filesystem::path out_;
  pid_t pid_ = 0;
  int status_ = 0;
  bool exited_ = false;
};

bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// The X window titled kTitle under `under` (inside any frame), or 0.
::Window Find(Display* dpy, ::Window under) {
  char* name = nullptr;
  if (XFetchName(dpy, under, &name) && name) {
    const bool same = std::string(name) == kTitle;
    XFree(name);
    if (same) return under;
  }
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, under, &root, &parent, &kids, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = Find(dpy, kids[i]);
  if (kids) XFree(kids);
  return found;
}

// The window titled kTitle once it is there, looked for every 20 ms `tries` times; 0 if it never came.
::Window WaitForWindow(Display* dpy, int tries) {
  ::Window win = 0;
  for (int i = 0; i < tries && !win; ++i) {
    win = Find(dpy, DefaultRootWindow(dpy));
    if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return win;
}

// Losing the X connection ends the program at once with exit code 1 and says why: it neither
// crashes taking its windows down against the dead connection nor spins waiting on it, nor, when
// the server goes before the window is made, goes on without a screen.
TEST(DisplayX11, LosingTheConnectionEndsTheProgramPromptly) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  enum class Loss { kServerEnds, kServerKilled, kConnectionKilled, kServerGoneBeforeTheWindow };
  const struct {
    Loss loss;
    const char* what;
    const char* said;
  } cases[] = {
      {Loss::kServerEnds, "the server goes away", "The connection to the X display was lost"},
      {Loss::kServerKilled, "the server is killed (SIGKILL)", "The connection to the X display was lost"},
      {Loss::kConnectionKilled, "the connection is killed", "The connection to the X display was lost"},
      {Loss::kServerGoneBeforeTheWindow, "the server is killed while the program starts", "cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t xvfb = 0;
    // A server killed before the child connects frees its number at once, and a server another test
    // starts meanwhile (the first free number is taken) could be the one the child then finds: that
    // server is given a number far above the ones picked so (and apart from those other tests take as
    // having no server), and its leftovers go at the end.
    std::vector<std::string> extra;
    if (c.loss == Loss::kServerGoneBeforeTheWindow) extra.push_back(velm_test::DisplayWithoutServer(419, 400));
    const std::string display = velm_test::StartXvfb("640x480x24", extra, &xvfb);
    ASSERT_FALSE(display.empty());
    struct Leftovers {
      std::string number;
      ~Leftovers() {
        if (number.empty()) return;
        std::error_code ignored;
        std::filesystem::remove("/tmp/.X" + number + "-lock", ignored);
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
      }
    } leftovers{extra.empty() ? std::string() : extra[0].substr(1)};
    {
      const std::filesystem::path go =
          std::filesystem::temp_directory_path() / ("velm_display_go_" + std::to_string(getpid()));
      std::filesystem::remove(go);
      std::map<std::string, std::string> env{{"DISPLAY", display}};
      if (c.loss == Loss::kServerGoneBeforeTheWindow) env["VELM_DISPLAY_CHILD_GO"] = go.string();
      Child child(env);
      if (c.loss == Loss::kServerGoneBeforeTheWindow) {
        kill(xvfb, SIGKILL);
        waitpid(xvfb, nullptr, 0);
        xvfb = 0;
        std::ofstream(go) << "go";
      } else {
        ASSERT_TRUE(child.WaitShown(20)) << child.output();
        Display* probe = XOpenDisplay(display.c_str());
        ASSERT_NE(probe, nullptr);
        const ::Window win = WaitForWindow(probe, 200);
        ASSERT_NE(win, 0u);
        if (c.loss == Loss::kConnectionKilled) {
          XKillClient(probe, win);
          XSync(probe, False);
          XCloseDisplay(probe);
        } else {
          XCloseDisplay(probe);
          if (c.loss == Loss::kServerKilled) {
            kill(xvfb, SIGKILL);
            waitpid(xvfb, nullptr, 0);
          } else {
            velm_test::StopChild(xvfb);
          }
          xvfb = 0;
        }
      }
      const bool ended = child.Exited(5);
      std::filesystem::remove(go);
      ASSERT_TRUE(ended) << "still running 5 s after the connection went: " << child.output();
      EXPECT_TRUE(WIFEXITED(child.status())) << "ended by signal " << WTERMSIG(child.status());
      EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1);
      const std::string out = child.output();
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
      if (c.loss == Loss::kServerGoneBeforeTheWindow) {
        EXPECT_EQ(out.find("shown"), std::string::npos) << out;
      }
      EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    }
    if (xvfb) velm_test::StopChild(xvfb);
  }
}

// A program that cannot make its window (DISPLAY names no server, or none is set) is told so at
// once, with the reason naming the display, rather than going on with nothing on any screen. The
// display library is left to pick its driver, as the shipped programs leave it.
TEST(DisplayX11, AStartWithoutADisplayFailsTheWindowSayingWhy) {
  const std::string nobody = velm_test::DisplayWithoutServer();
  const struct {
    std::string display;
    std::string said;
  } cases[] = {{nobody, "The X display \"" + nobody + "\" cannot be opened"},
               {"", "DISPLAY is not set"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("DISPLAY=" + c.display);
    Child child({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(child.Exited(10)) << "still running 10 s after the start: " << child.output();
    EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
    const std::string out = child.output();
    EXPECT_NE(out.find("no window (error 21): "), std::string::npos) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find("shown"), std::string::npos) << out;
  }
}

// What a window paints reaches a true-colour screen of 24, 16 or 30 bits (the pixels read back
// through the screen's visual, not as if every screen kept 8 bits a channel).
TEST(DisplayX11, TheWindowPaintsOnTrueColourScreensOf16To30Bits) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  const struct {
    int depth;
    int tolerance;  // per channel: the screen keeps fewer bits of each, or more (rounded back to 8)
  } cases[] = {{24, 0}, {16, 8}, {30, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + "-bit screen");
    pid_t xvfb = 0;
    const std::string display = velm_test::StartXvfb("640x480x" + std::to_string(c.depth), {}, &xvfb);
    ASSERT_FALSE(display.empty());
    {
      Child child({{"DISPLAY", display}});
      ASSERT_TRUE(child.WaitShown(20)) << child.output();
      Display* probe = XOpenDisplay(display.c_str());
      ASSERT_NE(probe, nullptr);
      XColor seen{};
      bool painted = false;
      for (int i = 0; i < 250 && !painted; ++i) {
        // The middle of the window's client area (no window manager: it stands where it was made).
        if (XImage* img = XGetImage(probe, DefaultRootWindow(probe), 140, 100, 1, 1, AllPlanes, ZPixmap)) {
          seen.pixel = XGetPixel(img, 0, 0);
          XDestroyImage(img);
          XQueryColor(probe, DefaultColormap(probe, DefaultScreen(probe)), &seen);
          const int r = seen.red >> 8, g = seen.green >> 8, b = seen.blue >> 8;
          painted = std::abs(r - 30) <= c.tolerance && std::abs(g - 160) <= c.tolerance && std::abs(b - 60) <= c.tolerance;
        }
        if (!painted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_TRUE(painted) << "the screen shows " << (seen.red >> 8) << "," << (seen.green >> 8) << ","
                           << (seen.blue >> 8) << " where the window painted 30,160,60";
      XCloseDisplay(probe);
    }
    velm_test::StopChild(xvfb);
  }
}

// A screen of 8 bits a pixel (PseudoColor) has no pixel format the window's pixels can be put into:
// the program is told so when it makes its window, and ends saying why, rather than show a black
// window.
TEST(DisplayX11, AnEightBitScreenRefusesTheWindowSayingWhy) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x8", {}, &xvfb);
  ASSERT_FALSE(display.empty());
  for (const char* driver : {"", "x11"}) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
    Child child({{"DISPLAY", display}, {"SDL_VIDEODRIVER", driver}});
    ASSERT_TRUE(child.Exited(20)) << "still running 20 s after the start: " << child.output();
    EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
    const std::string out = child.output();
    EXPECT_NE(out.find("no window (error 21): The X display \"" + display + "\" has 8-bit colour"), std::string::npos) << out;
    EXPECT_EQ(out.find("shown"), std::string::npos) << out;
  }
  velm_test::StopChild(xvfb);
}

// Connections to a server, held until the object goes.
class HeldConnections {
 public:
  // Takes every client place the server has left.
  explicit HeldConnections(const std::string& display) {
    while (held_.size() < 1000) {
      Display* d = XOpenDisplay(display.c_str());
      if (!d) break;
      held_.push_back(d);
    }
  }
  ~HeldConnections() { Release(); }
  void Release() {
    for (Display* d : held_) XCloseDisplay(d);
    held_.clear();
  }
  size_t size() const { return held_.size(); }

 private:
  std::vector<Display*> held_;
};

// A server that has no room for another client (Xvfb's few places taken) refuses the connection; it
// answers, and the start is not given up at once: once room is made the window shows. A server that
// stays full ends the start after a while with the server's own words.
TEST(DisplayX11, AFullServerIsWaitedForAndNamedWhenItStaysFull) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  for (bool room_made : {true, false}) {
    SCOPED_TRACE(room_made ? "room is made" : "the server stays full");
    pid_t xvfb = 0;
    const std::string display = velm_test::StartXvfb("640x480x24", {"-maxclients", "64"}, &xvfb);
    ASSERT_FALSE(display.empty());
    {
      HeldConnections held(display);
      ASSERT_GT(held.size(), 0u);
      // The program as it ships: SDL picks its driver.
      Child child({{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}});
      if (room_made) {
        // Refused twice (Xlib writes the server's words to standard error each time), then room.
        const auto refusals = [&] {
          const std::string out = child.output();
          int n = 0;
          for (size_t at = out.find("Maximum number of clients reached"); at != std::string::npos;
               at = out.find("Maximum number of clients reached", at + 1))
            ++n;
          return n;
        };
        for (int i = 0; i < 1500 && refusals() < 2 && !child.Exited(0); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(refusals(), 1) << child.output();
        held.Release();
        EXPECT_TRUE(child.WaitShown(30)) << "no window after the server had room: " << child.output();
      } else {
        ASSERT_TRUE(child.Exited(60)) << "still running 60 s after the start on a full server: " << child.output();
        EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
        const std::string out = child.output();
        EXPECT_NE(out.find("The X display \"" + display +
                           "\" cannot be opened: the X server refused the connection: Maximum number of clients reached"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("shown"), std::string::npos) << out;
      }
    }
    velm_test::StopChild(xvfb);
  }
}

// Many programs starting at once on one server with every core busy, as on a loaded desktop: each
// holds three connections once up (SDL's two, the clipboard's), twenty of them nearly all of the
// server's 63 places, and while they start the connections that come and go besides take the
// server past its limit for moments. Every one of them shows its window.
TEST(DisplayX11, ManyProgramsStartingAtOnceWithEveryCoreBusyAllShowTheirWindows) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x24", {"-maxclients", "64"}, &xvfb);
  ASSERT_FALSE(display.empty());
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
    busy.emplace_back([&] {
      volatile unsigned long spin = 0;
      while (!done) spin = spin + 1;
    });
  {
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 20; ++i) children.push_back(std::make_unique<Child>(std::map<std::string, std::string>{
                                      {"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}}));
    for (size_t i = 0; i < children.size(); ++i)
      EXPECT_TRUE(children[i]->WaitShown(120)) << "program " << i << " has no window: " << children[i]->output();
  }
  done = true;
  for (auto& t : busy) t.join();
  velm_test::StopChild(xvfb);
}

// The connections a process has open (sockets: each of the display child's is one to the X server).
int OpenSockets(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(e.path(), gone).string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

// A program whose window has the keyboard records its input on one more connection, kept a while
// after the keyboard went where the server has places to spare; a server of few places gets it back
// when the keyboard goes: the server full meanwhile, another program finds a place within seconds.
TEST(DisplayX11, AProgramThatLostTheKeyboardGivesAServerOfFewPlacesBackItsRecordingsPlace) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x24", {"-maxclients", "64"}, &xvfb);
  ASSERT_FALSE(display.empty());
  {
    Child child({{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(child.WaitShown(60)) << child.output();
    Display* probe = XOpenDisplay(display.c_str());
    ASSERT_NE(probe, nullptr);
    const ::Window win = WaitForWindow(probe, 500);
    ASSERT_NE(win, 0u);
    const ::Window other = XCreateSimpleWindow(probe, DefaultRootWindow(probe), 300, 300, 100, 100, 0, 0, 0);
    XMapWindow(probe, other);
    // Waits up to 10 s for the program to say `what`.
    const auto said = [&](const std::string& what) {
      for (int i = 0; i < 500; ++i) {
        if (child.output().find(what + "\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    // The keyboard to the program's window (it may have taken it as it showed), its connections
    // settled (the same for a second) with the recording's among them.
    XSetInputFocus(probe, win, RevertToPointerRoot, CurrentTime);
    XSync(probe, False);
    ASSERT_TRUE(said("keyboard")) << child.output();
    for (int same = 0, last = -1, i = 0; same < 50 && i < 500; ++i) {
      const int now = OpenSockets(child.pid());
      same = now == last ? same + 1 : 0;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Every place left is taken; then the keyboard goes to another program's window.
    HeldConnections held(display);
    ASSERT_GT(held.size(), 0u);
    XSetInputFocus(probe, other, RevertToPointerRoot, CurrentTime);
    XSync(probe, False);
    ASSERT_TRUE(said("keyboard gone")) << child.output();
    Display* late = nullptr;
    for (int i = 0; i < 50 && !late; ++i) {
      late = XOpenDisplay(display.c_str());
      if (!late) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(late, nullptr) << "no place for another program 10 s after the keyboard left the program";
    if (late) XCloseDisplay(late);
    EXPECT_FALSE(child.Exited(0)) << child.output();
    XCloseDisplay(probe);
  }
  velm_test::StopChild(xvfb);
}

// A local X server that is slow to answer: it takes connections on its own display number and passes
// each on to a real server, but only after `hold` from its start, working (a busy thread) meanwhile,
// as a server busy with other clients does.
class SlowServer {
 public:
  SlowServer(const std::string& real, std::chrono::seconds hold) : hold_until_(std::chrono::steady_clock::now() + hold) {
    real_ = std::stoi(real.substr(1));
    // The first number free as the socket is bound: another test's server may hold one meanwhile.
    number_ = ListenAsDisplay(389, 370, &fd_);
    if (number_ < 0) return;
    worker_ = std::thread([this] {
      // At work while it holds the connections back.
      volatile unsigned long spin = 0;
      while (!stop_ && std::chrono::steady_clock::now() < hold_until_) spin = spin + 1;
    });
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mu_);
        threads_.emplace_back([this, c] { Relay(c); });
      }
    });
  }
  ~SlowServer() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (acceptor_.joinable()) acceptor_.join();
    // No relay is added any more; each ends within a moment of the stop.
    for (auto& t : threads_) t.join();
    if (fd_ >= 0) close(fd_);
  }
  std::string display() const { return fd_ < 0 ? std::string() : ":" + std::to_string(number_); }
  int accepted() const { return accepted_; }

 private:
  void Relay(int client) {
    while (!stop_ && std::chrono::steady_clock::now() < hold_until_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int server = stop_ ? -1 : ConnectToServer(real_);
    if (server >= 0) {
      Pass(client, server, stop_);
      close(server);
    }
    close(client);
  }

  std::chrono::steady_clock::time_point hold_until_;
  int real_ = 0, number_ = 0, fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::thread worker_, acceptor_;
  std::vector<std::thread> threads_;  // the relays
};

// A server on this machine that is at work but answers only after longer than the start waits for a
// server that does not answer at all is slow, not stuck: the window shows once it answers.
TEST(DisplayX11, ASlowServerThatIsAtWorkIsWaitedFor) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string real = velm_test::StartXvfb("640x480x24", {}, &xvfb);
  ASSERT_FALSE(real.empty());
  {
    SlowServer slow(real, std::chrono::seconds(14));
    ASSERT_FALSE(slow.display().empty()) << "no free display number";
    {
      Child child({{"DISPLAY", slow.display()}});
      EXPECT_TRUE(child.WaitShown(45)) << "no window once the slow server answered: " << child.output();
      EXPECT_EQ(child.output().find("did not answer"), std::string::npos) << child.output();
    }
    EXPECT_GT(slow.accepted(), 0);
  }
  velm_test::StopChild(xvfb);
}

// A bare X server resets as its last client leaves: it closes the connections it takes at that
// moment, then answers none until it has made its keyboard map again, waiting for its keyboard
// compiler meanwhile without working itself; on a loaded machine that takes seconds. A program that
// starts then is waited for as long as the server or its compiler works, and shows its window,
// whether its connections were dropped first or only wait.
TEST(DisplayX11, AServerThatResetsAsTheProgramStartsIsWaitedFor) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string real = velm_test::StartXvfb("640x480x24", {}, &xvfb);
  ASSERT_FALSE(real.empty());
  const struct {
    const char* what;
    int drop_ms;
    int reset_ms;
  } cases[] = {
      {"the connections are dropped, then the server is silent for longer than a moment", 1000, 5000},
      {"the server is silent for longer than one that does not work is waited for", 0, 13000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path said = std::filesystem::temp_directory_path() /
                                       ("velm_resetting_server_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(said);
    const pid_t server = velm_test::SpawnChild(
        {Self(), "--gtest_list_tests"},
        {{"VELM_RESETTING_SERVER", real.substr(1) + " " + std::to_string(c.drop_ms) + " " + std::to_string(c.reset_ms)}},
        {}, said);
    std::string display;
    for (int i = 0; i < 500 && display.empty(); ++i) {
      const std::string out = ReadAll(said);
      if (const size_t at = out.find("listening "); at != std::string::npos && out.find('\n', at) != std::string::npos)
        display = out.substr(at + 10, out.find('\n', at) - at - 10);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!display.empty()) {
      Child child({{"DISPLAY", display}});
      EXPECT_TRUE(child.WaitShown(60)) << "no window once the server had reset: " << child.output();
      EXPECT_NE(child.output().find("a write on a closed connection failed"), std::string::npos) << child.output();
      EXPECT_EQ(child.output().find("cannot be opened"), std::string::npos) << child.output();
      EXPECT_EQ(child.output().find("did not answer"), std::string::npos) << child.output();
    }
    velm_test::StopChild(server);
    EXPECT_FALSE(display.empty()) << "the resetting server did not listen: " << ReadAll(said);
    std::filesystem::remove(said);
  }
  velm_test::StopChild(xvfb);
}

// Starts on a bare Xvfb that resets, each right after a client has asked the server something and
// left (a script's `xdpyinfo`, then the program): the server resets under every start, and every
// program shows its window (with every core busy too: scripts/test.sh --busy). A screen the server
// does not have is refused at once, saying so.
TEST(DisplayX11, StartsRightAfterTheLastClientLeftAServerThatResetsAllShowTheirWindows) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x24", {"-reset"}, &xvfb);
  ASSERT_FALSE(display.empty());
  // The script's question, asked until the server takes it (it may be resetting from the last start).
  auto ask = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (Display* d = XOpenDisplay(display.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  int refused = 0;
  std::chrono::steady_clock::duration longest{};  // the longest a start took to show its window
  for (int i = 0; i < 20 && !HasFatalFailure(); ++i) {
    ASSERT_TRUE(ask()) << "the server never took the question";
    const auto started = std::chrono::steady_clock::now();
    Child child({{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}});
    if (child.WaitShown(60)) {
      longest = std::max(longest, std::chrono::steady_clock::now() - started);
    } else {
      ++refused;
      ADD_FAILURE() << "start " << i << " has no window: " << child.output();
    }
  }
  EXPECT_EQ(refused, 0) << "of 20 starts";
  {
    ASSERT_TRUE(ask()) << "the server never took the question";
    // Refused as soon as the server answers: no later than a start that shows its window (twice the
    // longest of those, for a machine this busy), not after the retries a listening server gets.
    const double limit = std::max(12.0, 2 * std::chrono::duration<double>(longest).count());
    Child child({{"DISPLAY", display + ".9"}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(child.Exited(limit)) << "still running " << limit << " s after the start on screen 9: " << child.output();
    EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
    const std::string out = child.output();
    EXPECT_NE(out.find("no window (error 21): The X display \"" + display +
                       ".9\" cannot be opened: the X server has no screen 9 (it has 1 screen)"),
              std::string::npos)
        << out;
  }
  velm_test::StopChild(xvfb);
}

// A server that refuses in words that do not pass with time (it wants credentials the program does
// not have) ends the start at once, with the server's words.
TEST(DisplayX11, AServerThatWantsCredentialsEndsTheStartWithItsWords) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  // A cookie only the server knows: any display (family "wild"), MIT-MAGIC-COOKIE-1.
  const std::filesystem::path cookies =
      std::filesystem::temp_directory_path() / ("velm_display_cookies_" + std::to_string(getpid()));
  {
    std::ofstream out(cookies, std::ios::binary);
    auto field = [&](const std::string& bytes) {
      out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xFF)) << bytes;
    };
    out.put('\xFF').put('\xFF');
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field("0123456789abcdef");
  }
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x24", {"-auth", cookies.string()}, &xvfb);
  ASSERT_FALSE(display.empty());
  {
    Child child({{"DISPLAY", display}, {"XAUTHORITY", (cookies.string() + ".none")}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(child.Exited(10)) << "still running 10 s after the start: " << child.output();
    EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
    const std::string out = child.output();
    EXPECT_NE(out.find("no window (error 21): The X display \"" + display +
                       "\" cannot be opened: the X server refused the connection: Authorization required"),
              std::string::npos)
        << out;
  }
  velm_test::StopChild(xvfb);
  std::filesystem::remove(cookies);
}

// A TCP port of the X display range on 127.0.0.1 that accepts connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    for (int n = 40; n < 100 && fd_ < 0; ++n) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(6000 + n));
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 16) == 0) {
        fd_ = fd;
        number_ = n;
      } else {
        close(fd);
      }
    }
    thread_ = std::thread([this] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!stop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          const int c = accept(fd_, nullptr, nullptr);
          if (c >= 0) held_.push_back(c);
        }
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  std::string display() const { return number_ < 0 ? std::string() : "127.0.0.1:" + std::to_string(number_); }
  size_t accepted() const { return held_.size(); }

 private:
  int fd_ = -1;
  int number_ = -1;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

TEST(DisplayX11, ADisplayThatNeverAnswersEndsTheStartWithAMessage) {
  SilentServer server;
  ASSERT_FALSE(server.display().empty()) << "no free port for a display";
  Child child({{"DISPLAY", server.display()}});
  ASSERT_TRUE(child.Exited(25)) << "the start still waits on the display after 25 s";
  EXPECT_TRUE(WIFEXITED(child.status()));
  EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1);
  const std::string out = child.output();
  EXPECT_NE(out.find("did not answer"), std::string::npos) << out;
  EXPECT_EQ(out.find("shown"), std::string::npos);
}

// Hex of a text's bytes, for VELM_GARBAGE_SERVER.
std::string Hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// What answers on a display's socket is not an X server (another protocol's server, garbage): the
// start ends with code 1 and says so, naming the display, as soon as the answer shows it; where the
// answer looks like the X protocol's but stops half way (Xlib would wait for the rest for ever), it
// ends as for a server that does not answer. Within the start's bound either way.
TEST(DisplayX11, ADisplayThatAnswersGarbageEndsTheStartSayingSo) {
  const struct {
    const char* what;
    std::string bytes;
    const char* then;
    std::string said;  // what the message says of the display, after its name
  } cases[] = {
      {"an HTTP server", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "close",
       "what answers there does not speak the X protocol (it answered \"HTTP/1.1 400 Bad Request\")"},
      {"an SSH server, waiting for our greeting", "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", "hold",
       "what answers there does not speak the X protocol (it answered \"SSH-2.0-OpenSSH_9.2p1 Debian-2\")"},
      {"our own bytes echoed", std::string("l\0\x0b\0\0\0\0\0\0\0\0\0", 12), "hold",
       "what answers there does not speak the X protocol (it answered the bytes 6c 00 0b 00 00 00 00 00)"},
      {"a success of another protocol version, then silence", std::string("\x01\0\x0c\0\0\0\xff\xff", 8), "hold",
       "what answers there does not speak the X protocol (it answered the bytes 01 00 0c 00 00 00 ff ff)"},
      {"a success that stops half way", std::string("\x01\0\x0b\0\0\0\x08\0", 8) + std::string(24, '\0'), "hold",
       "accepted the connection but did not answer within"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path said = std::filesystem::temp_directory_path() /
                                       ("velm_garbage_server_" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(said);
    const pid_t server =
        velm_test::SpawnChild({Self(), "--gtest_list_tests"}, {{"VELM_GARBAGE_SERVER", Hex(c.bytes) + " " + c.then}}, {}, said);
    std::string display;
    for (int i = 0; i < 500 && display.empty(); ++i) {
      const std::string out = ReadAll(said);
      if (const size_t at = out.find("listening "); at != std::string::npos && out.find('\n', at) != std::string::npos)
        display = out.substr(at + 10, out.find('\n', at) - at - 10);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!display.empty()) {
      const auto begin = std::chrono::steady_clock::now();
      Child child({{"DISPLAY", display}});
      // The start's bound is 120 s; a server that does not answer is given up after 10 s.
      const bool ended = child.Exited(40);
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      EXPECT_TRUE(ended) << "the start still waits on the display after 40 s: " << child.output();
      if (ended) {
        std::printf("[ %s: ended after %.1f s ]\n", c.what, took);
        EXPECT_TRUE(WIFEXITED(child.status())) << child.output();
        EXPECT_EQ(WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1, 1) << child.output();
        const std::string out = child.output();
        const size_t named = out.find("The X display \"" + display + "\" ");
        EXPECT_NE(named, std::string::npos) << out;
        EXPECT_NE(out.find(c.said, named == std::string::npos ? 0 : named), std::string::npos) << out;
        EXPECT_EQ(child.output().find("shown"), std::string::npos) << child.output();
      }
    }
    velm_test::StopChild(server);
    EXPECT_FALSE(display.empty()) << "the server did not listen: " << ReadAll(said);
    std::filesystem::remove(said);
  }
}

// Without a session bus, the bus library starts one through a launcher and waits for it; a
// launcher that never finishes (here one that sleeps, found through PATH where the system has none)
// is ended after a bound, and the window shows.
TEST(DisplayX11, AHungBusLauncherDoesNotHoldTheStart) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  if (std::filesystem::exists("/usr/bin/dbus-launch"))
    GTEST_SKIP() << "the system's own launcher is installed: a hung one cannot be put in its place";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velm_display_bus_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "run");
  {
    std::ofstream launcher(dir / "bin" / "dbus-launch");
    launcher << "#!/bin/sh\nsleep 60\n";
  }
  std::filesystem::permissions(dir / "bin" / "dbus-launch", std::filesystem::perms::owner_all);
  pid_t xvfb = 0;
  const std::string display = velm_test::StartXvfb("640x480x24", {}, &xvfb);
  ASSERT_FALSE(display.empty());
  {
    const char* path = std::getenv("PATH");
    Child child({{"DISPLAY", display},
                 {"DBUS_SESSION_BUS_ADDRESS", ""},
                 {"XDG_RUNTIME_DIR", (dir / "run").string()},
                 {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}});
    EXPECT_TRUE(child.WaitShown(20)) << "no window 20 s after the start: " << child.output();
  }
  velm_test::StopChild(xvfb);
  std::filesystem::remove_all(dir);
}

// A window manager started together with the program drops the requests to map a window that come
// while it starts: the window shown then must still end up mapped (and the program not wait on
// it for ever). The race is tried several times.
TEST(DisplayX11, AWindowShownWhileTheWindowManagerStartsEndsUpMapped) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "openbox missing";
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    pid_t xvfb = 0;
    const std::string display = velm_test::StartXvfb("640x480x24", {}, &xvfb);
    ASSERT_FALSE(display.empty());
    {
      Child child({{"DISPLAY", display}});
      const pid_t wm = velm_test::SpawnChild({"openbox", "--sm-disable"}, {{"DISPLAY", display}});
      Display* probe = XOpenDisplay(display.c_str());
      ASSERT_NE(probe, nullptr);
      bool viewable = false;
      for (int i = 0; i < 400 && !viewable; ++i) {
        if (::Window win = Find(probe, DefaultRootWindow(probe))) {
          XWindowAttributes a;
          viewable = XGetWindowAttributes(probe, win, &a) && a.map_state == IsViewable;
        }
        if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      XCloseDisplay(probe);
      EXPECT_TRUE(viewable) << "the window is not mapped 8 s after the start";
      EXPECT_TRUE(child.WaitShown(2)) << "the program still waits for its window to be mapped";
      velm_test::StopChild(wm);
    }
    velm_test::StopChild(xvfb);
    if (HasFailure()) break;
  }
}

}  // namespace
