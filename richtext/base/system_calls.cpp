#include "richtext/base/system_calls.h"

#include <atomic>
#include <cstdint>

namespace {
const WORD kCodePageByPrimaryLang[46] = {
    0,    1256, 1251, 1252, 950,  1250, 1252, 1252, 1253, 1252, 1252, 1252, 1252, 1255, 1250, 1252,
    1252, 932,  949,  1252, 1252, 1250, 1252, 0,    1250, 1251, 1250, 1250, 1250, 1252, 874,  1254,
    0,    1252, 1251, 1251, 1250, 1257, 1257, 1257, 0,    1256, 0,    0,    0,    1252};
}  // namespace

UINT CodePageFromLangID(LANGID langid) {
  UINT primary = langid & 0x3FF;
  UINT cp;
  if (primary < 26) {
    cp = kCodePageByPrimaryLang[primary];
  } else if (langid == 0x0C1A) {
    return 1251;
  } else if (primary < 46) {
    cp = kCodePageByPrimaryLang[primary];
  } else {
    return primary == 54 ? 1252 : 0;
  }
  if (cp == 950 && !(langid & 0x400)) cp = 936;
  return cp;
}

namespace {
UINT g_keyboardCodePageOverride = 0;
}

#ifdef VELM_TEST_HOOKS
void SetKeyboardCodePageForTesting(UINT cp) { g_keyboardCodePageOverride = cp; }
#endif
UINT QuorKeyboardCodePage() { return g_keyboardCodePageOverride ? g_keyboardCodePageOverride : GetACP(); }
UINT QuorThreadCodePage() { return GetACP(); }

// ---- character types

namespace {
// Types of each UTF-16 unit for CT_CTYPE1 and CT_CTYPE3, filled a page of 256 units at a time on
// first use. Static storage: nothing to allocate or free, and the zero pages cost no memory until
// touched. Relaxed atomics keep a page filled twice at once by two threads well defined (both
// write the same values); the page's ready flag publishes it.
constexpr unsigned kPageBits = 8;
constexpr unsigned kPages = 0x10000 >> kPageBits;
std::atomic<uint16_t> g_types[2][0x10000];
std::atomic<uint8_t> g_pageReady[2][kPages];

int KindOf(DWORD type) { return type == CT_CTYPE1 ? 0 : type == CT_CTYPE3 ? 1 : -1; }
BOOL IsSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

std::atomic<uint16_t>* TypePage(int kind, DWORD type, unsigned page) {
  std::atomic<uint16_t>* p = &g_types[kind][page << kPageBits];
  if (!g_pageReady[kind][page].load(std::memory_order_acquire)) {
    for (unsigned i = 0; i < (1u << kPageBits); i++) {
      // One unit at a time: a lone surrogate gets its own answer, as it does in a single call.
      WCHAR ch = static_cast<WCHAR>((page << kPageBits) | i);
      WORD w = 0;
      GetStringTypeExW(0, type, &ch, 1, &w);
      p[i].store(w, std::memory_order_relaxed);
    }
    g_pageReady[kind][page].store(1, std::memory_order_release);
  }
  return p;
}

WORD CachedType(int kind, DWORD type, WCHAR ch) {
  return TypePage(kind, type, static_cast<unsigned>(ch) >> kPageBits)[ch & ((1u << kPageBits) - 1)].load(
      std::memory_order_relaxed);
}
}  // namespace

namespace quor::sys {

WORD CharType(DWORD dwInfoType, WCHAR ch) {
  const int kind = KindOf(dwInfoType);
  if (kind >= 0) return CachedType(kind, dwInfoType, ch);
  WORD w = 0;
  GetStringTypeExW(0, dwInfoType, &ch, 1, &w);
  return w;
}

BOOL StringTypeEx(DWORD dwInfoType, const WCHAR* pch, int cch, WORD* pwType) {
  const int kind = KindOf(dwInfoType);
  if (kind < 0 || !pch || !pwType || cch <= 0) return GetStringTypeExW(0, dwInfoType, pch, cch, pwType);
  // A surrogate pair takes the character's first-kind type in both units: the kernel decides
  // those. Third-kind types mark each surrogate unit by itself, so they come from the table.
  if (kind == 0) {
    for (int i = 0; i < cch; i++)
      if (IsSurrogate(pch[i])) return GetStringTypeExW(0, dwInfoType, pch, cch, pwType);
  }
  for (int i = 0; i < cch; i++) pwType[i] = CachedType(kind, dwInfoType, pch[i]);
  return TRUE;
}

}  // namespace quor::sys
