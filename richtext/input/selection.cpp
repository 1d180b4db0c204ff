/*
 * Places the one visible selection, swaps its text and answers questions about its extent. A
 * selection is an active end plus a signed length, so the anchor lies at active end minus length,
 * and a negative length means the active end is in front. Mouse methods turn a point into a
 * position, widen it to a word, line or paragraph, and leave that unit in the anchor-word fields,
 * which ExtendToPoint later reads to grow the selection by the same unit. After a change the view
 * is updated from the new range, while the drawn fields remember which stretch was last
 * highlighted.
 */
#include "richtext/input/selection.h"

#include <algorithm>
#include <string>

#include "richtext/display/line.h"
#include "richtext/store/word_break.h"

CTxtSelection::CTxtSelection(CDisplay* pdp) : CTxtRange(pdp->GetPed(), 0, 0), _pdp(pdp) {
  _dwFlags |= RF_SELECTION;
  _dwSelFlags |= SELF_CARETSHOWN;
  if (!(GetPed()->_state & TES_HIDESELECTION)) _dwSelFlags |= SELF_HIGHLIGHTSHOWN;
}

CTxtSelection::~CTxtSelection() = default;


// ---- setting

void CTxtSelection::SetSelection(LONG cpActive, LONG cpAnchor) {
  CTxtEdit* ped = GetPed();
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  // A bare position says nothing about a line side, so at a wrap the caret goes to the start of
  // the following line.
  _dwSelFlags &= ~SELF_EOLSIDE;
  // Both ends are limited to the text first, so that the length of any pair of positions fits.
  LONG cchText = GetTextLength();
  cpActive = std::clamp<LONG>(cpActive, 0, cchText);
  cpAnchor = std::clamp<LONG>(cpAnchor, 0, cchText);
  // The length is signed: active 2 with anchor 7 gives -5, active 7 with anchor 2 gives 5.
  SetActiveAndLength(cpActive, cpActive - cpAnchor);
  if (ped->IsInPlaceActive()) {
    UpdateSelectionView(TRUE);
  } else {
    // Without an active view nothing is drawn here. The new range is noted as the drawn one and
    // the host is asked to repaint everything.
    _cpDrawn = GetCp();
    _cchDrawn = GetCch();
    if (!(ped->_state & TES_HIDESELECTION) && ped->GetHost()) {
      ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
      ped->GetHost()->TxViewChange(TRUE);
    }
  }
  _selMode = SELMODE_CHARS;
}

void CTxtSelection::SelectAll() {
  CTxtEdit* ped = GetPed();
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  LONG cch = GetTextLength();
  // The active end goes to the end of the text and the anchor to 0.
  SetActiveAndLength(cch, cch);
  UpdateSelectionView(FALSE);
}

// ---- editing

LONG CTxtSelection::ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel) {
  return ReplaceRangeWithMode(cchNew, pch, publdr, fRecordSel ? 1 : 0);
}

LONG CTxtSelection::ReplaceRangeWithMode(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, LONG mode) {
  CTxtEdit* ped = GetPed();
  _selMode = SELMODE_CHARS;
  // A negative count means the text is zero-terminated and gets measured here; a null pointer then
  // counts as no text.
  if (cchNew < 0) cchNew = pch ? static_cast<LONG>(std::char_traits<WCHAR>::length(pch)) : 0;
  if (!GetCch() && !cchNew) return 0;
  if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkSelChanged();
  // Remembered because the flag is cleared during the replacement and put back once the text has
  // changed.
  BOOL fHighlight = (_dwSelFlags & SELF_HIGHLIGHTSHOWN) != 0;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  if (fHighlight && _cchDrawn) {
    // The old highlight goes; the caret stands in for it.
    _dwSelFlags &= ~SELF_HIGHLIGHTSHOWN;
    if (ped->IsInPlaceActive()) {
      // The sign of the drawn length tells on which side of the drawn active end the stretch lies.
      // With _cpDrawn 9, a length of 4 invalidates 5 to 9 and a length of -4 invalidates 9 to 13.
      LONG cpDrawnMin = _cchDrawn > 0 ? _cpDrawn - _cchDrawn : _cpDrawn;
      _pdp->InvalidateCharRange(cpDrawnMin, _cchDrawn > 0 ? _cchDrawn : -_cchDrawn, FALSE);
    }
  }
  _dwSelFlags |= SELF_CARETSHOWN;
  // After a pure deletion the caret lands at cpMin. If that is not the first position of its line,
  // it is tied to the end-of-line side; a line that can't be found counts as a line start.
  if (!cchNew && ped->IsInPlaceActive()) {
    LONG line = _pdp->LineIndexOfCp(cpMin, FALSE);
    LONG cpLine = line >= 0 ? _pdp->GetLineCpAndY(line, nullptr) : cpMin;
    if (cpLine != cpMin) _dwSelFlags |= SELF_EOLSIDE; else _dwSelFlags &= ~SELF_EOLSIDE;
  }
  if (!ped->IsStreaming() && ped->IsInPlaceActive() && !_pdp->EnsureMeasured(cpMin, -1)) return 0;
  // The record has to be made before the text changes, since the replacement moves the active end
  // and empties the range. For a backspace over 4 to 5, mode 3 notes position 5, where the caret
  // stood; a forward delete of the same character uses mode 2 and notes 4.
  if (publdr && mode) {
    LONG cp = GetCp(), cch = GetCch();
    if (mode == 3) {
      cp = cpMost;
      cch = 0;
    } else if (mode != 1) {
      cp = cpMin;
      cch = 0;
    }
    RecordSelection(publdr, ped, cp, cch, cpMin + cchNew, 0, 1);
  }
  LONG cchDone = CTxtRange::ReplaceRange(cchNew, pch, publdr, FALSE);
  // The new text is not highlighted, so the drawn stretch shrinks to nothing at the new active
  // end.
  _cpDrawn = GetCp();
  _cchDrawn = 0;
  if (fHighlight) _dwSelFlags |= SELF_HIGHLIGHTSHOWN;
  // Behind a paragraph mark the caret belongs to the new line, never to the end of the line the
  // mark closes.
  if (_rpTX.IsAfterParagraphMark()) _dwSelFlags &= ~SELF_EOLSIDE;
  if (ped->IsInPlaceActive())
    UpdateCaret(fHighlight);
  else
    ped->_state |= TES_SCROLLOWED;
  return cchDone;
}

WORD CTxtSelection::GetSelectionType(SELCHANGE* psc) {
  LONG cpMin, cpMost;
  // One selected character gives SEL_TEXT alone, two or more add SEL_MULTICHAR. A null record is
  // allowed when just the type is wanted.
  LONG cch = GetRange(cpMin, cpMost);
  // Object placeholders count as text until embedded objects exist.
  WORD type = cch ? static_cast<WORD>(SEL_TEXT | (cch >= 2 ? SEL_MULTICHAR : 0)) : static_cast<WORD>(SEL_EMPTY);
  if (psc) {
    psc->chrg.cpMin = cpMin;
    psc->chrg.cpMax = cpMost;
    psc->seltyp = type;
  }
  return type;
}

void CTxtSelection::GetDrawnBounds(LONG* pcpMin, LONG* pcpMost) const {
  *pcpMin = _cchDrawn > 0 ? _cpDrawn - _cchDrawn : _cpDrawn;
  *pcpMost = _cchDrawn > 0 ? _cpDrawn : _cpDrawn - _cchDrawn;
}

BOOL CTxtSelection::PointInSelection(POINT pt) {
  LONG cpMin, cpMost;
  if (!GetRange(cpMin, cpMost)) return FALSE;
  LONG cp = _pdp->CpFromPoint(pt, nullptr, nullptr, nullptr, FALSE);
  if (cp < 0) return FALSE;
  // A hit strictly between the ends is inside. A hit on either end can come from both sides of
  // that edge, so the two cases below compare the x of the point with the x of the edge.
  if (cp > cpMin && cp < cpMost) return TRUE;
  POINT ptEnd = {0, 0};
  if (cp == cpMin) {
    CRchTxtPtr rtp(GetPed(), cpMin);
    return _pdp->PointFromCp(rtp, nullptr, FALSE, &ptEnd, nullptr, TA_DISPLAY_TOP) >= 0 && pt.x > ptEnd.x;
  }
  if (cp == cpMost) {
    CRchTxtPtr rtp(GetPed(), cpMost);
    // The end is measured on its end-of-line side. If the selection stops at a wrap, the edge is
    // thus the right end of its last line and not the left end of the next one.
    return _pdp->PointFromCp(rtp, nullptr, TRUE, &ptEnd, nullptr, TA_DISPLAY_TOP) >= 0 && pt.x < ptEnd.x;
  }
  return FALSE;
}

namespace {
// The characters of a display line without its closing paragraph mark.
LONG LineTextLength(CTxtEdit* ped, CDisplay* pdp, LONG line, LONG* pcpStart) {
  LONG cpStart = pdp->GetLineCpAndY(line, nullptr);
  if (cpStart < 0) {
    *pcpStart = 0;
    return 0;
  }
  // The line runs up to the start of the next one, or to the end of the text for the last line;
  // closing mark characters are then stepped over backwards. A line from 10 to 16 that closes with
  // 13, 10 has length 4.
  LONG cpNext = pdp->GetLineCpAndY(line + 1, nullptr);
  if (cpNext < 0) cpNext = ped->GetTextLength();
  CPlainTxtPosition tp(ped, cpNext);
  while (tp.GetCp() > cpStart && IsASCIIEOP(tp.GetPrevChar())) tp.MoveBy(-1);
  *pcpStart = cpStart;
  return tp.GetCp() - cpStart;
}
}  // namespace

LONG CTxtSelection::UnselectedCharsOnLines() {
  CTxtEdit* ped = GetPed();
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  LONG cpStart;
  // With nothing selected the answer is the whole text length of the caret's line.
  if (!cch) return LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMin, TRUE), &cpStart);
  LONG before = 0, after = 0;
  // The start is looked up on its line-start side and the end on its end-of-line side, so a
  // selection that ends at a wrap is measured against the line it fills.
  LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMin, FALSE), &cpStart);
  before = cpMin - cpStart;
  LONG len = LineTextLength(ped, _pdp, _pdp->LineIndexOfCp(cpMost, TRUE), &cpStart);
  after = cpStart + len - cpMost;
  // On a line starting at 10 with 9 characters before its mark, a selection of 12 to 15 leaves 2
  // in front and 4 behind, 6 in all. If the selection takes in the mark, the second part is
  // negative and counts as 0.
  return before + (after > 0 ? after : 0);
}

// ---- phase adjuster

CSelPhaseAdjuster::CSelPhaseAdjuster(CTxtEdit* ped) : _ped(ped), _pcc(ped->GetCallMgr()) {
  if (_pcc) _pcc->RegisterComponent(this, CC_KEY_SELPHASE);
}

CSelPhaseAdjuster::~CSelPhaseAdjuster() {
  if (_pcc) _pcc->UnregisterComponent(this);
  // -1 means that no position was handed over during the call, so the current selection stays as
  // it is.
  if (_cp == -1) return;
  // SetSelection wants an anchor, not a length: position 9 with length 4 becomes anchor 5.
  if (CTxtSelection* psel = _ped->GetSelection()) psel->SetSelection(_cp, _cp - _cch);
  if (_ped->IsInPlaceActive() && _ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
}

// ---- by the mouse

namespace {
BOOL IsEOPChar(WCHAR ch) { return IsASCIIEOP(ch) || ch == 0x2028 || ch == 0x2029; }
void StopTyping(CTxtEdit* ped) {
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
}
}  // namespace

LONG CTxtSelection::CpAtPoint(POINT pt, BOOL fExact, LONG* pili) {
  if (!_pdp) return -1;
  CLinePosition lp(_pdp);
  LONG cp = _pdp->CpFromPoint(pt, nullptr, nullptr, &lp, fExact);
  // The line index comes from the same hit test as the position. At a wrap the position alone
  // could mean either of two lines.
  if (pili) *pili = lp.GetLineIndex();
  return cp;
}

LONG CTxtSelection::WordEndFrom(LONG cp) {
  CPlainTxtPosition tp(GetPed(), cp);
  // A paragraph mark counts as a word of its own, so its end is just behind the whole mark.
  if (tp.IsAtParagraphMark()) {
    tp.AdvanceOverParagraphMark();
    return tp.GetCp();
  }
  tp.FindWordBreak(WB_MOVEWORDRIGHT);
  return tp.GetCp();
}

LONG CTxtSelection::WordStartFrom(LONG cp) {
  CPlainTxtPosition tp(GetPed(), cp);
  // Starting from a word's first character this goes to the word before, which is why callers pass
  // the word's end. In "one two", the end of the word at 4 is 7 and its start 4, while a move left
  // directly from 4 would give 0.
  tp.FindWordBreak(WB_MOVEWORDLEFT);
  return tp.GetCp();
}

void CTxtSelection::SetCaretAtPoint(POINT pt, BOOL fUpdate) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  CLinePosition lp(_pdp);
  if (!_pdp) return;
  LONG cp = _pdp->CpFromPoint(pt, nullptr, nullptr, &lp, FALSE);
  if (cp < 0) return;
  LONG cch = GetTextLength();
  if (!ped->IsRich() && ped->IsMultiLine() && cch > 0) {
    // Below the last line of a plain text that ends with a paragraph mark: the empty line after it.
    CPlainTxtPosition tpEnd(ped, cch);
    const CLine* pli = lp.CurrentLine();
    if (tpEnd.IsAfterParagraphMark() && pli && pli->_yHeight > 0) {
      RECT rcView;
      _pdp->ComputeViewRect(nullptr, &rcView);
      // The point is converted from view to document height, to be compared with the total height
      // of the text lines.
      LONG yDoc = pt.y + _pdp->GetYScroll() - rcView.top;
      LONG cLines = _pdp->GetLineCount();
      // If the two sides of the text end lie on different lines, the empty last line is part of
      // the count and is taken off. With 4 lines of height 16 the limit is 48, so a click at 50
      // goes to the end of the text.
      if (_pdp->LineIndexOfCp(cch, FALSE) != _pdp->LineIndexOfCp(cch, TRUE)) cLines--;
      if (yDoc >= cLines * pli->_yHeight) cp = cch;
    }
  }
  SetActiveAndLength(cp, 0);
  // A hit behind the last character of a line has the same position as the start of the next line.
  // The flag keeps the caret on the line that was clicked.
  if (cp != cch && lp.GetOffset() > 0 && lp.CurrentLine() && lp.GetOffset() >= lp.CurrentLine()->_cch)
    _dwSelFlags |= SELF_EOLSIDE;
  else
    _dwSelFlags &= ~SELF_EOLSIDE;
  if (fUpdate) UpdateSelectionView(TRUE);
  SetAutoWordAnchor(GetCp());
  _selMode = SELMODE_CHARS;
}

void CTxtSelection::SelectWordAtPoint(POINT pt) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  LONG cp = CpAtPoint(pt, FALSE);
  if (cp < 0) return;
  CPlainTxtPosition tp(ped, cp);
  LONG cpMin, cpMost;
  if (tp.IsAtParagraphMark()) {
    // The point may have hit the middle of a mark of several characters; both ends are moved so
    // that the mark is selected whole.
    tp.SnapToParagraphMarkStart();
    cpMin = tp.GetCp();
    tp.AdvanceOverParagraphMark();
    cpMost = tp.GetCp();
  } else {
    cpMost = WordEndFrom(cp);
    // The end is found first and the start from there, which also works when the hit is on the
    // word's first character. A start behind the hit is pulled back to it.
    cpMin = WordStartFrom(cpMost);
    if (cpMin > cp) cpMin = cp;
  }
  SetActiveAndLength(cpMost, cpMost - cpMin);
  // The word is kept as the anchor unit, so that a following drag can turn round without losing
  // part of it.
  _cpAutoWordAnchor = cpMin;
  _cpAnchorWordMin = _cpWordMin = cpMin;
  _cpAnchorWordMost = _cpWordMost = cpMost;
  _dwSelFlags &= ~(SELF_AUTOWORDMODE | SELF_AUTOWORDCHARS);
  UpdateSelectionView(FALSE);
  _selMode = SELMODE_WORDS;
}

void CTxtSelection::SelectLineAtPoint(POINT pt) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  LONG ili = -1;
  if (CpAtPoint(pt, FALSE, &ili) < 0) return;
  LONG cpStart = _pdp->GetLineCpAndY(ili, nullptr);
  LONG cpEnd = _pdp->GetLineCpAndY(ili + 1, nullptr);
  if (cpStart < 0) return;
  // The last line has no successor and gets -1 as its end, which is replaced by the end of the
  // text.
  if (cpEnd < cpStart) cpEnd = GetTextLength();
  SetActiveAndLength(cpEnd, cpEnd - cpStart);
  _cpAnchorWordMin = _cpWordMin = cpStart;
  _cpAnchorWordMost = _cpWordMost = cpEnd;
  UpdateSelectionView(FALSE);
  _selMode = SELMODE_LINES;
}

void CTxtSelection::SelectParagraphAtPoint(POINT pt) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  LONG cp = CpAtPoint(pt, FALSE);
  if (cp < 0) return;
  CTxtRange rg(ped, cp, 0);
  LONG cpMin, cpMost;
  rg.ParagraphBounds(&cpMin, &cpMost);
  SetActiveAndLength(cpMost, cpMost - cpMin);
  _cpAnchorWordMin = _cpWordMin = cpMin;
  _cpAnchorWordMost = _cpWordMost = cpMost;
  UpdateSelectionView(FALSE);
  _selMode = SELMODE_PARAS;
}

void CTxtSelection::ExtendToPoint(POINT pt) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  LONG ili = -1;
  LONG cpP = CpAtPoint(pt, TRUE, &ili);
  if (cpP < 0) return;
  LONG cchOld = GetCch();
  LONG cpAnchorOld = GetCp() - cchOld;
  if (_selMode >= SELMODE_WORDS && _selMode <= SELMODE_PARAS) {
    LONG cpMin, cpMost;
    GetRange(cpMin, cpMost);
    BOOL fForward = cchOld >= 0;
    // The pointer has crossed the anchor, so the anchor moves to the far side of its unit. With
    // the word 4 to 8 as anchor and the pointer at 2, the range first becomes active end 4, anchor
    // 8, and then reaches from 2 to 8.
    if ((fForward && cpP <= cpMin) || (!fForward && cpP >= cpMost)) {
      // Back over the anchor: the anchor unit is kept whole, its active end towards the point.
      if (cpP < _cpAnchorWordMin)
        SetActiveAndLength(_cpAnchorWordMin, _cpAnchorWordMin - _cpAnchorWordMost);
      else
        SetActiveAndLength(_cpAnchorWordMost, _cpAnchorWordMost - _cpAnchorWordMin);
    }
  }
  LONG cpLineStart = ili >= 0 ? _pdp->GetLineCpAndY(ili, nullptr) : -1;
  LONG cpLineEnd = ili >= 0 ? _pdp->GetLineCpAndY(ili + 1, nullptr) : -1;
  if (cpLineEnd < 0) cpLineEnd = GetTextLength();
  // A point behind a line's last character yields the start of the next line. Going back to the
  // hit line's start keeps the line or paragraph below from being selected as well.
  if ((_selMode == SELMODE_LINES || _selMode == SELMODE_PARAS) && cpLineStart >= 0 && cpP == cpLineEnd &&
      cpP > cpLineStart)
    cpP = cpLineStart;
  SetExtend(TRUE);
  SetActiveEnd(cpP);
  SetEolSide(GetCch() > 0);
  if (_selMode == SELMODE_LINES && cpLineStart >= 0) {
    // The sign of the length after the move tells the direction: backwards the hit line is taken
    // from its start, otherwise up to its end.
    SetActiveEnd(GetCch() < 0 ? cpLineStart : cpLineEnd);
  } else if (_selMode == SELMODE_PARAS) {
    CTxtRange rg(ped, cpP, 0);
    LONG cpMin, cpMost;
    rg.ParagraphBounds(&cpMin, &cpMost);
    SetActiveEnd(GetCch() < 0 ? cpMin : cpMost);
  } else if (_selMode == SELMODE_WORDS) {
    // While the pointer is within the anchor word, that word stays selected whole. Outside it the
    // active end moves on to the next break in the direction of the pointer.
    if (cpP >= _cpAnchorWordMin && cpP < _cpAnchorWordMost)
      SetActiveAndLength(_cpAnchorWordMin, _cpAnchorWordMin - _cpAnchorWordMost);
    else
      MoveByWordBreak(cpP > _cpWordMin ? WB_MOVEWORDRIGHT : WB_MOVEWORDLEFT);
  } else if (ped->HostPropertyBits(TXTBIT_AUTOWORDSEL)) {
    AutoWordExtend(cpP, cchOld);
  }
  // An object the anchor stood beside stays selected when the active end crosses the anchor.
  LONG cch = GetCch();
  // With an object at anchor 5 and the active end now at 3, the length goes from -2 to -3. The
  // anchor becomes 6 and the object stays in the range.
  if (cch && cchOld && (cch > 0) != (cchOld > 0)) {
    LONG cpAnchor = GetCp() - cch;
    if (cpAnchor == cpAnchorOld) {
      CPlainTxtPosition tp(ped, cpAnchor);
      if (cch < 0 && tp.GetChar() == 0xFFFC) SetActiveAndLength(GetCp(), cch - 1);
      else if (cch > 0 && tp.GetPrevChar() == 0xFFFC) SetActiveAndLength(GetCp(), cch + 1);
    }
  }
  UpdateSelectionView(TRUE);
}

void CTxtSelection::SnapWord(INT code, LONG cpP) {
  CPlainTxtPosition tp(GetPed(), cpP);
  // Right behind a paragraph mark the end is already at an edge; a further word move would run
  // into the neighbouring paragraph.
  if (cpP > 0 && IsEOPChar(tp.GetPrevChar())) return;
  MoveByWordBreak(code);
}

// Automatic word selection: the active end snaps to words while it is outside the current word and
// follows characters when the pointer comes back into it.
void CTxtSelection::AutoWordExtend(LONG cpP, LONG cchOld) {
  // The three references write straight into the fields, so the current word and the last break
  // carry over to the next pointer move.
  const LONG A = _cpAutoWordAnchor;
  LONG& cs = _cpWordMin;
  LONG& ce = _cpWordMost;
  LONG& b = _cpLastBreak;
  BOOL fForward = GetCch() >= 0;
  auto recordStart = [&]() {
    b = cs;
    cs = GetCp();
  };
  auto recordEnd = [&]() {
    b = ce;
    ce = GetCp();
  };
  // 1. Crossing the anchor.
  if ((cchOld >= 0) != fForward) {
    // On the other side of the anchor the words recorded so far mean nothing, so tracking starts
    // again from the anchor word.
    _dwSelFlags &= ~SELF_AUTOWORDCHARS;
    cs = _cpAnchorWordMin;
    ce = _cpAnchorWordMost;
  }
  // 2. Word mode while outside the current word.
  BOOL fWasWord = (_dwSelFlags & SELF_AUTOWORDMODE) != 0;
  BOOL fWord = (cpP < cs || cpP > ce) && !(_dwSelFlags & SELF_AUTOWORDCHARS);
  if (fWord) _dwSelFlags |= SELF_AUTOWORDMODE; else _dwSelFlags &= ~SELF_AUTOWORDMODE;
  if (fWord && !fWasWord) {
    // 3. Word mode begins: the active end and the anchor go to word edges.
    if (fForward) {
      // In "alpha beta gamma" with anchor 2 and the pointer at 8, the active end snaps to 11, the
      // last break becomes 6, and the anchor moves back to 0. The selection is 0 to 11.
      SnapWord(WB_MOVEWORDRIGHT, cpP);
      recordEnd();
    } else {
      SnapWord(WB_MOVEWORDLEFT, cpP);
      recordStart();
    }
    CPlainTxtPosition tpA(GetPed(), A);
    if (!tpA.IsAtWordStart()) {
      tpA.FindWordBreak(fForward ? WB_MOVEWORDLEFT : WB_MOVEWORDRIGHT);
      LONG cpAnchor = tpA.GetCp();
      SetActiveAndLength(GetCp(), GetCp() - cpAnchor);
      if (fForward) cs = cpAnchor; else ce = cpAnchor;
    }
  } else if (fWord) {
    // 4. Word mode continues.
    INT d = cpP > cs ? WB_MOVEWORDRIGHT : WB_MOVEWORDLEFT;
    SnapWord(d, cpP);
    if (d == WB_MOVEWORDLEFT) recordStart(); else recordEnd();
  } else if (fWasWord) {
    // 5. Back inside the current word.
    BOOL fStay = (!fForward && cs <= cpP && cpP < b) || (fForward && b <= cpP && cpP <= ce);
    if (fStay) _dwSelFlags |= SELF_AUTOWORDMODE;
    if (cpP != cs && cpP != ce) {
      if (fStay) SnapWord(fForward ? WB_MOVEWORDRIGHT : WB_MOVEWORDLEFT, cpP);
      else _dwSelFlags |= SELF_AUTOWORDCHARS;
    }
  }
  // 6. Character precision.
  if (_dwSelFlags & SELF_AUTOWORDCHARS) {
    auto reanchor = [&](LONG& bound, INT first, INT second) {
      // 7. Inside the anchor word the selection runs by characters from the anchor.
      if (GetCp() >= _cpAnchorWordMin && GetCp() <= _cpAnchorWordMost) {
        // In the example, the pointer back at 4 gives the range 2 to 4: the anchor returns from
        // the word edge to the exact place where it was set.
        SetActiveAndLength(GetCp(), GetCp() - A);
        _dwSelFlags &= ~SELF_AUTOWORDCHARS;
        cs = _cpAnchorWordMin;
        ce = _cpAnchorWordMost;
        return;
      }
      // Outside the anchor word the selection gives back one word: the outer edge becomes the last
      // break, the last break moves one word nearer to the anchor, and the active end snaps to the
      // edge of the word under the pointer.
      bound = b;
      CPlainTxtPosition tp(GetPed(), GetCp());
      tp.FindWordBreak(first);
      b = tp.GetCp();
      MoveByWordBreak(second);
    };
    if (!fForward) {
      if (cpP >= b) reanchor(cs, WB_MOVEWORDRIGHT, WB_MOVEWORDLEFT);
      else if (cs < cpP && cpP < b) SnapWord(WB_MOVEWORDLEFT, cpP);
    } else {
      if (cpP < b) reanchor(ce, WB_MOVEWORDLEFT, WB_MOVEWORDRIGHT);
      else if (b <= cpP && cpP < ce) SnapWord(WB_MOVEWORDRIGHT, cpP);
    }
  }
}

void CTxtSelection::SetAutoWordAnchor(LONG cp) {
  CTxtEdit* ped = GetPed();
  if (!ped->HostPropertyBits(TXTBIT_AUTOWORDSEL)) return;
  _cpAutoWordAnchor = cp;
  // End before start, as in SelectWordAtPoint, so that a position on a word's first character
  // finds that word.
  _cpAnchorWordMost = WordEndFrom(cp);
  _cpAnchorWordMin = WordStartFrom(_cpAnchorWordMost);
  if (_cpAnchorWordMin > cp) _cpAnchorWordMin = cp;
  _cpWordMin = _cpAnchorWordMin;
  _cpWordMost = _cpAnchorWordMost;
  _cpLastBreak = _cpWordMin;
  _dwSelFlags &= ~(SELF_AUTOWORDCHARS | SELF_AUTOWORDMODE);
}

void CTxtSelection::PrepareAutoWordExtension(POINT pt) {
  CTxtEdit* ped = GetPed();
  if (!ped->HostPropertyBits(TXTBIT_AUTOWORDSEL)) return;
  LONG cpP = CpAtPoint(pt, TRUE);
  if (cpP < 0) return;
  _cpWordMin = _cpAnchorWordMin;
  _cpWordMost = _cpAnchorWordMost;
  if (cpP > _cpAnchorWordMost) {
    // The current word's edge is set short of the pointer, so AutoWordExtend sees the pointer
    // outside and snaps at once. With the anchor word 0 to 6 of "alpha beta gamma" and the pointer
    // at 13, the edge is 11 and the last break 6.
    _cpWordMost = WordStartFrom(cpP);
    _cpLastBreak = WordStartFrom(_cpWordMost);
  } else if (cpP < _cpAnchorWordMost) {
    _cpWordMin = WordEndFrom(cpP);
    _cpLastBreak = WordEndFrom(_cpWordMin);
  }
}
