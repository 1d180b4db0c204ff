// End to end: the real program changing its settings while another program holds module.ini's
// writers' lock, and ending (退出, the desktop's SIGTERM) before the lock is free: what the person
// changed reaches the file within the grace a program on its way out has, or the program ends all the
// same and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/zu_string_util.h"
#include "support/file_lock_holder.h"
#include "support/other_settings_writer.h"
#include "support/reader_run.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using velm_test::FileLockHolder;

namespace {

class SettingsLockRun : public readerrun::ReaderRunTest {
 protected:
  SettingsLockRun() : ReaderRunTest("tavo_settings_lock_e2e") {}

  void SetUp() override {
    ReaderRunTest::SetUp();
    book_ = root_ / "book.txt";
    std::ofstream(book_, std::ios::binary) << WideToNarrow(u"第1章 开始\r\n山高水长，云起时看月色入户。\r\n", 936);
    std::ofstream(install_ / "object_config" / ".module.ini.velm-lock").close();
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ReaderRunTest::TearDown();
  }

  // Starts the program with the steps and the book, as RunProgram does, without waiting for it.
  void Start(const std::vector<std::string>& steps) {
    answers_ = root_ / "answers.txt";
    pid_ = Launch(steps, "");
    ASSERT_GT(pid_, 0);
  }
  // Starts a program of the copy with the steps and the book, its script, answers and output named
  // with `tag`; its process, or -1.
  pid_t Launch(const std::vector<std::string>& steps, const std::string& tag) {
    const fs::path script = root_ / ("script" + tag + ".txt");
    std::ofstream s(script);
    s << "result " << (root_ / ("answers" + tag + ".txt")).string() << "\n";
    for (const std::string& step : steps) s << step << "\n";
    s.close();
    const std::string program = (install_ / "TavoReader").string(), book = book_.string();
    const std::string out = (root_ / ("out" + tag + ".txt")).string(), err = (root_ / ("err" + tag + ".txt")).string();
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0",
                                    "APPDATA=" + appdata_.string(), "TAVO_AUTOMATION=" + script.string()};
    for (const char* keep : {"PATH", "HOME", "LANG", "TMPDIR", "UBSAN_OPTIONS", "XDG_RUNTIME_DIR"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(root_.c_str()) != 0) _exit(126);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) _exit(126);
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(book.c_str()), nullptr};
      ::execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    return pid;
  }
  // Waits (at most `ms`) for the program's answers to hold the text.
  bool Answered(const std::string& text, int ms) const { return AnsweredIn(answers_, text, ms); }
  // The same for the answers of a program of `Launch` (its tag's file).
  bool AnsweredIn(const fs::path& answers, const std::string& text, int ms) const {
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end) {
      if (readerrun::ReadFile(answers).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }
  // Waits (at most `ms`) for the program to end; its status, or -1 while it runs.
  int Ended(int ms) {
    const int status = EndedOf(pid_, ms);
    if (status != -1) pid_ = -1;
    return status;
  }
  // The same for a program of `Launch`.
  static int EndedOf(pid_t pid, int ms) {
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      if (steady_clock::now() >= end) return -1;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  fs::path book_, answers_;
  pid_t pid_ = -1;
};

// The zoom chosen while the lock is held, then the program ended; the lock is let go a second into
// its end, or never.
struct EndCase {
  const char* what;
  bool by_signal;  // the desktop's SIGTERM, else 退出 in the exit dialog
  bool let_go;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class SettingsLockEnd : public SettingsLockRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SettingsLockEnd, WhatThePersonChangedLandsWithinTheGraceOrIsSaidToBeLost) {
  const EndCase& c = GetParam();
  FileLockHolder holder((install_ / "object_config" / ".module.ini.velm-lock").string(), FileLockHolder::kOpenFile);
  ASSERT_TRUE(holder.locked());
  std::vector<std::string> steps = {"wait_book", "event ComboZoomPage ComboSelect Value=150%", "state"};
  steps.push_back(c.by_signal ? "wait 60000" : "event ExitNow BtnClicked");
  Start(steps);
  // The choice is taken at once, lock or no lock.
  ASSERT_TRUE(Answered("state book_open=true", 60000)) << readerrun::ReadFile(answers_);
  const auto ending = steady_clock::now();
  if (c.by_signal) {
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  }
  if (c.let_go) {
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_EQ(Ended(0), -1) << "ended without the change, lock still held";
    holder.Release();
  }
  const int status = Ended(10000);
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - ending);
  ASSERT_NE(status, -1) << "still running";
  // The grace is 5 s from when the program takes the signal (it ends itself then regardless); the
  // end itself and a machine loaded past its processors add a little. 退出 closes the window first.
  EXPECT_LT(took.count(), c.by_signal ? 6500 : 8000);
  if (c.let_go) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(IniLine("VIEW", "ZOOM"), "ZOOM=150");
    if (!c.by_signal) {
      EXPECT_NE(IniLine("WINDOW", "POS"), "") << "the place 退出 saves";
    }
  } else {
    EXPECT_GE(took.count(), 3500) << "gave up without waiting for the lock";
    EXPECT_NE(IniLine("VIEW", "ZOOM"), "ZOOM=150");
    EXPECT_NE(readerrun::ReadFile(root_ / "err.txt").find("设置未能全部保存到"), std::string::npos)
        << readerrun::ReadFile(root_ / "err.txt");
  }
}

// Two readers on one settings folder tick and clear 粗体 (the first) and 下划线 (the second) in turn,
// 11 times each, while another program appends 300 sections under the writers' lock its own way:
// each reader's last choice is in module.ini when both have ended, and so is every section.
TEST_F(SettingsLockRun, TwoReadersBesideAnotherWriterKeepEveryChange) {
  constexpr int kToggles = 11, kSections = 300;
  // The other program starts once both show the book; they begin a moment later.
  std::vector<std::string> first = {"wait_book", "wait 1000"}, second = {"wait_book", "wait 1000"};
  for (int i = 0; i < kToggles; ++i) {
    const std::string value = i % 2 == 0 ? "true" : "false";
    first.push_back("event checkBOLD CheckBoxChanged Value=" + value);
    first.push_back("wait 40");
    second.push_back("wait 20");
    second.push_back("event checkUNDERLINE CheckBoxChanged Value=" + value);
    second.push_back("wait 20");
  }
  first.push_back("quit");
  second.push_back("quit");
  const pid_t one = Launch(first, "1");
  const pid_t two = Launch(second, "2");
  ASSERT_GT(one, 0);
  ASSERT_GT(two, 0);
  EXPECT_TRUE(AnsweredIn(root_ / "answers1.txt", "wait_book open", 60000));
  EXPECT_TRUE(AnsweredIn(root_ / "answers2.txt", "wait_book open", 60000));
  velm_test::OtherSettingsWriter other((install_ / "object_config").string(), kSections);
  ASSERT_TRUE(other.started());
  for (const auto& [pid, tag] : {std::pair{one, "1"}, std::pair{two, "2"}}) {
    const int status = EndedOf(pid, 90000);
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "reader " << tag << ": " << status << " " << readerrun::ReadFile(root_ / ("err" + std::string(tag) + ".txt"));
  }
  EXPECT_TRUE(other.Wait()) << "the other program's writes failed";
  EXPECT_EQ(IniLine("VIEW", "BOLD"), "BOLD=1") << readerrun::ReadFile(root_ / "answers1.txt");
  EXPECT_EQ(IniLine("VIEW", "UNDERLINE"), "UNDERLINE=1") << readerrun::ReadFile(root_ / "answers2.txt");
  EXPECT_EQ(velm_test::OtherSettingsWriter::SectionsIn(readerrun::ReadFile(install_ / "object_config" / "module.ini")),
            kSections);
}

INSTANTIATE_TEST_SUITE_P(, SettingsLockEnd,
                         ::testing::Values(EndCase{"ExitDialogThenLetGo", false, true},
                                           EndCase{"SigtermThenLetGo", true, true},
                                           EndCase{"SigtermNeverLetGo", true, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

}  // namespace
