// The multi-line view (`CDisplayML`): one measured line per displayed line, measured lazily (the
// visible part at once, the rest in 100 ms slices on timer 431), re-measured only where an edit
// changed the layout; it answers the layout queries (lines, the character under a point, the point
// of a character) and scrolls. The printer view (`CDisplayPrinter`) lays out one page with it.
#pragma once
#include "richtext/display/display.h"
#include "richtext/display/line.h"

class CMeasurer;

// What a partial re-measure changed (document y).
struct RemeasureResult {
  LONG iliFirst = 0;   // the first line that changed
  LONG cpFirst = 0;
  LONG yFirst = 0;
  LONG iliLastNew = -1;  // the last new line
  LONG yEndNew = 0;      // below the new lines
  BOOL fSynced = FALSE;  // the unchanged old lines resume after the new ones
  LONG yResumeOld = 0;   // where the unchanged old lines were
  LONG yResumeNew = 0;   // and are now
  BOOL fTruncated = FALSE;  // nothing measured now: everything from the first line changed
};

class CDisplayML : public CDisplay {
 public:
  explicit CDisplayML(CTxtEdit* ped);
  ~CDisplayML() override;

  // ---- CDisplay ----
  HRESULT Init() override;
  void ResetLinePosition(CLinePosition* plp) override;
  BOOL MeasureAllLines(BOOL fRefreshScrollBars) override;
  void RenderLines(const RECT& rcView, const RECT& rcClip) override;
  void RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) override;
  LONG ToVScrollUnits(LONG y) override { return ScaleTo16(y, GetScrollHeight()); }
  LONG GetHScrollExtent() override { return _dxContent + 1; }
  BOOL SetWrapDevice(HDC hdc, LONG dxLineTwips) override;
  BOOL SetMeasureDevice(HDC hdc) override;
  HDC GetMeasureDevice() override { return _pddWrap ? _pddWrap->GetDC() : nullptr; }
  CDevDesc* WrapDevice() override { return _pddWrap; }
  BOOL IsScreenView() override { return TRUE; }
  LONG GetWrapWidthTwips() override { return _dxWrapTwips; }
  LONG QueryReserved() override { return 0; }
  LONG GetWrapWidth() override;
  LONG GetContentWidth() override { return _dxContent; }
  LONG GetContentHeight() override { return _dyContent; }
  LONG GetScrollHeight() override;
  LONG GetLineCount() override;
  LONG GetVisibleLineCount(LONG* pcpAfter, BOOL fWholeLinesOnly) override;
  LONG GetFirstVisibleLine() override { return _iliFirstVisible; }
  LONG GetTextLimit(LONG* pcp) override;
  LONG CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) override;
  LONG GetLineStart(LONG iLine, LONG* pcp) override;
  LONG LineOfCharCount(LONG cp, LONG* pcount) override;
  LONG GetLineCpAndY(LONG iLine, LONG* py) override;
  LONG LineIndexOfCp(LONG cp, BOOL fAtLineEnd) override;
  LONG CpFromPoint(POINT pt, const RECT* prcClient, CRchTxtPtr* prtp, CLinePosition* plp, BOOL fExact) override;
  LONG LineRectAtY(LONG y, RECT* prc) override;
  LONG PointFromCp(const CRchTxtPtr& rtp, const RECT* prcClient, BOOL fAtLineEnd, POINT* ppt, CLinePosition* plp,
                   UINT taMode) override;
  BOOL UpdateAfterChange(CRchTxtPtr& rtp, LONG cchOld, LONG cchNew) override;
  void StepBackgroundMeasure() override;
  BOOL EnsureMeasured(LONG cp, LONG y) override;
  BOOL EnsureLineMeasured(LONG iLine) override;
  BOOL EnsureViewMeasured() override { return EnsureMeasured(-1, _yScroll + _dyView); }
  LONG GetYScroll() override { return _yScroll; }
  LRESULT VScrollCommand(WORD code, WORD pos) override;
  void ScrollLines(LONG count) override;
  void ScrollByPixels(LONG dy) override { ScrollTo(_xScroll, _yScroll + dy, FALSE, TRUE); }
  void AlignFirstLine() override;
  LONG PixelsForLines(LONG count, BOOL fFromPartialLine) override;
  BOOL ScrollTo(LONG x, LONG y, BOOL fTracking, BOOL fExact) override;
  LONG SnapYToLine(LONG yLimit, LONG y) override;
  LONG GetScrollRange(BOOL fVertical) override;
  BOOL InvalidateCharRange(LONG cp, LONG cch, BOOL fWholeLines) override;
  HRESULT GetNaturalSize(LONG* pwidth, LONG* pheight) override;
  CDisplay* Clone() override;

  // The line at document y (the last line when y lies below all lines): its index, top and first
  // character; -1 when there are no lines.
  virtual LONG LineAtY(LONG y, LONG* pyLine, LONG* pcpLine);

  // ---- for the engine's other layers and tests ----
  LONG MeasuredLineCount() const { return _rgli.Count(); }
  const CLine* LineAt(LONG i) const { return i >= 0 && i < _rgli.Count() ? _rgli.Elem(i) : nullptr; }
  CLineArray* Lines() { return &_rgli; }
  LONG MeasuredTo() const { return _cpCalcMax; }
  LONG MeasuredToY() const { return _yCalcMax; }
  LONG FirstVisibleLineOffset() const { return _dyFirstVisible; }
  // The line holding cp (the previous one at a line start with fAtLineEnd), its start and top;
  // -1 when there are no lines.
  LONG FindLine(LONG cp, BOOL fAtLineEnd, LONG* pcpLine, LONG* pyLine);
  // Whether a plain text's final paragraph end opens an empty last line (not in the array).
  BOOL HasEmptyLastLine();

 protected:
  BOOL MeasureFromStart(BOOL fMayStopEarly);
  BOOL RemeasureFrom(LONG cpChange, LONG cchOld, LONG cchNew, BOOL fTimeLimited, BOOL fStopAtTargets,
                     RemeasureResult* pres);
  BOOL ScheduleBackgroundMeasure();
  BOOL MeasureEmptyText();
  void ResetScrollValues();
  void RecalcContentWidth();
  // Sets the first visible line from a y that lies on line ili (top yLine, first character cpLine).
  void SetFirstVisible(LONG ili, LONG yLine, LONG cpLine, LONG y);
  // Finds the first visible line again from the first visible character.
  void FindFirstVisibleFromCp(LONG cp);
  // Shows, hides or updates a bar; whether it appeared or disappeared.
  BOOL RefreshBar(BOOL fVertical, BOOL fRefreshRange);
  LONG SystemFontHeight() const;
  BOOL StartsParagraph(LONG ili, LONG cp);

  CLineArray _rgli;
  LONG _cpCalcMax = 0;  // the first character not measured
  LONG _yCalcMax = 0;   // below the last measured line
  LONG _cpWait = -1;    // measuring targets (-1 = none)
  LONG _yWait = -1;
  DWORD _dwTimeLimit = 0;
  CLineArray* _prgliScratch = nullptr;
  LONG _yScroll = 0;
  LONG _dyFirstVisible = 0;  // <= 0: how far the first visible line starts above the view
  LONG _iliFirstVisible = 0;
  LONG _dxWrapTwips = 0;
  LONG _dyPageTwips = 0;
  LONG _dxContent = 0;
  LONG _dyContent = 0;
  LONG _cpFirstLine = 0;
  CDevDesc* _pddWrap = nullptr;
  BOOL _fInRefreshScrollBar = FALSE;
  BOOL _fScheduling = FALSE;
};

class CDisplayPrinter : public CDisplayML {
 public:
  CDisplayPrinter(CTxtEdit* ped, LONG dxPageTwips, LONG dyPageTwips, DWORD flags);

  // Only linked to the changes: a page is laid out by FormatPage, never measured lazily.
  HRESULT Init() override { return CDisplay::Init(); }
  BOOL EnsureMeasured(LONG, LONG) override { return TRUE; }
  BOOL IsScreenView() override { return FALSE; }
  BOOL IsRasterPrinter() override;
  CDisplayPrinter* AsPrinter() override { return this; }
  HDC LastRenderDC() const { return _hdcLastRender; }
  HRESULT GetNaturalSize(LONG* pwidth, LONG* pheight) override;
  LONG GetWrapWidth() override;

  // Lays out one page from cpFirst (cpLimit < 0: the text end); the first character of the next
  // page, or -1 when out of memory.
  LONG FormatPage(LONG cpFirst, LONG cpLimit);
  // The page of the range-formatting message (twips): render and page rectangles, flags.
  void SetFormatRequest(const RECT& rcRender, const RECT& rcPage, DWORD flags);
  void SetPageSize(LONG dxTwips, LONG dyTwips) {
    _dxWrapTwips = dxTwips;
    _dyPageTwips = dyTwips;
  }
  const RECT& RenderRect() const { return _rcRender; }
  // Draws the formatted page into the rendering DC inside the band (pixels of that DC).
  void RenderPage(const RECT& rcBand);

 private:
  RECT _rcRender = {};
  RECT _rcPage = {};
  HDC _hdcLastRender = nullptr;
  DWORD _dwFormatFlags = 0;  // 1: render (the line that does not fit is left out); 2: the page width is the request's
};
