// The selection's key moves, typing, paragraph breaks and deletion. Every key resets the selection
// mode and stops group typing; the range's extend flag carries the Shift state. A surrogate pair
// moves and is deleted as one character, so no edit leaves half of one in the text.
#include <algorithm>

#include "richtext/display/line.h"
#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/store/word_break.h"

namespace {

BOOL IsEOPChar(WCHAR ch) { return IsASCIIEOP(ch) || ch == 0x2028 || ch == 0x2029; }
// UTF-16 writes a character above 0xFFFF as a high unit followed by a low one; the two ranges
// don't overlap, so a unit tells by itself which half it is.
BOOL IsHigh(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
BOOL IsLow(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// One character or one paragraph-mark sequence forward from cp: the distance.
LONG StepForward(CTxtEdit* ped, LONG cp) {
  CPlainTxtPosition tp(ped, cp);
  WCHAR ch = tp.GetChar();
  // A zero character could also stand in the text, so the end is reported only if the position is
  // at the text length too.
  if (!ch && cp >= ped->GetTextLength()) return 0;
  if (IsHigh(ch)) {
    CPlainTxtPosition tp2(ped, cp + 1);
    // Both halves must be there to count as 2. A high half without its partner falls through and
    // moves as a single character.
    if (cp + 1 < ped->GetTextLength() && IsLow(tp2.GetChar())) return 2;
  }
  return tp.AdvanceOverParagraphMark();
}

// One character or one paragraph-mark sequence back from cp: the distance (negative).
LONG StepBackward(CTxtEdit* ped, LONG cp) {
  if (cp <= 0) return 0;
  CPlainTxtPosition tp(ped, cp);
  WCHAR ch = tp.GetPrevChar();
  // With a pair at 3 and 4, a step back from 5 answers -2. Below position 2 there is no room for a
  // pair.
  if (IsLow(ch) && cp >= 2) {
    CPlainTxtPosition tp2(ped, cp - 1);
    if (IsHigh(tp2.GetPrevChar())) return -2;
  }
  return tp.BackUpOverParagraphMark();
}

void StopTyping(CTxtEdit* ped) {
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
}

}  // namespace

BOOL CTxtSelection::BeginKey() {
  _selMode = SELMODE_CHARS;
  StopTyping(GetPed());
  return TRUE;
}

void CTxtSelection::EndKeyMove(BOOL fMoved) {
  // A move that changed nothing leaves the view alone. Callers that may have altered the scrolling
  // or the line side pass TRUE regardless.
  if (fMoved) UpdateSelectionView(TRUE);
}

CTxtSelection::KeyMoveStart CTxtSelection::BeginKeyMove(int collapse) {
  BeginKey();
  KeyMoveStart k;
  k.fExtend = IsExtending();
  // The old range is noted before the collapse, so MovedSince counts the collapse itself as a
  // move. Collapsing 3 to 7 to its start leaves the caret at 3 and the key reports success without
  // a beep.
  k.cpOld = GetCp();
  k.cchOld = GetCch();
  GetRange(k.cpMin, k.cpMost);
  if (collapse && GetCch() && !k.fExtend) SetActiveAndLength(collapse < 0 ? k.cpMin : k.cpMost, 0);
  return k;
}

BOOL CTxtSelection::MovedSince(const KeyMoveStart& k) { return GetCp() != k.cpOld || GetCch() != k.cchOld; }

void CTxtSelection::MoveOrExtendTo(LONG cp, BOOL fExtend) {
  if (fExtend) SetActiveEnd(cp);
  else SetActiveAndLength(cp, 0);
}

// ---- left and right

BOOL CTxtSelection::KeyLeft(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(0);
  const BOOL fExtend = k.fExtend;
  // Without Shift a selection gives way to a caret at its start, and the key goes no further; with
  // Ctrl the caret also goes back to the start of the word there.
  if (GetCch() && !fExtend) {
    LONG cp = k.cpMin;
    if (fCtrl) {
      CPlainTxtPosition tp(ped, k.cpMin);
      if (!tp.IsAtWordStart()) tp.FindWordBreak(WB_MOVEWORDLEFT);
      cp = tp.GetCp();
    }
    SetActiveAndLength(cp, 0);
  } else {
    if (GetCp() == 0) {
      ped->Beep();
      return FALSE;
    }
    LONG d;
    if (fCtrl) {
      CPlainTxtPosition tp(ped, GetCp());
      // FindWordBreak answers a signed distance, here negative, so both branches feed the same
      // move below.
      d = tp.FindWordBreak(WB_MOVEWORDLEFT);
    } else {
      d = StepBackward(ped, GetCp());
    }
    if (fExtend) MoveActiveEnd(d); else SetActiveAndLength(GetCp() + d, 0);
  }
  // At a wrap the caret shows at the start of the lower line, not at the end of the upper one.
  _dwSelFlags &= ~SELF_EOLSIDE;
  // A plain move sets a new origin for automatic word selection; an extending move keeps the old
  // one, since the anchor has not moved.
  if (!fExtend) SetAutoWordAnchor(GetCp());
  BOOL fMoved = MovedSince(k);
  EndKeyMove(fMoved);
  return fMoved;
}

BOOL CTxtSelection::KeyRight(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(0);
  const BOOL fExtend = k.fExtend;
  // An extending move may reach the very end of the text, while a caret stops at the adjusted
  // length.
  const LONG cpLimit = fExtend ? GetTextLength() : ped->GetAdjustedLength();
  if (GetCch() && !fExtend) {
    LONG cp = k.cpMost;
    if (fCtrl) {
      CPlainTxtPosition tp(ped, k.cpMost);
      if (!tp.IsAtWordStart()) tp.FindWordBreak(WB_MOVEWORDRIGHT);
      cp = std::min(tp.GetCp(), ped->GetAdjustedLength());
    }
    SetActiveAndLength(cp, 0);
  } else {
    if (GetCp() >= cpLimit) {
      ped->Beep();
      return FALSE;
    }
    LONG d;
    if (fCtrl) {
      CPlainTxtPosition tp(ped, GetCp());
      d = tp.FindWordBreak(WB_MOVEWORDRIGHT);
    } else {
      d = StepForward(ped, GetCp());
    }
    // A word or mark may reach past the limit. With the limit at 10 and the caret at 8, a distance
    // of 4 is cut to 2.
    d = std::min(d, cpLimit - GetCp());
    if (fExtend) MoveActiveEnd(d); else SetActiveAndLength(GetCp() + d, 0);
  }
  // An extended end that arrives at a wrap stays on the line it came from; a caret goes on to the
  // start of the next line.
  SetEolSide(fExtend);
  if (!fExtend) SetAutoWordAnchor(GetCp());
  BOOL fMoved = MovedSince(k);
  EndKeyMove(fMoved);
  return fMoved;
}

// ---- up and down

LONG CTxtSelection::CpOnLineAtGoal(LONG ili, LONG xGoal, BOOL fExtend) {
  LONG y = 0;
  LONG cpLine = _pdp->GetLineCpAndY(ili, &y);
  if (cpLine < 0) return -1;
  RECT rcView;
  _pdp->ComputeViewRect(nullptr, &rcView);
  // The goal x and the line's y are document distances, turned into a view point by taking off the
  // scrolling and adding the view's origin.
  POINT pt = {rcView.left + xGoal - _pdp->GetXScroll(), y - _pdp->GetYScroll() + rcView.top};
  LONG cp = _pdp->CpFromPoint(pt, nullptr, nullptr, nullptr, !fExtend ? FALSE : TRUE);
  // The hit may fall in front of the wanted line, so the result is held at its start.
  if (cp < cpLine) cp = cpLine;
  // Never between the halves of a surrogate pair.
  CPlainTxtPosition tp(GetPed(), cp);
  // With a pair at 5 and 6, a hit at 6 goes back to 5.
  if (cp > 0 && IsLow(tp.GetChar()) && IsHigh(tp.GetPrevChar())) cp--;
  return cp;
}

// Moves the active end to cp on line ili (placed at the goal x): the end-of-line side follows
// whether cp is past the line's start.
static void PlaceOnLine(CTxtSelection* psel, LONG cp, LONG cpLine, BOOL fExtend) {
  if (fExtend) psel->SetActiveEnd(cp); else psel->SetActiveAndLength(cp, 0);
  // On a line from 10 to 20, position 20 is also the start of the next line; the flag shows the
  // caret at the end of this one. At 10 it must be off, or the caret would appear on the line
  // above.
  psel->SetEolSide(cp != cpLine);
}

BOOL CTxtSelection::KeyUp(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(-1);
  const BOOL fExtend = k.fExtend;
  if (fCtrl) {
    CPlainTxtPosition tp(ped, GetCp());
    // At a paragraph's start the mark in front is stepped over first; otherwise the search would
    // find the same start again and the key would be stuck.
    if (GetCp() > 0 && tp.IsAfterParagraphMark()) tp.BackUpOverParagraphMark();
    // The distance is larger than the text, so it never cuts the search short.
    tp.FindParagraphBoundary(-(GetTextLength() + 1));
    MoveOrExtendTo(tp.GetCp(), fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
  } else {
    // Taken before the move and put back after the view update, so that a run of up and down keys
    // returns to its column after passing a shorter line.
    LONG xGoal = _xGoal;
    // At a wrap one position belongs to two lines, and the flag decides from which of them the
    // move starts.
    LONG ili = _pdp->LineIndexOfCp(GetCp(), (_dwSelFlags & SELF_EOLSIDE) != 0);
    if (ili <= 0) {
      // On the first line, Shift with the key extends to the start of the line. Without Shift the
      // caret stays, and just a collapsed selection counts as a move.
      if (fExtend) return KeyHome(FALSE) || GetCp() != k.cpOld;
      UpdateSelectionView(TRUE);
      BOOL fMoved = MovedSince(k);
      if (!fMoved) ped->Beep();
      return fMoved;
    }
    LONG cp = CpOnLineAtGoal(ili - 1, xGoal, fExtend);
    if (cp >= 0) PlaceOnLine(this, cp, _pdp->GetLineCpAndY(ili - 1, nullptr), fExtend);
    EndKeyMove(TRUE);
    if (!GetCch()) _xGoal = xGoal;
  }
  BOOL fMoved = MovedSince(k);
  if (fCtrl) EndKeyMove(fMoved);
  if (!fMoved) ped->Beep();
  return fMoved;
}

BOOL CTxtSelection::KeyDown(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(1);
  const BOOL fExtend = k.fExtend;
  const LONG cchText = GetTextLength();
  if (fCtrl) {
    CPlainTxtPosition tp(ped, GetCp());
    tp.FindParagraphBoundary(cchText + 1);
    LONG cp = std::min(tp.GetCp(), fExtend ? cchText : ped->GetAdjustedLength());
    MoveOrExtendTo(cp, fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
    BOOL fMoved = MovedSince(k);
    EndKeyMove(fMoved);
    if (!fMoved) ped->Beep();
    return fMoved;
  }
  LONG xGoal = _xGoal;
  LONG ili = _pdp->LineIndexOfCp(GetCp(), (_dwSelFlags & SELF_EOLSIDE) != 0);
  LONG iliEmptyLast = -1;
  if (!ped->IsRich() && ped->IsMultiLine() && cchText > 0) {
    // If the text ends with a paragraph mark, the two sides of its end lie on different lines, and
    // the line-start side names the empty one. Otherwise both agree and -1 stays, which no next
    // line can equal.
    LONG a = _pdp->LineIndexOfCp(cchText, FALSE), b = _pdp->LineIndexOfCp(cchText, TRUE);
    if (a != b) iliEmptyLast = a;
  }
  LONG cLines = _pdp->GetLineCount();
  if (ili + 1 == iliEmptyLast) {
    // Past the final mark of a plain text onto the empty line after it.
    MoveOrExtendTo(cchText, fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
  } else if (ili < 0 || ili + 1 >= cLines) {
    // No line follows: with Shift the selection grows to the end of this line, as the End key
    // would do.
    if (fExtend) return KeyEnd(FALSE) || GetCp() != k.cpOld;
    UpdateSelectionView(TRUE);
    BOOL fMoved = MovedSince(k);
    if (!fMoved) ped->Beep();
    return fMoved;
  } else {
    LONG cp = CpOnLineAtGoal(ili + 1, xGoal, fExtend);
    if (cp >= 0) PlaceOnLine(this, cp, _pdp->GetLineCpAndY(ili + 1, nullptr), fExtend);
  }
  EndKeyMove(TRUE);
  if (!GetCch()) _xGoal = xGoal;
  BOOL fMoved = MovedSince(k);
  if (!fMoved) ped->Beep();
  return fMoved;
}

// ---- home and end

BOOL CTxtSelection::KeyHome(BOOL fCtrl) {
  const KeyMoveStart k = BeginKeyMove(-1);
  const BOOL fExtend = k.fExtend;
  LONG cp = 0;
  if (!fCtrl) {
    LONG ili = _pdp->LineIndexOfCp(GetCp(), (_dwSelFlags & SELF_EOLSIDE) != 0);
    // The line side matters here too: at the end of a wrapped line the key goes to the start of
    // that line and not of the next. A line that can't be found gives 0.
    cp = ili >= 0 ? std::max<LONG>(0, _pdp->GetLineCpAndY(ili, nullptr)) : 0;
  }
  MoveOrExtendTo(cp, fExtend);
  _dwSelFlags &= ~SELF_EOLSIDE;
  BOOL fMoved = MovedSince(k);
  EndKeyMove(fMoved);
  if (!fMoved) GetPed()->Beep();
  return fMoved;
}

BOOL CTxtSelection::KeyEnd(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(1);
  const BOOL fExtend = k.fExtend;
  const LONG cchText = GetTextLength();
  if (fCtrl) {
    LONG cp = fExtend ? cchText : ped->GetAdjustedLength();
    MoveOrExtendTo(cp, fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
  } else {
    LONG ili = _pdp->LineIndexOfCp(GetCp(), (_dwSelFlags & SELF_EOLSIDE) != 0);
    LONG cpLine = ili >= 0 ? _pdp->GetLineCpAndY(ili, nullptr) : 0;
    LONG cpEnd = ili >= 0 ? _pdp->GetLineCpAndY(ili + 1, nullptr) : -1;
    // The last line has no next start to take, so it ends with the text.
    if (cpEnd < 0 || cpEnd < cpLine) cpEnd = cchText;
    if (!fExtend) {
      // Before the paragraph mark that ends the line.
      CPlainTxtPosition tp(ped, cpEnd);
      // For a line from 10 to 16 closed by 13, 10, the caret goes to 14, whereas an extending move
      // takes the mark in and goes to 16.
      if (cpEnd > cpLine && tp.IsAfterParagraphMark()) {
        tp.BackUpOverParagraphMark();
        cpEnd = std::max(cpLine, tp.GetCp());
      }
      // The adjusted length also bounds the caret, but the result is kept from falling in front of
      // the line's own start.
      cpEnd = std::min(cpEnd, std::max(cpLine, ped->GetAdjustedLength()));
    }
    MoveOrExtendTo(cpEnd, fExtend);
    // On a wrapped line the end is the next line's first position, so the flag must hold the caret
    // here. An empty line has no end side of its own.
    SetEolSide(cpEnd != cpLine);
  }
  BOOL fMoved = MovedSince(k);
  EndKeyMove(TRUE);
  if (!fMoved) ped->Beep();
  return fMoved;
}

// ---- pages

BOOL CTxtSelection::PageMove(BOOL fDown) {
  const BOOL fExtend = IsExtending();
  RECT rcView;
  _pdp->ComputeViewRect(nullptr, &rcView);
  LONG cpFirstVisible = _pdp->GetFirstVisibleCp();
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  // The page is counted from what is in view, so an active end above it is first brought to the
  // first visible position. For a selection of 10 to 20 and a first visible position of 50, paging
  // down keeps 10 as the anchor and paging up keeps 20.
  if (cpMin < cpFirstVisible) {
    if (!GetCch()) SetActiveAndLength(cpFirstVisible, 0);
    else SetActiveAndLength(cpFirstVisible, cpFirstVisible - (fDown ? cpMin : cpMost));
    _xGoal = 0;
  }
  CRchTxtPtr rtp(GetPed(), GetCp());
  CLinePosition lp(_pdp);
  POINT pt = {0, 0};
  if (_pdp->PointFromCp(rtp, nullptr, (_dwSelFlags & SELF_EOLSIDE) != 0, &pt, &lp, TA_DISPLAY_TOP) < 0) return FALSE;
  // Half the line height down, the point is in the middle of the line, so small differences in
  // height after scrolling don't lead to a neighbouring line.
  if (const CLine* pli = lp.CurrentLine()) pt.y += pli->_yHeight / 2;
  // The height in the view is taken before scrolling and tested again afterwards, so the caret
  // keeps its place on the screen while the text moves under it.
  _pdp->VScrollCommand(fDown ? SB_PAGEDOWN : SB_PAGEUP, 0);
  POINT ptNew = {rcView.left + _xGoal - _pdp->GetXScroll(), pt.y};
  LONG ili = -1;
  LONG cp = CpAtPoint(ptNew, FALSE, &ili);
  if (cp < 0) return FALSE;
  LONG cpLine = ili >= 0 ? _pdp->GetLineCpAndY(ili, nullptr) : cp;
  PlaceOnLine(this, cp, cpLine, fExtend);
  return TRUE;
}

BOOL CTxtSelection::KeyPageUp(BOOL fCtrl) {
  const KeyMoveStart k = BeginKeyMove(-1);
  const BOOL fExtend = k.fExtend;
  LONG xGoal = _xGoal;
  BOOL fAtZero = FALSE;
  if (fCtrl) {
    LONG cp = GetPed()->IsMultiLine() ? _pdp->GetFirstVisibleCp() : 0;
    MoveOrExtendTo(cp, fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
  } else if (_pdp->GetYScroll() > 0) {
    PageMove(FALSE);
  } else {
    MoveOrExtendTo(0, fExtend);
    _dwSelFlags &= ~SELF_EOLSIDE;
    fAtZero = TRUE;
  }
  BOOL fMoved = MovedSince(k);
  EndKeyMove(TRUE);
  // Kept after a real page so that repeated paging stays in its column; the jumps to a fixed
  // position take the column they land on.
  if (!fCtrl && !fAtZero) _xGoal = xGoal;
  if (!fMoved) GetPed()->Beep();
  return fMoved;
}

BOOL CTxtSelection::KeyPageDown(BOOL fCtrl) {
  CTxtEdit* ped = GetPed();
  const KeyMoveStart k = BeginKeyMove(-1);
  const BOOL fExtend = k.fExtend;
  LONG xGoal = _xGoal;
  const LONG cchText = GetTextLength();
  if (fCtrl) {
    RECT rcView;
    _pdp->ComputeViewRect(nullptr, &rcView);
    // The right and bottom edges of a RECT lie outside it, so the last visible pixel is one less
    // in both directions.
    POINT pt = {rcView.right - 1, rcView.bottom - 1};
    LONG ili = -1;
    LONG cp = CpAtPoint(pt, FALSE, &ili);
    if (cp >= 0) {
      LONG y = 0;
      if (ili > 0 && _pdp->GetLineCpAndY(ili + 1, &y) >= 0 && y - _pdp->GetYScroll() + rcView.top > rcView.bottom) {
        // The last line is cut off: the line above.
        POINT ptAbove = {pt.x, pt.y};
        LONG yLine = 0;
        _pdp->GetLineCpAndY(ili, &yLine);
        ptAbove.y = yLine - _pdp->GetYScroll() + rcView.top - 1;
        LONG cpAbove = CpAtPoint(ptAbove, FALSE);
        if (cpAbove >= 0) cp = cpAbove;
      }
      if (!fExtend) cp = std::min(cp, ped->GetAdjustedLength());
      MoveOrExtendTo(cp, fExtend);
      SetEolSide(TRUE);
    }
  } else if (_pdp->GetYScroll() + _pdp->GetViewHeight() >= _pdp->GetContentHeight()) {
    LONG cp = fExtend ? cchText : ped->GetAdjustedLength();
    MoveOrExtendTo(cp, fExtend);
    CPlainTxtPosition tp(ped, cchText);
    // Behind a final paragraph mark the caret must stand on the empty last line; the flag would
    // put it at the end of the line before.
    SetEolSide(!tp.IsAfterParagraphMark());
  } else {
    PageMove(TRUE);
  }
  BOOL fMoved = MovedSince(k);
  EndKeyMove(TRUE);
  if (!fCtrl) _xGoal = xGoal;
  if (!fMoved) ped->Beep();
  return fMoved;
}

// ---- typing

BOOL CTxtSelection::TypeChar(WCHAR ch, BOOL fOvertype, IUndoBuilder* publdr) {
  if (IsEOPChar(ch)) {
    if (!GetPed()->IsMultiLine()) return FALSE;
    // Character 11 is passed on through the extend flag: InsertParagraphBreak reads it and, in
    // rich text, inserts a line break within the paragraph.
    if (ch == 11) SetExtend(TRUE);
    return InsertParagraphBreak(publdr) != 0;
  }
  return TypeChars(&ch, 1, fOvertype, publdr);
}

BOOL CTxtSelection::TypeChars(const WCHAR* pch, LONG cch, BOOL fOvertype, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  if (publdr) {
    publdr->SetNameId(1);
    publdr->StartGroupTyping();
  }
  // Asked before the first change, so a refused character leaves the text as it was, also in
  // overtype mode.
  if (!CheckTextLimit(cch)) return FALSE;
  // Overtyping stops at a paragraph mark and inserts there instead, since replacing the mark would
  // join two paragraphs.
  if (fOvertype && !GetCch() && GetCp() < GetTextLength() && !_rpTX.IsAtParagraphMark()) {
    // The next character goes first; the insertion format survives it.
    LONG iFormat = GetInsertionFormat();
    LONG d = StepForward(ped, GetCp());
    if (d > 0) {
      SetActiveAndLength(GetCp() + d, d);
      // The base class does this step, so it goes without a selection record and caret update of
      // its own; the replacement further down brings both.
      CTxtRange::ReplaceRange(0, nullptr, publdr, FALSE);
      SetInsertionFormat(iFormat);
    }
  }
  if (_selMode == SELMODE_WORDS && pch[0] != 9 && GetCch()) {
    // Typing over a double-clicked word keeps the blank that followed it.
    LONG cpMin, cpMost;
    GetRange(cpMin, cpMost);
    CPlainTxtPosition tp(ped, cpMost);
    if (ClassifyForWordBreak(tp.GetPrevChar()) & WBF_BREAKLINE) {
      tp.FindWordBreak(WB_LEFTBREAK);
      // In "one two" a double click selects 0 to 4; the end moves back to 3, and typing x gives "x
      // two". If the search finds no earlier break, one character is left out all the same.
      LONG cpEnd = std::max(cpMin, tp.GetCp());
      if (cpEnd == cpMost) cpEnd = cpMost - 1;
      SetActiveAndLength(cpEnd, cpEnd - cpMin);
    }
  }
  _dwSelFlags |= SELF_TYPING;
  _dwSelFlags &= ~(SELF_LASTTAB | SELF_LASTWHITE);
  if (pch[0] == 9) _dwSelFlags |= SELF_LASTTAB;
  if (ClassifyForWordBreak(pch[0]) & WBF_ISWHITE) _dwSelFlags |= SELF_LASTWHITE;
  // The closing mark of the text is taken out of the range first, so that typing over everything
  // doesn't remove it.
  ExcludeFinalParagraphMark(TRUE);
  ReplaceRangeWithMode(cch, pch, publdr, 1);
  _dwSelFlags &= ~SELF_TYPING;
  DWORD now = GetTickCount();
  if (!_dwTypingTick) {
    // 0 stands for no typing yet, so a tick count that happens to be 0 is stored as 1.
    _dwTypingTick = now ? now : 1;
  } else if (now - _dwTypingTick > 99 && ped->GetHost()) {
    ped->GetHost()->TxViewChange(ped->IsInPlaceActive());
  }
  return TRUE;
}

LONG CTxtSelection::InsertParagraphBreak(IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  WCHAR buf[2] = {13, 10};
  // A paragraph mark is the pair 13, 10 in 1.0 mode and a single 13 otherwise; the text limit is
  // checked with the length really inserted.
  LONG cch = ped->Is10Mode() ? 2 : 1;
  if (IsExtending() && ped->IsRich()) {
    buf[0] = 11;
    cch = 1;
  }
  if (!CheckTextLimit(cch)) return 0;
  // Held with its own reference, because the bullet case below may replace the insertion format
  // and so give up the engine's hold on this one. It is set again after the insertion and only
  // then released.
  LONG iFormat = AddRefInsertionFormat();
  if (ped->IsRich() && !GetCch()) {
    // A bulleted paragraph's new mark looks like the mark that ends the paragraph, so the bullet of
    // the new paragraph keeps its face and size whatever the typing format is. (A selection being
    // replaced gives its own start's format, as every replacement does.)
    CRchTxtPtr rtpStart(ped, GetCp());
    const CParaFormat* pf = rtpStart.ParaFormatHere();
    if (pf && pf->wNumbering == PFN_BULLET) {
      LONG cpEnd;
      ParagraphBounds(nullptr, &cpEnd);
      // The paragraph's end lies behind its mark, so one position less is the mark itself, whose
      // format is wanted.
      CRchTxtPtr rtpEnd(ped, std::max<LONG>(0, cpEnd - 1));
      const LONG iEnd = rtpEnd.CharFormatIndexHere();
      if (iEnd >= 0) SetInsertionFormat(iEnd);
    }
  }
  LONG cchDone = ReplaceRangeWithMode(cch, buf, publdr, 1);
  SetInsertionFormat(iFormat);
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(iFormat);
  return cchDone;
}

// ---- deleting

BOOL CTxtSelection::DeleteForward(IUndoBuilder* publdr, BOOL fWord) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  if (publdr) publdr->SetNameId(2);
  // With the flag on, the moves below stretch the range from its anchor, and what they pass over
  // is what gets deleted.
  SetExtend(TRUE);
  LONG mode = 1;
  if (fWord) {
    LONG cpMin, cpMost;
    GetRange(cpMin, cpMost);
    // A word deletion ignores how far the selection reached and starts from its first position. At
    // a paragraph mark just the mark goes, not the word behind it.
    SetActiveAndLength(cpMin, 0);
    CPlainTxtPosition tp(ped, cpMin);
    if (tp.IsAtParagraphMark()) AdvanceOverParagraphMark();
    else MoveByWordBreak(WB_MOVEWORDRIGHT);
  }
  if (!GetCch()) {
    LONG d = StepForward(ped, GetCp());
    if (d <= 0) {
      ped->Beep();
      return FALSE;
    }
    MoveActiveEnd(d);
    // The character was selected only for the deletion. Mode 2 lets undo bring back a caret in
    // front of it and not a selected character.
    mode = 2;
  }
  ExcludeFinalParagraphMark(FALSE);
  // Excluding the final mark can leave nothing, for instance with the caret right in front of it;
  // then the key beeps and the text stays.
  if (!GetCch()) {
    ped->Beep();
    return FALSE;
  }
  ReplaceRangeWithMode(0, nullptr, publdr, mode);
  return TRUE;
}

BOOL CTxtSelection::DeleteBackward(BOOL fWord, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  _dwSelFlags &= ~SELF_EOLSIDE;
  if (publdr) publdr->SetNameId(1);
  // A plain backspace doesn't end the typing group; below it starts or continues one, so a run of
  // them can be undone together.
  if (GetCch() || fWord) StopTyping(ped);
  SetExtend(TRUE);
  LONG mode = 1;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  if (fWord) {
    if (cpMin == 0) {
      ped->Beep();
      return FALSE;
    }
    SetActiveAndLength(cpMin, 0);
    MoveByWordBreak(WB_MOVEWORDLEFT);
  } else if (!GetCch()) {
    LONG d = StepBackward(ped, GetCp());
    if (!d) {
      ped->Beep();
      return FALSE;
    }
    MoveActiveEnd(d);
    if (publdr) publdr->StartGroupTyping();
    // The active end has moved to the front of the deleted character, but the caret stood behind
    // it. With a pair at 3 and 4 and the caret at 5, mode 3 has undo return to 5.
    mode = 3;
  }
  if (!GetCch()) {
    ped->Beep();
    return FALSE;
  }
  ReplaceRangeWithMode(0, nullptr, publdr, mode);
  return TRUE;
}

void CTxtSelection::DeleteCharForOvertype(IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  // Nothing to clear if text is selected, or if the caret is at the end of the text or at a
  // paragraph mark.
  if (GetCch() || GetCp() >= GetTextLength() || _rpTX.IsAtParagraphMark()) return;
  StopTyping(ped);
  LONG iFormat = GetInsertionFormat();
  LONG d = StepForward(ped, GetCp());
  if (d <= 0) return;
  SetActiveAndLength(GetCp() + d, d);
  ReplaceRangeWithMode(0, nullptr, publdr, 2);
  // The deletion may leave the format of the neighbouring text as the insertion format; the one
  // chosen for typing is put back.
  SetInsertionFormat(iFormat);
}

HRESULT CTxtSelection::SetSelectionCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr) {
  CTxtEdit* ped = GetPed();
  StopTyping(ped);
  LONG iFormatOld = GetInsertionFormat();
  HRESULT hr;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  CPlainTxtPosition tp(ped, cpMost);
  if (_selMode == SELMODE_WORDS && (flags & SCF_USEUIRULES) && cpMost > cpMin && tp.GetPrevChar() == u' ') {
    // A double click takes the blank behind the word along, but the format should cover the word
    // alone. For 4 to 8 a separate range of 4 to 7 is formatted, and the visible selection keeps
    // its blank.
    CTxtRange rg(ped, cpMost - 1, cpMost - 1 - cpMin);
    hr = rg.SetCharFormat(pcf, flags, publdr);
  } else {
    hr = SetCharFormat(pcf, flags, publdr);
    // The keyboard follows the format only if the insertion format really became another one.
    if (GetInsertionFormat() != iFormatOld) CheckKeyboardLayout(TRUE);
  }
  UpdateCaret(TRUE);
  return hr;
}
