/*
 * Paints measured lines of a view onto a device, top to bottom. StartRender must succeed first: it
 * picks the DC, the default colours, the area to draw and an optional bitmap against flicker.
 * RenderLine then draws the line at the text position, cutting it into chunks of one format and
 * one selection state, and EndRender erases what no line covered. The text position, _xCur and
 * _yCur advance together as drawing goes on, and the flag bits carry the erase mode and the state
 * of the current chunk between the methods.
 */
#include "richtext/display/renderer.h"

#include <algorithm>

#include "richtext/base/utilities.h"
#include "richtext/display/object_seam.h"
#include "richtext/input/selection.h"

namespace {

// Colours of revision authors 1 to 8.
constexpr COLORREF kRevisionColors[8] = {0xFF0000, 0x008000, 0x0000FF, 0x808000, 0x800080, 0x800000, 0x000080, 0xFF00FF};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// UTF-16 stores a character above U+FFFF as a high unit followed by a low one; DrawTextChunk
// measures such a pair as one width.
BOOL IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
BOOL IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Rectangles that do not meet give a zero-sized result instead of an inverted one: spans 0..10 and
// 20..30 become 20..20, which IsEmpty reports.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
BOOL IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

CRenderer::CRenderer(CDisplay* pdp) : CMeasurer(pdp) {}
CRenderer::CRenderer(const CRchTxtPtr& rtp, CDisplay* pdp) : CMeasurer(rtp, pdp) {}

// Runs before the measurer's destructor, so the old fonts go back into both DCs while these are
// still held.
CRenderer::~CRenderer() {
  if (_off.hdc && _hfontOldOff) SelectObject(_off.hdc, _hfontOldOff);
  CDisplay::ReleaseOffscreenDC(&_off);
  if (_hdcOut && _hfontOld) SelectObject(_hdcOut, _hfontOld);
  if (_renderOwner == MDC_HOST) _hdcRender = _hdcOut;  // given back with the measurer's DCs
}

// An empty string drawn with ETO_OPAQUE fills the rectangle in the background colour without
// needing a brush. The DC's previous background colour is put back, so text drawn next is not
// affected.
void CRenderer::FillRect(const RECT& rc, COLORREF cr) {
  if (IsEmpty(rc)) return;
  HDC hdc = OutDC();
  COLORREF crOld = SetBkColor(hdc, cr);
  ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  SetBkColor(hdc, crOld);
}

// FALSE means that no DC was to be had or the bitmap could not be made, and nothing may be
// rendered. A yHeightBitmap of 0 draws straight to the output.
BOOL CRenderer::StartRender(const RECT& rcView, const RECT& rcClip, LONG yHeightBitmap) {
  CTxtEdit* ped = GetPed();
  IVelmQuor* phost = ped->GetHost();
  _rcView = rcView;
  _rcClip = rcClip;
  _rcRender = Intersect(rcClip, rcView);
  _hdcOut = _pdp->GetDC();
  // The display's own DC comes first. One taken from the host is marked MDC_HOST, so that the
  // destructor hands it back.
  if (!_hdcOut && phost) {
    _hdcOut = phost->TxGetDC();
    _renderOwner = MDC_HOST;
  }
  if (!_hdcOut || !MeasuringDC()) return FALSE;
  _hfontOld = GetCurrentObject(_hdcOut, OBJ_FONT);
  // A raster printer gets fixed white and black, so the system's window colours do not reach the
  // page.
  if (ped->HostHas2() && _pdp->IsRasterPrinter()) {
    _crWindow = kWhite;
    _crTextDefault = kBlack;
  } else {
    _crWindow = phost ? phost->TxGetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_WINDOW);
    _crTextDefault = phost ? phost->TxGetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  }
  _crBack = _crWindow;
  _crText = _crTextDefault;
  SetBkColor(_hdcOut, _crWindow);
  SetTextColor(_hdcOut, _crTextDefault);
  BOOL fTransparent = _pdp->IsTransparent();
  // With RF_ERASE set, lines clear their own background as they are drawn. A printer page is
  // filled once here and then drawn over, and a transparent view is not erased at all.
  if (!fTransparent) {
    if (!_pdp->IsScreenView()) {
      FillRect(rcClip, _crWindow);  // a printer page is erased at once
    } else {
      _flags |= RF_ERASE;
    }
  }
  SetBkMode(_hdcOut, (_flags & RF_ERASE) ? OPAQUE : TRANSPARENT);
  // The text positions computed later are the top left of the character cell, and ExtTextOutW must
  // use them rather than the DC's current position.
  if (GetTextAlign(_hdcOut) != (TA_LEFT | TA_TOP | TA_NOUPDATECP)) SetTextAlign(_hdcOut, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // The bitmap is as wide as the clip but may be lower than a line; RenderLine handles the part
  // that does not fit.
  if (yHeightBitmap > 0 && !fTransparent && !IsEmpty(_rcRender)) {
    if (!CreateOffscreenDC(_hdcOut, rcClip.right - rcClip.left, yHeightBitmap, _crWindow, nullptr, &_off)) return FALSE;
    _hfontOldOff = GetCurrentObject(_off.hdc, OBJ_FONT);
    SetTextAlign(_off.hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    _yOffscreenHeight = yHeightBitmap;
    _flags |= RF_OFFSCREEN;
  }
  if (CTxtSelection* psel = ped->GetSelectionIfAny()) {
    if ((psel->GetSelFlags() & SELF_HIGHLIGHTSHOWN) &&
        (ped->IsInPlaceActive() || !(ped->_state & TES_HIDESELECTION))) {
      psel->GetRange(_cpSelMin, _cpSelMost);
      // An empty selection leaves the flag clear, so the chunk loop does no selection splitting.
      if (_cpSelMin < _cpSelMost) _flags |= RF_SELECTIONDRAWN;
    }
  }
  // A copy: RenderLine sets it to -1 once the accelerator is drawn.
  _cpAccelerator = ped->_cpAccelerator;
  // If no line gets drawn, EndRender erases from the top of the render area.
  _yLastBottom = _rcRender.top;
  return TRUE;
}

RECT CRenderer::LineBand() const {
  RECT r = {_rcRender.left, std::max(_yCur, _rcRender.top), _rcRender.right,
            std::min<LONG>(_yCur + (_pliCur ? _pliCur->_yHeight : 0), _rcRender.bottom)};
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Keeps a pointer to li, which must therefore outlive the drawing of the line. The text position
// must already be at the line's first character.
void CRenderer::StartLine(const CLine& li) {
  _pliCur = &li;
  _cpLineStart = GetCp();
  // From line to device coordinates: view left 10, line left 30 and scroll 15 put the text at 25.
  _xLineStart = _rcView.left + li._xLeft - _pdp->GetXScroll();
  _xCur = _xLineStart;
  _xLineEnd = _xLineStart + li._xWidth;
  _xLineWidthLimit = li._xWidth;
  _flags |= RF_FIRSTCHUNK;
  // Fills the measurer's own line part. Tab drawing later overwrites _xLeft and _xWidth there, so
  // the drawn line's measures are read through _pliCur.
  NewLine(li);
}

// Makes the format's font current and derives the text, background and underline state that
// DrawTextChunk uses. The colours stay as they were when no font can be had.
void CRenderer::SetFontAndColors(LONG iCF) {
  CTxtEdit* ped = GetPed();
  IVelmQuor* phost = ped->GetHost();
  if (!SetFontForFormat(iCF)) return;
  HDC hdc = OutDC();
  SelectObject(hdc, _pccs->hfont);
  const CCharFormat* pcf = ped->GetCharFormat(iCF);
  if (!pcf) return;
  COLORREF cr;
  // A revision author's colour wins over both the automatic and the format's own colour. The eight
  // colours repeat, so author 9 gets that of author 1.
  if (pcf->bRevAuthor) {
    cr = kRevisionColors[(pcf->bRevAuthor - 1) % 8];
  } else if (pcf->dwEffects & CFE_AUTOCOLOR) {
    cr = _crTextDefault;
  } else {
    cr = pcf->crTextColor;
    // White text would vanish on the white page.
    if (cr == kWhite && _pdp->IsRasterPrinter()) cr = kBlack;
  }
  if (pcf->dwEffects & CFE_AUTOBACKCOLOR) {
    _crBack = _crWindow;
    _fBackOpaque = FALSE;
  } else {
    // A background of the format's own is painted even where the view itself is not erased.
    _crBack = pcf->crBackColor;
    _fBackOpaque = TRUE;
  }
  if (_crBack != _crWindow) _flags |= RF_BACKNOTWINDOW; else _flags &= ~RF_BACKNOTWINDOW;
  // The embossed look applies just to disabled text of automatic colour; a format with its own
  // colour keeps it.
  if ((pcf->dwEffects & CFE_AUTOCOLOR) && (pcf->dwEffects & CFE_DISABLED)) {
    _flags |= RF_DISABLED;
    _crShadow = phost ? phost->TxGetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNSHADOW);
    _crHighlight = phost ? phost->TxGetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNHIGHLIGHT);
    if (_crShadow == CLR_INVALID || _crHighlight == CLR_INVALID)
      _crShadow = _crHighlight = phost ? phost->TxGetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_GRAYTEXT);
  } else {
    _flags &= ~RF_DISABLED;
  }
  _bUnderline = 0;
  if (pcf->dwEffects & CFE_UNDERLINE) _bUnderline = pcf->bUnderlineType > 3 ? pcf->bUnderlineType : 1;
  _crText = cr;
  SetTextColor(hdc, cr);
  SetBkColor(hdc, _crBack);
  if (!(_flags & RF_ERASE) && !_fBackOpaque) SetBkMode(hdc, TRANSPARENT);
  else SetBkMode(hdc, OPAQUE);
}

// Types 1 to 3 draw a solid bar, 4 a dotted line and 254 inverts the text's area; other values
// draw nothing. yBaseline is the font's baseline, already shifted for raised or lowered text.
void CRenderer::DrawUnderline(LONG xLeft, LONG xRight, LONG yBaseline) {
  if (!_pccs || xRight <= xLeft) return;
  HDC hdc = OutDC();
  RECT band = LineBand();
  LONG lineBottom = _yCur + _pliCur->_yHeight;
  if (_bUnderline >= 1 && _bUnderline <= 3) {
    LONG th = std::max<LONG>(1, _pccs->yUnderlineWidth);
    LONG y = yBaseline + _pccs->yUnderlinePos;
    // Moves the bar up when it would leave the line: with the bottom at 116, a bar 2 high at 115
    // goes to 114.
    if (y + th > lineBottom) y = lineBottom - th;
    RECT rc = Intersect(RECT{xLeft, y, xRight, y + th}, band);
    if (IsEmpty(rc)) return;
    // The colour comes from the DC, so the caller must draw the underline while the chunk's text
    // colour is still set.
    HBRUSH hbr = CreateSolidBrush(GetTextColor(hdc));
    HGDIOBJ old = SelectObject(hdc, hbr);
    PatBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
    SelectObject(hdc, old);
    DeleteObject(hbr);
  } else if (_bUnderline == 4) {
    LONG y = std::min<LONG>(yBaseline + _pccs->yUnderlinePos, lineBottom - 1);
    if (y < band.top || y >= band.bottom) return;
    HPEN hpen = CreatePen(PS_DOT, 1, GetTextColor(hdc));
    HGDIOBJ old = SelectObject(hdc, hpen);
    MoveToEx(hdc, std::max(xLeft, band.left), y, nullptr);
    LineTo(hdc, std::min(xRight, band.right), y);
    SelectObject(hdc, old);
    DeleteObject(hpen);
  } else if (_bUnderline == 254) {
    RECT rc = Intersect(RECT{xLeft, _yCur, xRight, yBaseline + _pccs->yDescent}, band);
    if (!IsEmpty(rc)) InvertRect(hdc, &rc);
  }
}

// Draws like the solid underline, but a bar that reaches outside the line is cut off rather than
// moved.
void CRenderer::DrawStrikeout(LONG xLeft, LONG xRight, LONG yBaseline) {
  if (!_pccs || xRight <= xLeft) return;
  HDC hdc = OutDC();
  LONG th = std::max<LONG>(1, _pccs->yStrikeoutWidth);
  LONG y = yBaseline + _pccs->yStrikeoutPos;
  RECT rc = Intersect(RECT{xLeft, y, xRight, y + th}, LineBand());
  if (IsEmpty(rc)) return;
  HBRUSH hbr = CreateSolidBrush(GetTextColor(hdc));
  HGDIOBJ old = SelectObject(hdc, hbr);
  PatBlt(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, PATCOPY);
  SelectObject(hdc, old);
  DeleteObject(hbr);
}

// Tabs go one by one, because the width of a tab depends on the x where it starts.
void CRenderer::DrawTabs(LONG cchTabs) {
  IVelmQuor* phost = GetPed()->GetHost();
  RECT band = LineBand();
  for (LONG i = 0; i < cchTabs; i++) {
    // Tab stops as the measure placed them: from the start indent, before alignment.
    _pPF = nullptr;
    _xLeft = StartX();
    // The distance already drawn, free of alignment and scrolling. With a start indent of 20, a
    // centred line drawn from 120 and _xCur at 150, the tab is measured with _xLeft 20 and _xWidth
    // 30.
    _xWidth = _xCur - _xLineStart;
    LONG w = TabWidth();
    RECT rc = Intersect(RECT{_xCur, band.top, _xCur + w, band.bottom}, band);
    // Unselected tabs in a transparent run paint nothing, so what lies behind shows through.
    if (_flags & RF_SELECTED)
      FillRect(rc, phost ? phost->TxGetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_HIGHLIGHT));
    else if ((_flags & RF_ERASE) || _fBackOpaque)
      FillRect(rc, _crBack);
    _xCur += w;
    MoveBy(1);
  }
}

// Draws cch characters that share one format and selection state, then advances _xCur and the
// position. On FALSE neither has moved, and RenderLine stops the line there.
BOOL CRenderer::DrawTextChunk(LONG cch) {
  CTxtEdit* ped = GetPed();
  IVelmQuor* phost = ped->GetHost();
  if (!_pccs) return FALSE;
  ScratchHolder holder;
  auto* pch = static_cast<WCHAR*>(ScratchBuffer(sizeof(WCHAR) * (cch + 1), &holder));
  if (!pch) {
    ped->ReportOutOfMemory();
    return FALSE;
  }
  // Reads through a copy, so the renderer's own position stays put until the chunk is done.
  CPlainTxtPosition tp(_rpTX);
  LONG cchGot = tp.CopyText(cch, pch);
  if (cchGot < cch) cch = cchGot;
  // Characters 10 to 13 are not masked, so the trimming of the paragraph end below still
  // recognises them.
  if (_chPassword)
    for (LONG i = 0; i < cch; i++)
      if (!(pch[i] >= 10 && pch[i] <= 13)) pch[i] = _chPassword;
  LONG cchDraw = cch;
  while (cchDraw > 0 && pch[cchDraw - 1] >= 10 && pch[cchDraw - 1] <= 13) cchDraw--;
  const LONG xRightEdge = std::min(_rcView.right, _rcClip.right);
  const BOOL fSelected = (_flags & RF_SELECTED) != 0;
  LONG w = 0;
  // The last chunk takes what is left of the measured width instead of adding up characters, so it
  // ends where the measure ended: line end 200 and _xCur 150 give 50.
  if ((_flags & RF_LASTCHUNK) && _xLineWidthLimit >= 0) {
    w = std::max<LONG>(0, _xLineEnd - _xCur);
    if (fSelected && (_flags & RF_SELECTIONPASTLINE)) {
      // The highlight covers the hung spaces and the paragraph mark.
      LONG wSpace = 0;
      if (!CharWidth(' ', &wSpace)) wSpace = 0;
      // Two hung spaces and a paragraph mark with a space width of 4 add 12, plus the italic
      // overhangs.
      LONG cSpaces = _pliCur->_cchWhite + (_pliCur->_cchEOP ? 1 : 0);
      w += wSpace * cSpaces + _pccs->xItalicLeft + _pccs->xItalicRight;
    }
  } else {
    // Measuring stops at the right edge, so a long run costs no work for characters out of view.
    // The width is then partial, but it reaches the edge and ends the caller's loop.
    for (LONG i = 0; i < cchDraw && _xCur + w < xRightEdge; i++) {
      LONG wc = 0;
      if (IsHighSurrogate(pch[i]) && i + 1 < cchDraw && IsLowSurrogate(pch[i + 1])) {
        if (!_pccs->MeasurePairWidth(pch[i], pch[i + 1], &wc, MeasuringDC())) return FALSE;
        i++;
      } else if (pch[i] == 9) {
        _pPF = nullptr;
        _xLeft = StartX();
        // w is not yet part of _xCur, so it is added to give the tab its true start.
        _xWidth = _xCur + w - _xLineStart;
        wc = TabWidth();
      } else if (!CharWidth(pch[i], &wc)) {
        return FALSE;
      }
      w += wc;
    }
  }
  HDC hdc = OutDC();
  RECT band = LineBand();
  _rcChunk = Intersect(RECT{_xCur, band.top, _xCur + w, band.bottom}, band);
  UINT opts = ETO_OPAQUE | ETO_CLIPPED;
  // Without erasing or a background of its own, text is drawn over what is there; only the bitmap
  // still needs clipping to the chunk. A selected chunk is opaque in either case.
  if (!(_flags & RF_ERASE) && !_fBackOpaque) opts = _fLineOffscreen ? ETO_CLIPPED : 0;
  if (fSelected) opts |= ETO_OPAQUE | ETO_CLIPPED;
  COLORREF crBackChunk = _crBack;
  COLORREF crTextChunk = _crText;
  if (fSelected) {
    crBackChunk = phost ? phost->TxGetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_HIGHLIGHT);
    crTextChunk = phost ? phost->TxGetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // The host's opaque draw fills the chunk itself; fill it here only when nothing else will, or
  // before the embossed highlight is drawn under it.
  const BOOL fEmboss = (_flags & RF_DISABLED) && _crShadow != _crHighlight && cchDraw;
  if ((opts & ETO_OPAQUE) && (!cchDraw || !phost || fEmboss)) FillRect(_rcChunk, crBackChunk);
  SetBkColor(hdc, crBackChunk);
  SetTextColor(hdc, crTextChunk);
  // The line's runs share one baseline, and the font's offset raises its text from it. Line top
  // 100, height 20 and descent 5 give 115; an offset of 4 gives 111; a font of height 16 and
  // descent 3 then starts at 98.
  const LONG yBaseline = _yCur + _pliCur->_yHeight - _pliCur->_yDescent;
  const LONG yFontBaseline = yBaseline - _pccs->yOffsetPixels;
  const LONG yText = yFontBaseline - (_pccs->yHeight - _pccs->yDescent);
  int bkModeOld = 0;
  // The shift d is 1/96 inch and at least one pixel: 1 at 96 dpi, 3 at 300.
  if (fEmboss) {
    // Embossed: the highlight a little down and right, then the text in the shadow colour.
    LONG d = std::max(1, MulDiv(3, MeasuringDypInch() ? MeasuringDypInch() : 96, 288));
    SetTextColor(hdc, _crHighlight);
    ExtTextOutW(hdc, _xCur + d, yText + d, opts & ~ETO_OPAQUE, &_rcChunk, pch, static_cast<UINT>(cchDraw), nullptr);
    // The mode returned is not zero, so bkModeOld also tells the code below that the highlight was
    // drawn.
    bkModeOld = SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, _crShadow);
    crTextChunk = _crShadow;
  }
  if (cchDraw && phost) {
    // An opaque second draw would wipe out the highlight just drawn beneath it.
    UINT optsHost = bkModeOld ? (opts & ~ETO_OPAQUE) : opts;
    if (fSelected)
      phost->TxDrawSelectedText(FALSE, _pccs->codePage, hdc, _xCur, yText, optsHost, &_rcChunk, pch,
                                static_cast<UINT>(cchDraw), nullptr);
    else
      phost->TxDrawText(FALSE, _pccs->codePage, hdc, _xCur, yText, optsHost, &_rcChunk, pch, static_cast<UINT>(cchDraw),
                        nullptr);
  }
  LONG xDrawnRight = _xCur + w;
  if (_bUnderline && cchDraw) DrawUnderline(_xCur, xDrawnRight, yFontBaseline);
  if ((_pccs->flags & FCE_STRIKEOUT) && cchDraw) DrawStrikeout(_xCur, xDrawnRight, yFontBaseline);
  if (bkModeOld) SetBkMode(hdc, bkModeOld);
  // Back to the run's colours after a selected or embossed chunk, since the next chunk of the same
  // format does not go through SetFontAndColors.
  SetTextColor(hdc, _crText);
  SetBkColor(hdc, _crBack);
  _xCur += w;
  // Counts the undrawn paragraph end too: "abc" with CR and LF draws 3 characters and moves 5.
  MoveBy(cch);
  return TRUE;
}

// Draws li at _yCur and returns whether there is still room below it in both the clip and the
// view. li is not const, because a one-time off-screen flag is cleared here.
BOOL CRenderer::RenderLine(CLine& li, BOOL fLast) {
  CTxtEdit* ped = GetPed();
  StartLine(li);
  if (fLast) _flags |= RF_LASTLINE;
  const LONG yTop = _yCur;
  const LONG yBottom = _yCur + li._yHeight;
  RECT band = LineBand();
  const LONG cpLineEnd = _cpLineStart + li._cch;
  auto finish = [&]() {
    // Set outright, because the loop may stop early at the right edge or without a font, and the
    // next line must start at its own first character.
    SetCp(cpLineEnd);
    _yCur = yBottom;
    _yLastBottom = std::max(_yLastBottom, std::min(yBottom, _rcRender.bottom));
    return _yCur < _rcClip.bottom && _yCur < _rcView.bottom;
  };
  // A line outside the render area still moves the position and _yCur on.
  if (IsEmpty(band)) return finish();

  _fLineOffscreen = (_flags & RF_OFFSCREEN) && li._cch > 0 && (li._bFlags & LF_OFFSCREEN);
  if (_fLineOffscreen) {
    // The line goes into the bitmap with the clip's left edge and the line's top at its origin.
    SetViewportOrgEx(_off.hdc, 0, 0, nullptr);
    RECT rcErase = {0, 0, _rcClip.right - _rcClip.left, std::min<LONG>(li._yHeight, _yOffscreenHeight)};
    SetBkColor(_off.hdc, _crWindow);
    ExtTextOutW(_off.hdc, 0, 0, ETO_OPAQUE, &rcErase, nullptr, 0, nullptr);
    // With this shift the same coordinates serve the screen and the bitmap: for clip left 50 and
    // line top 300, the point (60, 310) lands at (10, 10).
    SetViewportOrgEx(_off.hdc, -_rcClip.left, -yTop, nullptr);
    SetBkMode(_off.hdc, GetBkMode(_hdcOut));
    if (li._bFlags & LF_OFFSCREENONCE) li._bFlags &= ~(LF_OFFSCREEN | LF_OFFSCREENONCE);
  }
  // A new line starts with the run's font and colours.
  _iFormat = -3;
  // With no font and no format on record, the first run has to select its font again, which
  // matters because the previous line may have been drawn on the other DC.
  if (_pccs) {
    GetFontCache().ReleaseFont(_pccs);
    _pccs = nullptr;
  }
  if (_flags & RF_ERASE) FillRect(RECT{band.left, band.top, std::max(band.left, std::min(_xLineStart, band.right)), band.bottom}, _crWindow);

  // The bullet of a first line.
  const CParaFormat* ppf = ParaFormatHere();
  if (ped->IsRich() && (li._bFlags & LF_FIRSTINPARA) && ppf && ppf->wNumbering == PFN_BULLET) {
    if (FontCacheEntry* pfb = GetBulletFont()) {
      LONG wBullet = 0;
      pfb->GetWidth(0x00B7, &wBullet, MeasuringDC());
      wBullet += pfb->xItalicLeft + pfb->xItalicRight;
      LONG dpi = _pdp->GetDxpInch() ? _pdp->GetDxpInch() : 96;
      // The bullet sits left of the text by its indent or its own width, whichever is larger: 360
      // twips at 96 dpi are 24 pixels, so a bullet 8 wide starts 24 before the text.
      LONG xBullet = _xCur - std::max(CDevDesc::TwipsToPixels(ppf->dxOffset, dpi), wBullet);
      HDC hdc = OutDC();
      SelectObject(hdc, pfb->hfont);
      LONG yText = yTop + li._yHeight - li._yDescent - pfb->yOffsetPixels - (pfb->yHeight - pfb->yDescent);
      static const WCHAR kBullet[] = {0x00B7};
      RECT rc = Intersect(RECT{xBullet, band.top, xBullet + wBullet, band.bottom}, band);
      if (ped->GetHost())
        ped->GetHost()->TxDrawText(FALSE, pfb->codePage, hdc, xBullet, yText, (_flags & RF_ERASE) ? ETO_CLIPPED | ETO_OPAQUE : 0,
                                   &rc, kBullet, 1, nullptr);
      GetFontCache().ReleaseFont(pfb);
    }
  }

  LONG cchLine = li._cch;
  // Under a password character the walk is shortened, in multi-line text by the paragraph end;
  // finish still moves to the full line end.
  if (_chPassword) {
    if (ped->IsMultiLine()) cchLine = li._cch - li._cchEOP;
    else cchLine = std::min(li._cch, ped->GetAdjustedLength() - _cpLineStart);
  }
  const LONG xRightEdge = std::min(_rcView.right, _rcClip.right);
  const BOOL fObjects = QuorTextHasObjects(ped);
  LONG cchLeft = cchLine;
  BOOL fOk = TRUE;
  // Each pass starts with the rest of the format run and shortens it at the accelerator, the
  // selection's ends, tabs and objects.
  while (cchLeft > 0 && _xCur < xRightEdge && fOk) {
    const LONG cp = GetCp();
    LONG iCF = _rpCF.FormatIndexHere();
    LONG cchChunk;
    if (_rpCF.IsValid()) {
      _rpCF.SnapForward();
      cchChunk = _rpCF.CurrentRun()->_cch - _rpCF.Offset();
      // A run with nothing left would give an empty chunk and stall the loop, so the rest of the
      // line is taken.
      if (cchChunk <= 0) cchChunk = cchLeft;
    } else {
      cchChunk = cchLeft;
    }
    cchChunk = std::min(cchChunk, cchLeft);
    if (!_pccs || iCF != _iFormat) {
      SetFontAndColors(iCF);
      if (!_pccs) break;  // no font: the line ends early
    }
    BOOL fAccel = FALSE;
    // The accelerator becomes a chunk of one character: at cp 10 with 8 characters and the
    // accelerator at 13, the first chunk is 3 long and the next is the accelerator alone.
    if (_cpAccelerator >= cp && _cpAccelerator < cp + cchChunk) {
      if (_cpAccelerator == cp) {
        cchChunk = 1;
        fAccel = TRUE;
      } else {
        cchChunk = _cpAccelerator - cp;
      }
    }
    _flags &= ~(RF_SELECTED | RF_SELECTIONPASTLINE | RF_LASTCHUNK);
    // Cuts at both ends of the selection: for a selection 5..9, ten characters from 3 become
    // chunks of 2, 4 and 4.
    if (_flags & RF_SELECTIONDRAWN) {
      if (cp < _cpSelMin) {
        if (cp + cchChunk > _cpSelMin) cchChunk = _cpSelMin - cp;
      } else if (cp < _cpSelMost) {
        _flags |= RF_SELECTED;
        if (cp + cchChunk > _cpSelMost) cchChunk = _cpSelMost - cp;
        // The highlight runs past the text when the selection goes on to the next line or takes in
        // this line's paragraph end.
        if (_cpSelMost > cpLineEnd || (_cpSelMost == cpLineEnd && li._cchEOP)) _flags |= RF_SELECTIONPASTLINE;
      }
    }
    // Objects and tabs are chunks of their own.
    CPlainTxtPosition tpScan(_rpTX);
    WCHAR chHere = tpScan.GetChar();
    if (fObjects && chHere == 0xFFFC) {
      SIZE size = {0, 0};
      BOOL fBelow = FALSE;
      // An object character without an object falls through and is drawn as text.
      if (QuorObjectExtent(ped, cp, &size, &fBelow)) {
        LONG dpi = _pdp->GetDxpInch() ? _pdp->GetDxpInch() : 96;
        // Himetric has 2540 units to the inch, so 1270 at 96 dpi is 48 pixels.
        LONG dx = MulDiv(size.cx, dpi, 2540);
        QuorObjectDrawArgs args;
        args.hdc = OutDC();
        args.x = _xCur;
        args.yTop = yTop;
        args.yBaseline = yTop + li._yHeight - li._yDescent;
        args.yBottom = yTop + li._yHeight;
        args.crBack = _crBack;
        args.fSelShown = (_flags & RF_SELECTIONDRAWN) != 0;
        args.cpSelMin = _cpSelMin;
        args.cpSelMost = _cpSelMost;
        args.fPrinting = !_pdp->IsScreenView();
        QuorDrawObject(ped, cp, args);
        _xCur += dx;
        MoveBy(1);
        cchLeft--;
        continue;
      }
    }
    if ((li._bFlags & LF_HASTAB) && chHere == 9) {
      LONG cTabs = 0;
      // Staying within the chunk keeps these tabs in one format and one selection state.
      while (cTabs < cchChunk && tpScan.GetChar() == 9) {
        cTabs++;
        tpScan.MoveBy(1);
      }
      DrawTabs(cTabs);
      cchLeft -= cTabs;
      continue;
    }
    if ((li._bFlags & LF_HASTAB) || fObjects) {
      // Text chunks stop before the next TAB or object.
      LONG n = 0;
      while (n < cchChunk) {
        WCHAR c = tpScan.GetChar();
        if (c == 9 || (fObjects && c == 0xFFFC)) break;
        n++;
        tpScan.MoveBy(1);
      }
      // When the very first character stops the scan, as an object character without an object
      // does, the chunk is left uncut so that the loop still advances.
      if (n > 0) cchChunk = n;
    }
    if (cp + cchChunk >= _cpLineStart + cchLine) _flags |= RF_LASTCHUNK;
    // The accelerator's underline lasts for one chunk; the run's own type returns afterwards.
    BYTE bUnderlineSaved = _bUnderline;
    if (fAccel) {
      _bUnderline = 1;
      _cpAccelerator = -1;  // used up
    }
    fOk = DrawTextChunk(cchChunk);
    _bUnderline = bUnderlineSaved;
    _flags &= ~RF_FIRSTCHUNK;
    cchLeft -= cchChunk;
  }
  // Fetched before _fLineOffscreen is cleared, so for an off-screen line it is the bitmap's DC
  // that the copy reads from.
  HDC hdcOut = OutDC();
  if ((_flags & RF_ERASE) && _xCur < band.right)
    FillRect(RECT{std::max(_xCur, band.left), band.top, band.right, band.bottom}, _crWindow);
  if (_fLineOffscreen) {
    // One copy to the screen; below the bitmap's height the line area is erased.
    LONG yCopyBottom = std::min<LONG>(band.bottom, yTop + _yOffscreenHeight);
    if (yCopyBottom > band.top)
      BitBlt(_hdcOut, band.left, band.top, band.right - band.left, yCopyBottom - band.top, hdcOut,
             band.left, band.top, SRCCOPY);
    // Cleared before the fill below, which has to reach the screen and not the bitmap.
    _fLineOffscreen = FALSE;
    if (yCopyBottom < band.bottom && (_flags & RF_ERASE))
      FillRect(RECT{band.left, yCopyBottom, band.right, band.bottom}, _crWindow);
    if (_pccs) SelectObject(_hdcOut, _pccs->hfont);
  }
  _flags &= ~(RF_SELECTED | RF_SELECTIONPASTLINE | RF_LASTCHUNK | RF_LASTLINE);
  return finish();
}

// To be called after the last line. It does nothing for transparent views and printer pages, which
// do not set RF_ERASE.
void CRenderer::EndRender() {
  if (!(_flags & RF_ERASE) || IsEmpty(_rcClip)) return;
  _fLineOffscreen = FALSE;
  // Below the last line, inside the view.
  if (!IsEmpty(_rcRender) && _yLastBottom < _rcRender.bottom)
    FillRect(RECT{_rcRender.left, std::max(_yLastBottom, _rcRender.top), _rcRender.right, _rcRender.bottom}, _crWindow);
  // What the clip holds outside the view: above, below, left and right of it.
  RECT rc = _rcClip;
  // The strips above and below span the whole clip width, and those at the sides just the rows
  // between. With clip 0..100 and view 10..90 both ways, the sides cover rows 10..90, so no corner
  // is filled twice.
  if (rc.top < _rcView.top) {
    // The inner limit matters when the clip lies wholly above the view: the fill then ends at the
    // clip's bottom.
    FillRect(RECT{rc.left, rc.top, rc.right, std::min(_rcView.top, rc.bottom)}, _crWindow);
    _flags |= RF_ERASEDABOVE;
  }
  if (rc.bottom > _rcView.bottom) {
    FillRect(RECT{rc.left, std::max(_rcView.bottom, rc.top), rc.right, rc.bottom}, _crWindow);
    _flags |= RF_ERASEDBELOW;
  }
  LONG top = std::max(rc.top, _rcView.top), bottom = std::min(rc.bottom, _rcView.bottom);
  if (bottom > top) {
    if (rc.left < _rcView.left) {
      FillRect(RECT{rc.left, top, std::min(_rcView.left, rc.right), bottom}, _crWindow);
      _flags |= RF_ERASEDLEFT;
    }
    if (rc.right > _rcView.right) {
      FillRect(RECT{std::max(_rcView.right, rc.left), top, rc.right, bottom}, _crWindow);
      _flags |= RF_ERASEDRIGHT;
    }
  }
}
