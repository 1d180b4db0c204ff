// Drives from a fixture mount table and label folder, and folder listing with Windows' wildcards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel_test_util.h"
#include "test_support/test_environment.h"
#include "win32.h"

namespace {

// Splits a list of NUL-ended names that closes with an empty name: "/", NUL, "/a/", NUL, NUL gives
// "/" and "/a/". Each name must have its NUL inside the buffer.
std::vector<std::u16string> SplitDrives(const std::u16string& buffer) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start < buffer.size() && buffer[start] != 0) {
    const size_t end = buffer.find(char16_t(0), start);
    out.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Gives each test its own mount table and label folder and points the drive lookups at them. The
// files are written before the sources are switched, and TearDown switches them again so that the
// fixture's paths do not outlast the test.
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("labels"));
    std::filesystem::create_directories(dir_.File("mnt/cd"));
    std::filesystem::create_directories(dir_.File("mnt/my disk"));
    KernelTempDir::Write(dir_.File("dev_sdb1"), "");
    KernelTempDir::Write(dir_.File("dev_sr0"), "");
    // The link's name holds a literal \x20 in place of the space, and its target is the device
    // file; together they tie the label "Photos Disk" to dev_sdb1.
    std::filesystem::create_symlink(dir_.File("dev_sdb1"), dir_.File("labels/Photos\\x20Disk"));
    // Devices named by absolute paths under /dev/ count as block devices; the fixture's stand-ins
    // live in the temporary folder and are reached through /dev/../ paths.
    const std::string dev = "/dev/.." + dir_.path();
    // Spaces in mount points are written as the octal escape \040. The table holds the root, two
    // mounts that are not block devices, and two devices, with dev_sdb1 listed twice so that
    // duplicates are covered.
    KernelTempDir::Write(dir_.File("mounts"),
                         "overlay / overlay rw 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "tmpfs /tmp tmpfs rw 0 0\n" +
                             dev + "/dev_sdb1 " + dir_.path() + "/mnt/my\\040disk ext4 rw 0 0\n" + dev +
                             "/dev_sr0 " + dir_.path() + "/mnt/cd iso9660 ro 0 0\n" + dev + "/dev_sdb1 " +
                             dir_.path() + "/mnt/my\\040disk ext4 rw 0 0\n");
    velm::SetDriveSourcesForTesting(dir_.File("mounts"), dir_.File("labels"));
  }
  void TearDown() override { velm::SetDriveSourcesForTesting("", ""); }

  KernelTempDir dir_;
};

TEST_F(DriveTest, DriveStringsListRootFirstThenBlockDevicesOnce) {
  // Asking with size 0 answers the room needed, counting the NUL that closes the list.
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::u16string small(3, u'x');
  EXPECT_EQ(GetLogicalDriveStringsW(3, small.data()), needed);
  EXPECT_EQ(small, u"xxx") << "a short buffer is left alone";
  std::u16string buffer(needed, u'x');
  const DWORD length = GetLogicalDriveStringsW(needed, buffer.data());
  // On success the closing NUL is not counted, so the length is one less than the room needed and
  // buffer[length] is that NUL.
  EXPECT_EQ(length, needed - 1);
  EXPECT_EQ(buffer[length], 0);
  const std::vector<std::u16string> drives = SplitDrives(buffer);
  // Six table lines give three drives: proc and tmpfs are left out, and the second dev_sdb1 line
  // adds nothing. The names below also show \040 decoded and a slash added at the end.
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0], u"/");
  EXPECT_EQ(drives[1], velm::Utf8ToUtf16(dir_.path() + "/mnt/my disk/"));
  EXPECT_EQ(drives[2], velm::Utf8ToUtf16(dir_.path() + "/mnt/cd/"));
}

TEST_F(DriveTest, DriveTypesByFileSystem) {
  const std::u16string disk = velm::Utf8ToUtf16(dir_.path() + "/mnt/my disk/");
  // The same mount point without its final slash must be recognised as the same drive.
  const std::u16string disk_no_slash = velm::Utf8ToUtf16(dir_.path() + "/mnt/my disk");
  const std::u16string cd = velm::Utf8ToUtf16(dir_.path() + "/mnt/cd/");
  EXPECT_EQ(GetDriveTypeW(u"/"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(nullptr), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(disk.c_str()), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(disk_no_slash.c_str()), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(cd.c_str()), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeW(u"/tmp/"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "tmpfs is no drive of the list";
  EXPECT_EQ(GetDriveTypeW(u"/nowhere/"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST_F(DriveTest, VolumeLabelsComeFromTheLabelLinks) {
  const std::u16string disk = velm::Utf8ToUtf16(dir_.path() + "/mnt/my disk/");
  const std::u16string cd = velm::Utf8ToUtf16(dir_.path() + "/mnt/cd/");
  // The nonzero starting values of label and flags make it visible that the call writes them.
  WCHAR label[64] = {u'?'};
  WCHAR fs[16] = {0};
  DWORD serial = 0, max_len = 0, flags = 7;
  ASSERT_TRUE(GetVolumeInformationW(disk.c_str(), label, 64, &serial, &max_len, &flags, fs, 16));
  EXPECT_EQ(std::u16string(label), u"Photos Disk");
  EXPECT_EQ(std::u16string(fs), u"ext4");
  EXPECT_EQ(max_len, 255u);
  EXPECT_EQ(flags, 0u);
  // label still holds "Photos Disk" from the call before, so an empty result proves it was
  // cleared. The null pointers show that unwanted outputs may be left out.
  ASSERT_TRUE(GetVolumeInformationW(cd.c_str(), label, 64, nullptr, nullptr, nullptr, fs, 16));
  EXPECT_EQ(std::u16string(label), u"") << "no label link: an empty label";
  EXPECT_EQ(std::u16string(fs), u"iso9660");
  // "Photos Disk" needs 12 units with its NUL; with room for 5 the call fails instead of cutting
  // the label short.
  EXPECT_FALSE(GetVolumeInformationW(disk.c_str(), label, 5, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_FALSE(GetVolumeInformationW(u"/nowhere/", label, 64, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Runs without the fixture, on the machine's own mounts, so it asserts only what holds for the
// root.
TEST(DriveRealTest, TheRealMountTableStartsWithTheRoot) {
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  // The shortest possible list is "/", its NUL and the closing NUL, which makes 3 units.
  ASSERT_GE(needed, 3u);
  std::u16string buffer(needed, 0);
  GetLogicalDriveStringsW(needed, buffer.data());
  EXPECT_EQ(SplitDrives(buffer).front(), u"/");
  EXPECT_EQ(GetDriveTypeW(u"/"), static_cast<UINT>(DRIVE_FIXED));
}

// The entries cover upper and lower case extensions, a name without a dot, a non-ASCII name and a
// folder; b.txt has 5 bytes so that a size can be checked.
class FindFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KernelTempDir::Write(dir_.File("b.txt"), "12345");
    KernelTempDir::Write(dir_.File("A.TXT"), "");
    KernelTempDir::Write(dir_.File("noext"), "");
    KernelTempDir::Write(dir_.File("书.md"), "");
    std::filesystem::create_directories(dir_.File("sub"));
  }
  // Collects every name matching a pattern inside the temporary folder, with attributes at the
  // same index when asked for. A failed first call gives an empty list, so callers cannot tell
  // from it why nothing was found.
  std::vector<std::u16string> List(const std::string& pattern, std::vector<DWORD>* attrs = nullptr) {
    std::vector<std::u16string> out;
    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(velm::Utf8ToUtf16(dir_.File(pattern)).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    // FindFirstFileW has already filled in the first entry, so it is stored before the next one is
    // requested.
    do {
      out.emplace_back(data.cFileName);
      if (attrs) attrs->push_back(data.dwFileAttributes);
    } while (FindNextFileW(h, &data));
    // Read before FindClose, which could change the last error; this code tells a normal end of
    // the listing from a failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return out;
  }
  KernelTempDir dir_;
};

TEST_F(FindFileTest, StarDotStarListsEveryNameDotsFirst) {
  std::vector<DWORD> attrs;
  const auto names = List("*.*", &attrs);
  // The pattern also matches names without a dot, such as noext and sub. The indexes below follow
  // this order: 0 is ".", 3 is b.txt and 5 is sub.
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"A.TXT", u"b.txt", u"noext", u"sub", u"书.md"}));
  EXPECT_TRUE(attrs[0] & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(attrs[5] & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(attrs[3] & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FindFileTest, WildcardsMatchWithoutCase) {
  struct Case {
    const char* pattern;
    std::vector<std::u16string> names;
  };
  // "?" stands for one character, and "*ext" finds noext but not b.txt, which ends in "txt". "zz*"
  // matches nothing and expects an empty list.
  const Case cases[] = {
      {"*.txt", {u"A.TXT", u"b.txt"}}, {"?.TxT", {u"A.TXT", u"b.txt"}}, {"b.txt", {u"b.txt"}},
      {"*ext", {u"noext"}},            {"*.md", {u"书.md"}},             {"zz*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.names) << c.pattern;
  WIN32_FIND_DATAW data{};
  // A path without wildcards finds that single entry, which here serves to read its size.
  HANDLE h = FindFirstFileW(velm::Utf8ToUtf16(dir_.File("b.txt")).c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  FindClose(h);
}

TEST_F(FindFileTest, FailuresAnswerTheirErrors) {
  WIN32_FIND_DATAW data{};
  // No match in an existing folder is a missing file; in the next call the folder itself is
  // missing, which is a path error.
  EXPECT_EQ(FindFirstFileW(velm::Utf8ToUtf16(dir_.File("zz*")).c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(velm::Utf8ToUtf16(dir_.File("missing/*.*")).c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x1234)));
  // The handle is valid for one close only: the second must be refused although its value has not
  // changed.
  HANDLE h = FindFirstFileW(velm::Utf8ToUtf16(dir_.File("*")).c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h)) << "closed once";
}

}  // namespace
