#include "win32.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_name_conversions.h"
#include "win/dialog_trouble.h"
#include "kernel_test_util.h"
#include "support/x_session.h"

namespace fs = std::filesystem;

namespace {

// Answers from a script and records what it was asked.
class ScriptedProvider : public velm::DialogProvider {
 public:
  bool ChooseFile(const velm::FileDialogRequest& request, std::u16string* path) override {
    files.push_back(request);
    if (next_path.empty()) return false;
    *path = next_path;
    return true;
  }
  bool ChooseColor(const velm::ColorDialogRequest& request, COLORREF* color) override {
    colors.push_back(request);
    owner_enabled_meanwhile = request.owner && IsWindowEnabled(request.owner);
    if (!next_color_ok) return false;
    *color = next_color;
    return true;
  }
  std::vector<velm::FileDialogRequest> files;
  std::vector<velm::ColorDialogRequest> colors;
  std::u16string next_path;
  bool next_color_ok = true;
  bool owner_enabled_meanwhile = true;
  COLORREF next_color = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { velm::SetDialogProvider(&provider_); }
  void TearDown() override { velm::SetDialogProvider(nullptr); }

  OPENFILENAMEW Ofn() {
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file_;
    ofn.nMaxFile = MAX_PATH;
    return ofn;
  }

  ScriptedProvider provider_;
  WCHAR file_[MAX_PATH] = {};
};

const WCHAR kFilters[] = u"Text books\0*.txt;*.text\0All files\0*.*\0";

TEST_F(DialogTest, OpenDialogPassesFiltersFolderAndTitleAndReturnsThePath) {
  OPENFILENAMEW ofn = Ofn();
  ofn.lpstrFilter = kFilters;
  ofn.nFilterIndex = 2;
  ofn.lpstrInitialDir = u"/home/reader/books";
  ofn.lpstrTitle = u"打开";
  ofn.lpstrDefExt = u"txt";
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  WCHAR title[8];
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 8;
  provider_.next_path = u"/home/reader/books/长篇.txt";
  ASSERT_TRUE(GetOpenFileNameW(&ofn));

  ASSERT_EQ(provider_.files.size(), 1u);
  const auto& req = provider_.files[0];
  EXPECT_FALSE(req.save);
  EXPECT_EQ(req.title, u"打开");
  EXPECT_EQ(req.initial_dir, u"/home/reader/books");
  ASSERT_EQ(req.filters.size(), 2u);
  EXPECT_EQ(req.filters[0].first, u"Text books");
  EXPECT_EQ(req.filters[0].second, u"*.txt;*.text");
  EXPECT_EQ(req.filter_index, 1u);

  EXPECT_EQ(std::u16string(file_), u"/home/reader/books/长篇.txt");
  EXPECT_EQ(ofn.nFileOffset, 19);
  EXPECT_EQ(ofn.nFileExtension, 22);
  EXPECT_EQ(std::u16string(title), u"长篇.txt");
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // Cancel: FALSE, no extended error, the buffer is left alone.
  provider_.next_path.clear();
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(file_), u"/home/reader/books/长篇.txt");
}

TEST_F(DialogTest, SaveDialogAddsTheDefaultExtensionAndReportsASmallBuffer) {
  OPENFILENAMEW ofn = Ofn();
  std::u16string initial = u"Chapter 1";
  std::copy(initial.begin(), initial.end(), file_);
  const WCHAR empty_filters[] = u"\0\0\0";  // an empty description and pattern: no filter at all
  ofn.lpstrFilter = empty_filters;
  ofn.nFilterIndex = 1;
  ofn.lpstrDefExt = u"txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  provider_.next_path = u"/tmp/out";
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  ASSERT_EQ(provider_.files.size(), 1u);
  EXPECT_TRUE(provider_.files[0].save);
  EXPECT_TRUE(provider_.files[0].overwrite_prompt);
  EXPECT_EQ(provider_.files[0].initial_file, u"Chapter 1");
  EXPECT_TRUE(provider_.files[0].filters.empty());
  EXPECT_EQ(std::u16string(file_), u"/tmp/out.txt");

  // A name that has an extension keeps it.
  provider_.next_path = u"/tmp/out.log";
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file_), u"/tmp/out.log");

  provider_.next_path = u"/tmp/a-rather-long-name";
  ofn.nMaxFile = 10;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(file_[0], 28);

  ofn.lStructSize = 12;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(DialogTest, ChooseColorStartsFromTheGivenColour) {
  COLORREF custom[16] = {};
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(128, 128, 128);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"DialogOwnerWindow";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"DialogOwnerWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  cc.hwndOwner = owner;
  provider_.next_color = RGB(1, 2, 3);
  ASSERT_TRUE(ChooseColorW(&cc));
  // The owner is disabled while the dialog is up, and enabled again after.
  EXPECT_FALSE(provider_.owner_enabled_meanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  ASSERT_EQ(provider_.colors.size(), 1u);
  EXPECT_EQ(provider_.colors[0].initial, RGB(128, 128, 128));
  EXPECT_TRUE(provider_.colors[0].full_open);
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  provider_.next_color_ok = false;
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
}

// Message boxes go to the desktop's dialog program, as in a program with a display.
class ScopedDesktopBoxes {
 public:
  ScopedDesktopBoxes() {
    Save("SDL_VIDEODRIVER", &driver_);
    Save("DISPLAY", &display_);
    unsetenv("SDL_VIDEODRIVER");
    // A display that answers: without one no box is shown at all. Its server is found on the
    // system's path (a test may have put only its stand-ins on PATH).
    Saved path;
    Save("PATH", &path);
    setenv("PATH", (path.second + ":/usr/local/bin:/usr/bin:/bin").c_str(), 1);
    const std::string display = velm_test::EnsureDisplay();
    Restore("PATH", path);
    setenv("DISPLAY", display.empty() ? ":0" : display.c_str(), 1);
  }
  ~ScopedDesktopBoxes() {
    Restore("SDL_VIDEODRIVER", driver_);
    Restore("DISPLAY", display_);
  }

 private:
  using Saved = std::pair<bool, std::string>;
  static void Save(const char* name, Saved* saved) {
    const char* v = std::getenv(name);
    *saved = {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.first) setenv(name, saved.second.c_str(), 1);
    else unsetenv(name);
  }
  Saved driver_, display_;
};

// The default provider, with stand-in dialog programs on PATH.
LRESULT CALLBACK TickProc(HWND h, UINT m, WPARAM w, LPARAM l);

class DefaultProviderTest : public ::testing::Test {
 protected:
  // A message-only window of its own class, its messages handled by TickProc.
  static HWND TickWindow(const char16_t* class_name) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TickProc;
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    return CreateWindowExW(0, class_name, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }

  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", tmp_.path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // A fake zenity that records its arguments one per line and prints the answer.
  void FakeZenity(const std::string& answer, int code) {
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + tmp_.File("args") +
                         "'\n/bin/sleep 0.2\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(code) + "\n";
    KernelTempDir::Write(tmp_.File("zenity"), script);
    fs::permissions(tmp_.File("zenity"), fs::perms::owner_all);
  }

  // A fake zenity that stays up as a dialog waiting for its user does: it starts a helper of its own
  // that would run for 300 s (noted in "children"), notes its process id (one line per start) and
  // would answer a chosen file and a pressed first button only after 20 s.
  void WaitingZenity() {
    const std::string script = "#!/bin/sh\n/bin/sleep 300 &\necho $! >> '" + tmp_.File("children") + "'\necho $$ >> '" +
                               tmp_.File("pids") + "'\nprintf '/tmp/chosen.txt\\n'\nexec /bin/sleep 20\n";
    KernelTempDir::Write(tmp_.File("zenity"), script);
    fs::permissions(tmp_.File("zenity"), fs::perms::owner_all);
  }
  std::vector<pid_t> Started() const { return Noted("pids"); }
  // The processes the stand-in's own children noted, one id a line in `file`.
  std::vector<pid_t> Noted(const std::string& file = "children") const {
    std::vector<pid_t> pids;
    std::istringstream in(KernelTempDir::Read(tmp_.File(file)));
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }
  // Gone and reaped: no zombie is left either.
  static bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
  // Ended: gone, or a zombie that its new parent has not reaped yet (a child of the stand-in is
  // not ours to reap). Waited for up to 10 s: a killed process takes a moment to go.
  static bool Ended(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
      std::string stat = KernelTempDir::Read("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Every noted child of the stand-in has ended.
  bool ChildrenEnded() const {
    const std::vector<pid_t> children = Noted();
    return !children.empty() && std::all_of(children.begin(), children.end(), Ended);
  }
  // A stand-in zenity of the given script body (sh), with the test's folder as $DIR.
  void ScriptedZenity(const std::string& body) {
    KernelTempDir::Write(tmp_.File("zenity"), "#!/bin/sh\nDIR='" + tmp_.path() + "'\nexport DIR\n" + body);
    fs::permissions(tmp_.File("zenity"), fs::perms::owner_all);
  }
  // Runs `call` while a watchdog waits for it. A dialog that does not end with its program would
  // hold the test for as long as the stand-in's children live: after a generous 60 s the watchdog
  // kills every process the stand-in noted (in "pids" and "children"), so such a test fails
  // instead of hanging. True when the call came back on its own.
  bool ReturnsUnaided(const std::function<void()>& call) {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, rescued = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mu);
      if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) return;
      rescued = true;
      for (const char* file : {"pids", "children"})
        for (pid_t pid : Noted(file)) kill(pid, SIGKILL);
    });
    call();
    {
      std::lock_guard<std::mutex> lock(mu);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    return !rescued;
  }
  // An open-file request into `file` (MAX_PATH units), nothing else set.
  static OPENFILENAMEW Request(WCHAR* file) {
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    return ofn;
  }

  KernelTempDir tmp_;
  std::string old_path_;
};

int g_ticks = 0;
std::string g_pids_file;
LRESULT CALLBACK TickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 7) ++g_ticks;
  return DefWindowProcW(h, m, w, l);
}

TEST_F(DefaultProviderTest, RunsTheDialogProgramWithArgumentsAndKeepsMessagesFlowing) {
  FakeZenity("/tmp/picked file.txt", 0);
  HWND w = TickWindow(u"DialogTickWindow");
  ASSERT_NE(w, nullptr);
  g_ticks = 0;
  PostMessageW(w, WM_USER + 7, 0, 0);

  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  ofn.lpstrFilter = kFilters;
  ofn.nFilterIndex = 1;
  ofn.lpstrTitle = u"Open \"$(rm -rf ~)\"";
  ofn.lpstrInitialDir = u"/data/my books";
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"/tmp/picked file.txt");
  EXPECT_EQ(g_ticks, 1);  // the posted message was handled while the dialog ran

  std::string args = KernelTempDir::Read(tmp_.File("args"));
  EXPECT_EQ(args,
            "--file-selection\n--title=Open \"$(rm -rf ~)\"\n--filename=/data/my books/\n"
            "--file-filter=Text books | *.txt *.text\n--file-filter=All files | *.*\n");
  DestroyWindow(w);

  // Cancel (exit code 1) is a cancel, whatever was printed.
  FakeZenity("/tmp/x", 1);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));

  FakeZenity("rgb(10,20,30)", 0);
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(128, 128, 128);
  cc.Flags = CC_RGBINIT;
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_EQ(KernelTempDir::Read(tmp_.File("args")), "--color-selection\n--color=#808080\n");
}

TEST_F(DefaultProviderTest, AChosenNameThatIsNotUtf8ComesBackAsThatFile) {
  // The dialog program prints the file's own bytes; the wide path carries them to the file.
  const std::string chosen = tmp_.File("bad\xff\xfe.txt");
  KernelTempDir::Write(chosen, "chosen");
  KernelTempDir::Write(tmp_.File("bad\xef\xbf\xbd\xef\xbf\xbd.txt"), "look-alike");
  FakeZenity(chosen, 0);
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  const std::u16string start = base::FileNameToWide(tmp_.File("\xcc\xec"));
  ofn.lpstrInitialDir = start.c_str();
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), base::FileNameToWide(chosen));
  FILE* f = nullptr;
  ASSERT_EQ(_wfopen_s(&f, file, u"rb"), 0);
  char buf[16] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "chosen");
  // The start folder went to the dialog program as its bytes.
  EXPECT_NE(KernelTempDir::Read(tmp_.File("args")).find("--filename=" + tmp_.File("\xcc\xec") + "/\n"), std::string::npos);
}

// A dialog ends with the loop that is asked to quit while it is up, as a modal dialog does: it is
// cancelled, its program ended and reaped, and the quit is left for the loop it belongs to. A quit
// already waiting shows no dialog at all.
TEST_F(DefaultProviderTest, ADialogEndsWhenItsLoopIsAskedToQuit) {
  WaitingZenity();
  HWND w = TickWindow(u"DialogQuitWindow");
  ASSERT_NE(w, nullptr);
  // Handled while the dialog is up: once its program runs, the loop is asked to quit.
  g_pids_file = tmp_.File("pids");
  SetTimer(w, 1, 20, [](HWND h, UINT, UINT_PTR id, DWORD) {
    if (KernelTempDir::Read(g_pids_file).empty()) return;
    KillTimer(h, id);
    PostQuitMessage(3);
  });

  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  EXPECT_FALSE(GetOpenFileNameW(&ofn)) << "the dialog outlived the loop's quit";
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_TRUE(Gone(Started()[0])) << "the dialog program was left running";
  EXPECT_TRUE(ChildrenEnded()) << "what the dialog program started was left running";
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the quit was lost";

  // The quit still waits: neither a colour dialog nor a message box starts its program. The box
  // answers as if it had been closed.
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof cc;
  EXPECT_FALSE(ChooseColorW(&cc));
  {
    ScopedDesktopBoxes desktop;
    EXPECT_EQ(MessageBoxW(nullptr, u"Remove?", u"Box", MB_YESNO | MB_ICONQUESTION), IDNO);
  }
  EXPECT_EQ(Started().size(), 1u) << "a dialog was shown after the quit";
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(w);
}

// The process told to end (SIGTERM, as the desktop ending the session) ends the dialog it waits for,
// which answers cancel, and shows no new one; it then ends as its own code ends it, here with 0.
TEST_F(DefaultProviderTest, TheProcessToldToEndEndsItsDialogAndGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WaitingZenity();
  auto run = [this] {
    std::thread desktop([this] {
      for (int i = 0; i < 1000 && Started().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(getpid(), SIGTERM);
    });
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Request(file);
    const BOOL chosen = GetOpenFileNameW(&ofn);
    desktop.join();
    if (chosen) _exit(2);
    if (Started().empty() || !Gone(Started()[0])) _exit(3);
    ScopedDesktopBoxes desktop_boxes;
    if (MessageBoxW(nullptr, u"Remove?", u"Box", MB_YESNO | MB_ICONQUESTION) != IDNO) _exit(4);
    if (Started().size() != 1) _exit(5);
    _exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DefaultProviderTest, TheDialogProgramPrintsNamesInUtf8WhateverTheSessionsLocale) {
  // The fake dialog prints the locale it was given; a name in another character set would come
  // back with '?' for every character that set lacks (山中.txt as ??.txt in a "C" session).
  KernelTempDir::Write(tmp_.File("zenity"), "#!/bin/sh\nprintf '%s|%s|%s\\n' \"${LC_ALL-unset}\" \"${LC_CTYPE-unset}\" \"${LANG-unset}\" > '" +
                                               tmp_.File("locale") + "'\nprintf '/tmp/x\\n'\n");
  fs::permissions(tmp_.File("zenity"), fs::perms::owner_all);
  struct Case {
    const char *all, *ctype, *lang;
    std::string seen;
  } cases[] = {
      {nullptr, nullptr, nullptr, "unset|C.UTF-8|unset"},
      {nullptr, nullptr, "C", "unset|C.UTF-8|C"},
      {"zh_CN.GBK", nullptr, "en_US.UTF-8", "unset|C.UTF-8|zh_CN.GBK"},  // its messages stay Chinese
      {nullptr, nullptr, "zh_CN.UTF-8", "unset|unset|zh_CN.UTF-8"},     // already UTF-8: as it is
      {"C.utf8", nullptr, nullptr, "C.utf8|unset|unset"},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Request(file);
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(KernelTempDir::Read(tmp_.File("locale")), c.seen + "\n");
  }
  for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

// The dialog is over when its program exits, not when its output closes: a helper it left running
// with the output still open does not keep the owner modal. Its answer is taken as printed, and
// the helper goes with it (the program's process group is ended whole).
TEST_F(DefaultProviderTest, TheDialogEndsWhenItsProgramExitsWhateverItLeftRunning) {
  ScriptedZenity("/bin/sleep 300 &\necho $! >> \"$DIR/children\"\nprintf '/tmp/chosen book.txt\\n'\nexit 0\n");
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  BOOL chosen = FALSE;
  EXPECT_TRUE(ReturnsUnaided([&] { chosen = GetOpenFileNameW(&ofn); })) << "the dialog waited for its program's helper";
  EXPECT_TRUE(chosen);
  EXPECT_EQ(std::u16string(file), u"/tmp/chosen book.txt");
  EXPECT_TRUE(ChildrenEnded()) << "the helper of the dialog program was left running";
}

// An answer is a path or a colour: a dialog program that prints on and on, or far more than any
// answer, is ended (with everything it started) once it has printed more than the bound, and the
// dialog is cancelled. One that dies of a signal is a cancel too.
TEST_F(DefaultProviderTest, AnAnswerPastTheBoundOrADeadDialogIsACancel) {
  struct Case {
    const char* what;
    std::string body;  // notes the processes that would print on in "children"
    bool refused;      // else it died of SIGSEGV
  } cases[] = {
      {"endless output", "echo $$ >> \"$DIR/children\"\nexec /usr/bin/yes /tmp/chosen.txt\n", true},
      // Each child notes itself before it prints: the dialog may be ended before its parent could.
      {"endless output from a child that outlives it",
       "/bin/sh -c 'echo $$ >> \"$DIR/children\"; exec /usr/bin/yes /tmp/chosen.txt' &\n"
       "/bin/sh -c 'echo $$ >> \"$DIR/children\"; exec /bin/sleep 300' &\nwait\n",
       true},
      {"a 200 MB answer",
       "echo $$ >> \"$DIR/children\"\nprintf /tmp/\n/usr/bin/head -c 200000000 /dev/zero | /usr/bin/tr '\\0' a\nexit 0\n",
       true},
      {"a dialog that dies of a signal", "/bin/sleep 300 &\necho $! >> \"$DIR/children\"\nkill -SEGV $$\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedZenity(c.body);
    velm::CapturedRun run;
    EXPECT_TRUE(ReturnsUnaided([&] {
      run = velm::RunOwnedAndCapture({tmp_.File("zenity")}, nullptr, [] { return false; });
    }));
    EXPECT_EQ(run.exit_code, -1);
    EXPECT_EQ(run.refused, c.refused);
    EXPECT_EQ(run.signal, c.refused ? 0 : SIGSEGV);
    EXPECT_LE(run.output.size(), velm::kMaxCapturedOutput);
    EXPECT_TRUE(ChildrenEnded()) << "the dialog program's processes were left running";
    fs::remove(tmp_.File("children"));

    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Request(file);
    BOOL chosen = TRUE;
    EXPECT_TRUE(ReturnsUnaided([&] { chosen = GetOpenFileNameW(&ofn); }));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "not a cancel";
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    BOOL picked = TRUE;
    EXPECT_TRUE(ReturnsUnaided([&] { picked = ChooseColorW(&cc); }));
    EXPECT_FALSE(picked);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_TRUE(ChildrenEnded());
    fs::remove(tmp_.File("children"));
  }
}

// A dialog that gave no answer is a cancel for Win32 whatever the reason; LastDialogTrouble tells a
// dialog the desktop could not show (no program, or the one run failed) from the person's cancel, for
// a message that says what to install.
TEST_F(DefaultProviderTest, ADialogThatCouldNotBeShownSaysWhy) {
  struct Case {
    const char* what;
    const char* body;  // the stand-in zenity's script; null: none on PATH
    velm::DialogTrouble file, colour;
  } cases[] = {
      {"no dialog program", nullptr, velm::DialogTrouble::kNoProgram, velm::DialogTrouble::kNoProgram},
      {"the person's cancel (1)", "exit 1\n", velm::DialogTrouble::kNone, velm::DialogTrouble::kNone},
      {"nothing with a success", "exit 0\n", velm::DialogTrouble::kProgramFailed, velm::DialogTrouble::kProgramFailed},
      {"what is no answer", "echo 'no file was chosen'\nexit 0\n", velm::DialogTrouble::kProgramFailed,
       velm::DialogTrouble::kProgramFailed},
      {"an error status", "exit 255\n", velm::DialogTrouble::kProgramFailed, velm::DialogTrouble::kProgramFailed},
      {"death by a signal", "kill -KILL $$\n", velm::DialogTrouble::kProgramFailed,
       velm::DialogTrouble::kProgramFailed},
      {"a chosen file and colour", "case \"$1\" in --color*) echo '#0a0b0c';; *) echo /tmp/chosen.txt;; esac\n",
       velm::DialogTrouble::kNone, velm::DialogTrouble::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(tmp_.File("zenity"));
    if (c.body) ScriptedZenity(c.body);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Request(file);
    const BOOL chosen = GetOpenFileNameW(&ofn);
    EXPECT_EQ(chosen != FALSE, std::string(c.what) == "a chosen file and colour");
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "Win32 sees a cancel or a choice";
    std::string program = "unset";
    EXPECT_EQ(velm::LastDialogTrouble(&program), c.file);
    EXPECT_EQ(program, c.file == velm::DialogTrouble::kProgramFailed ? "zenity" : "");
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof cc;
    ChooseColorW(&cc);
    EXPECT_EQ(velm::LastDialogTrouble(), c.colour);
  }
  // A provider of the program's own leaves no trouble behind, whatever came before.
  ScriptedZenity("exit 0\n");
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  ASSERT_EQ(velm::LastDialogTrouble(), velm::DialogTrouble::kProgramFailed);
  ScriptedProvider scripted;
  velm::SetDialogProvider(&scripted);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(velm::LastDialogTrouble(), velm::DialogTrouble::kNone);
  velm::SetDialogProvider(nullptr);
}

TEST_F(DefaultProviderTest, WithoutADialogProgramEveryDialogIsCancelled) {
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = Request(file);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof cc;
  EXPECT_FALSE(ChooseColorW(&cc));

  velm::FileDialogRequest save;
  save.save = true;
  save.initial_dir = u"/d";
  save.initial_file = u"a.txt";
  save.filters = {{u"Text", u"*.txt"}};
  EXPECT_EQ(velm::FileDialogCommand("kdialog", save),
            (std::vector<std::string>{"kdialog", "--getsavefilename", "/d/a.txt", "Text (*.txt)"}));
}

}  // namespace
