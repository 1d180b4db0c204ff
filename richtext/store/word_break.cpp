/*
 * Decides where a line may break and where word moves stop. A list of character ranges is expanded
 * into a two-level table held in two globals; without it, line-break classes come from the ctype3
 * bits alone. The default procedure classifies a buffer both ways, then scans it: the WB_LEFT and
 * WB_RIGHT families consult pairs of line-break classes, while the WB_MOVEWORD codes compare word
 * classes. CPlainTxtPosition passes the text to the engine's installed procedure in windows of at
 * most 16 characters and turns the returned index into a signed move.
 */
#include "richtext/store/word_break.h"

#include <cstring>

#include "richtext/base/task_alloc.h"
#include "richtext/engine/text_edit.h"
#include "richtext/base/system_calls.h"
#include "richtext/store/text_store.h"

namespace {
BYTE* g_pbPageIndex = nullptr;  // 1024 bytes: page (ch / 64) -> page number, 0 when unlisted
BYTE* g_pbClasses = nullptr;    // 64 bytes per listed page (page 0 first)

// Inclusive range of characters sharing one line-break class. Classes must stay below 16, since
// CanBreakBetween refuses larger ones, and 0xFF marks an unlisted character in the built table.
struct ClassRange {
  WCHAR first;
  WCHAR last;
  BYTE cls;
};

#define ONE(c, k) {c, c, k}
const ClassRange kClassList[] = {
    // 0: quotation marks
    ONE(0x0022, 0), ONE(0x0027, 0), ONE(0x301F, 0), ONE(0xFF02, 0), ONE(0xFF07, 0),
    // 1: opening brackets
    ONE(0x0028, 1), ONE(0x005B, 1), ONE(0x007B, 1), ONE(0x00AB, 1), ONE(0x2018, 1), ONE(0x201C, 1),
    ONE(0x2039, 1), ONE(0x2045, 1), ONE(0x207D, 1), ONE(0x208D, 1), ONE(0x3008, 1), ONE(0x300A, 1),
    ONE(0x300C, 1), ONE(0x300E, 1), ONE(0x3010, 1), ONE(0x3014, 1), ONE(0x3016, 1), ONE(0x3018, 1),
    ONE(0x301A, 1), ONE(0x301D, 1), ONE(0xFD3E, 1), ONE(0xFE35, 1), ONE(0xFE37, 1), ONE(0xFE39, 1),
    ONE(0xFE3B, 1), ONE(0xFE3D, 1), ONE(0xFE3F, 1), ONE(0xFE41, 1), ONE(0xFE43, 1), ONE(0xFE59, 1),
    ONE(0xFE5B, 1), ONE(0xFE5D, 1), ONE(0xFF08, 1), ONE(0xFF3B, 1), ONE(0xFF5B, 1), ONE(0xFF62, 1),
    ONE(0xFFE9, 1),
    // 2: closing marks
    ONE(0x002D, 2), ONE(0x00AD, 2), ONE(0x055D, 2), ONE(0x060C, 2), ONE(0x3001, 2), ONE(0xFE50, 2),
    ONE(0xFE51, 2), ONE(0xFF0C, 2), ONE(0xFF64, 2), ONE(0x0029, 2), ONE(0x005D, 2), ONE(0x007D, 2),
    ONE(0x00BB, 2), ONE(0x2019, 2), ONE(0x201D, 2), ONE(0x203A, 2), ONE(0x2046, 2), ONE(0x207E, 2),
    ONE(0x208E, 2), ONE(0x3009, 2), ONE(0x300B, 2), ONE(0x300D, 2), ONE(0x300F, 2), ONE(0x3011, 2),
    ONE(0x3015, 2), ONE(0x3017, 2), ONE(0x3019, 2), ONE(0x301B, 2), ONE(0x301E, 2), ONE(0xFD3F, 2),
    ONE(0xFE36, 2), ONE(0xFE38, 2), ONE(0xFE3A, 2), ONE(0xFE3C, 2), ONE(0xFE3E, 2), ONE(0xFE40, 2),
    ONE(0xFE42, 2), ONE(0xFE44, 2), ONE(0xFE5A, 2), ONE(0xFE5C, 2), ONE(0xFE5E, 2), ONE(0xFF09, 2),
    ONE(0xFF3D, 2), ONE(0xFF5D, 2), ONE(0xFF63, 2), ONE(0xFFEB, 2), ONE(0xFFFC, 2),
    // 3: characters that do not start a line
    ONE(0x3005, 3), ONE(0x309D, 3), ONE(0x309E, 3), {0x30FC, 0x30FE, 3}, ONE(0x3041, 3), ONE(0x3043, 3),
    ONE(0x3045, 3), ONE(0x3047, 3), ONE(0x3049, 3), ONE(0x3063, 3), ONE(0x3083, 3), ONE(0x3085, 3),
    ONE(0x3087, 3), ONE(0x308E, 3), ONE(0x309B, 3), ONE(0x309C, 3), ONE(0x30A1, 3), ONE(0x30A3, 3),
    ONE(0x30A5, 3), ONE(0x30A7, 3), ONE(0x30A9, 3), ONE(0x30C3, 3), ONE(0x30E3, 3), ONE(0x30E5, 3),
    ONE(0x30E7, 3), ONE(0x30EE, 3), ONE(0x30F5, 3), ONE(0x30F6, 3), {0xFF67, 0xFF70, 3}, ONE(0xFF9E, 3),
    ONE(0xFF9F, 3),
    // 4: exclamation and question marks
    ONE(0x0021, 4), ONE(0x003F, 4), ONE(0x00A1, 4), ONE(0x00BF, 4), ONE(0x01C3, 4), ONE(0x037E, 4),
    ONE(0x055C, 4), ONE(0x055E, 4), ONE(0x055F, 4), ONE(0x061F, 4), ONE(0x203C, 4), ONE(0x203D, 4),
    ONE(0x2762, 4), ONE(0x2763, 4), ONE(0xFE56, 4), ONE(0xFE57, 4), ONE(0xFF01, 4), ONE(0xFF1F, 4),
    // 5: middle dots and colons
    ONE(0x00B7, 5), ONE(0x30FB, 5), ONE(0xFF65, 5), ONE(0x061B, 5), ONE(0xFE54, 5), ONE(0xFE55, 5),
    ONE(0xFF1A, 5), ONE(0xFF1B, 5),
    // 6: separators and full stops
    ONE(0x002C, 6), ONE(0x002F, 6), ONE(0x003A, 6), ONE(0x003B, 6), ONE(0x002E, 6), ONE(0x0589, 6),
    ONE(0x06D4, 6), ONE(0x3002, 6), ONE(0xFE52, 6), ONE(0xFF0E, 6), ONE(0xFF61, 6),
    // 8: prefix currency signs
    ONE(0x0024, 8), {0x00A3, 0x00A5, 8}, ONE(0x005C, 8), ONE(0x0E3F, 8), {0x20A0, 0x20AA, 8},
    ONE(0xFF04, 8), ONE(0xFFE5, 8), ONE(0xFFE6, 8), ONE(0xFFE1, 8),
    // 9: postfix units
    ONE(0x00A2, 9), ONE(0x00B0, 9), ONE(0x2103, 9), ONE(0x2109, 9), ONE(0x212A, 9), ONE(0x0025, 9),
    ONE(0x066A, 9), ONE(0xFE6A, 9), ONE(0xFF05, 9), {0x2030, 0x2037, 9}, ONE(0xFFE0, 9),
    // 10: ideographic space
    ONE(0x3000, 10),
    // 12: digits
    {0x0030, 0x0039, 12}, {0x0660, 0x0669, 12}, {0x06F0, 0x06F9, 12}, {0x0966, 0x096F, 12},
    {0x09E6, 0x09EF, 12}, {0x0A66, 0x0A6F, 12}, {0x0AE6, 0x0AEF, 12}, {0x0B66, 0x0B6F, 12},
    {0x0BE7, 0x0BF2, 12}, {0x0C66, 0x0C6F, 12}, {0x0CE6, 0x0CEF, 12}, {0x0D66, 0x0D6F, 12},
    {0x0E50, 0x0E59, 12}, {0x0ED0, 0x0ED9, 12}, {0xFF10, 0xFF19, 12}, ONE(0x3007, 12), {0x3021, 0x3029, 12},
    // 14: spaces
    ONE(0x0009, 14), ONE(0x0020, 14), {0x2002, 0x200B, 14},
};
#undef ONE

// Classes after which a break may come before a following class (bit = following class).
constexpr WORD Bits(std::initializer_list<int> l) {
  // Each listed class sets one bit, so {1, 14} gives 0x4002.
  WORD w = 0;
  for (int b : l) w = static_cast<WORD>(w | (1u << b));
  return w;
}
// Row is the class before the gap, bit the class after it. Row 15 lacks bit 15, so letters stay
// together, but has bit 14, so a break may fall before a space. Rows 6 and 12 lack each other's
// bits, which keeps "1,000" whole.
const WORD kBreakAfter[16] = {
    0,                                                     // 0
    0,                                                     // 1
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 2
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 3
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 4
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 5
    Bits({1, 7, 8, 10, 11, 13, 14}),                       // 6
    Bits({1, 8, 10, 11, 12, 13, 14, 15}),                  // 7
    0,                                                     // 8
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 9
    Bits({0, 1, 7, 8, 10, 11, 12, 13, 14, 15}),            // 10
    Bits({1, 7, 8, 10, 11, 12, 13, 14, 15}),               // 11
    Bits({1, 7, 8, 10, 11, 13, 14}),                       // 12
    Bits({1, 7, 8, 10, 11, 12, 14}),                       // 13
    Bits({0, 1, 7, 8, 10, 11, 12, 13, 14, 15}),            // 14
    Bits({1, 7, 8, 10, 11, 14}),                           // 15
};

// Upper bound on the characters examined in one call; it sizes the stack arrays in WBContext.
constexpr LONG kMaxProcChars = 256;
}  // namespace

// Returns at once when the tables exist, so repeated calls are harmless. The globals are set only
// after both blocks are filled, so a failed allocation leaves them null and a later call can try
// again.
BOOL BuildWordBreakTables() {
  if (g_pbPageIndex) return TRUE;
  // The numbering loop tests entries before writing them, so this block has to arrive zeroed.
  BYTE* pIndex = static_cast<BYTE*>(QuorAlloc(1024));
  if (!pIndex) return FALSE;
  // Number the pages that hold a listed character; page 0 always has the first block.
  int cPages = 1;
  for (const ClassRange& r : kClassList)
    for (unsigned c = r.first; c <= r.last; c++) {
      // A page spans 64 characters: U+3000 is page 0xC0, offset 0. Page numbers are stored in a
      // byte, so the list may not touch more than 255 pages besides page 0.
      unsigned page = c >> 6;
      if (page && !pIndex[page]) pIndex[page] = static_cast<BYTE>(cPages++);
    }
  BYTE* pClasses = static_cast<BYTE*>(QuorAlloc(static_cast<size_t>(cPages) * 64));
  if (!pClasses) {
    QuorFree(pIndex);
    return FALSE;
  }
  // Listed pages also hold unlisted characters, such as 'A' beside '['; 0xFF sends those to the
  // ctype3 fallback.
  std::memset(pClasses, 0xFF, static_cast<size_t>(cPages) * 64);
  for (const ClassRange& r : kClassList)
    for (unsigned c = r.first; c <= r.last; c++) pClasses[pIndex[c >> 6] * 64 + (c & 63)] = r.cls;
  g_pbPageIndex = pIndex;
  g_pbClasses = pClasses;
  return TRUE;
}

// Nulling both pointers returns LineBreakClass to its fallback and lets BuildWordBreakTables build
// again.
void FreeWordBreakTables() {
  QuorFree(g_pbPageIndex);
  QuorFree(g_pbClasses);
  g_pbPageIndex = g_pbClasses = nullptr;
}

// The order of tests matters. Space and tab are blanks too, so they are picked out before the
// general blank case, and '-' before punctuation so that it gets WBF_BREAKAFTER. Only U+0020
// receives WBF_BREAKLINE; other blanks, such as a no-break space, share its class 2 without that
// flag.
INT ClassifyForWordBreak(WCHAR ch) {
  if (ch >= 0xAC00 && ch <= 0xD7FF) return 0x0F;
  WORD c1 = quor::sys::CharType(CT_CTYPE1, ch);
  if (ch == 0xFFFC && (c1 & C1_SPACE)) return 0;
  if ((c1 & C1_SPACE) && !(c1 & C1_BLANK)) return WBF_ISWHITE | 4;
  if (ch == ' ') return WBF_BREAKLINE | WBF_ISWHITE | 2;
  if (ch == '\t') return WBF_ISWHITE | 3;
  if (c1 & C1_BLANK) return WBF_ISWHITE | 2;
  if (ch == '-') return WBF_BREAKAFTER | 1;
  if (c1 & C1_PUNCT) return 1;
  return 0;
}

void ClassifyBufferForWordBreak(const WCHAR* pch, LONG cch, INT* pcls) {
  for (LONG i = 0; i < cch; i++) pcls[i] = ClassifyForWordBreak(pch[i]);
}

// The table wins over ctype3; symbols then give 13, kana and ideographs 11, and everything else
// 15.
BYTE LineBreakClass(WCHAR ch, WORD ctype3) {
  if (g_pbPageIndex) {
    unsigned page = ch >> 6;
    BYTE idx = g_pbPageIndex[page];
    // Index 0 means both "page 0" and "unlisted", so the page number has to tell them apart.
    if (idx || page == 0) {
      BYTE cls = g_pbClasses[idx * 64 + (ch & 63)];
      if (cls != 0xFF) return cls;
    }
  }
  if (ctype3 & C3_SYMBOL) return 13;
  if (ctype3 & (C3_KATAKANA | C3_HIRAGANA | C3_IDEOGRAPH)) return 11;
  return 15;
}

void LineBreakClasses(const WCHAR* pch, LONG cch, WORD* pctype3, BYTE* pclasses) {
  quor::sys::StringTypeEx(CT_CTYPE3, pch, static_cast<int>(cch), pctype3);
  for (LONG i = 0; i < cch; i++) pclasses[i] = LineBreakClass(pch[i], pctype3[i]);
}

// The range checks protect both the array index and the shift.
BOOL CanBreakBetween(BYTE clsBefore, BYTE clsAfter) {
  return clsBefore < 16 && clsAfter < 16 && (kBreakAfter[clsBefore] & (1u << clsAfter)) != 0;
}

namespace {
// One classified buffer. Only the first n entries of each array are filled, and Break(j) reads j -
// 1, so callers keep j between 1 and n - 1.
struct WBContext {
  const WCHAR* pch;
  int n;
  INT cls[kMaxProcChars];
  WORD ct3[kMaxProcChars];
  BYTE lb[kMaxProcChars];

  BOOL Break(int j) const { return CanBreakBetween(lb[j - 1], lb[j]); }  // between j-1 and j
  BOOL IsSpace(int j) const { return (cls[j] & WBF_BREAKLINE) != 0; }
  BOOL IsBlank(int j) const { return (cls[j] & WBF_CLASS) == 2; }
  // If s has any 0x130 bit, c joins it only when c has one too, s has a 0xF0 bit and their 0x1F0
  // bits are equal. Otherwise c must have no 0x130 bit and must share the WBF_CLASS of s.
  BOOL SameWordCore(int s, int c) const {
    if (ct3[s] & 0x130)
      return (ct3[c] & 0x130) && (ct3[s] & 0xF0) && ((ct3[s] ^ ct3[c]) & 0x1F0) == 0;
    return !(ct3[c] & 0x130) && (cls[s] & WBF_CLASS) == (cls[c] & WBF_CLASS);
  }
  // An apostrophe inside a word joins it when the word is made of class-0 characters.
  BOOL SameWord(int s, int c, int dir) const {
    // In "don't" scanned from 'd', the apostrophe is punctuation, but the 't' beyond it matches,
    // so the word continues. In "dogs' " a space lies beyond and the word ends at the 's'. An
    // apostrophe at the buffer's edge does not join.
    if (SameWordCore(s, c)) return TRUE;
    if ((pch[c] == 0x27 || pch[c] == 0x2019) && cls[s] == 0) {
      int beyond = c + dir;
      return beyond >= 0 && beyond < n && SameWordCore(s, beyond);
    }
    return FALSE;
  }
};
}  // namespace

// The length cb is in bytes and ich in characters. The two query codes answer about one character;
// the others return an index into the buffer, and an unknown code gives 0.
int DefaultWordBreakProc(const WCHAR* pch, int ich, int cb, int code) {
  int n = cb / 2;
  if (!pch || n <= 0) return 0;
  if (code == WB_CLASSIFY || code == WB_ISDELIMITER) {
    if (ich < 0 || ich >= n) return 0;
    INT cls = ClassifyForWordBreak(pch[ich]);
    return code == WB_CLASSIFY ? cls : (cls & WBF_BREAKLINE) ? 1 : 0;
  }
  // Longer buffers are cut to their first 256 characters before ich is clamped, so no answer lies
  // beyond that.
  if (n > kMaxProcChars) n = kMaxProcChars;
  if (ich < 0) ich = 0;
  if (ich > n) ich = n;
  WBContext wb;
  wb.pch = pch;
  wb.n = n;
  ClassifyBufferForWordBreak(pch, n, wb.cls);
  LineBreakClasses(pch, n, wb.ct3, wb.lb);

  switch (code) {
    case WB_LEFT:
    // In "foo bar " from 8, WB_LEFT skips the trailing space and returns 4, the start of "bar";
    // WB_LEFTBREAK stops at once at the break before that space, 7.
    case WB_LEFTBREAK: {
      int j = ich - 1;
      if (j < 0) return 0;
      if (code == WB_LEFT)
        while (j > 0 && wb.IsSpace(j)) j--;
      while (j > 0 && !wb.Break(j)) j--;
      return j;
    }
    // Blanks are passed first, then the run matching the last character found: "foo bar " from 8
    // gives 4. Nothing but blanks gives 0.
    case WB_MOVEWORDLEFT: {
      int j = ich - 1;
      while (j >= 0 && wb.IsBlank(j)) j--;
      if (j < 0) return 0;
      int s = j;
      while (j > 0 && wb.SameWord(s, j - 1, -1)) j--;
      return j;
    }
    // Finds the next break, then takes the spaces after it: "foo bar" from 0 gives 4. Index 0 is
    // stepped over untested because there is no character before it.
    case WB_RIGHT: {
      int j = ich;
      while (j < n && (j == 0 || !wb.Break(j))) j++;
      while (j < n && wb.IsSpace(j)) j++;
      return j;
    }
    // Spaces are skipped first, and the end of the word is returned: "foo bar" gives 3 from 0 and
    // 7 from 3.
    case WB_RIGHTBREAK: {
      int j = ich;
      while (j < n && wb.IsSpace(j)) j++;
      // Taking one character unconditionally guarantees progress and keeps Break away from index
      // 0.
      if (j < n) j++;
      while (j < n && !wb.Break(j)) j++;
      return j;
    }
    case WB_MOVEWORDRIGHT: {
      int j = ich;
      if (j >= n) return ich;
      // An ideograph counts as a word by itself, whatever follows it.
      if (wb.ct3[j] & C3_IDEOGRAPH) {
        j++;
      } else {
        int s = j++;
        while (j < n && wb.SameWord(s, j, 1)) j++;
      }
      while (j < n && wb.IsBlank(j)) j++;
      return j;
    }
  }
  return 0;
}

// ---- word moves on a text position

LONG CPlainTxtPosition::FindWordBreak(INT code, LONG cpLimit) {
  EDITWORDBREAKPROCW pfn = _ped ? _ped->_pfnWB : nullptr;
  if (!pfn) return 0;
  LONG cpStart = _cp;
  LONG cchText = GetTextLength();
  if (code == WB_ISDELIMITER || code == WB_CLASSIFY) {
    if (_cp >= cchText) return 0;
    WCHAR buf[2] = {GetChar(), 0};
    return pfn(buf, 0, 2, code);
  }
  WCHAR buf[16];
  if (code == WB_LEFT || code == WB_MOVEWORDLEFT || code == WB_LEFTBREAK) {
    if (_cp == 0) return 0;
    if (code == WB_MOVEWORDLEFT) {
      // Paragraph marks are handled before the procedure sees any text. A position inside a mark
      // first goes to its start; one just after a mark steps back over the whole mark.
      if (IsEOP(GetChar())) {
        if (LONG m = SnapToParagraphMarkStart()) return m;
      }
      if (IsEOP(GetPrevChar())) return BackUpOverParagraphMark();
    }
    LONG left = cpLimit < 0 ? _cp : std::min(_cp, cpLimit);
    while (left > 0) {
      LONG k = std::min(LONG{15}, left);
      // Taken before moving: the character after the window lets the procedure judge its right
      // edge. The end of the text counts as a space.
      WCHAR chEnd = _cp < cchText ? GetChar() : ' ';
      MoveBy(-k);
      left -= k;
      CopyText(k, buf);
      buf[k] = chEnd;
      LONG r = pfn(buf, k, (k + 1) * 2, code);
      // For "foo bar" from 7, the window holds all seven characters, the procedure answers 4, and
      // the move is -3. An answer of 0 is final only when nothing is left to scan.
      if ((r > 0 && r <= k) || (r == 0 && left == 0)) {
        MoveBy(r);
        return _cp - cpStart;
      }
      if (r == 0) {
        // No stop inside the window, so the next one overlaps it by two characters to see across
        // the seam. More text is left only after a full window of 15, so each round still gains
        // 13.
        MoveBy(2);
        left = std::min(left + 2, _cp);
      }
    }
    return _cp - cpStart;
  }
  if (code == WB_MOVEWORDRIGHT && IsEOP(GetChar())) {
    AdvanceOverParagraphMark();
    return _cp - cpStart;
  }
  LONG cpMost = cpLimit < 0 ? cchText : std::min(cchText, cpLimit);
  LONG left = cpMost - _cp;
  while (left > 0) {
    LONG k = std::min(LONG{15}, left);
    // The preceding character fills slot 0 so that a break at the starting position can be judged;
    // hence the index 1 passed below and the 1 subtracted from the answer.
    buf[0] = _cp > 0 ? GetPrevChar() : ' ';
    CopyText(k, buf + 1);
    MoveBy(k);
    left -= k;
    LONG e = pfn(buf, 1, (k + 1) * 2, code) - 1;
    // The position already stands at the window's end and goes back by the unused part. For "foo
    // bar" from 0, the answer 5 gives e = 4, and moving back 3 leaves the position at 4.
    if (e >= 0 && e < k) {
      MoveBy(-(k - e));
      return _cp - cpStart;
    }
    if (e == k) {
      if (left == 0) return _cp - cpStart;
      // Reaching the window's end may only mean the text was cut there, so the last two characters
      // are scanned again together with what follows.
      MoveBy(-2);
      left += 2;
    }
  }
  return _cp - cpStart;
}

// Steps a copy back one character and checks that a forward word move returns here. In "foo bar",
// position 4 is reached from 3, so it is a start; 5 is not, since the move from 4 runs on to 7.
BOOL CPlainTxtPosition::IsAtWordStart() const {
  if (_cp == 0 || IsAtParagraphMark()) return TRUE;
  CPlainTxtPosition tp(*this);
  tp.MoveBy(-1);
  if (IsEOP(tp.GetChar())) {
    tp.AdvanceOverParagraphMark();
    return tp._cp == _cp;
  }
  tp.FindWordBreak(WB_MOVEWORDRIGHT);
  return tp._cp == _cp;
}
