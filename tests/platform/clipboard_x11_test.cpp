// The clipboard on a real X server: text set through the Win32 calls is owned on the desktop and read
// back by other X clients (xclip, and a probe of the test's own), in every text form they ask for,
// whole at 20 and 50 MB (incremental transfer) while the program's thread goes on with its messages;
// text another program owns is read through GetClipboardData, and a paste from one that answers late,
// never or without end is bounded and ends first when its window is asked to close; a killed
// connection of the clipboard's own, after a word or a 25 MB book was copied, is replaced and the
// program goes on; programs reading a 30 MB copy piecewise, or asking over and over, when the copy's
// program ends are answered to the end, and programs taking one at a pace of their own get the rest
// in a few large pieces when the desktop ends the program; a program that cannot be finished (held,
// stalled, given up for taking no piece) is never told the copy is whole. Needs Xvfb (started here
// when DISPLAY is unset) and xclip; skipped with a note otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/utf_string_conversions.h"
#include "support/busy_loops.h"
#include "support/x_clipboard_owner.h"
#include "support/x_clipboard_requestor.h"
#include "support/x_session.h"
#include "test_support/window_test_support.h"
#include "win32.h"
#include "win/termination.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using velm_test::ClipboardOwner;

// What a command prints on its standard output, bytes as they come.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    std::vector<char> buf(1 << 20);
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
    pclose(f);
  }
  return out;
}

// The CLIPBOARD selection as xclip reads it for a target (it takes incremental transfers too).
std::string XclipRead(const std::string& target) {
  return Output("timeout 60 xclip -selection clipboard -o -t '" + target + "' 2>/dev/null");
}

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("velm_clip_" + std::to_string(getpid()) + "_" + name);
}

// A test window of the program's thread, counting the messages it was posted.
std::atomic<int> g_handled{0};
constexpr UINT kPing = WM_USER + 7;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kPing) {
    ++g_handled;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool SetText(const std::u16string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(GlobalLock(g), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(g);
  const bool ok = SetClipboardData(CF_UNICODETEXT, g) != nullptr;
  CloseClipboard();
  return ok;
}

// The clipboard's CF_UNICODETEXT; nullopt when it has none.
std::optional<std::u16string> GetText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::u16string> out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    out = std::u16string(p);
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// Started again as a child with VELM_CLIP_CHILD_TEXT: the program that copies the text and ends.
struct ChildProgram {
  ChildProgram() {
    const char* text = std::getenv("VELM_CLIP_CHILD_TEXT");
    if (!text) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const bool ok = SetText(base::UTF8ToUTF16(text));
    std::exit(ok ? 0 : 3);  // the process's end hands the text over
  }
} g_child;

// The ids of the process's threads now.
std::set<pid_t> Threads() {
  std::set<pid_t> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(d);
  }
  return out;
}

// Started again as a child with VELM_CLIP_CHILD_PASTE: a program that ends while a paste waits for
// another program's text, told when by a byte on its standard input. The paste runs on a thread
// of its own, as the UI thread's would.
struct PastingChild {
  static inline std::vector<pid_t> clipboard_threads;  // what the paste started
  static inline std::atomic<pid_t> paster{0};

  // The last exit handler (the first registered): what libX11's destructor does after every exit
  // handler, Xlib's process-wide locks freed, then until the threads the paste started are gone. A
  // thread still running then crashes at its next call that takes such a lock.
  static void AfterExitHandlers() {
    XFreeThreads();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const std::set<pid_t> now = Threads();
      if (std::none_of(clipboard_threads.begin(), clipboard_threads.end(), [&](pid_t t) { return now.count(t); })) return;
      if (std::chrono::steady_clock::now() > give_up) _exit(4);  // still there: as wrong as a crash
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  PastingChild() {
    if (!std::getenv("VELM_CLIP_CHILD_PASTE")) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::atexit(AfterExitHandlers);
    const std::set<pid_t> before = Threads();
    std::thread([] {
      paster = gettid();
      GetText();
    }).detach();
    char go = 0;
    if (read(0, &go, 1) != 1) std::exit(5);
    for (pid_t t : Threads())
      if (!before.count(t) && t != paster.load()) clipboard_threads.push_back(t);
    std::exit(clipboard_threads.empty() ? 6 : 0);
  }
} g_pasting_child;

// Text of `mb` megabytes, mixed (CJK, Latin, line ends), as UTF-16.
std::u16string LargeText(size_t mb) {
  const std::u16string unit = u"第一章 天下大势，分久必合，合久必分。The quick brown fox.\n";
  const size_t unit_bytes = base::UTF16ToUTF8(unit).size();
  std::u16string text;
  text.reserve((mb << 20) / unit_bytes * unit.size() + unit.size());
  while (text.size() / unit.size() * unit_bytes < (mb << 20)) text += unit;
  return text;
}

// Started again as a child with VELM_CLIP_CHILD_LARGE=<megabytes>: a program that copies that much
// text, says so with a byte on its standard output and ends (its exit handlers run) at a byte on its
// standard input.
struct CopyingChild {
  CopyingChild() {
    const char* mb = std::getenv("VELM_CLIP_CHILD_LARGE");
    if (!mb) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!SetText(LargeText(static_cast<size_t>(std::atoi(mb))))) std::exit(3);
    const char ready = 1;
    char go = 0;
    if (write(1, &ready, 1) != 1 || read(0, &go, 1) != 1) std::exit(5);
    std::exit(0);
  }
} g_copying_child;

// Started again as a child with VELM_CLIP_CHILD_WINDOW=<megabytes>: a program with a window shown on
// the desktop that copies that much text, says so with a byte on its standard output and runs its
// loop until the window is closed (the desktop ending the program closes it), then ends with code 0
// (its exit handlers run). As the reader does, its main window's end begins its way out.
struct WindowedCopyingChild {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
      win::display::EndWithinGrace();
      PostQuitMessage(0);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  WindowedCopyingChild() {
    const char* mb = std::getenv("VELM_CLIP_CHILD_WINDOW");
    if (!mb) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"ClipboardEndingProgram";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"ClipboardEndingProgram", u"copying", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    if (!w) std::exit(7);
    ShowWindow(w, SW_SHOW);
    if (!SetText(LargeText(static_cast<size_t>(std::atoi(mb))))) std::exit(3);
    const char ready = 1;
    if (write(1, &ready, 1) != 1) std::exit(5);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    std::exit(0);
  }
} g_windowed_copying_child;

class ClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (velm_test::EnsureDisplay().empty()) GTEST_SKIP() << "no X display and no Xvfb: the desktop clipboard is not tested";
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing: run scripts/setup.sh";
    // The program's windows go to that display, as the shipped program's do.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    probe_ = XOpenDisplay(nullptr);
    ASSERT_NE(probe_, nullptr);
    clipboard_ = XInternAtom(probe_, "CLIPBOARD", False);
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"ClipboardX11Test";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, u"ClipboardX11Test", u"clipboard", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    for (pid_t p : owners_) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    if (hwnd_) DestroyWindow(hwnd_);
    if (probe_) XCloseDisplay(probe_);
    for (auto& f : files_) std::filesystem::remove(f);
  }

  Window Owner() { return XGetSelectionOwner(probe_, clipboard_); }

  // Sets the text and waits until the desktop sees us as the owner.
  bool SetText(const std::u16string& text) {
    const Window before = Owner();
    if (!::SetText(text)) return false;
    for (int i = 0; i < 500; ++i) {
      const Window now = Owner();
      if (now != None && (now == ours_ || now != before)) {
        ours_ = now;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs `read` on another thread while this thread goes on handling its window's messages, as the
  // program's UI thread would; answers what was read and how many messages were handled meanwhile.
  std::string ReadWhileBusy(const std::function<std::string()>& read, int* handled_meanwhile) {
    std::atomic<bool> done{false};
    std::string result;
    std::thread reader([&] {
      result = read();
      done = true;
    });
    const int before = g_handled.load();
    int handled = 0;
    while (!done) {
      PostMessageW(hwnd_, kPing, 0, 0);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      handled = g_handled.load() - before;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    *handled_meanwhile = handled;
    return result;
  }

  // Another program (xclip) takes CLIPBOARD with the file's bytes as UTF-8 text.
  void OtherProgramOwns(const std::string& bytes) {
    const auto file = TempFile("in" + std::to_string(owners_.size()));
    files_.push_back(file);
    std::ofstream(file, std::ios::binary) << bytes;
    const Window before = Owner();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("xclip", "xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", "-quiet", file.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    owners_.push_back(pid);
    for (int i = 0; i < 500 && (Owner() == before || Owner() == None); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(Owner(), before);
    ASSERT_NE(Owner(), static_cast<Window>(None));
  }

  Display* probe_ = nullptr;
  Atom clipboard_ = None;
  static inline Window ours_ = None;  // our selection window, once seen
  HWND hwnd_ = nullptr;
  std::vector<pid_t> owners_;
  std::vector<std::filesystem::path> files_;
};

const std::u16string kMixed = u"读书 Tavo — äöü ✓ 🙂 end";

TEST_F(ClipboardX11, SetTextOwnsTheSelectionAndAnswersEveryTextTarget) {
  ASSERT_EQ(Owner(), static_cast<Window>(None));
  ASSERT_TRUE(SetText(kMixed));
  for (int i = 0; i < 200 && Owner() == None; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(Owner(), static_cast<Window>(None));

  const std::string utf8 = base::UTF16ToUTF8(kMixed);
  struct Case {
    const char* target;
    std::string expected;
  } cases[] = {
      {"UTF8_STRING", utf8},
      {"text/plain;charset=utf-8", utf8},
      {"TEXT", utf8},
      // Latin-1: what it cannot hold becomes '?'.
      {"STRING", "?? Tavo ? \xE4\xF6\xFC ? ? end"},
  };
  for (const Case& c : cases) EXPECT_EQ(XclipRead(c.target), c.expected) << c.target;

  const std::string targets = XclipRead("TARGETS");
  for (const char* t : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"})
    EXPECT_NE(targets.find(std::string(t) + "\n"), std::string::npos) << t << " missing in:\n" << targets;
  // An image is not offered.
  EXPECT_EQ(XclipRead("image/png"), "");
}

TEST_F(ClipboardX11, LineEndsAreTheDesktopsOnTheWayOutAndOursOnTheWayIn) {
  ASSERT_TRUE(SetText(u"one\r\ntwo\rthree\nfour"));
  EXPECT_EQ(XclipRead("UTF8_STRING"), "one\ntwo\nthree\nfour");
  OtherProgramOwns("left\nright\r\nend");
  EXPECT_EQ(GetText(), std::optional<std::u16string>(u"left\r\nright\r\nend"));
}

// The faults this pins: the whole text went out in one request the X server refuses (BadLength,
// which ended the process), and the program's own thread answered the requests.
class ClipboardX11Large : public ClipboardX11, public ::testing::WithParamInterface<size_t> {};

TEST_P(ClipboardX11Large, TextGoesOutWholeWhileTheProgramRuns) {
  const size_t mb = GetParam();
  const std::u16string text = LargeText(mb);
  const std::string expected = base::UTF16ToUTF8(text);
  ASSERT_GE(expected.size(), mb << 20);

  ASSERT_TRUE(SetText(text));
  int handled = 0;
  const std::string got = ReadWhileBusy([] { return XclipRead("UTF8_STRING"); }, &handled);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::hash<std::string>{}(got), std::hash<std::string>{}(expected));
  EXPECT_GT(handled, 0) << "the program's thread handled no message during the transfer";
  // Still the owner, still answering.
  EXPECT_EQ(XclipRead("text/plain;charset=utf-8").size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Megabytes, ClipboardX11Large, ::testing::Values(size_t{20}, size_t{50}));

TEST_F(ClipboardX11, AnotherProgramsTextIsPastedWhole) {
  ASSERT_TRUE(SetText(u"ours"));
  // A registered format of ours goes when another program takes the clipboard.
  const UINT cf = RegisterClipboardFormatW(u"Rich Text Format");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(g), "rtf", 4);
  GlobalUnlock(g);
  ASSERT_NE(SetClipboardData(cf, g), nullptr);
  CloseClipboard();
  ASSERT_TRUE(IsClipboardFormatAvailable(cf));

  OtherProgramOwns("粘贴 paste ✓");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(GetText(), std::optional<std::u16string>(u"粘贴 paste ✓"));
  EXPECT_FALSE(IsClipboardFormatAvailable(cf));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE a = GetClipboardData(CF_TEXT);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), "粘贴 paste ✓");
  GlobalUnlock(a);
  CloseClipboard();

  // 20 MB from the other program arrive whole (it sends them incrementally).
  std::string big;
  while (big.size() < (20u << 20)) big += "大段文字 large paste 0123456789 ";
  OtherProgramOwns(big);
  const auto pasted = GetText();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->size(), base::UTF8ToUTF16(big).size());
  EXPECT_TRUE(*pasted == base::UTF8ToUTF16(big));
}

TEST_F(ClipboardX11, EmptyingGivesTheSelectionUp) {
  ASSERT_TRUE(SetText(u"soon gone"));
  EXPECT_EQ(XclipRead("UTF8_STRING"), "soon gone");
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  CloseClipboard();
  for (int i = 0; i < 200 && Owner() != None; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Owner(), static_cast<Window>(None));
  EXPECT_EQ(GetText(), std::nullopt);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

// A clipboard manager (another X client owning CLIPBOARD_MANAGER) keeps what a program copied
// when the program ends; the program hands the text over on its way out.
TEST_F(ClipboardX11, AManagerKeepsTheTextWhenTheProgramEnds) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const Atom manager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
  const Atom save = XInternAtom(dpy, "SAVE_TARGETS", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom kept = XInternAtom(dpy, "KEPT", False);
  const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, win, PropertyChangeMask);
  XSetSelectionOwner(dpy, manager, win, CurrentTime);
  ASSERT_EQ(XGetSelectionOwner(dpy, manager), win);

  // The program: this test program again, copying and ending.
  const std::string text = "留在剪贴板 kept after exit";
  const pid_t child = fork();
  if (child == 0) {
    setenv("VELM_CLIP_CHILD_TEXT", text.c_str(), 1);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);

  // The manager: on SAVE_TARGETS it reads the text from the owner, then owns CLIPBOARD itself.
  std::string saved;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Window program = None;
  Atom reply_property = None;
  Time reply_time = CurrentTime;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    if (!XPending(dpy)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == SelectionRequest && e.xselectionrequest.selection == manager &&
        e.xselectionrequest.target == save) {
      program = e.xselectionrequest.requestor;
      reply_property = e.xselectionrequest.property;
      reply_time = e.xselectionrequest.time;
      XConvertSelection(dpy, clipboard_, utf8, kept, win, CurrentTime);
    } else if (e.type == SelectionNotify && e.xselection.selection == clipboard_ && e.xselection.property == kept) {
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy, win, kept, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
      if (data) {
        saved.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
      XSetSelectionOwner(dpy, clipboard_, win, CurrentTime);
      XSelectionEvent n{};
      n.type = SelectionNotify;
      n.requestor = program;
      n.selection = manager;
      n.target = save;
      n.property = reply_property;
      n.time = reply_time;
      XSendEvent(dpy, program, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
      XFlush(dpy);
      answered = true;
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(answered) << "the program never asked the manager";
  EXPECT_EQ(saved, text);
  EXPECT_EQ(XGetSelectionOwner(dpy, clipboard_), win);  // the text outlives the program
  XCloseDisplay(dpy);
}

// A clipboard manager that takes the request to keep the text and never answers holds the program's
// end no longer than the grace the desktop gives a program it ends: the hand-over is given up in time
// for the rest of the way out.
TEST_F(ClipboardX11, AManagerThatNeverAnswersHoldsTheEndNoLongerThanTheGrace) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const Atom manager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
  const Atom save = XInternAtom(dpy, "SAVE_TARGETS", False);
  const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, manager, win, CurrentTime);
  ASSERT_EQ(XGetSelectionOwner(dpy, manager), win);

  const pid_t child = fork();
  if (child == 0) {
    setenv("VELM_CLIP_CHILD_TEXT", "never kept", 1);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);

  // The request to keep the text comes as the program ends; it is never answered.
  std::optional<std::chrono::steady_clock::time_point> asked;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!asked && std::chrono::steady_clock::now() < deadline) {
    if (!XPending(dpy)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == SelectionRequest && e.xselectionrequest.selection == manager && e.xselectionrequest.target == save)
      asked = std::chrono::steady_clock::now();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto ended = std::chrono::steady_clock::now();
  XCloseDisplay(dpy);
  ASSERT_TRUE(asked) << "the program never asked the manager";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(ended - *asked, std::chrono::milliseconds(5000))
      << std::chrono::duration_cast<std::chrono::milliseconds>(ended - *asked).count() << " ms after the request";
}

// The program ends (returns from main, or exits) while a paste waits for an owner that answers late,
// or sends its text in slow pieces: it ends with code 0. The clipboard's thread, in the middle of the
// paste, is stopped by the exit handlers, before the libraries' destructors take down what it uses
// (Xlib's locks, which libX11's destructor frees: a turn of the thread after that crashed the end).
TEST_F(ClipboardX11, AProgramEndingDuringAPasteEndsCleanly) {
  const struct {
    const char* name;
    ClipboardOwner::Kind kind;
    int delay_ms;
  } cases[] = {{"an owner 10 s late", ClipboardOwner::Kind::kLate, 10000},
               {"an owner sending slow pieces", ClipboardOwner::Kind::kPieces, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a paste of its own
    ClipboardOwner owner(c.kind, "迟到的文字 in slow pieces", "", std::chrono::milliseconds(c.delay_ms));
    ASSERT_TRUE(owner.owns());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(go[0], 0);
      close(go[1]);
      setenv("VELM_CLIP_CHILD_PASTE", "1", 1);
      char self[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      if (n > 0) execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    close(go[0]);
    // The end comes once the owner was asked.
    for (int i = 0; i < 3000 && owner.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(owner.requests(), 0) << "the paste never asked";
    const char byte = 1;
    EXPECT_EQ(write(go[1], &byte, 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

// Another program asking CLIPBOARD's owner for its TARGETS over and over (a few requests in flight at
// a time) on a connection and thread of its own, until nobody owns CLIPBOARD; it counts the requests
// and the answers (a refusal counts).
class AskingOverAndOver {
 public:
  AskingOverAndOver() : thread_([this] { Run(); }) {}
  ~AskingOverAndOver() {
    stop_ = true;
    thread_.join();
  }
  // Waits until `n` requests were answered; false at the time limit.
  bool WaitAnswered(long n, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (answered_ < n && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return answered_ >= n;
  }
  // Waits until nobody owns CLIPBOARD and every request has its answer; false at the time limit.
  bool WaitAllAnswered(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (owner_gone_ && answered_ == asked_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  long asked() const { return asked_; }
  long answered() const { return answered_; }

 private:
  void Run() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False),
               property = XInternAtom(d, "VELM_TEST_ASKED", False);
    while (!stop_) {
      if (!owner_gone_ && asked_ - answered_ < 16) {
        XConvertSelection(d, clipboard, targets, property, w, CurrentTime);
        if (++asked_ % 16 == 0) owner_gone_ = XGetSelectionOwner(d, clipboard) == None;
        XFlush(d);
      }
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionNotify && e.xselection.requestor == w) ++answered_;
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, owner_gone_ || asked_ - answered_ >= 16 ? 5 : 0);
    }
    XCloseDisplay(d);
  }

  std::atomic<bool> stop_{false}, owner_gone_{false};
  std::atomic<long> asked_{0}, answered_{0};
  std::thread thread_;
};

// The faults these pin: a program reading a large copy piecewise was left waiting for pieces that
// never came when the copy's program ended, and then was told the copy was whole with its beginning
// only (the piece of length zero written before the rest); and one asking at the end waited for an
// answer that never came. A program reading at its own pace when the copy's program ends gets the
// whole text; one the machine did not get to (held after two pieces until the copy's program has
// gone), and one held past the time a requestor may take for a piece, are never told the copy is
// whole; every request is answered, and the copy's program ends with code 0.
TEST_F(ClipboardX11, ProgramsReadingALargeCopyAreToldWhenItGoes) {
  const std::string whole = base::UTF16ToUTF8(LargeText(30));
  {
    SCOPED_TRACE("the copy's program ends");
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      setenv("VELM_CLIP_CHILD_LARGE", "30", 1);
      char self[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      if (n > 0) execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    close(to_child[0]);
    close(from_child[1]);
    char ready = 0;
    ASSERT_EQ(read(from_child[0], &ready, 1), 1) << "the child copied nothing";
    close(from_child[0]);
    velm_test::ClipboardRequestor held("", 2);
    ASSERT_TRUE(held.WaitHeld(std::chrono::seconds(60))) << "the copy was not sent in pieces";
    velm_test::ClipboardRequestor reading;
    AskingOverAndOver asking;
    ASSERT_TRUE(asking.WaitAnswered(64, std::chrono::seconds(30))) << "the copy's program does not answer";
    const char go = 1;
    const velm_test::IdleMeter idle;
    EXPECT_EQ(write(to_child[1], &go, 1), 1);
    close(to_child[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool processor_to_spare = idle.ProcessorWasToSpare();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(asking.WaitAllAnswered(std::chrono::seconds(10)))
        << asking.asked() - asking.answered() << " of " << asking.asked() << " requests never answered";
    held.Release();
    EXPECT_FALSE(held.WaitEnded(std::chrono::seconds(3)))
        << "the held program was told the copy was whole with " << held.text().size() << " of " << whole.size()
        << " bytes";
    // With a processor to spare through the end the rest passes the server within the program's
    // grace; on a machine loaded past its processors it may not, and the program reading on is then
    // never told the copy is whole.
    const bool ended = reading.WaitEnded(std::chrono::seconds(10));
    EXPECT_TRUE(ended || !processor_to_spare)
        << "the program reading on still waits for pieces after " << reading.pieces();
    if (ended) {
      EXPECT_TRUE(reading.ended_by_empty_piece());
      EXPECT_EQ(reading.text().size(), whole.size());
      EXPECT_TRUE(reading.text() == whole) << "the program reading on got other text than the copy";
    }
  }
  {
    SCOPED_TRACE("a requestor held past the time it may take for a piece");
    ASSERT_TRUE(SetText(LargeText(30)));
    velm_test::ClipboardRequestor held("", 2);
    ASSERT_TRUE(held.WaitHeld(std::chrono::seconds(60))) << "the copy was not sent in pieces";
    std::this_thread::sleep_for(std::chrono::seconds(7));
    held.Release();
    EXPECT_FALSE(held.WaitEnded(std::chrono::seconds(3)))
        << "the held program was told the copy was whole with " << held.text().size() << " of " << whole.size()
        << " bytes";
    // Still the owner, and a new reader is answered to the end.
    EXPECT_EQ(Owner(), ours_);
    velm_test::ClipboardRequestor again;
    EXPECT_TRUE(again.WaitEnded(std::chrono::seconds(60))) << "a new reader still waits for pieces";
    EXPECT_EQ(again.text().size(), whole.size());
    EXPECT_TRUE(again.text() == whole) << "a new reader got other text than the copy";
  }
}

// The faults this pins: programs taking a 30 MB copy piecewise as the rules have it (each piece read,
// then its property deleted: 40 ms later, as a program at work on each piece does, or 200 ms later,
// behind a relay) when the copy's program was ended by the desktop (SIGTERM, SIGHUP) waited for
// pieces without end, and then were told the copy was whole with its first megabytes only (the
// piece of length zero written in the middle of the transfer). Now, three reading at once, those
// at their pace get the rest in a few pieces as large as the server takes and then the piece of
// length zero, within the program's grace; one that stalls, never deleting the piece it holds, is
// never told the copy is whole; and the program ends with code 0 within the grace.
TEST_F(ClipboardX11, ProgramsTakingPiecesAtTheirPaceAreToldWhenTheDesktopEndsTheCopysProgram) {
  const std::string whole = base::UTF16ToUTF8(LargeText(30));
  const struct {
    const char* name;
    int sig;
  } ways[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    int from_child[2];
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(from_child[1], 1);
      close(from_child[0]);
      setenv("VELM_CLIP_CHILD_WINDOW", "30", 1);
      // As the journeys start the program: the sanitizer build's leak check, which the shipped
      // program does not make, takes seconds at the end of a process holding this much text on a
      // loaded machine, past the grace that is measured here.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
      char self[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
      if (n > 0) execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    close(from_child[1]);
    char ready = 0;
    const bool copied = read(from_child[0], &ready, 1) == 1;
    close(from_child[0]);
    if (!copied) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the child copied nothing";
    }
    struct Reading {
      const char* name;
      velm_test::RequestorPace pace;
      bool finishes;  // keeps taking pieces: the rest reaches it
    } readings[] = {{"40 ms a piece", {std::chrono::milliseconds(40), 0}, true},
                    {"behind a relay, 200 ms a piece", {std::chrono::milliseconds(200), 0}, true},
                    {"stalled at its third piece", {std::chrono::milliseconds(0), 3}, false}};
    std::vector<std::unique_ptr<velm_test::ClipboardRequestor>> requestors;
    for (const Reading& r : readings) requestors.push_back(std::make_unique<velm_test::ClipboardRequestor>("", r.pace));
    for (size_t i = 0; i < requestors.size(); ++i)
      EXPECT_TRUE(requestors[i]->WaitPieces(3, std::chrono::seconds(60))) << readings[i].name << ": not sent in pieces";

    std::vector<int> pieces_before;
    for (const auto& r : requestors) pieces_before.push_back(r->pieces());
    const velm_test::IdleMeter idle;
    const auto told_to_end = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child, way.sig), 0);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - told_to_end < std::chrono::seconds(30)) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - told_to_end);
    const bool processor_to_spare = idle.ProcessorWasToSpare();
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 30 s after " << way.name;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " after "
                                   << took.count() << " ms";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    // Its own grace of 5 s ends it by the signal otherwise; the rest is this test's own reading of the
    // time (a pause of the machine between the end and the look).
    const auto grace = std::chrono::seconds(5) + std::chrono::milliseconds(500);
    EXPECT_LT(took, grace) << "ended " << took.count() << " ms after " << way.name;
    RecordProperty(std::string("ended_ms_") + way.name, static_cast<int>(took.count()));
    // A reader at its pace gets the rest, unless the machine is loaded so that 30 MB cannot pass the
    // server within the grace: then it is never told the copy is whole (it waits, as it would for an
    // owner that went away, and a program with a time limit of its own fails the paste). One that
    // stalls is never told either. At 256 KiB a piece neither reader could have had the rest.
    int whole_readers = 0;
    for (size_t i = 0; i < requestors.size(); ++i) {
      SCOPED_TRACE(readings[i].name);
      velm_test::ClipboardRequestor& r = *requestors[i];
      const bool ended = r.WaitEnded(std::chrono::seconds(readings[i].finishes ? 10 : 3));
      // The rest went in a few large pieces (at 256 KiB a piece it would take about a hundred).
      EXPECT_LT(r.pieces() - pieces_before[i], 20) << "the rest took " << r.pieces() - pieces_before[i] << " pieces";
      if (!ended) {
        EXPECT_TRUE(readings[i].finishes || r.pieces() == 3) << "took pieces after it stalled";
        continue;
      }
      EXPECT_TRUE(r.ended_by_empty_piece()) << "ended, but not by the piece of length zero";
      EXPECT_EQ(r.text().size(), whole.size()) << "told the copy was whole with part of it";
      EXPECT_TRUE(r.text() == whole) << "got other text than the copy";
      if (const auto at = r.ended_at()) {
        EXPECT_LT(*at - told_to_end, grace)
            << "told " << std::chrono::duration_cast<std::chrono::milliseconds>(*at - told_to_end).count()
            << " ms after " << way.name;
      }
      if (r.text() == whole) ++whole_readers;
    }
    // With a processor to spare through the end the server passes the rest in time (on a machine
    // loaded past its processors it may not: the readers are then never told the copy is whole, as
    // checked above).
    if (processor_to_spare) {
      EXPECT_GE(whole_readers, 1) << "no reader at its pace got the rest of the copy";
    }
  }
}

// A window that counts what it handles: timer ticks (each repaints it and, now and then, a key is
// pressed on it), paints and keys.
struct Busy {
  static inline std::atomic<int> ticks{0}, paints{0}, keys{0};
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_TIMER:
        if (++ticks % 4 == 0) {
          velm::testing::KeyDown(hwnd, 'A');
          velm::testing::KeyUp(hwnd, 'A');
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++paints;
        return 0;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        ++keys;
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
  }
};

// A paste as the edit boxes make it: is there text, then the text (asked for either way, as a
// paste of a chosen format does).
std::optional<std::u16string> Paste() {
  const bool offered = IsClipboardFormatAvailable(CF_UNICODETEXT);
  std::optional<std::u16string> text = GetText();
  return offered ? text : std::nullopt;
}

// A paste from an owner that stops answering, or answers one byte a second without end, has one
// limit in all (a few seconds without progress, ten in any case), not one per request; and while
// it waits the window goes on painting and taking input.
TEST_F(ClipboardX11, APasteFromAnOwnerThatNeverFinishesIsBoundedAndTheWindowLivesOn) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Busy::Proc;
  wc.lpszClassName = u"ClipboardX11Busy";
  RegisterClassW(&wc);
  HWND busy = CreateWindowExW(0, u"ClipboardX11Busy", u"busy", WS_POPUP | WS_VISIBLE, 50, 50, 60, 40, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(busy, nullptr);
  SetFocus(busy);
  velm::testing::PumpUntilIdle();
  struct Case {
    ClipboardOwner::Kind kind;
    double at_most_seconds;
  } cases[] = {{ClipboardOwner::Kind::kSilent, 7}, {ClipboardOwner::Kind::kDrip, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Reads within a second of each other belong to one paste, and the next owner's window may
    // have the same number as the last one's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ClipboardOwner owner(c.kind, "");
    ASSERT_TRUE(owner.owns());
    SetTimer(busy, 1, 50, nullptr);
    Busy::ticks = Busy::paints = Busy::keys = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::u16string> pasted = Paste();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int ticks = Busy::ticks, paints = Busy::paints, keys = Busy::keys;
    KillTimer(busy, 1);
    EXPECT_EQ(pasted, std::nullopt);
    EXPECT_GT(owner.requests(), 0);
    EXPECT_LT(seconds, c.at_most_seconds);
    // Ticks every 50 ms: the wait (at least the idle limit) saw many of them, their paints and keys.
    EXPECT_GT(ticks, 10);
    EXPECT_GT(paints, 10);
    EXPECT_GT(keys, 2);
  }
  DestroyWindow(busy);
}

// Answers are matched to the request: thousands of notices for other targets, sent to our window
// before the real answer, change nothing.
TEST_F(ClipboardX11, ForgedNoticesForAnotherTargetAreIgnored) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a paste of its own
  ClipboardOwner owner(ClipboardOwner::Kind::kForger, "真的 text");
  ASSERT_TRUE(owner.owns());
  EXPECT_EQ(Paste(), std::optional<std::u16string>(u"真的 text"));
}

// A handler of lost connections that another library puts in place of the process's once the
// clipboard runs (GTK's, which the web views start, ends the process); this one only counts.
std::atomic<int> g_foreign_io_errors{0};
int ForeignIOError(Display*) {
  ++g_foreign_io_errors;
  return 0;
}

// The desktop kills the clipboard's own X connection (xkill on its window) a second after a copy of a
// word or of a whole 25 MB book, with such a handler put in place before (as a library does once,
// when it starts): the program goes on without that handler being asked, and the next copy reaches
// the desktop again through a new connection. (A handler put
// in place at the very moment the connection dies, while the clipboard is using it, is asked: the
// handler is the process's, and nothing can stand between another thread's change and its use.)
TEST_F(ClipboardX11, AKilledClipboardConnectionIsReplacedAndTheProgramGoesOn) {
  XSetIOErrorHandler(ForeignIOError);
  // A word, and a whole book of 25 MB (select all and copy), each killed a second after the copy.
  const std::u16string line = u"第一回 宴桃园豪杰三结义 The quick brown fox.\n";
  const size_t line_bytes = base::UTF16ToUTF8(line).size();
  std::u16string book;
  for (size_t bytes = 0; bytes < (25u << 20); bytes += line_bytes) book += line;
  const struct {
    const char* name;
    const std::u16string* text;
  } cases[] = {{"a 25 MB book", &book}, {"a word", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetText(c.text ? *c.text : u"before"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Window killed = Owner();
    ASSERT_NE(killed, static_cast<Window>(None));
    XKillClient(probe_, killed);
    XSync(probe_, False);
    ASSERT_EQ(Owner(), static_cast<Window>(None));
    // Copies until one is the desktop's (the program notices the loss when its service next looks).
    bool again = false;
    for (int i = 0; i < 50 && !again; ++i) {
      ASSERT_TRUE(::SetText(u"after"));
      for (int j = 0; j < 20 && !again; ++j) {
        again = Owner() != None;
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    EXPECT_TRUE(again) << "no copy reached the desktop after the connection was killed";
    EXPECT_EQ(XclipRead("UTF8_STRING"), "after");
    EXPECT_EQ(g_foreign_io_errors, 0);
  }
}

// A window that counts its close requests, apart for those handled while a paste runs, and ends
// its thread's loop when asked to.
struct Closing {
  static constexpr UINT kEndTheLoop = WM_USER + 9;
  static inline std::atomic<bool> pasting{false};
  static inline std::atomic<int> during{0}, after{0};
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE || (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE)) {
      ++(pasting ? during : after);
      return 0;  // the window stays for the next case
    }
    if (msg == kEndTheLoop) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

// The window manager's close of the window (the desktop ending the session asks the same), the
// window's own close, or the end of its loop, asked while a paste waits for an owner that answers
// late: the paste is abandoned at once, the owner asked no more, and the request is handled only
// after the paste returned, by the loop, so it never takes down what the paste returns to.
TEST_F(ClipboardX11, APasteWhoseWindowIsClosedMeanwhileEndsBeforeTheCloseIsHandled) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Closing::Proc;
  wc.lpszClassName = u"ClipboardX11Closing";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"ClipboardX11Closing", u"closing", WS_POPUP | WS_VISIBLE, 50, 50, 60, 40,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  velm::testing::PumpUntilIdle();
  const struct {
    const char* name;
    UINT msg;
    WPARAM wp;
  } cases[] = {
      {"the window manager's close", WM_SYSCOMMAND, SC_CLOSE},
      {"the window's own close", WM_CLOSE, 0},
      {"the end of the loop", Closing::kEndTheLoop, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a paste of its own
    Closing::during = Closing::after = 0;
    // The request comes as the owner is asked; its answer 1.5 s later.
    ClipboardOwner owner(ClipboardOwner::Kind::kLate, "迟到的 text", "", std::chrono::milliseconds(1500),
                         [&] { PostMessageW(window, c.msg, c.wp, 0); });
    ASSERT_TRUE(owner.owns());
    Closing::pasting = true;
    const std::optional<std::u16string> pasted = Paste();
    Closing::pasting = false;
    EXPECT_EQ(pasted, std::nullopt);
    EXPECT_EQ(owner.requests(), 1);
    EXPECT_EQ(Closing::during, 0);
    // The loop then goes on with the request.
    bool quit = false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      else DispatchMessageW(&m);
    }
    if (c.msg == Closing::kEndTheLoop) EXPECT_TRUE(quit);
    else EXPECT_EQ(Closing::after, 1);
  }
  DestroyWindow(window);
}

}  // namespace
