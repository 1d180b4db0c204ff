/*
 * Keeps a text laid out as an array of measured lines and uses it to map between character
 * positions, line numbers and pixels, to scroll, to repaint and to draw. The layout may cover just
 * the start of the text: _cpCalcMax and _yCalcMax mark its end, EnsureMeasured extends it on
 * demand and timer steps do the rest. After an edit, UpdateAfterChange has RemeasureFrom replace
 * the affected lines and turns the result into scrolling and invalidation. The first visible line
 * is cached as index, character position and offset, which must change together because searches
 * start from them. The printer view fills the same array one page at a time.
 */
#include "richtext/display/display_ml.h"

#include <algorithm>

#include "richtext/display/measurer.h"
#include "richtext/display/object_seam.h"
#include "richtext/display/renderer.h"
#include "richtext/engine/library.h"
#include "richtext/input/selection.h"

namespace {
// A line array that grows by doubling: a text of many lines is measured in one go.
CLine* AddLine(CLineArray& rg) {
  // A full array of 0 lines reserves 16, one of 16 reserves 32, one of 32 reserves 64. Growth may
  // move the elements, so use the returned pointer before adding another line.
  if (rg.Count() == rg.AllocCount() && !rg.Reserve(std::max<LONG>(16, 2 * rg.Count()))) return nullptr;
  return rg.Add(1);
}

// Early stops count the lines measured after the target was passed and end on the 61st, so a small
// scroll further down finds its lines ready.
constexpr LONG kLinesPastTarget = 60;
// The wait cursor appears when more than this many characters are still to be measured.
constexpr LONG kWaitCursorChars = 4096;
// The limit is checked after each whole line, so a step can overrun it by the time one line takes,
// and a step with text left makes progress by at least one line.
constexpr DWORD kSliceMillis = 100;
constexpr UINT kBackgroundPeriod = 300;
}  // namespace

CDisplayML::CDisplayML(CTxtEdit* ped) : CDisplay(ped) {}

CDisplayML::~CDisplayML() {
  // Background steps write to the line array, so they are ended before the storage goes.
  StopBackgroundMeasure();
  if (_prgliScratch) {
    // RemeasureFrom builds this array with placement new in memory from QuorAlloc. The destructor
    // therefore has to be called by hand and the memory returned through QuorFree.
    _prgliScratch->~CArray<CLine>();
    QuorFree(_prgliScratch);
  }
  // The view owns its measuring device. The pointer is null when none was set, which delete
  // accepts.
  delete _pddWrap;
}

// Takes the scroll bar and word wrap settings from the host. No line is measured here.
HRESULT CDisplayML::Init() {
  CDisplay::Init();
  IVelmQuor* phost = _ped->GetHost();
  DWORD bars = HostScrollBars();
  if (phost && (bars & ES_DISABLENOSCROLL)) {
    // Bars that never go away are there at once, disabled.
    if (bars & WS_VSCROLL) {
      phost->TxShowScrollBar(SB_VERT, TRUE);
      phost->TxEnableScrollBar(SB_VERT, ESB_DISABLE_BOTH);
    }
    if (bars & WS_HSCROLL) {
      phost->TxShowScrollBar(SB_HORZ, TRUE);
      phost->TxEnableScrollBar(SB_HORZ, ESB_DISABLE_BOTH);
    }
  }
  SetWordWrap((_ped->HostPropertyBits(TXTBIT_WORDWRAP) & TXTBIT_WORDWRAP) != 0);
  _cpFirstVisible = _cpFirstLine;
  // Makes the next EnsureMeasured start from the first line, and makes UpdateAfterChange ignore
  // edits until that has happened.
  SetFlags(DF_NEEDFULLMEASURE);
  return S_OK;
}

void CDisplayML::ResetLinePosition(CLinePosition* plp) {
  plp->Set(&_rgli, this);
  plp->SetLine(0);
}

// Falls back to 16 pixels when the library has no height, so that scroll steps based on it are not
// zero.
LONG CDisplayML::SystemFontHeight() const {
  LONG h = QuorLib().sysFontHeight;
  return h > 0 ? h : 16;
}

// A line width set in twips takes precedence over the view width. A width of 1440 twips is one
// inch, so it wraps at 96 pixels when no resolution is known.
LONG CDisplayML::GetWrapWidth() {
  if (_dxWrapTwips) return CDevDesc::TwipsToPixels(_dxWrapTwips, _dxpInch ? _dxpInch : 96);
  return _dxView;
}

// A plain text that ends in a line or paragraph end shows one more, empty line for which _rgli
// holds no CLine. Once fully measured, "ab" plus a carriage return has one stored line but counts
// as two. An empty text answers FALSE, because MeasureEmptyText stores a real line for it.
BOOL CDisplayML::HasEmptyLastLine() {
  if (_ped->IsRich() || IsPrinter() || !(_dwFlags & DF_ALLMEASURED)) return FALSE;
  LONG cch = _ped->GetTextLength();
  if (!cch) return FALSE;
  CPlainTxtPosition tp(_ped, cch);
  WCHAR ch = tp.GetPrevChar();
  return ch >= 10 && ch <= 13;
}

// The unstored empty last line is given the height of the line above it: three lines of 16 make
// 48, or 64 with the empty one. Before the text is fully measured this is the height of the
// measured part.
LONG CDisplayML::GetScrollHeight() {
  LONG dy = _dyContent;
  if (HasEmptyLastLine() && _rgli.Count()) dy += _rgli.Elem(_rgli.Count() - 1)->_yHeight;
  return dy;
}

LONG CDisplayML::GetLineCount() { return _rgli.Count() + (HasEmptyLastLine() ? 1 : 0); }

// The stored line above answers if there is one; ili may equal the line count, for a line about to
// be added. Otherwise the character before cp decides, and the start of the text counts as a
// paragraph start.
BOOL CDisplayML::StartsParagraph(LONG ili, LONG cp) {
  if (ili > 0 && ili <= _rgli.Count()) return _rgli.Elem(ili - 1)->_cchEOP != 0;
  if (cp <= 0) return TRUE;
  CPlainTxtPosition tp(_ped, cp);
  WCHAR ch = tp.GetPrevChar();
  return ch >= 10 && ch <= 13;
}

// Used after a failed measure as well, when the cached first visible index could refer to lines
// that are gone.
void CDisplayML::ResetScrollValues() {
  _yScroll = 0;
  _xScroll = 0;
  _dyFirstVisible = 0;
  _iliFirstVisible = 0;
  _cpFirstVisible = _cpFirstLine;
}

// Goes through the whole array, because replacing the widest line can make the content narrower.
// The cost grows with the number of lines.
void CDisplayML::RecalcContentWidth() {
  LONG dx = 0;
  for (LONG i = 0; i < _rgli.Count(); i++) {
    const CLine* pli = _rgli.Elem(i);
    dx = std::max<LONG>(dx, pli->_xLeft + pli->_xWidth + pli->_xLineOverhang);
  }
  _dxContent = dx;
}

LONG CDisplayML::FindLine(LONG cp, BOOL fAtLineEnd, LONG* pcpLine, LONG* pyLine) {
  LONG cli = _rgli.Count();
  if (!cli) return -1;
  // From the first visible line when the position lies past half of its first character.
  LONG ili = 0, cpLine = _cpFirstLine, yLine = 0;
  // With the first visible line at 1000, cp 600 is reached by walking back from there and cp 400
  // by walking down from the top. A cached index, position or offset that disagrees with the
  // others would shift the results.
  if (_iliFirstVisible > 0 && _iliFirstVisible < cli && cp > _cpFirstVisible / 2) {
    ili = _iliFirstVisible;
    cpLine = _cpFirstVisible;
    yLine = _yScroll + _dyFirstVisible;
  }
  while (ili > 0 && cp < cpLine) {
    ili--;
    cpLine -= _rgli.Elem(ili)->_cch;
    yLine -= _rgli.Elem(ili)->_yHeight;
  }
  while (ili < cli - 1) {
    const CLine* pli = _rgli.Elem(ili);
    LONG cpEnd = cpLine + pli->_cch;
    if (cp < cpEnd || (fAtLineEnd && cp == cpEnd)) break;
    cpLine = cpEnd;
    yLine += pli->_yHeight;
    ili++;
  }
  // The search may have begun on a line that starts exactly at cp. An end-of-line position belongs
  // to the line before it.
  if (fAtLineEnd && ili > 0 && cp == cpLine) {
    ili--;
    cpLine -= _rgli.Elem(ili)->_cch;
    yLine -= _rgli.Elem(ili)->_yHeight;
  }
  if (pcpLine) *pcpLine = cpLine;
  if (pyLine) *pyLine = yLine;
  return ili;
}

// ---- measuring

BOOL CDisplayML::MeasureEmptyText() {
  // Leaves one line in the array, so that FindLine and LineAtY have a line with a height to return
  // for an empty text. On failure the array is left empty.
  _rgli.Truncate(0);
  CMeasurer me(this);
  me.SetCp(_cpFirstLine);
  CLine* pli = AddLine(_rgli);
  if (!pli) {
    ReportOutOfMemory();
    return FALSE;
  }
  me.NewLine(TRUE);
  if (!me.MeasureLine(pli, -1, -1, MODE_FIRSTLINE | MODE_WORDWRAP)) {
    _rgli.Truncate(0);
    return FALSE;
  }
  _cpCalcMax = _cpFirstLine;
  _yCalcMax = pli->_yHeight;
  _dyContent = _yCalcMax;
  RecalcContentWidth();
  SetFlags(DF_ALLMEASURED);
  return TRUE;
}

// Discards the lines and measures anew from _cpFirstLine. The fields for the first visible line
// still describe the former layout afterwards; EnsureMeasured and MeasureAllLines set them again
// from the character position.
BOOL CDisplayML::MeasureFromStart(BOOL fMayStopEarly) {
  // Read before the array is emptied, because GetScrollHeight depends on the last line and on
  // DF_ALLMEASURED.
  const LONG dyContentOld = _dyContent, dyScrollOld = GetScrollHeight(), dxOld = _dxContent;
  SetFlags(0, DF_NEEDFULLMEASURE);
  _rgli.Truncate(0);
  _cpCalcMax = _cpFirstLine;
  _yCalcMax = 0;
  const LONG cchText = _ped->GetTextLength();
  if (cchText <= _cpFirstLine) {
    BOOL f = MeasureEmptyText();
    if (f && (_dyContent != dyContentOld || _dxContent != dxOld)) SetFlags(DF_SIZECHANGED);
    return f;
  }
  // A resize request has to carry the height of the whole text, so ENM_REQUESTRESIZE rules out
  // stopping early.
  BOOL fStopEarly = fMayStopEarly && !(_ped->_dwEventMask & ENM_REQUESTRESIZE) && IsActive();
  CMeasurer me(this);
  me.SetCp(_cpFirstLine);
  BOOL fFirst = StartsParagraph(0, _cpFirstLine);
  const UINT wrap = MODE_WORDWRAP;
  LONG yTarget = -1;
  LONG cAfter = 0;
  BOOL fFailed = FALSE;
  while (me.GetCp() < cchText) {
    CLine* pli = AddLine(_rgli);
    if (!pli) {
      ReportOutOfMemory();
      fFailed = TRUE;
      break;
    }
    me.NewLine(fFirst);
    // A line that takes no characters makes no progress through the text, so it counts as a
    // failure instead of looping.
    if (!me.MeasureLine(pli, -1, -1, wrap | (fFirst ? MODE_FIRSTLINE : 0)) || pli->_cch <= 0) {
      // No font or width for the line: the measure fails, but nothing ran out of memory, so
      // EN_ERRSPACE (which empties the undo history) is not sent.
      _rgli.Remove(_rgli.Count() - 1, 1);
      fFailed = TRUE;
      break;
    }
    fFirst = pli->_cchEOP != 0;
    _yCalcMax += pli->_yHeight;
    if (fStopEarly) {
      // Enough for the view (and the targets), plus 60 lines.
      BOOL fTargets = (_cpWait < 0 || me.GetCp() > _cpWait) && (_yWait < 0 || _yCalcMax > _yWait);
      // The target is fixed once, by the line that passes the first visible character: if it ends
      // at y 1000 and the view is 300 high, measuring must pass 1300. A wait value of -1 sets no
      // further demand.
      if (yTarget < 0) {
        if (me.GetCp() > _cpFirstVisible) yTarget = _yCalcMax + _dyView;
      } else if (_yCalcMax > yTarget && fTargets && ++cAfter > kLinesPastTarget) {
        break;
      }
    }
  }
  _cpCalcMax = me.GetCp();
  if (fFailed) {
    // No partial layout is kept after a failure; the flag makes the next EnsureMeasured start
    // over.
    SetFlags(DF_NEEDFULLMEASURE);
    _cpCalcMax = _cpFirstLine;
    _yCalcMax = 0;
    _rgli.Truncate(0);
    _dyContent = 0;
    _dxContent = 0;
    return FALSE;
  }
  BOOL fDone = _cpCalcMax >= cchText;
  SetFlags(fDone ? DF_ALLMEASURED : 0, fDone ? 0 : DF_ALLMEASURED);
  _dyContent = _yCalcMax;
  RecalcContentWidth();
  // An unfinished measure gives just a lower bound. Going from 5000 pixels to 1200 says nothing
  // until the end of the text is reached, while exceeding the old size is a change at once.
  if ((fDone && (_dyContent != dyContentOld || GetScrollHeight() != dyScrollOld)) || _dyContent > dyContentOld)
    SetFlags(DF_SIZECHANGED);
  if ((fDone && _dxContent != dxOld) || _dxContent > dxOld) SetFlags(DF_SIZECHANGED);
  if (!fDone) ScheduleBackgroundMeasure();
  return TRUE;
}

// Makes the line that holds cp the first visible one after a new layout, keeping how far it was
// scrolled off the top.
void CDisplayML::FindFirstVisibleFromCp(LONG cp) {
  LONG cpLine = 0, yLine = 0;
  LONG ili = -1;
  // From the top: the first visible line may have moved anywhere.
  LONG saveIli = _iliFirstVisible;
  // Zero makes FindLine ignore the cached starting point, whose position and y belong to the
  // former layout.
  _iliFirstVisible = 0;
  ili = FindLine(std::min(cp, _cpCalcMax), FALSE, &cpLine, &yLine);
  _iliFirstVisible = saveIli;
  if (ili < 0) {
    ResetScrollValues();
    return;
  }
  // Keeps at least one pixel row of the line in view. An offset of -30 on a line now 20 high
  // becomes -19, which puts _yScroll 19 pixels below the line's top.
  LONG dyOffset = std::max<LONG>(-_rgli.Elem(ili)->_yHeight + 1, std::min<LONG>(0, _dyFirstVisible));
  SetFirstVisible(ili, yLine, cpLine, yLine - dyOffset);
}

// Keeps the rule that _yScroll + _dyFirstVisible is the top of the first visible line. A line at y
// 100 with the view scrolled to 108 has the offset -8.
void CDisplayML::SetFirstVisible(LONG ili, LONG yLine, LONG cpLine, LONG y) {
  _iliFirstVisible = ili;
  _cpFirstVisible = cpLine;
  _yScroll = y;
  _dyFirstVisible = yLine - y;
}

// Measures the whole text without stopping early, then finds the line with the former first
// visible character again. The view lands on the top of that line; a partial offset is not kept.
BOOL CDisplayML::MeasureAllLines(BOOL fRefreshScrollBars) {
  const LONG dyOld = _dyContent, dxOld = _dxContent;
  LONG cpFV = _cpFirstVisible;
  LONG cpWait = _cpWait, yWait = _yWait;
  _cpWait = _yWait = -1;
  BOOL fOk = MeasureFromStart(FALSE);
  _cpWait = cpWait;
  _yWait = yWait;
  if (fOk) {
    if (_dxView >= _dxContent) _xScroll = 0;
    _yScroll = 0;
    _dyFirstVisible = 0;
    _iliFirstVisible = 0;
    _cpFirstVisible = _cpFirstLine;
    // When the content fits the view, it stays at the top.
    if (_dyContent > _dyView && cpFV > _cpFirstLine) {
      LONG cpLine, yLine;
      LONG ili = FindLine(cpFV, FALSE, &cpLine, &yLine);
      if (ili >= 0) SetFirstVisible(ili, yLine, cpLine, yLine);
    }
    if (_dyContent != dyOld || _dxContent != dxOld) {
      if (RequestResize() < 0) ReportOutOfMemory();
    }
  } else {
    ResetScrollValues();
  }
  if (fRefreshScrollBars && (_dwFlags & DF_SIZECHANGED)) {
    SetFlags(0, DF_SIZECHANGED);
    RefreshScrollBar(TRUE, TRUE);
    RefreshScrollBar(FALSE, TRUE);
  }
  return fOk;
}

// Leaves the unmeasured rest to the host's timer, or measures it at once when no timer can be had.
// TRUE also means that a background measure is already running or that nothing is left to do.
BOOL CDisplayML::ScheduleBackgroundMeasure() {
  if (_dwFlags & DF_BACKGROUNDMEASURE) return TRUE;
  if (_cpCalcMax >= _ped->GetTextLength()) {
    SetFlags(DF_ALLMEASURED);
    return TRUE;
  }
  IVelmQuor* phost = _ped->GetHost();
  if (phost && phost->TxSetTimer(RETID_BGND_RECALC, kBackgroundPeriod)) {
    SetFlags(DF_BACKGROUNDMEASURE, DF_ALLMEASURED);
    return TRUE;
  }
  // No timer: the rest is measured now.
  if (_fScheduling) return FALSE;
  // EnsureMeasured can come back here when it stops short of the end. The flag makes that inner
  // call return FALSE instead of recursing again.
  _fScheduling = TRUE;
  BOOL f = EnsureMeasured(_ped->GetTextLength(), -1);
  _fScheduling = FALSE;
  return f;
}

void CDisplayML::StepBackgroundMeasure() {
  // Refreshing scroll bars and reporting errors call out to others, so a timer tick can arrive
  // while one of them is under way. Such a tick is dropped.
  if (!(_dwFlags & DF_BACKGROUNDMEASURE) || (_dwFlags & (DF_INBACKGROUNDSTEP | DF_REPORTINGOOM))) return;
  SetFlags(DF_INBACKGROUNDSTEP);
  if (!_ped->IsInPlaceActive()) {
    SetFlags(DF_NEEDFULLMEASURE);
    StopBackgroundMeasure();
    return;
  }
  if (_cpCalcMax >= _ped->GetTextLength()) {
    StopBackgroundMeasure();
    SetFlags(DF_ALLMEASURED);
    return;
  }
  _dwTimeLimit = GetTickCount() + kSliceMillis;
  // RemeasureFrom clears both targets when it succeeds, so those of an EnsureMeasured in progress
  // are put aside for the step.
  LONG cpWait = _cpWait, yWait = _yWait;
  _cpWait = _yWait = -1;
  // Two zero counts at _cpCalcMax tell RemeasureFrom that no text changed and that it should add
  // lines at the end.
  RemeasureFrom(_cpCalcMax, 0, 0, TRUE, FALSE, nullptr);
  _cpWait = cpWait;
  _yWait = yWait;
  SetFlags(0, DF_INBACKGROUNDSTEP);
}

// Extends the layout until it covers cp and y, where -1 makes no demand. It also returns TRUE for
// a frozen or inactive view, where it measures nothing, so callers still have to check the line
// array.
BOOL CDisplayML::EnsureMeasured(LONG cp, LONG y) {
  if (IsFrozen() || !_ped->IsInPlaceActive()) return TRUE;
  ApplyClientRectChange();
  const LONG cchText = _ped->GetTextLength();
  BOOL fFull = (_dwFlags & DF_NEEDFULLMEASURE) || !_rgli.Count();
  if (!fFull) {
    // While text remains, cp equal to _cpCalcMax is not covered yet: the line that starts there
    // does not exist. The same goes for y equal to _yCalcMax.
    BOOL fNeedCp = cp >= 0 && (cp > _cpCalcMax || (cp == _cpCalcMax && _cpCalcMax < cchText));
    BOOL fNeedY = y >= 0 && y >= _yCalcMax && _cpCalcMax < cchText;
    if (!fNeedCp && !fNeedY) return TRUE;
    if (_cpCalcMax >= cchText) {
      SetFlags(DF_ALLMEASURED);
      return TRUE;
    }
  }
  _cpWait = cp;
  _yWait = y;
  HCURSOR hcurOld = nullptr;
  BOOL fWait = cchText - (fFull ? _cpFirstLine : _cpCalcMax) > kWaitCursorChars;
  if (fWait) hcurOld = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  BOOL fOk;
  if (fFull) {
    LONG cpFV = _cpFirstVisible;
    fOk = MeasureFromStart(TRUE);
    if (fOk) {
      // Line indexes mean something else after a new layout, but a character position still names
      // the same text, so the first visible line is found through it.
      FindFirstVisibleFromCp(cpFV);
      if (_dxView >= _dxContent) _xScroll = 0;
    }
  } else {
    fOk = RemeasureFrom(_cpCalcMax, 0, 0, FALSE, TRUE, nullptr);
  }
  if (fWait) SetCursor(hcurOld);
  if (!fOk) ResetScrollValues();
  if (_dwFlags & DF_SIZECHANGED) {
    SetFlags(0, DF_SIZECHANGED);
    RefreshScrollBar(TRUE, TRUE);
    RefreshScrollBar(FALSE, TRUE);
  }
  _cpWait = _yWait = -1;
  return fOk;
}

// Returns whether the line exists, counting the empty last line that is not stored.
BOOL CDisplayML::EnsureLineMeasured(LONG iLine) {
  if (iLine < 0) return FALSE;
  while (iLine >= _rgli.Count() && _cpCalcMax < _ped->GetTextLength() && _ped->IsInPlaceActive() && !IsFrozen()) {
    LONG count = _rgli.Count();
    // EnsureMeasured takes no line index. Asking for the y just past the measured part makes it
    // add at least one line, and usually a longer run.
    if (!EnsureMeasured(-1, _yCalcMax)) return FALSE;
    // A round that added no line would repeat without end.
    if (_rgli.Count() == count) break;
  }
  if ((_dwFlags & DF_NEEDFULLMEASURE) && _ped->IsInPlaceActive() && !IsFrozen()) EnsureMeasured(-1, -1);
  return iLine < GetLineCount();
}

// Lays the text out again after cchOld characters at cpChange became cchNew. It starts at the
// paragraph's first line, collects new lines until one ends where an old line began, and splices
// them in. Two zero counts at _cpCalcMax continue a partial layout instead. pres tells the caller
// which lines are new and how far those below moved. Returns FALSE when a line cannot be measured
// or stored.
BOOL CDisplayML::RemeasureFrom(LONG cpChange, LONG cchOld, LONG cchNew, BOOL fTimeLimited, BOOL fStopAtTargets,
                               RemeasureResult* pres) {
  RemeasureResult resLocal;
  if (!pres) pres = &resLocal;
  const LONG cchText = _ped->GetTextLength();
  const LONG delta = cchNew - cchOld;
  const LONG dyContentOld = _dyContent, dxOld = _dxContent;
  const LONG cpCalcMaxOld = _cpCalcMax, yCalcMaxOld = _yCalcMax;
  const BOOL fContinuation = cchOld == 0 && cchNew == 0 && cpChange >= _cpCalcMax;

  // 1. The line holding the change, and back over the earlier lines of its paragraph.
  LONG ili, cpLine, yLine;
  LONG cpHolding = -1;  // where the line holding the change starts (the backed-over characters end)
  if (fContinuation || !_rgli.Count()) {
    ili = _rgli.Count();
    cpLine = _cpCalcMax;
    yLine = _yCalcMax;
    if (!fContinuation) {
      ili = 0;
      cpLine = _cpFirstLine;
      yLine = 0;
    }
  } else {
    ili = FindLine(std::min(cpChange, _cpCalcMax), FALSE, &cpLine, &yLine);
    if (cpChange >= _cpCalcMax && ili == _rgli.Count() - 1) {
      // At the end of what was measured: the last line may take characters now.
      const CLine* plast = _rgli.Elem(ili);
      // When the last line ended its paragraph, or the change lies beyond it, new text starts a
      // line of its own after it.
      if (cpChange > cpLine + plast->_cch || plast->_cchEOP) {
        ili++;
        cpLine += plast->_cch;
        yLine += plast->_yHeight;
      }
    }
    cpHolding = cpLine;
    // A change can pull text up into earlier lines, as when a space splits a long word, so
    // measuring starts where the paragraph does. A _cchEOP of 0 means that the line runs on into
    // the next.
    while (ili > 0 && _rgli.Elem(ili - 1)->_cchEOP == 0) {
      ili--;
      cpLine -= _rgli.Elem(ili)->_cch;
      yLine -= _rgli.Elem(ili)->_yHeight;
    }
  }
  pres->iliFirst = ili;
  pres->cpFirst = cpLine;
  pres->yFirst = yLine;

  // 3. A change that lies wholly past the targets is measured later, in the background.
  if (fStopAtTargets && !fContinuation && _yWait >= 0 && _yWait < yLine && _cpWait < cpLine) {
    // The lines from here on no longer match the text, so the layout is cut back to the
    // paragraph's start. UpdateAfterChange sets the target to the bottom of the view, and an edit
    // below it therefore costs no measuring now.
    _rgli.Remove(ili, -1);
    _cpCalcMax = cpLine;
    _yCalcMax = yLine;
    _dyContent = _yCalcMax;
    RecalcContentWidth();
    SetFlags(0, DF_ALLMEASURED);
    pres->fTruncated = TRUE;
    pres->iliLastNew = ili - 1;
    pres->yEndNew = yLine;
    _cpWait = _yWait = -1;
    ScheduleBackgroundMeasure();
    return TRUE;
  }

  // 4. New lines into the scratch array.
  if (!_prgliScratch) {
    void* pv = QuorAlloc(sizeof(CLineArray));
    if (!pv) {
      ReportOutOfMemory();
      return FALSE;
    }
    _prgliScratch = new (pv) CLineArray;
  }
  CLineArray& scratch = *_prgliScratch;
  scratch.Truncate(0);
  // Continuing past the measured lines replaces nothing: the new lines go straight to the end of
  // the view's lines (copying a long text's lines from the scratch array cost as much as measuring).
  CLineArray& out = fContinuation ? _rgli : scratch;
  // When continuing, these are the view's existing lines. A failure cuts back to this count, and
  // iliLastNew is counted from it.
  const LONG cOutBase = out.Count();
  CMeasurer me(this);
  me.SetCp(cpLine);
  BOOL fFirst = StartsParagraph(ili, cpLine);
  LONG iliOld = ili, cpOld = cpLine, yOld = yLine;  // the old line that corresponds (old coordinates)
  LONG yNew = yLine;
  const LONG cpInsertedEnd = cpChange + cchNew;
  LONG cAfter = 0;
  BOOL fSynced = FALSE;
  BOOL fStopped = FALSE;
  // Backed-over lines wholly before the change keep their characters (up to their trailing white
  // space) and width; only what follows is measured. Not with a measuring device of the view's own,
  // whose first pass must see every character.
  const BOOL fMayKeep = !fContinuation && cpHolding >= 0 && !_pddWrap && !DrawTargetDevice();
  while (me.GetCp() < cchText) {
    CLine li;
    BOOL fKept = FALSE;
    if (fMayKeep && !scratch.Count() && me.GetCp() < cpHolding && iliOld < _rgli.Count() && cpOld == me.GetCp()) {
      const CLine* pold = _rgli.Elem(iliOld);
      // A line is reused only if it ends at or before the change and no new line has been stored
      // yet. If ResumeLine declines, the line is measured in full.
      if (cpOld + pold->_cch <= cpChange) fKept = me.ResumeLine(*pold, fFirst);
    }
    if (!fKept) me.NewLine(fFirst);
    if (!me.MeasureLine(&li, -1, -1, MODE_WORDWRAP | (fFirst ? MODE_FIRSTLINE : 0)) || li._cch <= 0) {
      SetFlags(DF_NEEDFULLMEASURE);  // a failed measure, not a failed allocation: no EN_ERRSPACE
      _cpCalcMax = _cpFirstLine;
      _yCalcMax = 0;
      out.Truncate(cOutBase);
      return FALSE;
    }
    const LONG cpNext = me.GetCp();
    fFirst = li._cchEOP != 0;
    // Leading lines laid out as before are not redrawn.
    if (!fContinuation && !scratch.Count() && iliOld < _rgli.Count() && cpNext <= cpChange && cpOld == me.GetCp() - li._cch) {
      const CLine* pold = _rgli.Elem(iliOld);
      // Identical leading lines are not stored. Moving iliFirst, cpFirst and yFirst past them
      // makes the splice and the repaint begin at the first line that differs.
      if (pold->_cch == li._cch && pold->SameLayout(li) && (pold->_bFlags & LF_FIRSTINPARA) == (li._bFlags & LF_FIRSTINPARA)) {
        cpOld += pold->_cch;
        yOld += pold->_yHeight;
        iliOld++;
        yNew += li._yHeight;
        pres->iliFirst++;
        pres->cpFirst = cpNext;
        pres->yFirst = yNew;
        continue;
      }
    }
    CLine* pli = AddLine(out);
    if (!pli) {
      out.Truncate(cOutBase);
      ReportOutOfMemory();
      SetFlags(DF_NEEDFULLMEASURE);
      return FALSE;
    }
    *pli = li;
    yNew += li._yHeight;
    // 5. Once the inserted characters are measured, the old layout may resume here.
    if (!fContinuation && cpNext >= cpInsertedEnd) {
      // Old positions are new ones less delta. After 3 characters are inserted, a new line ending
      // at 33 corresponds to old position 30, and the old line starting there can follow it.
      LONG cpOldEquiv = cpNext - delta;
      while (iliOld < _rgli.Count() && cpOld < cpOldEquiv) {
        cpOld += _rgli.Elem(iliOld)->_cch;
        yOld += _rgli.Elem(iliOld)->_yHeight;
        iliOld++;
      }
      // An old line that starts at exactly this character holds the text a new one would, so it
      // and those below are kept. Positions are summed from line lengths and heights, so the move
      // needs no change in the kept lines.
      if (iliOld < _rgli.Count() && cpOld == cpOldEquiv && _rgli.Elem(iliOld)->_cch > 0 && cpOldEquiv <= cpCalcMaxOld) {
        CLine* pResume = _rgli.Elem(iliOld);
        // The line above may have gained or lost its paragraph end through the edit, so the flag
        // is set anew on the first kept line.
        if (li._cchEOP) pResume->_bFlags |= LF_FIRSTINPARA; else pResume->_bFlags &= ~LF_FIRSTINPARA;
        fSynced = TRUE;
        break;
      }
    }
    // The signed difference stays right when the tick count wraps: with a limit of 5, a count of
    // 0xFFFFFFF0 gives -21, which is not yet due.
    if (fTimeLimited && static_cast<LONG>(GetTickCount() - _dwTimeLimit) >= 0) {
      fStopped = TRUE;
      break;
    }
    if (fStopAtTargets && (_cpWait >= 0 || _yWait >= 0)) {
      BOOL fPassed = (_cpWait < 0 || cpNext > _cpWait) && (_yWait < 0 || yNew > _yWait);
      if (fPassed && ++cAfter > kLinesPastTarget) {
        fStopped = TRUE;
        break;
      }
    }
  }
  // 6. Splice the new lines in.
  LONG iliFirst = pres->iliFirst;
  if (fSynced) {
    if (!_rgli.ReplaceElements(iliFirst, iliOld - iliFirst, scratch)) {
      ReportOutOfMemory();
      SetFlags(DF_NEEDFULLMEASURE);
      return FALSE;
    }
    // The kept lines still end where the former measure ended, shifted by delta characters and by
    // the move of the resumed line. If that line went from y 200 to 216, an old end of 900 becomes
    // 916.
    _cpCalcMax = cpCalcMaxOld + delta;
    _yCalcMax = yCalcMaxOld + (yNew - yOld);
    pres->fSynced = TRUE;
    pres->yResumeOld = yOld;
    pres->yResumeNew = yNew;
  } else {
    if (!fContinuation && !_rgli.ReplaceElements(iliFirst, _rgli.Count() - iliFirst, scratch)) {
      ReportOutOfMemory();
      SetFlags(DF_NEEDFULLMEASURE);
      return FALSE;
    }
    _cpCalcMax = me.GetCp();
    _yCalcMax = yNew;
    // A deletion at the end can leave no new line, so the index for the caller is drawn back to
    // the last line there is. The local iliFirst keeps its value for iliLastNew below.
    if (iliFirst >= _rgli.Count() && iliFirst > 0) pres->iliFirst = _rgli.Count() - 1;
  }
  BOOL fDone = _cpCalcMax >= cchText;
  SetFlags(fDone ? DF_ALLMEASURED : 0, fDone ? 0 : DF_ALLMEASURED);
  pres->iliLastNew = iliFirst + (out.Count() - cOutBase) - 1;
  pres->yEndNew = yNew;
  // 7. Sizes, scroll bars, targets.
  _dyContent = _yCalcMax;
  RecalcContentWidth();
  if ((fDone && _dyContent != dyContentOld) || _dyContent > dyContentOld) {
    // During UpdateAfterChange the bars wait until the first visible line is settled; otherwise
    // they would be set from a scroll position about to change.
    if (_dwFlags & DF_DEFERSCROLLBARS) SetFlags(DF_SCROLLBARPENDING);
    else RefreshScrollBar(TRUE, TRUE);
  }
  if ((fDone && _dxContent != dxOld) || _dxContent > dxOld) {
    if (_dwFlags & DF_DEFERSCROLLBARS) SetFlags(DF_SCROLLBARPENDING);
    else RefreshScrollBar(FALSE, TRUE);
  }
  _cpWait = _yWait = -1;
  if (fDone) {
    if (fTimeLimited) StopBackgroundMeasure();
  } else if (fStopped && !fTimeLimited) {
    ScheduleBackgroundMeasure();
  } else if (!fStopped && !fSynced && !fTimeLimited) {
    ScheduleBackgroundMeasure();
  }
  return TRUE;
}

// Call this after the text has changed: cchOld characters at rtp are already cchNew. It keeps the
// first visible text in place, scrolls unchanged lines and invalidates the rest. Changes past the
// measured part, or before a pending full measure, need nothing here, since later measuring reads
// the new text.
BOOL CDisplayML::UpdateAfterChange(CRchTxtPtr& rtp, LONG cchOld, LONG cchNew) {
  const LONG cp = rtp.GetCp();
  if (IsPrinter()) return TRUE;
  ApplyClientRectChange();
  if (_dwFlags & DF_NEEDFULLMEASURE) return TRUE;
  if (cp > _cpCalcMax || (cp == _cpCalcMax && !(_dwFlags & DF_ALLMEASURED))) return TRUE;
  IVelmQuor* phost = _ped->GetHost();
  if (CTxtSelection* psel = _ped->GetSelectionIfAny()) psel->SetCaretVisible(FALSE);
  SetFlags(DF_DEFERSCROLLBARS);
  // What lies below the view may be left to the background, so its bottom edge is the target.
  _yWait = _yScroll + _dyView;
  _cpWait = -1;
  const LONG dyContentOld = _dyContent, dyScrollOld = GetScrollHeight(), dxOld = _dxContent;
  const LONG cpFVOld = _cpFirstVisible;
  const LONG yScrollOld = _yScroll;
  RemeasureResult res;
  RECT rcView;
  ComputeViewRect(nullptr, &rcView);
  if (!RemeasureFrom(cp, cchOld, cchNew, FALSE, TRUE, &res)) {
    ResetScrollValues();
    SetFlags(0, DF_DEFERSCROLLBARS);
    if (phost) phost->TxInvalidateRect(nullptr, FALSE);
    return FALSE;
  }
  if (_ped->GetTextLength() <= _cpFirstLine) {
    MeasureEmptyText();
    ResetScrollValues();
  }
  if (_dxView >= _dxContent) _xScroll = 0;
  const LONG yViewBottom = yScrollOld + _dyView;
  const LONG delta = cchNew - cchOld;
  if (res.yFirst < yViewBottom) {
    if (cp < cpFVOld || res.iliFirst <= _iliFirstVisible) {
      // Keeps the same text at the top. With 100 as first visible position, inserting 5 characters
      // at 40 makes it 105; deleting 20 characters at 90 removes position 100 itself, so 90 takes
      // its place.
      LONG cpFV = cpFVOld <= cp ? cpFVOld : (cpFVOld >= cp + cchOld ? cpFVOld + delta : cp);
      FindFirstVisibleFromCp(cpFV);
      // After a large deletion the scroll position can lie beyond the shorter content; the view
      // then goes back to the top.
      if (_yScroll > GetScrollHeight()) FindFirstVisibleFromCp(0);
    }
    LONG yInvalidBottom = res.yEndNew;
    if (res.fSynced && res.yResumeNew != res.yResumeOld && phost) {
      // The unchanged lines below moved: the part of them in view scrolls.
      LONG dy = res.yResumeNew - res.yResumeOld;
      // If a new 16-pixel line moves the unchanged lines from y 200 to 216, what is on screen from
      // 200 down is shifted by 16, and just the new lines remain to be painted.
      LONG yTopOldView = rcView.top + res.yResumeOld - _yScroll;
      if (yTopOldView < rcView.bottom) {
        RECT rcScroll = {rcView.left, std::max(rcView.top, yTopOldView), rcView.right, rcView.bottom};
        // A transparent view shows what lies behind it, which must not move along with the text,
        // so it repaints down to the bottom instead.
        if (IsTransparent()) {
          yInvalidBottom = _yScroll + _dyView;
        } else {
          RECT rcUpdate = rcScroll;
          phost->TxScrollWindowEx(0, dy, &rcScroll, &rcView, nullptr, &rcUpdate, 0);
          // Lines that move up by 16 pixels leave the lowest 16 rows of the view without content
          // of their own.
          if (dy < 0) {
            RECT rcStrip = {rcView.left, std::max(rcView.top, rcView.bottom + dy), rcView.right, rcView.bottom};
            phost->TxInvalidateRect(&rcStrip, FALSE);
          }
        }
      }
      // The first line after the changed ones is drawn off-screen once.
      LONG iliNext = res.iliLastNew + 1;
      if (iliNext < _rgli.Count() && !IsTransparent()) {
        LONG yNext = res.yResumeNew;
        CLine* pli = _rgli.Elem(iliNext);
        if (yNext < _yScroll + _dyView && yNext + pli->_yHeight > _yScroll && !(pli->_bFlags & LF_OFFSCREEN)) {
          pli->_bFlags |= LF_OFFSCREEN | LF_OFFSCREENONCE;
          // Without this flag RenderLines may not look for marked lines. With it, the height of
          // the tallest marked line goes to StartRender.
          SetFlags(DF_OFFSCREENLINES);
        }
      }
    } else if (!res.fSynced) {
      // No old line was resumed, so whatever stood below the new lines is out of date down to the
      // bottom of the view.
      yInvalidBottom = std::max(yInvalidBottom, _yScroll + _dyView);
    }
    if (phost) {
      LONG yTop = std::max<LONG>(rcView.top, rcView.top + res.yFirst - _yScroll);
      // A deletion can leave yEndNew equal to yFirst. The extra pixel keeps the rectangle from
      // being empty.
      LONG yBottom = std::min<LONG>(rcView.bottom, rcView.top + std::max(yInvalidBottom, res.yFirst + 1) - _yScroll);
      if (yBottom > yTop) {
        RECT rc = {rcView.left, yTop, rcView.right, yBottom};
        phost->TxInvalidateRect(&rc, FALSE);
      }
      if (_yScroll != yScrollOld) phost->TxInvalidateRect(nullptr, FALSE);
    }
    // A deletion can bring lines into view that were never measured.
    EnsureViewMeasured();
    if (phost) phost->TxViewChange(FALSE);
  }
  BOOL fSizeChanged = _dyContent != dyContentOld || GetScrollHeight() != dyScrollOld || _dxContent != dxOld;
  if (fSizeChanged && RequestResize() < 0) ReportOutOfMemory();
  // Cleared before the calls below, because RefreshBar would otherwise just note a needed toggle
  // as pending.
  SetFlags(0, DF_DEFERSCROLLBARS);
  if (fSizeChanged || (_dwFlags & DF_SCROLLBARPENDING)) {
    SetFlags(0, DF_SCROLLBARPENDING);
    BOOL fToggled = RefreshBar(TRUE, TRUE);
    // RefreshBar stands before the || so that the horizontal bar is refreshed even when the
    // vertical one has toggled.
    fToggled = RefreshBar(FALSE, TRUE) || fToggled;
    // A bar that appears or goes changes the room for text, which can affect wrapping and the need
    // for the other bar. Hence the new size request and the second refresh.
    if (fToggled) {
      if (RequestResize() < 0) ReportOutOfMemory();
      RefreshBar(TRUE, TRUE);
      RefreshBar(FALSE, TRUE);
    }
  } else if (_yScroll != yScrollOld) {
    RefreshBar(TRUE, FALSE);
  }
  return TRUE;
}

// ---- queries

LONG CDisplayML::GetVisibleLineCount(LONG* pcpAfter, BOOL fWholeLinesOnly) {
  EnsureViewMeasured();
  // The offset is 0 or negative, so a first line partly off the top counts. With offset -8, lines
  // of 16 and a view of 38, three lines are in view, but two with fWholeLinesOnly, since the third
  // would end at 40.
  LONG y = _dyFirstVisible;
  LONG c = 0;
  LONG cp = _cpFirstVisible;
  const CLine* plast = nullptr;
  for (LONG i = _iliFirstVisible; i < _rgli.Count(); i++) {
    const CLine* pli = _rgli.Elem(i);
    if (y >= _dyView) break;
    if (fWholeLinesOnly && y + pli->_yHeight > _dyView) break;
    c++;
    cp += pli->_cch;
    y += pli->_yHeight;
    plast = pli;
  }
  if (pcpAfter) *pcpAfter = cp - (fWholeLinesOnly && plast ? plast->_cchWhite : 0);
  return c;
}

LONG CDisplayML::GetTextLimit(LONG* pcp) {
  if (pcp) *pcp = _ped->GetTextLength();
  return 0;
}

// Copies up to cchMax characters, counting the line's paragraph end, which _cch includes. An index
// without a stored line, the empty last line among them, gives a zero character and a count of 0.
LONG CDisplayML::CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) {
  if (!pch || cchMax <= 0) return 0;
  LONG cpLine = GetLineCpAndY(iLine, nullptr);
  if (cpLine < 0 || iLine >= _rgli.Count()) {
    pch[0] = 0;
    return 0;
  }
  LONG cch = std::min(cchMax, _rgli.Elem(iLine)->_cch);
  CPlainTxtPosition tp(_ped, cpLine);
  return tp.CopyText(cch, pch);
}

// The result comes through pcp; the return value is always 0. The first line and lines that do not
// exist both give position 0.
LONG CDisplayML::GetLineStart(LONG iLine, LONG* pcp) {
  if (!pcp) return 0;
  *pcp = 0;
  if (iLine <= 0 || !EnsureLineMeasured(iLine)) return 0;
  LONG cp = GetLineCpAndY(iLine, nullptr);
  *pcp = cp > 0 ? cp : 0;
  return 0;
}

// Counts the lines up to and including the one that holds cp. With lines of 10 characters, cp 25
// gives 3, as the running sum first passes it at 30. The count is never more than cp itself.
LONG CDisplayML::LineOfCharCount(LONG cp, LONG* pcount) {
  if (!pcount) return 0;
  if (cp <= 0) {
    *pcount = 0;
    return 0;
  }
  EnsureMeasured(cp, -1);
  LONG sum = _cpFirstLine, c = 0;
  for (LONG i = 0; i < _rgli.Count(); i++) {
    c++;
    sum += _rgli.Elem(i)->_cch;
    if (sum > cp) break;
  }
  *pcount = std::min({c, cp, static_cast<LONG>(_rgli.Count())});
  return 0;
}

// Gives the line's first position and, through py, its top. The empty last line starts at the text
// length and at _dyContent; an index beyond that gives -1.
LONG CDisplayML::GetLineCpAndY(LONG iLine, LONG* py) {
  if (iLine < 0) return -1;
  EnsureLineMeasured(iLine);
  LONG cli = _rgli.Count();
  if (iLine == cli && HasEmptyLastLine()) {
    if (py) *py = _dyContent;
    return _ped->GetTextLength();
  }
  if (iLine >= cli) return -1;
  LONG ili = 0, cp = _cpFirstLine, y = 0;
  if (_iliFirstVisible > 0 && _iliFirstVisible < cli && iLine >= _iliFirstVisible / 2) {
    ili = _iliFirstVisible;
    cp = _cpFirstVisible;
    y = _yScroll + _dyFirstVisible;
  }
  for (; ili > iLine; ili--) {
    cp -= _rgli.Elem(ili - 1)->_cch;
    y -= _rgli.Elem(ili - 1)->_yHeight;
  }
  for (; ili < iLine; ili++) {
    cp += _rgli.Elem(ili)->_cch;
    y += _rgli.Elem(ili)->_yHeight;
  }
  if (py) *py = y;
  return cp;
}

// At the end of a text with an empty last line, cp belongs to that line, whose index is the stored
// count. With fAtLineEnd it stays on the stored line above.
LONG CDisplayML::LineIndexOfCp(LONG cp, BOOL fAtLineEnd) {
  EnsureMeasured(cp, -1);
  if (!fAtLineEnd && cp >= _ped->GetTextLength() && HasEmptyLastLine()) return _rgli.Count();
  return FindLine(cp, fAtLineEnd, nullptr, nullptr);
}

// A line covers its top but not its bottom edge. A y outside the text gives the first or last
// line, so a caller that needs a true hit, such as RenderLines, compares the edges itself.
LONG CDisplayML::LineAtY(LONG y, LONG* pyLine, LONG* pcpLine) {
  EnsureMeasured(-1, std::max<LONG>(y, _yScroll));
  LONG cli = _rgli.Count();
  if (!cli) return -1;
  LONG ili, yLine, cpLine;
  LONG yFV = _yScroll + _dyFirstVisible;
  // Starts from whichever is nearer. With the first visible line at y 1000, y 600 is 400 away from
  // it and is reached by walking back, while y 400 is found from the top.
  if (_iliFirstVisible < cli && (y >= yFV || yFV - y < y)) {
    ili = _iliFirstVisible;
    yLine = yFV;
    cpLine = _cpFirstVisible;
  } else {
    ili = 0;
    yLine = 0;
    cpLine = _cpFirstLine;
  }
  while (ili > 0 && y < yLine) {
    ili--;
    yLine -= _rgli.Elem(ili)->_yHeight;
    cpLine -= _rgli.Elem(ili)->_cch;
  }
  while (ili < cli - 1 && y >= yLine + _rgli.Elem(ili)->_yHeight) {
    yLine += _rgli.Elem(ili)->_yHeight;
    cpLine += _rgli.Elem(ili)->_cch;
    ili++;
  }
  if (pyLine) *pyLine = yLine;
  if (pcpLine) *pcpLine = cpLine;
  return ili;
}

// Takes y from the top of the view and returns 1 if a measured line lies there. In the rectangle,
// left and right count from the text's left edge, top and bottom from the top of the view.
LONG CDisplayML::LineRectAtY(LONG y, RECT* prc) {
  if (!prc || y < 0) return 0;
  LONG yDoc = _yScroll + y;
  if (yDoc >= _yCalcMax && !EnsureMeasured(-1, yDoc)) return 0;
  if (yDoc >= _yCalcMax) return 0;
  LONG yLine, cpLine;
  LONG ili = LineAtY(yDoc, &yLine, &cpLine);
  if (ili < 0) return 0;
  const CLine* pli = _rgli.Elem(ili);
  prc->left = pli->_xLeft;
  prc->right = pli->_xLeft + pli->_xWidth;
  prc->top = yLine - _yScroll;
  prc->bottom = prc->top + pli->_yHeight;
  return 1;
}

LONG CDisplayML::CpFromPoint(POINT pt, const RECT* prcClient, CRchTxtPtr* prtp, CLinePosition* plp, BOOL fExact) {
  RECT rcView;
  ComputeViewRect(prcClient, &rcView);
  LONG yLine, cpLine;
  LONG ili = LineAtY(_yScroll + pt.y - rcView.top, &yLine, &cpLine);
  if (ili < 0) return -1;
  const CLine li = *_rgli.Elem(ili);
  CMeasurer me(this);
  me.SetCp(cpLine);
  LONG cch = me.HitTestInLine(pt.x - rcView.left + _xScroll, li, nullptr);
  LONG cp = cpLine + cch;
  // Behind the paragraph end lies the start of the next line, so a point past the text stops
  // before it. On a line of 12 characters with a 2-character end, a hit at 12 becomes 10. fExact
  // keeps the 12.
  if (!fExact && cch >= li._cch && li._cchEOP) cp = cpLine + li._cch - li._cchEOP;
  if (prtp) prtp->SetCp(cp);
  if (plp) {
    plp->Set(&_rgli, this);
    plp->SetLineAndOffset(ili, cp - cpLine);
  }
  return cp;
}

// Returns the line's index, or -1 if no point can be given. fAtLineEnd chooses between the end of
// one line and the start of the next when both are the same cp.
LONG CDisplayML::PointFromCp(const CRchTxtPtr& rtp, const RECT* prcClient, BOOL fAtLineEnd, POINT* ppt,
                             CLinePosition* plp, UINT taMode) {
  LONG cp = rtp.GetCp();
  if (!EnsureMeasured(cp, -1)) return -1;
  LONG cpLine, yLine;
  LONG ili = FindLine(cp, fAtLineEnd, &cpLine, &yLine);
  if (ili < 0 || !ppt) return -1;
  const CLine li = *_rgli.Elem(ili);
  RECT rcView;
  ComputeViewRect(prcClient, &rcView);
  ppt->y = yLine - _yScroll + rcView.top;
  CMeasurer me(this);
  me.SetCp(cpLine);
  me.NewLine((li._bFlags & LF_FIRSTINPARA) != 0);
  // The width stops before the paragraph end, so a position behind it gets the x at which the
  // line's text ends.
  LONG w = me.WidthUpTo(std::min(cp, cpLine + li._cch - li._cchEOP));
  if (w < 0) return -1;
  LONG x = rcView.left - _xScroll + li._xLeft + w;
  // With word wrap, blanks at a line's end can run past the right edge; x is then taken from the
  // line's measured width.
  if (x > rcView.right && IsWordWrapOn()) x = rcView.left - _xScroll + li._xLeft + li._xWidth;
  ppt->x = x;
  // The baseline value is compared as a whole and tested first. In the Windows alignment flags
  // TA_BASELINE (24) contains the bit of TA_BOTTOM (8), so a plain bit test could confuse the two.
  if ((taMode & TA_DISPLAY_BASELINE) == TA_DISPLAY_BASELINE) ppt->y += li._yHeight - li._yDescent;
  else if (taMode & TA_DISPLAY_BOTTOM) ppt->y += li._yHeight;
  if (taMode & TA_DISPLAY_RIGHT) {
    CRchTxtPtr rtpChar(_ped, cp);
    ppt->x += CharWidthAt(taMode, rtpChar);
  }
  if (plp) {
    plp->Set(&_rgli, this);
    plp->SetLineAndOffset(ili, cp - cpLine);
  }
  return ili;
}

// ---- scrolling

LONG CDisplayML::PixelsForLines(LONG count, BOOL fFromPartialLine) {
  LONG ili = _iliFirstVisible;
  if (count > 0) EnsureLineMeasured(ili + count);
  LONG cli = _rgli.Count();
  count = std::clamp<LONG>(count, -ili, std::max<LONG>(0, cli - 1 - ili));
  LONG dy = 0;
  if (count > 0)
    for (LONG i = 0; i < count; i++) dy += _rgli.Elem(ili + i)->_yHeight;
  else
    for (LONG i = 1; i <= -count; i++) dy -= _rgli.Elem(ili - i)->_yHeight;
  if (fFromPartialLine) dy += _dyFirstVisible;
  return dy;
}

void CDisplayML::ScrollLines(LONG count) {
  LONG dy = PixelsForLines(count, TRUE);
  ScrollTo(_xScroll, _yScroll + dy, FALSE, FALSE);
}

// The offset is 0 or negative, so this scrolls up to the top of the first visible line. fExact
// keeps ScrollTo from choosing another stop.
void CDisplayML::AlignFirstLine() {
  if (_dyFirstVisible) ScrollTo(_xScroll, _yScroll + _dyFirstVisible, FALSE, TRUE);
}

// Leaves y alone until yLimit reaches the end of the content, then moves it to the next line top.
// With lines of 16, y 40 lies in the line from 32 to 48 and becomes 48.
LONG CDisplayML::SnapYToLine(LONG yLimit, LONG y) {
  if (yLimit < _dyContent) return y;
  LONG yLine, cpLine;
  LONG ili = LineAtY(y, &yLine, &cpLine);
  if (ili < 0 || y == yLine) return y;
  return yLine + _rgli.Elem(ili)->_yHeight;
}

LRESULT CDisplayML::VScrollCommand(WORD code, WORD pos) {
  EnsureViewMeasured();
  const LONG iliOld = _iliFirstVisible;
  const LONG yOld = _yScroll;
  const LONG dySys = SystemFontHeight();
  LONG y = _yScroll;
  BOOL fTracking = FALSE;
  auto height = [this](LONG i) -> LONG { return i >= 0 && i < _rgli.Count() ? _rgli.Elem(i)->_yHeight : 0; };
  switch (code) {
    case SB_LINEUP:
      if (_iliFirstVisible > 0) {
        LONG h = height(_iliFirstVisible - 1);
        // A line taller than the view is crossed in steps of the system font height; a whole-line
        // step would skip parts of it.
        y -= h > _dyView ? dySys : h;
      } else {
        y -= std::min(y, dySys);
      }
      break;
    case SB_LINEDOWN: {
      LONG v = GetVisibleLineCount(nullptr, FALSE);
      LONG dist;
      // With the top line aligned, the step is the height of the line just below the view.
      // Otherwise it is the visible rest of the first line: 10 pixels for a line of 16 at offset
      // -6. With fewer than two lines in view, it is what remains of the content.
      if (_dyFirstVisible == 0 && EnsureLineMeasured(_iliFirstVisible + v) && _iliFirstVisible + v < _rgli.Count())
        dist = height(_iliFirstVisible + v);
      else if (v < 2)
        dist = _dyContent - _yScroll;
      else
        dist = height(_iliFirstVisible) + _dyFirstVisible;
      if (dist >= _dyView) dist = dySys;
      if (dist <= 0) return 0x10000;
      y += dist;
      break;
    }
    case SB_PAGEUP: {
      LONG h = height(_iliFirstVisible);
      y -= _dyView;
      // Pages overlap by the line at the edge, so the reader keeps a point of reference. A view of
      // 100 with a top line of 16 moves up 84. A line of 70 overlaps by 30, so that the page still
      // moves.
      y += h > _dyView ? dySys : std::min(h, _dyView - h);
      break;
    }
    case SB_PAGEDOWN: {
      if (_yScroll + _dyView >= GetScrollHeight() && (_dwFlags & DF_ALLMEASURED)) return 0x10000;
      EnsureMeasured(-1, _yScroll + 2 * _dyView);
      LONG yLine, cpLine;
      LONG iliLast = LineAtY(_yScroll + _dyView - 1, &yLine, &cpLine);
      LONG h = height(iliLast);
      y += _dyView;
      // The same overlap as for page up, taken from the last line in view.
      y -= h > _dyView ? dySys : std::min(h, _dyView - h);
      break;
    }
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The thumb position is a 16-bit value and is scaled back to pixels of the scroll height.
      y = std::min(ScaleFrom16(pos, GetScrollHeight()), _dyContent);
      fTracking = TRUE;
      break;
    case SB_TOP:
      if (static_cast<SHORT>(pos) < 0) return 0;
      y = 0;
      break;
    case SB_BOTTOM:
      if (static_cast<SHORT>(pos) < 0) return 0;
      // _dyContent covers measured lines only, so the bottom is known once the whole text is
      // measured.
      EnsureMeasured(_ped->GetTextLength(), -1);
      y = _dyContent;
      break;
    case SB_ENDSCROLL:
      RefreshScrollBar(TRUE, FALSE);
      return 0x10000;
    default:
      return 0;
  }
  (void)yOld;
  ScrollTo(_xScroll, y, fTracking, FALSE);
  // ScrollTo leaves the bar alone while tracking, so it is brought up to date when the thumb is
  // released.
  if (code == SB_THUMBPOSITION) RefreshScrollBar(TRUE, FALSE);
  return 0x10000 | static_cast<WORD>(_iliFirstVisible - iliOld);
}

// Scrolls to pixel x and y, where -1 keeps an axis as it is. It measures as far as needed, settles
// on a line top unless fExact is set or a tall line is in view, and then updates screen, caret,
// bars and notifications. Returns FALSE when nothing moved.
BOOL CDisplayML::ScrollTo(LONG x, LONG y, BOOL fTracking, BOOL fExact) {
  IVelmQuor* phost = _ped->GetHost();
  const LONG xOld = _xScroll, yOld = _yScroll;
  if (y == -1) y = _yScroll;
  if (x == -1) x = _xScroll;
  LONG yLine = 0, cpLine = _cpFirstLine;
  LONG ili = -1;
  // The first pass may shift y to a line top. The second looks up the line at the new y and ends
  // there.
  for (int pass = 0; pass < 2; pass++) {
    y = std::clamp<LONG>(y, 0, std::max<LONG>(0, GetScrollHeight()));
    EnsureMeasured(-1, y + _dyView);
    // Measuring can change the scroll height, so y is limited once more.
    y = std::clamp<LONG>(y, 0, std::max<LONG>(0, GetScrollHeight()));
    ili = LineAtY(y, &yLine, &cpLine);
    if (ili < 0) break;
    if (pass == 1 || fExact || y == yLine) break;
    // Unless a line at least a third of the view tall is in view, stop at a line top.
    BOOL fTall = FALSE;
    LONG yl = yLine;
    for (LONG i = ili; i < _rgli.Count() && yl < y + _dyView; i++) {
      if (_rgli.Elem(i)->_yHeight * 3 >= _dyView) {
        fTall = TRUE;
        break;
      }
      yl += _rgli.Elem(i)->_yHeight;
    }
    if (fTall) break;
    LONG h = _rgli.Elem(ili)->_yHeight;
    // The stop follows the direction of travel. With lines of 16, a scroll from 0 to 40 stops at
    // 48 and one from 100 to 40 stops at 32. While tracking, the line's top is taken, except near
    // the end, where the next top lets the last lines be reached.
    if (!fTracking)
      y = yLine < yOld ? yLine : yLine + h;
    else
      y = yLine + _dyView > GetScrollHeight() ? yLine + h : yLine;
  }
  if (ili < 0) {
    if (_rgli.Count()) {
      SetFlags(DF_NEEDFULLMEASURE);
      ResetScrollValues();
      return FALSE;
    }
    y = 0;
    _iliFirstVisible = 0;
    _dyFirstVisible = 0;
    _cpFirstVisible = _cpFirstLine;
    _yScroll = 0;
  } else {
    if (y > yLine + _rgli.Elem(ili)->_yHeight) yLine = y;  // past the last line
    SetFirstVisible(ili, std::min(yLine, y), cpLine, y);
  }
  x = std::clamp<LONG>(x, 0, std::max<LONG>(0, _dxContent));
  _xScroll = x;
  LONG dx = xOld - x, dy = yOld - _yScroll;
  if (!dx && !dy) return FALSE;
  if (phost) {
    RECT rcView;
    ComputeViewRect(nullptr, &rcView);
    if (!IsActive() || IsTransparent() || dy >= _dyView || dx >= _dxView) {
      phost->TxInvalidateRect(&rcView, FALSE);
    } else {
      CTxtSelection* psel = _ped->GetSelectionIfAny();
      BOOL fCaret = psel && (psel->GetSelFlags() & SELF_CARETSHOWN) && (_ped->_state & TES_FOCUS);
      // A caret on screen would be copied along with the scrolled pixels, so it is hidden first
      // and shown again afterwards.
      if (fCaret) phost->TxShowCaret(FALSE);
      RECT rcUpdate = rcView;
      phost->TxScrollWindowEx(dx, dy, &rcView, &rcView, nullptr, &rcUpdate, 0);
      phost->TxInvalidateRect(&rcUpdate, FALSE);
      if (fCaret) phost->TxShowCaret(TRUE);
    }
  }
  UpdateSelectionCaret(FALSE);
  if (!fTracking && phost) {
    if (dy) {
      RefreshScrollBar(TRUE, FALSE);
      phost->TxNotify(EN_VSCROLL, nullptr);
    }
    if (dx) {
      RefreshScrollBar(FALSE, FALSE);
      phost->TxNotify(EN_HSCROLL, nullptr);
    }
  }
  if (phost) phost->TxViewChange(TRUE);
  if (QuorTextHasObjects(_ped)) QuorObjectsScrolled(_ped, dx, dy);
  return TRUE;
}

LONG CDisplayML::GetScrollRange(BOOL fVertical) {
  DWORD bars = HostScrollBars();
  LONG r = 0;
  if (fVertical) {
    if (bars & WS_VSCROLL) r = GetScrollHeight();
  } else if ((bars & WS_HSCROLL) && (_dwFlags & DF_HSCROLLABLE)) {
    r = _dxContent + 1;
  }
  // Scroll messages carry a 16-bit position, so the range ends at 65535.
  return std::min<LONG>(r, 0xFFFF);
}

// Returns TRUE when a bar was shown or hidden, which tells UpdateAfterChange that the room for
// text may have changed. Showing a bar can lead the host back into this view; _fInRefreshScrollBar
// turns such inner calls away.
BOOL CDisplayML::RefreshBar(BOOL fVertical, BOOL fRefreshRange) {
  IVelmQuor* phost = _ped->GetHost();
  if (!phost || !IsActive() || _fInRefreshScrollBar) return FALSE;
  if ((_ped->_dwEventMask & ENM_REQUESTRESIZE) && !_ped->HostHas2()) return FALSE;
  DWORD bars = HostScrollBars();
  BOOL fNeeded, fShown;
  if (fVertical) {
    if (!(bars & WS_VSCROLL)) return FALSE;
    fNeeded = GetScrollHeight() > _dyView;
    fShown = (_dwFlags & DF_VSCROLLSHOWN) != 0;
  } else {
    if (!(bars & WS_HSCROLL)) {
      // Without a bar, horizontal scrolling follows ES_AUTOHSCROLL.
      SetFlags((bars & ES_AUTOHSCROLL) ? DF_HSCROLLABLE : 0, (bars & ES_AUTOHSCROLL) ? 0 : DF_HSCROLLABLE);
      return FALSE;
    }
    fNeeded = _dxContent > _dxView;
    // For the horizontal bar, one flag serves both as "scrollable" and as "shown".
    fShown = (_dwFlags & DF_HSCROLLABLE) != 0;
  }
  _fInRefreshScrollBar = TRUE;
  const INT bar = fVertical ? SB_VERT : SB_HORZ;
  BOOL fToggled = FALSE;
  if (fNeeded != fShown) {
    if (_dwFlags & DF_DEFERSCROLLBARS) {
      // The change is merely noted; UpdateAfterChange calls again once the deferral is lifted.
      SetFlags(DF_SCROLLBARPENDING);
      _fInRefreshScrollBar = FALSE;
      return FALSE;
    }
    WORD flag = fVertical ? DF_VSCROLLSHOWN : DF_HSCROLLABLE;
    SetFlags(fNeeded ? flag : 0, fNeeded ? 0 : flag);
    if (!fNeeded) {
      // Nothing left to scroll: back to the start.
      if (fVertical) SetFirstVisible(0, 0, _cpFirstLine, 0);
      else _xScroll = 0;
    }
    // Here the bar stays in place and is just enabled or disabled. The view keeps its size, so
    // fToggled remains FALSE.
    if (bars & ES_DISABLENOSCROLL) {
      phost->TxEnableScrollBar(bar, fNeeded ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
      if (!fNeeded) phost->TxInvalidateRect(nullptr, FALSE);
    } else {
      CTxtSelection* psel = _ped->GetSelectionIfAny();
      BOOL fCaret = psel && (psel->GetSelFlags() & SELF_CARETSHOWN) && (_ped->_state & TES_FOCUS);
      if (fCaret) phost->TxShowCaret(FALSE);
      phost->TxShowScrollBar(bar, fNeeded);
      phost->TxInvalidateRect(nullptr, FALSE);
      if (fCaret) phost->TxShowCaret(TRUE);
      phost->TxViewChange(FALSE);
      fToggled = TRUE;
    }
  }
  if (fNeeded) {
    if (fRefreshRange) phost->TxSetScrollRange(bar, 0, GetScrollRange(fVertical), TRUE);
    LONG pos = fVertical ? ToVScrollUnits(_yScroll) : ScaleTo16(_xScroll, GetHScrollExtent());
    phost->TxSetScrollPos(bar, pos, TRUE);
  }
  _fInRefreshScrollBar = FALSE;
  return fToggled;
}

void CDisplayML::RefreshScrollBar(BOOL fVertical, BOOL fRefreshRange) { RefreshBar(fVertical, fRefreshRange); }

// Invalidates the visible lines that hold characters from cp to cp + cch, each from its left edge
// to the right edge of the view.
BOOL CDisplayML::InvalidateCharRange(LONG cp, LONG cch, BOOL) {
  IVelmQuor* phost = _ped->GetHost();
  if (cch == 1 && QuorTextHasObjects(_ped)) {
    CPlainTxtPosition tp(_ped, cp);
    // 0xFFFC is the Unicode object replacement character. If the object can be invalidated by
    // itself, its line need not be.
    if (tp.GetChar() == 0xFFFC && QuorInvalidateObject(_ped, cp)) return TRUE;
  }
  if (_pfreeze) {
    ViewFreeze& fr = *_pfreeze;
    // While the view is frozen, ranges are merged into one that spans them: 5 to 8 and 20 to 22
    // become 5 to 22. A negative cpFirst means that nothing has been collected yet.
    if (fr.cpFirst < 0) {
      fr.cpFirst = cp;
      fr.cpLast = cp + cch;
    } else {
      fr.cpFirst = std::min(fr.cpFirst, cp);
      fr.cpLast = std::max(fr.cpLast, cp + cch);
    }
    return TRUE;
  }
  if (!phost || !_rgli.Count()) return TRUE;
  RECT rcView;
  ComputeViewRect(nullptr, &rcView);
  LONG cpLine, yLine;
  // A range that starts at or above the first visible line needs no search; -1 makes the next test
  // begin at that line.
  LONG ili = cp <= _cpFirstVisible ? -1 : FindLine(cp, FALSE, &cpLine, &yLine);
  if (ili < _iliFirstVisible) {
    ili = _iliFirstVisible;
    cpLine = _cpFirstVisible;
    yLine = _yScroll + _dyFirstVisible;
  }
  const LONG cpEnd = cp + cch;
  for (; ili < _rgli.Count(); ili++) {
    const CLine* pli = _rgli.Elem(ili);
    LONG yTop = rcView.top + yLine - _yScroll;
    if (yTop >= rcView.bottom || cpLine > cpEnd) break;
    RECT rc = {std::max<LONG>(rcView.left, rcView.left + pli->_xLeft - _xScroll), std::max(yTop, rcView.top), rcView.right,
               std::min<LONG>(yTop + pli->_yHeight, rcView.bottom)};
    if (rc.bottom > rc.top) phost->TxInvalidateRect(&rc, FALSE);
    cpLine += pli->_cch;
    yLine += pli->_yHeight;
    // The second condition makes an empty range at cp still invalidate the line that holds it.
    if (cpLine >= cpEnd && cpLine > cp) break;
  }
  phost->TxViewChange(FALSE);
  return TRUE;
}

// Lays the whole text out at a trial width, taken from pwidth when wrapping, and returns the size
// it needs with insets and selection bar. The view's own sizes are put back afterwards.
HRESULT CDisplayML::GetNaturalSize(LONG* pwidth, LONG* pheight) {
  if (!pwidth || !pheight) return E_INVALIDARG;
  if (!_dxpInch || !_dypInch) SetResolution(QuorLib().xPerInchScreen, QuorLib().yPerInchScreen);
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  LONG selBar = _ped->GetSelBarWidthPixels(this);
  const SHORT dxViewOld = _dxView;
  const LONG dyClientOld = _dyClient;
  const LONG dxWrapOld = _dxWrapTwips;
  _dyClient = *pheight;
  if (IsWordWrapOn()) {
    _dxView = static_cast<SHORT>(std::max<LONG>(0, *pwidth - inset.left - inset.right - selBar));
  } else {
    // Wide enough to act as no limit, yet it still fits the SHORT that holds the view width.
    _dxView = 0x5FFF;
  }
  LONG cpWait = _cpWait, yWait = _yWait;
  _cpWait = _yWait = -1;
  BOOL fOk = MeasureFromStart(FALSE);
  _cpWait = cpWait;
  _yWait = yWait;
  LONG dx = _dxContent, dy = _dyContent;
  _dxView = dxViewOld;
  _dyClient = dyClientOld;
  _dxWrapTwips = dxWrapOld;
  // The array now holds lines wrapped for the trial width, so the view has to measure again before
  // it uses them.
  SetFlags(DF_NEEDFULLMEASURE);
  if (!fOk) return E_FAIL;
  *pwidth = dx + 1 + inset.left + inset.right + selBar;
  *pheight = dy + inset.top + inset.bottom;
  return S_OK;
}

// Copies settings and scroll state but no lines; the flag for a full measure makes the copy build
// its own. The caller owns the result.
CDisplay* CDisplayML::Clone() {
  auto* pdp = new CDisplayML(_ped);
  if (!pdp) return nullptr;
  pdp->_dxView = _dxView;
  pdp->_dyView = _dyView;
  pdp->_dyClient = _dyClient;
  pdp->_dxpInch = _dxpInch;
  pdp->_dypInch = _dypInch;
  pdp->_xScroll = _xScroll;
  pdp->_dwFlags = static_cast<WORD>((_dwFlags & (DF_VSCROLLSHOWN | DF_HSCROLLABLE | DF_WORDWRAP)) | DF_NEEDFULLMEASURE);
  pdp->_cpFirstVisible = _cpFirstVisible;
  pdp->_iliFirstVisible = _iliFirstVisible;
  pdp->_yScroll = _yScroll;
  pdp->_dxWrapTwips = _dxWrapTwips;
  pdp->_pdrawContext = _pdrawContext;
  if (_pddWrap) {
    // Each view deletes its own device in its destructor, so the copy needs a separate object.
    pdp->_pddWrap = new CDevDesc(_ped);
    if (pdp->_pddWrap) {
      *pdp->_pddWrap = *_pddWrap;
    }
  }
  // A copy is not one of the engine's listeners: it draws once and goes.
  return pdp;
}

// ---- wrap device

BOOL CDisplayML::SetMeasureDevice(HDC hdc) {
  // The refusal comes before the present device is deleted, so that one stays in use.
  if (hdc && GetDeviceCaps(hdc, TECHNOLOGY) == 5 /* DT_METAFILE */) return FALSE;
  delete _pddWrap;
  _pddWrap = nullptr;
  if (hdc) {
    _pddWrap = new CDevDesc(_ped);
    if (!_pddWrap) return FALSE;
    _pddWrap->AttachDC(hdc);
  }
  return TRUE;
}

BOOL CDisplayML::SetWrapDevice(HDC hdc, LONG dxLineTwips) {
  if (!SetMeasureDevice(hdc)) return FALSE;
  // A null device with a nonzero width turns wrapping off. A null device with width 0 wraps to the
  // window.
  SetWordWrap(hdc != nullptr || dxLineTwips == 0);
  if (dxLineTwips > 0) {
    LONG dpi = _dxpInch ? _dxpInch : 96;
    LONG dxAve = QuorLib().sysFontAveCharWidth > 0 ? QuorLib().sysFontAveCharWidth : 8;
    // The least width is one average character in twips, rounded: 8 pixels at 96 dpi give (23040 +
    // 96) / 192 = 120. A narrower line could not hold a character.
    dxLineTwips = std::max<LONG>(dxLineTwips, (dxAve * 2880 + dpi) / (2 * dpi));
  }
  _dxWrapTwips = dxLineTwips;
  RefreshView();
  UpdateSelectionCaret(FALSE);
  return TRUE;
}

// ---- rendering

void CDisplayML::RenderLines(const RECT& rcView, const RECT& rcClip) {
  // The top of the clip in document pixels. Drawing starts with the line there and goes on until
  // RenderLine returns FALSE, so lines above and below the clip cost nothing.
  LONG yClipTopDoc = _yScroll + std::max(rcClip.top, rcView.top) - rcView.top;
  LONG yLine = 0, cpLine = _cpFirstLine;
  LONG ili = LineAtY(yClipTopDoc, &yLine, &cpLine);
  CRenderer re(this);
  if (ili >= 0 && yLine + _rgli.Elem(ili)->_yHeight <= yClipTopDoc) ili = -1;  // nothing but background
  LONG yOffscreen = 0;
  if (ili >= 0 && IsScreenView() && !(_pdrawContext && _pdrawContext->aspect == DVASPECT_DOCPRINT) &&
      ((_dwFlags & DF_OFFSCREENLINES) || (_ped->IsRich() && !IsTransparent()))) {
    SetFlags(0, DF_OFFSCREENLINES);
    LONG y = yLine;
    // Looks for the tallest marked line among those that reach into the clip.
    for (LONG i = ili; i < _rgli.Count() && rcView.top + y - _yScroll < rcClip.bottom; i++) {
      const CLine* pli = _rgli.Elem(i);
      if (pli->_bFlags & LF_OFFSCREEN) yOffscreen = std::max<LONG>(yOffscreen, pli->_yHeight);
      y += pli->_yHeight;
    }
    if (yOffscreen && rcClip.top < rcView.top) yOffscreen += rcView.top - rcClip.top;
  }
  if (ili >= 0) re.SetCp(cpLine);
  re.SetCurrentY(ili >= 0 ? rcView.top + yLine - _yScroll : rcView.top);
  if (!re.StartRender(rcView, rcClip, yOffscreen)) return;
  if (ili >= 0) {
    for (LONG i = ili; i < _rgli.Count(); i++) {
      BOOL fLast = i == _rgli.Count() - 1;
      if (!re.RenderLine(*_rgli.Elem(i), fLast)) break;
    }
  }
  re.EndRender();
}

// ---- the printer view

CDisplayPrinter::CDisplayPrinter(CTxtEdit* ped, LONG dxPageTwips, LONG dyPageTwips, DWORD flags)
    : CDisplayML(ped), _dwFormatFlags(flags) {
  _dxWrapTwips = dxPageTwips;
  _dyPageTwips = dyPageTwips;
  SetFlags(DF_PRINTER | DF_ALLMEASURED | DF_WORDWRAP);
}

BOOL CDisplayPrinter::IsRasterPrinter() { return _hdc && GetDeviceCaps(_hdc, TECHNOLOGY) == DT_RASPRINTER; }

LONG CDisplayPrinter::GetWrapWidth() {
  // With bit 2 set, lines wrap at the page width less the insets, which FormatPage stores in
  // _dxView.
  if (_dwFormatFlags & 2) return _dxView;
  return CDisplayML::GetWrapWidth();
}

HRESULT CDisplayPrinter::GetNaturalSize(LONG* pwidth, LONG* pheight) {
  if (!pwidth || !pheight) return E_INVALIDARG;
  *pwidth = _dxContent;
  *pheight = _dyContent;
  return S_OK;
}

// Gives the page its size in twips. Call it before FormatPage, which takes the wrap width, the
// height and the flags from here.
void CDisplayPrinter::SetFormatRequest(const RECT& rcRender, const RECT& rcPage, DWORD flags) {
  _rcRender = rcRender;
  _rcPage = rcPage;
  _dwFormatFlags = flags;
  _dxWrapTwips = rcRender.right - rcRender.left;
  _dyPageTwips = rcRender.bottom - rcRender.top;
}

// Fills the array with lines from cpFirst until the page is full or cpLimit is reached. Returns
// the position at which the page ended, so passing it back as cpFirst continues the text, or -1 on
// failure.
LONG CDisplayPrinter::FormatPage(LONG cpFirst, LONG cpLimit) {
  _hdcLastRender = _hdc;
  CDevDesc* pddMeasure = _pddWrap ? _pddWrap : this;
  LONG dypMeasure = pddMeasure->GetDypInch() ? pddMeasure->GetDypInch() : 96;
  LONG dyp = _dypInch ? _dypInch : 96;
  // Converts twips to pixels and rounds by adding half of 1440; 15840 twips at 600 dpi give 6600.
  // The 64-bit product keeps long pages at high resolutions from overflowing.
  _dyClient = static_cast<LONG>((static_cast<long long>(_dyPageTwips) * dyp + 720) / 1440);
  LONG dyPageMeasure = static_cast<LONG>((static_cast<long long>(_dyPageTwips) * dypMeasure + 720) / 1440);
  LONG dyPageRender = _dyClient;
  const LONG cchText = _ped->GetTextLength();
  if (cpLimit < 0 || cpLimit > cchText) cpLimit = cchText;
  cpFirst = std::clamp<LONG>(cpFirst, 0, cchText);
  CMeasurer me(this);
  me.SetCp(cpFirst);
  // A page that starts on a paragraph end begins after it.
  {
    CPlainTxtPosition tp(_ped, cpFirst);
    WCHAR ch = tp.GetChar();
    if (cpFirst < cchText && ch == 13) {
      tp.AdvanceOverParagraphMark();
      me.SetCp(tp.GetCp());
    } else if (cpFirst < cchText && ch == 10) {
      me.SetCp(cpFirst + 1);
    }
  }
  // Line positions in this view are summed from _cpFirstLine, so it has to be the page's first
  // character before any line is looked up.
  _cpFirstLine = me.GetCp();
  _cpFirstVisible = _cpFirstLine;
  _rgli.Truncate(0);
  _iliFirstVisible = 0;
  _yScroll = 0;
  _dyFirstVisible = 0;
  BOOL fFirst = StartsParagraph(0, _cpFirstLine);
  UINT wrap = MODE_WORDWRAP;
  if (_dwFormatFlags & 2) {
    RECT inset;
    _ped->GetViewInsetPixels(this, &inset);
    LONG dxp = _dxpInch ? _dxpInch : 96;
    _dxView = static_cast<SHORT>(std::max<LONG>(0, CDevDesc::TwipsToPixels(_dxWrapTwips, dxp) - inset.left - inset.right));
    dyPageMeasure -= inset.top + inset.bottom;
    dyPageRender -= inset.top + inset.bottom;
    // A single-line control is laid out without wrapping.
    if (!(_ped->HostPropertyBits(TXTBIT_MULTILINE) & TXTBIT_MULTILINE)) {
      SetWordWrap(FALSE);
      wrap = 0;
    } else {
      SetWordWrap(TRUE);
    }
  }
  LONG yMeasure = 0, yRender = 0;
  if (me.GetCp() >= cpLimit) {
    // Nothing left for this page: one empty line.
    CLine* pli = AddLine(_rgli);
    if (!pli) {
      ReportOutOfMemory();
      return -1;
    }
    me.NewLine(fFirst);
    me.MeasureLine(pli, -1, 0, wrap | (fFirst ? MODE_FIRSTLINE : 0));
    _dyContent = pli->_yHeight;
    RecalcContentWidth();
    _cpCalcMax = me.GetCp();
    return _cpCalcMax;
  }
  while (me.GetCp() < cpLimit) {
    LONG cpLineStart = me.GetCp();
    CLine li;
    me.NewLine(fFirst);
    if (!me.MeasureLine(&li, -1, cpLimit - cpLineStart, wrap | (fFirst ? MODE_FIRSTLINE : 0)) || li._cch <= 0) {
      _rgli.Truncate(0);
      _dxContent = _dyContent = 0;
      return -1;  // a failed measure is not reported as out of memory
    }
    LONG dyLineMeasure = pddMeasure == this ? li._yHeight : MulDiv(li._yHeight, dypMeasure, dyp);
    // The first line is taken even if it is taller than the page. Otherwise the page would end
    // where it began and the caller would never get further.
    BOOL fFits = _rgli.Count() == 0 || yMeasure + dyLineMeasure <= dyPageMeasure;
    if (!fFits) {
      // Without bit 1, the line that no longer fits is still stored, so that the part of it on the
      // page can be drawn. It does not count toward _dyContent.
      if (!(_dwFormatFlags & 1)) {
        CLine* pli = AddLine(_rgli);
        if (pli) *pli = li;
      }
      // Goes back to the start of that line, so that the next page begins with it.
      me.SetCp(cpLineStart);
      break;
    }
    CLine* pli = AddLine(_rgli);
    if (!pli) {
      _rgli.Truncate(0);
      _dxContent = _dyContent = 0;
      return -1;  // a failed measure is not reported as out of memory
    }
    *pli = li;
    yMeasure += dyLineMeasure;
    yRender += li._yHeight;
    fFirst = li._cchEOP != 0;
  }
  (void)dyPageRender;
  _dyContent = yRender;
  RecalcContentWidth();
  _cpCalcMax = me.GetCp();
  _yCalcMax = yRender;
  return _cpCalcMax;
}

// Draws the lines of the last FormatPage into the band. The insets reduce the text area, while the
// clip remains the whole band.
void CDisplayPrinter::RenderPage(const RECT& rcBand) {
  RECT rcView = rcBand;
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  rcView.left += inset.left;
  rcView.top += inset.top;
  rcView.right -= inset.right;
  rcView.bottom -= inset.bottom;
  _dyView = std::max<LONG>(0, rcView.bottom - rcView.top);
  // With bit 2 set, _dxView is the width the lines were wrapped to and has to stay as FormatPage
  // left it.
  if (!(_dwFormatFlags & 2)) _dxView = static_cast<SHORT>(rcView.right - rcView.left);
  RenderLines(rcView, rcBand);
}
