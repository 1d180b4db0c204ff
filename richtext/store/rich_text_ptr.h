// Format runs and the rich-text pointer: a text position with its character and paragraph run
// positions, moved together; its replacement updates text, runs, undo and listeners at once.
#pragma once
#include "richtext/engine/text_edit.h"
#include "richtext/store/text_store.h"

class IUndoBuilder;
class IAntiEvent;

constexpr LONG iFormatKeepRuns = -9999999;  // the format runs stay as they are

// The static_casts below are unchecked: the base stores a plain CArrayBase*, so SetRunArray must
// be given a CFormatRunArray or null.
class CFormatRunPtr : public CRunPosition {
 public:
  explicit CFormatRunPtr(CFormatRunArray* prg = nullptr) : CRunPosition(prg) {}

  CFormatRunArray* Runs() const { return static_cast<CFormatRunArray*>(_prgRun); }
  // Null without runs, so the array's Count() has to be tested before the result is dereferenced.
  CFormatRunItem* Run() const { return static_cast<CFormatRunItem*>(CurrentRun()); }
  // i must be a valid index and the array present; RunAt goes straight to the storage without a
  // range check.
  CFormatRunItem* RunItem(LONG i) const { return static_cast<CFormatRunItem*>(RunAt(i)); }

  // Creates the array when missing (*pprg); an empty array gets one default run of cchText.
  BOOL InitRuns(LONG cp, LONG cchText, CFormatRunArray** pprg, DWORD* pdwEpoch);
  void DeleteFromRuns(LONG cch, IFormatCache* pcache, LONG cchExt);
  void InsertIntoRuns(LONG cch, LONG iFormat, IFormatCache* pcache);
  // ApplyToRuns reads the result as characters covered: a negative one is reported as out of
  // memory, 0 ends its loop, and anything else is taken off what is left to format.
  LONG SetRunFormat(LONG iFormat, LONG cch, IFormatCache* pcache);
  // Range code passes the index of its first changed run minus one, which is -1 when that run is
  // the first.
  void MergeEqualRuns(LONG iRunFirst, LONG cp, IFormatCache* pcache);
  LONG FormatIndexHere() const;
  static void ReleaseRuns(CFormatRunArray** pprg, IFormatCache* pcache, DWORD* pdwEpoch);

 private:
  void RemoveRun(LONG i, IFormatCache* pcache);
};

class CRchTxtPtr : public ITxNotify {
 public:
  explicit CRchTxtPtr(CTxtEdit* ped);
  CRchTxtPtr(CTxtEdit* ped, LONG cp);
  CRchTxtPtr(const CRchTxtPtr& rtp);
  CRchTxtPtr& operator=(const CRchTxtPtr& rtp);
  virtual ~CRchTxtPtr() = default;

  // ITxNotify: the plain pointer ignores changes.
  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void Detach() override;
  // Virtual because a range has more to keep than a position: CTxtRange overrides it to hold its
  // anchor still and recompute its length.
  virtual void MoveToPositionOf(const CRchTxtPtr& rtp);

  CTxtEdit* GetPed() const { return _rpTX.GetPed(); }
  LONG GetCp() const { return _rpTX.GetCp(); }
  LONG GetTextLength() const { return _rpTX.GetTextLength(); }
  WCHAR GetChar() const { return _rpTX.GetChar(); }
  WCHAR GetPrevChar() const { return _rpTX.GetPrevChar(); }
  BOOL IsRich() const { return GetPed()->IsRich(); }

  LONG MoveBy(LONG cch);
  LONG SetCp(LONG cp);
  void ResetTo(LONG cp);
  void BindToCp(LONG cp) { ResetTo(cp); }
  void SyncRunPositions();
  LONG ClampPosition(LONG cp) const;

  LONG CharRunOffset() const;
  LONG CharsLeftInCharRun() const;
  LONG CharsLeftInParaRun() const;
  const CCharFormat* CharFormatHere() const;
  const CParaFormat* ParaFormatHere() const;
  LONG CharFormatIndexHere() const { return _rpCF.FormatIndexHere(); }
  LONG ParaFormatIndexHere() const { return _rpPF.FormatIndexHere(); }
  BOOL RunsMaintained() const;
  BOOL EnsureCharRuns();
  BOOL EnsureParaRuns();
  BOOL NeedsCompositionRuns() const;

  LONG ReplaceRange(LONG cchOld, LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, LONG iFormat);
  BOOL ChangeCase(LONG cch, LONG type, IUndoBuilder* publdr);

  // These three stand for one cp. Moving one by itself leaves the others behind, so code that only
  // searches works on a copy of _rpTX and then moves all three by the distance found.
  CPlainTxtPosition _rpTX;
  CFormatRunPtr _rpCF;
  CFormatRunPtr _rpPF;

 protected:
  DWORD _dwRunEpoch = 0;

 private:
  void InitRunPtrs();
  BOOL ReplaceRangeFormatting(LONG cchOld, LONG cchNew, LONG iFormat, IUndoBuilder* publdr, IAntiEvent** ppaeCF,
                              IAntiEvent** ppaePF, LONG cchMove, BOOL fWholeText, LONG cchExt, LONG cpPFStart,
                              LONG cchPFSave);
};

BOOL IsWhiteForCase(WCHAR ch);
