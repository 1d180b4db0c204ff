// Character types, case mapping and the lstr* helpers, over ICU's character properties.
#include "win/kernel.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstring>

namespace {

// Classifies UTF-16 text and maps its case through ICU, and supplies the wide and narrow string
// helpers, the fixed locale ids and MulDiv. GetStringTypeExW decodes the text into code points and
// hands each one to Ctype1, Ctype2 or Ctype3, depending on the requested type. The wide case
// functions pass an ICU mapping to MapString or MapInPlace, while the caseless comparisons fold
// through FoldForCompare. Nothing is kept between calls apart from the last error, and results go
// into buffers that the caller owns and sizes.
bool IsPunctOrSymbol(UChar32 c) {
  int8_t t = u_charType(c);
  return u_ispunct(c) || t == U_MATH_SYMBOL || t == U_CURRENCY_SYMBOL || t == U_MODIFIER_SYMBOL ||
         t == U_OTHER_SYMBOL;
}

// The bits add up: 'a' gets C1_DEFINED, C1_LOWER, C1_XDIGIT and C1_ALPHA together. An unassigned
// code point gets 0, without even C1_DEFINED.
WORD Ctype1(UChar32 c) {
  if (!u_isdefined(c)) return 0;
  WORD r = C1_DEFINED;
  if (u_isupper(c)) r |= C1_UPPER;
  if (u_islower(c)) r |= C1_LOWER;
  if (u_isdigit(c)) r |= C1_DIGIT;
  if (u_isspace(c)) r |= C1_SPACE;
  if (IsPunctOrSymbol(c)) r |= C1_PUNCT;
  if (u_iscntrl(c)) r |= C1_CNTRL;
  // Tab is named explicitly because its ICU category is control, not space separator.
  if (c == u' ' || c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR) r |= C1_BLANK;
  // Hex digits are ASCII only, so a fullwidth digit gets C1_DIGIT but not C1_XDIGIT.
  if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) r |= C1_XDIGIT;
  if (u_isalpha(c)) r |= C1_ALPHA;
  return r;
}

// Exactly one class comes back, not a set of bits. Directions without a case of their own, such as
// non-spacing marks and embedding controls, end in C2_NOTAPPLICABLE.
WORD Ctype2(UChar32 c) {
  switch (u_charDirection(c)) {
    case U_LEFT_TO_RIGHT: return C2_LEFTTORIGHT;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC: return C2_RIGHTTOLEFT;
    case U_EUROPEAN_NUMBER: return C2_EUROPENUMBER;
    case U_EUROPEAN_NUMBER_SEPARATOR: return C2_EUROPESEPARATOR;
    case U_EUROPEAN_NUMBER_TERMINATOR: return C2_EUROPETERMINATOR;
    case U_ARABIC_NUMBER: return C2_ARABICNUMBER;
    case U_COMMON_NUMBER_SEPARATOR: return C2_COMMONSEPARATOR;
    case U_BLOCK_SEPARATOR: return C2_BLOCKSEPARATOR;
    case U_SEGMENT_SEPARATOR: return C2_SEGMENTSEPARATOR;
    case U_WHITE_SPACE_NEUTRAL: return C2_WHITESPACE;
    case U_OTHER_NEUTRAL: return C2_OTHERNEUTRAL;
    default: return C2_NOTAPPLICABLE;
  }
}

// Takes the raw unit besides the code point because the surrogate tests come first: each half of a
// pair reports only which half it is, never the properties of the whole character.
WORD Ctype3(UChar32 c, char16_t unit) {
  if (U16_IS_LEAD(unit)) return C3_HIGHSURROGATE;
  if (U16_IS_TRAIL(unit)) return C3_LOWSURROGATE;
  WORD r = 0;
  int8_t t = u_charType(c);
  if (t == U_NON_SPACING_MARK) r |= C3_NONSPACING;
  if (u_hasBinaryProperty(c, UCHAR_DIACRITIC)) r |= C3_DIACRITIC;
  if (t == U_COMBINING_SPACING_MARK || (t == U_NON_SPACING_MARK && u_isalpha(c))) r |= C3_VOWELMARK;
  if (IsPunctOrSymbol(c) && c > 0x7F) r |= C3_SYMBOL;
  UBlockCode b = ublock_getCode(c);
  // Halfwidth katakana sit in the block of halfwidth and fullwidth forms, so the block test alone
  // would miss them.
  if (b == UBLOCK_KATAKANA || b == UBLOCK_KATAKANA_PHONETIC_EXTENSIONS || (c >= 0xFF66 && c <= 0xFF9F)) r |= C3_KATAKANA;
  if (b == UBLOCK_HIRAGANA) r |= C3_HIRAGANA;
  int w = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  // Neutral and ambiguous widths set neither the halfwidth nor the fullwidth bit.
  if (w == U_EA_HALFWIDTH || w == U_EA_NARROW) r |= C3_HALFWIDTH;
  if (w == U_EA_FULLWIDTH || w == U_EA_WIDE) r |= C3_FULLWIDTH;
  if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) r |= C3_IDEOGRAPH;
  if (c == 0x0640) r |= C3_KASHIDA;
  if (u_isalpha(c) || u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) r |= C3_ALPHA;
  return r;
}

// Walks n units by code point and overwrites each character where it stands. A mapping that needs
// a different number of units is skipped and the original character stays.
template <class Map>
void MapInPlace(char16_t* s, size_t n, Map map) {
  for (size_t i = 0; i < n;) {
    UChar32 c;
    size_t start = i;
    U16_NEXT(s, i, n, c);
    UChar32 m = map(c);
    // Only same-length mappings, as the buffer cannot grow.
    if (U16_LENGTH(m) == static_cast<int>(i - start)) {
      // The append macro advances its index, so it works on a copy; i already points at the next
      // character.
      size_t j = start;
      U16_APPEND_UNSAFE(s, j, m);
    }
  }
}

// Serves both calling forms of CharLowerW and CharUpperW: a real pointer is mapped in place up to
// its terminator and returned, a value in the low word comes back mapped as a value.
LPWSTR MapString(LPWSTR s, UChar32 (*map)(UChar32)) {
  if (!s) return nullptr;
  if (IS_INTRESOURCE(s)) {  // a single character in the low word
    char16_t c = static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(s));
    UChar32 m = map(c);
    // The answer has room for one UTF-16 unit, so a longer mapping falls back to the input
    // character.
    if (U16_LENGTH(m) != 1) m = c;
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<char16_t>(m)));
  }
  MapInPlace(s, std::char_traits<char16_t>::length(s), map);
  return s;
}

UChar32 FoldForCompare(UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

}  // namespace

extern "C" {

BOOL GetStringTypeExW(LCID, DWORD type, LPCWSTR src, int cch, LPWORD out) {
  if (!src || !out || cch == 0 || cch < -1 || (type != CT_CTYPE1 && type != CT_CTYPE2 && type != CT_CTYPE3)) {
    // A bad type is reported ahead of bad pointers or a bad length when both are wrong.
    SetLastError(type != CT_CTYPE1 && type != CT_CTYPE2 && type != CT_CTYPE3 ? ERROR_INVALID_FLAGS
                                                                              : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With -1 the terminator is classified too, so out needs length + 1 entries: "ab" fills three.
  size_t n = cch == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(cch);
  // One answer per UTF-16 unit; both units of a pair get the character's class.
  for (size_t i = 0; i < n;) {
    size_t start = i;
    UChar32 c;
    // Never reads past n: a pair cut off by cch is decoded as a lone surrogate.
    U16_NEXT(src, i, n, c);
    for (size_t k = start; k < i; ++k) {
      if (type == CT_CTYPE1) out[k] = Ctype1(c);
      else if (type == CT_CTYPE2) out[k] = Ctype2(c);
      else out[k] = Ctype3(c, src[k]);  // surrogate units are marked as such
    }
  }
  return TRUE;
}

BOOL GetStringTypeW(DWORD type, LPCWSTR src, int cch, LPWORD out) {
  return GetStringTypeExW(LOCALE_USER_DEFAULT, type, src, cch, out);
}

LPWSTR CharLowerW(LPWSTR s) { return MapString(s, u_tolower); }
LPWSTR CharUpperW(LPWSTR s) { return MapString(s, u_toupper); }

DWORD CharLowerBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  // The count rules here, not a terminator, so embedded zeros do not stop the mapping.
  MapInPlace(s, n, u_tolower);
  return n;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  MapInPlace(s, n, u_toupper);
  return n;
}

// Narrow text is UTF-8; only ASCII letters change so the byte length stays.
LPSTR CharLowerA(LPSTR s) {
  if (!s) return nullptr;
  if (IS_INTRESOURCE(s)) {
    auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(s));
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
  }
  // Bytes of multi-byte UTF-8 sequences all lie outside the ASCII range, so they pass through
  // untouched.
  for (char* p = s; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return s;
}

LPSTR CharUpperA(LPSTR s) {
  if (!s) return nullptr;
  if (IS_INTRESOURCE(s)) {
    auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(s));
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
  }
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return s;
}

// The program runs as a Simplified Chinese (PRC) system.
LCID GetThreadLocale() { return 0x0804; }
LCID GetUserDefaultLCID() { return 0x0804; }
LCID GetSystemDefaultLCID() { return 0x0804; }
LANGID GetUserDefaultLangID() { return 0x0804; }
LANGID GetSystemDefaultLangID() { return 0x0804; }
LANGID GetUserDefaultUILanguage() { return 0x0804; }

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(std::char_traits<char16_t>::length(s)) : 0; }
int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// The caller must provide room for the text and its terminator, as no size is checked. On a null
// argument dst is left alone.
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  size_t n = std::char_traits<char16_t>::length(src);
  std::memmove(dst, src, (n + 1) * sizeof(char16_t));
  return dst;
}

// Copies at most iMaxLength - 1 characters and always terminates.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  // With no room even for a terminator, dst is returned unwritten.
  if (!dst || max <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  // With max 4, "hello" becomes "hel" plus this terminator; a null src leaves an empty string.
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  lstrcpyW(dst + std::char_traits<char16_t>::length(dst), src);
  return dst;
}

// Compares raw unit values, so 'Z' sorts before 'a'. A null pointer sorts before any string, and
// two nulls are equal.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Order follows the folded values: 'A' folds to 'a' (0x61) and so sorts after '_' (0x5F).
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (size_t i = 0; i < n; ++i) {
    UChar32 ca = FoldForCompare(a[i]), cb = FoldForCompare(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    // The folded units are equal here, so a zero in a means that b ends as well.
    if (!a[i]) return 0;
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a, b); }

// (a * b) / c rounded half away from zero; -1 when c is 0 or the result overflows.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two 32-bit values always fits in 64 bits.
  int64_t p = static_cast<int64_t>(a) * b;
  bool neg = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  // Widened before negating, since the lowest int has no positive counterpart in 32 bits.
  uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  // Adding half the divisor to the magnitudes rounds away from zero: 7 * 1 / 2 gives (7 + 1) / 2 =
  // 4, and -7 gives -4.
  uint64_t q = (up + uc / 2) / uc;
  // The negative side reaches one further, so -2147483648 is still a valid result. As -1 can also
  // be a true quotient, it does not prove failure.
  if (q > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
  return neg ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}

}  // extern "C"
