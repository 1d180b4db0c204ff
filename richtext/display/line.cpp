/*
 * Moves a position through the measured lines of a view, whether these sit in an array or are the
 * one line of a single-line view. `_pliSingle` picks between the two cases, since the single line
 * has no run array behind it. Moves by line put the offset back to 0, while SetCp and
 * SetLineAndOffset clamp it to the line's length. Without lines CurrentLine answers null, and the
 * length queries then answer 0.
 */
#include "richtext/display/line.h"

#include <algorithm>

#include "richtext/display/display_ml.h"

CLinePosition::CLinePosition(CDisplay* pdp) : CRunPosition(nullptr), _pdp(pdp) {}

LONG CLinePosition::LineCount() const {
  if (_pliSingle) return 1;
  return _prgRun ? _prgRun->Count() : 0;
}

CLine* CLinePosition::CurrentLine() const {
  if (_pliSingle) return _pliSingle;
  return IsValid() && _iRun < _prgRun->Count() ? static_cast<CLine*>(RunAt(_iRun)) : nullptr;
}

CLine* CLinePosition::LineAt(LONG count) const {
  if (_pliSingle) return count == 0 ? _pliSingle : nullptr;
  LONG i = _iRun + count;
  if (!_prgRun || i < 0 || i >= _prgRun->Count()) return nullptr;
  return static_cast<CLine*>(RunAt(i));
}

void CLinePosition::SetLine(LONG iLine) {
  LONG c = LineCount();
  _iRun = c ? std::clamp<LONG>(iLine, 0, c - 1) : 0;
  _ich = 0;
}

BOOL CLinePosition::MoveLines(LONG count) {
  LONG c = LineCount();
  LONG want = _iRun + count;
  SetLine(want);
  return want >= 0 && want < c;
}

BOOL CLinePosition::PrevLine() {
  if (_pliSingle || _iRun <= 0) return FALSE;
  _iRun--;
  _ich = 0;
  return TRUE;
}

BOOL CLinePosition::NextLine() {
  if (_pliSingle || _iRun + 1 >= LineCount()) return FALSE;
  _iRun++;
  _ich = 0;
  return TRUE;
}

void CLinePosition::SetLineAndOffset(LONG iLine, LONG ich) {
  SetLine(iLine);
  CLine* pli = CurrentLine();
  _ich = pli ? std::clamp<LONG>(ich, 0, pli->_cch) : 0;
}

LONG CLinePosition::SetCp(LONG cp, BOOL fAtLineEnd) {
  if (_pliSingle) {
    _iRun = 0;
    _ich = std::clamp<LONG>(cp, 0, _pliSingle->_cch);
    return 0;
  }
  auto* pdp = static_cast<CDisplayML*>(_pdp);
  if (!pdp || !_prgRun) return -1;
  LONG cpLine = 0;
  LONG ili = pdp->FindLine(cp, fAtLineEnd, &cpLine, nullptr);
  if (ili < 0) return -1;
  _iRun = ili;
  _ich = std::clamp<LONG>(cp - cpLine, 0, static_cast<CLine*>(RunAt(ili))->_cch);
  return cpLine;
}

// The count is signed, negative going backward. With lines of 5 and 4 characters in one paragraph
// and offset 2 in the first, forward answers 3 + 4 = 7.
LONG CLinePosition::MoveToParagraphEdge(BOOL fForward) {
  CLine* pli = CurrentLine();
  if (!pli) return 0;
  LONG crossed = 0;
  if (_pliSingle) {
    crossed = fForward ? pli->_cch - _ich : -_ich;
    _ich = fForward ? pli->_cch : 0;
    return crossed;
  }
  if (fForward) {
    crossed = pli->_cch - _ich;
    while (!pli->_cchEOP && _iRun + 1 < LineCount()) {
      _iRun++;
      pli = CurrentLine();
      crossed += pli->_cch;
    }
    _ich = pli->_cch;
  } else {
    crossed = -_ich;
    while (!(pli->_bFlags & LF_FIRSTINPARA) && _iRun > 0) {
      _iRun--;
      pli = CurrentLine();
      crossed -= pli->_cch;
    }
    _ich = 0;
  }
  return crossed;
}

LONG CLinePosition::LengthWithoutParagraphEnd() const {
  CLine* pli = CurrentLine();
  return pli ? pli->_cch - pli->_cchEOP : 0;
}

LONG CLinePosition::CharsToLineEnd() const {
  CLine* pli = CurrentLine();
  return pli ? pli->_cch - _ich : 0;
}
