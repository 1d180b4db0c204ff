// The second stage on fake installations: what it deletes, what it refuses, and its own copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/utf_string_conversions.h"
#include "uninstall/uninstall_test_util.h"

namespace uninstall {
namespace {

using namespace uninstall::test;

const std::u16string kDeleted = u"Ok! Uninstalled successfully!";
const std::u16string kFailed =
    u"An exception occurred while deleting the directory.\t\t\t\tYou can choose to delete the directory manually.";

class SecondStage : public ::testing::Test {
 protected:
  void SetUp() override { inputs_ = root_.InputsFor(root_.path() / "not a copy" / "UninstallTavoTemp"); }

  // Runs the stage on the folder and answers the one box it showed.
  std::u16string Run(const std::u16string& folder, Outcome expected) {
    ScriptedBoxes boxes;
    EXPECT_EQ(RunSecondStage(inputs_, folder), expected);
    EXPECT_EQ(boxes.shown.size(), 1u);
    if (boxes.shown.empty()) return std::u16string();
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    EXPECT_EQ(boxes.shown[0].caption, u"TavoReader https://tavoreader.example.org");
    EXPECT_EQ(boxes.shown[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    return boxes.shown[0].text;
  }

  TempRoot root_;
  Inputs inputs_;
};

TEST_F(SecondStage, DeletesTheInstallationWithItsSubfoldersButNotWhatItsLinksPointTo) {
  fs::path install = root_.path() / "Tavo Reader";
  MakeInstallation(install);
  fs::create_directories(root_.path() / "outside");
  WriteFile(root_.path() / "outside" / "keep.txt", "mine");
  fs::create_directory_symlink(root_.path() / "outside", install / "skin" / "linked folder");
  fs::create_symlink(root_.path() / "outside" / "keep.txt", install / "linked file");
  // A first stage still running from the installation is ended; one elsewhere is not.
  FakeProcess first_stage(install / "UninstallTavo");
  FakeProcess unrelated(root_.path() / "other" / "UninstallTavo");

  EXPECT_EQ(Run(U16(install) + u"/", Outcome::kDeleted), kDeleted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  EXPECT_EQ(ReadFile(root_.path() / "outside" / "keep.txt"), "mine");
  EXPECT_EQ(first_stage.EndingSignal(), SIGTERM);
  EXPECT_TRUE(unrelated.Running());
}

TEST_F(SecondStage, RefusesAnythingButAnInstallationAndDeletesNothing) {
  struct Case {
    const char* what;
    // Builds what the stage is pointed at and answers the argument.
    std::function<std::u16string(const fs::path& root)> arrange;
  } cases[] = {
      {"a folder without the programs",
       [](const fs::path& root) {
         fs::create_directories(root / "data" / "sub");
         WriteFile(root / "data" / "TavoReader", "only the reader");
         return U16(root / "data") + u"/";
       }},
      {"a program linked in instead of present",
       [](const fs::path& root) {
         MakeInstallation(root / "real");
         fs::create_directories(root / "half");
         fs::copy_file(root / "real" / "TavoReader", root / "half" / "TavoReader");
         fs::create_symlink(root / "real" / "UninstallTavo", root / "half" / "UninstallTavo");
         return U16(root / "half");
       }},
      {"a link to an installation",
       [](const fs::path& root) {
         MakeInstallation(root / "real");
         fs::create_directory_symlink(root / "real", root / "link");
         return U16(root / "link") + u"/";
       }},
      {"the home folder",
       [](const fs::path& root) {
         MakeInstallation(root / "home");
         setenv("HOME", (root / "home").c_str(), 1);
         return U16(root / "home") + u"/";
       }},
      {"a path of 260 characters",
       [](const fs::path& root) {
         std::string path = root.string() + "/";
         path += std::string(260 - path.size(), 'd');
         MakeInstallation(path);
         return U16(path) + u"/";
       }},
      {"a path that steps back out of a link with \"..\" into an installation",
       [](const fs::path& root) {
         MakeInstallation(root / "real");
         fs::create_directory_symlink(root / "real" / "skin", root / "hop");
         return U16(root / "hop") + u"/..";
       }},
      {"\"..\" below a folder that is gone",
       [](const fs::path& root) {
         MakeInstallation(root / "real");
         return U16(root / "real" / "gone") + u"/..";
       }},
      {"a relative path", [](const fs::path&) { return std::u16string(u"Tavo Reader/"); }},
      {"a file",
       [](const fs::path& root) {
         MakeInstallation(root / "real");
         return U16(root / "real" / "TavoReader");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot root;  // the home case moves HOME; it is put back with this
    std::u16string folder = c.arrange(root.path());
    auto before = Snapshot(root.path());
    EXPECT_EQ(Run(folder, Outcome::kDeleteFailed), kFailed);
    EXPECT_EQ(Snapshot(root.path()), before);
  }
}

TEST_F(SecondStage, DotsInThePathNameTheInstallationItselfWhichIsDeletedWhole) {
  const char16_t* tails[] = {u"/.", u"/./", u"/skin/..", u"/skin/default/../../.", u"/./object_config/../"};
  for (const char16_t* tail : tails) {
    SCOPED_TRACE(base::UTF16ToUTF8(tail));
    fs::path install = root_.path() / "Tavo Reader";
    MakeInstallation(install);
    WriteFile(root_.path() / "beside.txt", "stays");
    EXPECT_EQ(Run(U16(install) + tail, Outcome::kDeleted), kDeleted);
    EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
    EXPECT_EQ(ReadFile(root_.path() / "beside.txt"), "stays");
  }
}

TEST_F(SecondStage, TheLengthLimitIsTwoHundredSixtyCharacters) {
  // The path as given, its trailing '/' counted: one character short of the limit.
  std::string path = root_.path().string() + "/";
  path += std::string(258 - path.size(), 'd');
  ASSERT_EQ(path.size() + 1, 259u);
  MakeInstallation(path);
  EXPECT_EQ(Run(U16(path) + u"/", Outcome::kDeleted), kDeleted);
  EXPECT_FALSE(fs::exists(path));

  // A folder of 259 characters is given as 260 with its slash: refused.
  path.push_back('e');
  MakeInstallation(path);
  EXPECT_EQ(Run(U16(path) + u"/", Outcome::kDeleteFailed), kFailed);
  EXPECT_TRUE(fs::exists(fs::path(path) / "TavoReader"));
}

TEST_F(SecondStage, AFolderNamedByBytesThatAreNotUtf8IsTheOneDeleted) {
  // inst\xff and its look-alike inst\uFFFD (what reading the bad byte as text would give) are
  // both installations; only the named one goes.
  const fs::path install = root_.path() / "inst\xff";
  const fs::path look_alike = root_.path() / "inst\xef\xbf\xbd";
  MakeInstallation(install);
  MakeInstallation(look_alike);
  const auto kept = Snapshot(look_alike);
  EXPECT_EQ(Run(U16(install) + u"/", Outcome::kDeleted), kDeleted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  EXPECT_EQ(Snapshot(look_alike), kept);

  // A wide name that stands for no file name (carried bytes that would read back as U+FFFD) is
  // refused: nothing is aimed at the look-alike.
  MakeInstallation(install);
  const auto before = Snapshot(root_.path());
  EXPECT_EQ(Run(U16(root_.path()) + u"/inst\xDCEF\xDCBF\xDCBD/", Outcome::kDeleteFailed), kFailed);
  EXPECT_EQ(Snapshot(root_.path()), before);
}

TEST_F(SecondStage, AParentExchangedForALinkMeanwhileNeverTurnsTheDeletionElsewhere) {
  // Someone who may write two levels up exchanges the installation's parent for a link to another
  // folder and back (atomically, so the path always names something), again and again, while the
  // stage checks and deletes. Whatever the timing, nothing outside the installation goes.
  const fs::path parent = root_.path() / "programs" / "tavo";
  const fs::path link = root_.path() / "programs" / "tavo.link";
  const fs::path victim = root_.path() / "victim";
  MakeInstallation(victim / "Tavo Reader");
  WriteFile(victim / "Tavo Reader" / "precious.txt", "mine");
  fs::create_directories(parent);
  fs::create_directory_symlink(victim, link);
  const auto victim_before = Snapshot(victim);
  int deleted = 0;
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    MakeInstallation(parent / "Tavo Reader");
    std::atomic<bool> stop{false};
    std::thread exchange([&] {
      auto swap = [&] { return renameat2(AT_FDCWD, parent.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0; };
      while (!stop) {
        if (!swap()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (!swap()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    Outcome outcome;
    {
      ScriptedBoxes boxes;
      outcome = RunSecondStage(inputs_, U16(parent / "Tavo Reader") + u"/");
    }
    stop = true;
    exchange.join();
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(parent))) << "the exchange did not finish";
    ASSERT_TRUE(Snapshot(victim) == victim_before) << "the folder behind the link was touched";
    // Either the installation went whole, or the stage refused (it met the link) and left it whole.
    if (outcome == Outcome::kDeleted) {
      ++deleted;
      EXPECT_FALSE(fs::exists(fs::symlink_status(parent / "Tavo Reader")));
    } else {
      EXPECT_TRUE(fs::exists(parent / "Tavo Reader" / "TavoReader"));
    }
    std::error_code ec;
    fs::remove_all(parent / "Tavo Reader", ec);
  }
  EXPECT_GT(deleted, 0);
}

TEST_F(SecondStage, AFolderThatIsAlreadyGoneCountsAsDeleted) {
  EXPECT_EQ(Run(U16(root_.path() / "Tavo Reader") + u"/", Outcome::kDeleted), kDeleted);
}

TEST_F(SecondStage, TheCopyRemovesItsOwnFolderAndNothingElse) {
  MakeInstallation(root_.path() / "install");
  // A copy as the first stage makes it: its own 0700 folder under the temporary folder.
  std::string made = (root_.temp() / "UninstallTavo-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  fs::path copy_folder = made;
  fs::copy_file(VELM_FAKE_PROGRAM, copy_folder / "UninstallTavoTemp");
  WriteFile(copy_folder / "libVelmPlatform.so", "library");
  WriteFile(copy_folder / "debug.log", "a line");
  inputs_ = root_.InputsFor(copy_folder / "UninstallTavoTemp");
  EXPECT_EQ(Run(U16(root_.path() / "install"), Outcome::kDeleted), kDeleted);
  EXPECT_FALSE(fs::exists(copy_folder));

  // Folders that are not such a copy stay as they are, even after a failed deletion.
  struct Case {
    const char* what;
    fs::path own_path;
    std::function<void(const fs::path& folder)> arrange;
  } cases[] = {
      {"open to others", root_.temp() / "UninstallTavo-open12" / "UninstallTavoTemp",
       [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read); }},
      {"outside the temporary folder", root_.path() / "UninstallTavo-away12" / "UninstallTavoTemp",
       [](const fs::path&) {}},
      {"another name", root_.temp() / "Tavo-abcdef" / "UninstallTavoTemp", [](const fs::path&) {}},
      {"the uninstaller itself", root_.temp() / "UninstallTavo-itself" / "UninstallTavo", [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = c.own_path.parent_path();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::copy_file(VELM_FAKE_PROGRAM, c.own_path);
    WriteFile(folder / "libVelmPlatform.so", "library");
    c.arrange(folder);
    auto before = Snapshot(folder);
    inputs_ = root_.InputsFor(c.own_path);
    EXPECT_EQ(Run(u"nothing here", Outcome::kDeleteFailed), kFailed);
    EXPECT_EQ(Snapshot(folder), before);
  }
}

}  // namespace
}  // namespace uninstall
