// A small view for engine tests while the display layer's views do not exist: one line per paragraph
// (no wrapping), every character 8 pixels wide, every line 16 pixels high. It answers the view
// operations the engine calls, shows the vertical scroll bar through the host only when the text is
// taller than the view, and draws each line with the host's TxDrawText. `InstallTestViews` puts it
// behind the view factory.
#pragma once
#include <string>
#include <vector>

#include "richtext/display/display.h"

constexpr LONG kTestCharWidth = 8;
constexpr LONG kTestLineHeight = 16;

class QuorTestView : public CDisplay {
 public:
  QuorTestView(CTxtEdit* ped, BOOL fMultiLine);

  // What the tests read.
  BOOL multiLine;
  LONG yScroll = 0;
  LONG afterReplaceCalls = 0;
  LONG freezeCount = 0;
  LONG updatesAfterThaw = 0;
  BOOL vbarShown = FALSE;
  RECT rcView = {0, 0, 0, 0};

  void AfterReplace(LONG cp, LONG cchOld, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override;
  void ResetLinePosition(CLinePosition*) override {}
  BOOL MeasureAllLines(BOOL fRefreshScrollBars) override;
  void RenderLines(const RECT& rcView, const RECT& rcClip) override;
  void RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) override;
  LONG GetHScrollExtent() override { return GetContentWidth(); }
  BOOL IsScreenView() override { return TRUE; }
  LONG GetWrapWidthTwips() override { return 0; }
  LONG QueryReserved() override { return 0; }
  LONG GetWrapWidth() override { return _dxView; }
  LONG GetContentWidth() override;
  LONG GetContentHeight() override { return static_cast<LONG>(_lines.size()) * kTestLineHeight; }
  LONG GetScrollHeight() override { return GetContentHeight(); }
  LONG GetLineCount() override { return static_cast<LONG>(_lines.size()); }
  LONG GetVisibleLineCount(LONG*, BOOL) override { return _dyView / kTestLineHeight; }
  LONG GetFirstVisibleLine() override { return yScroll / kTestLineHeight; }
  LONG GetTextLimit(LONG* pcp) override;
  LONG CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) override;
  LONG GetLineStart(LONG iLine, LONG* pcp) override;
  LONG LineOfCharCount(LONG cp, LONG* pline) override;
  LONG GetLineCpAndY(LONG iLine, LONG* py) override;
  LONG LineIndexOfCp(LONG cp, BOOL fAtLineEnd) override;
  LONG CpFromPoint(POINT pt, const RECT*, CRchTxtPtr*, CLinePosition*, BOOL) override;
  LONG LineRectAtY(LONG y, RECT* prc) override;
  LONG PointFromCp(const CRchTxtPtr& rtp, const RECT*, BOOL, POINT* ppt, CLinePosition*, UINT) override;
  BOOL UpdateAfterChange(CRchTxtPtr&, LONG, LONG) override;
  LONG GetYScroll() override { return yScroll; }
  LRESULT VScrollCommand(WORD code, WORD pos) override;
  void ScrollLines(LONG c) override { ScrollTo(_xScroll, yScroll + c * kTestLineHeight, FALSE, FALSE); }
  BOOL ScrollTo(LONG x, LONG y, BOOL, BOOL) override;
  LONG GetScrollRange(BOOL fVertical) override { return fVertical ? GetContentHeight() : GetContentWidth(); }
  BOOL InvalidateCharRange(LONG, LONG, BOOL) override;
  HRESULT GetNaturalSize(LONG* pwidth, LONG* pheight) override;
  CDisplay* Clone() override;

  void BeginDraw(HDC, DrawContext* pdc, DWORD, LONG, void*, DVTARGETDEVICE*) override { _pdrawContext = pdc; }
  void EndDraw() override { _pdrawContext = nullptr; }
  HRESULT DrawView(HDC hdc, const RECT* prcClient, const RECT* prcUpdate, const RECT*) override;
  void SetViewSize(const RECT* prcClient) override;
  BOOL RefreshView() override;
  LRESULT HScrollCommand(WORD code, WORD pos) override;
  HRESULT QueryHitPoint(HDC, const RECT*, DWORD* pHitResult, LONG, LONG) override;
  LRESULT RequestResize() override;
  void FitHeightToLines(LONG* pheight, DWORD) override;
  void Freeze() override;
  void Unfreeze() override;

 private:
  struct Line {
    LONG cp;
    LONG cch;  // with the paragraph mark
  };
  void Measure();
  RECT ViewRectFor(const RECT& rcClient);
  std::vector<Line> _lines;
  HDC _hdcDraw = nullptr;
};

void InstallTestViews();
