// The few system services the text core calls: character types, case mapping and code-page
// conversion, over the platform's kernel functions.
#pragma once
#include "win/kernel.h"
#include "win/types.h"

// The engine's code pages: the product runs with one fixed code page (the system ANSI one).
UINT QuorKeyboardCodePage();
// Tests replace the keyboard's code page (0 restores the system's).
void SetKeyboardCodePageForTesting(UINT cp);
UINT QuorThreadCodePage();
// The code page of a language id, by the engine's table.
UINT CodePageFromLangID(LANGID langid);

namespace quor::sys {
// Character types of the kernel's GetStringTypeExW. The first and third kinds, asked for every
// character the engine measures or breaks, are kept per character once asked (they never change).
BOOL StringTypeEx(DWORD dwInfoType, const WCHAR* pch, int cch, WORD* pwType);
WORD CharType(DWORD dwInfoType, WCHAR ch);
inline WCHAR CharLower(WCHAR ch) {
  CharLowerBuffW(&ch, 1);
  return ch;
}
inline void CharLowerBuff(WCHAR* pch, DWORD cch) { CharLowerBuffW(pch, cch); }
inline void CharUpperBuff(WCHAR* pch, DWORD cch) { CharUpperBuffW(pch, cch); }
inline int WideToNarrow(UINT cp, const WCHAR* pwch, int cwch, char* pch, int cchMax) {
  if (cwch <= 0) return 0;
  return WideCharToMultiByte(cp, 0, pwch, cwch, pch, cchMax, nullptr, nullptr);
}
inline int NarrowToWide(UINT cp, const char* pch, int cch, WCHAR* pwch, int cwchMax) {
  if (cch <= 0) return 0;
  return MultiByteToWideChar(cp, 0, pch, cch, pwch, cwchMax);
}
}  // namespace quor::sys
