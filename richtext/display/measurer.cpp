/*
 * Measures text into lines: adds up character widths from the current position, finds where the
 * line ends, and derives its height, indent and alignment. MeasureRun does the walk and leaves its
 * result in the CLine part of the object, while the text position moves along with it. MeasureLine
 * wraps it, running a second pass when the breaks come from another device or the first pass could
 * not back out of an overflow. WidthUpTo and HitTestInLine reuse the walk for caret and mouse. A
 * line must begin with NewLine or ResumeLine, because MeasureRun continues from whatever `_cch`
 * and `_xWidth` hold.
 */
#include "richtext/display/measurer.h"

#include <algorithm>
#include <cstring>

#include "richtext/display/object_seam.h"

namespace {

constexpr WCHAR kBulletChar = 0x00B7;
constexpr LONG kNoWrapWidth = 0x5FFF;

BOOL IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
BOOL IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }
// Just space and TAB count as white here; this decides what may hang at a line's end outside its
// width.
BOOL IsWhite(WCHAR ch) { return ch == ' ' || ch == 9; }

// (v × dpi + 720) / 1440 without the clamp, for spacings that may be negative.
LONG TwipsSigned(LONG v, LONG dpi) { return static_cast<LONG>((static_cast<long long>(v) * dpi + 720) / 1440); }

}  // namespace

// Measuring starts on the view's own device. In password mode '*' remains the mask when the host
// does not supply a character.
CMeasurer::CMeasurer(CDisplay* pdp) : CRchTxtPtr(pdp->GetPed(), 0), _pdp(pdp), _pdd(pdp) {
  CTxtEdit* ped = GetPed();
  if ((ped->_state & TES_USEPASSWORD) && ped->GetHost()) {
    _chPassword = '*';
    WCHAR ch = '*';
    if (SUCCEEDED(ped->GetHost()->TxGetPasswordChar(&ch))) _chPassword = ch;
  }
}

CMeasurer::CMeasurer(const CRchTxtPtr& rtp, CDisplay* pdp) : CMeasurer(pdp) { CRchTxtPtr::operator=(rtp); }

CMeasurer::~CMeasurer() {
  ReleaseFont();
  ReleaseDCs();
}

// The format index -3 means that no font is held; MeasureRun reads it to tell a first font from a
// change of font.
void CMeasurer::ReleaseFont() {
  if (_pccs) GetFontCache().ReleaseFont(_pccs);
  _pccs = nullptr;
  _iFormat = -3;
}

// Each DC goes back the way it came: the measuring DC to the device that gave it, with its
// recorded owner, and the render DC to the host if the host owns it. Otherwise the render handle
// is merely forgotten.
void CMeasurer::ReleaseDCs() {
  if (_hdcMeasure) _pdd->ReleaseMeasuringDC(_hdcMeasure, _measureOwner);
  _hdcMeasure = nullptr;
  if (_hdcRender && _renderOwner == MDC_HOST && GetPed()->GetHost()) GetPed()->GetHost()->TxReleaseDC(_hdcRender);
  _hdcRender = nullptr;
}

CPlainTxtPosition CMeasurer::TextAt(LONG cp) const {
  // From the measurer's own position: near it, a relative move is much cheaper than binding a
  // new position from the text's start.
  CPlainTxtPosition tp(_rpTX);
  tp.SetCp(cp);
  return tp;
}

void CMeasurer::MoveToPositionOf(const CRchTxtPtr& rtp) { CRchTxtPtr::operator=(rtp); }

void CMeasurer::SetMeasureDevice(CDevDesc* pdd) {
  if (!pdd) pdd = _pdp;
  if (pdd == _pdd) return;
  // The font was chosen for the old device's DC, so it cannot be kept. The DC must be returned
  // before `_pdd` changes, or it would go back to the wrong device.
  ReleaseFont();
  if (_hdcMeasure) _pdd->ReleaseMeasuringDC(_hdcMeasure, _measureOwner);
  _hdcMeasure = nullptr;
  _pdd = pdd;
}

HDC CMeasurer::MeasuringDC() {
  if (!_hdcMeasure) {
    _hdcMeasure = _pdd->GetMeasuringDC(&_dypInch, &_measureOwner);
    if (_hdcMeasure && _dypInch <= 0) _dypInch = GetDeviceCaps(_hdcMeasure, LOGPIXELSY);
  }
  return _hdcMeasure;
}

BOOL CMeasurer::SetFontForFormat(LONG iCF) {
  const CCharFormat* pcf = GetPed()->GetCharFormat(iCF);
  // Fetched before the font because MeasuringDC also fills `_dypInch`, which GetFont needs. If
  // GetFont fails, no font is held and the format index stays -3, so the next walk tries again.
  HDC hdc = MeasuringDC();
  if (!pcf || !hdc) return FALSE;
  ReleaseFont();
  _pccs = GetFontCache().GetFont(pcf, hdc, _pdp->ZoomNumerator(), _pdp->ZoomDenominator(), _dypInch);
  if (!_pccs) return FALSE;
  _iFormat = iCF;
  return TRUE;
}

BOOL CMeasurer::CharWidth(WCHAR ch, LONG* pw) {
  if (!_pccs) return FALSE;
  return _pccs->GetWidth(ch, pw, MeasuringDC());
}

// Cached until NewLine clears it or MeasureRun looks it up again; after a move to another
// paragraph the old format would otherwise still be answered.
const CParaFormat* CMeasurer::ParaFormat() {
  if (!_pPF) _pPF = ParaFormatHere();
  return _pPF;
}

// Clears the line and the walk's bookkeeping, but not the text position or the font. The flag is
// set after Init, which would wipe it.
void CMeasurer::NewLine(BOOL fFirstInPara) {
  CLine::Init();
  if (fFirstInPara) _bFlags = LF_FIRSTINPARA;
  _cchLastNonWhite = 0;
  _xLastNonWhite = 0;
  _fHeightChanged = FALSE;
  _cRing = 0;
  _iRingNext = 0;
  _yBulletHeight = 0;
  _pPF = nullptr;
}

void CMeasurer::NewLine(const CLine& li) {
  NewLine(FALSE);
  static_cast<CLine&>(*this) = li;
}

// Continues a line from its last non-white character, with the position at the line's start on
// entry. With 12 characters, 1 white and 1 for the paragraph end, 10 are kept and the walk goes on
// from there. The ring is empty afterwards, so a break that falls inside the kept text makes
// MeasureRun ask for a second pass.
BOOL CMeasurer::ResumeLine(const CLine& li, BOOL fFirstInPara) {
  const LONG cchKeep = li._cch - li._cchWhite - li._cchEOP;
  if (cchKeep <= 0) return FALSE;
  NewLine(fFirstInPara);
  BYTE keep = li._bFlags & (LF_HASTAB | LF_HASOBJECT | LF_OFFSCREEN);
  if (li._bFlags & LF_OFFSCREENONCE) keep &= ~LF_OFFSCREEN;
  _bFlags |= keep;
  _cch = cchKeep;
  _xWidth = li._xWidth;
  _yHeight = li._yHeight;
  _yDescent = li._yDescent;
  _xLineOverhang = li._xLineOverhang;
  _cchLastNonWhite = cchKeep;
  _xLastNonWhite = li._xWidth;
  MoveBy(cchKeep);
  // The font of what follows, so that going on in the same format is no change of font.
  if (_rpCF.FormatIndexHere() != _iFormat || !_pccs) SetFontForFormat(_rpCF.FormatIndexHere());
  return TRUE;
}

// ---- geometry of the paragraph

LONG CMeasurer::StartX() {
  const CParaFormat* ppf = ParaFormat();
  if (!ppf) return 0;
  LONG dpi = _pdd->GetDxpInch() ? _pdd->GetDxpInch() : 96;
  LONG v = ppf->dxStartIndent;
  BOOL fFirst = (_bFlags & LF_FIRSTINPARA) != 0;
  // `dxOffset` is the extra indent of the lines after the first. A bulleted first line is moved by
  // at least the bullet's width instead, so that its text clears the bullet.
  if (GetPed()->IsRich() && !fFirst) v += ppf->dxOffset;
  if (fFirst && GetPed()->IsRich() && ppf->wNumbering == PFN_BULLET) {
    LONG dxBullet = BulletWidth();
    // Pixels to twips, rounded: 10 pixels at 96 dpi give (28800 + 96) / 192 = 150.
    LONG twBullet = (dxBullet * 2880 + dpi) / (2 * dpi);
    v += std::max(ppf->dxOffset, twBullet);
  }
  return CDevDesc::TwipsToPixels(v, dpi);
}

LONG CMeasurer::AvailableWidth() {
  if (!_pdp->IsWordWrapOn()) return kNoWrapWidth;
  LONG w = _pdp->GetWrapWidth();
  LONG dpiView = _pdp->GetDxpInch();
  LONG dpi = _pdd->GetDxpInch();
  // The wrap width is in view pixels and must be brought to the measuring device: 600 at 96 dpi
  // become 1875 at 300 dpi. The indents taken off below are already in that device's pixels.
  if (dpiView && dpi && dpiView != dpi) w = MulDiv(w, dpi, dpiView);
  if (!dpi) dpi = 96;
  const CParaFormat* ppf = ParaFormat();
  if (ppf) w -= CDevDesc::TwipsToPixels(ppf->dxRightIndent, dpi);
  w -= StartX();
  if (_pdp->IsScreenView()) w -= 1;  // room for the caret
  return std::max<LONG>(0, w);
}

LONG CMeasurer::TabWidth() {
  const CParaFormat* ppf = ParaFormat();
  LONG dpi = _pdd->GetDxpInch() ? _pdd->GetDxpInch() : 96;
  // Tab stops count from the view's left edge, so the indent is included. The caller must have
  // stored the width so far in `_xWidth`.
  LONG x = _xLeft + _xWidth;
  LONG h = ppf ? CDevDesc::TwipsToPixels(ppf->dxStartIndent + ppf->dxOffset, dpi) : 0;
  LONG xWrap = _pdp->GetWrapWidth();
  LONG cand = -1;
  if (ppf) {
    for (LONG i = 0; i < ppf->cTabCount && i < MAX_TAB_STOPS; i++) {
      LONG twips = ppf->rgxTabs[i] & 0xFFFFFF;
      // The default-tab marker stands for the document's default tab stop when one is set.
      if (static_cast<DWORD>(ppf->rgxTabs[i]) >= 0xFF000000u && GetPed()->GetDefaultTab()) twips = GetPed()->GetDefaultTab();
      LONG pos = CDevDesc::TwipsToPixels(twips, dpi);
      if (_pdp->IsWordWrapOn() && pos > xWrap) break;
      // Stops at or before the current x are passed over, so a TAB always advances to a later
      // stop.
      if (pos > x) {
        cand = pos;
        break;
      }
    }
  }
  // A stop lying before the hanging indent wins over it; otherwise the indent is the next stop for
  // as long as x is left of it.
  if (ppf && ppf->dxOffset > 0 && cand >= 0 && cand < h) return cand - x;
  if (x < h) return h - x;  // the hanging indent acts as a tab stop
  if (cand >= 0) return cand - x;
  // The document's default tab stop, else the paragraph's first stop, else 720 twips.
  LONG interval = GetPed()->GetDefaultTab();
  if (!interval) interval = ppf && ppf->cTabCount > 0 ? ppf->rgxTabs[0] & 0xFFFFFF : 720;
  LONG ipx = CDevDesc::TwipsToPixels(interval, dpi);
  if (ipx <= 0) ipx = 1;
  // With 720 twips at 96 dpi the interval is 48 pixels: from x = 50 the TAB is 48 - 2 = 46 wide
  // and ends at 96. Exactly on a stop it takes a whole interval, never 0.
  return ipx - x % ipx;
}

LONG CMeasurer::AlignmentOffset() {
  const CParaFormat* ppf = ParaFormat();
  if (!ppf) return 0;
  if (ppf->wAlignment != PFA_RIGHT && ppf->wAlignment != PFA_CENTER) return 0;
  LONG dpi = _pdd->GetDxpInch() ? _pdd->GetDxpInch() : 96;
  LONG xWrap = _pdp->GetWrapWidth();
  LONG dpiView = _pdp->GetDxpInch();
  if (dpiView && dpiView != dpi) xWrap = MulDiv(xWrap, dpi, dpiView);
  // Uses the final width, so it is called after the walk. With a wrap width of 600, a left indent
  // of 20, a width of 400 and nothing else, 180 are free: right alignment moves the line by 180,
  // centring by 90.
  LONG space = xWrap - (_xWidth + _xLineOverhang + _xLeft + CDevDesc::TwipsToPixels(ppf->dxRightIndent, dpi));
  if (space < 0) space = 0;
  return ppf->wAlignment == PFA_RIGHT ? space : space / 2;
}

// ---- bullets

FontCacheEntry* CMeasurer::GetBulletFont() {
  // Answers a font reference that the caller must release, or null when there is no bullet to
  // draw. The line's start is found by going back `_cch` characters, so it also works in the
  // middle of a line.
  CTxtEdit* ped = GetPed();
  CPlainTxtPosition tp(_rpTX);
  tp.MoveBy(-_cch);
  if (tp.GetPrevChar() == 11) return nullptr;  // the line continues its paragraph
  // The paragraph's first character gives height, effects and colour.
  CPlainTxtPosition tpPara(tp);
  tpPara.FindParagraphBoundary(-tpPara.GetCp());
  CRchTxtPtr rtp(ped, tpPara.GetCp());
  const CCharFormat* pcfFirst = rtp.CharFormatHere();
  if (!pcfFirst) return nullptr;
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  cf.dwMask = CFM_ALL2;
  cf.dwEffects = pcfFirst->dwEffects;
  cf.yHeight = pcfFirst->yHeight;
  cf.crTextColor = pcfFirst->crTextColor;
  cf.bCharSet = SYMBOL_CHARSET;
  static const WCHAR kSymbol[] = u"Symbol";
  std::memcpy(cf.szFaceName, kSymbol, sizeof(kSymbol));
  cf.bUnderlineType = pcfFirst->bUnderlineType;
  // Computed last, when the fields that describe the font have been filled.
  cf.bHash = HashCharFormat(&cf);
  HDC hdc = MeasuringDC();
  if (!hdc) return nullptr;
  return GetFontCache().GetFont(&cf, hdc, _pdp->ZoomNumerator(), _pdp->ZoomDenominator(), _dypInch);
}

LONG CMeasurer::BulletWidth() {
  FontCacheEntry* pfce = GetBulletFont();
  if (!pfce) return 0;
  LONG w = 0;
  if (!pfce->GetWidth(kBulletChar, &w, MeasuringDC())) w = 0;
  w += pfce->xItalicLeft + pfce->xItalicRight;
  GetFontCache().ReleaseFont(pfce);
  return w;
}

// ---- heights and spacing

void CMeasurer::ApplyFontHeight(FontCacheEntry* pccs) {
  LONG ascent = pccs->yHeight - pccs->yDescent;
  LONG descent = pccs->yDescent;
  // A raised font needs more room above the baseline and a lowered one more below it; subtracting
  // the negative offset enlarges the descent.
  if (pccs->yOffsetPixels > 0) ascent += pccs->yOffsetPixels;
  else if (pccs->yOffsetPixels < 0) descent -= pccs->yOffsetPixels;
  LONG oldAscent = _yHeight - _yDescent;
  // Ascent and descent are maximised separately so that mixed fonts share a baseline. A line of 16
  // with descent 4 meeting a font of 20 with descent 3 becomes max(12, 17) + 4 = 21, not 20.
  LONG newAscent = std::max(oldAscent, ascent);
  LONG newDescent = std::max<LONG>(_yDescent, descent);
  // Noted because the taller font may belong to characters that an overflow moves to the next
  // line; the height then has to be measured again.
  if (_yHeight > 0 && (newAscent != oldAscent || newDescent != _yDescent)) _fHeightChanged = TRUE;
  _yHeight = static_cast<SHORT>(newAscent + newDescent);
  _yDescent = static_cast<SHORT>(newDescent);
}

void CMeasurer::ApplySpacing() {
  if (!GetPed()->IsRich()) return;
  const CParaFormat* ppf = ParaFormat();
  if (!ppf) return;
  LONG dpi = _dypInch ? _dypInch : 96;
  LONG h = _yHeight;
  LONG d = TwipsSigned(ppf->dyLineSpacing, dpi);
  LONG extra = 0;
  // A negative spacing is an exact line height and overrides the rule. In rule 5 the spacing
  // counts in twentieths of a line: a height of 20 with spacing 30 gets 20 * 30 / 20 - 20 = 10
  // extra.
  if (d < 0) {
    h = -d;
  } else {
    switch (ppf->bLineSpacingRule) {
      case 1: extra = h / 2; break;
      case 2: extra = h; break;
      case 3: if (h < d) h = d; break;
      case 4: h = d; break;
      case 5: extra = h * ppf->dyLineSpacing / 20 - h; break;
      default: break;
    }
  }
  LONG b = (_bFlags & LF_FIRSTINPARA) ? TwipsSigned(ppf->dySpaceBefore, dpi) : 0;
  if (_cchEOP) extra += TwipsSigned(ppf->dySpaceAfter, dpi);
  // Space before the paragraph goes above the text and so into the height alone. The other extras
  // also enlarge the descent, which keeps the baseline up and puts the gap below the text.
  _yHeight = static_cast<SHORT>(h + extra + b);
  _yDescent = static_cast<SHORT>(_yDescent + extra);
}

BOOL CMeasurer::ObjectSizeAt(LONG cp, LONG* pdx, LONG* pdy, BOOL* pfBelowBaseline) {
  // Extents come in hundredths of a millimetre, 2540 to the inch, so an object 2540 wide takes 96
  // pixels at 96 dpi. On FALSE the two sizes are not written.
  SIZE sizeHimetric = {0, 0};
  if (!QuorObjectExtent(GetPed(), cp, &sizeHimetric, pfBelowBaseline)) return FALSE;
  LONG dxpInch = _pdd->GetDxpInch() ? _pdd->GetDxpInch() : 96;
  *pdx = MulDiv(sizeHimetric.cx, dxpInch, 2540);
  *pdy = MulDiv(sizeHimetric.cy, _dypInch ? _dypInch : 96, 2540);
  return TRUE;
}

// ---- the walk

LONG CMeasurer::MeasureRun(LONG xWidth, LONG cchMax, UINT mode) {
  // Takes one character-format run at a time, adding widths to x until a paragraph end, an
  // overflow or `cchMax` stops it. MRUN_REMEASURE means that the character counts are settled but
  // the width and height are not.
  CTxtEdit* ped = GetPed();
  if (!MeasuringDC()) return MRUN_FAILED;
  SyncRunPositions();
  _pPF = ParaFormatHere();
  if (!_pPF) return MRUN_FAILED;
  const BOOL fRich = ped->IsRich();
  if (mode & MODE_FIRSTLINE) {
    _bFlags |= LF_FIRSTINPARA;
    if (fRich && _pPF->wNumbering == PFN_BULLET) {
      if (FontCacheEntry* pfb = GetBulletFont()) {
        _yBulletHeight = pfb->yHeight;
        GetFontCache().ReleaseFont(pfb);
      }
    }
  }
  // The kept height already includes the paragraph's spacing, and ApplySpacing at the end would
  // add it a second time.
  if (_cch > 0 && fRich && (_pPF->bLineSpacingRule || _pPF->dySpaceBefore || _pPF->dySpaceAfter)) {
    // A partly kept line in a spaced paragraph is measured again from its start.
    MoveBy(-_cch);
    BYTE flags = _bFlags;
    NewLine(FALSE);
    _bFlags = flags;
    _pPF = ParaFormatHere();
  }
  _xLeft = StartX();
  const BOOL fWidthGiven = xWidth >= 0;
  if (!fWidthGiven) xWidth = AvailableWidth();
  const LONG cpLineStart = GetCp() - _cch;
  const LONG cchText = GetTextLength();
  LONG cchLeft = cchText - GetCp();
  // A negative `cchMax` means up to the end of the text.
  if (cchMax < 0 || cchMax > cchLeft) cchMax = cchLeft;
  LONG x = _xWidth;
  LONG cchDone = 0;
  BOOL fEnded = FALSE;  // an explicit end (a paragraph end) or an overflow ended the walk

  while (cchDone < cchMax && !fEnded) {
    // The chunk: the characters of one character-format run.
    LONG iCF = _rpCF.FormatIndexHere();
    LONG cchChunk;
    if (_rpCF.IsValid()) {
      _rpCF.SnapForward();
      cchChunk = _rpCF.CurrentRun()->_cch - _rpCF.Offset();
      if (cchChunk <= 0) cchChunk = cchMax - cchDone;
    } else {
      cchChunk = cchText - GetCp();
    }
    cchChunk = std::min(cchChunk, cchMax - cchDone);
    if (!_pccs || iCF != _iFormat) {
      // Read before SetFontForFormat, which resets the index. A font change with characters
      // already on the line marks it for off-screen rendering.
      BOOL fHadFont = _iFormat != -3;
      if (!SetFontForFormat(iCF)) return MRUN_FAILED;
      if (_cch > 0 && fHadFont) _bFlags |= LF_OFFSCREEN;
    }
    if (_pccs->underlineKind == 4) _bFlags |= LF_OFFSCREEN;
    _xLineOverhang = _pccs->xItalicLeft;
    // Room is left for the italic extent, and one more pixel when the caller gave the width: 100
    // with an italic extent of 2 gives a limit of 97. Hit tests need the exact point, hence
    // MODE_EXACTWIDTH.
    LONG limit = (mode & MODE_EXACTWIDTH) ? xWidth : xWidth - _pccs->xItalicLeft - (fWidthGiven ? 1 : 0);
    WCHAR chFirst = GetChar();
    // A paragraph end in a larger font does not make a line with text taller; on a line without
    // text it still gives the height.
    if (!((chFirst == 13 || chFirst == 10) && _cchLastNonWhite > 0)) ApplyFontHeight(_pccs);

    // Walk the chunk's characters through the contiguous stretches of the store.
    CPlainTxtPosition tp(_rpTX);
    LONG k = 0;  // units of the chunk consumed (taken)
    while (k < cchChunk && !fEnded) {
      LONG cchContig = 0;
      const WCHAR* pch = tp.ContiguousForward(&cchContig);
      if (!pch || cchContig <= 0) break;
      cchContig = std::min(cchContig, cchChunk - k);
      LONG j = 0;
      while (j < cchContig) {
        WCHAR ch = pch[j];
        // The measurer's own position stays at the chunk's start during the walk: k counts the
        // units of earlier stretches and j those in this one.
        const LONG cpHere = GetCp() + k + j;
        LONG units = 1;
        LONG w = 0;
        BOOL fObject = FALSE;
        WCHAR chLow = 0;
        if (IsHighSurrogate(ch)) {
          if (j + 1 < cchContig) {
            chLow = pch[j + 1];
          } else {
            // The low half may lie in the next stretch of the store, so it is read through a copy
            // of the position.
            CPlainTxtPosition t(tp);
            t.MoveBy(j + 1);
            chLow = t.GetChar();
          }
        }
        if (ch >= 10 && ch <= 13) {
          // The line ends here: the paragraph end is passed over as one unit.
          CPlainTxtPosition tpEOP(tp);
          tpEOP.MoveBy(j);
          LONG cchEOP = tpEOP.AdvanceOverParagraphMark();
          if (cchEOP <= 0) cchEOP = 1;
          // When wrapping, white space before the paragraph end hangs outside the width; without
          // wrapping it remains part of it.
          if (mode & MODE_WORDWRAP) {
            _cchWhite = static_cast<WORD>(_cch - _cchLastNonWhite);
            x = _xLastNonWhite;
          }
          _cch += cchEOP;
          _cchEOP = static_cast<BYTE>(cchEOP);
          k += j;
          MoveBy(k + cchEOP);
          k = 0;
          cchDone += cchEOP;
          fEnded = TRUE;
          break;
        }
        if (ch == 0xFFFC) {
          LONG dx = 0, dy = 0;
          BOOL fBelow = FALSE;
          // Where no object answers, the character is measured like ordinary text.
          if (ObjectSizeAt(cpHere, &dx, &dy, &fBelow)) {
            fObject = TRUE;
            _bFlags |= LF_HASOBJECT;
            w = dx;
            // An object on the baseline has the line's descent below it: 40 high over a descent of
            // 4 needs 44. It raises the line only if it stays on it.
            LONG yObj = dy + (fBelow ? 0 : _yDescent);
            if (x + w <= limit || _cch == 0) {
              if (yObj > _yHeight) _yHeight = static_cast<SHORT>(yObj);
            }
          }
        }
        if (!fObject) {
          if (ch == 9) {
            _bFlags |= LF_HASTAB;
            // TabWidth reads `_xWidth`, which is otherwise not updated until the walk ends.
            _xWidth = x;
            w = TabWidth();
          } else if (IsHighSurrogate(ch) && k + j + 1 < cchChunk && IsLowSurrogate(chLow)) {
            // A surrogate pair is one character: the high unit carries its advance.
            units = 2;
            if (_chPassword) {
              if (!CharWidth(_chPassword, &w)) return MRUN_FAILED;
            } else if (!_pccs->MeasurePairWidth(ch, chLow, &w, MeasuringDC())) {
              return MRUN_FAILED;
            }
          } else {
            if (!CharWidth(_chPassword ? _chPassword : ch, &w)) return MRUN_FAILED;
          }
        }
        // Into the ring: width, italic extent, and the line's height after it.
        for (LONG u = 0; u < units; u++) {
          // One entry per text unit, with width 0 for the low half of a pair, so that going back
          // by a number of units is going back by as many entries. The overflowing character is
          // entered as well.
          RingEntry& re = _ring[_iRingNext];
          re.xWidth = u == 0 ? w : 0;
          re.xItalic = _pccs->xItalicLeft;
          re.yHeight = _yHeight;
          re.yDescent = _yDescent;
          re.ch = u == 0 ? ch : 0;
          _iRingNext = (_iRingNext + 1) % kRing;
          if (_cRing < kRing) _cRing++;
        }
        BOOL fFits = x + w <= limit;
        if ((mode & MODE_HITTEST) && !fFits) {
          // The point lies in this character: taken when it is at or past its middle.
          if ((limit - x) * 2 >= w) {
            _cch += units;
            x += w;
            k += j + units;
          } else {
            k += j;
          }
          MoveBy(k);
          k = 0;
          fEnded = TRUE;
          break;
        }
        // The first character is taken even when it is too wide, so a line is never empty and the
        // caller always moves forward.
        if (fFits || _cch == 0) {
          _cch += units;
          x += w;
          if (!IsWhite(ch)) {
            _cchLastNonWhite = _cch;
            _xLastNonWhite = x;
          }
          j += units;
          continue;
        }
        // Overflow.
        k += j;
        MoveBy(k);  // the position is at the overflowing character
        k = 0;
        fEnded = TRUE;
        if (!(mode & MODE_WORDWRAP)) break;
        if (ch == 9) {
          // A TAB that does not fit goes to the next line.
          _cchWhite = static_cast<WORD>(_cch - _cchLastNonWhite);
          x = _xLastNonWhite;
          break;
        }
        const LONG cpOverflow = GetCp();
        LONG cpBreak = cpOverflow;
        {
          CPlainTxtPosition tpBreak = TextAt(cpOverflow + units);
          // Searched from behind the overflowing character so that a break directly before it is
          // found too; the minimum below keeps the break from passing it.
          tpBreak.FindWordBreak(WB_LEFTBREAK, cpOverflow + units - cpLineStart);
          cpBreak = std::min(tpBreak.GetCp(), cpOverflow);
        }
        if (cpBreak > cpLineStart) {
          CPlainTxtPosition tpPrev = TextAt(cpBreak);
          // A TAB right before the break goes to the next line with the word, unless it is the
          // line's first character.
          if (cpBreak - 1 > cpLineStart && tpPrev.GetPrevChar() == 9) cpBreak--;
        } else if (fObject) {
          cpBreak = cpOverflow;
        } else {
          CPlainTxtPosition tpStart = TextAt(cpLineStart);
          // There is no break in the whole line, so the word is cut at the overflow. A line that
          // begins with a space breaks after that space: starting at 100 with the overflow at 130,
          // the break is 101 instead of 130.
          cpBreak = tpStart.GetChar() == ' ' ? cpLineStart + 1 : cpOverflow;
          if (cpBreak > cpOverflow) cpBreak = cpOverflow;
        }
        // Never between the two halves of a surrogate pair.
        if (cpBreak > cpLineStart) {
          CPlainTxtPosition tpPair = TextAt(cpBreak);
          if (IsLowSurrogate(tpPair.GetChar()) && IsHighSurrogate(tpPair.GetPrevChar())) cpBreak--;
          // The line must keep something; the overflow position is a sound fallback, since pairs
          // are taken whole.
          if (cpBreak <= cpLineStart) cpBreak = cpOverflow;
        }
        const LONG cchCut = cpOverflow - cpBreak;
        // White space just before the break is not in the width.
        LONG cWhiteBefore = 0;
        {
          CPlainTxtPosition tpw = TextAt(cpBreak);
          while (tpw.GetCp() > cpLineStart && IsWhite(tpw.GetPrevChar())) {
            tpw.MoveBy(-1);
            cWhiteBefore++;
          }
        }
        if (cchCut > 0) {
          // Backing out needs every cut unit and the overflowing character in the ring, and a
          // height that did not change on the way.
          if (_fHeightChanged || cchCut + units > _cRing) {
            x = -1;  // measured again from its start (MeasureLine's second pass)
          } else {
            // Back out through the ring: the overflowing character, then the cut ones.
            LONG i = (_iRingNext - units + kRing) % kRing;
            // Only the cut units are subtracted, because the overflowing character was never added
            // to x. From x = 200, cutting 4 units of width 7 leaves 172.
            for (LONG c = 0; c < cchCut; c++) {
              i = (i - 1 + kRing) % kRing;
              x -= _ring[i].xWidth;
            }
            // The line's height and italic extent are those after the last kept character.
            LONG iKept = (i - 1 + kRing) % kRing;
            // Entries left for kept text: 10 in the ring, less 4 cut and 1 overflowing, leaves 5.
            // If more white space than that precedes the break, its width is unknown and the line
            // is measured again.
            LONG avail = _cRing - cchCut - units;
            if (avail > 0) {
              _yHeight = _ring[iKept].yHeight;
              _yDescent = _ring[iKept].yDescent;
              _xLineOverhang = _ring[iKept].xItalic;
            }
            if (cWhiteBefore) {
              if (cWhiteBefore > avail) {
                x = -1;
              } else {
                LONG xNW = x;
                for (LONG c = 0; c < cWhiteBefore; c++) {
                  xNW -= _ring[iKept].xWidth;
                  iKept = (iKept - 1 + kRing) % kRing;
                }
                _xLastNonWhite = xNW;
              }
            } else {
              _xLastNonWhite = x;
            }
          }
          MoveBy(-cchCut);
          _cch -= cchCut;
          _cchLastNonWhite = _cch - cWhiteBefore;
        } else if (_fHeightChanged) {
          // Nothing is cut, but the overflowing character's own font may have raised the height.
          x = -1;
        }
        // White space after the break hangs on the line, with a paragraph end right after it.
        if (GetCp() < cchText) {
          CPlainTxtPosition tpw(_rpTX);
          LONG cWhite = 0;
          while (tpw.GetCp() < cchText && tpw.FindWordBreak(WB_ISDELIMITER)) {
            tpw.MoveBy(1);
            cWhite++;
          }
          LONG cchEOP = 0;
          WCHAR chNext = tpw.GetChar();
          if (tpw.GetCp() < cchText && chNext >= 10 && chNext <= 13) cchEOP = tpw.AdvanceOverParagraphMark();
          _cch += cWhite + cchEOP;
          _cchEOP = static_cast<BYTE>(cchEOP);
          MoveBy(cWhite + cchEOP);
        }
        // With 14 characters, 1 for the paragraph end and the last non-white one at 11, 2 hang.
        _cchWhite = static_cast<WORD>(std::max<LONG>(0, _cch - _cchEOP - _cchLastNonWhite));
        if (x == -1) {
          _xWidth = -1;
          return MRUN_REMEASURE;
        }
        x = _xLastNonWhite;
        break;
      }
      if (fEnded) break;
      k += j;
      tp.MoveBy(j);
    }
    if (!fEnded) {
      // Moved once per chunk; the paths that end the walk have already moved the position and set
      // k to 0.
      MoveBy(k);
      cchDone += k;
      if (k == 0) break;  // nothing readable: the end of the store
    }
  }
  if (!fEnded && (mode & MODE_WORDWRAP)) {
    _cchWhite = static_cast<WORD>(_cch - _cchLastNonWhite);
    x = _xLastNonWhite;
  }
  _xWidth = x;
  if (_yHeight <= 0) {
    // An empty line takes the height of the default font.
    FontCacheEntry* pold = _pccs;
    LONG iOld = _iFormat;
    _pccs = nullptr;
    if (FontCacheEntry* pdef = GetFontCache().GetFont(ped->GetCharFormat(-1), MeasuringDC(), _pdp->ZoomNumerator(),
                                                      _pdp->ZoomDenominator(), _dypInch)) {
      _yHeight = pdef->yHeight;
      _yDescent = pdef->yDescent;
      GetFontCache().ReleaseFont(pdef);
    }
    _pccs = pold;
    _iFormat = iOld;
  }
  if (_yHeight < _yBulletHeight) _yHeight = _yBulletHeight;
  // Comes last because the spacing rules work on the finished height. The return for a second pass
  // skips it, and that pass applies it.
  ApplySpacing();
  return MRUN_OK;
}

BOOL CMeasurer::MeasureLine(CLine* pliOut, LONG xWidth, LONG cchMax, UINT mode) {
  // A resumed line already has characters, so its start lies `_cch` before the position.
  const LONG cpStart = GetCp() - _cch;
  CDevDesc* pddTarget = nullptr;
  if ((mode & MODE_WORDWRAP) && _pdp->IsWordWrapOn()) {
    pddTarget = _pdp->DrawTargetDevice();
    if (!pddTarget) pddTarget = _pdp->WrapDevice();
  }
  if (pddTarget) SetMeasureDevice(pddTarget);
  LONG r = MeasureRun(xWidth, cchMax, mode);
  if (r == MRUN_FAILED) {
    SetMeasureDevice(_pdp);
    return FALSE;
  }
  // One pass is enough when the breaks were found on the view's own device and nothing had to be
  // backed out.
  if (!pddTarget && r != MRUN_REMEASURE) {
    _xLeft += AlignmentOffset();
    if (pliOut) *pliOut = static_cast<const CLine&>(*this);
    return TRUE;
  }
  // Breaks follow the first pass; widths are measured again on the view's own device.
  SetMeasureDevice(_pdp);
  CLine kept = static_cast<const CLine&>(*this);
  // White space and the paragraph end are left out of the second pass; their counts are put back
  // from the first one.
  LONG cchKeep = kept._cch - kept._cchWhite - kept._cchEOP;
  SetCp(cpStart);
  NewLine((kept._bFlags & LF_FIRSTINPARA) != 0);
  // The huge width and the missing MODE_WORDWRAP keep this pass from choosing breaks of its own.
  if (MeasureRun(0x3FFFFFFF, cchKeep, (kept._bFlags & LF_FIRSTINPARA) ? MODE_FIRSTLINE : 0) != MRUN_OK) return FALSE;
  if (GetCp() != cpStart + cchKeep) SetCp(cpStart + cchKeep);
  SHORT yHeight = _yHeight, yDescent = _yDescent;
  _cch = kept._cch;
  _cchEOP = kept._cchEOP;
  _cchWhite = kept._cchWhite;
  _bFlags = static_cast<BYTE>(kept._bFlags | (_bFlags & LF_OFFSCREEN));
  if (_cchEOP && GetPed()->IsRich()) {
    // The spacing after a paragraph, which the second pass did not see.
    const CParaFormat* ppf = ParaFormat();
    if (ppf && ppf->dySpaceAfter) {
      LONG after = TwipsSigned(ppf->dySpaceAfter, _dypInch ? _dypInch : 96);
      yHeight = static_cast<SHORT>(yHeight + after);
      yDescent = static_cast<SHORT>(yDescent + after);
    }
  }
  _yHeight = yHeight;
  _yDescent = yDescent;
  // Over the hung white space and the paragraph end, so that the position is at the next line's
  // start, as after a single pass.
  MoveBy(kept._cch - cchKeep);
  _xLeft += AlignmentOffset();
  if (pliOut) *pliOut = static_cast<const CLine&>(*this);
  return TRUE;
}

// Expects the position at the line's start and discards the line measured so far, keeping just its
// first-line flag. Trailing white space counts, since the walk does not wrap. A failed walk
// answers -1.
LONG CMeasurer::WidthUpTo(LONG cp) {
  LONG cch = cp - GetCp();
  if (cch <= 0) return 0;
  BOOL fFirst = (_bFlags & LF_FIRSTINPARA) != 0;
  NewLine(fFirst);
  LONG r = MeasureRun(AvailableWidth(), cch, fFirst ? MODE_FIRSTLINE : 0);
  if (r != MRUN_OK) return -1;
  return _xWidth;
}

LONG CMeasurer::HitTestInLine(LONG x, const CLine& li, LONG* pdxRemainder) {
  BOOL fFirst = (li._bFlags & LF_FIRSTINPARA) != 0;
  x -= li._xLeft;
  if (pdxRemainder) *pdxRemainder = x;
  if (x <= 0) return 0;
  NewLine(fFirst);
  if (MeasureRun(x, li._cch, MODE_HITTEST | MODE_EXACTWIDTH | (fFirst ? MODE_FIRSTLINE : 0)) != MRUN_OK) return 0;
  // Negative when the character was taken past its middle: for a point at 45 in a character from
  // 40 to 50 the remainder is -5.
  if (pdxRemainder) *pdxRemainder = x - _xWidth;
  return _cch;
}
