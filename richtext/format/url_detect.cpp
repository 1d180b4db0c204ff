/*
 * Keeps one merged range of changed text and, when asked, walks the whitespace-separated words in
 * it, setting the link format on words that begin with a listed scheme and restoring default
 * underline and colour on other words that carry a link. Replacement notices merely widen the
 * range; the scan takes it, clears it, stretches it to word edges, then trims and tests each word
 * before touching its format. The detector sits in the engine's notification list, so it is added
 * when switched on and removes itself on destruction.
 */
#include "richtext/format/url_detect.h"

#include <algorithm>

#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

namespace {

struct UrlScheme {
  const WCHAR* sz;
  LONG cch;
};
const UrlScheme kSchemes[] = {
    {u"http:", 5},   {u"file:", 5},     {u"mailto:", 7},  {u"ftp:", 4},  {u"https:", 6},  {u"gopher:", 7},
    {u"nntp:", 5},   {u"prospero:", 9}, {u"telnet:", 7},  {u"news:", 5}, {u"wais:", 5},   {u"outlook:", 8},
};

constexpr DWORD kLinkMask = CFM_LINK | CFM_UNDERLINE | CFM_COLOR;
constexpr DWORD kLinkEffects = CFE_LINK | CFE_UNDERLINE;
constexpr COLORREF kLinkColor = 0xFF0000;

// U+FFFC, the object replacement character, counts as a break, so a link cannot run across an
// embedded object.
BOOL IsUrlSpace(WCHAR ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x2028 || ch == 0x2029 || ch == 0xFFFC;
}

// Leading and trailing characters that are not part of a link: quotation marks, brackets, closing
// marks, exclamation and question marks, middle dots, separators and full stops, and '<', '>'.
BOOL IsTrimmed(WCHAR ch) {
  if (ch == '<' || ch == '>') return TRUE;
  switch (LineBreakClass(ch, 0)) {  // only listed characters count
    case 0: case 1: case 2: case 4: case 5: case 6: return TRUE;
    default: return FALSE;
  }
}

// A space means "no partner". Words cut by the scan contain no spaces, so that value cannot end
// the trimming early.
WCHAR ClosingOf(WCHAR ch) {
  switch (ch) {
    case '"': return '"';
    case '\'': return '\'';
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '{': return '}';
    default: return ' ';
  }
}

WCHAR FoldAscii(WCHAR ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<WCHAR>(ch | 0x20) : ch; }

}  // namespace

CDetectURL::CDetectURL(CTxtEdit* ped) : _ped(ped) {}

CDetectURL::~CDetectURL() {
  if (_ped) _ped->_nm.Remove(this);
}

void CDetectURL::AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG, LONG) {
  // Replacements reported while Scan runs are ignored, so the scan cannot mark its own work as
  // dirty.
  if (cp < 0 || _fScanning) return;
  LONG delta = cchNew - cchDel;
  if (_dirtyStart < 0) {
    _dirtyStart = cp;
    _dirtyEnd = cp + cchDel;
    _dirtyDelta = delta;
    return;
  }
  // _dirtyEnd is kept in positions from before the gathered changes, and adding _dirtyDelta gives
  // the present end. Inserting 5 characters at 10 gives end 10, delta 5; inserting 3 more at 20
  // gives end 20 - 5 = 15, delta 8, so Scan works up to 23.
  _dirtyStart = std::min(_dirtyStart, cp);
  if (cp + cchDel > _dirtyEnd + _dirtyDelta) _dirtyEnd = cp + cchDel - _dirtyDelta;
  _dirtyDelta += delta;
}

void CDetectURL::TrimWord(const WCHAR* pch, LONG cch, LONG* pichFirst, LONG* pichLim) {
  LONG first = 0;
  while (first < cch && IsTrimmed(pch[first])) first++;
  if (first == cch) {  // all punctuation: left as it is
    *pichFirst = 0;
    *pichLim = cch;
    return;
  }
  WCHAR chClose = first ? ClosingOf(pch[first - 1]) : ' ';
  LONG lim = cch;
  while (lim > first && IsTrimmed(pch[lim - 1])) {
    WCHAR ch = pch[--lim];
    if (ch == chClose) break;
  }
  *pichFirst = first;
  *pichLim = lim;
}

BOOL CDetectURL::IsUrlWord(const WCHAR* pch, LONG cch) {
  LONG iColon = -1;
  // The colon of the shortest scheme, "ftp:", is at index 3 and that of the longest, "prospero:",
  // at index 8, so the search stays within those positions.
  for (LONG i = 3; i < std::min<LONG>(cch, 9); i++)
    if (pch[i] == ':') {
      iColon = i;
      break;
    }
  if (iColon < 0) return FALSE;
  LONG cchScheme = iColon + 1;
  // Something must follow the colon: a bare "http:" is not a link.
  if (cch <= cchScheme) return FALSE;
  for (const UrlScheme& s : kSchemes) {
    if (s.cch != cchScheme) continue;
    LONG i = 0;
    while (i < cchScheme && FoldAscii(pch[i]) == s.sz[i]) i++;
    if (i == cchScheme) return TRUE;
  }
  return FALSE;
}

void CDetectURL::Scan(IUndoBuilder* publdr) {
  if (_dirtyStart < 0) return;
  LONG cpMin = _dirtyStart;
  LONG cpMost = _dirtyEnd + _dirtyDelta;
  _dirtyStart = -1;
  _dirtyEnd = _dirtyDelta = 0;
  LONG cchAdjusted = _ped->GetAdjustedLength();
  cpMin = std::clamp<LONG>(cpMin, 0, cchAdjusted);
  cpMost = std::clamp<LONG>(cpMost, cpMin, cchAdjusted);
  // Both ends move out to whitespace, because an edit inside a word can change what the whole word
  // is.
  CPlainTxtPosition tp(_ped, cpMin);
  while (tp.GetCp() > 0 && !IsUrlSpace(tp.GetPrevChar())) tp.MoveBy(-1);
  cpMin = tp.GetCp();
  tp.SetCp(cpMost);
  while (tp.GetCp() < cchAdjusted && !IsUrlSpace(tp.GetChar())) tp.MoveBy(1);
  cpMost = tp.GetCp();
  if (cpMin >= cpMost) return;

  const CCharFormat* pcfDefault = _ped->GetCharFormat(-1);
  if (!pcfDefault) return;
  COLORREF crDefault = pcfDefault->crTextColor;
  DWORD dwAutoDefault = pcfDefault->dwEffects & CFE_AUTOCOLOR;
  BOOL fUnderlineDefault = (pcfDefault->dwEffects & CFE_UNDERLINE) != 0;

  _fScanning = TRUE;
  tp.SetCp(cpMin);
  WCHAR* pchWord = nullptr;
  LONG cchWordAlloc = 0;
  while (tp.GetCp() < cpMost) {
    while (tp.GetCp() < cpMost && IsUrlSpace(tp.GetChar())) tp.MoveBy(1);
    LONG cpWord = tp.GetCp();
    while (tp.GetCp() < cpMost && !IsUrlSpace(tp.GetChar())) tp.MoveBy(1);
    LONG cchWord = tp.GetCp() - cpWord;
    // Reached when only whitespace was left before cpMost.
    if (!cchWord) break;  // an empty word ends the scan
    if (cchWord > cchWordAlloc) {
      auto* p = static_cast<WCHAR*>(QuorRealloc(pchWord, sizeof(WCHAR) * cchWord));
      if (!p) {
        _ped->ReportOutOfMemory();
        break;
      }
      pchWord = p;
      cchWordAlloc = cchWord;
    }
    CPlainTxtPosition tpWord(_ped, cpWord);
    tpWord.CopyText(cchWord, pchWord);
    LONG ichFirst, ichLim;
    TrimWord(pchWord, cchWord, &ichFirst, &ichLim);
    if (IsUrlWord(pchWord + ichFirst, ichLim - ichFirst)) {
      CTxtRange rg(_ped, cpWord + ichLim, ichLim - ichFirst);
      CCharFormat cfNow = {};
      cfNow.cbSize = sizeof(CHARFORMAT2W);
      rg.GetCharFormat(&cfNow);
      // A clear mask bit means the range is mixed. A word already fully in link format is skipped,
      // so nothing goes to the undo builder for it.
      BOOL fAlready = (cfNow.dwMask & kLinkMask) == kLinkMask && (cfNow.dwEffects & kLinkEffects) == kLinkEffects &&
                      !(cfNow.dwEffects & CFE_AUTOCOLOR) && cfNow.crTextColor == kLinkColor;
      if (!fAlready) {
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof(cf);
        cf.dwMask = kLinkMask;
        cf.dwEffects = kLinkEffects;
        cf.crTextColor = kLinkColor;
        rg.SetCharFormat(&cf, 0, publdr);
      }
    } else {
      // The whole word is taken here, punctuation included, while a link covers just the trimmed
      // part.
      CTxtRange rg(_ped, cpWord + cchWord, cchWord);
      CCharFormat cfNow = {};
      cfNow.cbSize = sizeof(CHARFORMAT2W);
      rg.GetCharFormat(&cfNow);
      BOOL fHasLink = (cfNow.dwEffects & CFE_LINK) || !(cfNow.dwMask & CFM_LINK);
      if (fHasLink) {
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof(cf);
        cf.dwMask = kLinkMask;
        // CFE_LINK is masked but not set, which clears it. CFE_AUTOCOLOR shares its bit with
        // CFM_COLOR, so the default's automatic colour is restored as well.
        cf.dwEffects = dwAutoDefault | (fUnderlineDefault ? CFE_UNDERLINE : 0);
        cf.crTextColor = crDefault;
        rg.SetCharFormat(&cf, 0, publdr);
      }
    }
  }
  QuorFree(pchWord);
  _fScanning = FALSE;
}

HRESULT SetAutoUrlDetect(CTxtEdit* ped, WPARAM wparam) {
  if (!ped->IsRich()) return E_FAIL;
  if (wparam == 0) {
    DestroyUrlDetector(ped);
    return S_OK;
  }
  if (wparam != 1) return E_INVALIDARG;
  // Switching on twice keeps the existing detector and its gathered range.
  if (ped->_pdetecturl) return S_OK;
  auto* pdu = new CDetectURL(ped);
  if (!pdu) return E_OUTOFMEMORY;
  ped->_nm.Add(pdu);
  ped->_pdetecturl = pdu;
  return S_OK;
}

BOOL GetAutoUrlDetect(CTxtEdit* ped) { return ped->_pdetecturl != nullptr; }

void DestroyUrlDetector(CTxtEdit* ped) {
  delete ped->_pdetecturl;
  ped->_pdetecturl = nullptr;
}
