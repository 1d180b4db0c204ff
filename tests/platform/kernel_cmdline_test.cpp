/*
 * Exercises command-line splitting and opening files by wide name through Win32 calls. Split
 * copies the returned argument array into a vector, so tests compare plain values. One test feeds
 * it the process's own command line and takes the expected arguments from /proc.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel_test_util.h"

namespace {

std::vector<std::u16string> Split(const char16_t* line) {
  int n = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &n);
  EXPECT_NE(argv, nullptr);
  std::vector<std::u16string> out;
  for (int i = 0; argv && i < n; ++i) out.emplace_back(argv[i]);
  if (argv) {
    // The array holds one entry past the count, a null terminator as in main's argv.
    EXPECT_EQ(argv[n], nullptr);
  }
  EXPECT_EQ(LocalFree(argv), nullptr);
  return out;
}

TEST(KernelCommandLine, SplitsWithWindowsRules) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(Split(u"prog a  b\tc"), (V{u"prog", u"a", u"b", u"c"}));
  EXPECT_EQ(Split(u"\"C:\\Program Files\\t.exe\" \"a b\" x"), (V{u"C:\\Program Files\\t.exe", u"a b", u"x"}));
  // Backslashes are literal unless a quote follows: then each pair yields one, and an odd one left
  // over escapes the quote, so f\\\"g becomes f\"g.
  EXPECT_EQ(Split(u"p a\\\\b \"c\\\"d\" \"e\\\\\" f\\\\\\\"g"), (V{u"p", u"a\\\\b", u"c\"d", u"e\\", u"f\\\"g"}));
  EXPECT_EQ(Split(u"p \"\" \"unterminated arg"), (V{u"p", u"", u"unterminated arg"}));
  EXPECT_EQ(Split(u"p /home/reader/书.txt"), (V{u"p", u"/home/reader/书.txt"}));
  // An empty line names the program itself.
  auto self = Split(u"");
  ASSERT_EQ(self.size(), 1u);
  EXPECT_NE(self[0].find(u"platform_test"), std::u16string::npos);
}

TEST(KernelCommandLine, OwnCommandLineSplitsBackIntoTheArguments) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> want;
  for (size_t s = 0; s < all.size();) {
    // Each argument ends in a NUL, so two in a row yield an empty argument.
    size_t e = all.find('\0', s);
    want.push_back(velm::Utf8ToUtf16(all.substr(s, e - s)));
    s = e + 1;
  }
  EXPECT_EQ(Split(GetCommandLineW()), want);
}

TEST(KernelCommandLine, WideFopen) {
  KernelTempDir dir;
  std::u16string name = dir.WFile("书.txt");
  // A non-null start value shows that the failed open itself writes null.
  FILE* f = reinterpret_cast<FILE*>(1);
  EXPECT_NE(_wfopen_s(&f, name.c_str(), u"rb"), 0);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(_wfopen_s(&f, name.c_str(), u"wb"), 0);
  std::fputs("body", f);
  std::fclose(f);
  EXPECT_EQ(KernelTempDir::Read(dir.File("书.txt")), "body");
  EXPECT_NE(_wfopen_s(nullptr, name.c_str(), u"rb"), 0);
}

}  // namespace
