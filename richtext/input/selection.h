// The selection: the one range of an engine the user sees. A `CTxtRange` with the selection flag,
// made on first use over the engine's view and held by the engine with one reference.
//
// Built so far: setting the selection, replacing its text with the undo records, its type, and the
// phase adjuster that applies the selection an undo restores at the end of a call. What needs the
// laid-out view (caret, highlight, positions under a point, automatic word selection, the keys) comes
// with the input layer; the operations of selection_view.cpp stand in for it until then.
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

  ULONG AddRef() { return ++_cRef; }
  ULONG Release();
  ULONG RefCount() const { return _cRef; }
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

  // ---- caret and view (selection_view.cpp until the input layer) ----
  BOOL UpdateSelectionView(BOOL fScroll);
  BOOL UpdateCaret(BOOL fScroll);
  BOOL ShowCaret(BOOL fShow);
  BOOL SetCaretVisible(BOOL fOn);
  BOOL ShowHighlight(BOOL fOn);
  void UpdateHighlight();
  LONG CaretGoalX() const { return _xGoal; }
  BOOL PointInSelection(POINT pt);
  LONG UnselectedCharsOnLines();

 protected:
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

 private:
  ULONG _cRef = 1;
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
