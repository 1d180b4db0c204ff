// The built UninstallTavo as a process, on fake installations inside a private temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/process_util.h"
#include "support/x_session.h"
#include "uninstall/uninstall_test_util.h"

namespace uninstall {
namespace {

using namespace uninstall::test;

// Runs the program headless (no display: nobody answers a box) and answers its exit code.
int RunProgram(const std::vector<std::string>& argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  base::ProcessHandle process = 0;
  if (!base::LaunchProcess(argv, base::LaunchOptions(), &process)) return -1;
  int exit_code = -1;
  if (!base::WaitForExitCodeWithTimeout(process, &exit_code, base::TimeDelta::FromSeconds(90))) {
    base::KillProcess(process, 0, true);
    return -1;
  }
  return exit_code;
}

// An installation whose uninstaller is the built one, with the library it runs with.
void MakeRealInstallation(const fs::path& folder) {
  MakeInstallation(folder);
  fs::copy_file(VELM_UNINSTALLER, folder / "UninstallTavo", fs::copy_options::overwrite_existing);
  fs::copy_file(VELM_PLATFORM_LIBRARY, folder / "libVelmPlatform.so", fs::copy_options::overwrite_existing);
}

TEST(UninstallProgram, TheCopyDeletesTheInstallationAndItself) {
  TempRoot root;
  fs::path install = root.path() / "Tavo Reader";
  MakeRealInstallation(install);
  WriteFile(root.path() / "unrelated.txt", "stays");
  // The copy as the first stage leaves it, started the way the first stage starts it.
  std::string made = (root.temp() / "UninstallTavo-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  fs::path copy = fs::path(made) / "UninstallTavoTemp";
  fs::copy_file(install / "UninstallTavo", copy);
  fs::copy_file(install / "libVelmPlatform.so", fs::path(made) / "libVelmPlatform.so");

  EXPECT_EQ(RunProgram({copy.string(), install.string() + "/"}), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  // Nothing else was touched.
  EXPECT_EQ(ReadFile(root.path() / "unrelated.txt"), "stays");
}

TEST(UninstallProgram, NamesThatAreNotUtf8ReachTheirOwnFolders) {
  TempRoot root;
  // The temporary folder and the installation both have names that are bytes, each beside its
  // look-alike (each bad byte read as U+FFFD).
  const fs::path temp = root.path() / "tmp\xfe";
  fs::create_directories(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  fs::path install = root.path() / "inst\xff";
  fs::path look_alike = root.path() / "inst\xef\xbf\xbd";
  MakeRealInstallation(install);
  MakeRealInstallation(look_alike);
  const auto kept = Snapshot(look_alike);
  std::string made = (temp / "UninstallTavo-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  fs::path copy = fs::path(made) / "UninstallTavoTemp";
  fs::copy_file(install / "UninstallTavo", copy);
  fs::copy_file(install / "libVelmPlatform.so", fs::path(made) / "libVelmPlatform.so");

  EXPECT_EQ(RunProgram({copy.string(), install.string() + "/"}), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  EXPECT_EQ(Snapshot(look_alike), kept);
  // The copy knew its own path and the temporary folder, and removed itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

TEST(UninstallProgram, TheFirstStageWithNobodyToSayYesChangesNothing) {
  TempRoot root;
  fs::path install = root.path() / "Tavo Reader";
  MakeRealInstallation(install);
  FakeProcess reader(install / "TavoReader");
  auto before = Snapshot(root.path());

  EXPECT_EQ(RunProgram({(install / "UninstallTavo").string()}), 0);
  EXPECT_EQ(RunProgram({(install / "UninstallTavo").string(), ""}), 0);
  EXPECT_TRUE(reader.Running());
  // The unanswered question is logged beside the program; that line is the only trace.
  auto after = Snapshot(root.path());
  ASSERT_EQ(after.count("Tavo Reader/debug.log"), 1u);
  EXPECT_NE(after["Tavo Reader/debug.log"].find("Hallo ! Want to Uninstall TavoReader?"), std::string::npos);
  after.erase("Tavo Reader/debug.log");
  EXPECT_EQ(after, before);
}

// Whether the process has ended (reaped, or a zombie nobody reaps yet).
bool Ended(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Starts the program on a desktop: a display that answers, and `bin` (with the stand-in dialog
// program) as the whole PATH. False when there is no display or it could not be started.
bool StartOnDesktop(const fs::path& program, const fs::path& bin, base::ProcessHandle* process) {
  const std::string display = velm_test::EnsureDisplay();
  if (display.empty()) return false;
  const std::pair<const char*, const char*> env[] = {
      {"PATH", bin.c_str()}, {"DISPLAY", display.c_str()}, {"SDL_VIDEODRIVER", nullptr}};
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
  for (const auto& [name, value] : env) {
    const char* old = std::getenv(name);
    saved.push_back({name, {old != nullptr, old ? old : ""}});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  const bool started = base::LaunchProcess({program.string()}, base::LaunchOptions(), process);
  for (const auto& [name, value] : saved) {
    if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
    else unsetenv(name.c_str());
  }
  return started;
}

// The question goes to the desktop's dialog program (here a stand-in that waits as a person reading
// it does) and goes with the uninstaller: told to end (SIGTERM, the session ending) it takes the
// question as unanswered and ends with 0 at once, having changed nothing; ended outright (SIGKILL),
// it takes the question along all the same.
TEST(UninstallProgram, ItsQuestionOnTheDesktopEndsWithIt) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    TempRoot root;
    fs::path install = root.path() / "Tavo Reader";
    MakeRealInstallation(install);
    FakeProcess reader(install / "TavoReader");
    const fs::path bin = root.path() / "bin", pid_file = root.path() / "question.pid";
    fs::create_directory(bin);
    WriteFile(bin / "zenity", "#!/bin/sh\necho $$ > '" + pid_file.string() + ".new'\n/bin/mv '" + pid_file.string() +
                                  ".new' '" + pid_file.string() + "'\nexec /bin/sleep 60\n");
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const auto before = Snapshot(install);

    // A desktop: a display that answers, the dialog program on the path.
    base::ProcessHandle process = 0;
    ASSERT_TRUE(StartOnDesktop(install / "UninstallTavo", bin, &process)) << "no X display and no Xvfb, or no start";
    ASSERT_TRUE(WaitForFile(pid_file)) << "the question was never asked";
    const pid_t question = static_cast<pid_t>(std::stol(ReadFile(pid_file)));

    kill(process, sig);
    int exit_code = -1;
    ASSERT_TRUE(base::WaitForExitCodeWithTimeout(process, &exit_code, base::TimeDelta::FromSeconds(30)));
    if (sig == SIGTERM) {
      EXPECT_EQ(exit_code, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Ended(question) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Ended(question)) << "the question stayed on the desktop";
    if (!Ended(question)) kill(question, SIGKILL);

    EXPECT_TRUE(reader.Running());
    auto after = Snapshot(install);
    after.erase("debug.log");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Snapshot(root.temp()).empty()) << "a copy was made";
  }
}

// A question whose dialog program dies (of a signal, here SIGSEGV) went unanswered, as if its
// window had been closed: the first stage ends at once with 0, having changed nothing, and does not
// put another box of its own on the desktop in its place.
TEST(UninstallProgram, AQuestionWhoseDialogDiesIsUnanswered) {
  TempRoot root;
  fs::path install = root.path() / "Tavo Reader";
  MakeRealInstallation(install);
  FakeProcess reader(install / "TavoReader");
  const fs::path bin = root.path() / "bin", asked = root.path() / "asked";
  fs::create_directory(bin);
  WriteFile(bin / "zenity", "#!/bin/sh\n: > '" + asked.string() + "'\nkill -SEGV $$\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const auto before = Snapshot(install);

  base::ProcessHandle process = 0;
  ASSERT_TRUE(StartOnDesktop(install / "UninstallTavo", bin, &process)) << "no X display and no Xvfb, or no start";
  int exit_code = -1;
  const bool ended = base::WaitForExitCodeWithTimeout(process, &exit_code, base::TimeDelta::FromSeconds(60));
  if (!ended) base::KillProcess(process, 0, true);
  ASSERT_TRUE(ended) << "the uninstaller did not end after its question died";
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(fs::exists(asked)) << "the question was never asked";
  EXPECT_TRUE(reader.Running());
  auto after = Snapshot(install);
  after.erase("debug.log");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(Snapshot(root.temp()).empty()) << "a copy was made";
}

// With no desktop to ask on (DISPLAY names no server, or none is set) the question cannot be shown:
// the first stage says so on standard error with the question and the reason, naming the display,
// and ends at once as when nobody says yes (with code 0, as always), changing nothing.
TEST(UninstallProgram, AFirstStageWithNoDisplaySaysWhyAndChangesNothing) {
  TempRoot root;
  fs::path install = root.path() / "Tavo Reader";
  MakeRealInstallation(install);
  FakeProcess reader(install / "TavoReader");
  const std::string nobody = velm_test::DisplayWithoutServer();
  for (const std::string& display : {nobody, std::string()}) {
    SCOPED_TRACE("DISPLAY=" + display);
    const fs::path output = root.temp() / "said.txt";
    fs::remove(output);
    auto before = Snapshot(install);
    before.erase("debug.log");
    const pid_t pid = velm_test::SpawnChild({(install / "UninstallTavo").string()},
                                            {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, {},
                                            output);
    int status = -1;
    for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(10000);
    if (!WIFEXITED(status)) velm_test::StopChild(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "still running 10 s after the start";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find("Hallo ! Want to Uninstall TavoReader?"), std::string::npos) << said;
    EXPECT_NE(said.find(display.empty() ? std::string("DISPLAY is not set") : "\"" + display + "\""), std::string::npos)
        << said;
    auto after = Snapshot(install);
    after.erase("debug.log");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(reader.Running());
  }
}

}  // namespace
}  // namespace uninstall
