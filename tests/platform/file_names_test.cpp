// File names that are bytes: the wide form carries every byte, so the kernel, directory walking,
// process start-up and the shell reach the very file a name names, and never a look-alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_name_conversions.h"
#include "win/file_name_display.h"
#include "base/file_path.h"
#include "base/process_util.h"
#include "base/utf_string_conversions.h"
#include "kernel_test_util.h"
#include "support/deep_folder.h"
#include "win32.h"

namespace fs = std::filesystem;

namespace {

using base::FileNameToWide;
using base::WideToFileName;

// Names as the system may hold them; "\xef\xbf\xbd" is U+FFFD written out, the look-alike that
// turning each bad byte into a replacement character would give.
const char kBad[] = "bad\xff\xfe.txt";
const char kBadLookAlike[] = "bad\xef\xbf\xbd\xef\xbf\xbd.txt";
const char kGbk[] = "\xcc\xec\xb5\xd8.txt";  // 天地.txt in GBK

TEST(FileNames, EveryNameComesBackByteForByte) {
  const std::string names[] = {
      "plain.txt",
      "山中.txt",
      kBad,
      kBadLookAlike,
      kGbk,
      "caf\xe9",            // Latin-1
      "cut\xe4\xb8",        // a character cut short
      "\xe4\xb8\xe4\xb8\xad",  // a cut one, then a whole one
      "\xed\xa0\x80",       // an encoded surrogate is no text
      "\xc0\xaf",           // an over-long slash
      "\xf4\x90\x80\x80",   // past U+10FFFF
      "\xf0\x9f\x93\x96 book",  // a character beyond the first plane
      "\x80\xbf\xfe\xff",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const std::u16string wide = FileNameToWide(name);
    std::string back;
    ASSERT_TRUE(WideToFileName(wide, &back));
    EXPECT_EQ(back, name);
  }
  // Two names stay two names.
  EXPECT_NE(FileNameToWide(kBad), FileNameToWide(kBadLookAlike));
  // Text keeps its characters; a bad byte is carried as U+DC00 + byte.
  EXPECT_EQ(FileNameToWide("山中.txt"), u"山中.txt");
  EXPECT_EQ(FileNameToWide(kBad), u"bad\xDCFF\xDCFE.txt");
  // The general text conversion is not touched: there ill-formed bytes are U+FFFD as before.
  EXPECT_EQ(base::UTF8ToUTF16(kBad), u"bad\uFFFD\uFFFD.txt");
}

TEST(FileNames, AWideNameThatStandsForNoBytesIsRefused) {
  const std::u16string refused[] = {
      std::u16string(u"a\xD800" u"b"),   // a lone high surrogate
      std::u16string(u"\xDC41"),         // a carrier of an ASCII byte: "A" is written as itself
      std::u16string(u"x\xDCC3\xDCA9"),  // carried bytes that join into "é": they would name x\u00e9
      std::u16string(u"a\0b", 3),        // a NUL would cut the name short
  };
  for (const std::u16string& wide : refused) {
    std::string bytes = "left over";
    EXPECT_FALSE(WideToFileName(wide, &bytes));
    EXPECT_TRUE(bytes.empty());
  }
  std::string bytes;
  EXPECT_TRUE(WideToFileName(u"x\u00e9", &bytes));
  EXPECT_EQ(bytes, "x\xc3\xa9");
}

TEST(FileNames, NamesAreShownAsWellAsTheyCan) {
  // Bytes that are not text show as themselves, so names that differ only in them show apart.
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide(kBad)), u"bad\\xFF\\xFE.txt");
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide("bad\xff\xff.txt")), u"bad\\xFF\\xFF.txt");
  // A part of the path that is GBK as a whole reads as GBK; the other parts keep their text.
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide(std::string("/书/") + kGbk)), u"/书/天地.txt");
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide("/\xcc\xec/\xff/x")), u"/天/\\xFF/x");
  // Two GBK spellings of the euro sign: the one that does not write back as itself shows its bytes.
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide("\x80.txt")), u"€.txt");
  EXPECT_EQ(velm::FileNameForDisplay(FileNameToWide("\xa2\xe3.txt")), u"\\xA2\\xE3.txt");
  EXPECT_EQ(velm::FileNameForDisplay(u"/山中/a.txt"), u"/山中/a.txt");
  EXPECT_EQ(velm::FileNameForDisplay(u"a\xD800" u"b"), u"a\uFFFD" u"b");
  EXPECT_FALSE(base::HasCarriedBytes(velm::FileNameForDisplay(FileNameToWide("\xff\xcc"))));
}

TEST(FileNames, AFileUriCarriesEveryByteAsPlainText) {
  std::string every("/");
  for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
  for (const std::string& name : {every, std::string("/p/") + kBad, std::string("/书/") + kGbk, std::string("/a b/%41")}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const std::string uri = base::FileNameToUri(name);
    EXPECT_EQ(uri.compare(0, 8, "file:///"), 0);
    for (const char c : uri) EXPECT_TRUE(c > 0x20 && c < 0x7F) << "not plain text: " << uri;
    std::string back;
    ASSERT_TRUE(base::UriToFileName(uri, &back));
    EXPECT_EQ(back, name);
  }
  std::string back;
  EXPECT_TRUE(base::UriToFileName("file:///a%e5%b1%b1/b", &back));  // either case of hex digit
  EXPECT_EQ(back, "/a\xe5\xb1\xb1/b");
  // Only a file URI of an absolute name stands for bytes; anything else stands for none.
  for (const char* other : {"file://", "file://host/a", "file:a", "http:///a", "/plain/path", "file:///a%", "file:///a%4",
                            "file:///a%G1", "file:///a%00b"}) {
    back = "left over";
    EXPECT_FALSE(base::UriToFileName(other, &back)) << other;
    EXPECT_TRUE(back.empty()) << other;
  }
}

// The current folder for one scope, put back after it.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// A name given on a command line or by a dialog is kept by its absolute form: relative ones from the
// current folder; "." and repeated slashes are taken out; ".." after a part that does not exist
// stays (the system finds nothing there); every other byte kept.
TEST(FileNames, ANameIsMadeAbsoluteFromTheCurrentFolderByteForByte) {
  KernelTempDir tmp;
  const std::string folder = tmp.File(std::string("\xcc\xec") + kBad);  // named in GBK and bad bytes
  ASSERT_TRUE(fs::create_directory(folder));
  InFolder in(folder);
  const std::string here = fs::current_path().string();  // as the system names it
  ASSERT_EQ(fs::path(here).filename().string(), std::string("\xcc\xec") + kBad);
  const struct {
    std::string name, absolute;
  } cases[] = {
      {"books/x.txt", here + "/books/x.txt"},
      {"./books/x.txt", here + "/books/x.txt"},
      {"books/./x.txt", here + "/books/x.txt"},
      {"books//x.txt", here + "/books/x.txt"},
      {"other/../books/x.txt", here + "/other/../books/x.txt"},
      {here + "/books/x.txt", here + "/books/x.txt"},
      {std::string("books/") + kBad, here + "/books/" + kBad},
      {std::string("books/") + kGbk, here + "/books/" + kGbk},
      {"x.txt", here + "/x.txt"},
      {".", here},
      {"books/", here + "/books/"},
      {"..", fs::path(here).parent_path().string()},
      {"/a/b/../c/./d.txt", "/a/b/../c/d.txt"},
      {"//a///b", "/a/b"},
      {"/../../a", "/a"},
      {"/..", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    std::string absolute = "left over";
    ASSERT_TRUE(base::AbsoluteFileName(c.name, &absolute));
    EXPECT_EQ(absolute, c.absolute);
    // The wide form names the same bytes.
    std::u16string wide;
    ASSERT_TRUE(base::AbsoluteWideFileName(FileNameToWide(c.name), &wide));
    EXPECT_EQ(wide, FileNameToWide(c.absolute));
  }
  std::string absolute = "left over";
  EXPECT_FALSE(base::AbsoluteFileName("", &absolute));
  EXPECT_TRUE(absolute.empty());
  std::u16string wide = u"left over";
  EXPECT_FALSE(base::AbsoluteWideFileName(u"a\xDC41.txt", &wide));  // stands for no bytes
  EXPECT_TRUE(wide.empty());
}

// A name is resolved as the system resolves it: a link stands for its target where it stands, so
// ".." after a linked folder goes up from the folder linked to; below a part that does not exist
// (or where a dangling link leads) the system finds nothing, ".." included, and what it cannot pass
// is kept as given. The result names the file the name names (the same file, where one exists),
// from whatever folder, whatever its length.
TEST(FileNames, ANameIsResolvedAsTheSystemResolvesIt) {
  KernelTempDir tmp;
  const std::string folder = tmp.File(std::string("\xcc\xec") + kBad);
  ASSERT_TRUE(fs::create_directory(folder));
  InFolder in(folder);
  const std::string here = fs::current_path().string();  // its real path
  fs::create_directories("q/sub");
  fs::create_directories("p");
  for (const std::string& file : {std::string("q/x.txt"), std::string("x.txt"), std::string("q/sub/") + kBad,
                                  std::string("q/sub/") + kGbk})
    KernelTempDir::Write(file, "a book");
  fs::create_directory_symlink("q/sub", "lnk");                  // relative, to a folder
  fs::create_directory_symlink(here + "/q/sub", "p/abslnk");    // absolute, from another folder
  fs::create_symlink("q/x.txt", "filelnk");                      // to a file
  fs::create_symlink("gone/new.txt", "dangling");                // to nothing yet
  fs::create_symlink("../lnk/..", "p/up");                       // a link through a link
  fs::create_symlink("loop", "loop");                            // to itself
  const std::string root_parent = fs::path(here).parent_path().string();
  const struct {
    std::string name, resolved;
  } cases[] = {
      {"lnk/../x.txt", here + "/q/x.txt"},
      {"./lnk/./../x.txt", here + "/q/x.txt"},
      {here + "/lnk/../x.txt", here + "/q/x.txt"},
      {"p/../lnk/../../lnk//../x.txt", here + "/q/x.txt"},
      {"p/abslnk/..", here + "/q"},
      {"p/up/x.txt", here + "/q/x.txt"},
      {"lnk/", here + "/q/sub/"},
      {"lnk", here + "/q/sub"},
      {"filelnk", here + "/q/x.txt"},
      {"x.txt", here + "/x.txt"},
      {std::string("lnk/") + kBad, here + "/q/sub/" + kBad},
      {std::string("p/abslnk/") + kGbk, here + "/q/sub/" + kGbk},
      {"dangling", here + "/gone/new.txt"},
      {"missing/../x.txt", here + "/missing/../x.txt"},  // the system finds nothing below "missing"
      {"missing/more/../../lnk/../x.txt", here + "/missing/more/../../lnk/../x.txt"},
      {"lnk/missing/../../x.txt", here + "/q/sub/missing/../../x.txt"},
      {"dangling/../../x.txt", here + "/gone/new.txt/../../x.txt"},  // nor where a dangling link leads
      {"q/x.txt/../x.txt", here + "/q/x.txt/../x.txt"},  // a file is no folder: kept as given
      {"loop/../x.txt", here + "/loop/../x.txt"},         // links in a loop: kept as given
      {".", here},
      {"..", root_parent},
      {"/..", "/"},
      {"/../.././/", "/"},
      {"/.", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    std::string resolved = "left over";
    ASSERT_TRUE(base::AbsoluteFileName(c.name, &resolved));
    EXPECT_EQ(resolved, c.resolved);
    std::u16string wide;
    ASSERT_TRUE(base::AbsoluteWideFileName(FileNameToWide(c.name), &wide));
    EXPECT_EQ(wide, FileNameToWide(c.resolved));
    // Where the system finds a file by the name, it finds the same one by the result.
    struct stat given = {}, got = {};
    if (::stat(c.name.c_str(), &given) == 0) {
      ASSERT_EQ(::stat(resolved.c_str(), &got), 0);
      EXPECT_EQ(given.st_dev, got.st_dev);
      EXPECT_EQ(given.st_ino, got.st_ino);
    }
  }

  // Past the length of a whole name the kernel takes (PATH_MAX), in the name and in the current
  // folder: still resolved part by part.
  const std::string part(200, 'd');
  testsupport::DeepFolder deep(part, 24);
  ASSERT_TRUE(deep.made());
  ASSERT_GT(deep.name().size(), size_t{PATH_MAX});
  fs::create_directories("q/sub");
  fs::create_directory_symlink("q/sub", "lnk");
  std::string resolved;
  ASSERT_TRUE(base::AbsoluteFileName(std::string("lnk/../") + kBad, &resolved));  // from the deep folder
  EXPECT_EQ(resolved, here + "/" + deep.name() + "/q/" + kBad);
  ASSERT_TRUE(deep.Leave());
  ASSERT_TRUE(base::AbsoluteFileName(deep.name() + "/lnk/../" + kBad, &resolved));
  EXPECT_EQ(resolved, here + "/" + deep.name() + "/q/" + kBad);
  ASSERT_TRUE(base::AbsoluteFileName(here + "/" + deep.name() + "/lnk/../../../" + part + "/lnk/../x.txt", &resolved));
  EXPECT_EQ(resolved, here + "/" + deep.name() + "/q/x.txt");
}

// Where the system finds no file by a name, none is found by its resolution either, for the same
// reason: ".." after a part that does not exist or after a dangling link (ENOENT, though the file
// the name would reach by taking the part out by name exists), a chain of more links than the
// system follows in one name, 40, or a loop (ELOOP); forty links are followed.
TEST(FileNames, ANameNamesNothingWhereTheSystemFindsNothing) {
  KernelTempDir tmp;
  const std::string folder = tmp.File("kernel");
  ASSERT_TRUE(fs::create_directory(folder));
  InFolder in(folder);
  const std::string here = fs::current_path().string();
  KernelTempDir::Write("plain.txt", "a book");
  KernelTempDir::Write("x.txt", "another");
  fs::create_directories("q");
  fs::create_symlink("gone", "dl");                // dangling
  fs::create_symlink("gone/deeper", "dl2");        // dangling, more than one part
  fs::create_symlink("loop_b", "loop_a");          // a loop of two
  fs::create_symlink("loop_a", "loop_b");
  // Chains of links: c40_0 -> c40_1 -> ... -> c40_39 -> plain.txt takes 40 links, c41_0 41.
  for (int length : {40, 41}) {
    const std::string name = "c" + std::to_string(length) + "_";
    for (int i = 0; i < length; ++i)
      fs::create_symlink(i + 1 < length ? name + std::to_string(i + 1) : std::string("plain.txt"), name + std::to_string(i));
  }
  // The same through folders: a chain of 41 links, the last of them to the folder "q".
  for (int i = 0; i < 41; ++i) fs::create_symlink(i + 1 < 41 ? "f41_" + std::to_string(i + 1) : std::string("q"), "f41_" + std::to_string(i));
  KernelTempDir::Write("q/in.txt", "in q");
  const struct {
    std::string name;
    int error;  // the system's, 0 where it finds the file
  } cases[] = {
      {"nosuch/../plain.txt", ENOENT},
      {"nosuch/./../plain.txt", ENOENT},
      {"q/nosuch/../../plain.txt", ENOENT},
      {here + "/nosuch/../plain.txt", ENOENT},
      {"dl/../x.txt", ENOENT},
      {"dl2/../../x.txt", ENOENT},
      {"dl/..", ENOENT},
      {"c40_0", 0},
      {"c41_0", ELOOP},
      {"c41_1", 0},  // 40 from there
      {"f41_0/in.txt", ELOOP},
      {"f41_1/in.txt", 0},
      {"f41_1/../plain.txt", 0},
      {"loop_a", ELOOP},
      {"loop_a/../plain.txt", ELOOP},
      {"plain.txt/../x.txt", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat given = {}, got = {};
    errno = 0;
    const int given_error = ::stat(c.name.c_str(), &given) == 0 ? 0 : errno;
    ASSERT_EQ(given_error, c.error) << std::strerror(given_error) << ": the fixture is not what the system finds";
    std::string resolved;
    ASSERT_TRUE(base::AbsoluteFileName(c.name, &resolved));
    EXPECT_EQ(resolved[0], '/') << resolved;
    errno = 0;
    const int got_error = ::stat(resolved.c_str(), &got) == 0 ? 0 : errno;
    EXPECT_EQ(got_error, c.error) << resolved << ": " << std::strerror(got_error);
    if (c.error == 0 && got_error == 0) {
      EXPECT_EQ(given.st_dev, got.st_dev) << resolved;
      EXPECT_EQ(given.st_ino, got.st_ino) << resolved;
    }
    // The same from another folder: the result does not hang on the current one.
    InFolder away(tmp.path());
    errno = 0;
    EXPECT_EQ(::stat(resolved.c_str(), &got) == 0 ? 0 : errno, c.error) << resolved;
  }
  // What is left as given is the name itself, from where it was given.
  std::string resolved;
  ASSERT_TRUE(base::AbsoluteFileName("nosuch/../plain.txt", &resolved));
  EXPECT_EQ(resolved, here + "/nosuch/../plain.txt");
  ASSERT_TRUE(base::AbsoluteFileName("c41_0", &resolved));
  EXPECT_EQ(resolved, here + "/c41_0");
  ASSERT_TRUE(base::AbsoluteFileName("c40_0", &resolved));
  EXPECT_EQ(resolved, here + "/plain.txt");
}

// A name past the kernel's bound for a whole name (PATH_MAX) still opens and stats the file the
// system names for it, through links and ".." alike; a part past every bound is refused as too long.
TEST(FileNames, ANameOfAnyLengthOpensItsFile) {
  KernelTempDir tmp;
  InFolder in(tmp.path());
  const std::string here = fs::current_path().string();
  const std::string part(200, 'd');
  testsupport::DeepFolder deep(part, 24);
  ASSERT_TRUE(deep.made());
  fs::create_directories("q/sub");
  fs::create_directory_symlink("q/sub", "lnk");
  KernelTempDir::Write(std::string("q/") + kBad, "the deep book");
  KernelTempDir::Write(kBad, "the book beside the link");
  ASSERT_TRUE(deep.Leave());
  for (const std::string& name : {deep.name() + "/lnk/../" + kBad, here + "/" + deep.name() + "/lnk/../" + kBad,
                                  here + "//" + deep.name() + "/q/sub/../../lnk/./../" + kBad}) {
    SCOPED_TRACE(name.size());
    ASSERT_GT(name.size(), size_t{PATH_MAX});
    const int fd = base::OpenFileName(name, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    EXPECT_EQ(std::string(text, n > 0 ? size_t(n) : 0), "the deep book");
    struct stat st = {};
    ASSERT_TRUE(base::StatFileName(name, &st)) << std::strerror(errno);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 13);
  }
  // A folder by a long name ending in a slash; a missing file; a part longer than any name.
  struct stat st = {};
  ASSERT_TRUE(base::StatFileName(here + "/" + deep.name() + "/lnk/", &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(base::StatFileName(here + "/" + deep.name() + "/none.txt", &st));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(base::OpenFileName(here + "/" + deep.name() + "/" + std::string(PATH_MAX, 'e'), O_RDONLY), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // Short names take the usual way.
  EXPECT_TRUE(base::StatFileName(here, &st));
  EXPECT_FALSE(base::StatFileName(here + "/none", &st));
}

class ByteNamedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    KernelTempDir::Write(tmp_.File(kBad), "the bytes' own book");
    KernelTempDir::Write(tmp_.File(kBadLookAlike), "another book");
  }
  std::u16string Wide(const std::string& name) const { return FileNameToWide(tmp_.File(name)); }
  KernelTempDir tmp_;
};

TEST_F(ByteNamedFiles, TheKernelOpensTheNamedFileAndNoLookAlike) {
  HANDLE h = CreateFileW(Wide(kBad).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "the bytes' own book");
  CloseHandle(h);

  // Copy, move and delete reach the same file.
  ASSERT_TRUE(CopyFileW(Wide(kBad).c_str(), Wide(kGbk).c_str(), TRUE));
  EXPECT_EQ(KernelTempDir::Read(tmp_.File(kGbk)), "the bytes' own book");
  ASSERT_TRUE(DeleteFileW(Wide(kBad).c_str()));
  EXPECT_FALSE(fs::exists(tmp_.File(kBad)));
  EXPECT_EQ(KernelTempDir::Read(tmp_.File(kBadLookAlike)), "another book");
  EXPECT_NE(GetFileAttributesW(Wide(kGbk).c_str()), INVALID_FILE_ATTRIBUTES);

  // A name that stands for no bytes is refused, not turned into another one.
  KernelTempDir::Write(tmp_.File("x\xc3\xa9"), "e acute");
  const std::u16string joined = FileNameToWide(tmp_.path()) + u"/x\xDCC3\xDCA9";
  EXPECT_EQ(CreateFileW(joined.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(DeleteFileW(joined.c_str()));
  EXPECT_TRUE(fs::exists(tmp_.File("x\xc3\xa9")));
}

TEST_F(ByteNamedFiles, DirectoryWalkingGivesNamesThatOpenTheirFiles) {
  WIN32_FIND_DATAW found = {};
  const std::u16string pattern = FileNameToWide(tmp_.path()) + u"/bad*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names;
  do names.emplace_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  ASSERT_EQ(names.size(), 2u);
  for (const std::u16string& name : names) {
    std::string bytes;
    ASSERT_TRUE(WideToFileName(name, &bytes));
    EXPECT_TRUE(bytes == kBad || bytes == kBadLookAlike) << ::testing::PrintToString(bytes);
    EXPECT_NE(GetFileAttributesW((FileNameToWide(tmp_.path()) + u"/" + name).c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_NE(names[0], names[1]);
}

TEST_F(ByteNamedFiles, AStartedProgramGetsTheArgumentsBytes) {
  // The shell copies the file its first argument names; only the byte-named one may be read.
  const std::string out = tmp_.File("copied");
  base::CommandLine command(base::FilePath(u"/bin/sh"));
  command.AppendArg("-c");
  command.AppendArg("cat -- \"$1\" > \"$2\"");
  command.AppendArg("sh");
  command.AppendArgNative(Wide(kBad));
  command.AppendArg(out);
  base::ProcessHandle process = 0;
  ASSERT_TRUE(base::LaunchProcess(command, base::LaunchOptions(), &process));
  int code = -1;
  ASSERT_TRUE(base::WaitForExitCode(process, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(KernelTempDir::Read(out), "the bytes' own book");

  // An argument that stands for no bytes starts nothing.
  base::CommandLine refused(base::FilePath(u"/bin/sh"));
  refused.AppendArg("-c");
  refused.AppendArg("echo started > \"$1\"");
  refused.AppendArg("sh");
  refused.AppendArgNative(u"/tmp/\xD800");
  EXPECT_FALSE(base::LaunchProcess(refused, base::LaunchOptions(), nullptr));
}

TEST_F(ByteNamedFiles, TheShellDeletesTheNamedFolderAndNotItsLookAlike) {
  const std::string folder = tmp_.File("inst\xff");
  const std::string look_alike = tmp_.File("inst\xef\xbf\xbd");
  fs::create_directories(folder + "/sub");
  fs::create_directories(look_alike + "/sub");
  KernelTempDir::Write(look_alike + "/sub/keep.txt", "kept");
  std::u16string list = FileNameToWide(folder);
  list.push_back(0);
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = list.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  EXPECT_EQ(SHFileOperationW(&op), 0);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(KernelTempDir::Read(look_alike + "/sub/keep.txt"), "kept");

  // A name that stands for no bytes is refused, and not as "not found" (which counts as done).
  std::u16string joined = FileNameToWide(tmp_.path()) + u"/inst\xDCEF\xDCBF\xDCBD";
  joined.push_back(0);
  op.pFrom = joined.c_str();
  EXPECT_EQ(SHFileOperationW(&op), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(fs::exists(look_alike + "/sub/keep.txt"));
}

TEST_F(ByteNamedFiles, TheTemporaryAndDataFoldersKeepTheirBytes) {
  const std::string temp = tmp_.File("tmp\xfe");
  fs::create_directories(temp);
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved = old_tmp ? old_tmp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  WCHAR buf[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, buf);
  std::string bytes;
  EXPECT_TRUE(WideToFileName(std::u16string(buf, n), &bytes));
  EXPECT_EQ(bytes, temp + "/");
  const DWORD m = GetEnvironmentVariableW(u"TMPDIR", buf, MAX_PATH);
  EXPECT_TRUE(WideToFileName(std::u16string(buf, m), &bytes));
  EXPECT_EQ(bytes, temp);
  // Set back through the wide call: the same bytes.
  ASSERT_TRUE(SetEnvironmentVariableW(u"VELM_BYTES_TEST", FileNameToWide(temp).c_str()));
  EXPECT_EQ(std::string(std::getenv("VELM_BYTES_TEST")), temp);
  EXPECT_FALSE(SetEnvironmentVariableW(u"VELM_BYTES_TEST", u"\xD800"));
  unsetenv("VELM_BYTES_TEST");
  if (old_tmp) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
