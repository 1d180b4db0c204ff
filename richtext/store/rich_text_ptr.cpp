/*
 * Keeps the character and paragraph format runs of a story in step with its text, and moves one
 * position through all three. A run pointer is a run index with an offset; the rich-text pointer
 * joins two of them to a plain text position. A replacement measures how far paragraph formats
 * reach, notifies, edits the runs, then the text, and rebinds, so that run lengths add up to the
 * text length again. The story owns the run arrays, and its epoch rises when one is made or freed;
 * a pointer holding an older epoch must rebind before use.
 */
#include "richtext/store/rich_text_ptr.h"

#include <algorithm>
#include <new>

#include "richtext/base/system_calls.h"
#include "richtext/ole/object_manager.h"
#include "richtext/store/undo.h"

// ---- format runs

BOOL CFormatRunPtr::InitRuns(LONG cp, LONG cchText, CFormatRunArray** pprg, DWORD* pdwEpoch) {
  if (!*pprg) {
    void* pv = QuorAlloc(sizeof(CFormatRunArray));
    if (!pv) return FALSE;
    *pprg = new (pv) CFormatRunArray;
    // The raised epoch makes pointers bound while the story had no array rebind at their next
    // sync.
    if (pdwEpoch) (*pdwEpoch)++;
  }
  // An existing but emptied array is seeded as well: one run over the whole text with format -1,
  // the default.
  if ((*pprg)->Count() == 0) {
    CFormatRunItem* p = (*pprg)->Add(1);
    if (!p) return FALSE;
    p->_cch = cchText;
    p->_iFormat = -1;
  }
  SetRunArray(*pprg);
  BindToPosition(cp);
  return TRUE;
}

// Gives back the format reference of each run while the indexes can still be read, then destroys
// the array and clears the caller's pointer. A null array is left alone and does not raise the
// epoch.
void CFormatRunPtr::ReleaseRuns(CFormatRunArray** pprg, IFormatCache* pcache, DWORD* pdwEpoch) {
  if (!*pprg) return;
  if (pcache)
    for (LONG i = 0; i < (*pprg)->Count(); i++) pcache->ReleaseFormat((*pprg)->Elem(i)->_iFormat);
  (*pprg)->~CFormatRunArray();
  QuorFree(*pprg);
  *pprg = nullptr;
  if (pdwEpoch) (*pdwEpoch)++;
}

// On the boundary between two runs the later run decides. With runs of 5 and 3 characters, offset
// 5 in the first answers the second's format; at the end of the last run that run's own format
// stands. Without runs the answer is -1.
LONG CFormatRunPtr::FormatIndexHere() const {
  if (!IsValid()) return -1;
  LONG i = _iRun;
  if (_ich == RunItem(i)->_cch && i + 1 < _prgRun->Count()) i++;
  return RunItem(i)->_iFormat;
}

// Drops the run together with its format reference. The run index of this pointer is not adjusted,
// so callers must correct or rebind it.
void CFormatRunPtr::RemoveRun(LONG i, IFormatCache* pcache) {
  if (pcache) pcache->ReleaseFormat(RunItem(i)->_iFormat);
  _prgRun->Remove(i, 1);
}

// Adds characters at the position and leaves the pointer behind them. It tries to grow a
// neighbouring run of the same format before it makes a new one, which keeps equal runs from lying
// side by side.
void CFormatRunPtr::InsertIntoRuns(LONG cch, LONG iFormat, IFormatCache* pcache) {
  if (!IsValid() || cch <= 0) return;
  // A position at the start of a run is taken as the end of the run before, so that both
  // neighbours can be tested. Inserting 2 characters of format B between A5 and B3 fails on A,
  // then grows B to 5 with the offset at 2.
  if (_ich == 0 && _iRun > 0) {
    _iRun--;
    _ich = Run()->_cch;
  }
  CFormatRunItem* pr = Run();
  if (pr->_iFormat == iFormat) {
    pr->_cch += cch;
    _ich += cch;
    return;
  }
  if (_ich == pr->_cch && _iRun + 1 < _prgRun->Count() && RunItem(_iRun + 1)->_iFormat == iFormat) {
    RunItem(_iRun + 1)->_cch += cch;
    _iRun++;
    _ich = cch;
    return;
  }
  // An empty run is reused instead of getting a neighbour; its old format reference is exchanged
  // for the new one.
  if (pr->_cch == 0) {
    if (pcache) {
      pcache->ReleaseFormat(pr->_iFormat);
      pcache->AddRefFormat(iFormat);
    }
    pr->_iFormat = iFormat;
    pr->_cch = cch;
    _ich = cch;
    return;
  }
  LONG iNew;
  // Offset 0 can only remain here in the first run, because any later run was stepped back from
  // above.
  if (_ich == 0) {
    if (!_prgRun->InsertAt(_iRun, 1)) goto fail;
    iNew = _iRun;
  } else if (_ich == pr->_cch) {
    if (!_prgRun->InsertAt(_iRun + 1, 1)) goto fail;
    iNew = _iRun + 1;
  } else {
    // In the middle of a run two items are needed, the new run and the tail of the old one.
    // Inserting 2 into a run of 10 at offset 4 gives 4, 2 and 6. The item pointers are taken after
    // the insertion, which shifts the items.
    if (!_prgRun->InsertAt(_iRun + 1, 2)) goto fail;
    CFormatRunItem* pOld = RunItem(_iRun);
    CFormatRunItem* pAfter = RunItem(_iRun + 2);
    pAfter->_cch = pOld->_cch - _ich;
    pAfter->_iFormat = pOld->_iFormat;
    pOld->_cch = _ich;
    // Head and tail now both hold the old format, so it needs one more reference.
    if (pcache) pcache->AddRefFormat(pOld->_iFormat);
    iNew = _iRun + 1;
  }
  RunItem(iNew)->_cch = cch;
  RunItem(iNew)->_iFormat = iFormat;
  if (pcache) pcache->AddRefFormat(iFormat);
  _iRun = iNew;
  _ich = cch;
  return;
fail:  // the characters join the run at the position
  pr = Run();
  pr->_cch += cch;
  _ich += cch;
}

// Takes characters out of the runs from the position on, then moves up to the absolute value of
// cchExt characters across the join: a positive count goes from the following runs to the one
// before, a negative count from the preceding runs to the one after. The total length falls by the
// characters deleted; the extension only shifts the border.
void CFormatRunPtr::DeleteFromRuns(LONG cch, IFormatCache* pcache, LONG cchExt) {
  if (!IsValid()) return;
  LONG cp = Position();
  while (cch > 0 && IsValid()) {
    CFormatRunItem* pr = Run();
    LONG room = pr->_cch - _ich;
    if (room == 0) {
      if (_iRun + 1 >= _prgRun->Count()) break;  // the last run: stop at its end
      _iRun++;
      _ich = 0;
      continue;
    }
    LONG take = std::min(cch, room);
    pr->_cch -= take;
    cch -= take;
    // A removed run's successor slides into the same index, so the walk goes on there at offset 0.
    // From offset 3 in runs 5, 3, 4, deleting 6 takes 2, then the whole 3, then 1, and leaves 3
    // and 3.
    if (pr->_cch == 0) {
      RemoveRun(_iRun, pcache);
      if (_iRun >= _prgRun->Count()) {
        // With no run left the array stays allocated but empty, which SeatEmptyRuns later handles;
        // there is nothing to extend or merge.
        if (!_prgRun->Count()) {
          _iRun = _ich = 0;
          return;
        }
        _iRun = _prgRun->Count() - 1;
        _ich = Run()->_cch;
      } else {
        _ich = 0;
      }
    }
  }
  LONG cel = _prgRun->Count();
  if (cchExt > 0) {
    // The text after the deletion takes the format of the paragraph before it.
    LONG iHold = (_ich == 0 && _iRun > 0) ? _iRun - 1 : _iRun;
    // With runs A4 and B6, the position after A and cchExt 3, the border moves to give A7 and B3.
    // A following run that is used up is removed and the next one slides into iFollow.
    LONG iFollow = iHold + 1;
    LONG left = cchExt;
    while (left > 0 && iFollow < _prgRun->Count()) {
      CFormatRunItem* pf = RunItem(iFollow);
      LONG take = std::min(left, pf->_cch);
      RunItem(iHold)->_cch += take;
      pf->_cch -= take;
      left -= take;
      if (pf->_cch == 0) RemoveRun(iFollow, pcache); else break;
    }
  } else if (cchExt < 0 && cel > 1) {
    // The start of the paragraph takes the format found after the deletion.
    LONG iPrev = -1;
    // The transfer needs a run border at the position. Inside a run, the characters on both sides
    // already share a format and nothing is moved.
    if (_ich == 0 && _iRun > 0) iPrev = _iRun - 1;
    else if (_ich == Run()->_cch && _iRun + 1 < cel) iPrev = _iRun;
    if (iPrev >= 0) {
      LONG iFollow = iPrev + 1;
      LONG left = -cchExt;
      while (left > 0 && iPrev >= 0) {
        CFormatRunItem* pp = RunItem(iPrev);
        LONG take = std::min(left, pp->_cch);
        pp->_cch -= take;
        RunItem(iFollow)->_cch += take;
        left -= take;
        if (pp->_cch == 0) {
          RemoveRun(iPrev, pcache);
          // Removing iPrev shifts the receiving run down by one, so both indexes step back to keep
          // pointing at the receiver and the run before it.
          iFollow--;
          iPrev--;
        } else {
          break;
        }
      }
    }
  }
  // The transfers may have moved borders and indexes, so the pointer is bound again by position
  // before the runs around the join are merged.
  BindToPosition(cp);
  MergeEqualRuns(_iRun - 1, cp, pcache);
}

// Formats at most the rest of the current run and returns how many characters it covered, so a
// longer range needs repeated calls. It returns 0 at the end of the last run and -1 on bad
// arguments or failed memory. From offset 3 in a run of 10, asking for 20 covers 7 and leaves 13
// for the next call.
LONG CFormatRunPtr::SetRunFormat(LONG iFormat, LONG cch, IFormatCache* pcache) {
  if (!IsValid() || cch <= 0) return -1;
  CFormatRunItem* pr = Run();
  if (_ich == pr->_cch && _iRun + 1 < _prgRun->Count()) {
    _iRun++;
    _ich = 0;
    pr = Run();
  }
  LONG rest = pr->_cch - _ich;
  LONG cchDo = std::min(cch, rest);
  if (cchDo <= 0) return 0;
  if (pr->_iFormat == iFormat) {
    AdvanceBy(cchDo);
    return cchDo;
  }
  LONG iOld = pr->_iFormat;
  LONG iNew;
  // The whole run changes format in place, so one reference is exchanged and no item is added.
  if (_ich == 0 && cchDo == pr->_cch) {
    pr->_iFormat = iFormat;
    if (pcache) {
      pcache->AddRefFormat(iFormat);
      pcache->ReleaseFormat(iOld);
    }
    iNew = _iRun;
  } else if (_ich == 0) {
    // The new run goes in front; the old item moves up by one, keeps its reference and gives up
    // the formatted characters.
    if (!_prgRun->InsertAt(_iRun, 1)) return -1;
    RunItem(_iRun + 1)->_cch -= cchDo;
    iNew = _iRun;
    if (pcache) pcache->AddRefFormat(iFormat);
  } else if (cchDo == rest) {
    if (!_prgRun->InsertAt(_iRun + 1, 1)) return -1;
    RunItem(_iRun)->_cch = _ich;
    iNew = _iRun + 1;
    if (pcache) pcache->AddRefFormat(iFormat);
  } else {
    // Formatting 4 characters at offset 3 of a run of 10 splits it into 3, 4 and 3. The tail is an
    // additional holder of the old format, hence two added references.
    if (!_prgRun->InsertAt(_iRun + 1, 2)) return -1;
    CFormatRunItem* pAfter = RunItem(_iRun + 2);
    pAfter->_cch = rest - cchDo;
    pAfter->_iFormat = iOld;
    RunItem(_iRun)->_cch = _ich;
    iNew = _iRun + 1;
    if (pcache) {
      pcache->AddRefFormat(iOld);
      pcache->AddRefFormat(iFormat);
    }
  }
  RunItem(iNew)->_cch = cchDo;
  RunItem(iNew)->_iFormat = iFormat;
  _iRun = iNew;
  _ich = cchDo;
  // Stepping to the start of the next run lets the following call carry on from there.
  if (_iRun + 1 < _prgRun->Count()) {
    _iRun++;
    _ich = 0;
  }
  return cchDo;
}

// Joins equal neighbours from the pair starting at iRunFirst up to the run after the one holding
// cp. A negative first index counts as 0. Callers pass the run before their change, so that both
// borders of the change are tested.
void CFormatRunPtr::MergeEqualRuns(LONG iRunFirst, LONG cp, IFormatCache* pcache) {
  if (!IsValid()) return;
  BindToPosition(cp);
  LONG iLast = std::min(_iRun + 1, _prgRun->Count() - 1);
  LONG i = std::max(iRunFirst, LONG{0}) + 1;
  while (i <= iLast && i < _prgRun->Count()) {
    CFormatRunItem* pPrev = RunItem(i - 1);
    CFormatRunItem* pCur = RunItem(i);
    // An empty run is absorbed whatever its format, because it covers no text. The index stays put
    // after a removal, since the next run has to be compared with the same predecessor.
    if (pPrev->_iFormat == pCur->_iFormat || pCur->_cch == 0) {
      pPrev->_cch += pCur->_cch;
      RemoveRun(i, pcache);
      iLast--;
    } else {
      i++;
    }
  }
  BindToPosition(cp);
}

// ---- rich-text pointer

CRchTxtPtr::CRchTxtPtr(CTxtEdit* ped) : _rpTX(ped, 0) { InitRunPtrs(); }

CRchTxtPtr::CRchTxtPtr(CTxtEdit* ped, LONG cp) : _rpTX(ped, cp) { InitRunPtrs(); }

// The epoch is copied along with the run pointers, so a copy of a stale pointer still finds itself
// stale at its next sync.
CRchTxtPtr::CRchTxtPtr(const CRchTxtPtr& rtp)
    : ITxNotify(), _rpTX(rtp._rpTX), _rpCF(rtp._rpCF), _rpPF(rtp._rpPF), _dwRunEpoch(rtp._dwRunEpoch) {}

CRchTxtPtr& CRchTxtPtr::operator=(const CRchTxtPtr& rtp) {
  _rpTX = rtp._rpTX;
  _rpCF = rtp._rpCF;
  _rpPF = rtp._rpPF;
  _dwRunEpoch = rtp._dwRunEpoch;
  return *this;
}

// Binds both run pointers afresh from the story's arrays at the current position and records the
// epoch they belong to.
void CRchTxtPtr::InitRunPtrs() {
  CTxtEdit* ped = GetPed();
  if (!ped) return;
  CTextStore* ps = ped->GetStory();
  LONG cp = GetCp();
  LONG cchText = GetTextLength();
  _rpCF.SetRunArray(ps->GetCFRuns());
  _rpCF.BindToPosition(cp, cchText);
  _rpPF.SetRunArray(ps->GetPFRuns());
  _rpPF.BindToPosition(cp, cchText);
  _dwRunEpoch = ps->_dwRunEpoch;
}

// Must run before the run pointers are used after other code may have made or freed an array;
// otherwise they could still refer to a freed one.
void CRchTxtPtr::SyncRunPositions() {
  CTxtEdit* ped = GetPed();
  if (ped && _dwRunEpoch != ped->GetStory()->_dwRunEpoch) InitRunPtrs();
}

void CRchTxtPtr::Detach() {
  _rpTX.Detach();
  _rpCF.SetRunArray(nullptr);
  _rpPF.SetRunArray(nullptr);
}

void CRchTxtPtr::MoveToPositionOf(const CRchTxtPtr& rtp) {
  _rpTX = CPlainTxtPosition(rtp.GetPed(), rtp.GetCp());
  InitRunPtrs();
}

LONG CRchTxtPtr::ClampPosition(LONG cp) const { return std::clamp<LONG>(cp, 0, GetTextLength()); }

// Moves the text position first and the runs by the distance really moved, which it returns.
LONG CRchTxtPtr::MoveBy(LONG cch) {
  // The sync has to come before the text moves: it binds the runs to the current position, and the
  // relative step below would otherwise be counted twice.
  SyncRunPositions();
  LONG cpOld = GetCp();
  LONG moved = _rpTX.MoveBy(cch);
  if (!moved) return 0;
  // A target in the first half of the old distance is bound by position instead of stepping back.
  // From 1000, position 400 is bound afresh, while 600 is reached by stepping back 400.
  if (cpOld + moved < cpOld / 2) {
    _rpCF.BindToPosition(cpOld + moved);
    _rpPF.BindToPosition(cpOld + moved);
  } else {
    _rpCF.AdvanceBy(moved);
    _rpPF.AdvanceBy(moved);
  }
  return moved;
}

LONG CRchTxtPtr::SetCp(LONG cp) {
  MoveBy(ClampPosition(cp) - GetCp());
  return GetCp();
}

// Unlike SetCp, builds the position anew and uses nothing of the old text or run positions.
void CRchTxtPtr::ResetTo(LONG cp) {
  CTxtEdit* ped = GetPed();
  if (!ped) return;
  _rpTX = CPlainTxtPosition(ped, cp);
  InitRunPtrs();
}

// Without runs the whole text acts as a single run, so the offset is the position itself and the
// characters left reach to the end of the text.
LONG CRchTxtPtr::CharRunOffset() const { return _rpCF.IsValid() ? _rpCF.Offset() : GetCp(); }

LONG CRchTxtPtr::CharsLeftInCharRun() const {
  if (!_rpCF.IsValid()) return GetTextLength() - GetCp();
  return _rpCF.CurrentRun()->_cch - _rpCF.Offset();
}

LONG CRchTxtPtr::CharsLeftInParaRun() const {
  if (!_rpPF.IsValid()) return GetTextLength() - GetCp();
  return _rpPF.CurrentRun()->_cch - _rpPF.Offset();
}

const CCharFormat* CRchTxtPtr::CharFormatHere() const { return GetPed()->GetCharFormat(_rpCF.FormatIndexHere()); }
const CParaFormat* CRchTxtPtr::ParaFormatHere() const { return GetPed()->GetParaFormat(_rpPF.FormatIndexHere()); }

// A plain control keeps character runs only while a composition is active; paragraph runs are for
// rich controls alone.
BOOL CRchTxtPtr::NeedsCompositionRuns() const { return !GetPed()->IsRich() && GetPed()->IsCompositionActive(); }

BOOL CRchTxtPtr::RunsMaintained() const { return GetPed()->IsRich() || NeedsCompositionRuns(); }

// Makes sure the story has at least one character run and that this pointer is bound to it. FALSE
// means that runs are not kept in this control or that memory failed.
BOOL CRchTxtPtr::EnsureCharRuns() {
  if (!RunsMaintained()) return FALSE;
  CTextStore* ps = GetPed()->GetStory();
  if (ps->GetCFRuns() && ps->GetCFRuns()->Count()) {
    SyncRunPositions();
    return TRUE;
  }
  CFormatRunArray* prg = ps->GetCFRuns();
  BOOL f = _rpCF.InitRuns(GetCp(), GetTextLength(), &prg, &ps->_dwRunEpoch);
  // The array is stored even if seeding it failed, so that the story owns what was allocated.
  ps->SetCFRuns(prg);
  InitRunPtrs();
  return f && _rpCF.IsValid();
}

BOOL CRchTxtPtr::EnsureParaRuns() {
  if (!GetPed()->IsRich()) return FALSE;
  CTextStore* ps = GetPed()->GetStory();
  if (ps->GetPFRuns() && ps->GetPFRuns()->Count()) {
    SyncRunPositions();
    return TRUE;
  }
  CFormatRunArray* prg = ps->GetPFRuns();
  BOOL f = _rpPF.InitRuns(GetCp(), GetTextLength(), &prg, &ps->_dwRunEpoch);
  ps->SetPFRuns(prg);
  InitRunPtrs();
  return f && _rpPF.IsValid();
}

// An emptied run array stands for text in the default format. Before characters join it, the
// characters still there get a default run of their own, or the new ones a run of their format.
// Answers 0 when memory failed, 1 when the new characters still have to join, 2 when they have.
static int SeatEmptyRuns(CFormatRunPtr* prp, CFormatRunArray* prg, LONG cp, LONG cchLeft, LONG iFormat, LONG cchNew,
                         IFormatCache* pcache) {
  CFormatRunItem* pr = prg->Add(1);
  if (!pr) return 0;
  prp->SetRunArray(prg);
  // The default run covers the characters that survive the removal, not the text length, which
  // still has its old value when the runs are edited.
  if (cchLeft > 0) {
    pr->_cch = cchLeft;
    pr->_iFormat = -1;
    prp->BindToPosition(cp);
    return 1;
  }
  // Nothing was left, so the new characters become the only run and the pointer is placed behind
  // them.
  pr->_cch = cchNew;
  pr->_iFormat = iFormat;
  if (pcache) pcache->AddRefFormat(iFormat);
  prp->BindToPosition(cp + cchNew);
  return 2;
}

// Edits the runs for a replacement before the text itself changes, hence the text lengths less
// cchOld below. Both counts include the final paragraph mark when the caller holds it back: its
// formatting is removed and inserted again with the new characters, though the mark stays in the
// text.
BOOL CRchTxtPtr::ReplaceRangeFormatting(LONG cchOld, LONG cchNew, LONG iFormat, IUndoBuilder* publdr,
                                        IAntiEvent** ppaeCF, IAntiEvent** ppaePF, LONG, BOOL fWholeText, LONG cchExt,
                                        LONG cpPFStart, LONG cchPFSave) {
  CTxtEdit* ped = GetPed();
  CTextStore* ps = ped->GetStory();
  LONG cp = GetCp();
  if (ps->GetCFRuns()) {
    CCharFormatArray* pcache = GetCharFormatCache();
    if (cchOld > 0) {
      // The undo record is made while the old runs still exist.
      if (publdr) *ppaeCF = NewReplaceFormattingAE(ped, cp, _rpCF, cchOld, pcache, 0);
      _rpCF.DeleteFromRuns(cchOld, pcache, 0);
    }
    // A single character that replaces the whole text stays out of the character runs, as when
    // only the final mark remains after everything is deleted. The array then stays empty, which
    // stands for the default format. Composition runs in a plain control do take it.
    BOOL fJoin = cchNew > 1 || (cchNew == 1 && (!fWholeText || NeedsCompositionRuns()));
    if (cchNew > 0 && fJoin) {
      int seat = _rpCF.IsValid() ? 1
                                 : SeatEmptyRuns(&_rpCF, ps->GetCFRuns(), cp, GetTextLength() - cchOld, iFormat,
                                                 cchNew, pcache);
      if (!seat) return FALSE;
      if (seat == 1) _rpCF.InsertIntoRuns(cchNew, iFormat, pcache);
      _rpCF.MergeEqualRuns(_rpCF.RunIndex() - 1, cp + cchNew, pcache);
    }
  }
  if (ps->GetPFRuns()) {
    CParaFormatArray* pcache = GetParaFormatCache();
    // The last paragraph format is noted before the deletion, because the deletion may empty the
    // array and the characters put back would then have no run to take it from.
    LONG iPFLast = -1;
    if (_rpPF.IsValid()) iPFLast = _rpPF.RunItem(_rpPF.RunArray()->Count() - 1)->_iFormat;
    if (cchOld > 0) {
      if (publdr) {
        // The record starts at cpPFStart, which lies before the position when the start of the
        // paragraph is about to change format too.
        CFormatRunPtr rp(ps->GetPFRuns());
        rp.BindToPosition(cpPFStart);
        *ppaePF = NewReplaceFormattingAE(ped, cpPFStart, rp, cchPFSave, pcache, 1);
      }
      _rpPF.DeleteFromRuns(cchOld, pcache, cchExt);
    }
    if (cchNew > 0) {
      int seat = _rpPF.IsValid() ? 1
                                 : SeatEmptyRuns(&_rpPF, ps->GetPFRuns(), cp, GetTextLength() - cchOld, iPFLast,
                                                 cchNew, pcache);
      if (!seat) return FALSE;
      if (seat == 1) {
        _rpPF.SnapForward();
        // The new characters take the paragraph format found at the position. On a border
        // InsertIntoRuns looks at the earlier run first, but joins the later one because the
        // format matches.
        _rpPF.InsertIntoRuns(cchNew, _rpPF.FormatIndexHere(), pcache);
      }
      _rpPF.MergeEqualRuns(_rpPF.RunIndex() - 1, cp + cchNew, pcache);
    }
  }
  return TRUE;
}

// Replaces cchOld characters at the position and returns how many new ones went in. A negative or
// too large cchOld reaches to the end of the text. With iFormatKeepRuns the runs are left
// untouched, so the old and new lengths must be equal.
LONG CRchTxtPtr::ReplaceRange(LONG cchOld, LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, LONG iFormat) {
  CTxtEdit* ped = GetPed();
  if (!ped) return 0;
  SyncRunPositions();
  CTextStore* ps = ped->GetStory();
  LONG cp = GetCp();
  LONG cchText = GetTextLength();
  if (cchOld < 0 || cchOld > cchText - cp) cchOld = cchText - cp;
  if (cchNew < 0) cchNew = 0;
  BOOL fWholeText = cp == 0 && cchOld == cchText;
  LONG cchEOP = 0;  // the final paragraph mark, kept out of the removal
  LONG cchExt = 0;
  LONG cpFormatMin = cp;
  LONG cpFormatMax = cp + cchOld;
  LONG cpPFStart = cp;
  if (ped->IsRich() && cchOld > 0 && cp + cchOld == cchText) {
    LONG cpAdj = ped->GetAdjustedLength();
    if (cpAdj < cchText) {
      // With 11 characters of which the last is the final mark, deleting 7 from position 4 holds
      // back 1 and removes 6.
      cchEOP = cchText - std::max(cp, cpAdj);
      cchOld -= cchEOP;
    }
  } else if (ps->GetPFRuns() && _rpPF.IsValid() && cchOld > 0) {
    CPlainTxtPosition tpEnd(_rpTX);
    tpEnd.MoveBy(cchOld);
    LONG cchMark = 0;
    if (tpEnd.IsAfterParagraphMark()) {
      CPlainTxtPosition tp(tpEnd);
      cchMark = -tp.BackUpOverParagraphMark();
    }
    CFormatRunPtr rpEnd(_rpPF);
    rpEnd.AdvanceBy(cchOld);
    // At the start of a paragraph no remainder stands before the removed text, so no format has to
    // cross the join.
    if (cp == 0 || _rpTX.IsAfterParagraphMark()) {
      // no extension
    } else if (cchOld == cchMark && rpEnd.Offset() == 0) {
      // Only a paragraph mark goes, at the end of a format run: the paragraph after it joins the
      // one before and takes its format. Deleting the mark after "ab" in front of "cd" and its
      // mark gives an extension of 3.
      CPlainTxtPosition tp(tpEnd);
      cchExt = tp.FindParagraphBoundary(cchText);
      cpFormatMax += cchExt;
    } else if (_rpPF.FormatIndexHere() != rpEnd.FormatIndexHere()) {
      // The removal ends in a different paragraph format, so the start of the first paragraph
      // takes that format. Deleting from position 2 of the first paragraph gives an extension of
      // -2, and the changed formats begin at 0.
      CPlainTxtPosition tp(_rpTX);
      cchExt = tp.FindParagraphBoundary(-cp);
      cpFormatMin += cchExt;
      cpPFStart += cchExt;
    }
  }
  if (!cchOld && !cchNew) return 0;

  // Objects whose characters go leave the manager first; with undo their records come before the
  // text's, so that an undo gives the text back before the objects.
  if (cchOld > 0) {
    if (CObjectManager* pobjmgr = ped->GetObjectManagerIfAny()) pobjmgr->ReplaceRange(cp, cchOld, publdr);
  }
  ped->_nm.NotifyBeforeReplace(this, cp, cchOld, cchNew, cpFormatMin, cpFormatMax);
  // Runs are created while the text still has its old length, which is the length the seeding run
  // has to cover.
  if (iFormat >= 0) EnsureCharRuns();

  IAntiEvent* paeCF = nullptr;
  IAntiEvent* paePF = nullptr;
  if (RunsMaintained() && iFormat != iFormatKeepRuns) {
    // The saved paragraph stretch includes the extension, whose format changes although its text
    // does not. Removing 3 characters with an extension of -2 saves 5 from the paragraph start.
    LONG cchPFSave = cchOld + cchEOP + (cchExt < 0 ? -cchExt : cchExt);
    if (!ReplaceRangeFormatting(cchOld + cchEOP, cchNew + cchEOP, iFormat, publdr, &paeCF, &paePF, cchEOP,
                                fWholeText, cchExt, cpPFStart, cchPFSave)) {
      DestroyAntiEventChain(paeCF);
      DestroyAntiEventChain(paePF);
      InitRunPtrs();
      ped->ReportOutOfMemory();
      return 0;
    }
  }

  LONG cchDone = _rpTX.ReplaceText(publdr, cchOld, cchNew, pch, paeCF, paePF, iFormat == iFormatKeepRuns);
  if (cchDone < cchNew) {
    // Out of memory: runs and text must agree, so the whole text falls back to the defaults.
    ped->_nm.NotifyBeforeReplace(this, -2, 0, 0, 0, 0);
    CFormatRunArray* prg = ps->GetCFRuns();
    CFormatRunPtr::ReleaseRuns(&prg, GetCharFormatCache(), &ps->_dwRunEpoch);
    ps->SetCFRuns(nullptr);
    prg = ps->GetPFRuns();
    CFormatRunPtr::ReleaseRuns(&prg, GetParaFormatCache(), &ps->_dwRunEpoch);
    ps->SetPFRuns(nullptr);
  }
  // Editing has left the run pointers behind the new state or even without arrays, so they are
  // bound again before observers hear of the change.
  InitRunPtrs();
  ped->_nm.NotifyAfterReplace(this, cp, cchOld, cchDone, cpFormatMin, cpFormatMax);
  ped->MarkChanged(TRUE);
  return cchDone;
}

BOOL IsWhiteForCase(WCHAR ch) { return (ch >= 9 && ch <= 13) || ch == ' ' || ch == 0x2028 || ch == 0x2029; }

// Changes the case of up to cch characters, leaves the position behind them and tells whether any
// character changed. Sentence and title case only raise letters; capitals already there are kept.
BOOL CRchTxtPtr::ChangeCase(LONG cch, LONG type, IUndoBuilder* publdr) {
  if (type < tomSentenceCase || type > tomToggleCase) return FALSE;
  BOOL fCapNext = TRUE;
  if (GetCp() > 0) {
    if (type == tomSentenceCase) fCapNext = _rpTX.IsAtSentenceStart();
    else if (type == tomTitleCase) fCapNext = IsWhiteForCase(GetPrevChar());
  }
  // Knowing the character before the range keeps title case from raising a letter in the middle of
  // a word. This flag and fCapNext carry over from one 256-character block to the next.
  BOOL fPrevLetter = GetCp() > 0 && (quor::sys::CharType(CT_CTYPE1, GetPrevChar()) & (C1_UPPER | C1_LOWER));
  BOOL fChanged = FALSE;
  cch = std::min(cch, GetTextLength() - GetCp());
  while (cch > 0) {
    WCHAR buf[256];
    WORD types[256];
    LONG n = _rpTX.CopyText(std::min(cch, LONG{256}), buf);
    if (n <= 0) break;
    quor::sys::StringTypeEx(CT_CTYPE1, buf, n, types);
    LONG iFirst = -1, iLast = -1;
    for (LONG i = 0; i < n; i++) {
      WCHAR ch = buf[i];
      BOOL fUpper = (types[i] & C1_UPPER) != 0;
      BOOL fLower = (types[i] & C1_LOWER) != 0;
      BOOL fLetter = fUpper || fLower;
      if (fLetter) {
        BOOL fWantUpper = fUpper;
        switch (type) {
          case tomLowerCase: fWantUpper = FALSE; break;
          case tomUpperCase: fWantUpper = TRUE; break;
          case tomToggleCase: fWantUpper = !fUpper; break;
          case tomSentenceCase:
            fWantUpper = fCapNext || fUpper;
            fCapNext = FALSE;
            break;
          case tomTitleCase: fWantUpper = !fPrevLetter || fUpper; break;
        }
        if (fWantUpper != fUpper || (!fUpper && !fLower)) {
          if (fWantUpper) quor::sys::CharUpperBuff(&buf[i], 1); else quor::sys::CharLowerBuff(&buf[i], 1);
          // A letter may have no counterpart in the other case; it then does not widen the span to
          // be replaced.
          if (buf[i] != ch) {
            if (iFirst < 0) iFirst = i;
            iLast = i;
          }
        }
      } else if (type == tomSentenceCase && ch == '.') {
        // The flag stays set across blanks and digits until the next letter uses it: "one. two"
        // becomes "One. Two" at a sentence start.
        fCapNext = TRUE;
      }
      fPrevLetter = fLetter;
    }
    if (iFirst >= 0) {
      // Only the span from the first to the last changed letter is replaced, with its runs kept.
      // The steps must add up to n: for n 10 and changes from 2 to 5 they are 2, 4 and 4, where
      // the middle 4 relies on ReplaceRange ending behind the new text.
      MoveBy(iFirst);
      LONG cchRep = iLast - iFirst + 1;
      ReplaceRange(cchRep, cchRep, buf + iFirst, publdr, iFormatKeepRuns);
      MoveBy(n - iLast - 1);
      fChanged = TRUE;
    } else {
      MoveBy(n);
    }
    cch -= n;
  }
  return fChanged;
}
