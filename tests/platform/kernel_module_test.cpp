/*
 * Checks how modules are loaded, named and searched for exports and embedded resources. A module
 * handle comes from LoadLibrary or GetModuleHandle and is then handed to the export, file name or
 * resource calls. Successful loads add a reference and are paired with FreeLibrary, while handles
 * from GetModuleHandle are not freed. Expected paths are built from the folder of the running
 * program, which has to be named platform_test.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Has no trailing separator, so callers add their own before a file name.
std::u16string ExeDirW() { return velm::Utf8ToUtf16(velm::ExecutableDir()); }

TEST(KernelModule, LoadsOnlyFromTheExecutablesFolder) {
  HMODULE m = LoadLibraryW(u"KernelTestModule.dll");
  ASSERT_NE(m, nullptr);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "KernelTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // Names the module merely imports are not its exports.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "GetTickCount"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  // MAKEINTRESOURCEA(1) passes an ordinal in place of a name pointer, and lookup by ordinal finds
  // nothing here.
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);

  // The same module by absolute path of the program's folder (doubled separators are fine).
  std::u16string full = ExeDirW() + u"//KernelTestModule.dll";
  EXPECT_EQ(LoadLibraryW(full.c_str()), m);
  EXPECT_EQ(GetModuleHandleW(u"KernelTestModule.dll"), m);
  // The extension may be left out, and the narrow call reaches the same module as the wide one.
  EXPECT_EQ(LoadLibraryA("KernelTestModule"), m);
  // The module was loaded three times, twice by the wide call and once by the narrow one.
  // GetModuleHandleW adds no reference, so three frees balance the count.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(KernelModule, RefusesEverythingElse) {
  std::u16string outside = velm::Utf8ToUtf16(velm::ExecutableDir() + "/../dist/VelmPlatform.dll");
  // The names try different ways out of the allowed folder: system libraries, climbing with either
  // kind of slash, absolute paths, a subfolder, a trailing slash, another extension and names with
  // nothing before the dot.
  const std::u16string names[] = {
      u"dwmapi.dll", u"Shcore.dll", u"SHCORE.DLL",
      outside, u"../dist/VelmPlatform.dll", u"VelmPlatform.dll/", u"/usr/lib/x86_64-linux-gnu/libc.so.6", u"/tmp/KernelTestModule.dll",
      u"sub/KernelTestModule.dll", u"..\\KernelTestModule.dll", u"KernelTestModule.so",
      u"..", u"", u".dll",
  };
  for (const auto& n : names) {
    // The loop shares its checks between all names, so the trace says which one failed.
    SCOPED_TRACE(velm::Utf16ToUtf8(n));
    // Cleared on each round, or the error of one name would count for the next.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(n.c_str()), nullptr);
    EXPECT_NE(GetLastError(), 0u);
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "x"), nullptr);
}

TEST(KernelModule, ThePlatformLibrarysFolderCountsAsTheProgramsFolder) {
  // Test programs do not live beside the libraries; the platform library's folder is searched too.
  HMODULE platform = GetModuleHandleW(u"VelmPlatform.dll");
  ASSERT_NE(platform, nullptr);
  // Loading a library that is already in the process gives the same handle but adds a reference,
  // which the FreeLibrary below returns.
  HMODULE loaded = LoadLibraryW(u"VelmPlatform.dll");
  EXPECT_EQ(loaded, platform);
  EXPECT_TRUE(FreeLibrary(loaded));
  std::u16string beside_exe = ExeDirW() + u"/VelmPlatform.dll";
  // A path in the program's folder finds the library although it was loaded from its own folder;
  // the same name under an unrelated folder does not.
  EXPECT_EQ(GetModuleHandleW(beside_exe.c_str()), platform);
  EXPECT_EQ(GetModuleHandleW(u"/elsewhere/VelmPlatform.dll"), nullptr);
}

TEST(KernelModule, ProgramAndLinkedModulesAreKnownByName) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  // The .exe name finds the program even though its file has no extension, as the path check below
  // shows.
  EXPECT_EQ(GetModuleHandleW(u"platform_test.exe"), self);
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(path, n), ExeDirW() + u"/platform_test");
  EXPECT_EQ(GetModuleFileNameW(self, path, MAX_PATH), n);

  // A linked library answers by its Windows name, wherever it was loaded from.
  HMODULE platform = GetModuleHandleW(u"VelmPlatform.dll");
  ASSERT_NE(platform, nullptr);
  EXPECT_NE(platform, self);
  ASSERT_GT(GetModuleFileNameW(platform, path, MAX_PATH), 0u);
  EXPECT_NE(std::u16string(path).find(u"libVelmPlatform.so"), std::u16string::npos);
  EXPECT_NE(GetProcAddress(platform, "GetTickCount"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"NotLoaded.dll"), nullptr);

  // A short buffer is cut and terminated; the answer is its size.
  WCHAR small[5];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Five units hold four characters and the terminator, so a folder /opt/app would come back as
  // /opt.
  EXPECT_EQ(std::u16string(small), ExeDirW().substr(0, 4));
  char narrow[MAX_PATH];
  // The counts agree for an ASCII path, where a character takes one byte and one UTF-16 unit.
  EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, MAX_PATH), n);
}

TEST(KernelResource, FindsEmbeddedResourcesByModuleIdAndType) {
  HMODULE m = LoadLibraryW(u"KernelTestModule.dll");
  ASSERT_NE(m, nullptr);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(115), u"TTF");
  ASSERT_NE(r, nullptr);
  // "#115" is the text form of the integer id 115, and type names match in either case, so the
  // same resource handle comes back.
  EXPECT_EQ(FindResourceW(m, u"#115", u"ttf"), r);
  HGLOBAL g = LoadResource(m, r);
  ASSERT_NE(g, nullptr);
  const void* bytes = LockResource(g);
  // Fifteen letters and hyphens plus three binary bytes make 18. One of those bytes is zero, so
  // the comparison needs an explicit length and cannot be a string compare.
  ASSERT_EQ(SizeofResource(m, r), 18u);
  EXPECT_EQ(std::memcmp(bytes, "icon-font-bytes\x00\x01\x02", 18), 0);

  SetLastError(0);
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(116), u"TTF"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0);
  // The id exists, but the module has no resource of this type at all, so the error names the type
  // and not the id.
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(115), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // Another module does not see it.
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(115), u"TTF"), nullptr);

  // The program's own resources, by name.
  HRSRC p = FindResourceW(nullptr, u"greeting", RT_RCDATA);
  ASSERT_NE(p, nullptr);
  // RT_RCDATA is the integer type 10, names ignore case, and the program's own handle means the
  // same as null.
  EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), u"GREETING", MAKEINTRESOURCEW(10)), p);
  // The length comes from SizeofResource because resource data has no promised terminator.
  std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, p))), SizeofResource(nullptr, p));
  EXPECT_EQ(text, "hello from the program");

  EXPECT_EQ(LoadResource(m, reinterpret_cast<HRSRC>(0x4321)), nullptr);
  EXPECT_EQ(SizeofResource(m, reinterpret_cast<HRSRC>(0x4321)), 0u);
  EXPECT_EQ(FindResourceW(m, nullptr, u"TTF"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
