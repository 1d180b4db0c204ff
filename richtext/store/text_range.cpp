/*
 * Keeps a stretch of text as an active end, held by the base pointer, plus a signed length _cch;
 * the anchor is the active end minus _cch. A range registers with its editor's _nm list, and
 * AfterReplace adjusts it when the text changes. New text goes through InsertText, which
 * normalizes and limits it, into ReplaceRange; formats go through ApplyToRuns between a before and
 * an after notification. Moves of the active end finish in UpdateAfterMove, which collapses the
 * range unless RF_EXTEND is set. _iFormat holds a counted reference to the format for typed text.
 */
#include "richtext/store/text_range.h"

#include <algorithm>
#include <climits>

#include "richtext/display/display.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

namespace {
// Gives the format of the character after cp, because binding at a boundary lands in the later
// run; for the character before, callers pass cp - 1. Without runs the result is -1, the index of
// the default format.
LONG CharFormatIndexAt(CTxtEdit* ped, LONG cp) {
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  if (!prg || !prg->Count()) return -1;
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cp, ped->GetTextLength());
  return rp.FormatIndexHere();
}
// Overloads so one loop serves both kinds of runs.
const CCharFormat* RunFormat(CTxtEdit* ped, const CCharFormat*, LONG i) { return ped->GetCharFormat(i); }
const CParaFormat* RunFormat(CTxtEdit* ped, const CParaFormat*, LONG i) { return ped->GetParaFormat(i); }
void SetRecordSize(CCharFormat* p) { p->cbSize = sizeof(CHARFORMAT2W); }
void SetRecordSize(CParaFormat* p) { p->cbSize = sizeof(PARAFORMAT2); }

// Changes the format of each run over `left` characters from `rp` by `apply`, storing each result in the
// cache. S_OK; apply's error; E_FAIL for a run without a format; 1 when memory ran out (reported).
template <class Format, class Cache, class Apply>
HRESULT ApplyToRuns(CTxtEdit* ped, CFormatRunPtr& rp, LONG left, Cache* pcache, Apply apply) {
  while (left > 0) {
    // A position at a run's end has no characters left to format there; in the last run this ends
    // the loop.
    if (rp.Offset() == rp.Run()->_cch && !rp.NextRun()) break;
    const Format* pold = RunFormat(ped, static_cast<const Format*>(nullptr), rp.Run()->_iFormat);
    if (!pold) return E_FAIL;
    // The change is made on a copy, since the cached record may be shared by other runs.
    Format fmt = *pold;
    SetRecordSize(&fmt);
    HRESULT hr = apply(&fmt);
    // Runs handled before the error keep their new format, which is why callers still merge and
    // notify after a failure.
    if (hr != S_OK) return hr;
    LONG iNew;
    if (pcache->CacheFormat(&fmt, &iNew) != S_OK) {
      ped->ReportOutOfMemory();
      return 1;
    }
    // The loop counts on SetRunFormat to move rp past the changed characters. The reference from
    // CacheFormat is released only after the runs have been given the index.
    LONG cch = rp.SetRunFormat(iNew, left, pcache);
    pcache->ReleaseFormat(iNew);
    if (cch < 0) {
      ped->ReportOutOfMemory();
      return 1;
    }
    if (!cch) break;
    left -= cch;
  }
  return S_OK;
}
}  // namespace

CTxtRange::CTxtRange(CTxtEdit* ped, LONG cp, LONG cch) : CRchTxtPtr(ped, cp) {
  LONG cchText = GetTextLength();
  LONG cpActive = GetCp();
  // In 64 bits: a caller may pass any pair (an active end of INT_MIN with a length of INT_MAX).
  LONG cpAnchor = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(cpActive) - cch, 0, cchText));
  // The length is recomputed from the clamped ends: in a text of 10, cp 8 with cch -5 puts the
  // anchor at 10 and gives _cch -2.
  _cch = cpActive - cpAnchor;
  if (!_cch && cpActive > AdjustedLength()) SetCp(AdjustedLength());
  UpdateInsertionFormat();
  ped->_nm.Add(this);
}

// The copy follows edits on its own but is never the selection, and it takes its own reference on
// _iFormat because each destructor releases one.
CTxtRange::CTxtRange(const CTxtRange& rg) : CRchTxtPtr(rg), CQuorAlloc(), _cch(rg._cch), _iFormat(rg._iFormat) {
  _dwFlags = rg._dwFlags & ~RF_SELECTION;
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->AddRefFormat(_iFormat);
  if (GetPed()) GetPed()->_nm.Add(this);
}

CTxtRange::~CTxtRange() {
  if (GetPed()) GetPed()->_nm.Remove(this);
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(_iFormat);
}

void CTxtRange::MarkSelChanged() {
  if (!(_dwFlags & RF_SELECTION) || !GetPed()) return;
  if (CCallContext* pcc = GetPed()->GetCallMgr()) pcc->MarkSelChanged();
}

// ---- following edits

void CTxtRange::BeforeReplace(LONG cp, LONG, LONG, LONG, LONG) {
  // -2 is a signal, not a position: both run positions let go of their arrays and _iFormat goes
  // back to -1, so the range no longer refers to runs or to a cached format.
  if (cp != -2) return;
  _rpCF.SetRunArray(nullptr);
  _rpPF.SetRunArray(nullptr);
  if (_dwFlags & RF_SELECTION) GetPed()->_state |= TES_UPDATESEL;
  SetInsertionFormat(-1);
}

void CTxtRange::AfterReplace(LONG p, LONG r, LONG k, LONG, LONG) {
  CTxtEdit* ped = GetPed();
  // A negative p carries no edit to follow, so only the run positions are rebound at the same cp.
  if (!ped || p < 0) {
    if (ped) ResetTo(GetCp());
    return;
  }
  LONG s = GetCpMin();
  LONG e = GetCpMost();
  LONG g = p + r;
  LONG d = k - r;
  BOOL fActiveAtEnd = _cch >= 0;
  LONG sNew = s, eNew = e;
  BOOL fMoved = TRUE;
  // Edits that end before the range shift it whole. An insertion right at its start depends on the
  // flag: with range 5..9 and 3 characters inserted at 5, RF_STARTOUTSIDE gives 8..12; without it
  // the new text joins and the range is 5..12.
  if (g < s || (g == s && (p < s || (_dwFlags & RF_STARTOUTSIDE)))) {
    sNew = s + d;
    eNew = e + d;
  } else if (p >= e) {
    fMoved = FALSE;
  } else if (p < s) {
    // The edit covers the start. If it swallows the range too, both ends fall to p; otherwise the
    // surviving tail is kept: 5..9 with 3..6 replaced by one character becomes 4..7.
    if (g >= e) sNew = eNew = p;
    else {
      sNew = p + k;
      eNew = e + d;
    }
  } else if (g > e) {
    // Replacement text that runs past the old end stays outside: 5..9 with 7..11 replaced ends up
    // as 5..7.
    eNew = p;
  } else {
    eNew = e + d;
  }
  LONG cchText = ped->GetTextLength();
  sNew = std::clamp<LONG>(sNew, 0, cchText);
  eNew = std::clamp<LONG>(eNew, sNew, cchText);
  LONG cpActive = fActiveAtEnd ? eNew : sNew;
  _cch = fActiveAtEnd ? eNew - sNew : sNew - eNew;
  // ResetTo instead of a relative move, because the edit may have split or merged the runs.
  ResetTo(cpActive);
  if (fMoved && sNew >= AdjustedLength() && sNew > 0 && _cch) {
    // a range that starts beyond the final mark becomes an insertion point there
    _cch = 0;
    _dwFlags &= ~RF_EXTEND;
    ResetTo(AdjustedLength());
  } else if (!_cch && GetCp() > AdjustedLength()) {
    ResetTo(AdjustedLength());
  }
  if (_dwFlags & RF_SELECTION) {
    ped->_state |= TES_UPDATESEL;
    MarkSelChanged();
  }
  if (!_cch) UpdateInsertionFormat();
}

void CTxtRange::Detach() {
  CRchTxtPtr::Detach();
  _cch = 0;
}

// The anchor stays and the length is measured anew from it; UpdateAfterMove then drops the length
// unless RF_EXTEND is set.
void CTxtRange::MoveToPositionOf(const CRchTxtPtr& rtp) {
  LONG cpOld = GetCp(), cchOld = _cch;
  LONG cpAnchor = cpOld - _cch;
  CRchTxtPtr::MoveToPositionOf(rtp);
  _cch = GetCp() - cpAnchor;
  UpdateAfterMove(cpOld, cchOld);
}

void CTxtRange::AssignFrom(const CTxtRange& rg) {
  if (GetPed() != rg.GetPed()) {
    if (GetPed()) GetPed()->_nm.Remove(this);
    rg.GetPed()->_nm.Add(this);
  }
  _rpTX = rg._rpTX;
  _cch = rg._cch;
  ResetTo(rg.GetCp());
  UpdateInsertionFormat();
}

// ---- positioning

BOOL CTxtRange::SetActiveAndLength(LONG cpActive, LONG cch) {
  LONG cchText = GetTextLength();
  LONG cp = std::clamp<LONG>(cpActive, 0, cchText);
  // Each end is clamped by itself: active end 12 with length 4 in a text of 10 gives 8..10, length
  // 2.
  LONG cpAnchor = std::clamp<LONG>(cpActive - cch, 0, cchText);
  cch = cp - cpAnchor;
  if (!cch && cp > AdjustedLength()) cp = AdjustedLength();
  BOOL fChanged = cp != GetCp() || cch != _cch;
  SetCp(cp);
  _cch = cch;
  if (!_cch) UpdateInsertionFormat();
  if (fChanged) MarkSelChanged();
  return fChanged;
}

void CTxtRange::UpdateAfterMove(LONG cpOld, LONG cchOld) {
  if (!(_dwFlags & RF_EXTEND)) _cch = 0;
  if (!_cch && GetCp() > AdjustedLength()) SetCp(AdjustedLength());
  if (GetCp() != cpOld || _cch != cchOld) {
    if (!_cch) UpdateInsertionFormat();
    MarkSelChanged();
  }
}

LONG CTxtRange::SetActiveEnd(LONG cp) { return MoveActiveEnd(ClampPosition(cp) - GetCp()); }

// Adding the moved distance to _cch keeps the anchor: cp 10 with length 3 moved by -5 gives cp 5
// and length -2, anchor 7 both times. Without RF_EXTEND, UpdateAfterMove then sets the length to
// 0.
LONG CTxtRange::MoveActiveEnd(LONG cch) {
  LONG cpOld = GetCp(), cchOld = _cch;
  LONG moved = MoveBy(cch);
  _cch += moved;
  UpdateAfterMove(cpOld, cchOld);
  return moved;
}

LONG CTxtRange::AdvanceOverParagraphMark() {
  CPlainTxtPosition tp(_rpTX);
  return MoveActiveEnd(tp.AdvanceOverParagraphMark());
}

LONG CTxtRange::BackUpOverParagraphMark() {
  CPlainTxtPosition tp(_rpTX);
  return MoveActiveEnd(tp.BackUpOverParagraphMark());
}

LONG CTxtRange::MoveByWordBreak(INT code) {
  CPlainTxtPosition tp(_rpTX);
  return MoveActiveEnd(tp.FindWordBreak(code, -1));
}

// cp 9 with length 4 becomes cp 5 with length -4. The same characters stay covered, so no
// selection change is reported.
void CTxtRange::Flip() {
  LONG cpAnchor = GetCp() - _cch;
  SetCp(cpAnchor);
  _cch = -_cch;
}

// ---- boundaries

void CTxtRange::ParagraphBounds(LONG* pcpMin, LONG* pcpMost) const {
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  LONG cchText = GetTextLength();
  if (pcpMin) {
    CPlainTxtPosition tp(GetPed(), cpMin);
    // Skipped at a paragraph start, where the search would go back to the previous paragraph.
    // cchText + 1 is a search distance that no text can use up.
    if (!tp.IsAfterParagraphMark()) tp.FindParagraphBoundary(-(cchText + 1));
    *pcpMin = tp.GetCp();
  }
  if (pcpMost) {
    CPlainTxtPosition tp(GetPed(), cpMost);
    // A range that ends right after a mark already ends on the boundary, but an insertion point
    // there belongs to the paragraph that follows. With one-character marks after "ab" and "cd",
    // range 0..3 keeps its end at 3, while an insertion point at 3 gets 6.
    if (cpMin == cpMost || !tp.IsAfterParagraphMark()) tp.FindParagraphBoundary(cchText + 1);
    *pcpMost = tp.GetCp();
  }
}

void CTxtRange::SentenceBounds(LONG* pcpMin, LONG* pcpMost) const {
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  if (pcpMin) {
    CPlainTxtPosition tp(GetPed(), cpMin);
    if (!tp.IsAtSentenceStart()) tp.FindSentenceBoundary(-1);
    *pcpMin = tp.GetCp();
  }
  if (pcpMost) {
    CPlainTxtPosition tp(GetPed(), cpMost);
    if (cpMin == cpMost || !tp.IsAtSentenceStart()) {
      if (!tp.FindSentenceBoundary(1)) tp.SetCp(GetTextLength());
    }
    *pcpMost = tp.GetCp();
  }
}

void CTxtRange::WordBounds(LONG* pcpMin, LONG* pcpMost, BOOL fTrailing) const {
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  if (pcpMin) {
    CPlainTxtPosition tp(GetPed(), cpMin);
    if (!tp.IsAtWordStart()) tp.FindWordBreak(WB_MOVEWORDLEFT);
    *pcpMin = tp.GetCp();
  }
  if (pcpMost) {
    CPlainTxtPosition tp(GetPed(), cpMost);
    if (cpMin == cpMost || !tp.IsAtWordStart()) tp.FindWordBreak(WB_MOVEWORDRIGHT);
    if (fTrailing) {
      LONG cpFloor = pcpMin ? *pcpMin : cpMin;
      while (tp.GetCp() > cpFloor && (ClassifyForWordBreak(tp.GetPrevChar()) & WBF_CLASS) == 2) tp.MoveBy(-1);
    }
    *pcpMost = tp.GetCp();
  }
}

BOOL CTxtRange::LineBounds(LONG* pcpMin, LONG* pcpMost) const {
  CDisplay* pdp = GetPed()->GetDisplay();
  if (!pdp) return FALSE;  // a text core without a view has no lines
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  LONG ili = pdp->LineIndexOfCp(cpMin, FALSE);
  LONG cpStart = ili >= 0 ? pdp->GetLineCpAndY(ili, nullptr) : -1;
  if (cpStart < 0) return FALSE;
  LONG iliEnd = pdp->LineIndexOfCp(cpMost, cch > 0);
  LONG cpEnd = iliEnd >= 0 ? pdp->GetLineCpAndY(iliEnd + 1, nullptr) : -1;
  // With no line after the last one, or one that starts before cpMost, the bound is the end of the
  // text.
  if (cpEnd < 0 || cpEnd < cpMost) cpEnd = GetTextLength();
  *pcpMin = cpStart;
  *pcpMost = cpEnd;
  return TRUE;
}


void CTxtRange::RunBounds(LONG* pcpMin, LONG* pcpMost) const {
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  CFormatRunArray* prg = GetPed()->GetStory()->GetCFRuns();
  if (!prg || !prg->Count()) {
    *pcpMin = 0;
    *pcpMost = GetTextLength();
    return;
  }
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cpMin);
  if (rp.Offset() == rp.Run()->_cch && rp.RunIndex() + 1 < prg->Count()) rp.NextRun();
  *pcpMin = cpMin - rp.Offset();
  rp.BindToPosition(cpMost);
  // An end on a boundary belongs to the run before it: with runs of 5 and 3, range 2..5 gives
  // 0..5, not 0..8.
  if (cpMost > cpMin && rp.Offset() == 0 && rp.RunIndex() > 0) rp.SnapBackward();
  *pcpMost = cpMost - rp.Offset() + rp.Run()->_cch;
}

// ---- editing

LONG CTxtRange::InsertText(LONG cch, const WCHAR* pch, BOOL fCheckLimit, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  if (!pch) cch = 0;
  if (cch < 0) {
    cch = 0;
    while (pch[cch]) cch++;
  }
  WCHAR bufStack[256];
  WCHAR* pbuf = bufStack;
  WCHAR* pAlloc = nullptr;
  LONG cchOut = 0;
  if (ped->IsMultiLine() && !ped->Is10Mode()) {
    // Each branch below writes one character for one or more read, so a buffer of cch characters
    // is enough.
    if (cch > 256) {
      pAlloc = static_cast<WCHAR*>(QuorAlloc(sizeof(WCHAR) * cch));
      if (!pAlloc) {
        ped->ReportOutOfMemory();
        return 0;
      }
      pbuf = pAlloc;
    }
    for (LONG i = 0; i < cch; i++) {
      WCHAR ch = pch[i];
      // Tested before the CR LF pair; otherwise CR CR LF would give two paragraph marks instead of
      // a single space.
      if (ch == 13 && i + 2 < cch && pch[i + 1] == 13 && pch[i + 2] == 10) {
        pbuf[cchOut++] = ' ';
        i += 2;
      } else if (ch == 13 && i + 1 < cch && pch[i + 1] == 10) {
        pbuf[cchOut++] = 13;
        i++;
      } else if (ch == 10 || ch == 0x2029) {
        pbuf[cchOut++] = 13;
      } else if (ch == 0x2028) {
        pbuf[cchOut++] = 11;
      } else {
        pbuf[cchOut++] = ch;
      }
    }
  } else if (!ped->IsMultiLine()) {
    // A single-line control takes the text up to the first line end or NUL. The buffer is only
    // read from here on, which is what permits the const_cast.
    pbuf = const_cast<WCHAR*>(pch);
    while (cchOut < cch && pch[cchOut] && !IsASCIIEOP(pch[cchOut])) cchOut++;
  } else {
    pbuf = const_cast<WCHAR*>(pch);
    cchOut = cch;
  }
  if (fCheckLimit) {
    // The limit compares unsigned: -1 (anything above 0x7FFFFFFF) is unlimited.
    LONG cchOther = std::max<LONG>(0, AdjustedLength() - std::abs(_cch));
    // Too much text is cut, not refused: with a limit of 10 and a text of 8 of which 3 are
    // selected, 5 others remain, so 7 new characters become 5.
    if (static_cast<DWORD>(cchOther + cchOut) > static_cast<DWORD>(ped->_cchTextMost)) {
      cchOut = std::clamp<LONG>(ped->_cchTextMost - cchOther, 0, cchOut);
      if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkMaxText();
    }
  }
  LONG cchDone = ReplaceRange(cchOut, pbuf, publdr, TRUE);
  QuorFree(pAlloc);
  return cchDone;
}

LONG CTxtRange::ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel) {
  CTxtEdit* ped = GetPed();
  if (!ped || (!cchNew && !_cch)) return 0;
  LONG cpMin, cpMost;
  LONG cchDel = GetRange(cpMin, cpMost);
  if (publdr && fRecordSel) RecordSelection(publdr, ped, GetCp(), _cch, cpMin + cchNew, 0, 1);
  // The base replacement deletes forward from cp, so the active end first goes to the lower end.
  SetCp(cpMin);
  _cch = 0;
  LONG iFormat = _iFormat;
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  // Replaced text passes on the format found at cpMin; a pure insertion uses _iFormat.
  if (cchDel > 0 && prg && prg->Count()) iFormat = CharFormatIndexHere();
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->AddRefFormat(iFormat);  // held across the edit
  LONG cchDone = CRchTxtPtr::ReplaceRange(cchDel, cchNew, pch, publdr, iFormat);
  _cch = 0;
  if (GetCp() > AdjustedLength()) SetCp(AdjustedLength());
  if (iFormat >= 0 && RunsMaintained()) SetInsertionFormat(iFormat); else UpdateInsertionFormat();
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(iFormat);
  if (_dwFlags & RF_SELECTION) {
    ped->_state |= TES_UPDATESEL;
    MarkSelChanged();
  }
  return cchDone;
}

BOOL CTxtRange::ExcludeFinalParagraphMark(BOOL fAlways) {
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  if (!cch) return FALSE;
  CPlainTxtPosition tpEnd(GetPed(), cpMost);
  if (!tpEnd.IsAfterParagraphMark()) return FALSE;
  CPlainTxtPosition tpStart(GetPed(), cpMin);
  LONG cchMark = GetPed()->Is10Mode() ? 2 : 1;
  // Unless fAlways is set, the mark stays when the range starts at a paragraph start or holds
  // nothing but the mark, so whole selected paragraphs keep theirs.
  if (!fAlways && (cpMin == 0 || tpStart.IsAfterParagraphMark() || cch <= cchMark)) return FALSE;
  tpEnd.BackUpOverParagraphMark();
  LONG cpNewMost = std::max(tpEnd.GetCp(), cpMin);
  // A selection with its active end last keeps that direction; any other range ends up with the
  // active end at its start.
  if ((_dwFlags & RF_SELECTION) && _cch > 0) {
    SetCp(cpNewMost);
    _cch = cpNewMost - cpMin;
  } else {
    SetCp(cpMin);
    _cch = cpMin - cpNewMost;
  }
  MarkSelChanged();
  return TRUE;
}

// Puts InsertText's limit question ahead of an edit and reports an excess the same way. Characters
// in the range count as removed, and a negative cch counts as 0.
BOOL CTxtRange::CheckTextLimit(LONG cch) {
  CTxtEdit* ped = GetPed();
  LONG cchAfter = std::max<LONG>(0, AdjustedLength() - std::abs(_cch)) + std::max<LONG>(0, cch);
  if (static_cast<DWORD>(cchAfter) <= static_cast<DWORD>(ped->_cchTextMost)) return TRUE;
  if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkMaxText();
  return FALSE;
}

// ---- formats

void CTxtRange::SetInsertionFormat(LONG iFormat) {
  CCharFormatArray* pc = GetCharFormatCache();
  // The new reference comes first: if both indexes are equal, releasing first could drop the last
  // reference.
  if (pc) pc->AddRefFormat(iFormat);
  if (pc) pc->ReleaseFormat(_iFormat);
  _iFormat = iFormat;
}

LONG CTxtRange::AddRefInsertionFormat() {
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->AddRefFormat(_iFormat);
  return _iFormat;
}

void CTxtRange::UpdateInsertionFormat(LONG iFormat) {
  CTxtEdit* ped = GetPed();
  if (!ped || _cch || (_dwFlags & RF_FROZENFORMAT)) return;
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  if (iFormat >= 0) {
    SetInsertionFormat(iFormat);
    return;
  }
  if (!prg || !prg->Count()) {
    SetInsertionFormat(-1);
    return;
  }
  LONG cp = GetCp();
  LONG iAfter = CharFormatIndexAt(ped, cp);
  BOOL fParaStart = cp == 0 || _rpTX.IsAfterParagraphMark();
  // Typing continues the character before cp, except at a paragraph start: between bold "ab" and
  // plain "cd" it is bold.
  LONG iNew = fParaStart ? iAfter : CharFormatIndexAt(ped, cp - 1);
  const CCharFormat* pcf = ped->GetCharFormat(iNew);
  // A link or protected character before cp does not pass its format on; the character after cp is
  // tried instead.
  if (pcf && (pcf->dwEffects & (CFE_LINK | CFE_PROTECTED))) {
    iNew = iAfter;
    pcf = ped->GetCharFormat(iNew);
  }
  if (pcf && (pcf->dwEffects & CFE_LINK)) {
    // A link is not carried on into typed text.
    const CCharFormat* pdef = ped->GetCharFormat(-1);
    if (!pdef) return;
    CCharFormat cf = *pdef;
    cf.cbSize = sizeof(CHARFORMAT2W);
    cf.dwEffects &= ~(CFE_LINK | CFE_UNDERLINE);
    cf.bHash = HashCharFormat(&cf);
    LONG iCached;
    if (GetCharFormatCache()->CacheFormat(&cf, &iCached) != S_OK) return;
    SetInsertionFormat(iCached);
    GetCharFormatCache()->ReleaseFormat(iCached);
    return;
  }
  SetInsertionFormat(iNew);
}

void CTxtRange::GetCharFormat(CCharFormat* pcf, DWORD flags) const {
  CTxtEdit* ped = GetPed();
  if (!IsCharFormatSize(pcf->cbSize)) pcf->cbSize = sizeof(CHARFORMAT2W);
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  if (!cch || !prg || !prg->Count()) {
    const CCharFormat* p = ped->GetCharFormat(cch ? -1 : _iFormat);
    if (p) CopyCharFormatOut(pcf, p);
    return;
  }
  if ((flags & 0x8) && (_dwFlags & RF_SELECTION) && cch > 1) {
    CPlainTxtPosition tp(ped, cpMost);
    if (tp.GetPrevChar() == ' ') cpMost--;
  }
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cpMin, ped->GetTextLength());
  if (rp.Offset() == rp.Run()->_cch) rp.NextRun();
  const CCharFormat* p = ped->GetCharFormat(rp.Run()->_iFormat);
  if (!p) return;
  CopyCharFormatOut(pcf, p);
  // Collected apart from DiffCharFormats, so that one locked run marks the whole result.
  BYTE fLocked = p->fLocked;
  LONG cpRunEnd = cpMin - rp.Offset() + rp.Run()->_cch;
  while (cpRunEnd < cpMost && rp.NextRun()) {
    const CCharFormat* pn = ped->GetCharFormat(rp.Run()->_iFormat);
    if (pn) {
      // Callers count on differing properties leaving dwMask: SetCharFormat and ProtectionState
      // read a missing bit as a mix.
      DiffCharFormats(pcf, pn);
      fLocked |= pn->fLocked;
    }
    cpRunEnd += rp.Run()->_cch;
  }
  pcf->fLocked = fLocked;
}

HRESULT CTxtRange::SetCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  if (!pcf || !IsCharFormatSize(pcf->cbSize)) return E_INVALIDARG;
  if (!EnsureCharRuns()) return S_OK;
  if (!_cch) {
    if (flags & 0x1) {
      LONG cpWordMin, cpWordMost;
      WordBounds(&cpWordMin, &cpWordMost, FALSE);
      // Strictly inside the word; at its edges only the insertion format changes. The word is
      // formatted only if every property in pcf's mask is uniform over it, that is, present in
      // cfWord.dwMask.
      if (cpWordMin < GetCp() && GetCp() < cpWordMost) {
        CTxtRange rgWord(ped, cpWordMost, cpWordMost - cpWordMin);
        CCharFormat cfWord = {};
        cfWord.cbSize = sizeof(CHARFORMAT2W);
        rgWord.GetCharFormat(&cfWord);
        if (!(pcf->dwMask & ~cfWord.dwMask)) return rgWord.ApplyCharFormat(pcf, flags, publdr);
      }
    }
    const CCharFormat* p = ped->GetCharFormat(_iFormat);
    if (!p) return E_FAIL;
    CCharFormat cf = *p;
    cf.cbSize = sizeof(CHARFORMAT2W);
    HRESULT hr = ApplyCharFormatRecord(&cf, pcf, FALSE);
    if (hr != S_OK) return hr;
    LONG iNew;
    if (GetCharFormatCache()->CacheFormat(&cf, &iNew) != S_OK) {
      ped->ReportOutOfMemory();
      return E_OUTOFMEMORY;
    }
    SetInsertionFormat(iNew);
    GetCharFormatCache()->ReleaseFormat(iNew);
    return S_OK;
  }
  return ApplyCharFormat(pcf, flags, publdr);
}

HRESULT CTxtRange::ApplyCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  if (!EnsureCharRuns()) return S_OK;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  LONG cpTold = cpMin;
  if (const CParaFormat* ppf = ParaFormatHere()) {
    // In a bulleted paragraph listeners are told of a change from the paragraph's start, though
    // the runs change only from cpMin.
    if (ppf->wNumbering == PFN_BULLET) ParagraphBounds(&cpTold, nullptr);
  }
  CCharFormatArray* pcache = GetCharFormatCache();
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  // Nothing is removed or inserted, so other ranges stay where they are; the matching after call
  // makes them rebind to runs that may have been split or merged.
  ped->_nm.NotifyBeforeReplace(nullptr, cpMin, 0, 0, cpTold, cpMost);
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cpMin, ped->GetTextLength());
  if (publdr) {
    // The old runs have to be captured before ApplyToRuns changes them.
    if (IAntiEvent* pae = NewReplaceFormattingAE(ped, cpMin, rp, cpMost - cpMin, pcache, 0)) publdr->AddAntiEvent(pae);
  }
  LONG iRunStart = rp.RunIndex();
  HRESULT hr = ApplyToRuns<CCharFormat>(ped, rp, cpMost - cpMin, pcache, [&](CCharFormat* pcfRun) {
    return ApplyCharFormatRecord(pcfRun, pcf, FALSE);
  });
  // Starts one run early, as the first changed run may now equal its left neighbour.
  rp.MergeEqualRuns(iRunStart - 1, cpMost, pcache);
  ped->_nm.NotifyAfterReplace(nullptr, cpMin, 0, 0, cpTold, cpMost);
  if (publdr && !(flags & 0x2) && (_dwFlags & RF_SELECTION))
    RecordSelection(publdr, ped, GetCp(), _cch, GetCp(), _cch, 2);
  UpdateInsertionFormat();
  ped->MarkChanged(FALSE);
  return hr;
}

void CTxtRange::GetParaFormat(CParaFormat* ppf) const {
  CTxtEdit* ped = GetPed();
  if (!IsParaFormatSize(ppf->cbSize)) ppf->cbSize = sizeof(PARAFORMAT2);
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  CFormatRunArray* prg = ped->GetStory()->GetPFRuns();
  if (!prg || !prg->Count()) {
    if (const CParaFormat* p = ped->GetParaFormat(-1)) CopyParaFormatOut(ppf, p);
    return;
  }
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cpMin, ped->GetTextLength());
  if (rp.Offset() == rp.Run()->_cch) rp.NextRun();
  const CParaFormat* p = ped->GetParaFormat(rp.Run()->_iFormat);
  if (!p) return;
  CopyParaFormatOut(ppf, p);
  LONG cpRunEnd = cpMin - rp.Offset() + rp.Run()->_cch;
  while (cpRunEnd < cpMost && rp.NextRun()) {
    if (const CParaFormat* pn = ped->GetParaFormat(rp.Run()->_iFormat)) DiffParaFormats(ppf, pn);
    cpRunEnd += rp.Run()->_cch;
  }
}

HRESULT CTxtRange::SetParaFormat(IUndoBuilder* publdr, const PARAFORMAT2* ppf) {
  CTxtEdit* ped = GetPed();
  if (!ped->IsRich()) return E_FAIL;
  if (!ppf || !IsParaFormatSize(ppf->cbSize)) return E_INVALIDARG;
  if (!EnsureParaRuns()) {
    ped->ReportOutOfMemory();
    return E_OUTOFMEMORY;
  }
  LONG cpMin, cpMost;
  // Paragraph formats cover whole paragraphs, so the range is widened first: an insertion point
  // changes its entire paragraph.
  ParagraphBounds(&cpMin, &cpMost);
  CParaFormatArray* pcache = GetParaFormatCache();
  CFormatRunArray* prg = ped->GetStory()->GetPFRuns();
  ped->_nm.NotifyBeforeReplace(nullptr, cpMin, 0, 0, cpMin, cpMost);
  CFormatRunPtr rp(prg);
  rp.BindToPosition(cpMin, ped->GetTextLength());
  if (publdr) {
    if (IAntiEvent* pae = NewReplaceFormattingAE(ped, cpMin, rp, cpMost - cpMin, pcache, 1)) publdr->AddAntiEvent(pae);
  }
  LONG iRunStart = rp.RunIndex();
  HRESULT hr = ApplyToRuns<CParaFormat>(ped, rp, cpMost - cpMin, pcache,
                                        [&](CParaFormat* ppfRun) { return ApplyParaFormatRecord(ppfRun, ppf); });
  rp.MergeEqualRuns(iRunStart - 1, cpMost, pcache);
  ped->_nm.NotifyAfterReplace(nullptr, cpMin, 0, 0, cpMin, cpMost);
  if (publdr && (_dwFlags & RF_SELECTION)) RecordSelection(publdr, ped, GetCp(), _cch, GetCp(), _cch, 2);
  ped->MarkChanged(FALSE);
  return hr;
}

LONG CTxtRange::ProtectionState(LONG dir) const {
  CTxtEdit* ped = GetPed();
  if (_cch) {
    CCharFormat cf = {};
    cf.cbSize = sizeof(CHARFORMAT2W);
    GetCharFormat(&cf);
    if (cf.fLocked) return PROTECT_REFUSE;
    // A mix counts as protected: without the mask bit, only some of the runs are protected.
    if (!(cf.dwMask & CFM_PROTECTED) || (cf.dwEffects & CFE_PROTECTED)) return PROTECT_PROTECTED;
    return PROTECT_FREE;
  }
  LONG iFormat = _iFormat;
  // dir picks the character before cp, the one after it or, for 0, the insertion format. At cp 0
  // nothing lies before, and -1 is used.
  if (dir < 0) iFormat = GetCp() > 0 ? CharFormatIndexAt(ped, GetCp() - 1) : -1;
  else if (dir > 0) iFormat = CharFormatIndexAt(ped, GetCp());
  const CCharFormat* pcf = ped->GetCharFormat(iFormat);
  if (!pcf) return PROTECT_FREE;
  if (pcf->fLocked) return PROTECT_REFUSE;
  return (pcf->dwEffects & CFE_PROTECTED) ? PROTECT_PROTECTED : PROTECT_FREE;
}

void CTxtRange::ExpandToLink() {
  CTxtEdit* ped = GetPed();
  LONG cpMin, cpMost;
  // Starts from whole runs and absorbs link neighbours: with 0..4 plain and 4..7 and 7..9 links, a
  // range inside 4..7 becomes 4..9. The starting runs themselves are not tested for a link.
  RunBounds(&cpMin, &cpMost);
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  if (prg && prg->Count()) {
    CFormatRunPtr rp(prg);
    rp.BindToPosition(cpMin);
    while (rp.RunIndex() > 0) {
      const CCharFormat* pcf = ped->GetCharFormat(rp.RunItem(rp.RunIndex() - 1)->_iFormat);
      if (!pcf || !(pcf->dwEffects & CFE_LINK)) break;
      cpMin -= rp.RunItem(rp.RunIndex() - 1)->_cch;
      rp.SetRunIndex(rp.RunIndex() - 1, 0);
    }
    rp.BindToPosition(cpMost);
    if (rp.Offset() == rp.Run()->_cch) rp.NextRun();
    // At offset 0 the run itself starts at cpMost and is the first candidate; at the end of the
    // last run the index is past the array and the loop does nothing.
    LONG i = rp.Offset() == 0 ? rp.RunIndex() : rp.RunIndex() + 1;
    for (; i < prg->Count(); i++) {
      const CCharFormat* pcf = ped->GetCharFormat(rp.RunItem(i)->_iFormat);
      if (!pcf || !(pcf->dwEffects & CFE_LINK)) break;
      cpMost += rp.RunItem(i)->_cch;
    }
  }
  _dwFlags &= ~RF_EXTEND;
  SetActiveAndLength(cpMost, cpMost - cpMin);
}

// ---- moves by unit

LONG CTxtRange::MoveByUnit(LONG unit, LONG* pcount, LONG cchLimit) {
  // *pcount brings in the signed number of units wanted and takes back the number moved; the
  // return value is the distance in characters.
  LONG n = *pcount;
  LONG limit = cchLimit > 0 ? cchLimit : INT32_MAX;
  LONG cp = GetCp();
  LONG cchText = GetTextLength();
  LONG cch = 0;
  switch (unit) {
    case tomCharacter:
    case tomWord:
    case tomSentence:
    case tomParagraph:
    case tomLine:
    case tomStory:
    case tomCharFormat:
    case tomParaFormat:
      if (!n) return 0;
      break;
    case tomObject:
      *pcount = 0;
      return static_cast<LONG>(0xBFFFFFFF);  // no embedded objects in the text core
    default:
      *pcount = 0;
      return 0x3FFFFFFF;
  }
  switch (unit) {
    case tomCharacter:
      cch = std::clamp<LONG>(cp + n, 0, cchText) - cp;
      if (cch > limit) cch = limit;
      if (cch < -limit) cch = -limit;
      *pcount = cch;
      break;
    case tomWord:
    case tomSentence:
    case tomParagraph:
    case tomLine: {
      CPlainTxtPosition tp(_rpTX);
      LONG steps = 0;
      LONG want = n < 0 ? -n : n;
      while (steps < want) {
        LONG d;
        if (unit == tomWord) d = tp.FindWordBreak(n > 0 ? WB_MOVEWORDRIGHT : WB_MOVEWORDLEFT);
        else if (unit == tomSentence) d = tp.FindSentenceBoundary(n > 0 ? 1 : -1);
        else d = tp.FindParagraphBoundary(n > 0 ? cchText + 1 : -(cchText + 1));
        if (!d) break;
        steps++;
        // The step that reaches the limit is counted even when cch is then clamped to part of it.
        if (std::abs(tp.GetCp() - cp) >= limit) break;
      }
      cch = std::clamp<LONG>(tp.GetCp() - cp, -limit, limit);
      *pcount = n > 0 ? steps : -steps;
      break;
    }
    case tomStory: {
      LONG cpTarget = n < 0 ? 0 : cchText;
      cch = std::clamp<LONG>(cpTarget - cp, -limit, limit);
      *pcount = cp == cpTarget ? 0 : (n < 0 ? -1 : 1);
      break;
    }
    case tomCharFormat:
    case tomParaFormat: {
      const CFormatRunPtr& rp = unit == tomCharFormat ? _rpCF : _rpPF;
      LONG cRun = n;
      cch = rp.CharsToRunBoundaries(cchText, &cRun, limit);
      // CharsToRunBoundaries adds whole runs and can go past the limit, so the distance is clamped
      // here.
      cch = std::clamp<LONG>(cch, -limit, limit);
      *pcount = cRun;
      break;
    }
  }
  // The move starts from the active end, and the range collapses there unless RF_EXTEND is set.
  return MoveActiveEnd(cch);
}
