// The device descriptor and the display base: attaching DCs, the drawing entry, view size and
// refresh, horizontal scroll commands, the edge auto-scroll rules, the transparency hit test, the
// resize request, fitting a height to lines, freezing, and what the base does after a text change.
#include "richtext/display/display.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "richtext/display/measurer.h"
#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/store/rich_text_ptr.h"

namespace {

constexpr LONG kTechnologyMetafile = 5;

// Process-wide state of the auto-scroll rules; only touched on the UI thread.
enum ScrollDir { kDirNone, kDirUp, kDirDown, kDirLeft, kDirRight };
// Direction found by the previous call of the selection rule, kept even when that call did not
// scroll. A different direction, including none, restarts the wait.
ScrollDir g_selectDir = kDirNone;
// Tick from which the selection rule may scroll again, not the tick at which it last did.
DWORD g_selectArmedTick = 0;
DWORD g_dragLastTick = 0;
// Needed because 0 is a valid tick count, so g_dragLastTick alone cannot say whether a call has
// been made yet.
BOOL g_fDragLastTickSet = FALSE;
DWORD g_dragHoverStart = 0;
BOOL g_fDragHovering = FALSE;
DWORD g_dragLastScroll = 0;

// Returns def when the "windows" section has no such key. Each caller keeps the result in a
// function-local static, so a setting changed while the process runs is not picked up.
LONG ProfileValue(const char* key, LONG def) {
  return static_cast<LONG>(GetProfileIntA("windows", key, def));
}

}  // namespace

LONG QuorScrollInset() {
  static const LONG v = ProfileValue("ScrollInset", 11);
  return v;
}
LONG QuorScrollDelay() {
  static const LONG v = ProfileValue("ScrollDelay", 50);
  return v;
}
LONG QuorScrollInterval() {
  static const LONG v = ProfileValue("ScrollInterval", 50);
  return v;
}

// On failure *poff stays empty and nothing is left allocated, so ReleaseOffscreenDC may still be
// called on it. On success the caller owns the DC and the bitmap and gives both back through that
// function.
BOOL CreateOffscreenDC(HDC hdc, LONG cx, LONG cy, COLORREF crBack, HPALETTE hpal, OffscreenDC* poff) {
  *poff = OffscreenDC{};
  if (cx <= 0 || cy <= 0) return FALSE;
  HDC hdcMem = CreateCompatibleDC(hdc);
  if (!hdcMem) return FALSE;
  // Made compatible with hdc because a fresh memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP hbmp = CreateCompatibleBitmap(hdc ? hdc : hdcMem, cx, cy);
  if (!hbmp) {
    DeleteDC(hdcMem);
    return FALSE;
  }
  poff->hdc = hdcMem;
  poff->hbmp = hbmp;
  poff->hbmpOld = SelectObject(hdcMem, hbmp);
  if (hpal) {
    poff->hpalOld = SelectPalette(hdcMem, hpal, TRUE);
    RealizePalette(hdcMem);
  }
  RECT rc = {0, 0, cx, cy};
  SetBkColor(hdcMem, crBack);
  // With ETO_OPAQUE and no characters this only fills the rectangle with the background colour, so
  // no brush has to be created and deleted.
  ExtTextOutW(hdcMem, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  return TRUE;
}

// ---- device descriptor

BOOL CDevDesc::ReadResolutionFromHost() {
  // A descriptor may exist without an engine, so _ped is checked here and in the other descriptor
  // methods. The host DC is held just long enough to read its resolution.
  IVelmQuor* phost = _ped ? _ped->GetHost() : nullptr;
  HDC hdc = phost ? phost->TxGetDC() : nullptr;
  if (!hdc) {
    SetResolution(0, 0);
    return FALSE;
  }
  SetResolution(GetDeviceCaps(hdc, LOGPIXELSX), GetDeviceCaps(hdc, LOGPIXELSY));
  phost->TxReleaseDC(hdc);
  return _dxpInch && _dypInch;
}

// The DC is only borrowed: neither this nor DetachDC releases it. A zero resolution counts as
// failure because the unit conversions multiply by it and would turn lengths into 0.
BOOL CDevDesc::AttachDC(HDC hdc) {
  _hdc = hdc;
  if (!hdc) {
    if (_ped && _ped->IsInPlaceActive()) return ReadResolutionFromHost();
    SetResolution(0, 0);
    return FALSE;
  }
  SetResolution(GetDeviceCaps(hdc, LOGPIXELSX), GetDeviceCaps(hdc, LOGPIXELSY));
  return _dxpInch && _dypInch;
}

void CDevDesc::DetachDC() {
  _hdc = nullptr;
  _hdcMeasure = nullptr;
  if (_ped && _ped->IsInPlaceActive())
    ReadResolutionFromHost();
  else
    SetResolution(0, 0);
}

HDC CDevDesc::GetMeasuringDC(LONG* pdypInch, MeasureDCOwner* powner) {
  *powner = MDC_DESCRIPTOR;
  // The measuring context goes before the rendering one, and _dypInch belongs to it: DrawView sets
  // both from the same reference DC when it draws for a metafile. The owner stays MDC_DESCRIPTOR,
  // so ReleaseMeasuringDC leaves the DC alone.
  if (_hdcMeasure || _hdc) {
    *pdypInch = _dypInch;
    return _hdcMeasure ? _hdcMeasure : _hdc;
  }
  HDC hdc = nullptr;
  IVelmQuor* phost = _ped ? _ped->GetHost() : nullptr;
  if (_ped && _ped->HostHas2() && phost) {
    hdc = phost->TxGetDC();
    if (hdc) *powner = MDC_HOST;
  }
  if (!hdc) {
    // An information context is enough for text metrics. If this fails too, the result is null
    // with a resolution of 0, and callers must test for it.
    hdc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (hdc) *powner = MDC_INFOCONTEXT;
  }
  *pdypInch = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 0;
  return hdc;
}

// The owner must be the one GetMeasuringDC reported for this DC: a host DC goes back to the host,
// while an information context was created here and is deleted.
void CDevDesc::ReleaseMeasuringDC(HDC hdc, MeasureDCOwner owner) {
  if (!hdc) return;
  if (owner == MDC_HOST && _ped && _ped->GetHost()) _ped->GetHost()->TxReleaseDC(hdc);
  else if (owner == MDC_INFOCONTEXT) DeleteDC(hdc);
}

// ---- lifetime

CDisplay::~CDisplay() {
  if (_ped) {
    // Undoes Init. Left in the list, the view would still receive change notifications after it
    // was destroyed.
    _ped->_nm.Remove(this);
    if ((_scrollFlags & 1) && _ped->GetHost()) {
      AlignFirstLine();
      _ped->GetHost()->TxKillTimer(RETID_SMOOTHSCROLL);
      _scrollFlags &= ~1;
    }
  }
  delete _pfreeze;
}

HRESULT CDisplay::Init() {
  _ped->_nm.Add(this);
  return S_OK;
}

BOOL CDisplay::HScrollEnabled() {
  return (_dwFlags & DF_HSCROLLABLE) && (HostScrollBars() & WS_HSCROLL);
}

DWORD CDisplay::HostScrollBars() {
  DWORD bars = 0;
  if (!_ped->GetHost() || _ped->GetHost()->TxGetScrollBars(&bars) != S_OK) return 0;
  return bars;
}

// The scroll position, the first visible position and the measuring flags are not copied, so the
// replacement view has to establish them itself.
void CDisplay::CopyViewState(const CDisplay& from) {
  _dxView = from._dxView;
  _dyView = from._dyView;
  _dyClient = from._dyClient;
  _dxpInch = from._dxpInch;
  _dypInch = from._dypInch;
  _fClientRectChanged = from._fClientRectChanged;
  SetActiveFlag(from.IsActive());
}

void CDisplay::StopBackgroundMeasure() {
  if (!(_dwFlags & DF_BACKGROUNDMEASURE)) return;
  if (_ped->GetHost()) _ped->GetHost()->TxKillTimer(RETID_BGND_RECALC);
  SetFlags(0, DF_BACKGROUNDMEASURE | DF_INBACKGROUNDSTEP);
}

void CDisplay::ReportOutOfMemory() {
  // The flag guards against re-entry: an allocation that fails while the engine is reporting does
  // not start a second report. It is cleared afterwards, so a later failure is reported again.
  if (_dwFlags & DF_REPORTINGOOM) return;
  SetFlags(DF_REPORTINGOOM);
  _ped->ReportOutOfMemory();
  SetFlags(0, DF_REPORTINGOOM);
}

void CDisplay::UpdateSelectionCaret(BOOL fScroll) {
  if (CTxtSelection* psel = _ped->GetSelectionIfAny()) psel->UpdateCaret(fScroll);
}

// ---- sizes

LONG CDisplay::ExtentHeightPixels() {
  // Himetric is 2540 units to the inch, so an extent of 5080 at 96 dpi gives 192 pixels. 96 stands
  // in while no resolution has been read.
  if (_dyRequestedExtent) return MulDiv(_dyRequestedExtent, _dypInch ? _dypInch : 96, 2540);
  SIZEL size = {0, 0};
  IVelmQuor* phost = _ped->GetHost();
  if (!phost || phost->TxGetExtent(&size) != S_OK) return _dyClient;
  return MulDiv(size.cy, _dypInch ? _dypInch : 96, 2540);
}

void CDisplay::ComputeViewRect(const RECT* prcClient, RECT* prcView) {
  RECT rc = {0, 0, 0, 0};
  if (prcClient) rc = *prcClient;
  else if (_ped->GetHost()) _ped->GetHost()->TxGetClientRect(&rc);
  // Taken before the insets are removed, since ZoomNumerator needs the height of the whole client
  // area. This makes the method more than a query: a caller that then rejects the size must
  // restore _dyClient, as DrawView does.
  _dyClient = rc.bottom - rc.top;
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  rc.left += _ped->GetSelBarWidthPixels(this);
  *prcView = rc;
}

BOOL CDisplay::ApplyViewSize(const RECT& rcView) {
  // Every caller sized the view from a current client rectangle.
  _fClientRectChanged = FALSE;
  LONG dx = rcView.right - rcView.left;
  LONG dy = std::max<LONG>(0, rcView.bottom - rcView.top);
  BOOL fChanged = FALSE;
  if (dx != _dxView) {
    _dxView = static_cast<SHORT>(dx);
    // A new width can move the line breaks, so all lines must be measured again. A new height
    // leaves them valid and only makes the scroll bars stale.
    SetFlags(DF_SIZECHANGED | DF_NEEDFULLMEASURE);
    fChanged = TRUE;
  }
  if (dy != _dyView) {
    _dyView = dy;
    SetFlags(DF_SIZECHANGED);
    fChanged = TRUE;
  }
  return fChanged;
}

void CDisplay::ApplyClientRectChange() {
  // When the view is not active on screen the mark is left set, so the change is still applied by
  // a later call or by the next ApplyViewSize.
  if (!_fClientRectChanged || IsPrinter() || !IsActive() || !_ped->IsInPlaceActive()) return;
  RECT rcView;
  ComputeViewRect(nullptr, &rcView);
  ApplyViewSize(rcView);
}

void CDisplay::SetViewSize(const RECT* prcClient) {
  RECT rcView;
  ComputeViewRect(prcClient, &rcView);
  BOOL fChanged = ApplyViewSize(rcView);
  // Measured again for a pending full measure or a size this call changed; a size change marked
  // earlier waits for the next draw, so that every cursor query does not measure everything.
  if ((_dwFlags & DF_NEEDFULLMEASURE) || (fChanged && (_dwFlags & DF_SIZECHANGED))) MeasureAllLines(FALSE);
}

// ---- drawing

void CDisplay::BeginDraw(HDC hdcTarget, DrawContext* pdc, DWORD aspect, LONG lindex, void* pvAspect,
                         DVTARGETDEVICE* ptd) {
  // Only the outermost call installs its record and its target; a nested call's arguments are
  // ignored and just the counters move. With a null pdc nothing is installed, and the matching
  // EndDraw does nothing.
  if (!_pdrawContext) {
    _pdrawContext = pdc;
    if (!pdc) return;
    pdc->aspect = aspect;
    pdc->lindex = lindex;
    pdc->pvAspect = pvAspect;
    pdc->ptd = ptd;
    HDC hdc = hdcTarget;
    if (!hdc && GetMeasureDevice()) hdc = GetMeasureDevice();
    if (!hdc && ptd && _ped->GetHost()) {
      hdc = _ped->GetHost()->TxGetDC();
      pdc->hdcTargetMade = hdc;
    }
    if (hdc) {
      pdc->target.AttachDC(hdc);
    }
  }
  // The serial only grows, whereas nesting falls again in EndDraw. DrawView compares serials to
  // find out whether another draw began while it was measuring.
  _pdrawContext->serial++;
  _pdrawContext->nesting++;
}

void CDisplay::EndDraw() {
  if (!_pdrawContext) return;
  if (--_pdrawContext->nesting <= 0) {
    // Only a DC that BeginDraw took from the host is given back; one passed in by the caller or
    // supplied by GetMeasureDevice is left alone.
    if (_pdrawContext->hdcTargetMade && _ped->GetHost()) _ped->GetHost()->TxReleaseDC(_pdrawContext->hdcTargetMade);
    _pdrawContext->hdcTargetMade = nullptr;
    _pdrawContext = nullptr;
  }
}

CDevDesc* CDisplay::DrawTargetDevice() {
  if (!_pdrawContext || !_pdrawContext->ptd) return nullptr;
  CDevDesc* pdd = &_pdrawContext->target;
  return pdd->GetDC() && pdd->GetDxpInch() && pdd->GetDypInch() ? pdd : nullptr;
}

HRESULT CDisplay::DrawView(HDC hdc, const RECT* prcClient, const RECT* prcUpdate, const RECT* prcTargetBounds) {
  IVelmQuor* phost = _ped->GetHost();
  // Rendering may leave another font selected in the caller's DC, so the current one is remembered
  // and put back at the end.
  HGDIOBJ hfontOld = hdc ? GetCurrentObject(hdc, OBJ_FONT) : nullptr;
  RECT rcClient;
  if (prcClient) {
    rcClient = *prcClient;
  } else if (!phost || phost->TxGetClientRect(&rcClient) != S_OK) {
    return E_FAIL;
  }
  HDC hdcRef = nullptr;
  BOOL fRefFromHost = FALSE;
  HRESULT hr = S_OK;
  if (prcTargetBounds) {
    // Drawing for a metafile: measured against a reference context.
    if (_ped->IsInPlaceActive() && phost) {
      hdcRef = phost->TxGetDC();
      fRefFromHost = hdcRef != nullptr;
    }
    if (!hdcRef) hdcRef = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    _hdc = hdc;
    _hdcMeasure = hdcRef;
    // The resolution comes from the reference context, not from hdc, so that it matches the
    // context on which widths are measured.
    if (hdcRef) SetResolution(GetDeviceCaps(hdcRef, LOGPIXELSX), GetDeviceCaps(hdcRef, LOGPIXELSY));
    if (!hdcRef || !_dxpInch || !_dypInch) hr = E_FAIL;
  } else if (!AttachDC(hdc)) {
    hr = E_FAIL;
  }
  if (hr == S_OK) {
    RECT rcView;
    LONG dyClientOld = _dyClient;
    ComputeViewRect(&rcClient, &rcView);
    LONG dx = rcView.right - rcView.left;
    LONG dy = std::max<LONG>(0, rcView.bottom - rcView.top);
    // An inactive view is drawn only if it is due for a full measure anyway or the rectangle has
    // the size it was laid out for. Otherwise the existing layout is kept and the caller gets
    // S_FALSE.
    if (IsActive() || (_dwFlags & DF_NEEDFULLMEASURE) || (dx == _dxView && dy == _dyView)) {
      ApplyViewSize(rcView);
      BOOL fOk;
      // Read before measuring, which can call out to the host. If a nested draw has begun by the
      // time measuring ends, the serial differs and this outer draw skips its rendering.
      LONG serial = _pdrawContext ? _pdrawContext->serial : 0;
      if (_dwFlags & DF_NEEDFULLMEASURE) {
        SetFlags(DF_VIEWCHANGED);
        fOk = MeasureAllLines(TRUE);
      } else {
        if (_dwFlags & DF_SIZECHANGED) {
          // Cleared before the scroll bar is refreshed, so a size change marked during that call
          // is not lost.
          SetFlags(0, DF_SIZECHANGED);
          RefreshScrollBar(TRUE, FALSE);
        }
        fOk = EnsureViewMeasured();
      }
      if (!fOk) {
        hr = E_FAIL;
      } else if (!_pdrawContext || _pdrawContext->serial == serial) {
        RECT rcClip = rcClient;
        BOOL fDraw = TRUE;
        if (prcUpdate) fDraw = IntersectRect(&rcClip, prcUpdate, &rcClient);
        if (fDraw && rcClip.right > rcClip.left && rcClip.bottom > rcClip.top) {
          if (IsScreenView() && phost) phost->TxNotify(EN_UPDATE, nullptr);
          RenderLines(rcView, rcClip);
        }
        if (_dwFlags & DF_VIEWCHANGED) {
          CTxtSelection* psel = _ped->GetSelectionIfAny();
          if (IsActive() && psel) psel->UpdateCaret(FALSE);
          SetFlags(0, DF_VIEWCHANGED);
        }
      }
    } else {
      // ComputeViewRect has already stored the new client height. The old one is restored because
      // the kept layout and its font zoom belong to it.
      _dyClient = dyClientOld;
      hr = S_FALSE;
    }
  }
  if (hdcRef) {
    if (fRefFromHost) phost->TxReleaseDC(hdcRef);
    else DeleteDC(hdcRef);
  }
  // Reached on success and failure alike once a context has been attached. It also drops
  // _hdcMeasure, which refers to the reference context just given back.
  DetachDC();
  if (hdc && hfontOld) SelectObject(hdc, hfontOld);
  return hr;
}

BOOL CDisplay::RefreshView() {
  if (IsPrinter()) return TRUE;
  IVelmQuor* phost = _ped->GetHost();
  // Nothing can be measured on screen now, so the work is left to the next draw, which sees
  // DF_NEEDFULLMEASURE. The host is still told to repaint.
  if (!_ped->IsInPlaceActive()) {
    SetFlags(DF_NEEDFULLMEASURE);
    if (phost) {
      phost->TxInvalidateRect(nullptr, FALSE);
      phost->TxViewChange(FALSE);
    }
    return TRUE;
  }
  SetFlags(DF_VIEWCHANGED);
  if (!_dxpInch || !_dypInch) ReadResolutionFromHost();
  RECT rcView;
  ComputeViewRect(nullptr, &rcView);
  ApplyViewSize(rcView);
  MeasureAllLines(TRUE);
  if (phost) {
    phost->TxInvalidateRect(nullptr, FALSE);
    phost->TxViewChange(FALSE);
  }
  if (CTxtSelection* psel = _ped->GetSelectionIfAny()) {
    // The caret is hidden when the selection does not show one or when characters are selected; an
    // insertion point keeps its caret.
    if (!(psel->GetSelFlags() & SELF_CARETSHOWN) || psel->GetCch()) {
      if (phost) phost->TxShowCaret(FALSE);
    }
  }
  return TRUE;
}

// ---- horizontal scrolling

LRESULT CDisplay::HScrollCommand(WORD code, WORD pos) {
  LONG x = _xScroll;
  BOOL fTracking = FALSE;
  LONG dxChar = QuorLib().sysFontAveCharWidth > 0 ? QuorLib().sysFontAveCharWidth : 8;
  switch (code) {
    case SB_LINELEFT: x -= dxChar; break;
    case SB_LINERIGHT: x += dxChar; break;
    case SB_PAGELEFT: x -= _dxView; break;
    case SB_PAGERIGHT: x += _dxView; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The thumb position is 16 bits wide, so long contents are scaled. With an extent of 131070,
      // position 100 stands for x = 200; below 65535 the position is already in pixels.
      x = ScaleFrom16(pos, GetHScrollExtent());
      fTracking = TRUE;
      break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = GetContentWidth(); break;
    case SB_ENDSCROLL:
      RefreshScrollBar(FALSE, FALSE);
      return 0;
    default:
      return 0;
  }
  if (x < 0) x = 0;
  ScrollTo(x, -1, fTracking, FALSE);
  if (code == SB_THUMBPOSITION) RefreshScrollBar(FALSE, FALSE);
  return 0;
}

void CDisplay::SetHScrollPosOnBar() {
  IVelmQuor* phost = _ped->GetHost();
  if (phost && HScrollEnabled()) phost->TxSetScrollPos(SB_HORZ, ScaleTo16(_xScroll, GetHScrollExtent()), TRUE);
}

// ---- auto-scroll

BOOL CDisplay::AutoScrollWhileSelecting(POINT pt) {
  RECT rcView;
  ComputeViewRect(nullptr, &rcView);
  LONG inset = QuorScrollInset();
  // A negative inflate shrinks the rectangle, so scrolling starts inside the view. For a view from
  // 0 to 200 and an inset of 11, y up to 11 scrolls up and y from 190 scrolls down.
  InflateRect(&rcView, -inset, -inset);
  DWORD bars = HostScrollBars();
  ScrollDir dir = kDirNone;
  if (IsVScrollEnabled() && (bars & ES_AUTOVSCROLL)) {
    if (pt.y <= rcView.top) dir = kDirUp;
    else if (pt.y > rcView.bottom && ToVScrollUnits(GetYScroll()) < GetScrollRange(TRUE)) dir = kDirDown;
  }
  // Vertical scrolling has priority: a horizontal direction is looked for only when no vertical
  // one applies.
  if (dir == kDirNone && (_dwFlags & DF_HSCROLLABLE) && (bars & ES_AUTOHSCROLL)) {
    LONG xUnits = ScaleTo16(_xScroll, GetHScrollExtent());
    if (pt.x <= rcView.left && xUnits > 0) dir = kDirLeft;
    else if (pt.x > rcView.right && xUnits < GetScrollRange(FALSE)) dir = kDirRight;
  }
  BOOL fScrolled = FALSE;
  DWORD now = GetTickCount();
  if (dir != g_selectDir) {
    // Entering an edge zone, or changing direction, waits 500 ms before the first step; after that
    // steps are at least 50 ms apart. The signed difference in the test below keeps working when
    // the tick count wraps to 0.
    g_selectArmedTick = now + 500;
  } else if (dir != kDirNone && static_cast<LONG>(now - g_selectArmedTick) >= 0) {
    switch (dir) {
      case kDirUp: for (int i = 0; i < 2; i++) VScrollCommand(SB_LINEUP, 0); break;
      case kDirDown: for (int i = 0; i < 2; i++) VScrollCommand(SB_LINEDOWN, 0); break;
      case kDirLeft: for (int i = 0; i < 4; i++) HScrollCommand(SB_LINELEFT, 0); break;
      case kDirRight: for (int i = 0; i < 4; i++) HScrollCommand(SB_LINERIGHT, 0); break;
      default: break;
    }
    g_selectArmedTick = now + 50;
    fScrolled = TRUE;
  }
  g_selectDir = dir;
  return fScrolled;
}

BOOL CDisplay::AutoScrollOnDragOver(LONG insetX, LONG insetY, LONG x, LONG y) {
  DWORD now = GetTickCount();
  // Calls within the same tick are answered at once with FALSE and change no state.
  if (g_fDragLastTickSet && now == g_dragLastTick) return FALSE;
  g_dragLastTick = now;
  g_fDragLastTickSet = TRUE;
  RECT rc = {0, 0, 0, 0};
  if (_ped->GetHost()) _ped->GetHost()->TxGetClientRect(&rc);
  BOOL fLeft = x < rc.left + insetX, fRight = x >= rc.right - insetX;
  BOOL fTop = y < rc.top + insetY, fBottom = y >= rc.bottom - insetY;
  if (!fLeft && !fRight && !fTop && !fBottom) {
    g_fDragHovering = FALSE;
    return FALSE;
  }
  // The hover clock starts on entering the edge zone and keeps running when the pointer moves from
  // one edge to another. Only leaving all the zones resets it.
  if (!g_fDragHovering) {
    g_fDragHovering = TRUE;
    g_dragHoverStart = now;
  }
  // At a corner the nearer edge wins (the vertical one on a tie).
  ScrollDir dir;
  // Distances to the hovered edges, with LONG_MAX for an axis that is not hovered so that it
  // cannot win. At 3 pixels from the left and 5 from the top the view scrolls left.
  LONG dH = fLeft ? x - rc.left : fRight ? rc.right - x : LONG_MAX;
  LONG dV = fTop ? y - rc.top : fBottom ? rc.bottom - y : LONG_MAX;
  if (dV <= dH) dir = fTop ? kDirUp : kDirDown;
  else dir = fLeft ? kDirLeft : kDirRight;
  // Half an inch in screen pixels, 48 at 96 dpi. Being static, both steps are computed on first
  // use and then kept for the life of the process.
  static const LONG dyStep = QuorLib().yPerInchScreen * 50 / 100;
  static const LONG dxStep = QuorLib().xPerInchScreen * 50 / 100;
  BOOL fDue = static_cast<LONG>(now - g_dragHoverStart) >= QuorScrollDelay() &&
              static_cast<LONG>(now - g_dragLastScroll) >= QuorScrollInterval();
  BOOL fPossible = FALSE;
  if (dir == kDirUp || dir == kDirDown) {
    LONG range = GetScrollHeight() - _dyView;
    LONG yPos = GetYScroll();
    fPossible = IsVScrollEnabled() && (dir == kDirUp ? yPos > 0 : yPos < range);
    if (fPossible && fDue) {
      LONG yNew = std::clamp<LONG>(yPos + (dir == kDirUp ? -dyStep : dyStep), 0, std::max<LONG>(0, range));
      ScrollTo(_xScroll, yNew, FALSE, TRUE);
      g_dragLastScroll = now;
    }
  } else {
    LONG range = GetContentWidth() - _dxView;
    fPossible = HScrollEnabled() && (dir == kDirLeft ? _xScroll > 0 : _xScroll < range);
    if (fPossible && fDue) {
      LONG xNew = std::clamp<LONG>(_xScroll + (dir == kDirLeft ? -dxStep : dxStep), 0, std::max<LONG>(0, range));
      // Sent as a thumb position so that HScrollCommand also refreshes the bar. The value is
      // scaled to 16 bits here and scaled back there, so for extents of 65535 or more it can be
      // rounded slightly.
      HScrollCommand(SB_THUMBPOSITION, static_cast<WORD>(ScaleTo16(xNew, GetHScrollExtent())));
      g_dragLastScroll = now;
    }
  }
  // Does not depend on fDue: the answer stays TRUE between steps, while the delay is still
  // running.
  return fPossible;
}

// ---- hit test of what was drawn

HRESULT CDisplay::QueryHitPoint(HDC hdc, const RECT* prcClient, DWORD* pHitResult, LONG x, LONG y) {
  IVelmQuor* phost = _ped->GetHost();
  RECT rcClient = {0, 0, 0, 0};
  if (prcClient) rcClient = *prcClient;
  else if (phost) phost->TxGetClientRect(&rcClient);
  LONG cx = rcClient.right - rcClient.left, cy = rcClient.bottom - rcClient.top;
  COLORREF crBack = phost ? phost->TxGetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_WINDOW);
  OffscreenDC off;
  HDC hdcRef = hdc;
  HDC hdcMade = nullptr;
  // The reference context serves only to choose the bitmap's format, so one made here can be
  // deleted as soon as the bitmap exists.
  if (!hdcRef) hdcRef = hdcMade = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  BOOL fMade = CreateOffscreenDC(hdcRef, cx, cy, crBack, nullptr, &off);
  if (hdcMade) DeleteDC(hdcMade);
  if (!fMade) return E_FAIL;
  // The off-screen bitmap stands for the client area: client coordinates move to its origin.
  SetViewportOrgEx(off.hdc, -rcClient.left, -rcClient.top, nullptr);
  // An 11 by 11 pixel square centred on the point, as right and bottom are exclusive. Only this
  // part is rendered and examined.
  RECT rcSquare = {x - 5, y - 5, x + 6, y + 6};
  RECT rcClip;
  // IntersectRect empties rcClip when the point is too far outside the client area. The pixel
  // loops then do not run and the result is transparent.
  if (IntersectRect(&rcClip, &rcSquare, &rcClient) && AttachDC(off.hdc)) {
    RECT rcView;
    ComputeViewRect(&rcClient, &rcView);
    ApplyViewSize(rcView);
    if (!(_dwFlags & DF_NEEDFULLMEASURE) || MeasureAllLines(FALSE)) {
      EnsureViewMeasured();
      RenderLines(rcView, rcClip);
    }
  }
  DetachDC();
  BOOL fHit = FALSE, fClose = FALSE;
  for (LONG yy = rcClip.top; yy < rcClip.bottom; yy++)
    for (LONG xx = rcClip.left; xx < rcClip.right; xx++) {
      COLORREF c = GetPixel(off.hdc, xx, yy);
      // A pixel that differs from the fill colour counts as drawn. One at the point itself is a
      // hit; one elsewhere in the square only makes the result close.
      if (c != CLR_INVALID && c != crBack) {
        fClose = TRUE;
        if (xx == x && yy == y) fHit = TRUE;
      }
    }
  ReleaseOffscreenDC(&off);
  *pHitResult = fHit ? TXTHITRESULT_HIT : fClose ? TXTHITRESULT_CLOSE : TXTHITRESULT_TRANSPARENT;
  return S_OK;
}

void CDisplay::ReleaseOffscreenDC(OffscreenDC* poff) {
  if (!poff->hdc) return;
  if (poff->hpalOld) SelectPalette(poff->hdc, poff->hpalOld, TRUE);
  // The old bitmap must be selected back first, because GDI does not delete a bitmap that is still
  // selected in a DC. Resetting the record at the end makes a second call harmless.
  if (poff->hbmpOld) SelectObject(poff->hdc, poff->hbmpOld);
  if (poff->hbmp) DeleteObject(poff->hbmp);
  DeleteDC(poff->hdc);
  *poff = OffscreenDC{};
}

// ---- natural size

LRESULT CDisplay::RequestResize() {
  IVelmQuor* phost = _ped->GetHost();
  if (!(_ped->_dwEventMask & ENM_REQUESTRESIZE) || !phost) return 0;
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  REQRESIZE rr = {};
  // With word wrap the width asked for is the present view width, since the text adapts to it.
  // Without wrap it is the content width plus one pixel.
  rr.rc.right = inset.left + inset.right + _ped->GetSelBarWidthPixels(this) +
                (IsWordWrapOn() ? _dxView : GetContentWidth() + 1);
  rr.rc.bottom = GetScrollHeight();
  return phost->TxNotify(EN_REQUESTRESIZE, &rr);
}

void CDisplay::FitHeightToLines(LONG* pheight, DWORD) {
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  LONG dyInsets = inset.top + inset.bottom;
  LONG h = *pheight - dyInsets;
  LONG dypInch = 0;
  MeasureDCOwner owner;
  HDC hdc = GetMeasuringDC(&dypInch, &owner);
  LONG dyLine = 0;
  if (hdc) {
    // The font is requested as it would be zoomed at the height being fitted, not at the current
    // client height. Without a usable extent both zoom values are equal, which means no zoom.
    LONG zoomDen = ExtentHeightPixels();
    if (FontCacheEntry* pfce = GetFontCache().GetFont(_ped->GetCharFormat(-1), hdc, *pheight > 0 ? *pheight : 1,
                                                      zoomDen > 0 && *pheight > 0 ? zoomDen : (*pheight > 0 ? *pheight : 1),
                                                      dypInch)) {
      dyLine = pfce->yHeight;
      GetFontCache().ReleaseFont(pfce);
    }
    ReleaseMeasuringDC(hdc, owner);
  }
  // Without a font or a DC the height is left as the caller passed it.
  if (dyLine <= 0) return;
  // Rounds up to whole lines, with at least one. For a height of 100, insets of 4 and lines of 15,
  // h is 96, which gives 7 lines and a height of 109.
  LONG cLines = std::max<LONG>(1, (h + dyLine - 1) / dyLine);
  *pheight = cLines * dyLine + dyInsets;
}

LONG CDisplay::CharWidthAt(UINT taMode, const CRchTxtPtr& rtp) {
  CMeasurer me(rtp, this);
  LONG w = me.WidthUpTo(rtp.GetCp() + 1);
  if (w < 0) return 0;
  // TA_DISPLAY_MIDDLE (0x6) contains the bit of TA_DISPLAY_RIGHT (0x2), so the whole mask must be
  // compared; testing for a non-zero result would halve the width for the right edge too.
  if ((taMode & TA_DISPLAY_MIDDLE) == TA_DISPLAY_MIDDLE) w /= 2;
  return w;
}

// ---- freezing and changes

void CDisplay::Freeze() {
  // Freezes nest: the first creates the record and later ones only raise its count, so each needs
  // its own Unfreeze.
  if (!_pfreeze) {
    _pfreeze = new ViewFreeze;
    if (!_pfreeze) {
      ReportOutOfMemory();
      return;
    }
  }
  _pfreeze->count++;
}

void CDisplay::Unfreeze() {
  if (!_pfreeze || --_pfreeze->count > 0) return;
  // The record is copied and removed before the update runs. While it exists the view counts as
  // frozen, and changes or caret updates arising from the update would be gathered instead of
  // carried out.
  ViewFreeze fr = *_pfreeze;
  delete _pfreeze;
  _pfreeze = nullptr;
  if (fr.cpFirst >= 0) {
    if (!_ped->IsInPlaceActive()) {
      SetFlags(DF_NEEDFULLMEASURE);
    } else {
      CRchTxtPtr rtp(_ped, std::min(fr.cpFirst, _ped->GetTextLength()));
      // cpLast is in coordinates after all the changes, so this is the new length of the stretch.
      // Taking off the net growth gives its length before them.
      LONG cchNew = fr.cpLast - fr.cpFirst;
      UpdateAfterChange(rtp, cchNew - fr.cchDelta, cchNew);
    }
  }
  if (fr.fUpdateSelection) UpdateSelectionCaret(fr.fSelectionCaret);
}

void CDisplay::AfterReplace(LONG cp, LONG cchOld, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) {
  IVelmQuor* phost = _ped->GetHost();
  // This test comes before the frozen one: a view due for a full measure has no use for an exact
  // stretch, so nothing is gathered for it. A cp of -2 takes the same path even while the view is
  // active.
  if (cp == -2 || !_ped->IsInPlaceActive()) {
    SetFlags(DF_NEEDFULLMEASURE);
    if (phost) {
      phost->TxInvalidateRect(nullptr, FALSE);
      phost->TxViewChange(FALSE);
    }
    return;
  }
  // The stretch in the coordinates before the change.
  LONG cpFirst = std::min(cp, cpFormatMin);
  LONG cpEnd = std::max(cp + cchOld, cpFormatMax);
  LONG cchDelta = cchNew - cchOld;
  if (_pfreeze) {
    // Merged with what changed before: the end is kept in the coordinates after every change.
    ViewFreeze& fr = *_pfreeze;
    if (fr.cpFirst < 0) {
      fr.cpFirst = cpFirst;
      fr.cpLast = cpEnd + cchDelta;
      fr.cchDelta = cchDelta;
    } else {
      fr.cpFirst = std::min(fr.cpFirst, cpFirst);
      // Inserting 3 characters at 10 gives the stretch 10 to 13 with a delta of 3. Deleting 2 at
      // 20 then gives max(13, 22) - 2 = 20 and a delta of 1, so Unfreeze reports 9 old characters
      // replaced by 10.
      fr.cpLast = std::max(fr.cpLast, cpEnd) + cchDelta;
      fr.cchDelta += cchDelta;
    }
    return;
  }
  // The text already has its new length here, so the start is clamped in case the change left the
  // text shorter than that position.
  CRchTxtPtr rtp(_ped, std::clamp<LONG>(cpFirst, 0, _ped->GetTextLength()));
  LONG cchStretch = cpEnd - cpFirst;
  UpdateAfterChange(rtp, cchStretch, cchStretch + cchDelta);
}
