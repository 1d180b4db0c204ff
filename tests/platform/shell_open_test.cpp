/*
 * Checks how the Win32 shell calls behave on a desktop where opening means starting a helper
 * program. The fixture swaps the real launcher for a recorder, so a test calls the API, then
 * compares both the returned code and the argument vectors that would have been run. An empty
 * record matters as much as a full one: it shows that a refusal came before any launch. The plain
 * tests at the end need no recorder, as they cover command line splitting, file checks and icons.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "kernel_test_util.h"
#include "test_support/test_environment.h"

namespace fs = std::filesystem;

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures the fixture, so TearDown has to unset it before the fixture is
    // destroyed. It reads answer_ on each run, which lets a test switch from success to failure
    // midway.
    velm::SetShellRunnerForTesting([this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return answer_;
    });
  }
  void TearDown() override { velm::SetShellRunnerForTesting(nullptr); }
  // ShellExecuteW returns an integer dressed as a handle: above 32 is success, 32 or less is an
  // error code.
  static INT_PTR Code(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

  std::vector<std::vector<std::string>> runs_;
  bool answer_ = true;
  KernelTempDir tmp_;
};

TEST_F(ShellTest, OpensWebAndMailAddressesWithAnArgumentVector) {
  const char16_t* urls[] = {u"http://example.org/a b;$(x)", u"HTTPS://example.org/?q=1&r=2", u"mailto:a@b.c"};
  for (const char16_t* url : urls) {
    EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", url, nullptr, nullptr, SW_SHOWNORMAL)), 32);
  }
  // Fatal on a mismatch, because the checks below index into runs_.
  ASSERT_EQ(runs_.size(), 3u);
  // The address is one argument, exactly as given: no shell ever sees it.
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"xdg-open", "http://example.org/a b;$(x)"}));
  EXPECT_EQ(runs_[1][1], "HTTPS://example.org/?q=1&r=2");
  // No verb means open.
  EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, u"https://x.org", nullptr, nullptr, SW_SHOW)), 32);
  // A desktop without an opener is an error, not a success.
  answer_ = false;
  EXPECT_LE(Code(ShellExecuteW(nullptr, u"open", u"https://x.org", nullptr, nullptr, SW_SHOW)), 32);
}

TEST_F(ShellTest, RefusesOtherSchemesRelativeMissingAndRunnableTargets) {
  std::string file = tmp_.File("book.txt");
  KernelTempDir::Write(file, "text");
  std::string script = tmp_.File("run.sh");
  KernelTempDir::Write(script, "#!/bin/sh\n");
  // The execute bit is what sets this file apart from book.txt, which is accepted further down.
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  KernelTempDir::Write(tmp_.File("x.desktop"), "[Desktop Entry]\n");

  struct Case {
    const char16_t* verb;
    std::u16string file;
    const char16_t* params;
  };
  const Case refused[] = {
      {u"open", u"file:///etc/passwd", nullptr},
      {u"open", u"javascript:alert(1)", nullptr},
      {u"open", u"ftp://example.org", nullptr},
      {u"open", u"http:", nullptr},
      {u"open", u"http://a\nb", nullptr},
      {u"open", u"book.txt", nullptr},
      {u"open", u"./book.txt", nullptr},
      {u"open", velm::Utf8ToUtf16(tmp_.File("missing.txt")), nullptr},
      {u"open", velm::Utf8ToUtf16(script), nullptr},
      {u"open", tmp_.WFile("x.desktop"), nullptr},
      {u"open", velm::Utf8ToUtf16(file), u"--flag"},
      {u"runas", velm::Utf8ToUtf16(file), nullptr},
      {u"edit", u"https://example.org", nullptr},
      {u"open", u"", nullptr},
  };
  for (const Case& c : refused) {
    EXPECT_LE(Code(ShellExecuteW(nullptr, c.verb, c.file.c_str(), c.params, nullptr, SW_SHOW)), 32)
        << velm::Utf16ToUtf8(c.file);
  }
  // answer_ is still true here, so none of the refusals above can be a failed launch in disguise.
  EXPECT_TRUE(runs_.empty());

  // Existing files and folders open.
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", velm::Utf8ToUtf16(file).c_str(), nullptr, nullptr, SW_SHOW)), 32);
  // Empty parameters count as none, unlike the "--flag" row above.
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", velm::Utf8ToUtf16(tmp_.path()).c_str(), u"", nullptr, SW_SHOW)), 32);
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"xdg-open", file}));
}

TEST_F(ShellTest, ShowInFolderAsksTheFileManagerThenOpensTheFolder) {
  std::string file = tmp_.File("a,b c.txt");
  KernelTempDir::Write(file, "x");
  PIDLIST_ABSOLUTE pidl = ILCreateFromPathW(velm::Utf8ToUtf16(file).c_str());
  ASSERT_NE(pidl, nullptr);
  answer_ = false;  // no file manager service: the folder opens instead
  // Both attempts are answered with failure, so the call reports E_FAIL although the fallback was
  // tried.
  EXPECT_EQ(SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0), E_FAIL);
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0][0], "dbus-send");
  // One item, percent-encoded, so a comma cannot split it into two.
  const std::string& item = runs_[0][runs_[0].size() - 2];
  // rfind with position 0 matches only at the start, making this a prefix test.
  EXPECT_EQ(item.rfind("array:string:file:///", 0), 0u);
  EXPECT_EQ(item.find(','), std::string::npos);
  EXPECT_EQ(runs_[1], (std::vector<std::string>{"xdg-open", tmp_.path()}));
  ILFree(pidl);
  EXPECT_EQ(ILCreateFromPathW(u"relative"), nullptr);
}

TEST(ShellArgs, CommandLineToArgvSplitsAsTheSystemDoes) {
  int n = 0;
  // Unescaped, the tail reads "/tmp/a b\\" x\"y. Two backslashes before a quote yield one
  // backslash and the quote closes the argument; a single backslash before a quote yields a
  // literal quote, hence x"y.
  LPWSTR* argv = CommandLineToArgvW(u"\"C:/Program Files/UninstallTavo.exe\" \"/tmp/a b\\\\\" x\\\"y", &n);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::u16string(argv[0]), u"C:/Program Files/UninstallTavo.exe");
  EXPECT_EQ(std::u16string(argv[1]), u"/tmp/a b\\");
  EXPECT_EQ(std::u16string(argv[2]), u"x\"y");
  EXPECT_EQ(argv[3], nullptr);
  // One LocalFree releases the whole vector, and null means it succeeded.
  EXPECT_EQ(LocalFree(argv), nullptr);

  // The quoting the kit builds comes back unchanged.
  base::CommandLine cl(base::FilePath(u"/tmp/UninstallTavoTemp.exe"));
  // Spaces, inner quotes and a trailing backslash each need escaping; the last would otherwise
  // swallow the closing quote.
  cl.AppendArgNative(u"/opt/Tavo Reader/\"odd\"\\");
  argv = CommandLineToArgvW(cl.GetCommandLineString().c_str(), &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::u16string(argv[1]), u"/opt/Tavo Reader/\"odd\"\\");
  LocalFree(argv);
}

TEST(ShellFiles, PathFileExistsAndGenericIcons) {
  KernelTempDir tmp;
  KernelTempDir::Write(tmp.File("f"), "");
  EXPECT_TRUE(PathFileExistsW(tmp.WFile("f").c_str()));
  EXPECT_TRUE(PathFileExistsW(velm::Utf8ToUtf16(tmp.path()).c_str()));
  EXPECT_FALSE(PathFileExistsW(tmp.WFile("g").c_str()));
  EXPECT_FALSE(PathFileExistsW(nullptr));

  SHFILEINFOW info;
  // No foo.txt is created: with SHGFI_USEFILEATTRIBUTES the name and attributes are enough.
  ASSERT_EQ(SHGetFileInfoW(u"foo.txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                           SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES),
            1u);
  ASSERT_NE(info.hIcon, nullptr);
  ICONINFO ii = {};
  ASSERT_TRUE(GetIconInfo(info.hIcon, &ii));
  BITMAP bm = {};
  ASSERT_TRUE(GetObjectW(ii.hbmColor, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 16);
  // GetIconInfo hands out bitmaps the caller owns, so they are deleted apart from the icon.
  DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  EXPECT_TRUE(DestroyIcon(info.hIcon));
  // Without SHGFI_USEFILEATTRIBUTES the file must exist.
  EXPECT_EQ(SHGetFileInfoW(tmp.WFile("g").c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON), 0u);
  // info still held the destroyed icon's handle before the failing call, so null proves that the
  // call cleared it.
  EXPECT_EQ(info.hIcon, nullptr);
}

}  // namespace
