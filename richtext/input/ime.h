// Input-method support: the composition objects made when a composition starts. Level 2 lets the
// input method draw its own window and inserts the committed result; level 3 shows the composition
// string in the text at the caret, formatted by its clause attributes, and replaces it as it
// changes; the protected object lets nothing reach an engine that may not be edited; the
// Hangul-to-Hanja object converts the character before the caret.
//
// The composition string, its cursor and its clause attributes are read in UTF-16 units (one
// attribute per unit), at most 255 units.
#pragma once
#include "richtext/engine/text_edit.h"
#include "richtext/store/undo.h"
#include "win32.h"

class CTxtSelection;

class CIme : public CQuorAlloc {
 public:
  virtual ~CIme() = default;
  virtual HRESULT StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) = 0;
  virtual HRESULT CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) = 0;
  virtual void AfterImeChar(CTxtEdit*) {}
  virtual HRESULT ImeNotify(DWORD, LPARAM, CTxtEdit*) { return S_FALSE; }

  LONG level = 0;  // 2, 3, or 4 (protected)
  BOOL collapseAtEnd = FALSE;
  LONG startFormat = -1;  // the insertion format when the composition started (one reference)
  BOOL suppressNotify = FALSE;
  BOOL endRequested = FALSE;
  LONG busy = 0;
};

class CIme_Lev2 : public CIme {
 public:
  HRESULT StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) override;
  HRESULT CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) override;
  void AfterImeChar(CTxtEdit* ped) override;
  HRESULT ImeNotify(DWORD code, LPARAM arg, CTxtEdit* ped) override;

 protected:
  // Reads GCS_RESULTSTR and replaces the selection with it (recording undo); whether text came.
  BOOL InsertResult(CTxtEdit* ped, IUndoBuilder* publdr);
  void SetCompositionFont(CTxtEdit* ped);
  void SetCompositionWindow(CTxtEdit* ped);
};

class CIme_Lev3 : public CIme_Lev2 {
 public:
  HRESULT StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) override;
  HRESULT CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) override;
  void AfterImeChar(CTxtEdit*) override {}
  HRESULT ImeNotify(DWORD code, LPARAM arg, CTxtEdit* ped) override;

  LONG compStart = 0;
  LONG compLength = 0;
  BOOL koreanMode = FALSE;
  LONG cpHiliteMin = -1, cpHiliteMost = -1;
  DWORD firstUpdateTick = 0;
};

class CIme_Protected : public CIme {
 public:
  HRESULT StartComposition(CTxtEdit*, IUndoBuilder*) override {
    level = 4;
    return S_OK;
  }
  HRESULT CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) override;
};

class CIme_HangeulToHanja : public CIme_Lev3 {
 public:
  explicit CIme_HangeulToHanja(LONG width) : caretWidth(width) {}
  HRESULT StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) override;
  HRESULT CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) override;
  LONG caretWidth;
};

// The message handlers.
HRESULT ImeStartComposition(CTxtEdit* ped, IUndoBuilder* publdr);
HRESULT ImeComposition(CTxtEdit* ped, LPARAM flags, IUndoBuilder* publdr);
HRESULT ImeEndCompositionMessage(CTxtEdit* ped, IUndoBuilder* publdr);
HRESULT ImeNotifyMessage(CTxtEdit* ped, DWORD code, LPARAM arg);
HRESULT ImeCompositionFull(CTxtEdit* ped);
void ImeAfterChar(CTxtEdit* ped);
LRESULT ImeCompMode(CTxtEdit* ped);
// Asks the input method to complete (or, with IMF_IMECANCELCOMPLETE or fCancel, to cancel) the
// composition; the input method answers with the result and the end of the composition.
void ImeEndComposition(CTxtEdit* ped, BOOL fCancel);
// VK_PROCESSKEY on an engine that may not be edited: the real key goes back to normal processing.
HRESULT ImeCancelProcessKey(CTxtEdit* ped);
// VK_HANJA on the Korean code page.
void ImeHangeulToHanja(CTxtEdit* ped, IUndoBuilder* publdr);
// The character format of a clause attribute (without the input method's style library):
// 0 and 3 dotted underline, 2 single underline, 1 the highlight colours. FALSE for other values.
BOOL ImeAttributeFormat(CTxtEdit* ped, BYTE attr, CHARFORMAT2W* pcf);
