// Which stage a command line asks for, and the command line the first stage hands to the copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/utf_string_conversions.h"
#include "uninstall_tavo.h"
#include "win32.h"

namespace uninstall {
namespace {

// Splits a line with CommandLineToArgvW, as a check independent of FolderArgument. A null result
// gives an empty list, and the strings are copied out before the array is freed.
std::vector<std::u16string> Split(const std::u16string& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::u16string> out;
  for (int i = 0; argv && i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

TEST(UninstallCommandLine, NoArgumentOrAnEmptyOneRunsTheFirstStageElseOnlyTheFirstArgumentCounts) {
  struct Case {
    std::u16string line;
    // No value means that the first stage should run. An empty first argument counts as none even
    // when a folder follows it, so the second argument is never taken in its place.
    std::optional<std::u16string> folder;
  } cases[] = {
      {u"UninstallTavo", std::nullopt},
      {u"\"/opt/Tavo Reader/UninstallTavo\"", std::nullopt},
      {u"UninstallTavo   ", std::nullopt},
      {u"UninstallTavo \"\"", std::nullopt},
      {u"UninstallTavo \"\" /opt/tavo/", std::nullopt},
      {u"UninstallTavo /opt/tavo/", u"/opt/tavo/"},
      {u"UninstallTavoTemp \"/opt/my tavo/\" second third", u"/opt/my tavo/"},
      {u"UninstallTavoTemp \"/opt/my tavo\\\\\" \"/else/\"", u"/opt/my tavo\\"},
      {u"UninstallTavoTemp /opt/a\\\"b/ /else/", u"/opt/a\"b/"},
  };
  // In the escaped cases, two backslashes before a quote stand for one backslash and the quote
  // closes the argument, so the folder ends in a single backslash. One backslash before a quote
  // makes the quote part of the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(base::UTF16ToUTF8(c.line));
    EXPECT_EQ(FolderArgument(c.line), c.folder);
  }
}

TEST(UninstallCommandLine, BuiltLineQuotesWhatNeedsItAndDoublesBackslashesBeforeAQuoteOrTheEnd) {
  struct Case {
    // The expected lines show when quotes appear: for a blank, a quote, a backslash or an empty
    // folder. A backslash in mid-name brings quotes but is not doubled. Two backslashes before a
    // quote become five, the pair doubled plus one for the quote itself. The empty folder must
    // become a pair of quotes, or the argument would vanish.
    std::u16string program, folder, line;
  } cases[] = {
      {u"/tmp/UninstallTavo-Ab3dE9/UninstallTavoTemp", u"/opt/tavo/",
       u"/tmp/UninstallTavo-Ab3dE9/UninstallTavoTemp /opt/tavo/"},
      // A folder with a blank and a trailing backslash: in quotes, that backslash doubled.
      {u"/tmp/my temp/UninstallTavoTemp", u"/opt/my tavo\\",
       u"\"/tmp/my temp/UninstallTavoTemp\" \"/opt/my tavo\\\\\""},
      {u"/tmp/x/UninstallTavoTemp", u"/opt/a\\b/", u"/tmp/x/UninstallTavoTemp \"/opt/a\\b/\""},
      {u"/tmp/x/UninstallTavoTemp", u"/opt/a\"b/", u"/tmp/x/UninstallTavoTemp \"/opt/a\\\"b/\""},
      {u"/tmp/x/UninstallTavoTemp", u"/opt/a\\\\\"b", u"/tmp/x/UninstallTavoTemp \"/opt/a\\\\\\\\\\\"b\""},
      {u"/tmp/x/UninstallTavoTemp", u"", u"/tmp/x/UninstallTavoTemp \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::UTF16ToUTF8(c.folder));
    EXPECT_EQ(BuildCommandLine(c.program, c.folder), c.line);
  }
}

// Checks building and splitting against each other, so a quoting rule that only one side follows
// shows up as a changed program or folder.
TEST(UninstallCommandLine, SplittingTheBuiltLineGivesBackProgramAndFolder) {
  const std::u16string programs[] = {
      u"/tmp/UninstallTavo-Ab3dE9/UninstallTavoTemp",
      u"/tmp/my temp/UninstallTavo-Ab3dE9/UninstallTavoTemp",
      u"/tmp/back\\slash/UninstallTavo-Ab3dE9/UninstallTavoTemp",
  };
  // These hold what is hard to quote: blanks, a tab, inner and outer quotes, backslashes before a
  // quote and at the end, and letters outside ASCII. The programs hold no quotes.
  const std::u16string folders[] = {
      u"/opt/tavo/",      u"/opt/my tavo/", u"/opt/back\\slash/", u"/opt/quo\"te/",  u"/opt/my tavo\\",
      u"/opt/x\\\\\"y\\\\", u"/opt/tab\there/", u"\"/opt/quoted\"",  u"/opt/中文 书/", u"/opt/\"\"/",
  };
  for (const auto& program : programs) {
    for (const auto& folder : folders) {
      SCOPED_TRACE(base::UTF16ToUTF8(program) + " | " + base::UTF16ToUTF8(folder));
      std::u16string line = BuildCommandLine(program, folder);
      // The whole list is compared, so a folder broken in two at a blank fails here even if its
      // first part looks right.
      EXPECT_EQ(Split(line), (std::vector<std::u16string>{program, folder}));
      EXPECT_EQ(FolderArgument(line), folder);
    }
  }
}

TEST(UninstallCommandLine, FolderIsThePathUpToItsLastSlash) {
  // The slash is kept, so a file name can be appended directly. Without a slash the folder is
  // empty, not the current directory.
  EXPECT_EQ(FolderOf(u"/opt/my tavo/UninstallTavo"), u"/opt/my tavo/");
  EXPECT_EQ(FolderOf(u"/UninstallTavo"), u"/");
  EXPECT_EQ(FolderOf(u"UninstallTavo"), u"");
  EXPECT_EQ(FolderOf(u""), u"");
  // The link names the running test program, which gives the expected path without using the
  // functions under test. For "/b/t" the last slash is at 2, so the first 3 characters, "/b/", are
  // the folder.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(GetOwnPath(), base::UTF8ToUTF16(exe));
  EXPECT_EQ(GetExeFolder(), base::UTF8ToUTF16(exe.substr(0, exe.rfind('/') + 1)));
}

}  // namespace
}  // namespace uninstall
