#include "win32.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_name_conversions.h"
#include "kernel_test_util.h"
#include "win/kernel_file_util.h"
#include "support/file_lock_holder.h"
#include "support/other_settings_writer.h"
#include "support/thread_asleep.h"
#include "test_support/test_environment.h"
#include "win/profile_writes.h"
#include "win/termination.h"

namespace {

// The held lock is held for the whole call: a writer waiting on it would sleep until it is freed
// (30 s before writers gave up). What a loaded machine adds (faults, the allocator's locks) stays far
// below this.
constexpr std::chrono::milliseconds kNoLockWait{1000};

class KernelIni : public ::testing::Test {
 protected:
  std::u16string Get(const char16_t* app, const char16_t* key, const char16_t* def, DWORD size = 256,
                     DWORD* count = nullptr) {
    std::vector<WCHAR> buf(size + 2, u'#');
    DWORD n = GetPrivateProfileStringW(app, key, def, buf.data(), size, file_.c_str());
    if (count) *count = n;
    return std::u16string(buf.data());
  }
  // The raw list form: names separated and ended by NULs; answers the whole buffer.
  std::u16string List(const char16_t* app, DWORD size, DWORD* count) {
    std::vector<WCHAR> buf(size, u'#');
    *count = GetPrivateProfileStringW(app, nullptr, u"dflt", buf.data(), size, file_.c_str());
    return std::u16string(buf.data(), size);
  }
  void Write(const std::string& text) { KernelTempDir::Write(dir_.File("module.ini"), text); }
  std::string Contents() { return KernelTempDir::Read(dir_.File("module.ini")); }

  KernelTempDir dir_;
  std::u16string file_ = dir_.WFile("module.ini");
};

TEST_F(KernelIni, MissingFileSectionOrKeyGivesTheDefault) {
  DWORD n = 0;
  SetLastError(0);
  EXPECT_EQ(Get(u"DAZEVOZO", u"view", u"def", 256, &n), u"def");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileIntW(u"DAZEVOZO", u"page", 17, file_.c_str()), 17u);

  Write("[DAZEVOZO]\nview=1\n");
  EXPECT_EQ(Get(u"OTHER", u"view", u"x"), u"x");
  EXPECT_EQ(Get(u"DAZEVOZO", u"page", nullptr, 256, &n), u"");
  EXPECT_EQ(n, 0u);
  // The default loses trailing blanks, not leading ones.
  EXPECT_EQ(Get(u"DAZEVOZO", u"page", u"  a b  "), u"  a b");
}

TEST_F(KernelIni, NamesIgnoreCaseAndValuesAreTrimmed) {
  Write("; comment\r\n[Reader]\r\n  Font Size =  12  \r\nname=\"quoted  \"\r\nsingle='x'\r\nhalf=\"x\r\n"
        "empty=\r\n[reader2]\r\nk=other\r\n");
  EXPECT_EQ(Get(u"READER", u"font size", u""), u"12");
  EXPECT_EQ(Get(u"reader", u"NAME", u""), u"quoted  ");
  EXPECT_EQ(Get(u"reader", u"single", u""), u"x");
  EXPECT_EQ(Get(u"reader", u"half", u""), u"\"x");
  EXPECT_EQ(Get(u"reader", u"empty", u"d"), u"");
  EXPECT_EQ(Get(u"reader", u"k", u"none"), u"none");
  EXPECT_EQ(GetPrivateProfileIntW(u"reader", u"FONT SIZE", 0, file_.c_str()), 12u);
  // An empty value reads as the default number.
  EXPECT_EQ(GetPrivateProfileIntW(u"reader", u"empty", 5, file_.c_str()), 5u);
}

TEST_F(KernelIni, IntegerParsing) {
  Write("[n]\na=42abc\nb=abc\nc=-3\nd=0x1F\ne= 7\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"n", u"a", 9, file_.c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileIntW(u"n", u"b", 9, file_.c_str()), 0u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"n", u"c", 9, file_.c_str())), -3);
  EXPECT_EQ(GetPrivateProfileIntW(u"n", u"d", 9, file_.c_str()), 31u);
  EXPECT_EQ(GetPrivateProfileIntW(u"n", u"e", 9, file_.c_str()), 7u);
}

TEST_F(KernelIni, TruncationMatchesWindows) {
  Write("[s]\nkey=abcdefghij\nk2=v\n[t]\n");
  DWORD n = 0;
  EXPECT_EQ(Get(u"s", u"key", u"", 5, &n), u"abcd");
  EXPECT_EQ(n, 4u);  // nSize - 1
  EXPECT_EQ(Get(u"s", u"key", u"", 1, &n), u"");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get(u"s", u"nokey", u"defaultvalue", 4, &n), u"def");
  EXPECT_EQ(n, 3u);

  // Key list of a section: "key\0k2\0\0"; cut short it ends with two NULs and answers nSize - 2.
  EXPECT_EQ(List(u"s", 64, &n).substr(0, 9), std::u16string(u"key\0k2\0\0#", 9));
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(List(u"s", 5, &n), std::u16string(u"key\0\0", 5));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(List(u"s", 8, &n), std::u16string(u"key\0k2\0\0", 8));  // exactly fits
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(List(u"t", 64, &n).substr(0, 2), std::u16string(u"\0\0", 2));
  EXPECT_EQ(n, 0u);

  WCHAR names[64];
  n = GetPrivateProfileSectionNamesW(names, 64, file_.c_str());
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::u16string(names, n + 1), std::u16string(u"s\0t\0\0", 5));
}

TEST_F(KernelIni, WritesCreateUpdateAndDelete) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"DAZEVOZO", u"view", u"1", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"DAZEVOZO", u"page", u"中文", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"ACCOUNT", u"user", u"me", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"dazevozo", u"VIEW", u"2", file_.c_str()));
  EXPECT_EQ(Contents(), "[DAZEVOZO]\nVIEW=2\npage=\xE4\xB8\xAD\xE6\x96\x87\n[ACCOUNT]\nuser=me\n");
  EXPECT_EQ(Get(u"DAZEVOZO", u"page", u""), u"中文");
  struct stat st {};
  ASSERT_EQ(stat(dir_.File("module.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(WritePrivateProfileStringW(u"DAZEVOZO", u"page", nullptr, file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"ACCOUNT", nullptr, nullptr, file_.c_str()));
  EXPECT_EQ(Contents(), "[DAZEVOZO]\nVIEW=2\n");
}

TEST_F(KernelIni, NewKeysGoAfterTheSectionsLastLineAndCommentsStay) {
  Write("; settings\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"z", u"3", file_.c_str()));
  EXPECT_EQ(Contents(), "; settings\r\n[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
}

TEST_F(KernelIni, BadWritesFailWithoutTouchingTheFile) {
  Write("[a]\nx=1\n");
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"1\n[evil]\ny=2", file_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"x", u"1", file_.c_str()));
  EXPECT_EQ(Contents(), "[a]\nx=1\n");

  std::u16string missing_dir = dir_.WFile("no/such/module.ini");
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"1", missing_dir.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A folder where the file should be: reads give the default, writes fail.
  std::u16string folder = velm::Utf8ToUtf16(dir_.path());
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"x", u"d", buf, 8, folder.c_str()), 1u);
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"1", folder.c_str()));
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"x", u"d", nullptr, 8, file_.c_str()), 0u);
}

TEST_F(KernelIni, LinesAWriteDoesNotTouchKeepTheirBytes) {
  // A value saved in a legacy code page (GBK) is not UTF-8; it must survive other writes.
  Write("[a]\ngbk=\xD6\xD0\xCE\xC4\nx=1\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"x", u"2", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"b", u"y", u"3", file_.c_str()));
  EXPECT_EQ(Contents(), "[a]\ngbk=\xD6\xD0\xCE\xC4\nx=2\n[b]\ny=3\n");
}

TEST_F(KernelIni, PathsWithBytesThatAreNotUtf8ReadBackAsTheSameName) {
  // A folder named in GBK ("中文") and one in Latin-1 ("é"), as the system gives them.
  const std::string name = "/home/\xD6\xD0\xCE\xC4/caf\xE9/4.png";
  const std::u16string wide = base::FileNameToWide(name);
  ASSERT_TRUE(WritePrivateProfileStringW(u"PAGE", u"IMAGEPATH", wide.c_str(), file_.c_str()));
  EXPECT_EQ(Contents(), "[PAGE]\nIMAGEPATH=" + name + "\n");
  EXPECT_EQ(Get(u"PAGE", u"IMAGEPATH", u""), wide);
  // Written by hand or by another program: read the same way, and still the same after other writes.
  Write("[PAGE]\nIMAGEPATH=" + name + "\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"PAGE", u"COLOR", u"false", file_.c_str()));
  std::string back;
  ASSERT_TRUE(base::WideToFileName(Get(u"PAGE", u"IMAGEPATH", u""), &back));
  EXPECT_EQ(back, name);
  // Text that stands for no bytes (a lone surrogate of its own) is written as before, not refused.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  ASSERT_TRUE(WritePrivateProfileStringW(u"PAGE", u"NOTE", lone, file_.c_str()));
  EXPECT_EQ(Get(u"PAGE", u"NOTE", u"").size(), 3u);
}

TEST_F(KernelIni, ReadsUtf16AndBomFiles) {
  Write(std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\x2D\x4E\n\0", 18));
  EXPECT_EQ(Get(u"a", u"k", u""), u"中");
  Write("\xEF\xBB\xBF[a]\nk=v\n");
  EXPECT_EQ(Get(u"a", u"k", u""), u"v");
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"k", u"w", file_.c_str()));
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF[a]\nk=w\n");
}

// There is no system profile here: every section of it reads as an empty list.
TEST(KernelProfile, SystemProfileSectionsAreEmpty) {
  WCHAR buf[8] = {u'x', u'x', u'x'};
  EXPECT_EQ(GetProfileSectionW(u"FontSubstitutes", buf, 8), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(GetProfileSectionW(u"FontSubstitutes", nullptr, 0), 0u);
}

// The engine's scroll settings come back as absent keys: the caller's default.
TEST(KernelProfile, WinIniKeysAnswerTheDefault) {
  EXPECT_EQ(GetProfileIntA("windows", "ScrollInset", 11), 11u);
  EXPECT_EQ(static_cast<INT>(GetProfileIntA("windows", "ScrollDelay", -3)), -3);
}

TEST_F(KernelIni, Utf16FilesAreWrittenBackAsUtf16) {
  Write(std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0", 22));
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"n", u"文", file_.c_str()));
  EXPECT_EQ(Contents(), std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0n\0=\0\x87\x65\r\0\n\0", 32));
  EXPECT_EQ(Get(u"a", u"k", u""), u"中");
  EXPECT_EQ(Get(u"a", u"n", u""), u"文");
}

TEST_F(KernelIni, ALineEndingInItsOwnCarriageReturnSurvivesWrites) {
  // Reading drops one CR before each line feed; the line's own CR must not be lost on a write.
  Write("[a]\nk=v\r\r\n\r\r\nx=1\n");
  EXPECT_EQ(Get(u"a", u"k", u""), u"v\r");
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"y", u"2", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"b", u"z", u"3", file_.c_str()));
  EXPECT_EQ(Get(u"a", u"k", u""), u"v\r");
  DWORD n = 0;
  EXPECT_EQ(List(u"a", 32, &n), std::u16string(u"k\0\r\0x\0y\0\0", 9) + std::u16string(23, u'#'));
}

TEST_F(KernelIni, ReadOnlyFilesAreNotWritten) {
  Write("[a]\nx=1\n");
  ASSERT_EQ(chmod(dir_.File("module.ini").c_str(), 0444), 0);
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"2", file_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Contents(), "[a]\nx=1\n");
  struct stat st {};
  ASSERT_EQ(stat(dir_.File("module.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(Get(u"a", u"x", u""), u"1");
}

TEST_F(KernelIni, WritesGoThroughALinkToItsTarget) {
  KernelTempDir::Write(dir_.File("real.ini"), "[a]\nx=1\n");
  ASSERT_EQ(symlink("real.ini", dir_.File("module.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"x", u"2", file_.c_str()));
  struct stat st {};
  ASSERT_EQ(lstat(dir_.File("module.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(KernelTempDir::Read(dir_.File("real.ini")), "[a]\nx=2\n");
  EXPECT_EQ(Get(u"a", u"x", u""), u"2");
}

// The names a folder holds.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A write of the INI file cut off in the middle: a child process writes a value larger than its file
// size limit lets it and the system ends it there, as a write ends when its process is killed.
// Answers the names the file's folder gained.
std::vector<std::string> CutOffWrite(const std::u16string& file, const std::string& folder) {
  const std::set<std::string> before = Names(folder);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit no_core = {0, 0}, small = {16, 16};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &small);
    const std::u16string value(4000, u'v');
    WritePrivateProfileStringW(u"a", u"x", value.c_str(), file.c_str());
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<std::string> gained;
  for (const std::string& name : Names(folder))
    if (!before.count(name)) gained.push_back(name);
  return gained;
}

// A leftover's name: "." + the file's name + ".velm-unfinished-" + 16 lowercase hexadecimal digits.
bool IsLeftoverName(const std::string& name, const std::string& file_name) {
  const std::string prefix = "." + file_name + ".velm-unfinished-";
  if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

void MakeOld(const std::string& path) {
  const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), hour_ago, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// How another program locks a file (tests/support/file_lock_holder.h).
using LockKind = velm_test::FileLockHolder::Kind;

}  // namespace
namespace velm_test {
void PrintTo(FileLockHolder::Kind kind, std::ostream* os) {
  *os << (kind == FileLockHolder::kPosix ? "POSIX lock" : "open file's lock");
}
}  // namespace velm_test
namespace {

// A write cut off by the process being killed leaves its temporary file for good: hidden, of a name
// only these writes make. The next process to use the file removes it; the file keeps what it had.
TEST_F(KernelIni, ACutOffWriteLeavesALeftoverTheNextUseRemoves) {
  Write("[a]\nx=1\n");
  const std::vector<std::string> gained = CutOffWrite(file_, dir_.path());
  // The writers' lock file, which stays, and the write's temporary.
  ASSERT_EQ(gained.size(), 2u);
  EXPECT_EQ(gained[0], ".module.ini.velm-lock");
  EXPECT_TRUE(IsLeftoverName(gained[1], "module.ini")) << gained[1];
  EXPECT_EQ(Contents(), "[a]\nx=1\n");
  MakeOld(dir_.File(gained[0]));
  MakeOld(dir_.File(gained[1]));

  EXPECT_EQ(Get(u"a", u"x", u""), u"1");  // the first use in this process
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{".module.ini.velm-lock", "module.ini"}));
}

// Only such leftovers go: every name a person or another tool gives a file beside the settings stays
// (the form an older version used too, which cannot be told from them), and so does a leftover that
// another process may still be writing (made a moment ago, or locked in either way), one with another
// name too (a hard link), and anything that is not a plain file.
TEST_F(KernelIni, OnlyLeftoversOfThisProgramsWritesGo) {
  Write("[a]\nx=1\n");
  const std::string leftover = ".module.ini.velm-unfinished-";
  ASSERT_EQ(symlink("elsewhere.txt", dir_.File(leftover + "0000000000001111").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File(leftover + "0000000000002222").c_str(), 0700), 0);
  const struct {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {leftover + "0123456789abcdef", true, true},
      {leftover + "ffffffffffffffff", true, true},
      {leftover + "0123456789abcdee", false, false},  // a writer made it a moment ago
      {leftover + "00000000000f1ock", true, false},   // not hexadecimal
      {leftover + "000000000000f10c", true, false},   // a writer holds it (flock)
      {leftover + "00000000000f10cf", true, false},   // another program holds it (lockf)
      {leftover + "000000000000a1a1", true, false},   // a hard link's name
      {"mine.ini", true, false},                      // ... and its other name
      {leftover + "0123456789ABCDEF", true, false},
      {leftover + "0123456789abcde", true, false},
      {leftover + "0123456789abcdef0", true, false},
      {"module.ini.velm-unfinished-0123456789abcdef", true, false},
      {".other.ini.velm-unfinished-0123456789abcdef", true, false},
      {leftover + "0000000000001111", true, false},  // a link
      {leftover + "0000000000002222", true, false},  // a folder
      {"module.ini.Ab3xY9", true, false},            // the older form: the user's as far as anyone can tell
      {"module.ini.zzzzzz", true, false},
      {"module.ini.backup", true, false},
      {"module.ini.README", true, false},
      {"module.ini.201612", true, false},
      {"module.ini.before", true, false},  // sed -i.before
      {"module.ini.tmp-12", true, false},
      {".module.ini.velm-lock", true, false},  // the writers' lock file
      {"elsewhere.txt", true, false},
  };
  for (const auto& c : cases) {
    if (c.name == "mine.ini") {
      ASSERT_EQ(link(dir_.File(leftover + "000000000000a1a1").c_str(), dir_.File(c.name).c_str()), 0);
    } else if (!std::filesystem::exists(std::filesystem::symlink_status(dir_.File(c.name)))) {
      KernelTempDir::Write(dir_.File(c.name), "[a]\nx=half");
    }
    if (c.old) MakeOld(dir_.File(c.name));
  }
  const int writer = open(dir_.File(leftover + "000000000000f10c").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  velm_test::FileLockHolder other(dir_.File(leftover + "00000000000f10cf"), LockKind::kPosix);
  ASSERT_TRUE(other.locked());

  EXPECT_EQ(Get(u"a", u"x", u""), u"1");  // the first use in this process
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir_.File(c.name))), !c.removed) << c.name;
  EXPECT_EQ(KernelTempDir::Read(dir_.File("mine.ini")), "[a]\nx=half");
  close(writer);
}

// A folder this program alone writes replacements into (its page pictures'): the leftovers of cut-off
// writes of any file go at once, only they, and only those no writer may still be writing.
TEST_F(KernelIni, AFoldersLeftoversOfAnyFileGo) {
  const std::string tag = ".velm-unfinished-";
  ASSERT_EQ(symlink("elsewhere.png", dir_.File(".a.png" + tag + "0000000000001111").c_str()), 0);
  const struct {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {".20261217120000srcimage.png" + tag + "0123456789abcdef", true, true},
      {".20261217120000-2srcimage.png" + tag + "ffffffffffffffff", true, true},
      {".x" + tag + "00000000000000aa", true, true},
      {".20261217120001srcimage.png" + tag + "0123456789abcdee", false, false},  // made a moment ago
      {".20261217120002srcimage.png" + tag + "000000000000f10c", true, false},   // a writer holds it
      {".20261217120003srcimage.png" + tag + "00000000000f10cf", true, false},   // another program holds it
      {"20261217120000srcimage.png" + tag + "0123456789abcdef", true, false},    // not hidden
      {"." + tag + "0123456789abcdef", true, false},                             // for no file
      {".a.png" + tag + "0123456789ABCDEF", true, false},
      {".a.png" + tag + "0123456789abcde", true, false},
      {".a.png" + tag + "0123456789abcdef0", true, false},
      {".a.png.velm-unfinished0123456789abcdef", true, false},
      {".a.png" + tag + "0000000000001111", true, false},  // a link
      {"20261217120000srcimage.png", true, false},       // a picture
      {".hidden.png", true, false},
      {"elsewhere.png", true, false},
  };
  for (const auto& c : cases) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir_.File(c.name))))
      KernelTempDir::Write(dir_.File(c.name), "\x89PNG half");
    if (c.old) MakeOld(dir_.File(c.name));
  }
  const int writer = open(dir_.File(cases[4].name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  velm_test::FileLockHolder other(dir_.File(cases[5].name), LockKind::kPosix);
  ASSERT_TRUE(other.locked());

  velm::RemoveStaleReplacementsIn(dir_.path());
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir_.File(c.name))), !c.removed) << c.name;
  close(writer);
}

// Settings kept through a link in a folder of the user's: there only what this program's writes
// left goes; the user's own files beside the target stay.
TEST_F(KernelIni, ThroughALinkOnlyTheProgramsOwnLeftoversGo) {
  KernelTempDir home;
  KernelTempDir::Write(home.File("tavo.ini"), "[a]\nx=1\n");
  ASSERT_EQ(symlink(home.File("tavo.ini").c_str(), dir_.File("module.ini").c_str()), 0);
  const std::vector<std::string> gained = CutOffWrite(file_, home.path());
  // The lock is the target's, beside it, as the writes are.
  ASSERT_EQ(gained.size(), 2u);
  EXPECT_EQ(gained[0], ".tavo.ini.velm-lock");
  EXPECT_TRUE(IsLeftoverName(gained[1], "tavo.ini")) << gained[1];
  MakeOld(home.File(gained[1]));
  const std::set<std::string> users = {"tavo.ini.README", "tavo.ini.backup", "tavo.ini.Ab3xY9", "tavo.ini.201612"};
  for (const std::string& name : users) {
    KernelTempDir::Write(home.File(name), "the user's");
    MakeOld(home.File(name));
  }

  EXPECT_EQ(Get(u"a", u"x", u""), u"1");
  std::set<std::string> expected = users;
  expected.insert("tavo.ini");
  expected.insert(".tavo.ini.velm-lock");
  EXPECT_EQ(Names(home.path()), expected);
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"module.ini"});
  for (const std::string& name : users) EXPECT_EQ(KernelTempDir::Read(home.File(name)), "the user's") << name;
}

// Writers of one file at the same moment, as reader windows changing settings together.
constexpr int kKeysPerWriter = 200;

std::u16string Number(int n) { return velm::Utf8ToUtf16(std::to_string(n)); }

// Writes the writer's keys into [shared]; answers how many writes failed.
int WriteKeys(const std::u16string& file, int writer) {
  int failed = 0;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    const std::u16string key = u"w" + Number(writer) + u"_" + Number(i);
    const std::u16string value = u"v" + Number(writer) + u"." + Number(i);
    if (!WritePrivateProfileStringW(u"shared", key.c_str(), value.c_str(), file.c_str())) ++failed;
  }
  return failed;
}

// The keys of the file as it stands, or -1 when it is not whole: every line is the section or a
// writer's key with its own value, and the last one is ended.
int KeysInWholeFile(const std::string& bytes) {
  if (bytes.empty()) return 0;
  if (bytes.back() != '\n') return -1;
  std::istringstream in(bytes);
  int keys = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == "[shared]") continue;
    int writer = -1, i = -1;
    if (std::sscanf(line.c_str(), "w%d_%d=", &writer, &i) != 2 ||
        line != "w" + std::to_string(writer) + "_" + std::to_string(i) + "=v" + std::to_string(writer) + "." +
                    std::to_string(i))
      return -1;
    ++keys;
  }
  return keys;
}

// The keys of [shared] as the profile functions list them.
int ListedKeys(const std::u16string& file) {
  std::vector<WCHAR> buf(1 << 16);
  const DWORD n = GetPrivateProfileStringW(u"shared", nullptr, u"", buf.data(), DWORD(buf.size()), file.c_str());
  return static_cast<int>(std::count(buf.begin(), buf.begin() + n, u'\0'));
}

// Reads the file, taking no lock, for as long as `writing` says the writers go on: it is whole every
// time, and never holds fewer keys than it did before (a write that lost another's key would show).
void ExpectWholeAndGrowingWhile(const KernelTempDir& dir, const std::function<bool()>& writing) {
  int whole = 0, listed = 0;
  while (writing()) {
    const int now_whole = KeysInWholeFile(KernelTempDir::Read(dir.File("module.ini")));
    ASSERT_GE(now_whole, whole) << "fewer keys than a moment ago (-1: a file not whole)";
    whole = now_whole;
    const int now_listed = ListedKeys(dir.WFile("module.ini"));
    ASSERT_GE(now_listed, listed);
    listed = now_listed;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // leaves the writers the processor
  }
}

// Every key of every writer is in the file with its value, and nothing else.
void ExpectEveryKeyKept(const KernelTempDir& dir, size_t writers) {
  const std::u16string file = dir.WFile("module.ini");
  int missing = 0;
  for (size_t w = 0; w < writers; ++w) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      const std::u16string key = u"w" + Number(int(w)) + u"_" + Number(i);
      WCHAR value[32] = {};
      GetPrivateProfileStringW(u"shared", key.c_str(), u"", value, 32, file.c_str());
      if (std::u16string(value) != u"v" + Number(int(w)) + u"." + Number(i)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << writers * kKeysPerWriter;
  EXPECT_EQ(KeysInWholeFile(KernelTempDir::Read(dir.File("module.ini"))), int(writers * kKeysPerWriter));
}

// Reads the file while the writer processes run (ExpectWholeAndGrowingWhile), then: every one of
// the `want` writers ended with code 0 (else: its writes that failed) and every key is kept.
void ExpectWritersEndWithEveryKey(const KernelTempDir& dir, const std::vector<pid_t>& writers, size_t want) {
  std::vector<int> status(writers.size(), -1);
  // Answers whether a writer still runs.
  auto reap = [&](int options) {
    size_t running = 0;
    for (size_t w = 0; w < writers.size(); ++w) {
      if (status[w] != -1) continue;
      int st = 0;
      const pid_t r = waitpid(writers[w], &st, options);
      if (r == writers[w]) status[w] = st;
      else if (r < 0 && errno != EINTR) status[w] = -2;  // not ours to wait for: a failure below
      else ++running;
    }
    return running > 0;
  };
  ExpectWholeAndGrowingWhile(dir, [&] { return reap(WNOHANG); });
  reap(0);
  for (size_t w = 0; w < writers.size(); ++w)
    EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0)
        << "writer " << w << ": status " << status[w] << " (exit code: writes that failed)";
  ASSERT_EQ(writers.size(), want);
  ExpectEveryKeyKept(dir, writers.size());
}

// A second name writers use: a link to the file from another folder.
void MakeLinks(const KernelTempDir& dir) {
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../module.ini", dir.File("sub/up.ini").c_str()), 0);
}

struct WriterCase {
  const char* what;                // the case's name
  std::vector<std::string> names;  // the name each writer writes by
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.what; }

class KernelIniWriters : public ::testing::TestWithParam<WriterCase> {};

// Each writer a process of its own, all started at once: every write answers success and the file
// keeps all the keys.
TEST_P(KernelIniWriters, ProcessesWritingOneFileAtOnceKeepEveryKey) {
  const WriterCase& c = GetParam();
  KernelTempDir dir;
  MakeLinks(dir);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> writers;
  for (size_t w = 0; w < c.names.size(); ++w) {
    const std::u16string file = dir.WFile(c.names[w]);
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char byte;
      while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(std::min(WriteKeys(file, int(w)), 100));
    }
    EXPECT_GT(pid, 0);
    if (pid > 0) writers.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // they all start

  ExpectWritersEndWithEveryKey(dir, writers, c.names.size());
}

// The same with each writer a thread of this process.
TEST_P(KernelIniWriters, ThreadsWritingOneFileAtOnceKeepEveryKey) {
  const WriterCase& c = GetParam();
  KernelTempDir dir;
  MakeLinks(dir);
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  std::vector<int> failed(c.names.size(), -1);
  std::atomic<size_t> running{c.names.size()};
  std::vector<std::thread> writers;
  for (size_t w = 0; w < c.names.size(); ++w) {
    writers.emplace_back([&, w, file = dir.WFile(c.names[w])] {
      started.wait();
      failed[w] = WriteKeys(file, int(w));
      --running;
    });
  }
  go.set_value();
  ExpectWholeAndGrowingWhile(dir, [&] { return running > 0; });
  for (std::thread& t : writers) t.join();
  for (size_t w = 0; w < c.names.size(); ++w) EXPECT_EQ(failed[w], 0) << "writer " << w;
  ExpectEveryKeyKept(dir, c.names.size());
}

// The same with each writer a process that keeps its changes for its writer thread, as a reader
// window does, and waits for them at its end.
TEST_P(KernelIniWriters, ProcessesKeepingTheirChangesForTheWriterKeepEveryKey) {
  const WriterCase& c = GetParam();
  KernelTempDir dir;
  MakeLinks(dir);
  std::vector<pid_t> writers;
  for (size_t w = 0; w < c.names.size(); ++w) {
    const std::u16string file = dir.WFile(c.names[w]);
    const pid_t pid = fork();
    if (pid == 0) {
      int refused = 0;
      for (int i = 0; i < kKeysPerWriter; ++i) {
        const std::u16string key = u"w" + Number(int(w)) + u"_" + Number(i);
        const std::u16string value = u"v" + Number(int(w)) + u"." + Number(i);
        if (!velm::QueuePrivateProfileStringW(u"shared", key.c_str(), value.c_str(), file.c_str())) ++refused;
      }
      _exit(refused > 0 ? 1 : velm::FlushQueuedProfileWrites() ? 0 : 2);
    }
    EXPECT_GT(pid, 0);
    if (pid > 0) writers.push_back(pid);
  }
  ExpectWritersEndWithEveryKey(dir, writers, c.names.size());
}

INSTANTIATE_TEST_SUITE_P(, KernelIniWriters,
                         ::testing::Values(WriterCase{"BothByTheFilesName", {"module.ini", "module.ini"}},
                                           WriterCase{"OneThroughALink", {"module.ini", "sub/up.ini"}}),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.what); });

// A writer that holds the lock for too long (stopped in the middle of a write; here another
// program holding the lock file) holds the others back for a bounded time only: a write then answers
// failure, saying why, and changes nothing. Readers take no lock and are not held back at all.
TEST_F(KernelIni, AWriteThatCannotTakeTheLockFailsAndLosesNothing) {
  Write("[a]\nx=1\n");
  ASSERT_EQ(symlink("module.ini", dir_.File("link.ini").c_str()), 0);
  struct ShortWait {
    ShortWait() { velm::SetFileReplaceLockWaitForTesting(300); }
    ~ShortWait() { velm::SetFileReplaceLockWaitForTesting(-1); }
  } short_wait;
  KernelTempDir::Write(dir_.File(".module.ini.velm-lock"), "");
  {
    velm_test::FileLockHolder stuck(dir_.File(".module.ini.velm-lock"), LockKind::kPosix);
    ASSERT_TRUE(stuck.locked());
    for (const char* name : {"module.ini", "link.ini"}) {
      SetLastError(0);
      EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"2", dir_.WFile(name).c_str())) << name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << name;
    }
    EXPECT_EQ(Contents(), "[a]\nx=1\n");
    EXPECT_EQ(Get(u"a", u"x", u""), u"1");
  }
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"x", u"2", dir_.WFile("link.ini").c_str()));
  EXPECT_EQ(Contents(), "[a]\nx=2\n");
}

TEST_F(KernelIni, NamedPipesAreNeitherReadNorWaitedFor) {
  ASSERT_EQ(mkfifo(dir_.File("module.ini").c_str(), 0600), 0);
  EXPECT_EQ(Get(u"a", u"x", u"d"), u"d");
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"x", u"1", file_.c_str()));
}

TEST_F(KernelIni, ManySectionsAreListedInLinearTime) {
  // 100,000 sections (some repeated in another case): listing them once took minutes.
  std::string text;
  char name[32];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(name, sizeof name, "[section_%06d]\nk=v\n", i);
    text += name;
  }
  text += "[SECTION_000007]\n[section_099999]\n";
  Write(text);
  std::vector<WCHAR> buf(2000000);
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf.data(), DWORD(buf.size()), file_.c_str());
  size_t names = 0;
  for (DWORD i = 0; i < n; ++i) names += buf[i] == 0;
  EXPECT_EQ(names, 100000u);
  EXPECT_EQ(std::u16string(buf.data()), u"section_000000");
}


// ---- Changes kept for the file's writer thread (velm::QueuePrivateProfileStringW) ----

using std::chrono::milliseconds;
using std::chrono::steady_clock;

BOOL Keep(const std::u16string& file, const char16_t* app, const char16_t* key, const char16_t* value) {
  return velm::QueuePrivateProfileStringW(app, key, value, file.c_str());
}

// What the writers told about files, as the observer hears it.
class WriteReports {
 public:
  WriteReports() {
    velm::SetProfileWriteObserver([this](const std::u16string& file, DWORD error) {
      std::lock_guard<std::mutex> lock(mu_);
      reports_.emplace_back(file, error);
      cv_.notify_all();
    });
  }
  ~WriteReports() { velm::SetProfileWriteObserver(nullptr); }
  // The errors told about the file so far, waiting until there are `count` (at most 10 s).
  std::vector<DWORD> For(const std::u16string& file, size_t count = 0) {
    std::unique_lock<std::mutex> lock(mu_);
    std::vector<DWORD> out;
    cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      out.clear();
      for (const auto& [f, e] : reports_)
        if (f == file) out.push_back(e);
      return out.size() >= count;
    });
    return out;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::u16string, DWORD>> reports_;
};

class KernelIniKept : public KernelIni, public ::testing::WithParamInterface<LockKind> {};

// Another program holds the writers' lock (a writer stopped in the middle, a tool locking the file):
// a window changing settings meanwhile is not held back at all, every read answers with its changes,
// the file is left alone while the lock is held, and it gets them all, in their order, once it is free.
TEST_P(KernelIniKept, AHeldLockHoldsNoWriterBackAndTheChangesLandOnceItIsFree) {
  Write("[a]\nx=1\n[b]\ny=1\n");
  KernelTempDir::Write(dir_.File(".module.ini.velm-lock"), "");
  velm_test::FileLockHolder holder(dir_.File(".module.ini.velm-lock"), GetParam());
  ASSERT_TRUE(holder.locked());
  // Not a moment asleep waiting for the lock (a loaded machine's wait for a processor aside).
  const velm_test::CallTimes took = velm_test::TimeCall([&] {
    EXPECT_TRUE(Keep(file_, u"a", u"x", u"2"));
    for (int zoom = 110; zoom <= 200; zoom += 10) EXPECT_TRUE(Keep(file_, u"view", u"zoom", Number(zoom).c_str()));
    EXPECT_TRUE(Keep(file_, u"b", nullptr, nullptr));
    EXPECT_TRUE(Keep(file_, u"A", u"z", u"3"));
  });
  EXPECT_LT(took.asleep, kNoLockWait) << "wall " << took.wall.count() << " ms";
  EXPECT_EQ(Get(u"a", u"x", u""), u"2");
  EXPECT_EQ(Get(u"VIEW", u"zoom", u""), u"200");
  EXPECT_EQ(Get(u"b", u"y", u"gone"), u"gone");
  EXPECT_EQ(GetPrivateProfileIntW(u"a", u"z", 0, file_.c_str()), 3u);
  DWORD count = 0;
  EXPECT_EQ(List(nullptr, 32, &count), std::u16string(u"a\0view\0\0", 8) + std::u16string(32 - 8, u'#'));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(Contents(), "[a]\nx=1\n[b]\ny=1\n");
  holder.Release();
  EXPECT_TRUE(velm::FlushQueuedProfileWrites());
  EXPECT_EQ(Contents(), "[a]\nx=2\nz=3\n[view]\nzoom=200\n");
  EXPECT_EQ(Get(u"view", u"zoom", u""), u"200");
}

INSTANTIATE_TEST_SUITE_P(, KernelIniKept, ::testing::Values(LockKind::kPosix, LockKind::kOpenFile),
                         [](const ::testing::TestParamInfo<LockKind>& info) {
                           return std::string(info.param == LockKind::kPosix ? "PosixLock" : "OpenFileLock");
                         });

// The settings kept in a folder of their own through a link, which another program replaces with a
// file of its own (a sync tool, `sed -i`) while a kept change waits for the lock: the change goes to
// the file the name names when it is written, merged into what that file holds, and reads answer
// with it meanwhile; the file the link named before is left as it was.
TEST_F(KernelIni, AKeptChangeGoesToTheFileItsNameNamesWhenItIsWritten) {
  ASSERT_EQ(mkdir(dir_.File("real").c_str(), 0700), 0);
  KernelTempDir::Write(dir_.File("real/module.ini"), "[a]\nx=1\n");
  KernelTempDir::Write(dir_.File("real/.module.ini.velm-lock"), "");
  ASSERT_EQ(symlink("real/module.ini", dir_.File("module.ini").c_str()), 0);
  velm_test::FileLockHolder holder(dir_.File("real/.module.ini.velm-lock"), LockKind::kOpenFile);
  ASSERT_TRUE(holder.locked());
  EXPECT_TRUE(Keep(file_, u"a", u"x", u"2"));
  std::this_thread::sleep_for(milliseconds(200));  // the writer is waiting for the lock now
  KernelTempDir::Write(dir_.File("replacement"), "[a]\nx=1\n[b]\ny=1\n");
  ASSERT_EQ(rename(dir_.File("replacement").c_str(), dir_.File("module.ini").c_str()), 0);
  EXPECT_EQ(Get(u"a", u"x", u""), u"2");
  EXPECT_EQ(Get(u"b", u"y", u""), u"1");
  holder.Release();
  EXPECT_TRUE(velm::FlushQueuedProfileWrites());
  EXPECT_EQ(Contents(), "[a]\nx=2\n[b]\ny=1\n");
  EXPECT_EQ(KernelTempDir::Read(dir_.File("real/module.ini")), "[a]\nx=1\n");
}

struct BesideCase {
  const char* what;
  bool through_link;  // the settings are reached through a link the other program replaces with a file
};

void PrintTo(const BesideCase& c, std::ostream* os) { *os << c.what; }

class KernelIniBesideAnother : public ::testing::TestWithParam<BesideCase> {};

// Two programs keeping their changes for their writers (reader windows whose boxes are ticked and
// cleared in turn, 11 times each) beside another program appending 300 sections: every program's
// last value of each key is in the file, and every section, round after round.
TEST_P(KernelIniBesideAnother, EveryKeptChangeAndEverySectionLands) {
  constexpr int kRounds = 5, kToggles = 11, kSections = 300;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KernelTempDir dir;
    const std::string start = "[VIEW]\nFONT=x\n";
    if (GetParam().through_link) {
      ASSERT_EQ(mkdir(dir.File("kept").c_str(), 0700), 0);
      KernelTempDir::Write(dir.File("kept/module.ini"), start);
      ASSERT_EQ(symlink("kept/module.ini", dir.File("module.ini").c_str()), 0);
    } else {
      KernelTempDir::Write(dir.File("module.ini"), start);
    }
    const std::u16string file = dir.WFile("module.ini");
    int first[2];
    ASSERT_EQ(pipe(first), 0);
    std::vector<pid_t> programs;
    for (int w = 0; w < 2; ++w) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(first[0]);
        const std::u16string bold = u"BOLD" + Number(w), underline = u"UNDERLINE" + Number(w);
        auto toggle = [&](const char16_t* value) {
          const bool kept = Keep(file, u"VIEW", bold.c_str(), value);
          std::this_thread::sleep_for(milliseconds(2));
          const bool kept_too = Keep(file, u"VIEW", underline.c_str(), value);
          std::this_thread::sleep_for(milliseconds(2));
          if (!kept || !kept_too) _exit(10);
        };
        // Both boxes cleared first (their writer made), then ticked and cleared in turn while the
        // other program writes, ending ticked.
        toggle(u"0");
        if (write(first[1], "k", 1) != 1) _exit(11);
        const auto until = steady_clock::now() + std::chrono::seconds(60);
        while (KernelTempDir::Read(dir.File("module.ini")).find("[other_") == std::string::npos) {
          if (steady_clock::now() > until) _exit(13);
          std::this_thread::sleep_for(milliseconds(1));
        }
        for (int t = 0; t < kToggles; ++t) toggle(t % 2 == 0 ? u"1" : u"0");
        _exit(velm::FlushQueuedProfileWrites() ? 0 : 12);
      }
      ASSERT_GT(pid, 0);
      programs.push_back(pid);
    }
    close(first[1]);
    // Both have kept their first changes before the other program starts.
    char said[2];
    size_t heard = 0;
    while (heard < 2) {
      const ssize_t n = read(first[0], said + heard, 2 - heard);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n > 0) heard += static_cast<size_t>(n);
    }
    close(first[0]);
    ASSERT_EQ(heard, 2u);
    velm_test::OtherSettingsWriter other(dir.path(), kSections);
    ASSERT_TRUE(other.started());
    for (pid_t pid : programs) {
      int status = -1;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << pid << ": status " << status;
    }
    EXPECT_TRUE(other.Wait()) << "the other program's writes failed";
    const std::string text = KernelTempDir::Read(dir.File("module.ini"));
    for (int w = 0; w < 2; ++w) {
      EXPECT_NE(text.find("BOLD" + std::to_string(w) + "=1\n"), std::string::npos) << "program " << w << "\n" << text;
      EXPECT_NE(text.find("UNDERLINE" + std::to_string(w) + "=1\n"), std::string::npos) << "program " << w;
    }
    EXPECT_EQ(velm_test::OtherSettingsWriter::SectionsIn(text), kSections);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(, KernelIniBesideAnother,
                         ::testing::Values(BesideCase{"TheFileItself", false},
                                           BesideCase{"ALinkTheOtherProgramReplacesWithAFile", true}),
                         [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.what); });

// A write made at once (WritePrivateProfileStringW) comes after the changes kept before it, and a
// change kept after it comes after it: a process's writes keep their order either way.
TEST_F(KernelIni, KeptAndImmediateWritesOfAProcessKeepTheirOrder) {
  Write("[a]\nx=0\n");
  KernelTempDir::Write(dir_.File(".module.ini.velm-lock"), "");
  velm_test::FileLockHolder holder(dir_.File(".module.ini.velm-lock"), LockKind::kPosix);
  ASSERT_TRUE(holder.locked());
  EXPECT_TRUE(Keep(file_, u"a", u"x", u"1"));
  EXPECT_TRUE(Keep(file_, u"a", u"y", u"1"));
  BOOL wrote = FALSE;
  std::thread immediate([&] { wrote = WritePrivateProfileStringW(u"a", u"x", u"5", file_.c_str()); });
  std::this_thread::sleep_for(milliseconds(200));
  holder.Release();
  immediate.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(Contents(), "[a]\nx=5\ny=1\n");  // the kept ones went with it, before it
  EXPECT_TRUE(Keep(file_, u"a", u"x", u"8"));
  EXPECT_EQ(Get(u"a", u"x", u""), u"8");
  EXPECT_TRUE(velm::FlushQueuedProfileWrites());
  EXPECT_EQ(Contents(), "[a]\nx=8\ny=1\n");
}

struct UnwritableCase {
  const char* what;
  std::function<void(const KernelTempDir&)> make, mend;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.what; }

class KernelIniUnwritable : public KernelIni, public ::testing::WithParamInterface<UnwritableCase> {};

// Where no lock can be had at all, the changes cannot be written: that is told (once, until the file
// is written again), the caller still waits for nothing, reads still answer with the changes, and
// the file keeps what it had. Mended, the next change writes them all.
TEST_P(KernelIniUnwritable, IsToldOnceAndTheChangesWaitForTheNextOne) {
  WriteReports reports;
  Write("[a]\nx=1\n");
  GetParam().make(dir_);
  const velm_test::CallTimes took = velm_test::TimeCall([&] { EXPECT_TRUE(Keep(file_, u"a", u"x", u"2")); });
  EXPECT_LT(took.asleep, kNoLockWait) << "wall " << took.wall.count() << " ms";
  EXPECT_EQ(reports.For(file_, 1), std::vector<DWORD>{ERROR_ACCESS_DENIED});
  EXPECT_EQ(Get(u"a", u"x", u""), u"2");
  EXPECT_TRUE(Keep(file_, u"a", u"y", u"3"));
  const auto flushed = steady_clock::now();
  std::vector<velm::UnwrittenProfile> unwritten;
  EXPECT_FALSE(velm::FlushQueuedProfileWrites(&unwritten));  // tried once more, in vain: no waiting out the grace
  EXPECT_LT(steady_clock::now() - flushed, std::chrono::seconds(3));
  ASSERT_EQ(unwritten.size(), 1u);
  EXPECT_EQ(unwritten[0].file, file_);
  EXPECT_EQ(unwritten[0].error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(reports.For(file_).size(), 1u);
  EXPECT_EQ(Contents(), "[a]\nx=1\n");
  EXPECT_EQ(Get(u"a", u"y", u""), u"3");

  GetParam().mend(dir_);
  EXPECT_TRUE(Keep(file_, u"a", u"z", u"4"));
  EXPECT_EQ(reports.For(file_, 2), (std::vector<DWORD>{ERROR_ACCESS_DENIED, ERROR_SUCCESS}));
  EXPECT_TRUE(velm::FlushQueuedProfileWrites());
  EXPECT_EQ(Contents(), "[a]\nx=2\ny=3\nz=4\n");
}

INSTANTIATE_TEST_SUITE_P(
    , KernelIniUnwritable,
    ::testing::Values(
        UnwritableCase{"AFolderWhereTheLockFileGoes",
                       [](const KernelTempDir& d) { ASSERT_EQ(mkdir(d.File(".module.ini.velm-lock").c_str(), 0700), 0); },
                       [](const KernelTempDir& d) { ASSERT_EQ(rmdir(d.File(".module.ini.velm-lock").c_str()), 0); }},
        UnwritableCase{"APipeWhereTheLockFileGoes",
                       [](const KernelTempDir& d) { ASSERT_EQ(mkfifo(d.File(".module.ini.velm-lock").c_str(), 0600), 0); },
                       [](const KernelTempDir& d) { ASSERT_EQ(unlink(d.File(".module.ini.velm-lock").c_str()), 0); }}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.what); });

// A folder its user may not write in (the administrator may write anywhere: the case runs as another
// user then): the changes are told as not written, kept for reads, and the file stays.
TEST_F(KernelIni, AReadOnlyFolderIsToldAndItsFileStays) {
  const std::string folder = dir_.File("ro");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  KernelTempDir::Write(folder + "/module.ini", "[a]\nx=1\n");
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((folder + "/module.ini").c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const std::u16string file = velm::Utf8ToUtf16(folder + "/module.ini");
  const pid_t child = fork();
  if (child == 0) {
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
    WriteReports reports;
    if (!Keep(file, u"a", u"x", u"2")) _exit(11);
    if (reports.For(file, 1) != std::vector<DWORD>{ERROR_ACCESS_DENIED}) _exit(12);
    std::vector<WCHAR> value(16);
    GetPrivateProfileStringW(u"a", u"x", u"", value.data(), 16, file.c_str());
    if (std::u16string(value.data()) != u"2") _exit(13);
    _exit(velm::FlushQueuedProfileWrites() ? 14 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(KernelTempDir::Read(folder + "/module.ini"), "[a]\nx=1\n");
  chmod(folder.c_str(), 0700);
}

// A program of its own keeps x=2 and flushes while another program holds the writers' lock, let go a
// second into the flush when `let_go`; it has said it is on its way out first when `leaving`.
struct FlushSeen {
  int tenths = -1;     // how long the flush took, in tenths of a second
  bool all = false;    // it wrote everything
  bool named = false;  // it named the file as held up by the lock
};

class KernelIniFlush : public KernelIni {
 protected:
  FlushSeen FlushBesideAHolder(bool leaving, bool let_go) {
    FlushSeen seen;
    Write("[a]\nx=1\n");
    KernelTempDir::Write(dir_.File(".module.ini.velm-lock"), "");
    // The program is started first, so that it shares nothing of the holder's.
    int go[2];
    if (pipe(go) != 0) {
      ADD_FAILURE() << "no pipe";
      return seen;
    }
    const pid_t child = fork();
    if (child == 0) {
      char byte = 0;
      while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (!Keep(file_, u"a", u"x", u"2")) _exit(255);
      const auto start = steady_clock::now();
      if (leaving) win::display::EndWithinGrace();
      std::vector<velm::UnwrittenProfile> unwritten;
      const bool all = velm::FlushQueuedProfileWrites(&unwritten);
      const long tenths = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count() / 100;
      const bool named = unwritten.size() == 1 && unwritten[0].file == file_ &&
                         unwritten[0].error == static_cast<DWORD>(ERROR_SHARING_VIOLATION);
      _exit(static_cast<int>(std::min<long>(tenths, 60)) * 4 + (all ? 2 : 0) + (named ? 1 : 0));
    }
    close(go[0]);
    velm_test::FileLockHolder holder(dir_.File(".module.ini.velm-lock"), LockKind::kOpenFile);
    EXPECT_TRUE(holder.locked());
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    if (let_go) {
      std::this_thread::sleep_for(milliseconds(1000));
      holder.Release();
    }
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
      ADD_FAILURE() << "the flushing program ended " << status;
      return seen;
    }
    seen.tenths = WEXITSTATUS(status) / 4;
    seen.all = (WEXITSTATUS(status) & 2) != 0;
    seen.named = (WEXITSTATUS(status) & 1) != 0;
    return seen;
  }
};

// A program on its way out waits for its kept changes within the grace: the lock let go a second
// into it, the change lands; never let go, the program ends all the same, within the grace.
TEST_F(KernelIniFlush, TheFlushOnTheWayOutWritesWithinTheGrace) {
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "held");
    const FlushSeen seen = FlushBesideAHolder(/*leaving=*/false, let_go);
    EXPECT_EQ(seen.all, let_go) << "whether everything was written";
    // Within the grace (5 s; a tenth more for a loaded machine to run the program again).
    EXPECT_LE(seen.tenths, 51);
    if (!let_go) {
      EXPECT_GE(seen.tenths, 45) << "gave up before the grace was over";
    }
    EXPECT_EQ(Contents(), let_go ? "[a]\nx=2\n" : "[a]\nx=1\n");
  }
}

// A program on its way out (its end under way, as the reader's close or the desktop's request sets
// it) whose kept change another program's lock holds up: the flush gives up when the steps of the
// way out must, leaving the rest of the grace for what follows, and names the file and why.
TEST_F(KernelIniFlush, OnTheWayOutTheFlushGivesUpInTimeAndNamesTheFileHeldUp) {
  const FlushSeen seen = FlushBesideAHolder(/*leaving=*/true, /*let_go=*/false);
  EXPECT_FALSE(seen.all);
  EXPECT_TRUE(seen.named) << "the file held up and why were not named";
  const auto wind_down = win::display::kTerminationGrace - win::display::kTeardownAllowance -
                         win::display::kRestOfTheWayOut;
  EXPECT_GE(seen.tenths, wind_down / milliseconds(100) - 3) << "gave up long before the way out had to";
  EXPECT_LE(seen.tenths, wind_down / milliseconds(100) + 3) << "held the rest of the way out up";
  EXPECT_EQ(Contents(), "[a]\nx=1\n");
}

}  // namespace

