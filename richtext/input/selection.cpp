#include "richtext/input/selection.h"

CTxtSelection::CTxtSelection(CDisplay* pdp) : CTxtRange(pdp->GetPed(), 0, 0), _pdp(pdp) {
  _dwFlags |= RF_SELECTION;
  _dwSelFlags |= SELF_CARETSHOWN;
  if (!(GetPed()->_state & TES_HIDESELECTION)) _dwSelFlags |= SELF_HIGHLIGHTSHOWN;
}

CTxtSelection::~CTxtSelection() = default;

ULONG CTxtSelection::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

// ---- setting

void CTxtSelection::SetSelection(LONG cpActive, LONG cpAnchor) {
  CTxtEdit* ped = GetPed();
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  _dwSelFlags &= ~SELF_EOLSIDE;
  SetActiveAndLength(cpActive, cpActive - cpAnchor);
  if (ped->IsInPlaceActive()) {
    UpdateSelectionView(TRUE);
  } else {
    _cpDrawn = GetCp();
    _cchDrawn = GetCch();
    if (!(ped->_state & TES_HIDESELECTION) && ped->GetHost()) {
      ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
      ped->GetHost()->TxViewChange(TRUE);
    }
  }
  _selMode = SELMODE_CHARS;
}

void CTxtSelection::SelectAll() {
  CTxtEdit* ped = GetPed();
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  LONG cch = GetTextLength();
  SetActiveAndLength(cch, cch);
  UpdateSelectionView(FALSE);
}

// ---- editing

LONG CTxtSelection::ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel) {
  CTxtEdit* ped = GetPed();
  _selMode = SELMODE_CHARS;
  if (!GetCch() && !cchNew) return 0;
  if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkSelChanged();
  BOOL fHighlight = (_dwSelFlags & SELF_HIGHLIGHTSHOWN) != 0;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  if (fHighlight && _cchDrawn) {
    // The old highlight goes; the caret stands in for it.
    _dwSelFlags &= ~SELF_HIGHLIGHTSHOWN;
    if (ped->IsInPlaceActive()) {
      LONG cpDrawnMin = _cchDrawn > 0 ? _cpDrawn - _cchDrawn : _cpDrawn;
      _pdp->InvalidateCharRange(cpDrawnMin, _cchDrawn > 0 ? _cchDrawn : -_cchDrawn, FALSE);
    }
  }
  _dwSelFlags |= SELF_CARETSHOWN;
  if (!cchNew && ped->IsInPlaceActive()) {
    LONG line = _pdp->LineIndexOfCp(cpMin, FALSE);
    LONG cpLine = line >= 0 ? _pdp->GetLineCpAndY(line, nullptr) : cpMin;
    if (cpLine != cpMin) _dwSelFlags |= SELF_EOLSIDE; else _dwSelFlags &= ~SELF_EOLSIDE;
  }
  if (!ped->IsStreaming() && ped->IsInPlaceActive() && !_pdp->EnsureMeasured(cpMin, -1)) return 0;
  LONG cchDone = CTxtRange::ReplaceRange(cchNew, pch, publdr, fRecordSel);
  _cpDrawn = GetCp();
  _cchDrawn = 0;
  if (fHighlight) _dwSelFlags |= SELF_HIGHLIGHTSHOWN;
  if (_rpTX.IsAfterParagraphMark()) _dwSelFlags &= ~SELF_EOLSIDE;
  if (ped->IsInPlaceActive())
    UpdateCaret(fHighlight);
  else
    ped->_state |= TES_SCROLLOWED;
  return cchDone;
}

WORD CTxtSelection::GetSelectionType(SELCHANGE* psc) {
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  // Object placeholders count as text until embedded objects exist.
  WORD type = cch ? static_cast<WORD>(SEL_TEXT | (cch >= 2 ? SEL_MULTICHAR : 0)) : static_cast<WORD>(SEL_EMPTY);
  if (psc) {
    psc->chrg.cpMin = cpMin;
    psc->chrg.cpMax = cpMost;
    psc->seltyp = type;
  }
  return type;
}

void CTxtSelection::GetDrawnBounds(LONG* pcpMin, LONG* pcpMost) const {
  *pcpMin = _cchDrawn > 0 ? _cpDrawn - _cchDrawn : _cpDrawn;
  *pcpMost = _cchDrawn > 0 ? _cpDrawn : _cpDrawn - _cchDrawn;
}

BOOL CTxtSelection::PointInSelection(POINT pt) {
  LONG cpMin, cpMost;
  if (!GetRange(cpMin, cpMost)) return FALSE;
  LONG cp = _pdp->CpFromPoint(pt, nullptr, nullptr, nullptr, FALSE);
  if (cp < 0) return FALSE;
  if (cp > cpMin && cp < cpMost) return TRUE;
  POINT ptEnd = {0, 0};
  if (cp == cpMin) {
    CRchTxtPtr rtp(GetPed(), cpMin);
    return _pdp->PointFromCp(rtp, nullptr, FALSE, &ptEnd, nullptr, TA_DISPLAY_TOP) >= 0 && pt.x > ptEnd.x;
  }
  if (cp == cpMost) {
    CRchTxtPtr rtp(GetPed(), cpMost);
    return _pdp->PointFromCp(rtp, nullptr, TRUE, &ptEnd, nullptr, TA_DISPLAY_TOP) >= 0 && pt.x < ptEnd.x;
  }
  return FALSE;
}

namespace {
// The characters of a display line without its closing paragraph mark.
LONG LineTextLength(CTxtEdit* ped, CDisplay* pdp, LONG line, LONG* pcpStart) {
  LONG cpStart = pdp->GetLineCpAndY(line, nullptr);
  if (cpStart < 0) {
    *pcpStart = 0;
    return 0;
  }
  LONG cpNext = pdp->GetLineCpAndY(line + 1, nullptr);
  if (cpNext < 0) cpNext = ped->GetTextLength();
  CPlainTxtPosition tp(ped, cpNext);
  while (tp.GetCp() > cpStart && IsASCIIEOP(tp.GetPrevChar())) tp.MoveBy(-1);
  *pcpStart = cpStart;
  return tp.GetCp() - cpStart;
}
}  // namespace

LONG CTxtSelection::UnselectedCharsOnLines() {
  CTxtEdit* ped = GetPed();
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  LONG cpStart;
  if (!cch) return LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMin, TRUE), &cpStart);
  LONG before = 0, after = 0;
  LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMin, FALSE), &cpStart);
  before = cpMin - cpStart;
  LONG len = LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMost, TRUE), &cpStart);
  after = cpStart + len - cpMost;
  return before + (after > 0 ? after : 0);
}

// ---- phase adjuster

CSelPhaseAdjuster::CSelPhaseAdjuster(CTxtEdit* ped) : _ped(ped), _pcc(ped->GetCallMgr()) {
  if (_pcc) _pcc->RegisterComponent(this, CC_KEY_SELPHASE);
}

CSelPhaseAdjuster::~CSelPhaseAdjuster() {
  if (_pcc) _pcc->UnregisterComponent(this);
  if (_cp == -1) return;
  if (CTxtSelection* psel = _ped->GetSelection()) psel->SetSelection(_cp, _cp - _cch);
  if (_ped->IsInPlaceActive() && _ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
}
