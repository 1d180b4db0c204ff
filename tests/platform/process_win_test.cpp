#include "win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "base/process_util.h"
#include "kernel_test_util.h"
#include "win/process.h"

namespace fs = std::filesystem;

namespace {

// A private copy of sleep under a name no other process has, so only our child can match it.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "Tavo Sleeper " + std::to_string(getpid());
    fs::copy_file("/bin/sleep", tmp_.File(name_));
    fs::permissions(tmp_.File(name_), fs::perms::owner_all);
  }
  // The command line as the callers build it: the program with ".exe", quoted for its blank.
  std::u16string CommandLine(const std::u16string& args) {
    return u"\"" + velm::Utf8ToUtf16(tmp_.File(name_)) + u".exe\" " + args;
  }
  KernelTempDir tmp_;
  std::string name_;
};

TEST_F(ProcessTest, StartedChildIsFoundByNameEndedAndWaitedFor) {
  std::u16string line = CommandLine(u"30");
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  // Found by its executable name, compared without case and without ".exe".
  std::u16string wanted = velm::Utf8ToUtf16(name_) + u".EXE";
  for (auto& c : wanted) c = static_cast<char16_t>(towupper(c));
  base::NamedProcessIterator it(wanted);
  const base::ProcessEntry* e = it.NextProcessEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<DWORD>(e->pid), pi.dwProcessId);
  EXPECT_EQ(it.NextProcessEntry(), nullptr);

  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(e->pid));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetProcessId(h), pi.dwProcessId);
  ASSERT_TRUE(TerminateProcess(h, 0));
  EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_NE(code, static_cast<DWORD>(STILL_ACTIVE));
  // Ended and reaped: no longer listed.
  EXPECT_EQ(base::GetProcessCount(wanted), 0);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_TRUE(CloseHandle(pi.hThread));
}

TEST_F(ProcessTest, ExitCodesArgumentsAndFailures) {
  // Arguments arrive one by one, with blanks and quotes intact and nothing read by a shell.
  std::string out = tmp_.File("out file");
  std::u16string line = u"/bin/sh -c \"printf '%s|' \\\"$@\\\" > \\\"$0\\\"; exit 3\" " +
                        base::CommandLine::QuoteForCommandLine(velm::Utf8ToUtf16(out)) + u" \"a b\" \"$(x)\" c\\\"d";
  PROCESS_INFORMATION pi = {};
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(KernelTempDir::Read(out), "a b|$(x)|c\"d|");
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  // A process we end reports the code we gave.
  std::u16string sleeper = CommandLine(u"30");
  ASSERT_TRUE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 7));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  std::u16string missing = u"/no/such/program arg";
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0), nullptr);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0), WAIT_FAILED);
  EXPECT_FALSE(TerminateProcess(nullptr, 0));
}

TEST_F(ProcessTest, EndedGracefullyAfterBeingCheckedToBeTheListedProcess) {
  std::vector<std::string> argv{tmp_.File(name_), "30"};
  base::ProcessHandle first = 0, second = 0;
  ASSERT_TRUE(base::LaunchProcess(argv, base::LaunchOptions(), &first));
  ASSERT_TRUE(base::LaunchProcess(argv, base::LaunchOptions(), &second));
  std::vector<base::ProcessEntry> listed;
  base::NamedProcessIterator it(velm::Utf8ToUtf16(name_));
  while (const base::ProcessEntry* e = it.NextProcessEntry()) listed.push_back(*e);
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& e : listed) {
    EXPECT_EQ(e.exe_path, velm::Utf8ToUtf16(tmp_.File(name_)));
    EXPECT_EQ(e.uid, getuid());
    EXPECT_NE(e.start_ticks, 0u);
  }
  base::ProcessEntry entry = listed[0].pid == first ? listed[0] : listed[1];
  ASSERT_EQ(entry.pid, first);

  // An entry that no longer describes the process behind its id (the id was reused) hits nothing.
  base::ProcessEntry stale = entry;
  stale.start_ticks += 1;
  EXPECT_TRUE(base::EndProcessGracefully(stale, base::TimeDelta::FromSeconds(1), base::TimeDelta::FromSeconds(1)));
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);

  // The listed process is asked first: SIGTERM ends it (and it is left for us to reap).
  EXPECT_TRUE(base::EndProcessGracefully(entry, base::TimeDelta::FromSeconds(30), base::TimeDelta::FromSeconds(30)));
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(base::EndProcessGracefully(base::ProcessEntry(), base::TimeDelta(), base::TimeDelta()));

  EXPECT_TRUE(base::KillProcess(second, 0, true));
}

// While a program it waits for runs, the caller's loop sleeps: it turns when the program prints or
// ends, or when a message comes for the thread, not on a clock. Here the program waits (up to 20 s)
// for a file the loop writes once it has handled a message another thread posts it, then prints.
TEST(CapturedRun, TheLoopTurnsForTheProgramAndTheThreadsMessagesOnly) {
  KernelTempDir tmp;
  const std::string go = tmp.File("go");
  const DWORD thread = GetCurrentThreadId();
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before the post
  std::thread poster([thread] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PostThreadMessageW(thread, WM_USER + 5, 0, 0);
  });
  int turns = 0;
  bool handled = false;
  const velm::CapturedRun run = velm::RunOwnedAndCapture(
      {"/bin/sh", "-c", "for i in $(seq 400); do [ -e '" + go + "' ] && { echo seen; exit 0; }; sleep 0.05; done; echo none"},
      [&] {
        ++turns;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
          if (msg.message == WM_USER + 5 && !handled) {
            handled = true;
            KernelTempDir::Write(go, "go");
          }
      },
      [] { return false; });
  poster.join();
  EXPECT_EQ(run.output, "seen\n") << "the message posted while the program ran was not handled meanwhile";
  EXPECT_EQ(run.exit_code, 0);
  // The post, what the program prints and its end: a few turns. A loop that looks every 20 ms turns
  // some twenty times before the message alone.
  EXPECT_LE(turns, 8) << "the loop turned " << turns << " times while it waited";
}

// An end asked for while the caller handles its messages: the message that was to wake the wait for
// it is taken with the others there, and the end is seen before the loop sleeps again (it slept
// until the program ended, the process's grace long gone).
TEST(CapturedRun, AnEndAskedForWhileTheCallersMessagesAreHandledIsNotSleptThrough) {
  const DWORD thread = GetCurrentThreadId();
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  std::atomic<bool> asked{false};
  bool once = false;
  // A message of the caller's while the program runs: the loop turns and handles it.
  std::thread poster([thread] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostThreadMessageW(thread, WM_USER + 6, 0, 0);
  });
  const velm::CapturedRun run = velm::RunOwnedAndCapture(
      {"/bin/sh", "-c", "sleep 3; echo slept"},
      [&] {
        // As the end's request comes: asked, then its wake posted, both while the messages go.
        if (!once) {
          once = true;
          asked = true;
          PostThreadMessageW(thread, WM_NULL, 0, 0);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
      },
      [&] { return asked.load(); });
  poster.join();
  EXPECT_TRUE(run.ended) << "slept through the end until the program ended: " << run.output;
  EXPECT_EQ(run.output, "");
}

TEST(ProcessMutex, NamedMutexIsSeenByAnotherProcess) {
  const char16_t* name = u"VelmProcessTestMutex{0B5F}";
  HANDLE own = CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(own, nullptr);
  // Another process asks for the same name.
  pid_t pid = fork();
  if (pid == 0) {
    HANDLE other = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name);
    _exit(other ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(own);
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name), nullptr);
}

}  // namespace
