// The engine's view: the device descriptor and the display base every view derives from (the
// multi-line, single-line and printer views). The engine reaches the layout only through the
// operations declared here; the views are made by the view factory (view_factory.h).
//
// Built so far: the declaration, the state the engine reads and sets, and the operations whose base
// behaviour is a fixed answer. The views and the base algorithms (drawing entry, view size, refresh,
// horizontal scroll commands, auto-scroll rules, hit test, resize request, fitting to lines, freeze)
// come with the display issue; until then they are pure and a view must supply them.
#pragma once
#include "richtext/engine/text_edit.h"

class CRchTxtPtr;
class CLinePosition;  // a line and an offset in the line array (multi-line view)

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

// The device a view draws on and measures with.
class CDevDesc {
 public:
  explicit CDevDesc(CTxtEdit* ped) : _ped(ped) {}
  CTxtEdit* GetPed() const { return _ped; }
  HDC GetDC() const { return _hdc; }
  LONG GetDxpInch() const { return _dxpInch; }
  LONG GetDypInch() const { return _dypInch; }
  void SetResolution(LONG dxpInch, LONG dypInch) {
    _dxpInch = static_cast<SHORT>(dxpInch);
    _dypInch = static_cast<SHORT>(dypInch);
  }
  // Unit conversions of the engine.
  LONG HimetricXtoDX(LONG v) const { return MulDiv(v, _dxpInch, 2540); }
  LONG HimetricYtoDY(LONG v) const { return MulDiv(v, _dypInch, 2540); }

  // Display issue: attach and detach the rendering DC, the measuring DC.
  BOOL AttachDC(HDC hdc);
  void DetachDC();
  HDC GetMeasuringDC(LONG* pdypInch);

 protected:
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
enum { TA_DISPLAY_TOP = 0, TA_DISPLAY_BASELINE = 0x18, TA_DISPLAY_LEFT = 0, TA_DISPLAY_MIDDLE = 0x6 };

class CDisplay : public ITxNotify, public CDevDesc {
 public:
  explicit CDisplay(CTxtEdit* ped) : CDevDesc(ped) {}
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;

  // ---- the operations of every view, in the order of their slots ----
  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void AfterReplace(LONG cp, LONG cchOld, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override = 0;
  void Detach() override {}
  virtual void ResetLinePosition(CLinePosition* plp) = 0;
  virtual BOOL MeasureAllLines(BOOL fRefreshScrollBars) = 0;
  virtual void RenderLines(const RECT& rcView, const RECT& rcClip) = 0;
  virtual void RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) = 0;
  virtual LONG ToVScrollUnits(LONG) { return 0; }
  virtual LONG GetHScrollExtent() = 0;
  virtual ~CDisplay();
  // Links the view into the engine's change listeners; 0 on success.
  virtual HRESULT Init();
  virtual BOOL SetWrapDevice(HDC, LONG) { return TRUE; }
  virtual BOOL SetMeasureDevice(HDC) { return TRUE; }
  virtual HDC GetMeasureDevice() { return nullptr; }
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

  // ---- base operations (display issue; pure until then) ----
  virtual void BeginDraw(HDC hdcTarget, DrawContext* pdc, DWORD aspect, LONG lindex, void* pvAspect,
                         DVTARGETDEVICE* ptd) = 0;
  virtual void EndDraw() = 0;
  // Draws the update rectangle: S_OK, S_FALSE (an inactive view whose size changed), E_FAIL.
  virtual HRESULT DrawView(HDC hdc, const RECT* prcClient, const RECT* prcUpdate, const RECT* prcTargetBounds) = 0;
  virtual void SetViewSize(const RECT* prcClient) = 0;
  virtual BOOL RefreshView() = 0;
  virtual LRESULT HScrollCommand(WORD code, WORD pos) = 0;
  virtual HRESULT QueryHitPoint(HDC hdc, const RECT* prcClient, DWORD* pHitResult, LONG x, LONG y) = 0;
  virtual LRESULT RequestResize() = 0;
  virtual void FitHeightToLines(LONG* pheight, DWORD aspect) = 0;
  virtual void Freeze() = 0;
  virtual void Unfreeze() = 0;

  // ---- state the engine reads and sets ----
  WORD GetFlags() const { return _dwFlags; }
  void SetFlags(WORD set, WORD clear = 0) { _dwFlags = static_cast<WORD>((_dwFlags & ~clear) | set); }
  BOOL IsFrozen() const { return _pfreeze != nullptr; }
  BOOL IsActive() const { return (_dwFlags & DF_ACTIVE) != 0; }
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
  // Copies what a replacement view keeps: view size, client height, resolutions, active flag.
  void CopyViewState(const CDisplay& from);
  // The extent height (himetric) the natural-size query asks for; 0 = none.
  void SetRequestedExtent(LONG dyHimetric) { _dyRequestedExtent = dyHimetric; }
  // Stops background measuring (timer 431).
  void StopBackgroundMeasure();

 protected:
  DrawContext* _pdrawContext = nullptr;
  ViewFreeze* _pfreeze = nullptr;
  WORD _dwFlags = 0;
  WORD _scrollFlags = 0;
  SHORT _dxView = 0;
  LONG _dyView = 0;
  LONG _dyClient = 0;
  LONG _xScroll = 0;
  LONG _dyRequestedExtent = 0;
  LONG _cpFirstVisible = 0;
  LONG _smoothScroll[5] = {};
};
