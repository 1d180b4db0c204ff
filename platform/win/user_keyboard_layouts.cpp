// Keyboard layouts and the locale data the text engine asks for: one layout, the product's
// language (Simplified Chinese), the code-page to character-set table and the font signatures of
// the East Asian locales and English.
#include <algorithm>
#include <cstring>

#include "win/user.h"

namespace {

// Simplified Chinese, language and device identifier alike.
HKL const kLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x08040804u));

struct CharsetRow {
  UINT charset;
  UINT codePage;
  int csbBit;  // the code-page bit of a font signature
};
const CharsetRow kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},        {EASTEUROPE_CHARSET, 1250, 1}, {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},       {TURKISH_CHARSET, 1254, 4},    {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6},      {BALTIC_CHARSET, 1257, 7},     {VIETNAMESE_CHARSET, 1258, 8},
    {THAI_CHARSET, 874, 16},        {SHIFTJIS_CHARSET, 932, 17},   {GB2312_CHARSET, 936, 18},
    {HANGEUL_CHARSET, 949, 19},     {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
    {SYMBOL_CHARSET, 42, 31},
};

struct LocaleRow {
  WORD lang;  // primary language and sublanguage
  DWORD usb[4];
  DWORD csbDefault;
  DWORD csbSupported;
};
// Unicode subset bits: 0 Basic Latin, 1 Latin-1, 48 CJK symbols, 49 Hiragana, 50 Katakana,
// 54 enclosed CJK, 55 CJK compatibility, 56 Hangul syllables, 59 CJK ideographs, 61 CJK strokes,
// 65 half and full width forms (bit 68).
const LocaleRow kLocales[] = {
    {0x0804, {0x00000003, 0x08CF0000, 0x00000010, 0}, 1u << 18, (1u << 18) | 1u},
    {0x0404, {0x00000003, 0x08CF0000, 0x00000010, 0}, 1u << 20, (1u << 20) | 1u},
    {0x0411, {0x00000003, 0x08C70000, 0x00000010, 0}, 1u << 17, (1u << 17) | 1u},
    {0x0412, {0x00000003, 0x01C30000, 0x00000010, 0}, 1u << 19, (1u << 19) | 1u},
    {0x0409, {0x00000003, 0, 0, 0}, 1u, 1u},
};

}  // namespace

extern "C" {

HKL GetKeyboardLayout(DWORD) { return kLayout; }

int GetKeyboardLayoutList(int count, HKL* list) {
  if (count <= 0 || !list) return 1;
  list[0] = kLayout;
  return 1;
}

HKL ActivateKeyboardLayout(HKL layout, UINT) {
  uintptr_t v = reinterpret_cast<uintptr_t>(layout);
  if (layout == kLayout || v == HKL_NEXT || v == HKL_PREV) return kLayout;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL TranslateCharsetInfo(DWORD* src, LPCHARSETINFO info, DWORD flags) {
  if (!info) return FALSE;
  UINT key = static_cast<UINT>(reinterpret_cast<uintptr_t>(src));
  for (const CharsetRow& r : kCharsets) {
    if ((flags == TCI_SRCCODEPAGE && r.codePage == key) || (flags == TCI_SRCCHARSET && r.charset == key)) {
      std::memset(info, 0, sizeof(*info));
      info->ciCharset = r.charset;
      info->ciACP = r.codePage;
      info->fs.fsCsb[0] = 1u << r.csbBit;
      return TRUE;
    }
  }
  return FALSE;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cch) {
  if (type != LOCALE_FONTSIGNATURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WORD lang = static_cast<WORD>(locale & 0xFFFF);
  for (const LocaleRow& r : kLocales) {
    if (r.lang != lang) continue;
    LOCALESIGNATURE sig = {};
    std::memcpy(sig.lsUsb, r.usb, sizeof(sig.lsUsb));
    sig.lsCsbDefault[0] = r.csbDefault;
    sig.lsCsbSupported[0] = r.csbSupported;
    const int need = static_cast<int>(sizeof(sig));
    if (!cch) return need;
    if (!data || cch < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(data, &sig, sizeof(sig));
    return need;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // extern "C"
