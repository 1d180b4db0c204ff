/*
 * Drives the Win32 file, path, environment and folder calls on a POSIX system and compares return
 * values, last errors and what ends up on disk. Each test works in a KernelTempDir; UTF-16 paths
 * go to the calls under test, while narrow paths let a test write, read or stat the same entries
 * without going through them. Steps inside a test build on the files and handles left by earlier
 * steps, so their order matters. ScopedEnv changes the process environment for the last test and
 * puts it back when the scope ends.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "kernel_test_util.h"

namespace {

// One file carries the whole test: 11 bytes are written, later cut to 5 and finally to 0, so each
// block relies on what the one before left.
TEST(KernelFile, CreateWriteReadSeekAndSize) {
  KernelTempDir dir;
  std::u16string name = dir.WFile("book.txt");
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_TRUE(CloseHandle(h));
  // Zeroed first so that the code read below must come from the refused close and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));  // a closed handle is refused
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  SetLastError(0);
  EXPECT_EQ(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at 7 to show that the call overwrites it: the upper 32 bits of an 11-byte size are 0.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  char buf[32] = {};
  ASSERT_TRUE(ReadFile(h, buf, 5, &done, nullptr));
  EXPECT_EQ(std::string(buf, done), "hello");
  // The 5-byte read left the position at 5; one step on skips the space and answers the new
  // absolute position, 6. The next read asks for 32 bytes but gets only the 5 that remain.
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 6u);
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));  // end of file: success, 0 bytes
  EXPECT_EQ(done, 0u);
  // Counted from the end: 11 - 3 = 8. The next seek would land before the start of the file and is
  // refused.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 8u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));  // opened for reading only
  CloseHandle(h);

  // OPEN_ALWAYS on an existing file succeeds and says it existed; CREATE_ALWAYS truncates.
  h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  // The open succeeds and still sets the last error, so it has to be read before another call can
  // replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // SetEndOfFile cuts at the current position, so this seek is what decides the new size of 5.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);
  h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
}

TEST(KernelFile, FailuresGiveWin32Errors) {
  KernelTempDir dir;
  struct Case {
    std::string path;
    DWORD disposition;
    DWORD error;
  };
  // The second case fails although CREATE_ALWAYS may create a file, because its parent folders are
  // missing; that is a path error, not a file error. The last one has a disposition outside the
  // defined set.
  const Case cases[] = {
      {dir.File("missing.txt"), OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {dir.File("no/dir/x.txt"), CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {dir.path(), OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder
      {dir.File("x.txt"), 99, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    std::u16string w = velm::Utf8ToUtf16(c.path);
    EXPECT_EQ(CreateFileW(w.c_str(), GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // A nonzero start shows that a failed read still sets the count to 0.
  DWORD done = 5;
  char b[4];
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, b, 4, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x10), b, 4, &done, nullptr));
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(KernelFile, PathFunctions) {
  KernelTempDir dir;
  std::u16string a = dir.WFile("a.txt"), b = dir.WFile("b.txt"), sub = dir.WFile("data");
  KernelTempDir::Write(dir.File("a.txt"), "content");
  EXPECT_EQ(GetFileAttributesW(a.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(b.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The third argument asks the copy to fail if the target exists: the first copy creates b.txt,
  // the same call again is refused, and FALSE further down replaces the content.
  EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(KernelTempDir::Read(dir.File("b.txt")), "content");
  EXPECT_FALSE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  KernelTempDir::Write(dir.File("a.txt"), "new");
  EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(KernelTempDir::Read(dir.File("b.txt")), "new");

  EXPECT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("data").c_str(), &st), 0);
  // The mask drops the file type bits; what is left must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last component is created by a call, so with x missing, x/y is a path error.
  std::u16string deep = dir.WFile("x/y");
  EXPECT_FALSE(CreateDirectoryW(deep.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(sub.c_str()));

  // Moving b.txt into the folder is what makes it non-empty: its removal fails until the moved
  // file is deleted.
  std::u16string moved = dir.WFile("data/b.txt");
  EXPECT_TRUE(MoveFileW(b.c_str(), moved.c_str()));
  EXPECT_FALSE(MoveFileW(a.c_str(), moved.c_str()));  // the target exists
  EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(moved.c_str()));
  EXPECT_FALSE(DeleteFileW(moved.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
}

// Sets a variable, or unsets it when the value is null, until the end of the scope. Two objects
// may cover the same name, as xdg and rel do below: destruction runs in reverse, so rel brings
// back the value xdg had set and xdg then brings back the one from before the test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setenv or unsetenv may invalidate the
    // pointer getenv returned. had_ keeps an unset variable apart from one set to an empty text.
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_;
};

TEST(KernelEnvironment, VariablesAndTheUsersFolders) {
  KernelTempDir dir;
  std::string data = dir.File("xdg");
  // With APPDATA itself unset, the lookup below has to answer from XDG_DATA_HOME; TEMP is answered
  // from TMPDIR in the same way.
  ScopedEnv appdata("APPDATA", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  ScopedEnv tmp("TMPDIR", dir.path().c_str());

  WCHAR buf[300];
  // On success the count leaves out the closing NUL, while the size answered for a short buffer
  // includes it, hence n + 1 below.
  DWORD n = GetEnvironmentVariableW(u"APPDATA", buf, 300);
  EXPECT_EQ(std::u16string(buf, n), velm::Utf8ToUtf16(data));
  EXPECT_EQ(GetEnvironmentVariableW(u"APPDATA", buf, 3), n + 1);  // short buffer: the size needed
  n = GetEnvironmentVariableW(u"TEMP", buf, 300);
  EXPECT_EQ(std::u16string(buf, n), velm::Utf8ToUtf16(dir.path()));
  n = GetTempPathW(300, buf);
  EXPECT_EQ(std::u16string(buf, n), velm::Utf8ToUtf16(dir.path() + "/"));

  EXPECT_TRUE(SetEnvironmentVariableW(u"VELM_KERNEL_TEST", u"值"));
  n = GetEnvironmentVariableW(u"VELM_KERNEL_TEST", buf, 300);
  EXPECT_EQ(std::u16string(buf, n), u"值");
  // A null value removes the variable, so the next lookup answers 0 with its own error code.
  EXPECT_TRUE(SetEnvironmentVariableW(u"VELM_KERNEL_TEST", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"VELM_KERNEL_TEST", buf, 300), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // An equals sign separates name from value in the environment, so a name cannot contain one.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));

  // The folder does not exist yet: without the create flag the call fails.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf), E_FAIL);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
  EXPECT_EQ(std::u16string(buf), velm::Utf8ToUtf16(data));
  struct stat st {};
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, buf), E_INVALIDARG);

  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  ScopedEnv rel("XDG_DATA_HOME", "relative");
  // The fallback is HOME plus /.local/share. Only the text is compared, so the folder need not
  // exist.
  ScopedEnv home("HOME", "/home/someone");
  n = GetEnvironmentVariableW(u"APPDATA", buf, 300);
  EXPECT_EQ(std::u16string(buf, n), u"/home/someone/.local/share");
}

}  // namespace
