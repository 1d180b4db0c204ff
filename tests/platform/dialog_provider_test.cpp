#include "win32.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_name_conversions.h"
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

  // A fake zenity that stays up as a dialog waiting for its user does: it notes its process id
  // (one line per start) and would answer a chosen file and a pressed first button only after 20 s.
  void WaitingZenity() {
    const std::string script = "#!/bin/sh\necho $$ >> '" + tmp_.File("pids") +
                               "'\nprintf '/tmp/chosen.txt\\n'\nexec /bin/sleep 20\n";
    KernelTempDir::Write(tmp_.File("zenity"), script);
    fs::permissions(tmp_.File("zenity"), fs::perms::owner_all);
  }
  std::vector<pid_t> Started() const {
    std::vector<pid_t> pids;
    std::istringstream in(KernelTempDir::Read(tmp_.File("pids")));
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }
  // Gone and reaped: no zombie is left either.
  static bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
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
