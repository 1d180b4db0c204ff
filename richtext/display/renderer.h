// Drawing lines (`CRenderer`): a measurer that walks a line chunk by chunk (one format run, cut at
// the selection's ends and at the accelerator) and erases backgrounds, draws tabs, the selection
// highlight, underlines and strikeouts, and hands every piece of text to the host's TxDrawText or
// TxDrawSelectedText. Lines marked for off-screen rendering are drawn into a bitmap first and copied
// in one BitBlt.
#pragma once
#include "richtext/display/measurer.h"

// Renderer flags.
enum : DWORD {
  RF_DISABLED = 0x0001,
  RF_ERASE = 0x0002,
  RF_SELECTED = 0x0004,
  RF_LASTCHUNK = 0x0010,
  RF_LASTLINE = 0x0020,
  RF_ERASEDLEFT = 0x0040,
  RF_ERASEDRIGHT = 0x0080,
  RF_ERASEDABOVE = 0x0100,
  RF_ERASEDBELOW = 0x0200,
  RF_FIRSTCHUNK = 0x0400,
  RF_SELECTIONBEFORE = 0x0800,
  RF_SELECTIONPASTLINE = 0x1000,
  RF_OFFSCREEN = 0x2000,
  RF_SELECTIONDRAWN = 0x4000,
  RF_BACKNOTWINDOW = 0x8000,
};

class CRenderer : public CMeasurer {
 public:
  explicit CRenderer(CDisplay* pdp);
  CRenderer(const CRchTxtPtr& rtp, CDisplay* pdp);
  ~CRenderer() override;

  // Sets up the DC, colours and erasing for the view and clip rectangles; an off-screen height
  // above 0 makes the bitmap off-screen lines are drawn into. 0 when that bitmap cannot be made.
  BOOL StartRender(const RECT& rcView, const RECT& rcClip, LONG yHeightBitmap);
  // Erases what the lines did not cover.
  void EndRender();
  // Draws the line that starts at the position, with its top at the current y; the position and y
  // move past it. Answers whether the next line still starts inside the clip and the view.
  BOOL RenderLine(CLine& li, BOOL fLast);
  void SetCurrentY(LONG y) { _yCur = y; }
  LONG GetCurrentY() const { return _yCur; }

 private:
  void StartLine(const CLine& li);
  void SetFontAndColors(LONG iCF);
  void FillRect(const RECT& rc, COLORREF cr);
  // The chunk's text: draws cch characters from the position, x moves to its right edge.
  BOOL DrawTextChunk(LONG cch);
  void DrawTabs(LONG cchTabs);
  void DrawUnderline(LONG xLeft, LONG xRight, LONG yBaseline);
  void DrawStrikeout(LONG xLeft, LONG xRight, LONG yBaseline);
  RECT LineBand() const;  // the line's rows inside the drawing area
  HDC OutDC() const { return (_flags & RF_OFFSCREEN) && _fLineOffscreen ? _off.hdc : _hdcOut; }

  RECT _rcView = {};
  RECT _rcClip = {};
  RECT _rcRender = {};  // clip ∩ view: where lines draw
  RECT _rcChunk = {};
  LONG _xLineWidthLimit = 0;
  COLORREF _crShadow = 0, _crHighlight = 0;
  LONG _cpAccelerator = -1;
  COLORREF _crWindow = 0, _crBack = 0, _crTextDefault = 0, _crText = 0;
  OffscreenDC _off;
  LONG _yOffscreenHeight = 0;
  DWORD _flags = 0;
  BYTE _bUnderline = 0;
  LONG _xCur = 0, _yCur = 0;
  HDC _hdcOut = nullptr;  // the rendering DC
  HGDIOBJ _hfontOld = nullptr;
  HGDIOBJ _hfontOldOff = nullptr;
  BOOL _fLineOffscreen = FALSE;
  BOOL _fBackOpaque = FALSE;  // the current run has its own background
  LONG _cpSelMin = 0, _cpSelMost = 0;
  LONG _xLineStart = 0;
  LONG _xLineEnd = 0;  // line start + width
  LONG _yLastBottom = 0;
  const CLine* _pliCur = nullptr;
  LONG _cpLineStart = 0;
};
