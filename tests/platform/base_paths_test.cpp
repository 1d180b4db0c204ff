// File paths, command lines, the path service and processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/command_line.h"
#include "base/file_path.h"
#include "base/path_service.h"
#include "base/process_util.h"
#include "base/utf_string_conversions.h"

namespace {

using base::FilePath;

// Checks paths, command lines, known folders and child processes, against the real system where
// one is needed. The path and quoting tests work almost wholly on strings. The folder test changes
// environment variables and an override that the whole process shares, and restores them after its
// reads, so the order of its steps matters. The process tests start real programs, with a fixture
// that supplies a private copy of a sleeping program to find and end by name.
TEST(FilePath, Components) {
  FilePath p(u"/books/新书/a.b.txt");
  EXPECT_EQ(p.DirName().value(), u"/books/新书");
  EXPECT_EQ(p.BaseName().value(), u"a.b.txt");
  EXPECT_EQ(p.Extension(), u".txt");
  EXPECT_EQ(p.RemoveExtension().value(), u"/books/新书/a.b");
  // A trailing separator is dropped before the split, so "/a/b/" answers as "/a/b" does.
  EXPECT_EQ(FilePath(u"/a/b/").BaseName().value(), u"b");
  EXPECT_EQ(FilePath(u"/a/b/").DirName().value(), u"/a");
  // A bare name lies in the current folder, and the root is its own parent, so walking upwards
  // never gives an empty path.
  EXPECT_EQ(FilePath(u"name").DirName().value(), u".");
  EXPECT_EQ(FilePath(u"/").DirName().value(), u"/");
  // A dot that begins the name belongs to the name and starts no extension.
  EXPECT_EQ(FilePath(u"/x/.profile").Extension(), u"");
  EXPECT_EQ(FilePath(u"/x/noext").Extension(), u"");
  EXPECT_EQ(FilePath(u"/dir").Append(u"object_config").AppendASCII("module.ini").value(),
            u"/dir/object_config/module.ini");
  EXPECT_EQ(FilePath(u"/dir/").Append(u"f").value(), u"/dir/f");
  // Components that would leave the folder are refused.
  EXPECT_TRUE(FilePath(u"/dir").Append(u"../etc").empty());
  EXPECT_TRUE(FilePath(u"/dir").Append(u"/etc").empty());
  // Only a component that is exactly ".." counts; "..b" is an ordinary name.
  EXPECT_TRUE(FilePath(u"a/../b").ReferencesParent());
  EXPECT_FALSE(FilePath(u"a/..b").ReferencesParent());
  std::string bytes;
  EXPECT_TRUE(FilePath::FromFileName("/tmp/x").GetFileName(&bytes));
  EXPECT_EQ(bytes, "/tmp/x");
  // A name that is not UTF-8 comes back byte for byte.
  EXPECT_TRUE(FilePath::FromFileName("/tmp/inst\xff/x").GetFileName(&bytes));
  EXPECT_EQ(bytes, "/tmp/inst\xff/x");
}

TEST(CommandLine, QuotingRoundTripsThroughSplitting) {
  struct Case {
    std::u16string arg;
    std::u16string quoted;
  };
  // In these cases quotes are added for an empty argument, white space or a quote. Backslashes are
  // special only in front of a quote: they are doubled there, with one more for a literal quote.
  // Two backslashes and a quote thus become five backslashes and a quote, while those in the
  // middle of a path stay single.
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"", u"\"\""},
      {u"/a folder/", u"\"/a folder/\""},
      {u"C:\\Program Files\\Tavo\\", u"\"C:\\Program Files\\Tavo\\\\\""},  // last backslash doubled
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\""},
      {u"tab\there", u"\"tab\there\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::CommandLine::QuoteForCommandLine(c.arg), c.quoted) << base::UTF16ToUTF8(c.arg);
    base::CommandLine cl(FilePath(u"/opt/tavo/UninstallTavoTemp"));
    cl.AppendArgNative(c.arg);
    // A plain argument behind the case shows that its closing quote really closes. If the last
    // backslash of the folder were not doubled, it would escape that quote and this argument would
    // be swallowed.
    cl.AppendArg("second");
    base::CommandLine back = base::CommandLine::FromString(cl.GetCommandLineString());
    // The program and two arguments; it must hold before the arguments are indexed below.
    ASSERT_EQ(back.argv().size(), 3u) << base::UTF16ToUTF8(cl.GetCommandLineString());
    EXPECT_EQ(back.GetProgram().value(), u"/opt/tavo/UninstallTavoTemp");
    EXPECT_EQ(back.GetArgs()[0], c.arg);
    EXPECT_EQ(back.GetArgs()[1], u"second");
  }
  // The two spaces before the last argument make no empty argument between them.
  EXPECT_EQ(base::CommandLine::SplitString(u"\"C:\\a b\\prog.exe\" x  \"y z\""),
            (base::CommandLine::StringVector{u"C:\\a b\\prog.exe", u"x", u"y z"}));
  EXPECT_FALSE(base::CommandLine::ForCurrentProcess()->GetProgram().empty());
}

TEST(PathService, KnownFoldersAndOverrides) {
  FilePath exe, exe_dir, temp, data, module;
  ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &exe));
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &exe_dir));
  EXPECT_EQ(exe.DirName(), exe_dir);
  EXPECT_EQ(exe.BaseName().value(), u"platform_test");
  ASSERT_TRUE(base::PathService::Get(base::FILE_MODULE, &module));
  // The platform code lives in a shared library, so the module and the executable are different
  // files.
  EXPECT_EQ(module.BaseName().value(), u"libVelmPlatform.so");

  const char* old_tmp = getenv("TMPDIR");
  // Copied at once, because setenv may invalidate what getenv returned. The pointer then serves
  // only to tell "was unset" from "was empty".
  std::string saved_tmp = old_tmp ? old_tmp : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));
  EXPECT_EQ(temp.value(), u"/var/tmp");
  const char* old_appdata = getenv("APPDATA");
  std::string saved_appdata = old_appdata ? old_appdata : "";
  // Cleared so that XDG_DATA_HOME is what decides the folder.
  unsetenv("APPDATA");
  const char* old_xdg = getenv("XDG_DATA_HOME");
  std::string saved_xdg = old_xdg ? old_xdg : "";
  setenv("XDG_DATA_HOME", "/home/u/data", 1);
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &data));
  EXPECT_EQ(data.value(), u"/home/u/data");
  unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &data));
  // With neither variable set a default folder is used; only its last component is checked, as the
  // rest depends on the machine.
  EXPECT_EQ(data.BaseName().value(), u"share");
  setenv("APPDATA", "/srv/appdata/", 1);
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &data));
  EXPECT_EQ(data.value(), u"/srv/appdata");
  if (old_appdata)
    setenv("APPDATA", saved_appdata.c_str(), 1);
  else
    unsetenv("APPDATA");
  // Needs no else: the variable was already unset above.
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  if (old_tmp)
    setenv("TMPDIR", saved_tmp.c_str(), 1);
  else
    unsetenv("TMPDIR");

  EXPECT_TRUE(base::PathService::Override(base::DIR_EXE, FilePath(u"/opt/x")));
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &exe_dir));
  EXPECT_EQ(exe_dir.value(), u"/opt/x");
  // The override holds for the whole process, so it is removed before other tests ask for this
  // folder.
  EXPECT_TRUE(base::PathService::RemoveOverride(base::DIR_EXE));
  FilePath untouched(u"keep");
  // A failed lookup must leave the caller's path as it was.
  EXPECT_FALSE(base::PathService::Get(base::PATH_END, &untouched));
  EXPECT_EQ(untouched.value(), u"keep");
  EXPECT_FALSE(base::PathService::Get(base::DIR_EXE, nullptr));
}

// Gives each test a folder and a program of its own and removes them afterwards. The process id in
// both names keeps test runs going on side by side apart.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program with a name no other process has, so ending processes by name touches only ours.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("kitproc" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    name_ = "KitSleeper" + std::to_string(getpid());
    prog_ = (dir_ / name_).string();
    std::filesystem::copy_file("/bin/sleep", prog_, std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string name_, prog_;
};

TEST_F(Processes, LaunchFindAndEndByName) {
  base::ProcessHandle a = 0, b = 0;
  // Thirty seconds outlast the checks, yet the sleeper ends by itself if the test stops early.
  ASSERT_TRUE(base::LaunchProcess(std::vector<std::string>{prog_, "30"}, base::LaunchOptions(), &a));
  // The program name as the system's callers give it, with ".exe".
  ASSERT_TRUE(base::LaunchProcess(std::vector<std::string>{prog_ + ".exe", "30"}, base::LaunchOptions(), &b));
  // Upper case and with a suffix the file does not have: the match ignores both, so the two
  // launches count as one program.
  std::u16string exe_name = base::UTF8ToUTF16(name_ + ".EXE");
  EXPECT_EQ(base::GetProcessCount(exe_name), 2);
  base::NamedProcessIterator it(exe_name);
  const base::ProcessEntry* e = it.NextProcessEntry();
  ASSERT_NE(e, nullptr);
  // This process is the direct parent, so no shell or helper stands in between.
  EXPECT_EQ(e->parent_pid, base::GetCurrentProcId());
  EXPECT_TRUE(base::KillProcesses(exe_name, 0, base::TimeDelta::FromSeconds(60)));
  EXPECT_EQ(base::GetProcessCount(exe_name), 0);
  EXPECT_FALSE(base::WaitForExitCodeWithTimeout(a, nullptr, base::TimeDelta()));  // already reaped
  // An empty name matches no process, rather than all of them.
  EXPECT_EQ(base::GetProcessCount(u""), 0);
}

TEST_F(Processes, ExitCodesAndFailures) {
  base::ProcessHandle h = 0;
  base::CommandLine cl(FilePath(u"/bin/sh"));
  cl.AppendArg("-c");
  // One argument with a space in it. Were it split, the shell would run a bare "exit" and the code
  // would be 0, not 3.
  cl.AppendArg("exit 3");
  ASSERT_TRUE(base::LaunchProcess(cl, base::LaunchOptions(), &h));
  int code = -1;
  EXPECT_TRUE(base::WaitForExitCode(h, &code));
  EXPECT_EQ(code, 3);

  base::ProcessHandle k = 0;
  ASSERT_TRUE(base::LaunchProcess(std::vector<std::string>{prog_, "30"}, base::LaunchOptions(), &k));
  // The count right after must be 0 with no pause between, so with true the process has to be gone
  // when the call returns.
  EXPECT_TRUE(base::KillProcess(k, 0, true));
  EXPECT_EQ(base::GetProcessCount(base::UTF8ToUTF16(name_)), 0);

  // A program that does not exist is reported by the launch itself, not later by an exit code.
  EXPECT_FALSE(base::LaunchProcess(std::vector<std::string>{"/no/such/program"}, base::LaunchOptions(), &h));
  EXPECT_FALSE(base::LaunchProcess(std::vector<std::string>{}, base::LaunchOptions(), &h));
  // To the system's kill call, process 0 means the caller's whole process group, so it has to be
  // refused here.
  EXPECT_FALSE(base::KillProcess(0, 0, false));
  // An argument with shell syntax reaches the program as it is.
  base::LaunchOptions wait;
  // The launch returns after the program has ended, so the file can be looked for at once, and no
  // handle is needed.
  wait.wait = true;
  std::string marker = (dir_ / "m").string();
  EXPECT_TRUE(base::LaunchProcess(std::vector<std::string>{"/bin/touch", marker + "; echo x"}, wait, nullptr));
  // A shell would have cut the name at the semicolon and made a file named just "m".
  EXPECT_TRUE(std::filesystem::exists(marker + "; echo x"));
}

}  // namespace
