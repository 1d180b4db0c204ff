// The text-services operations other than messages: drawing, scroll state, cursor and hit tests,
// in-place activation, text in and out, natural and cached size, and the property bits.
#include <algorithm>
#include <cstring>

#include "richtext/display/display.h"
#include "richtext/display/object_seam.h"
#include "richtext/display/view_factory.h"
#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/format/url_detect.h"
#include "richtext/input/selection.h"
#include "richtext/store/rich_text_ptr.h"
#include "richtext/store/undo.h"

namespace {

constexpr LONG kTechnologyMetafile = 5;

// An information context for a target-device record (driver, device and port names at offsets).
HDC CreateICForTargetDevice(const DVTARGETDEVICE* ptd) {
  // A null record, or one too short to hold the fixed fields, gives no context, and the callers
  // turn that into E_FAIL.
  if (!ptd || ptd->tdSize < sizeof(DVTARGETDEVICE)) return nullptr;
  // Offsets count bytes from the start of the record. Zero, or an offset at or past tdSize,
  // becomes a null name.
  auto name = [ptd](WORD off) -> LPCWSTR {
    if (!off || off >= ptd->tdSize) return nullptr;
    return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(ptd) + off);
  };
  const void* devmode = ptd->tdExtDevmodeOffset && ptd->tdExtDevmodeOffset < ptd->tdSize
                            ? reinterpret_cast<const BYTE*>(ptd) + ptd->tdExtDevmodeOffset
                            : nullptr;
  return CreateICW(name(ptd->tdDriverNameOffset), name(ptd->tdDeviceNameOffset), name(ptd->tdPortNameOffset),
                   devmode);
}

RECT ToRect(const RECTL& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// ---- drawing

HRESULT CTxtEdit::TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                         HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                         QUORDRAWCONTINUE, DWORD, LONG lViewId) {
  // Declared ahead of the first test, so it covers the early returns as well.
  CCallContext cc(this);
  // Checks run from the arguments to the device, so a refused call has created nothing. The same
  // two aspects are accepted by TxGetNaturalSize.
  if (dwDrawAspect != DVASPECT_CONTENT && dwDrawAspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
  if (!_pdp) return E_FAIL;
  // View 0 is the live display, which can't be drawn while frozen; other view ids still go
  // through.
  if (_pdp->IsFrozen() && lViewId == 0) return E_UNEXPECTED;
  // Without bounds the drawing falls back on the active view's own rectangle, which exists only
  // while in-place active.
  if (!lprcBounds && !IsInPlaceActive()) return E_INVALIDARG;
  if (hicTargetDev && !ptd) return E_INVALIDARG;
  HDC hicMade = nullptr;
  // The caller gave a device record but no context for it, so one is made here. This function owns
  // it through hicMade, and the exits below must delete it; a context passed in stays the
  // caller's.
  if (ptd && !hicTargetDev) {
    hicMade = CreateICForTargetDevice(ptd);
    if (!hicMade) return E_FAIL;
    hicTargetDev = hicMade;
  }
  // Metafiles (no such device here) and the scaled mapping modes (the platform has MM_TEXT only)
  // need no conversion.
  if (hdcDraw && GetDeviceCaps(hdcDraw, TECHNOLOGY) == kTechnologyMetafile) {
    if (hicMade) DeleteDC(hicMade);
    return E_FAIL;
  }
  RECT rcBounds{}, rcWBounds{};
  const RECT* prcBounds = nullptr;
  const RECT* prcWBounds = nullptr;
  if (lprcBounds) {
    rcBounds = ToRect(*lprcBounds);
    prcBounds = &rcBounds;
  }
  if (lprcWBounds) {
    rcWBounds = ToRect(*lprcWBounds);
    prcWBounds = &rcWBounds;
  }
  // Draws through the given display between BeginDraw and EndDraw. EndDraw runs whatever DrawView
  // answered, because the draw context it was given dies with this lambda.
  auto drawWith = [&](CDisplay* pdp, const RECT* prcTarget) {
    DrawContext dctx(this);
    pdp->BeginDraw(hicTargetDev, &dctx, dwDrawAspect, lindex, pvAspect, ptd);
    HRESULT hr = pdp->DrawView(hdcDraw, prcBounds, lprcUpdate, prcTarget);
    pdp->EndDraw();
    return hr;
  };
  // Draws on a temporary clone, so that laying out for another rectangle or device leaves the live
  // display's layout alone. The clone is deleted before the result is returned.
  auto drawWithCopy = [&]() -> HRESULT {
    CDisplay* pdpTemp = _pdp->Clone();
    if (!pdpTemp) return E_OUTOFMEMORY;
    HRESULT hr = drawWith(pdpTemp, prcWBounds);
    delete pdpTemp;
    return hr;
  };
  HRESULT hr;
  if (lViewId != 0 && ptd) {
    // Rendering as for printing: the page layout of the printer view.
    CDisplay* pdpPrint = CreateView(this, ViewKind::kPrinter);
    // CreateView may give null and Init may fail; both end as E_FAIL, and the delete below accepts
    // null.
    if (!pdpPrint || pdpPrint->Init() != S_OK) {
      hr = E_FAIL;
    } else {
      hr = drawWith(pdpPrint, prcWBounds);
    }
    delete pdpPrint;
  } else if (lViewId == (IsInPlaceActive() ? 0 : -1) && !prcWBounds) {
    // The live display serves the call when the view id fits the state (0 while active, -1 while
    // inactive) and no window bounds are given. S_FALSE from it means it could not draw this
    // request itself, so a clone repeats the drawing.
    hr = drawWith(_pdp, nullptr);
    if (hr == S_FALSE) hr = drawWithCopy();
  } else {
    hr = drawWithCopy();
  }
  if (hicMade) DeleteDC(hicMade);
  return hr;
}

// ---- scroll state

HRESULT CTxtEdit::TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  // A null pointer means that value isn't wanted. Without a display the numbers are 0 and the bar
  // is disabled, and the call still succeeds.
  if (plMin) *plMin = 0;
  if (plMax) *plMax = _pdp ? _pdp->GetScrollRange(FALSE) : 0;
  if (plPos) *plPos = _pdp ? _pdp->GetXScroll() : 0;
  if (plPage) *plPage = _pdp ? _pdp->GetViewWidth() : 0;
  // The horizontal bar counts as enabled only while in-place active; TxGetVScroll has no such
  // condition.
  if (pfEnabled) *pfEnabled = _pdp && IsInPlaceActive() && _pdp->HScrollEnabled();
  return S_OK;
}

HRESULT CTxtEdit::TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  if (plMin) *plMin = 0;
  if (plMax) *plMax = _pdp ? _pdp->GetScrollRange(TRUE) : 0;
  if (plPos) *plPos = _pdp ? _pdp->GetYScroll() : 0;
  if (plPage) *plPage = _pdp ? _pdp->GetViewHeight() : 0;
  if (pfEnabled) *pfEnabled = _pdp && _pdp->IsVScrollEnabled();
  return S_OK;
}

// ---- cursor and hit tests

HRESULT CTxtEdit::OnTxSetCursor(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x, INT y) {
  CCallContext cc(this);
  // Without a rectangle from the caller the host is asked for one, which is allowed only while
  // in-place active.
  if (!lprcClient && !IsInPlaceActive()) return E_INVALIDARG;
  if (!_pdp || !_phost) return E_FAIL;
  RECT rcClient{};
  if (lprcClient)
    rcClient = *lprcClient;
  else if (_phost->TxGetClientRect(&rcClient) != S_OK)
    return E_FAIL;
  // The display takes the new size before insets and selection bar are read from it. This changes
  // the live view, not just a local rectangle.
  _pdp->SetViewSize(&rcClient);
  RECT inset;
  GetViewInsetPixels(_pdp, &inset);
  LONG selBar = GetSelBarWidthPixels(_pdp);
  // The text area is the client less the insets, with the selection bar taken from the left. With
  // client left 0, inset 1 and a bar of 8, text starts at x = 9 and the bar covers x = 1 to 8.
  RECT rcView{rcClient.left + inset.left + selBar, rcClient.top + inset.top, rcClient.right - inset.right,
              rcClient.bottom - inset.bottom};
  QuorLibraryState& L = QuorLib();
  POINT pt{x, y};
  HCURSOR hcur = L.hcurArrow;
  BOOL fIBeam = FALSE;
  if (PtInRect(&rcView, pt)) {
    // Sizing handles come before the selection test, since a handle lies on a selected object and
    // would otherwise show the arrow.
    if (LPCWSTR idc = QuorObjectHandleCursor(this, pt)) {
      // A sizing handle of the selected object.
      _phost->TxSetCursor(LoadCursorW(nullptr, idc), FALSE);
      return S_OK;
    }
    // The arrow stays only over selected text that may be dragged. With no selection, with
    // dragging disabled, or outside the selection, the I-beam is shown.
    if (!_psel || (_state & TES_DISABLEDRAG) || !_psel->PointInSelection(pt)) {
      hcur = L.hcurIBeam;
      fIBeam = TRUE;
    }
  } else if (selBar > 0 && x >= rcView.left - selBar && x < rcView.left && y >= rcView.top && y < rcView.bottom) {
    hcur = L.hcurSelBar;
  }
  _phost->TxSetCursor(hcur, fIBeam);
  return S_OK;
}

HRESULT CTxtEdit::TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC hdcDraw, HDC, LPCRECT lprcClient, INT x,
                                  INT y, DWORD* pHitResult) {
  CCallContext cc(this);
  if (!pHitResult) return E_INVALIDARG;
  // Only a transparent control asks the display whether the point lies on something drawn;
  // otherwise the whole client counts as a hit.
  if ((_state & TES_TRANSPARENT) && _pdp) return _pdp->QueryHitPoint(hdcDraw, lprcClient, pHitResult, x, y);
  *pHitResult = TXTHITRESULT_HIT;
  return S_OK;
}

// ---- activation

HRESULT CTxtEdit::OnTxInPlaceActivate(LPCRECT prcClient) {
  CCallContext cc(this);
  if (!_phost || !_pdp) return E_FAIL;
  // Set before the work below, so calls made during activation already see the control as active.
  // Each failure exit has to clear it again.
  _state |= TES_INPLACEACTIVE;
  HDC hdc = _phost->TxGetDC();
  if (!hdc) {
    _state &= ~TES_INPLACEACTIVE;
    return E_FAIL;
  }
  // The view needs a resolution to turn the host's insets into pixels.
  if (!_pdp->GetDxpInch() || !_pdp->GetDypInch())
    _pdp->SetResolution(GetDeviceCaps(hdc, LOGPIXELSX), GetDeviceCaps(hdc, LOGPIXELSY));
  // From here a failure must undo the display's active flag too, as the missing-selection branch
  // does.
  _pdp->SetActiveFlag(TRUE);
  // A null rectangle keeps the size the display already has.
  if (prcClient) _pdp->SetViewSize(prcClient);
  CTxtSelection* psel = GetSelection();
  if (!psel) {
    _phost->TxReleaseDC(hdc);
    _pdp->SetActiveFlag(FALSE);
    _state &= ~TES_INPLACEACTIVE;
    return E_FAIL;
  }
  // A view of zero width has no layout in which to place a caret or highlight, so the update is
  // skipped.
  if (_pdp->GetViewWidth()) psel->UpdateSelectionView(FALSE);
  _phost->TxReleaseDC(hdc);
  // The resolution is read again from a fresh DC, this time unconditionally; the earlier step only
  // filled in a missing one.
  if (HDC hdc2 = _phost->TxGetDC()) {
    _pdp->SetResolution(GetDeviceCaps(hdc2, LOGPIXELSX), GetDeviceCaps(hdc2, LOGPIXELSY));
    _phost->TxReleaseDC(hdc2);
  }
  return S_OK;
}

HRESULT CTxtEdit::OnTxInPlaceDeactivate() {
  CCallContext cc(this);
  if (_pdp) {
    // Background measuring stops before the display is marked inactive.
    _pdp->StopBackgroundMeasure();
    _pdp->SetActiveFlag(FALSE);
  }
  DWORD bits = HostPropertyBits(TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION);
  // A hidden, unsaved selection is discarded, but only when the engine holds its only reference.
  if ((bits & TXTBIT_HIDESELECTION) && !(bits & TXTBIT_SAVESELECTION) && _psel && _psel->RefCount() == 1) {
    // The member is cleared before the release, so code reached from the release finds no
    // selection rather than one being destroyed.
    CTxtSelection* psel = _psel;
    _psel = nullptr;
    psel->Release();
  }
  _state &= ~TES_INPLACEACTIVE;
  return S_OK;
}

// ---- text in and out

HRESULT CTxtEdit::TxGetText(BSTR* pbstrText) {
  CCallContext cc(this);
  if (!pbstrText) return E_INVALIDARG;
  LONG cch = GetTextLength();
  // Empty text is answered as a null BSTR with S_OK, which by convention equals an empty string.
  if (!cch) {
    *pbstrText = nullptr;
    return S_OK;
  }
  // SysAllocStringLen reserves one unit beyond cch for the terminator, so writing at index got
  // stays inside even when all cch units are copied. The caller owns the string and frees it.
  BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(cch));
  if (!bstr) {
    cc.MarkOutOfMemory();
    return E_OUTOFMEMORY;
  }
  CPlainTxtPosition tp(this, 0);
  LONG got = tp.CopyText(cch, bstr);
  bstr[got] = 0;
  *pbstrText = bstr;
  return S_OK;
}

// Answers TRUE when the change must be refused. The range's own state decides first; only the
// cases in between go to the host as EN_PROTECTED.
BOOL CTxtEdit::QueryProtected(UINT msg, WPARAM wparam, LPARAM lparam, CTxtRange* prg) {
  LONG state = prg->ProtectionState(0);
  if (state == PROTECT_REFUSE) return TRUE;
  // With nobody to ask (no event mask, host or call context) the change is allowed.
  if (state == PROTECT_FREE || !(_dwEventMask & ENM_PROTECTED) || !_phost || !_callContext) return FALSE;
  // A change the host makes while answering EN_PROTECTED comes back here; allowing it stops the
  // query from recursing.
  if (_callContext->InProtectedQuery()) return FALSE;
  ENPROTECTED enp = {};
  enp.msg = msg;
  enp.wParam = wparam;
  enp.lParam = lparam;
  prg->GetRange(enp.chrg.cpMin, enp.chrg.cpMax);
  _callContext->SetProtectedQuery(TRUE);
  HRESULT hr = _phost->TxNotify(EN_PROTECTED, &enp);
  // Tested again because the host ran code of its own during the notification and the member may
  // have changed.
  if (_callContext) _callContext->SetProtectedQuery(FALSE);
  // S_FALSE from the host means refuse; other results, failures included, allow the change.
  return hr == S_FALSE;
}

HRESULT CTxtEdit::TxSetText(LPCWSTR pszText) {
  CCallContext cc(this);
  CGenUndoBuilder undobldr(this, UB_AUTOCOMMIT);
  // The range is given by its end and a length reaching back from it: for 10 characters, end 10
  // and length 10 cover 0 to 10.
  CTxtRange rg(this, GetAdjustedLength(), GetAdjustedLength());
  if ((_dwEventMask & ENM_PROTECTED) && QueryProtected(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText), &rg))
    return E_ACCESSDENIED;
  // Placed after the protection query, so a refused call keeps the undo history.
  ClearUndoStacks();
  if (IsRich()) {
    // Everything changes: the listeners start over and the format runs go.
    _nm.NotifyBeforeReplace(nullptr, -2, 0, 0, -2, -2);
    CFormatRunPtr::ReleaseRuns(_story.CFRunsSlot(), GetCharFormatCache(), &_story._dwRunEpoch);
    CFormatRunPtr::ReleaseRuns(_story.PFRunsSlot(), GetParaFormatCache(), &_story._dwRunEpoch);
    _nm.NotifyAfterReplace(nullptr, -2, 0, 0, -2, -2);
    // Set over the whole text again once the listeners have been through their notifications, so
    // the insertion below replaces all of it.
    rg.Set(GetAdjustedLength(), GetAdjustedLength());
  }
  // A null pointer counts as empty text: the length stays 0 and the call just clears the contents.
  LONG cchNew = 0;
  if (pszText)
    while (pszText[cchNew]) cchNew++;
  rg.InsertText(cchNew, pszText, FALSE, nullptr);
  // Running out of memory is reported only when there was text to insert; clearing alone doesn't
  // fail here.
  if (cchNew && (cc.GetFlags() & CCF_OUTOFMEMORY)) return E_FAIL;
  if (CTxtSelection* psel = _psel) {
    // The old selection may lie beyond the new text, so it collapses to the start. The caret is
    // redrawn only with the focus.
    psel->Set(0, 0);
    psel->UpdateInsertionFormat();
    if (_state & TES_FOCUS) psel->UpdateSelectionView(FALSE);
  }
  if (!Is10Mode()) _state &= ~TES_MODIFIED;
  // Text set by the program may exceed the limit, which then rises to fit: limit 100 and 150
  // characters give 150. A negative limit, such as the -1 that property bit 15 stores for
  // 0xFFFFFFFF, is left alone.
  if (HostHas2() && static_cast<DWORD>(GetAdjustedLength()) > static_cast<DWORD>(_cchTextMost) &&
      _cchTextMost >= 0)
    _cchTextMost = GetAdjustedLength();
  return S_OK;
}

HRESULT CTxtEdit::TxGetCurTargetX(LONG* px) {
  if (!_psel) return E_FAIL;
  if (!px) return E_INVALIDARG;
  *px = _psel->CaretGoalX();
  return S_OK;
}

// ---- sizes

HRESULT CTxtEdit::TxGetNaturalSize(DWORD dwAspect, HDC, HDC hicTargetDev, DVTARGETDEVICE* ptd, DWORD dwMode,
                                   const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) {
  CCallContext cc(this);
  if (dwAspect != DVASPECT_CONTENT && dwAspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
  if ((hicTargetDev && !ptd) || (dwMode != TXTNS_FITTOCONTENT && dwMode != TXTNS_ROUNDTOLINE) || !pwidth ||
      !pheight || !psizelExtent)
    return E_INVALIDARG;
  // A zero height is answered with 0 by 0 before the display is needed.
  if (!psizelExtent->cy) {
    *pwidth = *pheight = 0;
    return S_OK;
  }
  if (!_pdp) return E_FAIL;
  HDC hicMade = nullptr;
  if (ptd && !hicTargetDev) {
    hicMade = CreateICForTargetDevice(ptd);
    if (!hicMade) return E_FAIL;
    hicTargetDev = hicMade;
  }
  // Holds for this measurement only; it goes back to 0 below whether or not measuring succeeds, so
  // later layouts don't see it.
  _pdp->SetRequestedExtent(psizelExtent->cy);
  HRESULT hr = S_OK;
  // The sizes are passed in as well as out. Work is done on copies, so after a failure the
  // caller's values are unchanged.
  LONG width = *pwidth, height = *pheight;
  if (dwMode == TXTNS_ROUNDTOLINE) {
    // Only the height is fitted to lines here; the width goes back as it came.
    _pdp->FitHeightToLines(&height, dwAspect);
  } else {
    DrawContext dctx(this);
    _pdp->BeginDraw(hicTargetDev, &dctx, dwAspect, -1, nullptr, ptd);
    hr = _pdp->GetNaturalSize(&width, &height);
    _pdp->EndDraw();
  }
  _pdp->SetRequestedExtent(0);
  if (SUCCEEDED(hr)) {
    *pwidth = width;
    *pheight = height;
  }
  if (hicMade) DeleteDC(hicMade);
  return hr;
}

HRESULT CTxtEdit::TxGetDropTarget(IDropTarget** ppDropTarget) {
  CCallContext cc(this);
  if (!ppDropTarget) return E_INVALIDARG;
  *ppDropTarget = nullptr;
  // The transfer manager is what supplies the drop target; having none is reported as lack of
  // memory.
  CDataTransferManager* pdte = GetDTE();
  return pdte ? pdte->GetDropTarget(ppDropTarget) : E_OUTOFMEMORY;
}

HRESULT CTxtEdit::TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) {
  if (!_pdp) return E_FAIL;
  RECT inset;
  GetViewInsetPixels(_pdp, &inset);
  if (pdwWidth) *pdwWidth = static_cast<DWORD>(_pdp->GetClientHeight());
  if (pdwHeight)
    *pdwHeight = static_cast<DWORD>(_pdp->GetViewWidth() + inset.left + inset.right + GetSelBarWidthPixels(_pdp));
  return S_OK;
}

// ---- property bits

HRESULT CTxtEdit::OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) {
  CCallContext cc(this);
  // Properties are handled from bit 0 up, and the first failure ends the loop with the earlier
  // ones already applied. Mask 5 with bits 4 turns rich text off (bit 0), then read-only on (bit
  // 2).
  for (LONG i = 0; i <= 20; i++) {
    if (!(dwMask & (1u << i))) continue;
    HRESULT hr = HandleProperty(i, (dwBits >> i) & 1);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CTxtEdit::HandleProperty(LONG iBit, BOOL fOn) {
  // Copies the property's new value into one state bit.
  auto follow = [this, fOn](DWORD bit) {
    if (fOn) _state |= bit; else _state &= ~bit;
  };
  auto refresh = [this]() {
    if (_pdp) _pdp->RefreshView();
  };
  switch (iBit) {
    case 0:
      return SetRichText(fOn);
    case 1:
      return SetMultiLine(fOn);
    case 2:
      follow(TES_READONLY);  // the drop target is given up with it once drag and drop exists
      return S_OK;
    case 3: {
      // The position comes from the host, not from fOn. A failure keeps the old position and is
      // returned, though the view is refreshed either way.
      LONG cp = -1;
      HRESULT hr = _phost ? _phost->TxGetAcceleratorPos(&cp) : E_FAIL;
      if (SUCCEEDED(hr)) _cpAccelerator = static_cast<SHORT>(cp);
      refresh();
      return hr;
    }
    case 4:
      follow(TES_USEPASSWORD);
      refresh();
      return S_OK;
    case 5:
      follow(TES_HIDESELECTION);
      // With the focus the selection shows regardless, so the setting has a visible effect only
      // without it. An inactive control has no view of its own to update, so the host is asked to
      // repaint.
      if (!(_state & TES_FOCUS)) {
        if (_psel) _psel->ShowHighlight(!fOn);
        if (!IsInPlaceActive() && _phost) {
          _phost->TxInvalidateRect(nullptr, FALSE);
          _phost->TxViewChange(FALSE);
        }
      }
      return S_OK;
    case 6:
    case 7:
      return S_OK;
    case 8:
      MarkChanged(FALSE);
      return S_OK;
    case 9:
    case 13:
    case 19:
      refresh();
      return S_OK;
    case 10:
      // The display learns the new wrapping before the refresh lays the text out again.
      if (_pdp) _pdp->SetWordWrap(fOn);
      refresh();
      return S_OK;
    case 11:
      follow(TES_ALLOWBEEP);
      return S_OK;
    case 12:
      follow(TES_DISABLEDRAG);
      return S_OK;
    case 14: {
      // The bit only says that something changed, so the style is read from the host; without a
      // host the control is opaque.
      TXTBACKSTYLE style = TXTBACK_OPAQUE;
      if (_phost) _phost->TxGetBackStyle(&style);
      if (style == TXTBACK_TRANSPARENT) _state |= TES_TRANSPARENT; else _state &= ~TES_TRANSPARENT;
      if (_phost) _phost->TxInvalidateRect(nullptr, FALSE);
      return S_OK;
    }
    case 15: {
      // Preset to no limit in case there is no host to ask. 0xFFFFFFFF is stored as -1, and
      // comparisons made as DWORD read it as the largest length.
      DWORD cch = 0xFFFFFFFF;
      if (_phost) _phost->TxGetMaxLength(&cch);
      _cchTextMost = static_cast<LONG>(cch);
      return S_OK;
    }
    case 16:
      if (_pdp) _pdp->SetFlags(DF_SIZECHANGED);
      refresh();
      return S_OK;
    case 17: {
      const CHARFORMATW* pcf = nullptr;
      // The record's size is checked before the copy, because cbSize decides how many bytes go
      // into rec. A shorter record leaves the remaining fields zero.
      if (!_phost || _phost->TxGetCharFormat(&pcf) != S_OK || !pcf || !IsCharFormatSize(pcf->cbSize)) return E_FAIL;
      CHARFORMAT2W rec = {};
      std::memcpy(&rec, pcf, pcf->cbSize);
      if (SetDefaultCharFormat(&rec) != S_OK) return E_FAIL;
      refresh();
      return S_OK;
    }
    case 18: {
      const PARAFORMAT* ppf = nullptr;
      if (!_phost || _phost->TxGetParaFormat(&ppf) != S_OK || !ppf || !IsParaFormatSize(ppf->cbSize)) return E_FAIL;
      PARAFORMAT2 rec = {};
      std::memcpy(&rec, ppf, ppf->cbSize);
      if (IsRich()) {
        // In rich text the existing paragraphs take the format as well as the default. The range
        // uses the full length, final mark included, and null is passed for the undo builder.
        CTxtRange rg(this, GetTextLength(), GetTextLength());
        rg.SetParaFormat(nullptr, &rec);
      }
      if (SetDefaultParaFormat(&rec) != S_OK) return E_FAIL;
      refresh();
      return S_OK;
    }
    case 20:
      if (_pdp) _pdp->MarkClientRectChanged();
      return S_OK;
    default:
      return S_OK;
  }
}

HRESULT CTxtEdit::SetRichText(BOOL fRich) {
  // The mode changes only while the text is empty, apart from a final mark, and nothing can be
  // undone; records made in one mode would not fit the other.
  if (GetAdjustedLength() || (_pundo && _pundo->CanExecute())) return E_FAIL;
  // Both sides are negated so that different nonzero values of TRUE compare equal.
  if (!fRich == !IsRich()) return S_OK;
  if (!fRich) {
    DestroyUrlDetector(this);
    _nm.NotifyBeforeReplace(nullptr, -2, 0, 0, -2, -2);
    CFormatRunPtr::ReleaseRuns(_story.CFRunsSlot(), GetCharFormatCache(), &_story._dwRunEpoch);
    CFormatRunPtr::ReleaseRuns(_story.PFRunsSlot(), GetParaFormatCache(), &_story._dwRunEpoch);
    _nm.NotifyAfterReplace(nullptr, -2, 0, 0, -2, -2);
    _state &= ~TES_RICHTEXT;
    // The adjusted length was 0 above, so what remains is the final mark of rich text, which plain
    // text doesn't keep.
    if (LONG cch = GetTextLength()) {
      CRchTxtPtr rtp(this, 0);
      rtp.ReplaceRange(cch, 0, nullptr, nullptr, -1);
    }
    return S_OK;
  }
  // Set first, so the final mark is inserted with the engine already in rich mode.
  _state |= TES_RICHTEXT;
  return InsertFinalMark();
}

HRESULT CTxtEdit::SetMultiLine(BOOL fMultiLine) {
  if (!_pdp) return E_FAIL;
  // The new display is built and initialised completely before the old one goes, so a failure
  // leaves the control as it was.
  CDisplay* pdpNew = CreateView(this, fMultiLine ? ViewKind::kMultiLine : ViewKind::kSingleLine);
  if (!pdpNew) return E_OUTOFMEMORY;
  pdpNew->CopyViewState(*_pdp);
  if (pdpNew->Init() != S_OK) {
    delete pdpNew;
    return E_FAIL;
  }
  // Read before the swap, to restore the caret or highlight at the end only if it was showing.
  BOOL fShown = _psel && (_psel->GetSelFlags() & (SELF_CARETSHOWN | SELF_HIGHLIGHTSHOWN));
  delete _pdp;
  _pdp = pdpNew;
  // The selection holds a pointer to the display and must be moved to the new one, as the old one
  // is already deleted.
  if (_psel) _psel->SetDisplay(_pdp);
  _fMultiLine = fMultiLine;
  if (!fMultiLine) {
    // A single line keeps only the first paragraph.
    CPlainTxtPosition tp(this, 0);
    LONG cchAdj = GetAdjustedLength();
    while (tp.GetCp() < cchAdj && !IsEOP(tp.GetChar())) tp.MoveBy(1);
    if (tp.GetCp() < cchAdj) {
      // Covers from the first break to the end of the text. For "ab", CR, "cd" the scan stops at 2
      // of 5, so the range ends at 5 with length 3 and "ab" stays. The removal gets no undo
      // builder.
      CTxtRange rg(this, cchAdj, cchAdj - tp.GetCp());
      rg.ReplaceRange(0, nullptr, nullptr, FALSE);
    }
  }
  _pdp->RefreshView();
  if ((_state & TES_FOCUS) && fShown && _psel) _psel->UpdateSelectionView(FALSE);
  return S_OK;
}
