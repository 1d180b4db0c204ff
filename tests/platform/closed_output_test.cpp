// A program on the platform whose output nobody reads any more (started as `program | true`, the
// reader gone before the program's first line): the write fails and the program runs on; a
// program it starts gets SIGPIPE as any program does. The program under test is this one run again
// (VELM_CLOSED_OUTPUT_CHILD set), which writes before main, as a program's first line may.
// A program with windows whose output a launcher stopped reading (a full pipe): once it asked for
// its standard outputs never to wait, every writer of it goes on (VELM_FULL_OUTPUT_CHILD).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/closed_outputs.h"
#include "base/logging.h"
#include "win/kernel.h"
#include "win/process.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The program under test: two lines to its output, then what a program it starts has of SIGPIPE
// (its SigIgn and SigCgt lines), all said in the file VELM_CLOSED_OUTPUT_CHILD names.
struct ClosedOutputChild {
  ClosedOutputChild() {
    const char* report = std::getenv("VELM_CLOSED_OUTPUT_CHILD");
    if (!report) return;
    std::printf("LangID_ja_JP = 0x%04hx\n", static_cast<unsigned short>(1041));
    std::printf("LangID_en_US = 0x%04hx\n", static_cast<unsigned short>(1033));
    const int flushed = std::fflush(stdout);
    const int error = errno;
    const velm::CapturedRun run = velm::RunAndCapture({"/bin/grep", "-E", "^Sig(Ign|Cgt):", "/proc/self/status"}, nullptr);
    // What standard error is, and the number the next file opened gets.
    char err[256] = {};
    const ssize_t n = readlink("/proc/self/fd/2", err, sizeof err - 1);
    const int next = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    std::ofstream(report) << "flushed " << flushed << " " << (flushed ? std::strerror(error) : "") << "\n"
                          << "started exit " << run.exit_code << "\n"
                          << "stderr " << (n > 0 ? std::string(err, static_cast<size_t>(n)) : std::string("(closed)")) << "\n"
                          << "next fd " << next << "\n"
                          << run.output;
    std::_Exit(0);
  }
} g_closed_output_child;

// What a launcher's pipe holds when nobody reads it: its whole room, 64 KiB on Linux.
constexpr size_t kPipeRoom = 64 * 1024;

// The program under test of the full output: asks for outputs that never wait, then writes as every
// writer of a program with windows does (the two lines with printf, a long text on standard error,
// OutputDebugString, a logged error, a program it starts that writes there too), and says in the
// file VELM_FULL_OUTPUT_CHILD names whether each was written.
struct FullOutputChild {
  FullOutputChild() {
    const char* report = std::getenv("VELM_FULL_OUTPUT_CHILD");
    if (!report) return;
    base::KeepStandardOutputsFromWaiting();
    std::printf("LangID_ja_JP = 0x%04hx\n", static_cast<unsigned short>(1041));
    std::printf("LangID_en_US = 0x%04hx\n", static_cast<unsigned short>(1033));
    const int flushed = std::fflush(stdout);
    const std::string line(8 * 1024, 'e');  // more than a pipe takes in one piece
    const int said = std::fprintf(stderr, "%s\n", line.c_str());
    OutputDebugStringW(u"a debug line\n");
    LOG(ERROR) << "a logged error";
    const velm::CapturedRun run =
        velm::RunAndCapture({"/bin/sh", "-c", "head -c 70000 /dev/zero >&2; echo started"}, nullptr);
    std::ofstream(report) << "flushed " << flushed << "\n"
                          << "said " << (said == static_cast<int>(line.size()) + 1 ? "whole" : "not whole") << "\n"
                          << "started " << run.output;
    std::_Exit(0);
  }
} g_full_output_child;

std::string Self() {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The mask of a "SigXxx:\t<hex>" line of /proc/<pid>/status, or ~0 when it is missing.
unsigned long long Mask(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + name.size() + 1, nullptr, 16);
}

// Runs this program again as the child the environment variable names (set to the file it reports
// in), its standard files set in the child by `files` first; what it reported, or why not (it
// ended badly, or still ran after 30 s).
::testing::AssertionResult RunSelfAs(const std::string& variable, const std::function<void()>& files,
                                     std::string* said) {
  const fs::path report = fs::temp_directory_path() / (variable + "_" + std::to_string(getpid()) + ".txt");
  fs::remove(report);
  const std::string self = Self(), list = "--gtest_list_tests";
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, (variable + "=").c_str(), variable.size() + 1) != 0) env_text.emplace_back(*e);
  env_text.push_back(variable + "=" + report.string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(list.c_str()), nullptr};

  const pid_t pid = fork();
  if (pid < 0) return ::testing::AssertionFailure() << "no fork";
  if (pid == 0) {
    files();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 3000 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return ::testing::AssertionFailure() << "still running after 30 s";
  }
  if (WIFSIGNALED(status))
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "exit " << WEXITSTATUS(status);
  *said = ReadAll(report);
  fs::remove(report);
  return ::testing::AssertionSuccess();
}

// Runs this program again as the closed-output child, its output a pipe whose reader has gone,
// standard error closed too when `close_error`.
::testing::AssertionResult RunChild(bool close_error, std::string* said) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe";
  close(fds[0]);  // the reader has gone
  const ::testing::AssertionResult ran = RunSelfAs("VELM_CLOSED_OUTPUT_CHILD", [&] {
    // Started as a shell starts a program: SIGPIPE at its default, whatever this one has.
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], 1);
    if (close_error) close(2);
  }, said);
  close(fds[1]);
  return ran;
}

TEST(ClosedOutput, AWriteToAnOutputNobodyReadsFailsAndTheProgramRunsOn) {
  std::string said;
  ASSERT_TRUE(RunChild(/*close_error=*/false, &said));
  EXPECT_NE(said.find("flushed -1 " + std::string(std::strerror(EPIPE))), std::string::npos) << said;
  // A program it starts neither ignores nor catches SIGPIPE: a write of its own to an output
  // nobody reads ends it, as it would anywhere.
  EXPECT_NE(said.find("started exit 0"), std::string::npos) << said;
  const unsigned long long pipe_bit = 1ull << (SIGPIPE - 1);
  EXPECT_EQ(Mask(said, "SigIgn") & pipe_bit, 0u) << said;
  EXPECT_EQ(Mask(said, "SigCgt") & pipe_bit, 0u) << said;
}

// Started without standard error (`2>&-`): what the program says there goes nowhere, never into the
// next file it opens (which would otherwise take the free number 2).
TEST(ClosedOutput, AProgramStartedWithoutStandardErrorOpensNoFileInItsPlace) {
  std::string said;
  ASSERT_TRUE(RunChild(/*close_error=*/true, &said));
  EXPECT_NE(said.find("stderr /dev/null\n"), std::string::npos) << said;
  const size_t at = said.find("next fd ");
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_GT(std::atoi(said.c_str() + at + 8), 2) << said;
}

// Runs this program again as the full-output child, its standard output and error a pipe that
// holds `held` bytes nobody reads (the test keeps the reading end, as a launcher that stopped
// reading does); what it said, and the pipe's bytes after it, read once it has ended.
::testing::AssertionResult RunWithPipe(size_t held, std::string* said, std::string* piped) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe";
  // Filled through an open file of the test's own, so that the program gets the launcher's as it is
  // (one that waits).
  const std::string filler(held, 'x');
  size_t put = 0;
  const int own = open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  while (own >= 0 && put < filler.size()) {
    const ssize_t n = write(own, filler.data() + put, filler.size() - put);
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  if (own >= 0) close(own);
  ::testing::AssertionResult ran = ::testing::AssertionFailure() << "the pipe took " << put << " of " << held;
  if (put == held) {
    ran = RunSelfAs("VELM_FULL_OUTPUT_CHILD", [&] {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
    }, said);
  }
  const int launcher_flags = fcntl(fds[1], F_GETFL);
  close(fds[1]);
  // Only now is the pipe read (what a launcher that came back would find).
  piped->clear();
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) piped->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (ran && (launcher_flags < 0 || (launcher_flags & O_NONBLOCK)))
    return ::testing::AssertionFailure() << "the launcher's own open file was changed";
  return ran;
}

// A pipe that is full and never read: nothing waits (the program and the program it starts end at
// once), what did not fit is dropped, and the pipe holds what it held.
TEST(FullOutput, APipeNobodyReadsHoldsNoWriterOfTheProgram) {
  std::string said, piped;
  ASSERT_TRUE(RunWithPipe(kPipeRoom, &said, &piped));
  EXPECT_NE(said.find("flushed -1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("said not whole\n"), std::string::npos) << said;
  EXPECT_NE(said.find("started started\n"), std::string::npos) << said;
  EXPECT_EQ(piped, std::string(kPipeRoom, 'x'));
}

// A pipe with room: the lines go out as they always did, in their order, none dropped.
TEST(FullOutput, APipeWithRoomGetsEveryLine) {
  std::string said, piped;
  ASSERT_TRUE(RunWithPipe(0, &said, &piped));
  EXPECT_NE(said.find("flushed 0\nsaid whole\n"), std::string::npos) << said;
  EXPECT_EQ(piped.rfind("LangID_ja_JP = 0x0411\nLangID_en_US = 0x0409\n", 0), 0u) << piped.substr(0, 80);
  EXPECT_NE(piped.find(std::string(8 * 1024, 'e') + "\na debug line\n"), std::string::npos);
  EXPECT_NE(piped.find("a logged error"), std::string::npos);
}

}  // namespace
