/*
 * Lookup tables and byte helpers for RTF: keyword search, character set and code page mapping,
 * splitting of byte runs at character boundaries, picture record defaults and the font substitute
 * list. The substitutes are the only state that changes here; they are parsed from a profile
 * section into one growing array. The global lock guards that array, and it is recursive because
 * the loading functions call one another while holding it.
 */
#include "richtext/rtf/rtf_tables.h"

#include <cstring>
#include <mutex>

#include "richtext/base/task_alloc.h"
#include "richtext/format/formats.h"
#include "win/kernel.h"

// ---- keywords

LONG LookupRtfKeyword(const char* pchLetters, LONG cch) {
  // Binary search, which needs the table sorted by ascending byte value with its keywords in lower
  // case. The answer is a row index, or -1 for an empty or unknown keyword.
  if (cch <= 0) return -1;
  LONG low = 0, high = cRtfKeywords - 1;
  while (low <= high) {
    LONG middle = (low + high) / 2;
    const char* pkw = RtfKeywordTable[middle].szKeyword;
    int cmp = 0;
    LONG i = 0;
    for (; i < cch; i++) {
      // Setting bit 0x20 folds capitals, so "PAR" finds "par". It also makes the byte nonzero, so
      // a shorter row differs at its terminator and is not read past its end.
      BYTE a = static_cast<BYTE>(pchLetters[i] | 0x20);
      BYTE b = static_cast<BYTE>(pkw[i]);
      if (a != b) {
        cmp = a < b ? -1 : 1;
        break;
      }
    }
    if (!cmp && pkw[i]) cmp = -1;  // the keyword is a prefix of the row's
    if (!cmp) return middle;
    if (cmp < 0) high = middle - 1;
    else low = middle + 1;
  }
  return -1;
}

// ---- character sets

const CharsetCodePage CharsetCodePages[19] = {
    {0, 0},      {1, 0},      {2, 0},      {254, 437},  {255, 850},  {238, 1250}, {177, 1255},
    {128, 932},  {204, 1251}, {134, 936},  {129, 949},  {130, 1361}, {136, 950},  {161, 1253},
    {162, 1254}, {186, 1257}, {222, 874},  {178, 1256}, {77, 10000},
};

// A result of 0 means either an unlisted character set or a row that names no code page.
UINT CodePageFromCharSet(BYTE bCharSet) {
  for (const CharsetCodePage& r : CharsetCodePages)
    if (r.bCharSet == bCharSet) return r.wCodePage;
  return 0;
}

// The first matching row wins, so code page 0 gives character set 0, as does an unlisted code
// page.
BYTE CharSetFromCodePage(UINT uCodePage) {
  for (const CharsetCodePage& r : CharsetCodePages)
    if (r.wCodePage == uCodePage) return r.bCharSet;
  return 0;
}

// Returns how many leading bytes form whole characters; the bytes after that count begin a
// character whose rest has not arrived.
LONG CompleteCharacterPrefix(UINT uCodePage, const BYTE* pb, LONG cb) {
  if (cb <= 0) return 0;
  if (IsUtf8CodePage(uCodePage)) {
    // Look back over continuation bytes for the lead byte of the last sequence.
    LONG i = cb - 1;
    LONG cCont = 0;
    while (i >= 0 && cCont < 3 && (pb[i] & 0xC0) == 0x80) {
      i--;
      cCont++;
    }
    // Nothing but continuation bytes: there is no lead byte to wait for, so the run is passed on
    // whole.
    if (i < 0) return cb;
    BYTE lead = pb[i];
    LONG cbSeq = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // For 41 E2 82 the lead E2 wants three bytes and has two, so the answer is 1 and E2 82 is held
    // back.
    if (cbSeq && cCont + 1 < cbSeq) return i;
    return cb;
  }
  if (uCodePage == 936 || uCodePage == 54936) {
    // Forms of one, two and four bytes: walked from the start, where a run always begins whole.
    LONG i = 0;
    while (i < cb) {
      const BYTE b = pb[i];
      if (b < 0x81 || b == 0xFF) {
        i++;
        continue;
      }
      // A lead byte at the end cannot be classed without its second byte, so the run is cut before
      // it. In the same way 81 30 81 is cut at 0, since a digit as second byte announces a
      // four-byte form.
      if (i + 1 >= cb) return i;
      const BYTE second = pb[i + 1];
      if (second < 0x30 || second > 0x39) {
        // After an invalid second byte only the first is passed over, so the second is examined
        // again as a possible start.
        i += second >= 0x40 && second <= 0xFE && second != 0x7F ? 2 : 1;
        continue;
      }
      if (i + 2 >= cb) return i;
      if (pb[i + 2] < 0x81 || pb[i + 2] > 0xFE) {
        i++;
        continue;
      }
      if (i + 3 >= cb) return i;
      i += pb[i + 3] >= 0x30 && pb[i + 3] <= 0x39 ? 4 : 1;
    }
    return cb;
  }
  // A last byte outside the lead range is either a single byte or the trail of a pair, so the run
  // ends whole.
  if (!IsDBCSLeadByteEx(uCodePage, pb[cb - 1])) return cb;
  // A run of lead-byte values ending the buffer: an odd count leaves the last one alone.
  LONG cLead = 0;
  // The byte before this run of lead values ends a character, so pairs count from the run's start.
  // With 41 81 81 81 the run is three long, its last byte is alone and the answer is 3; with 41 81
  // 81 all three bytes are kept.
  for (LONG i = cb - 1; i >= 0 && IsDBCSLeadByteEx(uCodePage, pb[i]); i--) cLead++;
  return (cLead & 1) ? cb - 1 : cb;
}

// Tests only the first four bytes; cb may be longer.
BOOL IsFourByteForm(UINT uCodePage, const BYTE* pb, LONG cb) {
  return (uCodePage == 936 || uCodePage == 54936) && cb >= 4 && pb[0] >= 0x81 && pb[0] <= 0xFE && pb[1] >= 0x30 &&
         pb[1] <= 0x39 && pb[2] >= 0x81 && pb[2] <= 0xFE && pb[3] >= 0x30 && pb[3] <= 0x39;
}

// ---- picture records

void InitPictureInfo(CRtfPictureInfo* ppi) {
  // Clears the name pointers without freeing them, so a record that already owns names must go
  // through FreePictureInfoNames first.
  std::memset(ppi, 0, sizeof(*ppi));
  ppi->lScaleX = ppi->lScaleY = 100;
  ppi->wPlanes = 1;
  ppi->wBitsPerPixel = 1;
}

void FreePictureInfoNames(CRtfPictureInfo* ppi) {
  QuorFree(ppi->pszClass);
  QuorFree(ppi->pszName);
  ppi->pszClass = ppi->pszName = nullptr;
}

// ---- font substitutes

namespace {
// Guarded by QuorGlobalLock. A nonzero count also serves as the mark that loading has been done.
FontSubstitute* g_prgSubst = nullptr;
LONG g_cSubst = 0;
LONG g_cSubstAlloc = 0;

struct FontSuffix {
  const WCHAR* szSuffix;
  BYTE bCharSet;
};
// Consulted only when the alias side of an entry gives no character set; compared without regard
// to case.
const FontSuffix FontSuffixCharsets[] = {{u"cyr", 204}, {u"ce", 238}, {u"greek", 161}};

BOOL IsBlank(WCHAR ch) { return ch == ' ' || ch == '\t'; }

// One side of an entry: a name with blanks trimmed and inner runs made one space, and an optional
// ",charset". FALSE when the name does not fit a face name.
BOOL ParseSide(const WCHAR* pch, LONG cch, WCHAR* pszName, LONG* plCharSet) {
  *plCharSet = -1;
  LONG cchName = cch;
  for (LONG i = 0; i < cch; i++)
    if (pch[i] == ',') {
      cchName = i;
      LONG v = 0;
      BOOL fDigits = FALSE;
      for (LONG j = i + 1; j < cch; j++) {
        if (IsBlank(pch[j])) continue;
        if (pch[j] < '0' || pch[j] > '9') return FALSE;
        fDigits = TRUE;
        v = v * 10 + (pch[j] - '0');
        // Checked at each digit, so a long number is refused before it can overflow. Blanks
        // between digits are skipped.
        if (v > 255) return FALSE;
      }
      if (!fDigits) return FALSE;
      *plCharSet = v;
      break;
    }
  LONG n = 0;
  BOOL fSpace = FALSE;
  for (LONG i = 0; i < cchName; i++) {
    if (IsBlank(pch[i])) {
      // A blank is only remembered here and written before the next character, which drops leading
      // and trailing blanks: "  Times   New " becomes "Times New".
      fSpace = n > 0;
      continue;
    }
    if (fSpace) {
      if (n >= LF_FACESIZE - 1) return FALSE;
      pszName[n++] = ' ';
      fSpace = FALSE;
    }
    if (n >= LF_FACESIZE - 1) return FALSE;
    pszName[n++] = pch[i];
  }
  pszName[n] = 0;
  return n > 0;
}

BOOL AddSubstitute(const WCHAR* pszReal, const WCHAR* pszAlias, BYTE bCharSet) {
  if (g_cSubst == g_cSubstAlloc) {
    // Held in a separate pointer so that the old array stays valid if the allocation fails.
    auto* p = static_cast<FontSubstitute*>(QuorRealloc(g_prgSubst, sizeof(FontSubstitute) * (g_cSubstAlloc + 4)));
    if (!p) return FALSE;
    g_prgSubst = p;
    g_cSubstAlloc += 4;
  }
  FontSubstitute* pfs = &g_prgSubst[g_cSubst++];
  std::memset(pfs, 0, sizeof(*pfs));
  // The names fit their fields because ParseSide limits them to LF_FACESIZE - 1 characters and a
  // terminator.
  std::memcpy(pfs->szRealFace, pszReal, sizeof(WCHAR) * (lstrlenW(pszReal) + 1));
  std::memcpy(pfs->szAlias, pszAlias, sizeof(WCHAR) * (lstrlenW(pszAlias) + 1));
  pfs->bCharSet = bCharSet;
  return TRUE;
}

void ParseEntry(const WCHAR* pch, LONG cch) {
  LONG iEq = -1;
  for (LONG i = 0; i < cch; i++)
    if (pch[i] == '=') {
      iEq = i;
      break;
    }
  if (iEq < 0) return;
  WCHAR szLeft[LF_FACESIZE], szRight[LF_FACESIZE];
  LONG lLeft, lRight;
  // The left side is the alias and the right side the real face. An entry that fails any check is
  // dropped without affecting the others.
  if (!ParseSide(pch, iEq, szLeft, &lLeft) || !ParseSide(pch + iEq + 1, cch - iEq - 1, szRight, &lRight)) return;
  LONG lCharSet = lLeft;
  if (lCharSet < 0) {
    // "Arial CE=Arial": the alias is the face, one separator and a known suffix.
    LONG cchRight = lstrlenW(szRight);
    LONG cchLeft = lstrlenW(szLeft);
    // Leaves room for a separator and at least one suffix character. For "Arial CE=Arial" the
    // lengths are 8 and 5, the head is "Arial", the suffix starts at index 6 and "CE" gives 238.
    if (cchLeft <= cchRight + 1) return;
    WCHAR szHead[LF_FACESIZE];
    std::memcpy(szHead, szLeft, sizeof(WCHAR) * cchRight);
    szHead[cchRight] = 0;
    if (lstrcmpiW(szHead, szRight)) return;
    const WCHAR* pszSuffix = szLeft + cchRight + 1;
    for (const FontSuffix& fs : FontSuffixCharsets)
      if (!lstrcmpiW(pszSuffix, fs.szSuffix)) lCharSet = fs.bCharSet;
    if (lCharSet < 0) return;
  }
  // A character set on the right side must agree with the one found; it does not replace a missing
  // one.
  if (lRight >= 0 && lRight != lCharSet) return;
  AddSubstitute(szRight, szLeft, static_cast<BYTE>(lCharSet));
}
}  // namespace

void LoadFontSubstitutesFromSection(const WCHAR* pchSection, LONG cch) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (g_cSubst) return;
  LONG i = 0;
  // The section is a series of zero-terminated entries, ended by an empty one or by cch.
  while (i < cch && pchSection[i]) {
    LONG start = i;
    while (i < cch && pchSection[i]) i++;
    ParseEntry(pchSection + start, i - start);
    i++;
  }
  if (!g_cSubst) FreeFontSubstitutes();  // tried again next time
}

void LoadFontSubstitutes() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (g_cSubst) return;
  DWORD cchBuf = 4096;
  for (;;) {
    auto* pch = static_cast<WCHAR*>(QuorAlloc(sizeof(WCHAR) * cchBuf));
    if (!pch) return;
    DWORD cch = GetProfileSectionW(u"FontSubstitutes", pch, cchBuf);
    // GetProfileSectionW reports a truncated section by returning the buffer size less 2, so 4094
    // for 4096 doubles the buffer. From 1 << 24 characters on, whatever fitted is parsed.
    if (cch + 2 >= cchBuf && cchBuf < (1u << 24)) {
      QuorFree(pch);
      cchBuf *= 2;
      continue;
    }
    LoadFontSubstitutesFromSection(pch, static_cast<LONG>(cch));
    QuorFree(pch);
    return;
  }
}

void FreeFontSubstitutes() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  QuorFree(g_prgSubst);
  g_prgSubst = nullptr;
  // A zero count lets the next load read the section again.
  g_cSubst = g_cSubstAlloc = 0;
}

LONG FontSubstituteCount() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  return g_cSubst;
}

BOOL FontAliasOf(const WCHAR* pszFace, BYTE bCharSet, WCHAR* pszAlias) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  for (LONG i = 0; i < g_cSubst; i++)
    if (g_prgSubst[i].bCharSet == bCharSet && !lstrcmpiW(g_prgSubst[i].szRealFace, pszFace)) {
      // Copies the whole field whatever the name's length, so the caller's buffer must be at least
      // that large.
      std::memcpy(pszAlias, g_prgSubst[i].szAlias, sizeof(g_prgSubst[i].szAlias));
      return TRUE;
    }
  return FALSE;
}

BOOL FontRealFaceOf(const WCHAR* pszAlias, BYTE bCharSet, WCHAR* pszFace, BYTE* pbCharSet) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  // Character set 0 matches any entry here, unlike in FontAliasOf, and the first match wins;
  // pbCharSet then tells which set it had. Without a match the outputs are left untouched.
  for (LONG i = 0; i < g_cSubst; i++)
    if ((!bCharSet || g_prgSubst[i].bCharSet == bCharSet) && !lstrcmpiW(g_prgSubst[i].szAlias, pszAlias)) {
      std::memcpy(pszFace, g_prgSubst[i].szRealFace, sizeof(g_prgSubst[i].szRealFace));
      if (pbCharSet) *pbCharSet = g_prgSubst[i].bCharSet;
      return TRUE;
    }
  return FALSE;
}
