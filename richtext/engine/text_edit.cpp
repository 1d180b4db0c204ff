#include "richtext/engine/text_edit.h"

#include "richtext/store/rich_text_ptr.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

// ---- listeners

void CNotifySinkList::Add(ITxNotify* p) {
  p->_pnext = _phead;
  _phead = p;
}

void CNotifySinkList::Remove(ITxNotify* p) {
  for (ITxNotify** pp = &_phead; *pp; pp = &(*pp)->_pnext) {
    if (*pp == p) {
      *pp = p->_pnext;
      p->_pnext = nullptr;
      return;
    }
  }
}

void CNotifySinkList::NotifyBeforeReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin,
                                          LONG cpMax) {
  for (ITxNotify* p = _phead; p; p = p->_pnext)
    if (p != pFrom) p->BeforeReplace(cp, cchDel, cchNew, cpMin, cpMax);
}

void CNotifySinkList::NotifyAfterReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin,
                                         LONG cpMax) {
  for (ITxNotify* p = _phead; p; p = p->_pnext)
    if (p != pFrom) p->AfterReplace(cp, cchDel, cchNew, cpMin, cpMax);
}

void CNotifySinkList::NotifyDetach() {
  ITxNotify* p = _phead;
  while (p) {
    ITxNotify* pnext = p->_pnext;
    p->Detach();
    p = pnext;
  }
}

// ---- call context

CCallContext::CCallContext(CTxtEdit* ped) : _ped(ped), _pouter(ped ? ped->_callContext : nullptr) {
  if (!ped) return;
  ped->_callContext = this;
  for (CCallContext* pcc = _pouter; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent* pc = pcc->_pcomponents; pc;) {
      IReEntrantComponent* pnext = pc->_pnextComponent;
      pc->OnReEnter();
      pc = pnext;
    }
}

CCallContext::~CCallContext() {
  if (!_ped) return;
  _ped->_callContext = _pouter;
  if (_pouter) return;
  if (_flags & CCF_OUTOFMEMORY) {
    // Out of memory: the undo history may no longer match the text.
    _flags &= ~(CCF_NEWUNDO | CCF_NEWREDO);
    if (IUndoMgr* p = _ped->GetUndoMgr()) p->Clear();
    if (IUndoMgr* p = _ped->GetRedoMgr()) p->Clear();
  }
}

CCallContext* CCallContext::Outermost() {
  CCallContext* pcc = this;
  while (pcc->_pouter) pcc = pcc->_pouter;
  return pcc;
}

void CCallContext::MarkChanged(BOOL fText) {
  CCallContext* pcc = Outermost();
  pcc->_flags |= CCF_CHANGEPENDING;
  if (fText) pcc->_flags |= CCF_TEXTCHANGED; else pcc->_flags &= ~CCF_TEXTCHANGED;
  _ped->_state |= TES_MODIFIED;
  _ped->_state &= ~TES_SAVED;
}

void CCallContext::RegisterComponent(IReEntrantComponent* pcomp, LONG key) {
  pcomp->_key = key;
  pcomp->_pnextComponent = _pcomponents;
  _pcomponents = pcomp;
}

void CCallContext::UnregisterComponent(IReEntrantComponent* pcomp) {
  for (CCallContext* pcc = this; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent** pp = &pcc->_pcomponents; *pp; pp = &(*pp)->_pnextComponent)
      if (*pp == pcomp) {
        *pp = pcomp->_pnextComponent;
        pcomp->_pnextComponent = nullptr;
        return;
      }
}

IReEntrantComponent* CCallContext::FindComponent(LONG key) {
  for (CCallContext* pcc = this; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent* pc = pcc->_pcomponents; pc; pc = pc->_pnextComponent)
      if (pc->_key == key) return pc;
  return nullptr;
}

// ---- engine core

CTxtEdit::CTxtEdit() : _pfnWB(DefaultWordBreakProc) {}

CTxtEdit::~CTxtEdit() {
  ReleaseFormatPair(_iCFDefault, _iPFDefault);
  DestroyUndoStacks();
  _story.ReleaseTextStore();
  _nm.NotifyDetach();
}

BOOL CTxtEdit::Init(BOOL fRich, BOOL fMultiLine) {
  CCharFormatArray* pcfc = GetCharFormatCache();
  CParaFormatArray* ppfc = GetParaFormatCache();
  if (!pcfc || !ppfc) return FALSE;
  CCallContext cc(this);
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  QuorFontData font = {-13, 400, 0, 0, 0, 1, 0, u"System", 96};
  if (InitCharFormatFromFont(&cf, &font) != S_OK) return FALSE;
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  if (InitParaFormat(&pf) != S_OK) return FALSE;
  LONG iCF, iPF;
  if (pcfc->CacheFormat(&cf, &iCF) != S_OK) return FALSE;
  if (ppfc->CacheFormat(&pf, &iPF) != S_OK) {
    pcfc->ReleaseFormat(iCF);
    return FALSE;
  }
  _iCFDefault = iCF;
  _iPFDefault = iPF;
  _fMultiLine = fMultiLine;
  _state |= TES_UNDOENABLED;
  if (fRich) {
    _state |= TES_RICHTEXT;
    static const WCHAR kCR[] = {13};
    CRchTxtPtr rtp(this, 0);
    if (rtp.ReplaceRange(0, 1, kCR, nullptr, -1) != 1) return FALSE;
    _state &= ~TES_MODIFIED;
    _state |= TES_SAVED;
    cc.ClearChanged();
  }
  return TRUE;
}

LONG CTxtEdit::GetAdjustedLength() {
  LONG cch = _story._cch;
  if (!IsRich() || !cch) return cch;
  CPlainTxtPosition tp(this, cch);
  WCHAR chLast = tp.GetPrevChar();
  if (Is10Mode() && chLast == 10 && cch >= 2) {
    tp.MoveBy(-1);
    if (tp.GetPrevChar() == 13) return cch - 2;
    return cch;
  }
  return chLast == 13 ? cch - 1 : cch;
}

const CCharFormat* CTxtEdit::GetCharFormat(LONG iCF) {
  CCharFormatArray* pc = GetCharFormatCache();
  const CCharFormat* pcf = nullptr;
  if (pc && pc->GetCharFormat(iCF < 0 ? _iCFDefault : iCF, &pcf) != S_OK) return nullptr;
  return pcf;
}

const CParaFormat* CTxtEdit::GetParaFormat(LONG iPF) {
  CParaFormatArray* pc = GetParaFormatCache();
  const CParaFormat* ppf = nullptr;
  if (pc && pc->GetParaFormat(iPF < 0 ? _iPFDefault : iPF, &ppf) != S_OK) return nullptr;
  return ppf;
}

IUndoMgr* CTxtEdit::CreateUndoMgr() {
  if (_pundo) return _pundo;
  if (!(_state & TES_UNDOENABLED)) return nullptr;
  auto* p = new CUndoStack(this, FALSE);
  if (!p) return nullptr;
  if (p->SetLimit(_cUndoLimit) <= 0) {
    p->Destroy();
    return nullptr;
  }
  _pundo = p;
  return _pundo;
}

IUndoMgr* CTxtEdit::CreateRedoMgr() {
  if (_predo) return _predo;
  if (!(_state & TES_UNDOENABLED)) return nullptr;
  auto* p = new CUndoStack(this, TRUE);
  if (!p) return nullptr;
  if (p->SetLimit(_pundo ? _pundo->GetLimit() : _cUndoLimit) <= 0) {
    p->Destroy();
    return nullptr;
  }
  _predo = p;
  return _predo;
}

void CTxtEdit::DestroyUndoStacks() {
  if (_pundo) _pundo->Destroy();
  if (_predo) _predo->Destroy();
  _pundo = _predo = nullptr;
}

HRESULT CTxtEdit::SetUndoLimit(LONG cLimit) {
  if (cLimit <= 0) {
    DestroyUndoStacks();
    _state &= ~TES_UNDOENABLED;
    return S_OK;
  }
  _state |= TES_UNDOENABLED;
  _cUndoLimit = cLimit;
  if (_pundo) _pundo->SetLimit(cLimit);
  if (_predo) _predo->SetLimit(cLimit);
  return S_OK;
}

void CTxtEdit::MarkChanged(BOOL fText) {
  if (_callContext) {
    _callContext->MarkChanged(fText);
  } else {
    _state |= TES_MODIFIED;
    _state &= ~TES_SAVED;
  }
}
