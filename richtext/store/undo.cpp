/*
 * Reverses and repeats edits through chains of anti-events, each record knowing how to take back
 * one change. A builder puts new records at the head of its chain and, on commit, hands the chain
 * to a ring-shaped stack as one entry. Executing an entry runs the chain from its head, so the
 * latest change is reversed first, while a second builder collects the inverse records for the
 * opposite stack. Ownership moves with the chain: from the builder to the stack, then to the guard
 * that runs and destroys it. Selection changes and continued typing can be merged into an existing
 * record instead of adding one.
 */
#include "richtext/store/undo.h"

#include <algorithm>

#include "richtext/format/url_detect.h"
#include "richtext/store/rich_text_ptr.h"

// The link is read before Destroy, because a record may delete itself there. A null chain is
// accepted.
void DestroyAntiEventChain(IAntiEvent* pae) {
  while (pae) {
    IAntiEvent* pnext = pae->GetNext();
    pae->Destroy();
    pae = pnext;
  }
}

static BOOL ChainContains(IAntiEvent* pae, IAntiEvent* px) {
  for (; pae; pae = pae->GetNext())
    if (pae == px) return TRUE;
  return FALSE;
}

static IFormatCache* CacheOfKind(LONG kind) {
  return kind ? static_cast<IFormatCache*>(GetParaFormatCache()) : static_cast<IFormatCache*>(GetCharFormatCache());
}

// ---- anti-events

CReplaceFormattingAE::~CReplaceFormattingAE() {
  // Gives back the format reference that NewReplaceFormattingAE took for each saved run.
  if (IFormatCache* pcache = CacheOfKind(_kind))
    for (LONG i = 0; i < _cRuns; i++) pcache->ReleaseFormat(_prgRuns[i]._iFormat);
  QuorFree(_prgRuns);
}

// Lays the saved runs over the text from _cp on, after recording the runs that are there now, so
// that the opposite action can swap them back.
HRESULT CReplaceFormattingAE::Undo(CTxtEdit* ped, IUndoBuilder* publdr) {
  CTextStore* ps = ped->GetStory();
  IFormatCache* pcache = CacheOfKind(_kind);
  CFormatRunArray* prg = _kind ? ps->GetPFRuns() : ps->GetCFRuns();
  LONG cchText = ped->GetTextLength();
  LONG cchTotal = 0;
  for (LONG i = 0; i < _cRuns; i++) cchTotal += _prgRuns[i]._cch;
  CFormatRunPtr rp;
  // With no runs to work on, an array covering the whole text is made first. InitRuns works
  // through the address of prg, so the pointer is stored back in the story on the failure path
  // too.
  if (!prg || !prg->Count()) {
    if (!rp.InitRuns(0, cchText, &prg, &ps->_dwRunEpoch)) {
      if (_kind) ps->SetPFRuns(prg); else ps->SetCFRuns(prg);
      ped->ReportOutOfMemory();
      return E_OUTOFMEMORY;
    }
    if (_kind) ps->SetPFRuns(prg); else ps->SetCFRuns(prg);
    ped->_nm.NotifyBeforeReplace(nullptr, 0, 0, 0, 0, cchText);
    ped->_nm.NotifyAfterReplace(nullptr, 0, 0, 0, 0, cchText);
  }
  rp.SetRunArray(prg);
  rp.BindToPosition(_cp);
  // Remembered before formats change, since setting them can alter the run list; the merge at the
  // end starts one run earlier so the first restored run can join its left neighbour.
  LONG iRunStart = rp.RunIndex();
  ped->_nm.NotifyBeforeReplace(nullptr, _cp, 0, 0, _cp, _cp + cchTotal);
  // Must come before the loop below, which overwrites the formats this record has to save.
  if (publdr) {
    if (IAntiEvent* pae = NewReplaceFormattingAE(ped, _cp, rp, cchTotal, pcache, _kind)) publdr->AddAntiEvent(pae);
  }
  HRESULT hr = S_OK;
  for (LONG i = 0; i < _cRuns && hr == S_OK; i++) {
    LONG left = _prgRuns[i]._cch;
    while (left > 0) {
      // A call may cover fewer characters than asked: if it does 4 of 10, the next pass asks for
      // 6. A negative result is a failure, and zero ends this saved run so the loop cannot spin.
      LONG cch = rp.SetRunFormat(_prgRuns[i]._iFormat, left, pcache);
      if (cch < 0) {
        ped->ReportOutOfMemory();
        hr = E_OUTOFMEMORY;
        break;
      }
      if (cch == 0) break;
      left -= cch;
    }
  }
  // Done after a failure as well, so the runs already changed are still merged and the closing
  // notification is still sent.
  rp.MergeEqualRuns(iRunStart - 1, _cp + cchTotal, pcache);
  ped->_nm.NotifyAfterReplace(nullptr, _cp, 0, 0, _cp, _cp + cchTotal);
  ped->MarkChanged(FALSE);
  return hr;
}

// The record owns the deleted text and both formatting chains.
CReplaceRangeAE::~CReplaceRangeAE() {
  DestroyAntiEventChain(_paeCF);
  DestroyAntiEventChain(_paePF);
  QuorFree(_pchDel);
}

// Swaps the new text for the old. If 3 characters at 5 were replaced by 2, the record holds 5, 7
// and a count of 3, and undo replaces 2 characters at 5 with the 3 saved ones. ReplaceRange gets
// the builder and so can record the inverse.
HRESULT CReplaceRangeAE::Undo(CTxtEdit* ped, IUndoBuilder* publdr) {
  CRchTxtPtr rtp(ped, _cpMin);
  rtp.ReplaceRange(_cpMax - _cpMin, _cchDel, _pchDel, publdr, _fKeepRuns ? iFormatKeepRuns : -1);
  // The saved runs may reach past the restored characters (the final paragraph mark, a joined
  // paragraph); their inverse is recorded too so that a redo gives those characters back their
  // formats.
  HRESULT hr = S_OK;
  // Formatting follows the text, because the saved runs are laid over characters that exist only
  // once the text is restored. Both kinds are tried, and the first failure is returned.
  if (_paeCF) hr = _paeCF->Undo(ped, publdr);
  if (_paePF) {
    HRESULT hr2 = _paePF->Undo(ped, publdr);
    if (hr == S_OK) hr = hr2;
  }
  return hr;
}

// Lets one record cover a stretch of typing. A record of a case change refuses, as do edits that
// do not touch the end of the new text.
HRESULT CReplaceRangeAE::MergeData(DWORD dwDataType, void* pdata) {
  if (dwDataType != MD_SIMPLE_REPLACERANGE || _fKeepRuns) return 1;
  auto* pd = static_cast<SimpleReplaceData*>(pdata);
  // For a record covering 5 to 8, an insertion at 8 ending at 9 only moves the end to 9.
  if (pd->cpMin == _cpMax && pd->cchDel == 0) {  // typing goes on after the new text
    _cpMax = pd->cpMax;
    return 0;
  }
  // With a record covering 5 to 9, deleting the character at 8 gives 8 + 1 == 9 and moves the end
  // back to 8. Nothing needs saving, as those characters came with this record; a deletion
  // starting before _cpMin is refused because it removes older text.
  if (pd->cpMin == pd->cpMax && pd->cpMin + pd->cchDel == _cpMax && pd->cpMin >= _cpMin) {
    _cpMax = pd->cpMax;  // just-typed characters deleted from their end
    return 0;
  }
  return 1;
}

// Passes the selection to the phase adjuster of the current call instead of setting it here. The
// inverse record has the two pairs exchanged, so undo and redo each restore their own side.
HRESULT CSelectionAE::Undo(CTxtEdit* ped, IUndoBuilder* publdr) {
  if (CCallContext* pcc = ped->GetCallMgr()) {
    if (auto* padj = static_cast<ISelPhaseAdjuster*>(pcc->FindComponent(CC_KEY_SELPHASE)))
      padj->SetSelectionToRestore(_cp, _cch);
  }
  if (publdr) {
    auto* pae = new CSelectionAE;
    if (!pae) {
      ped->ReportOutOfMemory();
      return E_OUTOFMEMORY;
    }
    pae->_cp = _cpNext;
    pae->_cch = _cchNext;
    pae->_cpNext = _cp;
    pae->_cchNext = _cch;
    publdr->AddAntiEvent(pae);
  }
  return S_OK;
}

// Mode 1 replaces only the pair for the opposite direction. In other modes a position of -1 means
// that its pair stays as it is.
HRESULT CSelectionAE::MergeData(DWORD dwDataType, void* pdata) {
  if (dwDataType != MD_SELECTIONRANGE) return 1;
  auto* pd = static_cast<SelRange*>(pdata);
  if (pd->mode == 1) {
    _cpNext = pd->cpNext;
    _cchNext = pd->cchNext;
    return 0;
  }
  if (pd->cp != -1) {
    _cp = pd->cp;
    _cch = pd->cch;
  }
  if (pd->cpNext != -1) {
    _cpNext = pd->cpNext;
    _cchNext = pd->cchNext;
  }
  return 0;
}

// ---- factories

IAntiEvent* NewReplaceRangeAE(CTxtEdit* ped, LONG cpMin, LONG cpMax, LONG cchDel, WCHAR* pchDel, IAntiEvent* paeCF,
                              IAntiEvent* paePF) {
  // On success the record owns pchDel and both chains; when null is returned they still belong to
  // the caller.
  auto* pae = new CReplaceRangeAE;
  if (!pae) {
    ped->ReportOutOfMemory();
    return nullptr;
  }
  pae->_cpMin = cpMin;
  pae->_cpMax = cpMax;
  pae->_cchDel = cchDel;
  pae->_pchDel = pchDel;
  pae->_paeCF = paeCF;
  pae->_paePF = paePF;
  return pae;
}

// Copies the runs under a stretch in two passes, counting first so that the array is allocated
// once. With runs of 4, 6 and 5 characters, starting 2 into the first and taking 10, it saves
// lengths 2, 6 and 2. It works on copies of the run pointer, leaving the caller's position alone.
IAntiEvent* NewReplaceFormattingAE(CTxtEdit* ped, LONG cp, const CFormatRunPtr& rpIn, LONG cch, IFormatCache* pcache,
                                   LONG kind) {
  CFormatRunPtr rp(rpIn);
  // Null here means there is nothing to save; only the allocation failure below is reported to the
  // control.
  if (!rp.IsValid() || cch <= 0) return nullptr;
  // Count the runs the stretch touches.
  LONG cRuns = 0;
  {
    CFormatRunPtr rq(rp);
    LONG left = cch;
    // A position may rest on the end of a run, where nothing is left to take, so it moves on to
    // the next run.
    if (rq.Offset() == rq.Run()->_cch) rq.NextRun();
    while (left > 0) {
      LONG take = std::min(left, rq.Run()->_cch - rq.Offset());
      if (take > 0) {
        cRuns++;
        left -= take;
      }
      if (left > 0 && !rq.NextRun()) break;
    }
  }
  auto* prgRuns = static_cast<CFormatRunItem*>(QuorAlloc(sizeof(CFormatRunItem) * std::max(cRuns, LONG{1})));
  auto* pae = prgRuns ? new CReplaceFormattingAE : nullptr;
  if (!pae) {
    QuorFree(prgRuns);
    ped->ReportOutOfMemory();
    return nullptr;
  }
  LONG left = cch;
  LONG n = 0;
  if (rp.Offset() == rp.Run()->_cch) rp.NextRun();
  while (left > 0 && n < cRuns) {
    LONG take = std::min(left, rp.Run()->_cch - rp.Offset());
    if (take > 0) {
      prgRuns[n]._cch = take;
      prgRuns[n]._iFormat = rp.Run()->_iFormat;
      // The saved index must stay valid after the text drops its own run, hence a reference per
      // copied run.
      if (pcache) pcache->AddRefFormat(rp.Run()->_iFormat);
      n++;
      left -= take;
    }
    if (left > 0 && !rp.NextRun()) break;
  }
  pae->_cp = cp;
  // Counts the runs actually copied, which are the ones the destructor releases.
  pae->_cRuns = n;
  pae->_prgRuns = prgRuns;
  pae->_kind = kind;
  return pae;
}

// Offers the selection to the records already collected and adds a new one only if none absorbs
// it. During grouped typing these can be records of the entry already on the stack.
HRESULT RecordSelection(IUndoBuilder* publdr, CTxtEdit* ped, LONG cp, LONG cch, LONG cpNext, LONG cchNext,
                        LONG mode) {
  if (!publdr) return S_OK;
  SelRange sr = {cp, cch, cpNext, cchNext, mode};
  for (IAntiEvent* pae = publdr->GetTopAntiEvent(); pae; pae = pae->GetNext())
    if (pae->MergeData(MD_SELECTIONRANGE, &sr) == 0) return S_OK;
  auto* pae = new CSelectionAE;
  if (!pae) {
    ped->ReportOutOfMemory();
    return E_OUTOFMEMORY;
  }
  pae->_cp = cp;
  pae->_cch = cch;
  pae->_cpNext = cpNext;
  pae->_cchNext = cchNext;
  publdr->AddAntiEvent(pae);
  return S_OK;
}

// ---- stacks

CUndoStack::CUndoStack(CTxtEdit* ped, BOOL fRedo) : _ped(ped) {
  if (fRedo) _dwFlags |= US_REDO;
}

CUndoStack::~CUndoStack() {
  // Has to run before the ring is freed, since it walks the slots to destroy their chains.
  Clear();
  QuorFree(_prgEntries);
}

LONG CUndoStack::EntryCount() const {
  LONG c = 0;
  for (LONG i = 0; i < _cLimit; i++)
    if (_prgEntries[i].pae) c++;
  return c;
}

// Returns the limit in force. A limit of zero or less changes nothing, and a failed allocation
// keeps the old ring with its entries; a large request on a ring below 100 is first retried with
// 100.
LONG CUndoStack::SetLimit(LONG cLimit) {
  if (_dwFlags & US_SINGLELEVEL) cLimit = 1;
  if (cLimit <= 0) return _cLimit;
  auto* prg = static_cast<Entry*>(QuorAlloc(sizeof(Entry) * cLimit));
  if (!prg && cLimit > 100 && _cLimit < 100) {
    cLimit = 100;
    prg = static_cast<Entry*>(QuorAlloc(sizeof(Entry) * cLimit));
  }
  if (!prg) return _cLimit;
  // Oldest first, skipping empty slots; the oldest go when the new ring is smaller.
  LONG cLive = EntryCount();
  LONG cDrop = std::max(0, cLive - cLimit);
  LONG n = 0;
  // Starting at the next slot to fill visits the entries from oldest to newest. With 4 entries and
  // a new limit of 2, the first 2 are destroyed and the others land in slots 0 and 1.
  for (LONG k = 0, i = _index; k < _cLimit; k++, i = Next(i)) {
    Entry& e = _prgEntries[i];
    if (!e.pae) continue;
    if (cDrop > 0) {
      DestroyAntiEventChain(e.pae);
      cDrop--;
    } else {
      prg[n++] = e;
    }
    e.pae = nullptr;
  }
  QuorFree(_prgEntries);
  _prgEntries = prg;
  _cLimit = cLimit;
  // A full ring wraps to slot 0, its oldest entry, which the next push replaces; otherwise the
  // first empty slot comes next.
  _index = n == cLimit ? 0 : n;
  return _cLimit;
}

// Takes over the chain only when it succeeds. A normal push fills the slot at _index, destroying
// the oldest entry if the ring is full; a merging push goes back to the newest entry.
HRESULT CUndoStack::Push(IAntiEvent* pae, LONG idName) {
  if (!_cLimit || !pae) return E_FAIL;
  if (!(_dwFlags & US_MERGING)) {
    Entry& e = _prgEntries[_index];
    DestroyAntiEventChain(e.pae);
    e.pae = nullptr;
    if (CCallContext* pcc = _ped->GetCallMgr()) {
      if (_dwFlags & US_REDO) pcc->MarkNewRedo(); else pcc->MarkNewUndo();
    }
    // The first push after the request gets an entry of its own, and later ones merge into it.
    if (_dwFlags & US_GROUPTYPINGREQUESTED) _dwFlags |= US_MERGING;
  } else {
    _index = Prev(_index);
    // The new chain goes in front of the old records, so undo still runs from the latest change
    // back.
    IAntiEvent* plast = pae;
    while (plast->GetNext()) plast = plast->GetNext();
    plast->SetNext(_prgEntries[_index].pae);
  }
  _prgEntries[_index].pae = pae;
  _prgEntries[_index].idName = idName;
  _index = Next(_index);
  return S_OK;
}

// Runs the newest entry or, given a record, every entry from the newest down to the one holding
// it. The inverse records all go to one builder, so several entries undone together come back as
// one.
HRESULT CUndoStack::Execute(IAntiEvent* paeTo) {
  if (!_cLimit) return S_OK;
  BOOL fRedo = (_dwFlags & US_REDO) != 0;
  if (CCallContext* pcc = _ped->GetCallMgr()) {
    // Changes still held by an open undo builder are committed first, which makes them the newest
    // entry. A redo does nothing while such a builder is open.
    if (auto* popen = static_cast<CGenUndoBuilder*>(pcc->FindComponent(CC_KEY_UNDOBUILDER))) {
      if (fRedo) return S_OK;
      popen->Commit();
    }
  }
  // Read only after the commit above, which may have pushed an entry and moved _index.
  LONG i = Prev(_index);
  // In single-level mode an empty undo stack hands over to redo, so repeated undo toggles the last
  // action.
  if ((_dwFlags & US_SINGLELEVEL) && !_prgEntries[i].pae) {
    IUndoMgr* predo = _ped->GetRedoMgr();
    return predo && predo != this ? predo->Execute(paeTo) : S_OK;
  }
  // Commits on leaving this method. An undo collects for the redo stack; a redo collects for the
  // undo stack and keeps the remaining redo entries.
  CGenUndoBuilder ub(_ped, fRedo ? (UB_AUTOCOMMIT | UB_DONTFLUSHREDO) : (UB_AUTOCOMMIT | UB_REDO));
  StopGroupTyping();
  if (paeTo) {
    LONG j = i;
    BOOL fFound = FALSE;
    // The target is looked for before any entry runs, so an unknown record fails without undoing
    // part of the way.
    for (LONG k = 0; k < _cLimit && _prgEntries[j].pae; k++, j = Prev(j)) {
      if (ChainContains(_prgEntries[j].pae, paeTo)) {
        fFound = TRUE;
        break;
      }
    }
    if (!fFound) return E_INVALIDARG;
  }
  if (!_prgEntries[i].pae) return S_OK;
  ub.SetNameId(_prgEntries[i].idName);
  HRESULT hrFirst = S_OK;
  for (LONG k = 0; k < _cLimit; k++) {
    IAntiEvent* pae = _prgEntries[i].pae;
    // Emptied first, so the chain cannot be reached through the stack while it runs and is
    // destroyed.
    _prgEntries[i].pae = nullptr;
    // Has to be asked now, since the chain no longer exists after the guard has run it.
    BOOL fHadTarget = paeTo && ChainContains(pae, paeTo);
    BOOL fStopped;
    {
      CUndoStackGuard guard(_ped, &ub);
      HRESULT hr = guard.RunChain(pae);
      if (FAILED(hr) && hrFirst == S_OK) hrFirst = hr;
      fStopped = guard.WasStopped();
    }
    if (!paeTo || fHadTarget || fStopped) break;
    LONG iPrev = Prev(i);
    if (!_prgEntries[iPrev].pae) break;
    i = iPrev;
  }
  _index = i;  // the emptied slots are filled by the next pushes
  return hrFirst;
}

// Null asks about the newest entry, with the same single-level switch to redo as in Execute.
LONG CUndoStack::GetNameId(IAntiEvent* pae) {
  if (!_cLimit) return UID_UNKNOWN;
  LONG i = Prev(_index);
  if (!pae) {
    if ((_dwFlags & US_SINGLELEVEL) && !_prgEntries[i].pae) {
      IUndoMgr* predo = _ped->GetRedoMgr();
      return predo && predo != this ? predo->GetNameId(nullptr) : UID_UNKNOWN;
    }
    return _prgEntries[i].pae ? _prgEntries[i].idName : UID_UNKNOWN;
  }
  for (LONG k = 0; k < _cLimit; k++, i = Prev(i))
    if (_prgEntries[i].pae && ChainContains(_prgEntries[i].pae, pae)) return _prgEntries[i].idName;
  return UID_UNKNOWN;
}

// Outside a merge the newest entry stays hidden, so a finished action does not absorb later
// changes.
IAntiEvent* CUndoStack::GetMergeTop() { return (_dwFlags & US_MERGING) ? PeekTop() : nullptr; }

IAntiEvent* CUndoStack::PeekTop() { return _cLimit ? _prgEntries[Prev(_index)].pae : nullptr; }

void CUndoStack::Clear() {
  for (LONG i = 0; i < _cLimit; i++) {
    DestroyAntiEventChain(_prgEntries[i].pae);
    _prgEntries[i].pae = nullptr;
  }
  _index = 0;
  StopGroupTyping();
}

BOOL CUndoStack::CanExecute() {
  if (PeekTop()) return TRUE;
  if (_dwFlags & US_SINGLELEVEL) {
    IUndoMgr* predo = _ped->GetRedoMgr();
    return predo && predo != this && predo->CanExecute();
  }
  return FALSE;
}

// The first call only asks for grouping; a further call while the request stands turns merging on.
void CUndoStack::StartGroupTyping() {
  if (!(_dwFlags & US_GROUPTYPINGREQUESTED)) _dwFlags |= US_GROUPTYPINGREQUESTED;
  else _dwFlags |= US_MERGING;
}

HRESULT CUndoStack::EnableSingleLevelMode() {
  // Set before SetLimit, which reads the flag to force a limit of 1, and taken back if the ring
  // cannot be made.
  _dwFlags |= US_SINGLELEVEL;
  if (SetLimit(1) != 1) {
    _dwFlags &= ~US_SINGLELEVEL;
    return E_OUTOFMEMORY;
  }
  if (IUndoMgr* predo = _ped->GetRedoMgr()) predo->SetLimit(1);
  return S_OK;
}

// ---- builder

CGenUndoBuilder::CGenUndoBuilder(CTxtEdit* ped, DWORD flags) : _ped(ped) {
  if (flags & UB_AUTOCOMMIT) _dwFlags |= F_PUSH;
  if (flags & UB_REDO) _dwFlags |= F_REDOSTACK;
  if (flags & UB_DONTFLUSHREDO) _dwFlags |= F_BYREDO;
  LONG key = (flags & UB_REDO) ? CC_KEY_REDOBUILDER : CC_KEY_UNDOBUILDER;
  _pcc = ped->GetCallMgr();
  if (_pcc) {
    // The search comes before registration, so it cannot find this builder itself. A builder
    // already open under the same key becomes the outer one and receives the records, which makes
    // nested edits one action.
    if (!(flags & UB_DONTFLUSHREDO)) _pouter = static_cast<CGenUndoBuilder*>(_pcc->FindComponent(key));
    _pcc->RegisterComponent(this, key);
  }
}

CGenUndoBuilder::~CGenUndoBuilder() {
  if (_pcc) _pcc->UnregisterComponent(this);
  // Without the automatic commit, records not yet committed are thrown away.
  if (_dwFlags & F_PUSH) Commit(); else Discard();
}

IUndoMgr* CGenUndoBuilder::TargetStack(BOOL fCreate) {
  if (_dwFlags & F_REDOSTACK) return _ped->GetRedoMgr() ? _ped->GetRedoMgr() : (fCreate ? _ped->CreateRedoMgr() : nullptr);
  return _ped->GetUndoMgr() ? _ped->GetUndoMgr() : (fCreate ? _ped->CreateUndoMgr() : nullptr);
}

// Adding at the head keeps the chain in the order undo needs, latest change first.
HRESULT CGenUndoBuilder::AddAntiEvent(IAntiEvent* pae) {
  if (_pouter) return _pouter->AddAntiEvent(pae);
  pae->SetNext(_pfirstae);
  _pfirstae = pae;
  return S_OK;
}

// Falls back to the stack's merging entry, so that continued typing can extend a record already
// pushed.
IAntiEvent* CGenUndoBuilder::GetTopAntiEvent() {
  if (_pouter) return _pouter->GetTopAntiEvent();
  if (_pfirstae) return _pfirstae;
  IUndoMgr* pstack = TargetStack(FALSE);
  return pstack ? pstack->GetMergeTop() : nullptr;
}

HRESULT CGenUndoBuilder::Commit() {
  // A nested builder has nothing of its own to push; the outer one commits for both.
  if (_pouter) return S_OK;
  // Links found in the changed text join this action, so one undo takes them away with it.
  if (_ped->_pdetecturl) _ped->_pdetecturl->Scan(this);
  // Tested after the scan, which can add records of its own.
  if (!_pfirstae) return S_OK;
  if (CCallContext* pcc = _ped->GetCallMgr()) {
    if (!pcc->IsChanged()) {
      Discard();
      return S_OK;
    }
  }
  IUndoMgr* pstack = TargetStack(TRUE);
  if (!pstack) {
    Discard();
    return E_OUTOFMEMORY;
  }
  // A new user action makes the redo entries obsolete, whereas builders made by an undo or a redo
  // must leave them.
  if (!(_dwFlags & (F_REDOSTACK | F_BYREDO))) {
    if (IUndoMgr* predo = _ped->GetRedoMgr()) predo->Clear();
  }
  // Has to precede Push, which reads the merging state to choose between a new entry and the
  // newest one.
  if (_dwFlags & F_GROUPTYPING) pstack->StartGroupTyping();
  IAntiEvent* pae = _pfirstae;
  _pfirstae = nullptr;
  // A stack with limit zero refuses the chain, which then still belongs to this method.
  if (FAILED(pstack->Push(pae, _idName))) {
    DestroyAntiEventChain(pae);
    return E_FAIL;
  }
  for (; pae; pae = pae->GetNext()) pae->OnCommit(_ped);
  return S_OK;
}

void CGenUndoBuilder::Discard() {
  DestroyAntiEventChain(_pfirstae);
  _pfirstae = nullptr;
}

void CGenUndoBuilder::StopGroupTyping() {
  if (IUndoMgr* pstack = TargetStack(FALSE)) pstack->StopGroupTyping();
}

// ---- guard

CUndoStackGuard::CUndoStackGuard(CTxtEdit* ped, IUndoBuilder* publdr) : _ped(ped), _publdr(publdr) {
  _pcc = ped->GetCallMgr();
  if (_pcc) _pcc->RegisterComponent(this, CC_KEY_UNDOGUARD);
}

CUndoStackGuard::~CUndoStackGuard() {
  if (_pcc) _pcc->UnregisterComponent(this);
}

// Moves _paeNext on before each Undo, so a re-entry during that call continues with the next
// record and repeats none. A failure does not end the run; the first code is kept, and the whole
// chain is destroyed only at the end.
HRESULT CUndoStackGuard::RunChain(IAntiEvent* pae) {
  _paeNext = pae;
  while (_paeNext && !_fStop) {
    IAntiEvent* p = _paeNext;
    _paeNext = p->GetNext();
    HRESULT hr = p->Undo(_ped, _publdr);
    if (FAILED(hr) && _hr == S_OK) _hr = hr;
  }
  DestroyAntiEventChain(pae);
  return _hr;
}

void CUndoStackGuard::OnReEnter() {
  // The host called back in: finish the chain now, with the same builder, and stop there.
  while (_paeNext) {
    IAntiEvent* p = _paeNext;
    _paeNext = p->GetNext();
    HRESULT hr = p->Undo(_ped, _publdr);
    if (FAILED(hr) && _hr == S_OK) _hr = hr;
  }
  // Tells Execute to stop after this chain, even if its target lies in an older entry.
  _fStop = TRUE;
}
