// The keyboard layout (the product's one language), code pages and character sets, the locales'
// font signatures, and module bitmap resources.
#include <gtest/gtest.h>

#include <cstring>

#include "win32.h"

namespace {

TEST(KeyboardLayouts, OneLayoutIsCurrentListedAndActivatable) {
  HKL hkl = GetKeyboardLayout(0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(hkl) & 0xFFFF, 0x0804u);
  // A count of zero only asks how many layouts there are and writes nothing.
  EXPECT_EQ(GetKeyboardLayoutList(0, nullptr), 1);
  HKL list[4] = {};
  EXPECT_EQ(GetKeyboardLayoutList(4, list), 1);
  EXPECT_EQ(list[0], hkl);
  EXPECT_EQ(ActivateKeyboardLayout(hkl, 0), hkl);
  // With a single layout, stepping to the next one comes back to the same handle.
  EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0), hkl);
  SetLastError(0);
  // The low word 0x0411 is Japanese, which is not the installed layout, so nothing is activated.
  EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04110411)), 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(KeyboardLayouts, CodePagesAndCharacterSets) {
  // Each row ties a code page to its character set and its bit in the code page mask: 936 goes
  // with GB2312_CHARSET and bit 18, which is 0x40000.
  struct Case {
    UINT codePage;
    UINT charset;
    DWORD csb;
  } cases[] = {{1252, ANSI_CHARSET, 1u << 0},        {932, SHIFTJIS_CHARSET, 1u << 17},
               {936, GB2312_CHARSET, 1u << 18},      {949, HANGEUL_CHARSET, 1u << 19},
               {950, CHINESEBIG5_CHARSET, 1u << 20}, {1251, RUSSIAN_CHARSET, 1u << 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    CHARSETINFO csi = {};
    // For these source kinds the first parameter carries the number itself in the pointer's place,
    // not the address of one.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(c.codePage)), &csi,
                                     TCI_SRCCODEPAGE));
    EXPECT_EQ(csi.ciCharset, c.charset);
    EXPECT_EQ(csi.ciACP, c.codePage);
    EXPECT_EQ(csi.fs.fsCsb[0], c.csb);
    CHARSETINFO back = {};
    // The way back, from the character set alone, has to reach the same code page.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(c.charset)), &back,
                                     TCI_SRCCHARSET));
    EXPECT_EQ(back.ciACP, c.codePage);
  }
  CHARSETINFO csi = {};
  // UTF-8 (65001) has no character set of its own, so there is nothing to translate to.
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(65001)), &csi, TCI_SRCCODEPAGE));
  // The code page is a known one here, so only the missing output structure can cause the failure.
  EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(936)), nullptr, TCI_SRCCODEPAGE));
}

TEST(KeyboardLayouts, LocaleFontSignatures) {
  LOCALESIGNATURE zh = {}, ja = {}, en = {};
  // A length of zero asks for the size needed. This kind of data is a binary structure, so the
  // size is in bytes although the parameter is a text pointer.
  EXPECT_EQ(GetLocaleInfoA(0x0804, LOCALE_FONTSIGNATURE, nullptr, 0), static_cast<int>(sizeof(zh)));
  ASSERT_EQ(GetLocaleInfoA(0x0804, LOCALE_FONTSIGNATURE, reinterpret_cast<LPSTR>(&zh), sizeof(zh)),
            static_cast<int>(sizeof(zh)));
  ASSERT_GT(GetLocaleInfoA(0x0411, LOCALE_FONTSIGNATURE, reinterpret_cast<LPSTR>(&ja), sizeof(ja)), 0);
  ASSERT_GT(GetLocaleInfoA(0x0409, LOCALE_FONTSIGNATURE, reinterpret_cast<LPSTR>(&en), sizeof(en)), 0);
  // Bits 18 and 17 are the ones listed for code pages 936 and 932 in the table above.
  EXPECT_EQ(zh.lsCsbDefault[0], 1u << 18);
  EXPECT_EQ(ja.lsCsbDefault[0], 1u << 17);
  // Chinese and Japanese share the ideographs (Unicode subset 59); English has none of them.
  EXPECT_TRUE(zh.lsUsb[1] & ja.lsUsb[1] & (1u << 27));
  // A word of lsUsb covers 32 subsets, so subset 59 is in word 1 at bit 59 - 32 = 27.
  EXPECT_FALSE(en.lsUsb[1] & (1u << 27));
  // Too small a buffer, another kind of data, an unknown locale.
  char small[8];
  // Eight bytes cannot hold the structure, and the answer is 0, not a partial copy.
  EXPECT_EQ(GetLocaleInfoA(0x0804, LOCALE_FONTSIGNATURE, small, sizeof(small)), 0);
  EXPECT_EQ(GetLocaleInfoA(0x0804, 0x0002, small, sizeof(small)), 0);
  EXPECT_EQ(GetLocaleInfoA(0x0401, LOCALE_FONTSIGNATURE, reinterpret_cast<LPSTR>(&en), sizeof(en)), 0);
}

// BMP files usually store the bottom row first, so a loader that kept the file's order would swap
// the rows checked here.
TEST(ModuleBitmaps, ABmpResourceLoadsTopRowFirst) {
  HINSTANCE self = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
  HBITMAP hbmp = LoadBitmapW(self, MAKEINTRESOURCEW(301));
  ASSERT_NE(hbmp, nullptr);
  BITMAP bm = {};
  ASSERT_TRUE(GetObjectW(hbmp, sizeof(bm), &bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  // GetPixel reads through a device context, so the bitmap has to be selected first; the previous
  // one is kept for putting back.
  HGDIOBJ old = SelectObject(dc, hbmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(128, 128, 128));
  // A bitmap still selected into a context cannot be deleted, so the old one goes back before the
  // cleanup.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(hbmp);
  // No such bitmap, data that is no BMP, no module.
  EXPECT_EQ(LoadBitmapW(self, MAKEINTRESOURCEW(399)), nullptr);
  EXPECT_EQ(LoadBitmapW(self, MAKEINTRESOURCEW(302)), nullptr);
  // Null does not stand for the program here, as it does in FindResourceW, so bitmap 301 is not
  // found.
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(301)), nullptr);
}

}  // namespace
