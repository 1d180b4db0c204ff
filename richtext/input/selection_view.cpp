// The selection's caret and highlight: where the caret stands (from the view's point of the active
// end and the insertion font), scrolling it into view, the host caret, and redrawing only the part
// of the highlight that changed.
#include <algorithm>

#include "richtext/display/line.h"
#include "richtext/engine/library.h"
#include "richtext/format/font_cache.h"
#include "richtext/input/selection.h"

namespace {
// Given to both caret coordinates when the caret is out of view and may not be scrolled to;
// IsCaretInView recognises the pair.
constexpr LONG kParkedCaret = -32000;
}

// Brings the caret first and then the highlight up to date with the selection. While inactive,
// streaming or without a display, it only records the current range as drawn, so a later
// UpdateHighlight compares against that range.
BOOL CTxtSelection::UpdateSelectionView(BOOL fScroll) {
  CTxtEdit* ped = GetPed();
  if (!ped->IsInPlaceActive() || ped->IsStreaming() || !_pdp) {
    _cpDrawn = GetCp();
    _cchDrawn = GetCch();
    return TRUE;
  }
  // Both steps below need measured lines up to the active end; if measuring can't get that far,
  // the selection collapses to the start of the text.
  if (!_pdp->EnsureMeasured(GetCp(), -1)) SetActiveAndLength(0, 0);
  // Only an empty selection shows a caret, so the flag is derived afresh here and overrides what
  // SetCaretVisible last set.
  if (GetCch()) _dwSelFlags &= ~SELF_CARETSHOWN; else _dwSelFlags |= SELF_CARETSHOWN;
  UpdateCaret(fScroll);
  IVelmQuor* phost = ped->GetHost();
  BOOL fFocus = (ped->_state & TES_FOCUS) != 0;
  if (phost && fFocus) phost->TxShowCaret(FALSE);
  UpdateHighlight();
  // SELF_HOSTCARET is set once UpdateCaret has created a host caret, so one that was never created
  // is not shown.
  if (phost && fFocus && !GetCch() && (_dwSelFlags & SELF_CARETSHOWN) && (_dwSelFlags & SELF_HOSTCARET))
    phost->TxShowCaret(TRUE);
  return TRUE;
}

// The ascent and descent of the insertion format's font at the view's resolution.
void CTxtSelection::InsertionFontMetrics(LONG* pyAscent, LONG* pyDescent) {
  *pyAscent = *pyDescent = 0;
  // Both results stay zero when there is no device context or format; UpdateCaret then falls back
  // to the line's own ascent and descent.
  CTxtEdit* ped = GetPed();
  const CCharFormat* pcf = ped->GetCharFormat(GetInsertionFormat());
  if (!pcf) pcf = ped->GetCharFormat(-1);
  LONG dypInch = 0;
  // Filled in by GetMeasuringDC and handed back on release, which happens on the failure path too.
  MeasureDCOwner owner = MDC_DESCRIPTOR;
  HDC hdc = _pdp->GetMeasuringDC(&dypInch, &owner);
  if (!hdc || !pcf) {
    _pdp->ReleaseMeasuringDC(hdc, owner);
    return;
  }
  if (FontCacheEntry* pfce =
          GetFontCache().GetFont(pcf, hdc, _pdp->ZoomNumerator(), _pdp->ZoomDenominator(), dypInch ? dypInch : 96)) {
    *pyAscent = pfce->Ascent();
    *pyDescent = pfce->yDescent;
    GetFontCache().ReleaseFont(pfce);
  }
  _pdp->ReleaseMeasuringDC(hdc, owner);
}

// Works out the caret's box from the baseline point, scrolls if that is wanted and permitted,
// stores the box, and moves the host caret when the control has focus. FALSE means the placement
// was put off or impossible.
BOOL CTxtSelection::UpdateCaret(BOOL fScroll) {
  CTxtEdit* ped = GetPed();
  IVelmQuor* phost = ped->GetHost();
  if (!_pdp || !phost) return FALSE;
  if (_pdp->DeferCaretUpdate(fScroll)) return FALSE;
  if (!ped->IsInPlaceActive()) {
    // The scroll can't be done while inactive, so the state bit remembers that it is owed.
    if (fScroll) ped->_state |= TES_SCROLLOWED;
    return FALSE;
  }
  RECT rcClient = {0, 0, 0, 0};
  phost->TxGetClientRect(&rcClient);
  RECT rcView;
  _pdp->ComputeViewRect(&rcClient, &rcView);
  // Visible means inside both the view and the client rectangle; a disjoint pair gives a height of
  // zero, not a negative one.
  const LONG yTop = std::max(rcView.top, rcClient.top);
  const LONG yBottom = std::min(rcView.bottom, rcClient.bottom);
  const LONG dyVisible = std::max<LONG>(0, yBottom - yTop);

  // The caret's baseline point.
  CRchTxtPtr rtp(ped, GetCp());
  CLinePosition lp(_pdp);
  POINT pt = {0, 0};
  LONG ili = _pdp->PointFromCp(rtp, &rcClient, (_dwSelFlags & SELF_EOLSIDE) != 0, &pt, &lp, TA_DISPLAY_BASELINE);
  LONG lineAscent = 0, lineDescent = 0;
  BOOL fLine = FALSE;
  if (ili >= 0) {
    if (const CLine* pli = lp.CurrentLine()) {
      lineAscent = pli->_yHeight - pli->_yDescent;
      lineDescent = pli->_yDescent;
      fLine = pli->_yHeight > 0;
      // The empty line after a plain text's final paragraph end is not a measured line.
      if (!(_dwSelFlags & SELF_EOLSIDE) && GetCp() == GetTextLength() && GetCp() > 0 && _rpTX.IsAfterParagraphMark() &&
          _pdp->LineIndexOfCp(GetCp(), FALSE) > ili) {
        const CParaFormat* ppf = ParaFormatHere();
        // The caret belongs on the line below the one found, so x restarts at the left edge, or
        // the middle for centred text, and the baseline drops by one line height.
        pt.x = rcView.left - _pdp->GetXScroll();
        if (ppf && ppf->wAlignment == PFA_CENTER) pt.x += (rcView.right - rcView.left) / 2;
        pt.y += pli->_yHeight;
      }
    }
  } else {
    // No measured line: the view's top left.
    pt.x = rcView.left - _pdp->GetXScroll();
    pt.y = rcView.top;
  }
  LONG yAscent, yDescent;
  InsertionFontMetrics(&yAscent, &yDescent);
  // Without a line pt.y was the view's top, while everything below expects a baseline.
  if (ili < 0) pt.y += yAscent;
  // The caret never rises above or hangs below its line: a font of 20 and 5 on a line of 12 and 3
  // gives 12 and 3. If nothing is left, as when the font metrics were zero, the line's full extent
  // is used.
  if (fLine) {
    yAscent = std::min(yAscent, lineAscent);
    yDescent = std::min(yDescent, lineDescent);
    if (yAscent + yDescent <= 0) {
      yAscent = lineAscent;
      yDescent = lineDescent;
    }
  }
  // The goal column is kept free of the scroll position: x 50 with a scroll of 200 and a view
  // starting at 10 stores 240.
  _xGoal = pt.x + _pdp->GetXScroll() - rcView.left;

  // What may scroll.
  DWORD bars = _pdp->HostScrollBars();
  BOOL fVScroll = fScroll && (bars & ES_AUTOVSCROLL);
  BOOL fHScroll = fScroll && (bars & ES_AUTOHSCROLL);
  // A hidden selection without focus must not move the view, so the scroll is only noted as owed.
  if (!(ped->_state & TES_FOCUS) && (ped->_state & TES_HIDESELECTION)) {
    if (fVScroll || fHScroll) ped->_state |= TES_SCROLLOWED;
    fVScroll = fHScroll = FALSE;
  }
  // Where the text can't scroll sideways, a caret past the right edge is pinned just inside it.
  if (pt.x > rcView.right && !(bars & ES_AUTOHSCROLL) && !_pdp->HScrollEnabled()) pt.x = rcView.right - 1;

  LONG caretTop = pt.y - yAscent, caretBottom = pt.y + yDescent;
  BOOL fVInView;
  LONG bandTop = caretTop, bandBottom = caretBottom;
  if (fVScroll) {
    // Ascent first, then descent, then the line's extra ascent and descent, within the visible height.
    LONG room = dyVisible;
    // With 20 visible, a font of 12 and 4 and a line of 18 and 6: ascent takes 12, descent 4,
    // extra ascent the last 4 and extra descent nothing. The band to scroll into view is then
    // exactly 20 high.
    LONG a = std::min(yAscent, room);
    room -= a;
    LONG d = std::min(yDescent, room);
    room -= d;
    LONG ea = std::min(std::max<LONG>(0, lineAscent - yAscent), room);
    room -= ea;
    LONG ed = std::min(std::max<LONG>(0, lineDescent - yDescent), room);
    bandTop = pt.y - a - ea;
    bandBottom = pt.y + d + ed;
    fVInView = caretTop >= yTop && caretBottom <= yBottom;
  } else {
    // Without vertical scrolling a partly visible caret is clipped to the visible band, and counts
    // as in view if any of it remains.
    caretTop = std::max(caretTop, yTop);
    caretBottom = std::min(caretBottom, yBottom);
    fVInView = caretBottom > caretTop;
  }
  const LONG aveChar = QuorLib().sysFontAveCharWidth;
  // Once scrolled sideways, a caret within an average character of the left edge counts as out of
  // view, so some text before it gets shown.
  BOOL fHInView = (pt.x > rcView.left + aveChar || _pdp->GetXScroll() == 0) && pt.x <= rcView.right;

  if (!(fVInView && fHInView)) {
    BOOL fPermitted = !fHInView ? fHScroll : (fVScroll || fHScroll);
    if (fPermitted) {
      LONG yScroll = _pdp->GetYScroll(), xScroll = _pdp->GetXScroll();
      LONG yNew = yScroll, xNew = xScroll;
      if (fVScroll) {
        // At the start of the text the view goes to the very top, not merely far enough to show
        // the line.
        if (GetCp() == 0) {
          yNew = 0;
        } else if (bandTop < yTop) {
          yNew -= yTop - bandTop;
        } else if (bandBottom > yBottom) {
          yNew += bandBottom - yBottom;
          // Line snapping is applied only if the whole line is shorter than the visible height.
          if (lineAscent + lineDescent < dyVisible) yNew = _pdp->SnapYToLine(yNew + dyVisible, yNew);
        }
      }
      if (fHScroll) {
        LONG dxView = rcView.right - rcView.left;
        if (pt.x <= rcView.left + aveChar) {
          // Moving left overshoots by a third of the view to give context: a caret at document x
          // 200 in a view 90 wide scrolls to 170, and never below zero.
          LONG s = xScroll + pt.x - rcView.left;
          if (s > 0) s -= dxView / 3;
          xNew = std::max<LONG>(0, s);
        } else if (pt.x > rcView.right) {
          // Puts the caret one pixel inside the right edge: 5 past it adds 6 to the scroll.
          xNew += pt.x - rcView.left - dxView + 1;
        }
      }
      if (xNew != xScroll || yNew != yScroll) {
        // Passing FALSE to the call that follows rules out another scroll, so the recursion goes
        // one level deep at most.
        _pdp->ScrollTo(xNew, std::max<LONG>(0, yNew), FALSE, TRUE);
        // The caret is placed again where the scroll left it.
        return UpdateCaret(FALSE);
      }
      return TRUE;
    }
    // The parked caret keeps a height of 1, so a host caret created from it is not of zero height.
    pt.x = pt.y = kParkedCaret;
    caretTop = kParkedCaret;
    caretBottom = kParkedCaret + 1;
    yDescent = 0;
  }
  _xCaret = pt.x;
  _yCaret = caretTop;
  _dyCaret = caretBottom - caretTop;
  _dyDescent = yDescent;

  // The host caret.
  if (ped->_state & TES_FOCUS) {
    // The old caret is hidden before it is replaced, and stays hidden if the selection is not
    // empty.
    phost->TxShowCaret(FALSE);
    if ((_dwSelFlags & SELF_CARETSHOWN) && !GetCch()) {
      phost->TxCreateCaret(nullptr, 1, _dyCaret);
      phost->TxSetCaretPos(_xCaret, _yCaret);
      phost->TxShowCaret(TRUE);
      _dwSelFlags |= SELF_HOSTCARET;
      CheckKeyboardLayout(FALSE);
    }
  }
  return TRUE;
}

LONG CTxtSelection::CaretHeight(LONG* pyDescent) const {
  if (pyDescent) *pyDescent = _dyDescent;
  return _dyCaret;
}

// Only both coordinates together mean parked.
BOOL CTxtSelection::IsCaretInView() const { return _xCaret != kParkedCaret || _yCaret != kParkedCaret; }

BOOL CTxtSelection::ShowCaret(BOOL fShow) {
  CTxtEdit* ped = GetPed();
  if (!(ped->_state & TES_FOCUS) || !ped->GetHost()) return FALSE;
  return ped->GetHost()->TxShowCaret(fShow);
}

// Switching on places the caret afresh, since it may have moved while hidden; switching off only
// hides it. Returns the previous setting.
BOOL CTxtSelection::SetCaretVisible(BOOL fOn) {
  BOOL fOld = (_dwSelFlags & SELF_CARETSHOWN) != 0;
  if (fOn) _dwSelFlags |= SELF_CARETSHOWN; else _dwSelFlags &= ~SELF_CARETSHOWN;
  CTxtEdit* ped = GetPed();
  if (fOld != !!fOn && ped->IsInPlaceActive() && (ped->_state & TES_FOCUS)) {
    if (fOn) UpdateCaret(FALSE);
    else if (ped->GetHost()) ped->GetHost()->TxShowCaret(FALSE);
  }
  return fOld;
}

// Redraws the whole selected range, but only when the setting really changes. Returns the previous
// setting.
BOOL CTxtSelection::ShowHighlight(BOOL fOn) {
  BOOL fOld = (_dwSelFlags & SELF_HIGHLIGHTSHOWN) != 0;
  if (fOn) _dwSelFlags |= SELF_HIGHLIGHTSHOWN; else _dwSelFlags &= ~SELF_HIGHLIGHTSHOWN;
  if (fOld != !!fOn && GetPed()->IsInPlaceActive() && _pdp) {
    LONG cpMin, cpMost;
    if (GetRange(cpMin, cpMost)) _pdp->InvalidateCharRange(cpMin, cpMost - cpMin, FALSE);
  }
  return fOld;
}

void CTxtSelection::UpdateHighlight() {
  LONG cpOldMin, cpOldMost, cpNewMin, cpNewMost;
  // The old bounds must be read before the drawn fields are overwritten. Those fields are updated
  // even if nothing is redrawn, so the next comparison starts from this range.
  GetDrawnBounds(&cpOldMin, &cpOldMost);
  GetRange(cpNewMin, cpNewMost);
  _cpDrawn = GetCp();
  _cchDrawn = GetCch();
  if (!(_dwSelFlags & SELF_HIGHLIGHTSHOWN) || !GetPed()->IsInPlaceActive() || !_pdp) return;
  auto invalidate = [this](LONG a, LONG b) {
    if (b > a) _pdp->InvalidateCharRange(a, b - a, FALSE);
  };
  if (cpOldMin == cpOldMost) {
    invalidate(cpNewMin, cpNewMost);
  } else if (cpNewMin == cpNewMost || cpNewMin >= cpOldMost || cpOldMin >= cpNewMost) {
    // Separate ranges, or a selection that became empty, share nothing that can be kept, so both
    // are redrawn in full; an empty one is skipped.
    invalidate(cpOldMin, cpOldMost);
    invalidate(cpNewMin, cpNewMost);
  } else {
    // Only what gained or lost the highlight.
    invalidate(std::min(cpOldMin, cpNewMin), std::max(cpOldMin, cpNewMin));
    // Growing from 5-10 to 5-14 leaves the start pair empty and redraws only 10-14 here.
    invalidate(std::min(cpOldMost, cpNewMost), std::max(cpOldMost, cpNewMost));
  }
}
