#include "richtext/format/formats.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "richtext/base/system_calls.h"

namespace {
CCharFormatArray* g_pCFCache = nullptr;
CParaFormatArray* g_pPFCache = nullptr;

constexpr DWORD kFreeBit = 0x80000000u;

size_t FaceLen(const WCHAR* psz) {
  size_t n = 0;
  while (n < LF_FACESIZE && psz[n]) n++;
  return n;
}
}  // namespace

std::recursive_mutex& QuorGlobalLock() {
  static std::recursive_mutex s_lock;  // lives as long as the library
  return s_lock;
}

// ---- character formats

BYTE AcceptedCharSet(BYTE b) {
  static const BYTE kSets[] = {0, 1, 2, 254, 255, 238, 177, 128, 204, 134, 129, 130, 136, 161, 162, 186, 222, 178, 77};
  for (BYTE s : kSets)
    if (s == b) return b;
  return 1;
}

BYTE HashCharFormat(const CCharFormat* pcf) {
  BYTE h = 0;
  auto mix = [&h](const void* pv, size_t cb) {
    const BYTE* pb = static_cast<const BYTE*>(pv);
    for (size_t i = 0; i < cb; i++) h ^= pb[i];
  };
  mix(&pcf->dwEffects, sizeof(pcf->dwEffects));
  mix(&pcf->yHeight, sizeof(pcf->yHeight));
  h ^= pcf->bCharSet;
  h ^= pcf->bPitchAndFamily;
  if (pcf->szFaceName[0]) mix(pcf->szFaceName, FaceLen(pcf->szFaceName) * sizeof(WCHAR));
  return h ? h : 1;
}

HRESULT InitCharFormatFromFont(CCharFormat* pcf, const QuorFontData* pfont) {
  if (!IsCharFormatSize(pcf->cbSize) || !pfont) return E_FAIL;
  UINT cb = pcf->cbSize;
  std::memset(&pcf->dwEffects, 0, sizeof(CCharFormat) - offsetof(CHARFORMAT2W, dwEffects));
  pcf->cbSize = cb;
  LONG dpi = pfont->logPixelsY > 0 ? pfont->logPixelsY : 96;
  pcf->yHeight = std::labs(pfont->lfHeight * 1440 / dpi);
  DWORD eff = 0x4400000F;
  if (pfont->lfWeight < 700) eff &= ~CFE_BOLD;
  if (!pfont->lfItalic) eff &= ~CFE_ITALIC;
  if (!pfont->lfUnderline) eff &= ~CFE_UNDERLINE;
  if (!pfont->lfStrikeOut) eff &= ~CFE_STRIKEOUT;
  pcf->dwEffects = eff;
  pcf->dwMask = CFM_ALL2;
  pcf->wWeight = static_cast<WORD>(pfont->lfWeight);
  pcf->bCharSet = pfont->lfCharSet;
  pcf->bPitchAndFamily = pfont->lfPitchAndFamily;
  pcf->sStyle = -1;
  if (pfont->faceName) {
    size_t n = 0;
    for (; n < LF_FACESIZE - 1 && pfont->faceName[n]; n++) pcf->szFaceName[n] = pfont->faceName[n];
    pcf->szFaceName[n] = 0;
  }
  pcf->bUnderlineType = CFU_UNDERLINE;
  pcf->bHash = HashCharFormat(pcf);
  return S_OK;
}

static HRESULT ApplyCharFormatCore(CCharFormat* pcf, const CHARFORMAT2W* pSrc, BOOL fInOurHost) {
  if (!pcf || !pSrc || !IsCharFormatSize(pSrc->cbSize)) return E_INVALIDARG;
  DWORD mask = pSrc->dwMask;
  BOOL fFull = pSrc->cbSize == sizeof(CHARFORMAT2W);
  DWORD effMask = fFull ? (mask & 0x44037FFF) : (mask & (0x4000003F | (fInOurHost ? 0 : CFM_DISABLED)));
  pcf->dwEffects = (pcf->dwEffects & ~effMask) | (pSrc->dwEffects & effMask);
  if (mask & CFM_BOLD) pcf->wWeight = (pSrc->dwEffects & CFE_BOLD) ? 700 : 400;
  if (mask & CFM_COLOR) pcf->crTextColor = pSrc->crTextColor;
  if (mask & CFM_SIZE) pcf->yHeight = pSrc->yHeight;
  if (mask & CFM_OFFSET) pcf->yOffset = pSrc->yOffset;
  if (mask & CFM_CHARSET) pcf->bCharSet = AcceptedCharSet(pSrc->bCharSet);
  if (mask & CFM_FACE) {
    pcf->bPitchAndFamily = pSrc->bPitchAndFamily;
    std::memcpy(pcf->szFaceName, pSrc->szFaceName, sizeof(pcf->szFaceName));
    pcf->szFaceName[LF_FACESIZE - 1] = 0;
  }
  if (!fFull) {
    pcf->dwEffects |= CFE_AUTOBACKCOLOR;
  } else {
    if ((mask & CFM_WEIGHT) && !(mask & CFM_BOLD)) {
      pcf->wWeight = pSrc->wWeight;
      if (pSrc->wWeight > 550) pcf->dwEffects |= CFE_BOLD; else pcf->dwEffects &= ~CFE_BOLD;
    }
    if (mask & CFM_BACKCOLOR) pcf->crBackColor = pSrc->crBackColor;
    if (mask & CFM_LCID) pcf->lcid = pSrc->lcid;
    if (mask & CFM_SPACING) pcf->sSpacing = pSrc->sSpacing;
    if (mask & CFM_KERNING) pcf->wKerning = pSrc->wKerning;
    if (mask & CFM_STYLE) pcf->sStyle = pSrc->sStyle;
    if (mask & CFM_UNDERLINETYPE) {
      pcf->bUnderlineType = pSrc->bUnderlineType;
      if (!(mask & CFM_UNDERLINE)) {
        if (pSrc->bUnderlineType) pcf->dwEffects |= CFE_UNDERLINE; else pcf->dwEffects &= ~CFE_UNDERLINE;
      }
    }
    if ((mask & CFM_ANIMATION) && pSrc->bAnimation <= 18) pcf->bAnimation = pSrc->bAnimation;
    if (mask & CFM_REVAUTHOR) pcf->bRevAuthor = pSrc->bRevAuthor;
  }
  pcf->bHash = HashCharFormat(pcf);
  return S_OK;
}

HRESULT ApplyCharFormatRecord(CCharFormat* pcf, const CHARFORMAT2W* pSrc, BOOL fInOurHost) {
  HRESULT hr = ApplyCharFormatCore(pcf, pSrc, fInOurHost);
  if (hr == S_OK) pcf->fLocked = pcf->fNarrowFace = 0;  // a published record carries no engine flags
  return hr;
}

HRESULT ApplyCharFormatRecord(CCharFormat* pcf, const CCharFormat* pSrc, BOOL fInOurHost) {
  HRESULT hr = ApplyCharFormatCore(pcf, pSrc, fInOurHost);
  if (hr == S_OK) {
    pcf->fLocked = pSrc->fLocked;
    pcf->fNarrowFace = pSrc->fNarrowFace;
  }
  return hr;
}

static BOOL SameExtended(const CHARFORMAT2W* a, const CHARFORMAT2W* b) {
  return a->wWeight == b->wWeight && a->sSpacing == b->sSpacing && a->crBackColor == b->crBackColor &&
         a->lcid == b->lcid && a->dwReserved == b->dwReserved && a->sStyle == b->sStyle &&
         a->wKerning == b->wKerning && a->bUnderlineType == b->bUnderlineType && a->bAnimation == b->bAnimation &&
         a->bRevAuthor == b->bRevAuthor && a->bReserved1 == b->bReserved1;
}

BOOL CompareCharFormats(const CCharFormat* pR, const CCharFormat* pC) {
  if (pR->dwEffects != pC->dwEffects || pR->yHeight != pC->yHeight || pR->yOffset != pC->yOffset ||
      pR->crTextColor != pC->crTextColor || pR->bCharSet != pC->bCharSet ||
      pR->bPitchAndFamily != pC->bPitchAndFamily)
    return FALSE;
  for (int i = 0; i < LF_FACESIZE; i++) {
    if (pR->szFaceName[i] != pC->szFaceName[i]) return FALSE;
    if (!pR->szFaceName[i]) break;
  }
  if (pR->cbSize == sizeof(CHARFORMATW)) {
    CHARFORMAT2W zero = {};
    if (!SameExtended(&zero, pC)) return FALSE;
  } else if (!SameExtended(pR, pC)) {
    return FALSE;
  }
  return pR->fLocked == pC->fLocked && pR->fNarrowFace == pC->fNarrowFace;
}

void DiffCharFormats(CCharFormat* pA, const CCharFormat* pN) {
  DWORD mask = pA->dwMask;
  mask &= ~((pA->dwEffects ^ pN->dwEffects) & 0x44037FFFu);
  if (pA->yHeight != pN->yHeight) mask &= ~CFM_SIZE;
  if (pA->yOffset != pN->yOffset) mask &= ~CFM_OFFSET;
  if (pA->crTextColor != pN->crTextColor) mask &= ~CFM_COLOR;
  if (pA->bCharSet != pN->bCharSet) mask &= ~CFM_CHARSET;
  if ((mask & CFM_FACE) &&
      (pA->bPitchAndFamily != pN->bPitchAndFamily || std::memcmp(pA->szFaceName, pN->szFaceName,
                                                                 (FaceLen(pA->szFaceName) + 1) * sizeof(WCHAR))))
    mask &= ~CFM_FACE;
  if (pA->cbSize > sizeof(CHARFORMATW)) {
    if (pA->crBackColor != pN->crBackColor) mask &= ~CFM_BACKCOLOR;
    if (pA->wKerning != pN->wKerning) mask &= ~CFM_KERNING;
    if (pA->lcid != pN->lcid) mask &= ~CFM_LCID;
    if (pA->wWeight != pN->wWeight) mask &= ~CFM_WEIGHT;
    if (pA->sSpacing != pN->sSpacing) mask &= ~CFM_SPACING;
    if (pA->sStyle != pN->sStyle) mask &= ~CFM_STYLE;
    if (pA->bUnderlineType != pN->bUnderlineType) mask &= ~CFM_UNDERLINETYPE;
    if (pA->bAnimation != pN->bAnimation) mask &= ~CFM_ANIMATION;
    if (pA->bRevAuthor != pN->bRevAuthor) mask &= ~CFM_REVAUTHOR;
  }
  pA->dwMask = mask;
}

void CopyCharFormatOut(CHARFORMAT2W* pDst, const CCharFormat* pcf) {
  if (!pDst || !pcf || !IsCharFormatSize(pDst->cbSize)) return;
  BOOL fFull = pDst->cbSize == sizeof(CHARFORMAT2W);
  pDst->dwMask = fFull ? CFM_ALL2 : CFM_ALL;
  size_t cb = (fFull ? sizeof(CHARFORMAT2W) : sizeof(CHARFORMATW)) - offsetof(CHARFORMAT2W, dwEffects);
  std::memcpy(&pDst->dwEffects, &pcf->dwEffects, cb);
}

void CopyCharFormatOut(CCharFormat* pDst, const CCharFormat* pcf) {
  if (!pDst || !pcf || !IsCharFormatSize(pDst->cbSize)) return;
  CopyCharFormatOut(static_cast<CHARFORMAT2W*>(pDst), pcf);
  pDst->bHash = pcf->bHash;
  pDst->fLocked = pcf->fLocked;
  pDst->fNarrowFace = pcf->fNarrowFace;
}

BOOL CharFormatToAnsi(CHARFORMAT2A* pA, const CCharFormat* pcf) {
  if (pA->cbSize != sizeof(CHARFORMATA) && pA->cbSize != sizeof(CHARFORMAT2A)) return 0;
  pA->dwMask = pcf->dwMask;
  pA->dwEffects = pcf->dwEffects;
  pA->yHeight = pcf->yHeight;
  pA->yOffset = pcf->yOffset;
  pA->crTextColor = pcf->crTextColor;
  pA->bCharSet = pcf->bCharSet;
  pA->bPitchAndFamily = pcf->bPitchAndFamily;
  std::memset(pA->szFaceName, 0, sizeof(pA->szFaceName));
  if (pcf->fNarrowFace) {
    for (int i = 0; i < LF_FACESIZE; i++) pA->szFaceName[i] = static_cast<char>(pcf->szFaceName[i]);
  } else {
    quor::sys::WideToNarrow(QuorThreadCodePage(), pcf->szFaceName, static_cast<int>(FaceLen(pcf->szFaceName)),
                            pA->szFaceName, LF_FACESIZE - 1);
  }
  pA->szFaceName[LF_FACESIZE - 1] = 0;
  if (pA->cbSize == sizeof(CHARFORMATA)) {
    pA->dwEffects &= 0x4000003F;
    pA->dwMask &= CFM_ALL;
  } else {
    pA->wWeight = pcf->wWeight;
    pA->sSpacing = pcf->sSpacing;
    pA->crBackColor = pcf->crBackColor;
    pA->lcid = pcf->lcid;
    pA->dwReserved = pcf->dwReserved;
    pA->sStyle = pcf->sStyle;
    pA->wKerning = pcf->wKerning;
    pA->bUnderlineType = pcf->bUnderlineType;
    pA->bAnimation = pcf->bAnimation;
    pA->bRevAuthor = pcf->bRevAuthor;
    pA->bReserved1 = pcf->bReserved1;
  }
  return 1;
}

BOOL CharFormatFromAnsi(CCharFormat* pcf, const CHARFORMAT2A* pA) {
  if (pA->cbSize != sizeof(CHARFORMATA) && pA->cbSize != sizeof(CHARFORMAT2A)) return 0;
  pcf->dwMask = pA->dwMask;
  pcf->dwEffects = pA->dwEffects;
  pcf->yHeight = pA->yHeight;
  pcf->yOffset = pA->yOffset;
  pcf->crTextColor = pA->crTextColor;
  pcf->bCharSet = pA->bCharSet;
  pcf->bPitchAndFamily = pA->bPitchAndFamily;
  if (pA->dwMask & CFM_FACE) {
    std::memset(pcf->szFaceName, 0, sizeof(pcf->szFaceName));
    int cch = 0;
    while (cch < LF_FACESIZE && pA->szFaceName[cch]) cch++;
    quor::sys::NarrowToWide(QuorThreadCodePage(), pA->szFaceName, cch, pcf->szFaceName, LF_FACESIZE - 1);
  }
  if (pA->cbSize == sizeof(CHARFORMATA)) {
    pcf->dwMask &= CFM_ALL;
    pcf->cbSize = sizeof(CHARFORMATW);
  } else {
    pcf->cbSize = sizeof(CHARFORMAT2W);
    if (pA->dwMask & 0x07FFFFC0) {
      pcf->wWeight = pA->wWeight;
      pcf->sSpacing = pA->sSpacing;
      pcf->crBackColor = pA->crBackColor;
      pcf->lcid = pA->lcid;
      pcf->dwReserved = pA->dwReserved;
      pcf->sStyle = pA->sStyle;
      pcf->wKerning = pA->wKerning;
      pcf->bUnderlineType = pA->bUnderlineType;
      pcf->bAnimation = pA->bAnimation;
      pcf->bRevAuthor = pA->bRevAuthor;
      pcf->bReserved1 = pA->bReserved1;
    }
  }
  pcf->bHash = HashCharFormat(pcf);
  pcf->fLocked = pcf->fNarrowFace = 0;
  return 1;
}

// ---- paragraph formats

HRESULT InitParaFormat(CParaFormat* ppf) {
  if (!IsParaFormatSize(ppf->cbSize)) return E_FAIL;
  std::memset(&ppf->wNumbering, 0, sizeof(PARAFORMAT2) - offsetof(PARAFORMAT2, wNumbering));
  ppf->dwMask = PFM_ALL2;
  ppf->sStyle = -1;
  ppf->wAlignment = PFA_LEFT;
  ppf->cTabCount = 1;
  ppf->rgxTabs[0] = static_cast<LONG>(0xFF0002D0u);
  return S_OK;
}

HRESULT ApplyParaFormatRecord(CParaFormat* ppf, const PARAFORMAT2* pSrc) {
  if (!ppf || !pSrc || !IsParaFormatSize(pSrc->cbSize)) return E_INVALIDARG;
  DWORD mask = pSrc->dwMask;
  BOOL fFull = pSrc->cbSize == sizeof(PARAFORMAT2);
  if (fFull && (mask & PFM_ALIGNMENT) && (pSrc->wAlignment == 0 || pSrc->wAlignment > 4)) return E_INVALIDARG;
  if (mask & PFM_NUMBERING) ppf->wNumbering = pSrc->wNumbering;
  if (mask & PFM_STARTINDENT) ppf->dxStartIndent = pSrc->dxStartIndent;
  else if (mask & PFM_OFFSETINDENT) ppf->dxStartIndent += pSrc->dxStartIndent;
  if (mask & PFM_OFFSET) ppf->dxOffset = pSrc->dxOffset;
  if (mask & PFM_RIGHTINDENT) ppf->dxRightIndent = pSrc->dxRightIndent;
  if (mask & PFM_ALIGNMENT) ppf->wAlignment = pSrc->wAlignment;
  if (mask & PFM_TABSTOPS) {
    SHORT c = pSrc->cTabCount;
    if (c < 0) c = 0;
    if (c > MAX_TAB_STOPS) c = MAX_TAB_STOPS;
    ppf->cTabCount = c;
    for (int i = 0; i < MAX_TAB_STOPS; i++) ppf->rgxTabs[i] = i < c ? pSrc->rgxTabs[i] : 0;
  }
  if (!fFull) {
    if (ppf->dxStartIndent < 0) ppf->dxStartIndent = 0;
    if (ppf->dxStartIndent + ppf->dxOffset < 0) ppf->dxOffset = -ppf->dxStartIndent;
    return S_OK;
  }
  WORD effMask = static_cast<WORD>(mask >> 16);
  ppf->wEffects = static_cast<WORD>((ppf->wEffects & ~effMask) | (pSrc->wEffects & effMask));
  if (mask & PFM_SPACEBEFORE) ppf->dySpaceBefore = pSrc->dySpaceBefore;
  if (mask & PFM_SPACEAFTER) ppf->dySpaceAfter = pSrc->dySpaceAfter;
  if (mask & PFM_LINESPACING) {
    ppf->dyLineSpacing = pSrc->dyLineSpacing;
    ppf->bLineSpacingRule = pSrc->bLineSpacingRule;
  }
  if (mask & PFM_STYLE) ppf->sStyle = pSrc->sStyle;
  if (mask & PFM_SHADING) {
    ppf->wShadingWeight = pSrc->wShadingWeight;
    ppf->wShadingStyle = pSrc->wShadingStyle;
  }
  if (mask & PFM_NUMBERINGSTART) ppf->wNumberingStart = pSrc->wNumberingStart;
  if (mask & PFM_NUMBERINGSTYLE) ppf->wNumberingStyle = pSrc->wNumberingStyle;
  if (mask & PFM_NUMBERINGTAB) ppf->wNumberingTab = pSrc->wNumberingTab;
  if (mask & PFM_BORDER) {
    ppf->wBorderWidth = pSrc->wBorderWidth;
    ppf->wBorderSpace = pSrc->wBorderSpace;
    ppf->wBorders = pSrc->wBorders;
  }
  return S_OK;
}

void CopyParaFormatOut(PARAFORMAT2* pDst, const CParaFormat* ppf) {
  if (!pDst || !ppf || !IsParaFormatSize(pDst->cbSize)) return;
  BOOL fFull = pDst->cbSize == sizeof(PARAFORMAT2);
  pDst->dwMask = fFull ? PFM_ALL2 : PFM_ALL;
  size_t cb = (fFull ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT)) - offsetof(PARAFORMAT2, wNumbering);
  std::memcpy(&pDst->wNumbering, &ppf->wNumbering, cb);
}

static BOOL SameParaTail(const PARAFORMAT2* a, const PARAFORMAT2* b) {
  return a->dySpaceBefore == b->dySpaceBefore && a->dySpaceAfter == b->dySpaceAfter &&
         a->dyLineSpacing == b->dyLineSpacing && a->sStyle == b->sStyle &&
         a->bLineSpacingRule == b->bLineSpacingRule && a->bOutlineLevel == b->bOutlineLevel &&
         a->wShadingWeight == b->wShadingWeight && a->wShadingStyle == b->wShadingStyle &&
         a->wNumberingStart == b->wNumberingStart && a->wNumberingStyle == b->wNumberingStyle &&
         a->wNumberingTab == b->wNumberingTab && a->wBorderSpace == b->wBorderSpace &&
         a->wBorderWidth == b->wBorderWidth && a->wBorders == b->wBorders;
}

BOOL CompareParaFormats(const PARAFORMAT2* pR, const CParaFormat* pC) {
  if (pR->wNumbering != pC->wNumbering || pR->wEffects != pC->wEffects || pR->dxStartIndent != pC->dxStartIndent ||
      pR->dxRightIndent != pC->dxRightIndent || pR->dxOffset != pC->dxOffset || pR->wAlignment != pC->wAlignment ||
      pR->cTabCount != pC->cTabCount)
    return FALSE;
  for (int i = 0; i < pC->cTabCount && i < MAX_TAB_STOPS; i++)
    if (pR->rgxTabs[i] != pC->rgxTabs[i]) return FALSE;
  if (pR->cbSize == sizeof(PARAFORMAT)) {
    PARAFORMAT2 zero = {};
    return SameParaTail(&zero, pC);
  }
  return SameParaTail(pR, pC);
}

void DiffParaFormats(CParaFormat* pA, const CParaFormat* pN) {
  DWORD mask = pA->dwMask;
  if (pA->wNumbering != pN->wNumbering) mask &= ~PFM_NUMBERING;
  if (pA->dxStartIndent != pN->dxStartIndent) mask &= ~PFM_STARTINDENT;
  if (pA->dxRightIndent != pN->dxRightIndent) mask &= ~PFM_RIGHTINDENT;
  if (pA->dxOffset != pN->dxOffset) mask &= ~PFM_OFFSET;
  if (pA->wAlignment != pN->wAlignment) mask &= ~PFM_ALIGNMENT;
  if (mask & PFM_TABSTOPS) {
    BOOL fDiff = pA->cTabCount != pN->cTabCount;
    for (int i = 0; !fDiff && i < pA->cTabCount && i < MAX_TAB_STOPS; i++) fDiff = pA->rgxTabs[i] != pN->rgxTabs[i];
    if (fDiff) mask &= ~PFM_TABSTOPS;
  }
  if (pA->cbSize == sizeof(PARAFORMAT2)) {
    mask &= ~(static_cast<DWORD>(pA->wEffects ^ pN->wEffects) << 16);
    if (pA->dySpaceBefore != pN->dySpaceBefore) mask &= ~PFM_SPACEBEFORE;
    if (pA->dySpaceAfter != pN->dySpaceAfter) mask &= ~PFM_SPACEAFTER;
    if (pA->dyLineSpacing != pN->dyLineSpacing || pA->bLineSpacingRule != pN->bLineSpacingRule)
      mask &= ~PFM_LINESPACING;
    if (pA->sStyle != pN->sStyle) mask &= ~PFM_STYLE;
    if (pA->wShadingWeight != pN->wShadingWeight || pA->wShadingStyle != pN->wShadingStyle) mask &= ~PFM_SHADING;
    if (pA->wNumberingStart != pN->wNumberingStart) mask &= ~PFM_NUMBERINGSTART;
    if (pA->wNumberingStyle != pN->wNumberingStyle) mask &= ~PFM_NUMBERINGSTYLE;
    if (pA->wNumberingTab != pN->wNumberingTab) mask &= ~PFM_NUMBERINGTAB;
    if (pA->wBorderSpace != pN->wBorderSpace || pA->wBorderWidth != pN->wBorderWidth || pA->wBorders != pN->wBorders)
      mask &= ~PFM_BORDER;
  }
  pA->dwMask = mask;
}

// ---- tab stops: bits 0..23 position, 24..27 alignment, 28..31 leader; a top byte of 0xFF is
// the default-interval entry.

static BOOL IsDefaultTabEntry(LONG tab) { return static_cast<DWORD>(tab) > 0xFEFFFFFFu; }
static LONG TabPos(LONG tab) { return static_cast<LONG>(static_cast<DWORD>(tab) & 0xFFFFFF); }

HRESULT AddTabStop(CParaFormat* ppf, LONG tbPos, LONG tbAlign, LONG tbLeader) {
  if (!ppf || tbPos < 1 || tbPos > 0xFFFFFF || tbAlign < 0 || tbAlign > 4 || tbLeader < 0 || tbLeader > 3)
    return E_INVALIDARG;
  LONG c = ppf->cTabCount;
  if (c > 0 && IsDefaultTabEntry(ppf->rgxTabs[0])) {
    for (LONG i = 1; i < c; i++) ppf->rgxTabs[i - 1] = ppf->rgxTabs[i];
    ppf->rgxTabs[--c] = 0;
    ppf->cTabCount = static_cast<SHORT>(c);
  }
  LONG entry = static_cast<LONG>(static_cast<DWORD>(tbPos) | (static_cast<DWORD>(tbAlign) << 24) |
                                 (static_cast<DWORD>(tbLeader) << 28));
  LONG i = 0;
  while (i < c && TabPos(ppf->rgxTabs[i]) < tbPos) i++;
  if (i < c && TabPos(ppf->rgxTabs[i]) == tbPos) {
    ppf->rgxTabs[i] = entry;
    return 0;
  }
  if (c >= MAX_TAB_STOPS) return 1;
  for (LONG j = c; j > i; j--) ppf->rgxTabs[j] = ppf->rgxTabs[j - 1];
  ppf->rgxTabs[i] = entry;
  ppf->cTabCount = static_cast<SHORT>(c + 1);
  return 0;
}

HRESULT DeleteTabStop(CParaFormat* ppf, LONG tbPos) {
  if (!ppf || tbPos <= 0) return E_INVALIDARG;
  LONG c = ppf->cTabCount;
  for (LONG i = 0; i < c; i++) {
    if (!IsDefaultTabEntry(ppf->rgxTabs[i]) && TabPos(ppf->rgxTabs[i]) == tbPos) {
      for (LONG j = i + 1; j < c; j++) ppf->rgxTabs[j - 1] = ppf->rgxTabs[j];
      ppf->rgxTabs[c - 1] = 0;
      ppf->cTabCount = static_cast<SHORT>(c - 1);
      return 0;
    }
  }
  return 1;
}

HRESULT GetTabStop(const CParaFormat* ppf, LONG iTab, LONG* ptbPos, LONG* ptbAlign, LONG* ptbLeader) {
  if (!ppf || !ptbPos) return E_INVALIDARG;
  LONG c = ppf->cTabCount;
  LONG i = -1;
  if (iTab >= 0) {
    if (iTab >= c) return E_INVALIDARG;
    i = iTab;
  } else if (iTab < tomTabBack) {
    return E_INVALIDARG;
  } else {
    LONG pos = *ptbPos;
    if (iTab == tomTabHere) {
      for (LONG j = 0; j < c; j++)
        if (TabPos(ppf->rgxTabs[j]) == pos) i = j;
      if (i < 0) return 1;
    } else if (iTab == tomTabNext) {
      for (LONG j = 0; j < c && i < 0; j++)
        if (TabPos(ppf->rgxTabs[j]) > pos) i = j;
      if (i < 0) return E_INVALIDARG;
    } else {
      for (LONG j = 0; j < c; j++)
        if (TabPos(ppf->rgxTabs[j]) < pos) i = j;
      if (i < 0) return E_INVALIDARG;
    }
  }
  LONG tab = ppf->rgxTabs[i];
  *ptbPos = TabPos(tab);
  DWORD hi = IsDefaultTabEntry(tab) ? 0 : static_cast<DWORD>(tab);
  if (ptbAlign) *ptbAlign = static_cast<LONG>((hi >> 24) & 0xF);
  if (ptbLeader) *ptbLeader = static_cast<LONG>((hi >> 28) & 0xF);
  return 0;
}

// ---- slot storage

CFixArrayBase::~CFixArrayBase() {
  for (LONG i = 0; i < (_cSlot >> 3); i++) QuorFree(_prgChunks[i]);
  QuorFree(_prgChunks);
}

LONG CFixArrayBase::AllocSlot() {
  if (_dwFreeHead) {
    LONG i = static_cast<LONG>(_dwFreeHead & ~kFreeBit);
    _dwFreeHead = RefWord(i);
    std::memset(Slot(i), 0, _cbSlot);
    return i;
  }
  LONG cChunk = _cSlot >> 3;
  BYTE* pChunk = static_cast<BYTE*>(QuorAlloc(static_cast<size_t>(_cbSlot) * 8));
  if (!pChunk) return -1;
  auto** prg = static_cast<BYTE**>(QuorRealloc(_prgChunks, sizeof(BYTE*) * (cChunk + 1)));
  if (!prg) {
    QuorFree(pChunk);
    return -1;
  }
  _prgChunks = prg;
  _prgChunks[cChunk] = pChunk;
  LONG first = _cSlot;
  _cSlot += 8;
  for (LONG i = first + 1; i < _cSlot; i++)  // the other seven join the free list in index order
    RefWord(i) = i + 1 < _cSlot ? (static_cast<DWORD>(i + 1) | kFreeBit) : 0;
  _dwFreeHead = static_cast<DWORD>(first + 1) | kFreeBit;
  return first;
}

void CFixArrayBase::FreeSlot(LONG i) {
  RefWord(i) = _dwFreeHead;
  _dwFreeHead = static_cast<DWORD>(i) | kFreeBit;
}

// ---- character format cache

HRESULT CCharFormatArray::AddRefFormat(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (IsLive(i)) RefWord(i)++;
  return 0;
}

HRESULT CCharFormatArray::ReleaseFormat(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (IsLive(i) && --RefWord(i) == 0) FreeSlot(i);
  return 0;
}

LONG CCharFormatArray::RefCount(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  return IsLive(i) ? static_cast<LONG>(RefWord(i)) : 0;
}

HRESULT CCharFormatArray::CacheFormat(const void* pFormat, LONG* piFormat) {
  const auto* pcf = static_cast<const CCharFormat*>(pFormat);
  if (!pcf || !piFormat || !IsCharFormatSize(pcf->cbSize)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  BYTE hash = HashCharFormat(pcf);
  Memo& memo = _memo[hash & 15];
  if (memo.bHash == hash && memo.iPlus1 > 0 && IsLive(memo.iPlus1 - 1) &&
      CompareCharFormats(pcf, Elem(memo.iPlus1 - 1))) {
    RefWord(memo.iPlus1 - 1)++;
    *piFormat = memo.iPlus1 - 1;
    return S_OK;
  }
  for (LONG i = 0; i < _cSlot; i++) {
    if (IsLive(i) && CompareCharFormats(pcf, Elem(i))) {
      RefWord(i)++;
      memo.bHash = hash;
      memo.iPlus1 = i + 1;
      *piFormat = i;
      return S_OK;
    }
  }
  LONG i = AllocSlot();
  if (i < 0) return E_OUTOFMEMORY;
  CCharFormat* pSlot = Elem(i);
  std::memcpy(&pSlot->dwEffects, &pcf->dwEffects, pcf->cbSize - 8);
  if (pcf->cbSize == sizeof(CHARFORMATW)) {
    pSlot->dwEffects |= CFE_AUTOBACKCOLOR;
    pSlot->bUnderlineType = CFU_UNDERLINE;
  }
  pSlot->bHash = HashCharFormat(pSlot);
  pSlot->fLocked = pcf->fLocked;
  pSlot->fNarrowFace = pcf->fNarrowFace;
  pSlot->cbSize = 1;  // the reference count
  *piFormat = i;
  return S_OK;
}

HRESULT CCharFormatArray::GetFormat(LONG i, const void** pp) {
  if (!pp) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (!IsLive(i)) {
    *pp = nullptr;
    return E_INVALIDARG;
  }
  *pp = Elem(i);
  return S_OK;
}

// ---- paragraph format cache

HRESULT CParaFormatArray::AddRefFormat(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (IsLive(i)) RefWord(i)++;
  return 0;
}

HRESULT CParaFormatArray::ReleaseFormat(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (IsLive(i) && --RefWord(i) == 0) FreeSlot(i);
  return 0;
}

LONG CParaFormatArray::RefCount(LONG i) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  return IsLive(i) ? static_cast<LONG>(RefWord(i)) : 0;
}

HRESULT CParaFormatArray::CacheFormat(const void* pFormat, LONG* piFormat) {
  const auto* ppf = static_cast<const PARAFORMAT2*>(pFormat);
  if (!ppf || !piFormat || !IsParaFormatSize(ppf->cbSize)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  for (LONG i = 0; i < _cSlot; i++) {
    if (IsLive(i) && CompareParaFormats(ppf, Elem(i))) {
      RefWord(i)++;
      *piFormat = i;
      return S_OK;
    }
  }
  LONG i = AllocSlot();
  if (i < 0) return E_OUTOFMEMORY;
  CParaFormat* pSlot = Elem(i);
  std::memcpy(&pSlot->wNumbering, &ppf->wNumbering, ppf->cbSize - 8);
  pSlot->cbSize = 1;
  *piFormat = i;
  return S_OK;
}

HRESULT CParaFormatArray::GetFormat(LONG i, const void** pp) {
  if (!pp) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (!IsLive(i)) {
    *pp = nullptr;
    return E_INVALIDARG;
  }
  *pp = Elem(i);
  return S_OK;
}

// ---- process-wide caches

HRESULT CreateFormatCaches() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (g_pCFCache && g_pPFCache) return S_OK;
  void* pcf = QuorAlloc(sizeof(CCharFormatArray));
  void* ppf = QuorAlloc(sizeof(CParaFormatArray));
  if (!pcf || !ppf) {  // both or neither
    QuorFree(pcf);
    QuorFree(ppf);
    return E_OUTOFMEMORY;
  }
  g_pCFCache = new (pcf) CCharFormatArray;
  g_pPFCache = new (ppf) CParaFormatArray;
  return S_OK;
}

void DestroyFormatCaches() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (g_pCFCache) {
    g_pCFCache->~CCharFormatArray();
    QuorFree(g_pCFCache);
    g_pCFCache = nullptr;
  }
  if (g_pPFCache) {
    g_pPFCache->~CParaFormatArray();
    QuorFree(g_pPFCache);
    g_pPFCache = nullptr;
  }
}

CCharFormatArray* GetCharFormatCache() { return g_pCFCache; }
CParaFormatArray* GetParaFormatCache() { return g_pPFCache; }

void ReleaseFormatPair(LONG iCF, LONG iPF) {
  if (g_pCFCache) g_pCFCache->ReleaseFormat(iCF);
  if (g_pPFCache) g_pPFCache->ReleaseFormat(iPF);
}
