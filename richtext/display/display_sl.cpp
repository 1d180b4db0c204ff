/*
 * Lays out, draws and scrolls a text as one unwrapped line. The display object is itself the
 * measured line, so the line metrics it inherits are its whole layout and describe text starting
 * at character 0. Measuring is lazy: point and scroll queries first call EnsureViewMeasured, while
 * an edit measures the whole line again through MeasureSingleLine. A change of width is carried in
 * DF_SIZECHANGED until a caller refreshes the horizontal bar. DF_SLREDRAWPENDING is set by an edit
 * and cleared by drawing, and in between scrolling leaves out its own repaint.
 */
#include "richtext/display/display_sl.h"

#include "richtext/display/measurer.h"
#include "richtext/display/object_seam.h"
#include "richtext/display/renderer.h"
#include "richtext/input/selection.h"

namespace {
// Scrolling clamps to 0 or more, so this negative value cannot be mistaken for a real position.
constexpr LONG kClonedScroll = -2;  // a copy finds its horizontal scroll from its first visible character
}

// A width or height of -1 means "not measured yet"; LineHeight, EnsureViewMeasured and PointFromCp
// test for it.
CDisplaySL::CDisplaySL(CTxtEdit* ped) : CDisplay(ped) {
  _xWidth = -1;
  _yHeight = -1;
}

HRESULT CDisplaySL::Init() {
  CDisplay::Init();
  SetWordWrap(FALSE);
  SetFlags(DF_NEEDFULLMEASURE);
  return S_OK;
}

void CDisplaySL::ResetLinePosition(CLinePosition* plp) { plp->SetSingle(this, this); }

// Does not start a measurement; without line metrics or a usable DC and font it returns 0.
LONG CDisplaySL::LineHeight() {
  if (_yHeight >= 0 && _xWidth >= 0) return _yHeight;
  // Not measured yet: the default font's height.
  LONG h = 0;
  LONG dypInch = 0;
  MeasureDCOwner owner;
  HDC hdc = GetMeasuringDC(&dypInch, &owner);
  if (hdc) {
    if (FontCacheEntry* pfce =
            GetFontCache().GetFont(_ped->GetCharFormat(-1), hdc, ZoomNumerator(), ZoomDenominator(), dypInch)) {
      h = pfce->yHeight;
      GetFontCache().ReleaseFont(pfce);
    }
    ReleaseMeasuringDC(hdc, owner);
  }
  return h;
}

// Measures into a local line and copies it over only on success, so a failure keeps the old
// metrics but resets the scroll to the start. It sets DF_SIZECHANGED but does not clear it; that
// is left to the callers that refresh the bar.
BOOL CDisplaySL::MeasureSingleLine() {
  CMeasurer me(this);
  CLine li;
  me.NewLine(TRUE);
  LONG dxOld = _xWidth + _xLineOverhang;
  if (!me.MeasureLine(&li, -1, -1, MODE_FIRSTLINE)) {
    _xScroll = 0;
    _cpFirstVisible = 0;
    return FALSE;
  }
  // The assignment below overwrites _bFlags, so the offscreen drawing flags are carried across it.
  BYTE flagsKeep = _bFlags & (LF_OFFSCREEN | LF_OFFSCREENONCE);
  static_cast<CLine&>(*this) = li;
  _bFlags |= flagsKeep;
  SetFlags(DF_ALLMEASURED, DF_NEEDFULLMEASURE);
  if (_xWidth + _xLineOverhang != dxOld) SetFlags(DF_SIZECHANGED);
  return TRUE;
}

// Returns TRUE even when measuring fails, so the metrics may still be -1 afterwards.
BOOL CDisplaySL::EnsureViewMeasured() {
  if ((_dwFlags & DF_NEEDFULLMEASURE) || _xWidth < 0) MeasureSingleLine();
  return TRUE;
}

BOOL CDisplaySL::MeasureAllLines(BOOL fRefreshScrollBars) {
  LONG dxOld = _xWidth + _xLineOverhang;
  if (!MeasureSingleLine()) return FALSE;
  if (_dwFlags & DF_SIZECHANGED) {
    // A cloned display gets its real scroll here: the width of the text before its first visible
    // character, or 0 if that cannot be measured.
    if (_xScroll == kClonedScroll) {
      CMeasurer me(this);
      me.NewLine(TRUE);
      LONG w = me.WidthUpTo(_cpFirstVisible);
      _xScroll = w > 0 ? w : 0;
    } else if (IsActive() || _dxView >= _xWidth) {
      _xScroll = 0;
      _cpFirstVisible = 0;
    }
    if (fRefreshScrollBars) {
      // Without fRefreshScrollBars the flag stays set, so a later call still updates the bar.
      SetFlags(0, DF_SIZECHANGED);
      RefreshHBar(TRUE);
    }
  }
  // Compares widths rather than testing DF_SIZECHANGED, which may be left over from an earlier
  // measurement.
  if (_xWidth + _xLineOverhang != dxOld && RequestResize() < 0) ReportOutOfMemory();
  return TRUE;
}

void CDisplaySL::RenderLines(const RECT& rcView, const RECT& rcClip) {
  CRenderer re(this);
  LONG yOffscreen = 0;
  BOOL fMetafile = _pdrawContext && _pdrawContext->aspect == DVASPECT_DOCPRINT;
  if (!fMetafile && !IsTransparent() && (_bFlags & LF_OFFSCREEN)) {
    yOffscreen = _yHeight;
    // The buffer also covers the strip between the clip top and the view top: with a height of 16,
    // clip top 2 and view top 5 it is 19 high.
    if (rcClip.top < rcView.top) yOffscreen += rcView.top - rcClip.top;
  }
  re.SetCurrentY(rcView.top);
  if (!re.StartRender(rcView, rcClip, yOffscreen)) return;
  re.RenderLine(*this, TRUE);
  re.EndRender();
  SetFlags(0, DF_SLREDRAWPENDING);
}

// Returns TRUE only when the bar was shown or hidden, which also invalidates everything;
// UpdateAfterChange then skips its own repaint. With ES_DISABLENOSCROLL the bar is only enabled or
// disabled, so the result is FALSE.
BOOL CDisplaySL::RefreshHBar(BOOL fRefreshRange) {
  IVelmQuor* phost = _ped->GetHost();
  if (!phost || !IsActive()) return FALSE;
  if ((_ped->_dwEventMask & ENM_REQUESTRESIZE) && !_ped->HostHas2()) return FALSE;
  DWORD bars = HostScrollBars();
  if (!(bars & WS_HSCROLL)) {
    // Without a bar, horizontal scrolling follows ES_AUTOHSCROLL.
    SetFlags((bars & ES_AUTOHSCROLL) ? DF_HSCROLLABLE : 0, (bars & ES_AUTOHSCROLL) ? 0 : DF_HSCROLLABLE);
    return FALSE;
  }
  BOOL fNeeded = _xWidth > _dxView;
  BOOL fShown = (_dwFlags & DF_HSCROLLABLE) != 0;
  BOOL fToggled = FALSE;
  if (fNeeded != fShown) {
    SetFlags(fNeeded ? DF_HSCROLLABLE : 0, fNeeded ? 0 : DF_HSCROLLABLE);
    if (!fNeeded) _xScroll = 0;
    if (bars & ES_DISABLENOSCROLL) {
      phost->TxEnableScrollBar(SB_HORZ, fNeeded ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
      if (!fNeeded) phost->TxInvalidateRect(nullptr, FALSE);
    } else {
      phost->TxShowScrollBar(SB_HORZ, fNeeded);
      phost->TxInvalidateRect(nullptr, FALSE);
      phost->TxViewChange(FALSE);
      fToggled = TRUE;
    }
  }
  if (fNeeded) {
    if (fRefreshRange) phost->TxSetScrollRange(SB_HORZ, 0, GetScrollRange(FALSE), TRUE);
    phost->TxSetScrollPos(SB_HORZ, ScaleTo16(_xScroll, GetHScrollExtent()), TRUE);
  }
  return fToggled;
}

void CDisplaySL::RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) {
  if (!fVertical) RefreshHBar(fRefreshRange);
}

LONG CDisplaySL::GetScrollRange(BOOL fVertical) {
  if (fVertical) return 0;
  if (!(_dwFlags & DF_HSCROLLABLE) || !(HostScrollBars() & WS_HSCROLL)) return 0;
  // Capped to 16 bits: a width of 300 gives 301, a width of 70000 gives 65535.
  return std::min<LONG>(std::max<LONG>(0, _xWidth) + 1, 0xFFFF);
}

LONG CDisplaySL::CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) {
  if (!pch || cchMax <= 0) return 0;
  if (iLine != 0) {
    pch[0] = 0;
    return 0;
  }
  LONG cch = std::min(cchMax, _ped->GetTextLength());
  CPlainTxtPosition tp(_ped, 0);
  return tp.CopyText(cch, pch);
}

// pt.y is ignored, so a point at any height maps to this line. Points at or left of the line's
// start give character 0.
LONG CDisplaySL::CpFromPoint(POINT pt, const RECT* prcClient, CRchTxtPtr* prtp, CLinePosition* plp, BOOL fExact) {
  EnsureViewMeasured();
  RECT rcView;
  ComputeViewRect(prcClient, &rcView);
  // From client to line coordinates: pt.x 50, scroll 120 and view left 4 give 166.
  LONG x = pt.x + _xScroll - rcView.left;
  LONG cch = 0;
  if (x - _xLeft > 0) {
    CMeasurer me(this);
    cch = me.HitTestInLine(x, *this, nullptr);
  }
  // Keeps an inexact hit before the paragraph end: with _cch 11 and _cchEOP 1, a hit at 11 becomes
  // 10.
  if (!fExact && cch >= _cch && _cchEOP) cch = _cch - _cchEOP;
  if (prtp) prtp->SetCp(cch);
  if (plp) {
    plp->SetSingle(this, this);
    plp->SetLineAndOffset(0, std::min(cch, _cch));
  }
  return cch;
}

LONG CDisplaySL::PointFromCp(const CRchTxtPtr& rtp, const RECT* prcClient, BOOL, POINT* ppt, CLinePosition* plp,
                             UINT taMode) {
  if (!ppt) return -1;
  EnsureViewMeasured();
  RECT rcView;
  ComputeViewRect(prcClient, &rcView);
  LONG cp = rtp.GetCp();
  CMeasurer me(this);
  me.NewLine(TRUE);
  // A cp inside or after the paragraph end gets the point where the visible text ends.
  LONG w = me.WidthUpTo(std::min(cp, _cch - _cchEOP));
  if (w < 0) return -1;
  ppt->x = rcView.left - _xScroll + _xLeft + w;
  ppt->y = rcView.top;
  LONG h = _yHeight, d = _yDescent;
  // Still unmeasured, so height and descent come from the default font instead of the line.
  if (_yHeight < 0 || _xWidth < 0) {
    h = LineHeight();
    d = 0;
    LONG dypInch = 0;
    MeasureDCOwner owner;
    if (HDC hdc = GetMeasuringDC(&dypInch, &owner)) {
      if (FontCacheEntry* pfce =
              GetFontCache().GetFont(_ped->GetCharFormat(-1), hdc, ZoomNumerator(), ZoomDenominator(), dypInch)) {
        d = pfce->yDescent;
        GetFontCache().ReleaseFont(pfce);
      }
      ReleaseMeasuringDC(hdc, owner);
    }
  }
  // The whole mask is compared, and before the bottom test, because alignment bits can overlap, as
  // GDI's TA_BASELINE (24) contains TA_BOTTOM (8). Height 20 and descent 4 move y down by 16.
  if ((taMode & TA_DISPLAY_BASELINE) == TA_DISPLAY_BASELINE) ppt->y += h - d;
  else if (taMode & TA_DISPLAY_BOTTOM) ppt->y += h;
  if (taMode & TA_DISPLAY_RIGHT) ppt->x += CharWidthAt(taMode, rtp);
  if (plp) {
    plp->SetSingle(this, this);
    plp->SetLineAndOffset(0, std::min(cp, _cch));
  }
  return 0;
}

// The change's position and lengths are not used, since the whole line is measured again. The
// caret is hidden first, before the layout under it moves.
BOOL CDisplaySL::UpdateAfterChange(CRchTxtPtr&, LONG, LONG) {
  if (IsPrinter()) return TRUE;
  IVelmQuor* phost = _ped->GetHost();
  if (CTxtSelection* psel = _ped->GetSelectionIfAny()) psel->SetCaretVisible(FALSE);
  LONG dyOld = _yHeight;
  LONG dxOld = _xWidth + _xLineOverhang;
  if (!MeasureSingleLine()) return FALSE;
  if (!(_bFlags & LF_OFFSCREEN)) _bFlags |= LF_OFFSCREEN | LF_OFFSCREENONCE;
  BOOL fSizeChange = (_dwFlags & DF_SIZECHANGED) != 0;
  // Text that fits needs no scroll; the bar is refreshed even if the width stayed the same.
  if (_dxView >= _xWidth) {
    SetFlags(DF_SIZECHANGED);
    fSizeChange = TRUE;
    _xScroll = 0;
    _cpFirstVisible = 0;
  }
  SetFlags(DF_SLREDRAWPENDING);
  if (_xWidth + _xLineOverhang != dxOld && RequestResize() < 0) ReportOutOfMemory();
  if (fSizeChange) {
    SetFlags(0, DF_SIZECHANGED);
    if (RefreshHBar(TRUE)) return TRUE;  // showing or hiding the bar repainted everything
  }
  if (phost) {
    RECT rcClient = {0, 0, 0, 0};
    phost->TxGetClientRect(&rcClient);
    // With an unchanged height only the area down to the line's bottom is repainted: view top 3
    // and height 16 end it at 19. Otherwise the whole client area is.
    if (_yHeight == dyOld) {
      RECT rcView;
      ComputeViewRect(&rcClient, &rcView);
      rcClient.bottom = std::min<LONG>(rcClient.bottom, rcView.top + _yHeight);
    }
    phost->TxInvalidateRect(&rcClient, FALSE);
  }
  return TRUE;
}

// An x of -1 leaves the scroll alone, and y is ignored. Returns TRUE only if the position changed
// after clamping to the line's width.
BOOL CDisplaySL::ScrollTo(LONG x, LONG, BOOL fTracking, BOOL) {
  if (x == -1) return FALSE;
  EnsureViewMeasured();
  x = std::clamp<LONG>(x, 0, std::max<LONG>(0, _xWidth));
  LONG xOld = _xScroll;
  if (x == xOld) return FALSE;
  IVelmQuor* phost = _ped->GetHost();
  // The new first visible character is the one at x.
  {
    CMeasurer me(this);
    me.NewLine(TRUE);
    if (me.MeasureRun(x, _cch, MODE_HITTEST | MODE_FIRSTLINE) == MRUN_OK) _cpFirstVisible = me.GetCp();
  }
  _xScroll = x;
  if (!(_dwFlags & DF_SLREDRAWPENDING) && phost) {
    RECT rcView;
    ComputeViewRect(nullptr, &rcView);
    if (!IsActive() || IsTransparent() || xOld - x >= _dxView) {
      phost->TxInvalidateRect(&rcView, FALSE);
    } else {
      CTxtSelection* psel = _ped->GetSelectionIfAny();
      BOOL fCaret = psel && (psel->GetSelFlags() & SELF_CARETSHOWN) && (_ped->_state & TES_FOCUS);
      // The caret is hidden during the shift so that its image is not moved along with the text.
      if (fCaret) phost->TxShowCaret(FALSE);
      // Preset to the full view, so a host that leaves it unfilled causes a full repaint.
      RECT rcUpdate = rcView;
      phost->TxScrollWindowEx(xOld - x, 0, &rcView, &rcView, nullptr, &rcUpdate, 0);
      phost->TxInvalidateRect(&rcUpdate, FALSE);
      if (fCaret) phost->TxShowCaret(TRUE);
    }
  }
  UpdateSelectionCaret(FALSE);
  // While the thumb is dragged, neither the notification nor the bar position is sent.
  if (!fTracking && phost) {
    phost->TxNotify(EN_HSCROLL, nullptr);
    if (HScrollEnabled()) phost->TxSetScrollPos(SB_HORZ, ScaleTo16(_xScroll, GetHScrollExtent()), TRUE);
  }
  if (phost) phost->TxViewChange(TRUE);
  if (QuorTextHasObjects(_ped)) QuorObjectsScrolled(_ped, xOld - x, 0);
  return xOld - x != 0;
}

BOOL CDisplaySL::InvalidateCharRange(LONG cp, LONG cch, BOOL) {
  if (IsFrozen()) return TRUE;
  EnsureViewMeasured();
  // Here cp is the end of the range: an object at character 7 arrives as cp 8. If the object
  // invalidates itself, the rest of the line is not repainted.
  if (cch == 1 && QuorTextHasObjects(_ped) && cp > 0) {
    CPlainTxtPosition tp(_ped, cp);
    if (tp.GetPrevChar() == 0xFFFC && QuorInvalidateObject(_ped, cp - 1)) return TRUE;
  }
  if (IVelmQuor* phost = _ped->GetHost()) {
    RECT rcClient = {0, 0, 0, 0};
    phost->TxGetClientRect(&rcClient);
    phost->TxInvalidateRect(&rcClient, FALSE);
  }
  return TRUE;
}

// Measures afresh. On failure the sizes hold just the insets and the result is E_FAIL.
HRESULT CDisplaySL::GetNaturalSize(LONG* pwidth, LONG* pheight) {
  if (!pwidth || !pheight) return E_INVALIDARG;
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  BOOL fOk = MeasureSingleLine();
  LONG w = fOk ? std::max<LONG>(0, _xWidth) + _xLineOverhang + 1 : 0;
  LONG h = fOk ? _yHeight : 0;
  *pwidth = w + inset.left + inset.right;
  *pheight = h + inset.top + inset.bottom;
  return fOk ? S_OK : E_FAIL;
}

// Copies the view geometry but not the line metrics, so the copy must measure itself. The caller
// owns the result.
CDisplay* CDisplaySL::Clone() {
  auto* pdp = new CDisplaySL(_ped);
  if (!pdp) return nullptr;
  pdp->_dxView = _dxView;
  pdp->_dyView = _dyView;
  pdp->_dyClient = _dyClient;
  pdp->_dxpInch = _dxpInch;
  pdp->_dypInch = _dypInch;
  pdp->_dwFlags = static_cast<WORD>((_dwFlags & (DF_VSCROLLSHOWN | DF_WORDWRAP)) | DF_NEEDFULLMEASURE);
  pdp->_pdrawContext = _pdrawContext;
  pdp->_cpFirstVisible = _cpFirstVisible;
  pdp->_xScroll = kClonedScroll;
  return pdp;
}
