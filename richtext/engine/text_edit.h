// The engine object's data core: text store, state bits, default formats, undo stacks, change
// listeners and the call context that brackets every entry. The text-services layer builds on it.
#pragma once
#include "richtext/format/formats.h"
#include "richtext/public/rich_records.h"
#include "richtext/store/text_store.h"

class IUndoMgr;
class CTxtEdit;

// Listener for text and format changes.
class ITxNotify {
 public:
  virtual void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) = 0;
  virtual void AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) = 0;
  virtual void Detach() = 0;
  ITxNotify* _pnext = nullptr;

 protected:
  ~ITxNotify() = default;
};

class CNotifySinkList {
 public:
  void Add(ITxNotify* p);
  void Remove(ITxNotify* p);
  void NotifyBeforeReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax);
  void NotifyAfterReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax);
  void NotifyDetach();
  ITxNotify* Head() const { return _phead; }

 private:
  ITxNotify* _phead = nullptr;
};

// A component registered with a call context; told when the host re-enters the engine.
class IReEntrantComponent {
 public:
  virtual void OnReEnter() = 0;
  LONG _key = 0;
  IReEntrantComponent* _pnextComponent = nullptr;

 protected:
  ~IReEntrantComponent() = default;
};

enum {
  CC_KEY_UNDOBUILDER = 1,
  CC_KEY_REDOBUILDER = 2,
  CC_KEY_UNDOGUARD = 3,
  CC_KEY_SELPHASE = 4,
};

enum {
  CCF_TEXTCHANGED = 0x01,
  CCF_CHANGEPENDING = 0x02,
  CCF_NEWUNDO = 0x04,
  CCF_NEWREDO = 0x08,
  CCF_MAXTEXT = 0x10,
  CCF_SELCHANGED = 0x20,
  CCF_OUTOFMEMORY = 0x40,
  CCF_PROTECTEDQUERY = 0x80,
};

class CCallContext {
 public:
  explicit CCallContext(CTxtEdit* ped);
  ~CCallContext();
  CCallContext(const CCallContext&) = delete;
  CCallContext& operator=(const CCallContext&) = delete;

  CCallContext* Outermost();
  void MarkChanged(BOOL fText);
  void ClearChanged() { Outermost()->_flags &= ~(CCF_TEXTCHANGED | CCF_CHANGEPENDING); }
  void MarkNewUndo() { Outermost()->_flags |= CCF_NEWUNDO; }
  void MarkNewRedo() { Outermost()->_flags |= CCF_NEWREDO; }
  void MarkMaxText() { Outermost()->_flags |= CCF_MAXTEXT; }
  void MarkSelChanged() { Outermost()->_flags |= CCF_SELCHANGED; }
  void MarkOutOfMemory() { Outermost()->_flags |= CCF_OUTOFMEMORY; }
  BOOL IsChanged() { return (Outermost()->_flags & CCF_CHANGEPENDING) != 0; }
  DWORD GetFlags() { return Outermost()->_flags; }

  void RegisterComponent(IReEntrantComponent* pcomp, LONG key);
  void UnregisterComponent(IReEntrantComponent* pcomp);
  IReEntrantComponent* FindComponent(LONG key);

 private:
  CTxtEdit* _ped;
  CCallContext* _pouter;
  IReEntrantComponent* _pcomponents = nullptr;
  DWORD _flags = 0;
};

// Engine state bits kept by the core.
enum : DWORD {
  TES_RICHTEXT = 1u << 0,
  TES_READONLY = 1u << 2,
  TES_MODIFIED = 1u << 14,
  TES_10MODE = 1u << 19,
  TES_UNDOENABLED = 1u << 20,
  TES_SAVED = 1u << 26,
  TES_UPDATESEL = 1u << 31,
};

// Engine entry points reached from the core that later layers supply (display, objects, input
// method, URL detection); absent here.
class CTxtEdit : public CQuorAlloc {
 public:
  CTxtEdit();
  ~CTxtEdit();
  CTxtEdit(const CTxtEdit&) = delete;
  CTxtEdit& operator=(const CTxtEdit&) = delete;

  // Builds the default formats and, in rich-text mode, the final paragraph mark.
  BOOL Init(BOOL fRich, BOOL fMultiLine = TRUE);

  CTextStore* GetStory() { return &_story; }
  LONG GetTextLength() const { return _story._cch; }
  LONG GetAdjustedLength();
  BOOL IsRich() const { return (_state & TES_RICHTEXT) != 0; }
  BOOL Is10Mode() const { return (_state & TES_10MODE) != 0; }
  BOOL IsMultiLine() const { return _fMultiLine; }
  BOOL IsCompositionActive() const { return _fComposition; }

  // Formats of runs: -1 is the engine's default.
  const CCharFormat* GetCharFormat(LONG iCF);
  const CParaFormat* GetParaFormat(LONG iPF);
  LONG GetDefaultCharFormat() const { return _iCFDefault; }
  LONG GetDefaultParaFormat() const { return _iPFDefault; }

  // Undo and redo stacks, created on demand while undo is enabled.
  IUndoMgr* GetUndoMgr() const { return _pundo; }
  IUndoMgr* GetRedoMgr() const { return _predo; }
  IUndoMgr* CreateUndoMgr();
  IUndoMgr* CreateRedoMgr();
  void DestroyUndoStacks();
  HRESULT SetUndoLimit(LONG cLimit);

  CCallContext* GetCallMgr() const { return _callContext; }
  void ReportOutOfMemory() { if (_callContext) _callContext->MarkOutOfMemory(); }
  void MarkChanged(BOOL fText);

  CNotifySinkList _nm;
  CCallContext* _callContext = nullptr;
  EDITWORDBREAKPROCW _pfnWB;
  DWORD _state = 0;
  LONG _cchTextMost = 32767;
  BOOL _fMultiLine = TRUE;
  BOOL _fComposition = FALSE;  // an input-method composition is running
  LONG _cUndoLimit = 100;

 private:
  CTextStore _story;
  IUndoMgr* _pundo = nullptr;
  IUndoMgr* _predo = nullptr;
  LONG _iCFDefault = -1;
  LONG _iPFDefault = -1;
};
