// A program's end within the grace the desktop gives it: told to end (SIGTERM) or ending on its own, a
// program that has said it is on its way out (EndWithinGrace) and is then held up in its teardown
// ends with code 0 when the grace leaves no more time, counted from the signal or from its word; one
// held up before it said so ends as the signal ends it. Each case runs in a process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "win/termination.h"
#include "win32.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Where the program under test notes when its end began (the steady clock is the system's, so the
// test reads it against its own).
std::filesystem::path StartNote() {
  const char* note = std::getenv("VELM_TERMINATION_NOTE");
  return note ? note : "";
}

void NoteStart() {
  std::ofstream(StartNote()) << Clock::now().time_since_epoch().count();
}

// The program's window: a close (the desktop's request turned into the window manager's close) is
// held up, after it says it is on its way out when `g_leaving_on_close` is set.
bool g_leaving_on_close = false;

LRESULT CALLBACK HeldUpProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
    if (g_leaving_on_close) win::display::EndWithinGrace();
    std::this_thread::sleep_for(std::chrono::seconds(60));  // a teardown the machine does not get to
    _exit(3);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A shown window (the display's start installs the desktop's end) whose close is held up.
void ShowHeldUpWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HeldUpProc;
  wc.lpszClassName = u"TerminationHeldUp";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"TerminationHeldUp", u"held up", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
  if (!w) _exit(4);
  ShowWindow(w, SW_SHOW);
}

void RunLoop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  _exit(5);
}

class Termination : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The program under test is this test started again: it keeps the test's note.
    setenv("VELM_TERMINATION_NOTE",
           (std::filesystem::temp_directory_path() / ("velm_termination_" + std::to_string(getpid()))).c_str(), 0);
    note_ = StartNote();
  }
  void TearDown() override { std::filesystem::remove(note_); }

  // How long after the noted start the program was seen to end.
  milliseconds SinceStart(Clock::time_point ended) const {
    long long ticks = 0;
    std::ifstream(note_) >> ticks;
    EXPECT_NE(ticks, 0) << "the program noted no start";
    return std::chrono::duration_cast<milliseconds>(ended - Clock::time_point(Clock::duration(ticks)));
  }

  std::filesystem::path note_;
};

// The earliest a program held up on its way out may be ended (its grace less what the system takes
// to tear it down), and the latest it is seen gone (the grace, and this test's own reading of the
// time on a loaded machine).
constexpr auto kEarliest = win::display::kTerminationGrace - win::display::kTeardownAllowance - milliseconds(300);
constexpr auto kLatest = win::display::kTerminationGrace + milliseconds(500);

TEST_F(Termination, AProgramOnItsWayOutHeldUpInItsTeardownEndsWithZeroWithinTheGrace) {
  EXPECT_EXIT(
      {
        ShowHeldUpWindow();
        NoteStart();
        win::display::EndWithinGrace();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        _exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  const milliseconds took = SinceStart(Clock::now());
  EXPECT_GE(took, kEarliest) << "its teardown was cut short before the grace was over";
  EXPECT_LT(took, kLatest) << "ended " << took.count() << " ms after it said it was on its way out";
}

// Told to end (SIGTERM), the window's close is held up: after it said the program is on its way out,
// it ends with code 0 when the grace counted from the signal leaves no more time; before it had kept
// what it keeps, it ends as the signal ends it, within the grace all the same.
struct SignalCase {
  const char* name;
  bool leaving_on_close;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TerminationBySignal : public Termination, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminationBySignal, AProgramHeldUpOnItsCloseEndsWithinTheGraceOfTheSignal) {
  const SignalCase& c = GetParam();
  auto ended_as_wanted = [&](int status) {
    return c.leaving_on_close ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                              : WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  };
  EXPECT_EXIT(
      {
        g_leaving_on_close = c.leaving_on_close;
        ShowHeldUpWindow();
        NoteStart();
        kill(getpid(), SIGTERM);
        RunLoop();
      },
      ended_as_wanted, "");
  const milliseconds took = SinceStart(Clock::now());
  EXPECT_GE(took, kEarliest) << "ended before the grace was over";
  EXPECT_LT(took, kLatest) << "ended " << took.count() << " ms after the signal";
}

INSTANTIATE_TEST_SUITE_P(, TerminationBySignal,
                         ::testing::Values(SignalCase{"OnItsWayOutEndsWithZero", true},
                                           SignalCase{"BeforeItsWayOutEndsAsTheSignalEndsIt", false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
