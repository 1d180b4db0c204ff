// The engine's view: the device descriptor and the display base every view derives from (the
// multi-line view `CDisplayML`, the single-line view `CDisplaySL` and the printer view
// `CDisplayPrinter`). The engine reaches the layout only through the operations declared here; the
// views are made by the view factory (view_factory.h).
//
// Coordinates: "document" y counts from the top of the text (line tops); view and client coordinates
// are the host's client coordinates, where the view rectangle is the client rectangle less the view
// inset and the selection bar. All lengths are device pixels of the rendering device.
#pragma once
#include "richtext/engine/text_edit.h"

class CRchTxtPtr;
class CLinePosition;  // a line and an offset in a view's lines (display/line.h)

// View state flags (`DisplayFlags`).
enum : WORD {
  DF_BACKGROUNDMEASURE = 0x0001,  // background measuring scheduled (timer 431 runs)
  DF_DEFERSCROLLBARS = 0x0002,
  DF_HSCROLLABLE = 0x0004,  // horizontal scrolling is possible
  DF_INBACKGROUNDSTEP = 0x0008,
  DF_REPORTINGOOM = 0x0010,
  DF_PRINTER = 0x0020,
  DF_WORDWRAP = 0x0040,
  DF_NEEDFULLMEASURE = 0x0080,
  DF_ALLMEASURED = 0x0100,
  DF_SIZECHANGED = 0x0200,  // content or view size changed: scroll bars must be refreshed
  DF_SCROLLBARPENDING = 0x0400,
  DF_VSCROLLSHOWN = 0x0800,
  DF_VIEWCHANGED = 0x1000,  // the caret is re-placed after the next draw
  DF_ACTIVE = 0x2000,       // in place active on screen
  DF_OFFSCREENLINES = 0x4000,
  DF_SLREDRAWPENDING = 0x8000,
};

// Timer ids the engine asks its host for.
enum : UINT {
  RETID_BGND_RECALC = 431,   // background measuring, 300 ms
  RETID_AUTOSCROLL = 432,    // auto-scroll while selecting with the mouse, 50 ms
  RETID_SMOOTHSCROLL = 433,  // smooth scrolling, 25 ms
  RETID_DRAGDROP = 434,      // drag delay
  RETID_MAGNIFIER = 435,     // middle-button panning, 50 ms
};

// Who gives a measuring DC back.
enum MeasureDCOwner { MDC_DESCRIPTOR = 0, MDC_HOST = 1, MDC_INFOCONTEXT = 2 };

// The device a view draws on and measures with (also used alone for a target device).
class CDevDesc : public CQuorAlloc {
 public:
  explicit CDevDesc(CTxtEdit* ped) : _ped(ped) {}
  CTxtEdit* GetPed() const { return _ped; }
  HDC GetDC() const { return _hdc; }
  HDC GetMeasureDCField() const { return _hdcMeasure; }
  void SetMeasureDC(HDC hdc) { _hdcMeasure = hdc; }
  LONG GetDxpInch() const { return _dxpInch; }
  LONG GetDypInch() const { return _dypInch; }
  void SetResolution(LONG dxpInch, LONG dypInch) {
    _dxpInch = static_cast<SHORT>(dxpInch);
    _dypInch = static_cast<SHORT>(dypInch);
  }
  // Unit conversions of the engine.
  LONG HimetricXtoDX(LONG v) const { return MulDiv(v, _dxpInch, 2540); }
  LONG HimetricYtoDY(LONG v) const { return MulDiv(v, _dypInch, 2540); }
  LONG TwipsXtoDX(LONG v) const { return TwipsToPixels(v, _dxpInch); }
  LONG TwipsYtoDY(LONG v) const { return TwipsToPixels(v, _dypInch); }
  // (v × dpi + 720) / 1440; a non-positive value gives 0.
  static LONG TwipsToPixels(LONG v, LONG dpi) { return v > 0 ? static_cast<LONG>((static_cast<long long>(v) * dpi + 720) / 1440) : 0; }

  // Stores hdc as the rendering context and reads the resolution (from a host DC while in place
  // active when hdc is null); 0 when no resolution can be had.
  BOOL AttachDC(HDC hdc);
  // Clears both contexts; keeps the resolution of a host DC while in place active, else 0.
  void DetachDC();
  // The context widths are measured on, with its vertical resolution. *powner says who gives it
  // back (ReleaseMeasuringDC).
  HDC GetMeasuringDC(LONG* pdypInch, MeasureDCOwner* powner);
  void ReleaseMeasuringDC(HDC hdc, MeasureDCOwner owner);

 protected:
  BOOL ReadResolutionFromHost();

  CTxtEdit* _ped;
  HDC _hdc = nullptr;
  HDC _hdcMeasure = nullptr;
  SHORT _dxpInch = 0;
  SHORT _dypInch = 0;
};

// The record of the draw in progress, shared by the nested draws of one TxDraw call.
struct DrawContext {
  explicit DrawContext(CTxtEdit* ped) : target(ped) {}
  LONG serial = 0;
  LONG nesting = 0;
  CDevDesc target;  // the target device the draw call named
  DWORD aspect = 0;
  LONG lindex = 0;
  void* pvAspect = nullptr;
  DVTARGETDEVICE* ptd = nullptr;
  HDC hdcTargetMade = nullptr;  // a host DC taken for the target, given back at the end
};

// Changes gathered while the view is frozen, applied in one update when it thaws.
struct ViewFreeze : CQuorAlloc {
  LONG count = 0;
  LONG cpFirst = -1;
  LONG cpLast = 0;
  LONG cchDelta = 0;
  LONG fUpdateSelection = 0;
  LONG fSelectionCaret = 0;
};

// Placement flags of PointFromCp and CharWidthAt.
enum {
  TA_DISPLAY_TOP = 0,
  TA_DISPLAY_BOTTOM = 0x8,     // the bottom of the line
  TA_DISPLAY_BASELINE = 0x18,  // the baseline (bottom less descent)
  TA_DISPLAY_LEFT = 0,
  TA_DISPLAY_RIGHT = 0x2,      // plus the character's width
  TA_DISPLAY_MIDDLE = 0x6,     // plus half of it
};

// The bitmap of an off-screen draw: its DC and what was selected in it before.
struct OffscreenDC {
  HDC hdc = nullptr;
  HGDIOBJ hbmpOld = nullptr;
  HBITMAP hbmp = nullptr;
  HPALETTE hpalOld = nullptr;
};
// Makes a memory DC compatible with hdc holding a cx × cy bitmap filled with crBack; false when it
// cannot be made.
BOOL CreateOffscreenDC(HDC hdc, LONG cx, LONG cy, COLORREF crBack, HPALETTE hpal, OffscreenDC* poff);

// Win.ini values the engine reads (section "windows"), once per process.
LONG QuorScrollInset();
LONG QuorScrollDelay();
LONG QuorScrollInterval();

class CDisplay : public ITxNotify, public CDevDesc {
 public:
  explicit CDisplay(CTxtEdit* ped) : CDevDesc(ped) {}
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // ---- the operations of every view, in the order of their slots ----
  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  // The text changed: a full measure when not in place active, gathered while frozen, else the
  // view's UpdateAfterChange over the changed stretch.
  void AfterReplace(LONG cp, LONG cchOld, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override;
  void Detach() override {}
  virtual void ResetLinePosition(CLinePosition* plp) = 0;
  virtual BOOL MeasureAllLines(BOOL fRefreshScrollBars) = 0;
  virtual void RenderLines(const RECT& rcView, const RECT& rcClip) = 0;
  virtual void RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) = 0;
  virtual LONG ToVScrollUnits(LONG) { return 0; }
  virtual LONG GetHScrollExtent() = 0;
  virtual ~CDisplay();
  // Links the view into the engine's change listeners; S_OK on success.
  virtual HRESULT Init();
  virtual BOOL SetWrapDevice(HDC, LONG) { return TRUE; }
  virtual BOOL SetMeasureDevice(HDC) { return TRUE; }
  virtual HDC GetMeasureDevice() { return nullptr; }
  // The device lines break on when it is not the screen (EM_SETTARGETDEVICE), or null.
  virtual CDevDesc* WrapDevice() { return nullptr; }
  // The printer view, or null.
  virtual class CDisplayPrinter* AsPrinter() { return nullptr; }
  virtual BOOL IsScreenView() = 0;
  virtual BOOL IsRasterPrinter() { return FALSE; }
  virtual BOOL IsWordWrapOn() { return (_dwFlags & DF_WORDWRAP) != 0; }
  virtual LONG GetWrapWidthTwips() = 0;
  virtual LONG QueryReserved() = 0;
  virtual LONG GetWrapWidth() = 0;
  virtual LONG GetContentWidth() = 0;
  virtual LONG GetContentHeight() = 0;
  virtual LONG GetScrollHeight() = 0;
  virtual LONG GetLineCount() = 0;
  virtual LONG GetVisibleLineCount(LONG* pcpAfter, BOOL fWholeLinesOnly) = 0;
  virtual LONG GetFirstVisibleLine() = 0;
  virtual LONG GetTextLimit(LONG*) { return 0; }
  virtual LONG CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) = 0;
  virtual LONG GetLineStart(LONG, LONG*) { return 0; }
  virtual LONG LineOfCharCount(LONG, LONG*) { return 0; }
  virtual LONG GetLineCpAndY(LONG iLine, LONG* py) = 0;  // the line's first position, -1 when none
  virtual LONG LineIndexOfCp(LONG cp, BOOL fAtLineEnd) = 0;
  virtual LONG CpFromPoint(POINT pt, const RECT* prcClient, CRchTxtPtr* prtp, CLinePosition* plp, BOOL fExact) = 0;
  virtual LONG LineRectAtY(LONG, RECT*) { return 0; }
  virtual LONG PointFromCp(const CRchTxtPtr& rtp, const RECT* prcClient, BOOL fAtLineEnd, POINT* ppt,
                           CLinePosition* plp, UINT taMode) = 0;  // -1 on failure
  virtual BOOL UpdateAfterChange(CRchTxtPtr& rtp, LONG cchOld, LONG cchNew) = 0;
  virtual void StepBackgroundMeasure() {}
  virtual BOOL EnsureMeasured(LONG, LONG) { return TRUE; }
  virtual BOOL EnsureLineMeasured(LONG) { return TRUE; }
  virtual BOOL EnsureViewMeasured() { return TRUE; }
  virtual LONG GetYScroll() { return 0; }
  virtual LRESULT VScrollCommand(WORD, WORD) { return 0; }
  virtual void ScrollLines(LONG) {}
  virtual void ScrollByPixels(LONG) {}
  virtual void AlignFirstLine() {}
  virtual LONG PixelsForLines(LONG, BOOL) { return 0; }
  virtual BOOL ScrollTo(LONG x, LONG y, BOOL fTracking, BOOL fExact) = 0;
  virtual LONG SnapYToLine(LONG, LONG y) { return y; }
  virtual LONG GetScrollRange(BOOL) { return 0; }
  virtual BOOL InvalidateCharRange(LONG cp, LONG cch, BOOL fWholeLines) = 0;
  virtual HRESULT GetNaturalSize(LONG* pwidth, LONG* pheight) = 0;
  virtual CDisplay* Clone() = 0;

  // ---- base operations (virtual so that a test view can stand in for them) ----
  virtual void BeginDraw(HDC hdcTarget, DrawContext* pdc, DWORD aspect, LONG lindex, void* pvAspect,
                         DVTARGETDEVICE* ptd);
  virtual void EndDraw();
  // Draws the update rectangle: S_OK, S_FALSE (an inactive view whose size changed), E_FAIL.
  virtual HRESULT DrawView(HDC hdc, const RECT* prcClient, const RECT* prcUpdate, const RECT* prcTargetBounds);
  virtual void SetViewSize(const RECT* prcClient);
  virtual BOOL RefreshView();
  virtual LRESULT HScrollCommand(WORD code, WORD pos);
  virtual HRESULT QueryHitPoint(HDC hdc, const RECT* prcClient, DWORD* pHitResult, LONG x, LONG y);
  virtual LRESULT RequestResize();
  virtual void FitHeightToLines(LONG* pheight, DWORD aspect);
  virtual void Freeze();
  virtual void Unfreeze();

  // ---- more base operations ----
  // The view rectangle: the client rectangle (the host's when null) less the inset and the
  // selection bar; stores the client height.
  void ComputeViewRect(const RECT* prcClient, RECT* prcView);
  // The two edge auto-scroll rules; each answers whether it scrolled (the drag rule: whether
  // scrolling in the hovered direction is possible).
  BOOL AutoScrollWhileSelecting(POINT pt);
  BOOL AutoScrollOnDragOver(LONG insetX, LONG insetY, LONG x, LONG y);
  // Width of the one character at the position (half of it with TA_DISPLAY_MIDDLE).
  LONG CharWidthAt(UINT taMode, const CRchTxtPtr& rtp);
  static void ReleaseOffscreenDC(OffscreenDC* poff);
  // The host's extent in pixels (or the requested one), the client height when the host has none.
  LONG ExtentHeightPixels();
  // The zoom of font heights: client height / extent height.
  LONG ZoomNumerator() { return _dyClient > 0 ? _dyClient : 1; }
  LONG ZoomDenominator() {
    LONG d = ExtentHeightPixels();
    return d > 0 && _dyClient > 0 ? d : 1;
  }
  // The target device of the draw in progress when it has a resolution, else null.
  CDevDesc* DrawTargetDevice();
  DrawContext* GetDrawContext() const { return _pdrawContext; }
  // The selection's caret is updated (when the engine has a selection).
  void UpdateSelectionCaret(BOOL fScroll);
  // Out of memory while measuring, reported once.
  void ReportOutOfMemory();
  BOOL IsTransparent() const { return (_ped->_state & TES_TRANSPARENT) != 0; }
  DWORD HostScrollBars();

  // ---- state the engine reads and sets ----
  WORD GetFlags() const { return _dwFlags; }
  void SetFlags(WORD set, WORD clear = 0) { _dwFlags = static_cast<WORD>((_dwFlags & ~clear) | set); }
  BOOL IsFrozen() const { return _pfreeze != nullptr; }
  BOOL IsActive() const { return (_dwFlags & DF_ACTIVE) != 0; }
  BOOL IsPrinter() const { return (_dwFlags & DF_PRINTER) != 0; }
  void SetActiveFlag(BOOL f) { SetFlags(f ? DF_ACTIVE : 0, f ? 0 : DF_ACTIVE); }
  void SetWordWrap(BOOL f) { SetFlags(f ? DF_WORDWRAP : 0, f ? 0 : DF_WORDWRAP); }
  BOOL IsVScrollEnabled() const { return (_dwFlags & DF_VSCROLLSHOWN) != 0; }
  // The horizontal bar is shown and the host's scroll-bar style has WS_HSCROLL.
  BOOL HScrollEnabled();
  LONG GetViewWidth() const { return _dxView; }
  LONG GetViewHeight() const { return _dyView; }
  LONG GetClientHeight() const { return _dyClient; }
  LONG GetXScroll() const { return _xScroll; }
  LONG GetFirstVisibleCp() const { return _cpFirstVisible; }
  // The host's client rectangle changed (TXTBIT_CLIENTRECTCHANGE): the view reads it again before
  // it next lays text out, so that text given before the first draw is measured at the real width.
  void MarkClientRectChanged() {
    _fClientRectChanged = TRUE;
    SetFlags(DF_SIZECHANGED);
  }
  // Copies what a replacement view keeps: view size, client height, resolutions, active flag.
  void CopyViewState(const CDisplay& from);
  // The extent height (himetric) the natural-size query asks for; 0 = none.
  void SetRequestedExtent(LONG dyHimetric) { _dyRequestedExtent = dyHimetric; }
  LONG GetRequestedExtent() const { return _dyRequestedExtent; }
  // While the view is frozen, a caret update (and its scroll wish) waits for the thaw: TRUE when
  // it was remembered.
  BOOL DeferCaretUpdate(BOOL fScroll) {
    if (!_pfreeze) return FALSE;
    _pfreeze->fUpdateSelection = 1;
    if (fScroll) _pfreeze->fSelectionCaret = 1;
    return TRUE;
  }
  // The smooth-scroll state (speed, initial speed, accumulator, remaining, continuing distance) and
  // its flags (input/smooth_scroll.h).
  LONG* SmoothScrollState() { return _smoothScroll; }
  WORD& SmoothScrollFlags() { return _scrollFlags; }
  // Stops background measuring (timer 431).
  void StopBackgroundMeasure();
  // The 16-bit scaled scroll position of a thumb, and back.
  static LONG ScaleTo16(LONG pos, LONG extent) { return extent >= 0xFFFF ? MulDiv(pos, 0xFFFF, extent) : pos; }
  static LONG ScaleFrom16(LONG pos, LONG extent) { return extent >= 0xFFFF ? MulDiv(pos, extent, 0xFFFF) : pos; }

 protected:
  // Stores a changed view width (flags 0x0280) or height (0x0200); TRUE when anything changed.
  BOOL ApplyViewSize(const RECT& rcView);
  // Horizontal scroll position as the bar shows it.
  void SetHScrollPosOnBar();
  // A client rectangle marked changed is read from the host and its view size stored (a changed
  // width makes a full measure due); nothing while the view is not active on screen.
  void ApplyClientRectChange();

  DrawContext* _pdrawContext = nullptr;
  ViewFreeze* _pfreeze = nullptr;
  WORD _dwFlags = 0;
  WORD _scrollFlags = 0;
  BOOL _fClientRectChanged = FALSE;
  SHORT _dxView = 0;
  LONG _dyView = 0;
  LONG _dyClient = 0;
  LONG _xScroll = 0;
  LONG _dyRequestedExtent = 0;
  LONG _cpFirstVisible = 0;
  LONG _smoothScroll[5] = {};
};
