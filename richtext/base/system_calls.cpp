#include "richtext/base/system_calls.h"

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

void SetKeyboardCodePageForTesting(UINT cp) { g_keyboardCodePageOverride = cp; }
UINT QuorKeyboardCodePage() { return g_keyboardCodePageOverride ? g_keyboardCodePageOverride : GetACP(); }
UINT QuorThreadCodePage() { return GetACP(); }
