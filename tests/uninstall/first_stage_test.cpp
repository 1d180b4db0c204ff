// The first stage on fake installations: the mutex, the question, ending the reader, the private
// copy and its start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "uninstall/uninstall_test_util.h"

namespace uninstall {
namespace {

using namespace uninstall::test;

// Runs the first stage inside the test process on a throwaway installation and judges it by four
// things: the outcome, the boxes shown, the signals that ended the fake processes and the files on
// disk. Each test starts its processes, queues answers in ScriptedBoxes and only then calls
// RunFirstStage. "Nothing changed" means that snapshots from before and after the call are equal,
// so arrangements must come before the first one. The started copy reports back through the file
// named by VELM_FAKE_RECORD, which must be set before the stage runs so that the copy inherits it.
class FirstStage : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = root_.path() / "Tavo Reader";
    MakeInstallation(install_);
    inputs_ = root_.InputsFor(install_ / "UninstallTavo");
    // Kept short because a reader that ignores SIGTERM makes the stage wait this long before it
    // kills.
    inputs_.grace = base::TimeDelta::FromMilliseconds(300);
  }
  // Everything the test made, with the temporary folder's contents.
  std::map<std::string, std::string> Everything() { return Snapshot(root_.path()); }

  TempRoot root_;
  fs::path install_;
  Inputs inputs_;
};

// Checks with EXPECT so that one run reports every field that differs. Callers assert the number
// of boxes first, since indexing an empty list would be undefined.
void ExpectBox(const velm::MessageBoxRequest& box, const std::u16string& text, UINT style) {
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, u"TavoReader https://tavoreader.example.org");
  EXPECT_EQ(box.type, style);
}

TEST_F(FirstStage, SecondInstanceExitsSilentlyWhileTheFirstHoldsTheMutex) {
  FakeProcess reader(install_ / "TavoReader");
  HANDLE first = CreateMutexW(nullptr, TRUE, kMutexName);
  ASSERT_NE(first, nullptr);
  // Taken after the reader has started, so files added for it are in both snapshots.
  auto before = Everything();
  {
    // Yes is queued although no box is expected: a stage that missed the mutex would go on to end
    // the reader and make a copy, and the checks below would notice.
    ScriptedBoxes boxes({IDYES});
    EXPECT_EQ(RunFirstStage(inputs_), Outcome::kSecondInstance);
    EXPECT_TRUE(boxes.shown.empty());
  }
  EXPECT_TRUE(reader.Running());
  EXPECT_EQ(Everything(), before);

  // Once the first is gone, the next one asks.
  CloseHandle(first);
  ScriptedBoxes boxes({IDNO});
  EXPECT_EQ(RunFirstStage(inputs_), Outcome::kDeclined);
  ASSERT_EQ(boxes.shown.size(), 1u);
  ExpectBox(boxes.shown[0], u"Hallo ! Want to Uninstall TavoReader?", MB_YESNO | MB_ICONQUESTION);
}

TEST_F(FirstStage, AnythingButYesChangesNothing) {
  // "No", and no answer at all (no display and no provider).
  for (int answer : {IDNO, 0}) {
    SCOPED_TRACE(answer);
    FakeProcess reader(install_ / "TavoReader");
    auto before = Everything();
    ScriptedBoxes boxes({answer});
    EXPECT_EQ(RunFirstStage(inputs_), Outcome::kDeclined);
    // Exactly one box: declining must not be followed by a failure message.
    ASSERT_EQ(boxes.shown.size(), 1u);
    ExpectBox(boxes.shown[0], kConfirmText, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(reader.Running());
    EXPECT_EQ(Everything(), before);
  }
}

TEST_F(FirstStage, YesEndsTheReaderOfThisInstallationAndStartsAPrivateCopyWithTheFolder) {
  // Names alone must not decide who is ended. The two readers under install_ and the old copy in a
  // private folder under the temporary folder have to go, while the same program names elsewhere
  // have to survive.
  FakeProcess reader(install_ / "TavoReader");
  FakeProcess stubborn_reader(install_ / "bin" / "TavoReader", /*ignore_term=*/true);
  FakeProcess other_reader(root_.path() / "other install" / "TavoReader");
  FakeProcess old_copy(root_.temp() / "UninstallTavo-old123" / "UninstallTavoTemp");
  FakeProcess other_copy(root_.path() / "elsewhere" / "UninstallTavoTemp");
  // What a fixed name in the shared folder could hold: another user's file, or a link to one.
  WriteFile(root_.temp() / "UninstallTavoTemp", "someone else's file");
  fs::create_directories(root_.path() / "victim");
  WriteFile(root_.path() / "victim" / "data", "precious");
  fs::create_symlink(root_.path() / "victim" / "data", root_.temp() / "UninstallTavoTemp.exe");
  // Covers only the installation, because a successful run adds the copy's folder and the record
  // elsewhere under the root.
  auto installation = Snapshot(install_);
  setenv("VELM_FAKE_RECORD", (root_.path() / "record").c_str(), 1);

  ScriptedBoxes boxes({IDYES});
  EXPECT_EQ(RunFirstStage(inputs_), Outcome::kCopyStarted);
  ASSERT_EQ(boxes.shown.size(), 1u);
  ExpectBox(boxes.shown[0], kConfirmText, MB_YESNO | MB_ICONQUESTION);

  // Asked to end first; killed when it would not.
  EXPECT_EQ(reader.EndingSignal(), SIGTERM);
  EXPECT_EQ(stubborn_reader.EndingSignal(), SIGKILL);
  EXPECT_EQ(old_copy.EndingSignal(), SIGTERM);
  EXPECT_TRUE(other_reader.Running());
  EXPECT_TRUE(other_copy.Running());

  // The copy ran from a fresh folder of its own with the installation folder as its argument.
  ASSERT_TRUE(WaitForFile(root_.path() / "record"));
  std::string record = ReadFile(root_.path() / "record");
  std::string exe = record.substr(0, record.find('\n'));
  // The record holds the path, a newline, then one line per argument. Skipping size + 1 characters
  // passes that newline, and comparing the whole rest also proves there was just one argument.
  EXPECT_EQ(record.substr(exe.size() + 1), install_.string() + "/\n");
  fs::path folder = fs::path(exe).parent_path();
  EXPECT_EQ(fs::path(exe).filename(), "UninstallTavoTemp");
  EXPECT_EQ(folder.parent_path(), root_.temp());
  EXPECT_EQ(folder.filename().string().rfind("UninstallTavo-", 0), 0u);
  // The prefix "UninstallTavo-" has 14 characters, which leaves 6 for the part that makes the
  // folder unique.
  EXPECT_EQ(folder.filename().string().size(), 20u);
  struct stat st;
  // lstat does not follow links, so a link standing in for the folder would fail the directory
  // check.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The second stage removes its own folder only if it is closed to others, so a looser mode here
  // would leave copies behind.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadFile(exe), ReadFile(install_ / "UninstallTavo"));
  EXPECT_EQ(ReadFile(folder / "libVelmPlatform.so"), "the platform library");

  // Nothing at the old fixed names was deleted, followed or run; the installation is whole.
  EXPECT_EQ(ReadFile(root_.temp() / "UninstallTavoTemp"), "someone else's file");
  EXPECT_EQ(fs::read_symlink(root_.temp() / "UninstallTavoTemp.exe"), root_.path() / "victim" / "data");
  EXPECT_EQ(ReadFile(root_.path() / "victim" / "data"), "precious");
  EXPECT_EQ(Snapshot(install_), installation);
  unsetenv("VELM_FAKE_RECORD");
}

TEST_F(FirstStage, AnInstallationNamedByBytesThatAreNotUtf8ReachesTheCopyUnchanged) {
  // The byte FF never occurs in UTF-8. Reading it as text gives U+FFFD, which is written back as
  // EF BF BD, so a lossy conversion would aim at the second installation instead of failing
  // visibly.
  const fs::path install = root_.path() / "inst\xff";
  MakeInstallation(install);
  MakeInstallation(root_.path() / "inst\xef\xbf\xbd");  // the look-alike
  FakeProcess reader(install / "TavoReader");
  Inputs inputs = root_.InputsFor(install / "UninstallTavo");
  inputs.grace = base::TimeDelta::FromMilliseconds(300);
  setenv("VELM_FAKE_RECORD", (root_.path() / "record").c_str(), 1);
  ScriptedBoxes boxes({IDYES});
  EXPECT_EQ(RunFirstStage(inputs), Outcome::kCopyStarted);
  EXPECT_EQ(reader.EndingSignal(), SIGTERM);
  // The copy got the folder's own bytes as its argument.
  ASSERT_TRUE(WaitForFile(root_.path() / "record"));
  std::string record = ReadFile(root_.path() / "record");
  EXPECT_EQ(record.substr(record.find('\n') + 1), install.string() + "/\n");
  unsetenv("VELM_FAKE_RECORD");
}

TEST_F(FirstStage, FailedCopyShowsTheCopyFailureAndLeavesNothingBehind) {
  // arrange runs after the installation and its inputs are built, so a case can break either the
  // files or the inputs.
  struct Case {
    const char* what;
    std::function<void(const fs::path& install, Inputs& inputs)> arrange;
  } cases[] = {
      {"the library is missing", [](const fs::path& install, Inputs&) { fs::remove(install / "libVelmPlatform.so"); }},
      {"the temporary folder is missing",
       [this](const fs::path&, Inputs& inputs) { inputs.temp_folder = U16(root_.path() / "gone") + u"/"; }},
      {"no temporary folder", [](const fs::path&, Inputs& inputs) { inputs.temp_folder.clear(); }},
      {"the program is missing",
       [](const fs::path& install, Inputs& inputs) { inputs.own_path = U16(install / "Uninstall"); }},
      {"no own path", [](const fs::path&, Inputs& inputs) { inputs.own_path.clear(); }},
  };
  setenv("VELM_FAKE_RECORD", (root_.path() / "record").c_str(), 1);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path install = root_.path() / ("install " + std::to_string(++n));
    MakeInstallation(install);
    Inputs inputs = root_.InputsFor(install / "UninstallTavo");
    c.arrange(install, inputs);
    // Taken after arrange, so what the case itself removed does not count as a change.
    auto before = Everything();
    ScriptedBoxes boxes({IDYES});
    EXPECT_EQ(RunFirstStage(inputs), Outcome::kCopyFailed);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // This text has six tabs and three spaces where the second stage's failure text has four tabs,
    // so the two cannot share one constant.
    ExpectBox(boxes.shown[1],
              u"An exception occurred while deleting the directory.\t\t\t\t\t\t   You can choose to delete the "
              u"directory manually.",
              MB_ICONINFORMATION);
    // Also catches a private folder or a partly copied file left in the temporary folder.
    EXPECT_EQ(Everything(), before);
    EXPECT_FALSE(fs::exists(root_.path() / "record"));
  }
  unsetenv("VELM_FAKE_RECORD");
}

}  // namespace
}  // namespace uninstall
