// Automatic URL detection: words that start with a known scheme get the link format (link,
// underline, blue); words that lose it get the default colour back. Changes are gathered from the
// text replacements and rescanned when an undoable action ends and after streaming in, through the
// action's undo builder, so that one undo takes the link away with the typing that made it.
#pragma once
#include "richtext/engine/text_edit.h"

class IUndoBuilder;

class CDetectURL final : public ITxNotify, public CQuorAlloc {
 public:
  explicit CDetectURL(CTxtEdit* ped);
  ~CDetectURL();
  CDetectURL(const CDetectURL&) = delete;
  CDetectURL& operator=(const CDetectURL&) = delete;

  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override;
  void Detach() override {}

  // Rescans the stretch changed since the last scan; formats go through the builder (may be null).
  void Scan(IUndoBuilder* publdr);

  // Whether the word is a link by the scheme table (after trimming); for tests and the scan.
  static BOOL IsUrlWord(const WCHAR* pch, LONG cch);
  // The part of a word a link covers: leading and trailing punctuation trimmed.
  static void TrimWord(const WCHAR* pch, LONG cch, LONG* pichFirst, LONG* pichLim);

 private:
  CTxtEdit* _ped;
  LONG _dirtyStart = -1;
  LONG _dirtyEnd = 0;
  LONG _dirtyDelta = 0;
  BOOL _fScanning = FALSE;
};

// EM_AUTOURLDETECT: 1 creates the detector, 0 destroys it; E_FAIL in plain-text mode, E_INVALIDARG
// for any other argument, E_OUTOFMEMORY when it cannot be made.
HRESULT SetAutoUrlDetect(CTxtEdit* ped, WPARAM wparam);
// EM_GETAUTOURLDETECT.
BOOL GetAutoUrlDetect(CTxtEdit* ped);
// Switching to plain text and the engine's destruction.
void DestroyUrlDetector(CTxtEdit* ped);
