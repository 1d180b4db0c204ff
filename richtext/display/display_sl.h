// The single-line view (`CDisplaySL`): the whole text is one line, never wrapped, scrolled only
// horizontally.
#pragma once
#include <algorithm>

#include "richtext/display/display.h"
#include "richtext/display/line.h"

class CDisplaySL : public CDisplay, public CLine {
 public:
  explicit CDisplaySL(CTxtEdit* ped);

  HRESULT Init() override;
  void ResetLinePosition(CLinePosition* plp) override;
  BOOL MeasureAllLines(BOOL fRefreshScrollBars) override;
  void RenderLines(const RECT& rcView, const RECT& rcClip) override;
  void RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) override;
  LONG GetHScrollExtent() override { return _xWidth + 1; }
  BOOL IsScreenView() override { return TRUE; }
  BOOL IsWordWrapOn() override { return FALSE; }
  LONG GetWrapWidthTwips() override { return 0; }
  LONG QueryReserved() override { return 0; }
  LONG GetWrapWidth() override { return _dxView; }
  LONG GetContentWidth() override { return std::max<LONG>(0, _xWidth) + _xLineOverhang; }
  LONG GetContentHeight() override { return LineHeight(); }
  LONG GetScrollHeight() override { return LineHeight(); }
  LONG GetLineCount() override { return 1; }
  LONG GetVisibleLineCount(LONG* pcpAfter, BOOL) override {
    if (pcpAfter) *pcpAfter = _cch;
    return 1;
  }
  LONG GetFirstVisibleLine() override { return 0; }
  LONG CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) override;
  // The one line starts at 0; there is no line after it, so a caller asking for the next line's
  // start (End, line lengths, line selection) takes the end of the text, as in the multi-line view.
  LONG GetLineCpAndY(LONG iLine, LONG* py) override {
    if (iLine != 0) return -1;
    if (py) *py = 0;
    return 0;
  }
  LONG LineIndexOfCp(LONG, BOOL) override { return 0; }
  LONG CpFromPoint(POINT pt, const RECT* prcClient, CRchTxtPtr* prtp, CLinePosition* plp, BOOL fExact) override;
  LONG PointFromCp(const CRchTxtPtr& rtp, const RECT* prcClient, BOOL fAtLineEnd, POINT* ppt, CLinePosition* plp,
                   UINT taMode) override;
  BOOL UpdateAfterChange(CRchTxtPtr& rtp, LONG cchOld, LONG cchNew) override;
  BOOL EnsureLineMeasured(LONG iLine) override { return iLine == 0; }
  BOOL EnsureViewMeasured() override;
  BOOL ScrollTo(LONG x, LONG y, BOOL fTracking, BOOL fExact) override;
  LONG GetScrollRange(BOOL fVertical) override;
  BOOL InvalidateCharRange(LONG cp, LONG cch, BOOL fWholeLines) override;
  HRESULT GetNaturalSize(LONG* pwidth, LONG* pheight) override;
  CDisplay* Clone() override;

  const CLine& Line() const { return *this; }

 private:
  BOOL MeasureSingleLine();
  LONG LineHeight();
  // Whether the bar appeared or disappeared.
  BOOL RefreshHBar(BOOL fRefreshRange);
};
