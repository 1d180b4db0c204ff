// The selection: the one range of an engine the user sees. A `CTxtRange` with the selection flag,
// made on first use over the engine's view and held by the engine with one reference.
//
// selection.cpp: setting it (directly, at a point, by words, lines and paragraphs, extending with the
// automatic word selection), replacing its text with the undo records, its type, and the phase
// adjuster. selection_view.cpp: the caret and its scrolling, the highlight. selection_keys.cpp: the
// key moves, typing and deleting, and the input-language reactions.
#pragma once
#include "richtext/display/display.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"

// Selection flags.
enum : DWORD {
  SELF_EOLSIDE = 0x1,         // the caret belongs to the end of the previous line
  SELF_AUTOWORDMODE = 0x4,    // automatic word selection snaps to words
  SELF_CARETSHOWN = 0x8,
  SELF_HIGHLIGHTSHOWN = 0x10,
  SELF_TYPING = 0x20,
  SELF_LASTTAB = 0x40,
  SELF_LASTWHITE = 0x80,
  SELF_AUTOWORDCHARS = 0x200,  // automatic word selection follows characters
  SELF_HOSTCARET = 0x400,
};

enum { SELMODE_CHARS = 0, SELMODE_WORDS = 1, SELMODE_LINES = 2, SELMODE_PARAS = 3 };

class CTxtSelection : public CTxtRange {
 public:
  explicit CTxtSelection(CDisplay* pdp);
  ~CTxtSelection() override;

  void SetDisplay(CDisplay* pdp) { _pdp = pdp; }
  CDisplay* GetDisplay() const { return _pdp; }
  DWORD GetSelFlags() const { return _dwSelFlags; }
  LONG GetSelMode() const { return _selMode; }

  // ---- setting ----
  // The active end goes to cpActive, the anchor to cpAnchor; the view follows while in place active.
  void SetSelection(LONG cpActive, LONG cpAnchor);
  void SelectAll();

  // ---- editing and reporting ----
  // Every replacement of the selected text: records the selection for undo (restoring the current
  // active end and length) and answers the characters inserted.
  LONG ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel) override;
  // Fills the record's range and type; answers the SEL_ bits.
  WORD GetSelectionType(SELCHANGE* psc);
  // The stretch last highlighted.
  void GetDrawnBounds(LONG* pcpMin, LONG* pcpMost) const;

  // Selection with a record mode for the undo side: 1 the current active end and length come back,
  // 3 an insertion point at the end, other modes one at the start.
  LONG ReplaceRangeWithMode(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, LONG mode);

  // ---- caret and view (selection_view.cpp) ----
  BOOL UpdateSelectionView(BOOL fScroll);
  BOOL UpdateCaret(BOOL fScroll);
  LONG CaretHeight(LONG* pyDescent) const;
  BOOL IsCaretInView() const;
  BOOL ShowCaret(BOOL fShow);
  BOOL SetCaretVisible(BOOL fOn);
  BOOL ShowHighlight(BOOL fOn);
  void UpdateHighlight();
  LONG CaretGoalX() const { return _xGoal; }
  POINT CaretPoint() const { return POINT{_xCaret, _yCaret}; }
  BOOL PointInSelection(POINT pt);
  LONG UnselectedCharsOnLines();

  // ---- by the mouse (selection.cpp) ----
  void SetCaretAtPoint(POINT pt, BOOL fUpdate);
  void SelectWordAtPoint(POINT pt);
  void SelectLineAtPoint(POINT pt);
  void SelectParagraphAtPoint(POINT pt);
  void ExtendToPoint(POINT pt);
  void SetAutoWordAnchor(LONG cp);
  void PrepareAutoWordExtension(POINT pt);
  void SetSelMode(LONG mode) { _selMode = mode; }
  void SetEolSide(BOOL f) { if (f) _dwSelFlags |= SELF_EOLSIDE; else _dwSelFlags &= ~SELF_EOLSIDE; }
  void SetExtend(BOOL f) { if (f) _dwFlags |= RF_EXTEND; else _dwFlags &= ~RF_EXTEND; }
  BOOL IsExtending() const { return (_dwFlags & RF_EXTEND) != 0; }

  // ---- keys, typing, input languages (selection_keys.cpp) ----
  BOOL KeyLeft(BOOL fCtrl);
  BOOL KeyRight(BOOL fCtrl);
  BOOL KeyUp(BOOL fCtrl);
  BOOL KeyDown(BOOL fCtrl);
  BOOL KeyHome(BOOL fCtrl);
  BOOL KeyEnd(BOOL fCtrl);
  BOOL KeyPageUp(BOOL fCtrl);
  BOOL KeyPageDown(BOOL fCtrl);
  BOOL TypeChar(WCHAR ch, BOOL fOvertype, IUndoBuilder* publdr);
  // A surrogate pair typed as one character (its two units arrive together).
  BOOL TypeChars(const WCHAR* pch, LONG cch, BOOL fOvertype, IUndoBuilder* publdr);
  LONG InsertParagraphBreak(IUndoBuilder* publdr);
  BOOL DeleteForward(IUndoBuilder* publdr, BOOL fWord);
  BOOL DeleteBackward(BOOL fWord, IUndoBuilder* publdr);
  void DeleteCharForOvertype(IUndoBuilder* publdr);
  HRESULT SetSelectionCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr);
  void CheckKeyboardLayout(BOOL fFormatChanged);
  void OnInputLanguageChange(LANGID lang);

 protected:
  void InsertionFontMetrics(LONG* pyAscent, LONG* pyDescent);
  // The position under a point (-1 when there is none) with its line.
  LONG CpAtPoint(POINT pt, BOOL fExact, LONG* pili = nullptr);
  // Auto word selection steps.
  void AutoWordExtend(LONG cpP, LONG cchOld);
  void SnapWord(INT code, LONG cpP);
  LONG WordEndFrom(LONG cp);
  LONG WordStartFrom(LONG cp);
  // Key move helpers.
  BOOL BeginKey();
  void EndKeyMove(BOOL fMoved);
  // The start of a key move: whether it extends, and the selection before it. A selection that
  // the move does not extend first collapses to its start (collapse < 0) or end (collapse > 0).
  struct KeyMoveStart {
    BOOL fExtend;
    LONG cpOld, cchOld, cpMin, cpMost;
  };
  KeyMoveStart BeginKeyMove(int collapse);
  BOOL MovedSince(const KeyMoveStart& start);
  // The active end to cp when extending, else an insertion point at cp.
  void MoveOrExtendTo(LONG cp, BOOL fExtend);
  LONG CpOnLineAtGoal(LONG ili, LONG xGoal, BOOL fExtend);
  BOOL PageMove(BOOL fDown);

  CDisplay* _pdp;
  LONG _cpDrawn = 0;
  LONG _cchDrawn = 0;
  LONG _xCaret = 0, _yCaret = 0, _dyCaret = 0, _dyDescent = 0;
  LONG _xGoal = 0;
  DWORD _dwSelFlags = 0;
  LONG _selMode = SELMODE_CHARS;
  DWORD _dwTypingTick = 0;
  LONG _cpAutoWordAnchor = 0, _cpAnchorWordMin = 0, _cpAnchorWordMost = 0;
  LONG _cpWordMin = 0, _cpWordMost = 0, _cpLastBreak = 0;
};

// Registered under key 4 in the call context of a message that undoes or redoes: the selection
// the records restore is applied once, when the adjuster goes at the end of the call.
class CSelPhaseAdjuster : public ISelPhaseAdjuster {
 public:
  explicit CSelPhaseAdjuster(CTxtEdit* ped);
  ~CSelPhaseAdjuster();
  CSelPhaseAdjuster(const CSelPhaseAdjuster&) = delete;
  CSelPhaseAdjuster& operator=(const CSelPhaseAdjuster&) = delete;
  void SetSelectionToRestore(LONG cp, LONG cch) override {
    _cp = cp;
    _cch = cch;
  }
  void OnReEnter() override {}

 private:
  CTxtEdit* _ped;
  CCallContext* _pcc;
  LONG _cp = -1;
  LONG _cch = -1;
};

// Library unload: the automatic keyboard's and typing font's tables (the language of each character
// set, the format of each language) give their format references back and start over empty.
void ReleaseCharsetFormats();
// The two tables, each access under the library's lock (every engine of the process shares them):
// the language remembered for a character set (0: none), and the format remembered for a language
// (by the low byte of its id; -1: none). GetFormatForCharset adds a reference for the caller to
// release; SetFormatForCharset holds one on the new format and gives back the old one's.
WORD GetKeyboardForCharset(BYTE bCharSet);
void SetKeyboardForCharset(BYTE bCharSet, WORD lang);
LONG GetFormatForCharset(LANGID lang);
void SetFormatForCharset(LANGID lang, LONG iFormat);
