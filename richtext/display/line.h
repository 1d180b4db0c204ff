// One measured line (`CLine`) and a position in a view's lines (`CLinePosition`).
#pragma once
#include "richtext/store/run_arrays.h"

class CDisplay;

// Line flags.
enum : BYTE {
  LF_HASTAB = 0x04,
  LF_HASOBJECT = 0x08,
  LF_FIRSTINPARA = 0x10,     // the first line of a paragraph
  LF_OFFSCREEN = 0x20,       // rendered off-screen
  LF_OFFSCREENONCE = 0x40,   // off-screen asked by an update; cleared after the render
};

// A measured line. `_cch` (the run length) counts its characters, its paragraph end included.
class CLine : public CTxtRun {
 public:
  CLine() { _cch = 0; }
  void Init() { *this = CLine(); }
  // The same layout (the re-measure of an edit drops such lines from what it redraws).
  BOOL SameLayout(const CLine& o) const {
    return _xLeft == o._xLeft && _xWidth == o._xWidth && _yHeight == o._yHeight && _yDescent == o._yDescent &&
           _cchWhite == o._cchWhite;
  }
  LONG _xLeft = 0;         // x of the first character from the view's left edge (indent + alignment)
  LONG _xWidth = 0;        // width up to the last non-white character
  SHORT _yHeight = 0;      // with line and paragraph spacing
  SHORT _yDescent = 0;
  SHORT _xLineOverhang = 0;  // italic extent of the last run's font
  WORD _cchWhite = 0;      // white space hung at the end (not in the width)
  BYTE _cchEOP = 0;        // length of the closing paragraph end; non-zero: the next line starts a paragraph
  BYTE _bFlags = 0;
};

typedef CArray<CLine> CLineArray;

// A position in the lines of a view: a line and a character offset in it. The multi-line views keep
// their lines in an array; the single-line view has its one line.
class CLinePosition : public CRunPosition {
 public:
  explicit CLinePosition(CDisplay* pdp = nullptr);

  void Set(CLineArray* prgli, CDisplay* pdp) {
    SetRunArray(prgli);
    _pdp = pdp;
    _pliSingle = nullptr;
  }
  void SetSingle(CLine* pli, CDisplay* pdp) {
    SetRunArray(nullptr);
    _pdp = pdp;
    _pliSingle = pli;
    _iRun = 0;
    _ich = 0;
  }
  CDisplay* GetDisplay() const { return _pdp; }
  LONG GetLineIndex() const { return _iRun; }
  LONG GetOffset() const { return _ich; }
  LONG LineCount() const;

  // Clamps to the existing lines; the offset goes to 0.
  void SetLine(LONG iLine);
  // Moves by count lines, clamped; whether the wanted line existed.
  BOOL MoveLines(LONG count);
  BOOL PrevLine();
  BOOL NextLine();
  CLine* CurrentLine() const;
  // The line count lines away, or null.
  CLine* LineAt(LONG count) const;
  // The line holding cp (the end of the previous line at a line start with fAtLineEnd); searches
  // from the view's first visible line when cp lies past half of the first visible character.
  // Answers the cp of the line's start, -1 when there are no lines.
  LONG SetCp(LONG cp, BOOL fAtLineEnd);
  void SetLineAndOffset(LONG iLine, LONG ich);
  // Forward to the end of the paragraph's last line, backward to the start of its first line;
  // answers the characters crossed.
  LONG MoveToParagraphEdge(BOOL fForward);
  LONG LengthWithoutParagraphEnd() const;
  LONG CharsToLineEnd() const;

 private:
  CDisplay* _pdp;
  CLine* _pliSingle = nullptr;
};
