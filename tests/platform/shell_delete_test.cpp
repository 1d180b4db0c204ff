#include "win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel_test_util.h"

namespace fs = std::filesystem;

namespace {

int Delete(const std::string& path) {
  std::u16string list = velm::Utf8ToUtf16(path);
  list.push_back(0);  // the list ends with an empty entry
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  int r = SHFileOperationW(&op);
  EXPECT_FALSE(op.fAnyOperationsAborted);
  return r;
}

// HOME points into a temporary folder for the test, so the refusals are tried on stand-ins.
class ShellDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    old_home_ = home ? home : "";
    had_home_ = home != nullptr;
    fs::create_directories(tmp_.File("home/user"));
    setenv("HOME", tmp_.File("home/user").c_str(), 1);
  }
  void TearDown() override {
    if (had_home_) setenv("HOME", old_home_.c_str(), 1);
    else unsetenv("HOME");
  }
  KernelTempDir tmp_;
  std::string old_home_;
  bool had_home_ = false;
};

TEST_F(ShellDelete, DeletesAFolderTreeWithoutFollowingLinks) {
  std::string root = tmp_.File("install");
  fs::create_directories(root + "/a/b");
  KernelTempDir::Write(root + "/a/b/f.txt", "x");
  KernelTempDir::Write(root + "/top.txt", "y");
  // A link inside the tree to a folder outside it: the link goes, its target stays.
  std::string outside = tmp_.File("keep");
  fs::create_directories(outside);
  KernelTempDir::Write(outside + "/precious.txt", "z");
  fs::create_directory_symlink(outside, root + "/link");

  EXPECT_EQ(Delete(root + "/"), 0);
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside + "/precious.txt"));
  // Already gone: "file not found", which callers count as done.
  EXPECT_EQ(Delete(root), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellDelete, RefusesDangerousTargets) {
  std::string home = tmp_.File("home/user");
  KernelTempDir::Write(home + "/notes.txt", "mine");
  std::string file = tmp_.File("plain.txt");
  KernelTempDir::Write(file, "f");
  std::string link = tmp_.File("homelink");
  fs::create_directory_symlink(home, link);

  const std::string refused[] = {
      home,                        // the home folder
      home + "/",                  // spelled with a separator
      home + "/../user",           // spelled through its parent
      tmp_.File("home"),           // a folder that holds it
      file,                        // not a folder
      link,                        // a link to a folder
      "relative/folder",           // not absolute
  };
  for (const auto& p : refused) EXPECT_NE(Delete(p), 0) << p;
  ASSERT_TRUE(fs::exists(home + "/notes.txt"));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(link));

  // The root is refused before anything is touched.
  EXPECT_EQ(Delete("/"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Delete("/tmp/.."), ERROR_ACCESS_DENIED);

  // Only deletion is offered.
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_COPY;
  std::u16string from = velm::Utf8ToUtf16(home) + u'\0';
  op.pFrom = from.c_str();
  EXPECT_NE(SHFileOperationW(&op), 0);
}

}  // namespace
