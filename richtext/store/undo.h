// Undo and redo: anti-events, the undo builder that collects them per user action, and the stacks.
#pragma once
#include "richtext/engine/text_edit.h"

class IUndoBuilder;

// Names the type behind the pdata pointer of MergeData: SimpleReplaceData for the first value,
// SelRange for the second.
enum { MD_SIMPLE_REPLACERANGE = 1, MD_SELECTIONRANGE = 2 };

// Describes a replacement already made. Typing one character at 8 gives 8, 9, 0; deleting the one
// at 8 gives 8, 8, 1.
struct SimpleReplaceData {
  LONG cpMin;     // start of the new text
  LONG cpMax;     // end of the new text
  LONG cchDel;    // characters removed
};

// Carries the selection to restore and the one for the opposite direction; when merged in a mode
// other than 1, a cp or cpNext of -1 leaves that pair untouched.
struct SelRange {
  LONG cp;
  LONG cch;
  LONG cpNext;
  LONG cchNext;
  LONG mode;  // 1: only the opposite pair is taken
};

// One reversible step, linked to the next older one. Records are released through Destroy, as the
// protected destructor rules out deleting them through this interface.
class IAntiEvent {
 public:
  virtual void Destroy() = 0;
  virtual HRESULT Undo(CTxtEdit* ped, IUndoBuilder* publdr) = 0;
  virtual HRESULT MergeData(DWORD dwDataType, void* pdata) = 0;  // 0 when absorbed
  // Called by the builder once the chain has been accepted by the stack.
  virtual void OnCommit(CTxtEdit* ped) = 0;
  virtual void SetNext(IAntiEvent* pae) = 0;
  virtual IAntiEvent* GetNext() = 0;

 protected:
  ~IAntiEvent() = default;
};

void DestroyAntiEventChain(IAntiEvent* pae);

// Defaults for a record that absorbs nothing and ignores the commit. The virtual destructor lets
// the delete in Destroy reach what derived records own.
class CBaseAE : public IAntiEvent, public CQuorAlloc {
 public:
  void Destroy() override { delete this; }
  HRESULT MergeData(DWORD, void*) override { return 1; }
  void OnCommit(CTxtEdit*) override {}
  void SetNext(IAntiEvent* pae) override { _pnext = pae; }
  IAntiEvent* GetNext() override { return _pnext; }
  virtual ~CBaseAE() = default;

 protected:
  IAntiEvent* _pnext = nullptr;
};

// Saved runs of one kind over a stretch: re-applied on undo.
class CReplaceFormattingAE : public CBaseAE {
 public:
  ~CReplaceFormattingAE() override;
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder* publdr) override;

  LONG _cp = 0;
  LONG _cRuns = 0;
  // Owned array of _cRuns items, each holding a reference to its format.
  CFormatRunItem* _prgRuns = nullptr;
  LONG _kind = 0;  // 0 character runs, 1 paragraph runs
};

// Holds a text replacement: the new text lies from _cpMin up to _cpMax, and the text it displaced
// is kept here.
class CReplaceRangeAE : public CBaseAE {
 public:
  ~CReplaceRangeAE() override;
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder* publdr) override;
  HRESULT MergeData(DWORD dwDataType, void* pdata) override;

  LONG _cpMin = 0;
  LONG _cpMax = 0;
  LONG _cchDel = 0;
  // Owned buffer of _cchDel characters, released with QuorFree and so to be allocated to match.
  WCHAR* _pchDel = nullptr;
  // Owned, like the paragraph chain below; null when there is no formatting to restore.
  IAntiEvent* _paeCF = nullptr;
  IAntiEvent* _paePF = nullptr;
  BOOL _fKeepRuns = FALSE;  // recorded by a case change: the undo leaves the runs as well
};

class CSelectionAE : public CBaseAE {
 public:
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder* publdr) override;
  HRESULT MergeData(DWORD dwDataType, void* pdata) override;

  LONG _cp = 0, _cch = 0;          // selection to restore
  LONG _cpNext = 0, _cchNext = 0;  // selection for the opposite direction
};

// The selection's phase adjuster of the current call takes the selection an undo restores.
class ISelPhaseAdjuster : public IReEntrantComponent {
 public:
  virtual void SetSelectionToRestore(LONG cp, LONG cch) = 0;

 protected:
  ~ISelPhaseAdjuster() = default;
};

class IUndoMgr {
 public:
  virtual void Destroy() = 0;
  virtual LONG SetLimit(LONG cLimit) = 0;
  virtual LONG GetLimit() = 0;
  // Takes ownership of the chain only on success.
  virtual HRESULT Push(IAntiEvent* pae, LONG idName) = 0;
  // Null runs the newest entry; a record runs every entry down to the one containing it.
  virtual HRESULT Execute(IAntiEvent* pae) = 0;
  virtual LONG GetNameId(IAntiEvent* pae) = 0;
  // Null unless pushes are currently being merged.
  virtual IAntiEvent* GetMergeTop() = 0;
  virtual IAntiEvent* PeekTop() = 0;
  virtual void Clear() = 0;
  virtual BOOL CanExecute() = 0;
  virtual void StartGroupTyping() = 0;
  virtual void StopGroupTyping() = 0;

 protected:
  ~IUndoMgr() = default;
};

enum {
  // Grouping has been asked for; the next push still opens an entry and then turns merging on.
  US_GROUPTYPINGREQUESTED = 1,
  US_MERGING = 2,
  US_REDO = 4,
  US_SINGLELEVEL = 8,
};

// A ring of entries in which the newest sits just before _index and a null chain marks an empty
// slot. Once the ring is full, _index points at the oldest entry.
class CUndoStack final : public IUndoMgr, public CQuorAlloc {
 public:
  CUndoStack(CTxtEdit* ped, BOOL fRedo);
  ~CUndoStack();

  void Destroy() override { delete this; }
  LONG SetLimit(LONG cLimit) override;
  LONG GetLimit() override { return _cLimit; }
  HRESULT Push(IAntiEvent* pae, LONG idName) override;
  HRESULT Execute(IAntiEvent* pae) override;
  LONG GetNameId(IAntiEvent* pae) override;
  IAntiEvent* GetMergeTop() override;
  IAntiEvent* PeekTop() override;
  void Clear() override;
  BOOL CanExecute() override;
  void StartGroupTyping() override;
  void StopGroupTyping() override { _dwFlags &= ~(US_GROUPTYPINGREQUESTED | US_MERGING); }

  HRESULT EnableSingleLevelMode();
  BOOL IsSingleLevel() const { return (_dwFlags & US_SINGLELEVEL) != 0; }
  BOOL IsMerging() const { return (_dwFlags & US_MERGING) != 0; }
  LONG EntryCount() const;  // entries holding a chain

 private:
  struct Entry {
    // Head of the owned chain, latest change first.
    IAntiEvent* pae;
    LONG idName;
  };
  // Steps around the ring: with a limit of 3, Prev(0) is 2 and Next(2) is 0. With a limit of 0,
  // Prev(0) would be -1, so callers check the limit first.
  LONG Prev(LONG i) const { return i > 0 ? i - 1 : _cLimit - 1; }
  LONG Next(LONG i) const { return i + 1 < _cLimit ? i + 1 : 0; }

  Entry* _prgEntries = nullptr;
  LONG _cLimit = 0;
  LONG _index = 0;  // the slot the next push fills
  CTxtEdit* _ped;
  DWORD _dwFlags = 0;
};

class IUndoBuilder {
 public:
  virtual void SetNameId(LONG idName) = 0;
  virtual HRESULT AddAntiEvent(IAntiEvent* pae) = 0;
  virtual IAntiEvent* GetTopAntiEvent() = 0;
  virtual HRESULT Commit() = 0;
  virtual void Discard() = 0;
  virtual void StartGroupTyping() = 0;
  virtual void StopGroupTyping() = 0;

 protected:
  ~IUndoBuilder() = default;
};

enum {
  UB_AUTOCOMMIT = 1,    // construction: push when done
  UB_REDO = 2,          // construction: collect for the redo stack
  UB_DONTFLUSHREDO = 4  // construction: created by a redo
};

// Collects the records of one action and owns them until they are committed or discarded. Copying
// is ruled out, as two builders would then destroy the same chain.
class CGenUndoBuilder : public IUndoBuilder, public IReEntrantComponent {
 public:
  CGenUndoBuilder(CTxtEdit* ped, DWORD flags);
  ~CGenUndoBuilder();
  CGenUndoBuilder(const CGenUndoBuilder&) = delete;
  CGenUndoBuilder& operator=(const CGenUndoBuilder&) = delete;

  void SetNameId(LONG idName) override { _idName = idName; }
  HRESULT AddAntiEvent(IAntiEvent* pae) override;
  IAntiEvent* GetTopAntiEvent() override;
  HRESULT Commit() override;
  void Discard() override;
  // The bit is F_GROUPTYPING; it is only noted here and reaches the stack at Commit.
  void StartGroupTyping() override { _dwFlags |= 2; }
  void StopGroupTyping() override;
  void OnReEnter() override {}

 private:
  // These values differ in meaning from the UB_ flags, 2 being UB_REDO there, so the constructor
  // translates the bits one by one.
  enum { F_PUSH = 1, F_GROUPTYPING = 2, F_REDOSTACK = 4, F_BYREDO = 8 };
  IUndoMgr* TargetStack(BOOL fCreate);

  CTxtEdit* _ped;
  // When set, added records go to this builder and Commit here does nothing.
  CGenUndoBuilder* _pouter = nullptr;
  IUndoMgr* _pundo = nullptr;
  IAntiEvent* _pfirstae = nullptr;
  LONG _idName = UID_UNKNOWN;
  DWORD _dwFlags = 0;
  CCallContext* _pcc = nullptr;
};

// Runs one chain and stays registered with the call context while it does, so that a re-entry can
// finish the chain.
class CUndoStackGuard : public IReEntrantComponent {
 public:
  CUndoStackGuard(CTxtEdit* ped, IUndoBuilder* publdr);
  ~CUndoStackGuard();
  HRESULT RunChain(IAntiEvent* pae);  // runs the records in order; the first failure code
  void OnReEnter() override;
  BOOL WasStopped() const { return _fStop; }

 private:
  CTxtEdit* _ped;
  IUndoBuilder* _publdr;
  // Next record to run, shared by RunChain and OnReEnter so that neither repeats the other's work.
  IAntiEvent* _paeNext = nullptr;
  HRESULT _hr = S_OK;
  BOOL _fStop = FALSE;
  CCallContext* _pcc = nullptr;
};

class CFormatRunPtr;
IAntiEvent* NewReplaceRangeAE(CTxtEdit* ped, LONG cpMin, LONG cpMax, LONG cchDel, WCHAR* pchDel, IAntiEvent* paeCF,
                              IAntiEvent* paePF);
// Returns null both when the stretch is empty and when memory runs out. The record takes its own
// format references.
IAntiEvent* NewReplaceFormattingAE(CTxtEdit* ped, LONG cp, const CFormatRunPtr& rp, LONG cch, IFormatCache* pcache,
                                   LONG kind);
HRESULT RecordSelection(IUndoBuilder* publdr, CTxtEdit* ped, LONG cp, LONG cch, LONG cpNext, LONG cchNext,
                        LONG mode);
