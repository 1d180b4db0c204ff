/*
 * Creates, initializes and tears down one text engine, and keeps its default formats, undo stacks,
 * view, selection and final paragraph mark. Calls into the engine open nested call contexts;
 * changes set flags on the outermost one, whose destructor refreshes the selection, notifies the
 * host and deletes the engine once its own count is zero. Default formats are counted indexes into
 * format caches, so each replacement takes the new reference before it drops the old one. Init
 * needs a host and builds a view, while InitWithoutHost sets up formats and text alone. Listeners
 * hear of each text replacement through an intrusive list.
 */
#include "richtext/engine/text_edit.h"

#include "richtext/input/input_messages.h"

#include <cstddef>
#include <cstring>

#include "richtext/display/display.h"
#include "richtext/display/view_factory.h"
#include "richtext/base/system_calls.h"
#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/ole/object_manager.h"
#include "richtext/format/url_detect.h"
#include "richtext/tom/text_document.h"

#include "richtext/store/rich_text_ptr.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

// ---- listeners

void CNotifySinkList::Add(ITxNotify* p) {
  // The link lives inside the listener, so one listener can be in only one list, once. The newest
  // goes to the front and is told first.
  p->_pnext = _phead;
  _phead = p;
}

void CNotifySinkList::Remove(ITxNotify* p) {
  // Walking the address of each link lets the head and a middle entry be unlinked by the same
  // assignment. A listener that is not in the list leaves it unchanged.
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
  // pFrom, the originator of the change, is skipped; a null pFrom tells all listeners. The link is
  // read after the call, so a listener must not remove itself here.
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
    // The next link is read first because Detach may unlink or destroy the listener.
    ITxNotify* pnext = p->_pnext;
    p->Detach();
    p = pnext;
  }
}

// ---- call context

CCallContext::CCallContext(CTxtEdit* ped) : _ped(ped), _pouter(ped ? ped->_callContext : nullptr) {
  if (!ped) return;
  // The initializer list has already saved the previous context in _pouter, so this pushes onto a
  // stack of contexts that starts at _callContext.
  ped->_callContext = this;
  // Components registered by calls still in progress learn that the engine has been entered again.
  // This context has none yet, so the walk starts one level out.
  for (CCallContext* pcc = _pouter; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent* pc = pcc->_pcomponents; pc;) {
      // OnReEnter may unregister the component, which clears its link, so the next one is fetched
      // beforehand.
      IReEntrantComponent* pnext = pc->_pnextComponent;
      pc->OnReEnter();
      pc = pnext;
    }
}

CCallContext::~CCallContext() {
  if (!_ped) return;
  // An inner context only pops itself and leaves the deferred work to the outermost. The pointer
  // is restored without a check, so contexts must end in the reverse order of their creation, as
  // locals do.
  if (_pouter) {
    _ped->_callContext = _pouter;
    return;
  }
  CTxtEdit* ped = _ped;
  // The deferred work runs with this context still the outermost one, so that a host that calls
  // back from a notification (even to release the last reference) only adds to what is sent here,
  // and the engine is never destroyed under this loop.
  for (int round = 0; round < 64; round++) {
    BOOL fUpdate = (ped->_state & TES_UPDATESEL) != 0;
    DWORD flags = _flags;
    // The flags are cleared before the work they ask for, so one raised again while the selection
    // view updates stays in _flags and brings another round.
    _flags &= ~(CCF_TEXTCHANGED | CCF_CHANGEPENDING | CCF_NEWUNDO | CCF_NEWREDO | CCF_MAXTEXT | CCF_SELCHANGED |
                CCF_OUTOFMEMORY);
    if (fUpdate) {
      ped->_state &= ~TES_UPDATESEL;
      if (ped->_psel && ped->_pdp && !ped->_pdp->IsFrozen() && !(flags & CCF_OUTOFMEMORY))
        ped->_psel->UpdateSelectionView(TRUE);
    }
    if (flags & (CCF_CHANGEPENDING | CCF_MAXTEXT | CCF_SELCHANGED | CCF_OUTOFMEMORY)) {
      DWORD keep = _flags;
      _flags = flags;
      SendDeferredNotifications();
      _flags = keep;
    }
    // The loop ends when nothing is pending. The cap of 64 rounds bounds the case where each round
    // raises new work.
    if (!(_flags & (CCF_CHANGEPENDING | CCF_MAXTEXT | CCF_SELCHANGED | CCF_OUTOFMEMORY)) &&
        !(ped->_state & TES_UPDATESEL))
      break;
  }
  // Popped before the delete, so contexts opened during destruction start a fresh stack instead of
  // linking to this one. TES2_DESTROYING keeps the end of such a context from deleting the engine
  // a second time.
  ped->_callContext = nullptr;
  if (ped->_unk._cRef == 0 && !(ped->_state2 & TES2_DESTROYING)) delete ped;
}

void CCallContext::SendDeferredNotifications() {
  CTxtEdit* ped = _ped;
  IVelmQuor* phost = ped->_phost;
  // EN_MAXTEXT and EN_ERRSPACE go out whatever the event mask says; EN_SELCHANGE and EN_CHANGE
  // need their mask bit and no IME suppression.
  if (_flags & CCF_MAXTEXT) {
    if (phost) phost->TxNotify(EN_MAXTEXT, nullptr);
  }
  if (_flags & CCF_SELCHANGED) {
    if (phost && (ped->_dwEventMask & ENM_SELCHANGE) && !ped->_fImeSuppressNotify && ped->_psel) {
      SELCHANGE sc = {};
      ped->_psel->GetSelectionType(&sc);
      phost->TxNotify(EN_SELCHANGE, &sc);
    }
  }
  if (_flags & CCF_OUTOFMEMORY) {
    // The undo stacks are emptied next, so the change notification below must not offer a cookie
    // for an entry that is gone.
    _flags &= ~(CCF_NEWUNDO | CCF_NEWREDO);
    ped->ClearUndoStacks();
    if (ped->_pdp) ped->_pdp->SetFlags(DF_NEEDFULLMEASURE);
    if (phost) {
      phost->TxInvalidateRect(nullptr, FALSE);
      phost->TxNotify(EN_ERRSPACE, nullptr);
    }
  }
  if (_flags & CCF_CHANGEPENDING) {
    if (phost && (ped->_dwEventMask & ENM_CHANGE) && !ped->_fImeSuppressNotify) {
      CHANGENOTIFY cn = {};
      // One notification carries one cookie. If both flags are set, the undo entry wins and the
      // redo entry is not reported.
      if ((_flags & CCF_NEWUNDO) && ped->_pundo) {
        cn.dwChangeType = CN_NEWUNDO;
        cn.pvCookieData = ped->_pundo->PeekTop();
      } else if ((_flags & CCF_NEWREDO) && ped->_predo) {
        cn.dwChangeType = CN_NEWREDO;
        cn.pvCookieData = ped->_predo->PeekTop();
      }
      if (_flags & CCF_TEXTCHANGED) cn.dwChangeType |= CN_TEXTCHANGED;
      phost->TxNotify(EN_CHANGE, &cn);
    }
  }
}

CCallContext* CCallContext::Outermost() {
  CCallContext* pcc = this;
  while (pcc->_pouter) pcc = pcc->_pouter;
  return pcc;
}

void CCallContext::MarkChanged(BOOL fText) {
  // Flags go to the outermost context because only its destructor sends notifications. Many
  // changes in one call thus merge into one pending EN_CHANGE.
  CCallContext* pcc = Outermost();
  pcc->_flags |= CCF_CHANGEPENDING;
  // The latest call decides: a text change followed by a format-only change leaves CCF_TEXTCHANGED
  // off.
  if (fText) pcc->_flags |= CCF_TEXTCHANGED; else pcc->_flags &= ~CCF_TEXTCHANGED;
  _ped->_state |= TES_MODIFIED;
  _ped->_state &= ~TES_SAVED;
}

void CCallContext::RegisterComponent(IReEntrantComponent* pcomp, LONG key) {
  // The component is linked, not owned; it must unregister before it goes away, or the list would
  // keep a dangling pointer.
  pcomp->_key = key;
  pcomp->_pnextComponent = _pcomponents;
  _pcomponents = pcomp;
}

void CCallContext::UnregisterComponent(IReEntrantComponent* pcomp) {
  // The component may have been registered in an outer call, so the search goes outward from this
  // context. A component that is not found is ignored.
  for (CCallContext* pcc = this; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent** pp = &pcc->_pcomponents; *pp; pp = &(*pp)->_pnextComponent)
      if (*pp == pcomp) {
        *pp = pcomp->_pnextComponent;
        pcomp->_pnextComponent = nullptr;
        return;
      }
}

IReEntrantComponent* CCallContext::FindComponent(LONG key) {
  // The innermost context is searched first, so with equal keys the most recent registration in
  // the nearest call is returned.
  for (CCallContext* pcc = this; pcc; pcc = pcc->_pouter)
    for (IReEntrantComponent* pc = pcc->_pcomponents; pc; pc = pc->_pnextComponent)
      if (pc->_key == key) return pc;
  return nullptr;
}

// ---- identity

HRESULT CTxtEdit::CUnknown::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQuorTextServices))
    *ppv = static_cast<IQuorTextServices*>(_ped);
  else if (IsEqualIID(riid, IID_ITextDocument) || IsEqualIID(riid, IID_IDispatch))
    *ppv = static_cast<ITextDocument*>(_ped);
  else if (IsEqualIID(riid, IID_IQuorOle))
    *ppv = QuorOleInterface(_ped);
  if (!*ppv) return E_NOINTERFACE;
  // The count is taken through the returned interface. For the engine's own interfaces that leads
  // to _punkOuter, so an aggregating outer object is counted rather than _unk.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

ULONG CTxtEdit::CUnknown::AddRef() { return ++_cRef; }

ULONG CTxtEdit::CUnknown::Release() {
  CTxtEdit* ped = _ped;
  // Must be read before cc exists, since cc itself makes _callContext non-null.
  const bool inCall = ped->_callContext != nullptr;
  // Keeps the engine alive to the end of this function: a count that reaches zero is acted on when
  // the outermost context ends, which may be this one or a caller's.
  CCallContext cc(ped);
  // A further Release at zero, possible while an outer call still keeps the engine alive, must not
  // wrap the unsigned count.
  if (!_cRef) return 0;
  ULONG c = --_cRef;
  if (!c && ped->_pobjmgr) ped->_pobjmgr->SetRECallback(nullptr);
  if (!c && ped->_phost) {
    for (UINT id : kTimersAtRelease) ped->_phost->TxKillTimer(id);
    // Let go inside a call of its own (a window closed while a paste waited, say): the host holds no
    // reference and may be gone before that call returns, so the rest of it calls no host.
    if (inCall) ped->_phost = nullptr;
  }
  return c;  // the engine goes when the outermost call context ends
}

// The engine's public interfaces delegate to _punkOuter: the outer object when aggregated,
// otherwise the built-in _unk.
HRESULT CTxtEdit::QueryInterface(REFIID riid, void** ppv) { return _punkOuter->QueryInterface(riid, ppv); }
ULONG CTxtEdit::AddRef() { return _punkOuter->AddRef(); }
ULONG CTxtEdit::Release() { return _punkOuter->Release(); }

// ---- construction

CTxtEdit::CTxtEdit() : _pfnWB(DefaultWordBreakProc) {
  _unk._ped = this;
  _punkOuter = &_unk;
}

CTxtEdit::CTxtEdit(IUnknown* punkOuter, IVelmQuor* phost) : _pfnWB(DefaultWordBreakProc), _phost(phost) {
  _unk._ped = this;
  _punkOuter = punkOuter ? punkOuter : &_unk;
}

CTxtEdit::~CTxtEdit() {
  // Set before anything else, because the cleanup below may open and end call contexts while the
  // count is zero, and their end would delete the engine again.
  _state2 |= TES2_DESTROYING;
  // An open document file is saved before the text goes.
  if (_pDocInfo) DestroyDocInfo(this);
  // The clipboard's data may still come from this text: the host decides whether it stays.
  delete _pdte;
  _pdte = nullptr;
  DestroyUrlDetector(this);
  DestroyInputState(this);
  // Gives back the two references taken at initialization or by the later default setters. The -1
  // marks the indexes as no longer held.
  ReleaseFormatPair(_iCFDefault, _iPFDefault);
  _iCFDefault = _iPFDefault = -1;
  if (_psel) {
    CTxtSelection* psel = _psel;
    // Cleared before the release, so code reached from it finds no selection instead of one being
    // destroyed.
    _psel = nullptr;
    psel->Release();
  }
  DestroyUndoStacks();
  // Objects close while the view and the text they stand in still exist.
  if (_pobjmgr) _pobjmgr->CloseAll();
  delete _pdp;
  _pdp = nullptr;
  delete _pdpPrinter;
  _pdpPrinter = nullptr;
  // The text goes after the selection, undo stacks, objects and views, which refer to it.
  // Remaining listeners are detached next, and the object manager is deleted last.
  _story.ReleaseTextStore();
  _nm.NotifyDetach();
  delete _pobjmgr;
  _pobjmgr = nullptr;
}

namespace {

// The engine's own default character format: the system font.
BOOL SystemDefaultCharFormat(CCharFormat* pcf) {
  *pcf = CCharFormat{};
  pcf->cbSize = sizeof(CHARFORMAT2W);
  LOGFONTW lf = {};
  HGDIOBJ hfont = GetStockObject(SYSTEM_FONT);
  if (!hfont || !GetObjectW(hfont, sizeof(lf), &lf)) {
    // No stock font: the classic system font's metrics.
    lf.lfHeight = -13;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
  }
  // A negative lfHeight is a character height in device units, so the screen's vertical resolution
  // goes along to turn it into a real size.
  QuorFontData font = {lf.lfHeight, lf.lfWeight,       lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
                       lf.lfCharSet, lf.lfPitchAndFamily, lf.lfFaceName, QuorLib().yPerInchScreen};
  return InitCharFormatFromFont(pcf, &font) == S_OK;
}

// A host record with one of these masks is taken as a complete format and replaces the default;
// with any other mask, Init merges it into the system font's format.
BOOL IsKnownFullCharMask(DWORD mask) {
  return mask == 0xF800003F || mask == 0xF800203F || mask == 0xFEBFFFFF || mask == 0xFEFFFFFE || mask == 0xFEFFFFFF;
}

}  // namespace

BOOL CTxtEdit::InitWithoutHost(BOOL fRich, BOOL fMultiLine) {
  CCharFormatArray* pcfc = GetCharFormatCache();
  CParaFormatArray* ppfc = GetParaFormatCache();
  if (!pcfc || !ppfc) return FALSE;
  CCallContext cc(this);
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  // A fixed font at 96 units per inch makes the result independent of the screen: 13 units are 13
  // * 72 / 96 = 9.75 points.
  QuorFontData font = {-13, 400, 0, 0, 0, 1, 0, u"System", 96};
  if (InitCharFormatFromFont(&cf, &font) != S_OK) return FALSE;
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  if (InitParaFormat(&pf) != S_OK) return FALSE;
  LONG iCF, iPF;
  if (pcfc->CacheFormat(&cf, &iCF) != S_OK) return FALSE;
  if (ppfc->CacheFormat(&pf, &iPF) != S_OK) {
    // The character format is already counted in its cache, and the destructor will not release it
    // because _iCFDefault is not yet set.
    pcfc->ReleaseFormat(iCF);
    return FALSE;
  }
  _iCFDefault = iCF;
  _iPFDefault = iPF;
  _fMultiLine = fMultiLine;
  _state |= TES_UNDOENABLED;
  if (fRich) {
    _state |= TES_RICHTEXT;
    if (InsertFinalMark() != S_OK) return FALSE;
    // The engine's own final mark must not reach anyone as a change when cc ends.
    cc.ClearChanged();
  }
  return TRUE;
}

BOOL CTxtEdit::Init() {
  CCharFormatArray* pcfc = GetCharFormatCache();
  CParaFormatArray* ppfc = GetParaFormatCache();
  if (!pcfc || !ppfc || !_phost) return FALSE;
  CCallContext cc(this);

  // 1-2. Default formats from the host, or the engine's own.
  CCharFormat cf;
  if (!SystemDefaultCharFormat(&cf)) return FALSE;
  const CHARFORMATW* phostCF = nullptr;
  if (_phost->TxGetCharFormat(&phostCF) == S_OK && phostCF && IsCharFormatSize(phostCF->cbSize)) {
    if (IsKnownFullCharMask(phostCF->dwMask)) {
      CCharFormat copy = {};
      copy.cbSize = sizeof(CHARFORMAT2W);
      // Copies all that follows cbSize and dwMask, so CCharFormat must share the record's layout
      // from dwEffects on. A CHARFORMATW of 92 bytes gives 92 - 8 = 84 bytes; the rest of copy
      // stays zero.
      std::memcpy(&copy.dwEffects, &phostCF->dwEffects, phostCF->cbSize - offsetof(CHARFORMATW, dwEffects));
      if (phostCF->cbSize == sizeof(CHARFORMATW)) {
        // The short record has no background color or underline type, and zeros there would mean a
        // black background and no underline style. These two values supply the automatic
        // background and the plain underline.
        copy.dwEffects |= CFE_AUTOBACKCOLOR;
        copy.bUnderlineType = CFU_UNDERLINE;
      }
      // Computed last, since it has to match the finished fields.
      copy.bHash = HashCharFormat(&copy);
      cf = copy;
    } else {
      CHARFORMAT2W rec = {};
      // The zeroed record lets a shorter host structure be merged as a CHARFORMAT2W whose extra
      // fields are zero.
      std::memcpy(&rec, phostCF, phostCF->cbSize);
      ApplyCharFormatRecord(&cf, &rec, FALSE);
    }
  }
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  if (InitParaFormat(&pf) != S_OK) return FALSE;
  const PARAFORMAT* phostPF = nullptr;
  if (_phost->TxGetParaFormat(&phostPF) == S_OK && phostPF && IsParaFormatSize(phostPF->cbSize)) {
    PARAFORMAT2 rec = {};
    std::memcpy(&rec, phostPF, phostPF->cbSize);
    // As with characters, a full mask replaces the whole format and a partial one changes only
    // part of the initial format. The copy relies on CParaFormat beginning with the PARAFORMAT2
    // layout.
    if (phostPF->dwMask == PFM_ALL || phostPF->dwMask == PFM_ALL2) {
      CParaFormat copy = {};
      std::memcpy(&copy, &rec, sizeof(PARAFORMAT2));
      copy.cbSize = sizeof(PARAFORMAT2);
      pf = copy;
    } else {
      ApplyParaFormatRecord(&pf, &rec);
    }
  }
  LONG iCF, iPF;
  if (pcfc->CacheFormat(&cf, &iCF) != S_OK) return FALSE;
  if (ppfc->CacheFormat(&pf, &iPF) != S_OK) {
    pcfc->ReleaseFormat(iCF);
    return FALSE;
  }
  _iCFDefault = iCF;
  _iPFDefault = iPF;

  // 3-4. Cursors once per process; the built-in word-break procedure (set at construction).
  LoadEngineCursors();

  // 5-7. Property bits, accelerator, back style.
  DWORD bits = 0;
  if (_phost->TxGetPropertyBits(kInitPropertyMask, &bits) != S_OK) return FALSE;
  // Host bits go into _state unshifted, so each bit in kKeptPropertyBits must have the same value
  // as its TES_ counterpart.
  _state |= bits & kKeptPropertyBits;
  _fMultiLine = (bits & TXTBIT_MULTILINE) != 0;
  if (bits & TXTBIT_SHOWACCELERATOR) {
    LONG cp = -1;
    if (FAILED(_phost->TxGetAcceleratorPos(&cp))) return FALSE;
    _cpAccelerator = static_cast<SHORT>(cp);
  }
  TXTBACKSTYLE style = TXTBACK_OPAQUE;
  // The result is ignored on purpose of the preset: a host that fails without writing a style
  // leaves the background opaque.
  _phost->TxGetBackStyle(&style);
  if (style == TXTBACK_TRANSPARENT) _state |= TES_TRANSPARENT;

  // 8. The view.
  _pdp = CreateView(this, _fMultiLine ? ViewKind::kMultiLine : ViewKind::kSingleLine);
  if (!_pdp || _pdp->Init() != S_OK) return FALSE;

  // 9-10. Undo, automatic font; the host's extended interface or its maximum length.
  _state |= TES_UNDOENABLED | TES_AUTOFONT;
  _state &= ~TES_AUTOKEYBOARD;
  IVelmQuor2* phost2 = nullptr;
  if (_phost->QueryInterface(IID_IVelmQuor2, reinterpret_cast<void**>(&phost2)) == S_OK && phost2) {
    // The query only tests for the interface. The reference is dropped at once, and TES_HOSTHAS2
    // records the answer. Such a host is not asked for a maximum length here.
    phost2->Release();
    _state |= TES_HOSTHAS2;
  } else {
    DWORD cchMax = static_cast<DWORD>(_cchTextMost);
    if (_phost->TxGetMaxLength(&cchMax) == S_OK) _cchTextMost = static_cast<LONG>(cchMax);
  }

  // 11. The final paragraph mark of a rich text.
  if (IsRich()) {
    if (InsertFinalMark() != S_OK) return FALSE;
    cc.ClearChanged();
  }

  // 12. Kana mode with a Japanese keyboard.
  if (QuorKeyboardCodePage() == 932 && (GetKeyState(VK_KANA) & 1)) _state |= TES_KANAMODE;
  return TRUE;
}

HRESULT CTxtEdit::InsertFinalMark() {
  static const WCHAR kCRLF[] = {13, 10};
  CRchTxtPtr rtp(this, GetTextLength());
  // The same array serves both modes: one character inserts CR alone, two insert CR LF.
  LONG cch = Is10Mode() ? 2 : 1;
  // Inserted with a null undo builder, so the user cannot undo the final mark. A short count is
  // treated as lack of memory.
  if (rtp.ReplaceRange(0, cch, kCRLF, nullptr, -1) != cch) return E_OUTOFMEMORY;
  // The replacement may have marked the text as modified; a text holding just its final mark
  // counts as saved and unchanged.
  _state &= ~TES_MODIFIED;
  _state |= TES_SAVED;
  if (_callContext) _callContext->ClearChanged();
  return S_OK;
}

// ---- text and formats

LONG CTxtEdit::GetAdjustedLength() {
  LONG cch = _story._cch;
  // Plain text has no final mark, so its full length is returned.
  if (!IsRich() || !cch) return cch;
  CPlainTxtPosition tp(this, cch);
  WCHAR chLast = tp.GetPrevChar();
  if (Is10Mode() && chLast == 10 && cch >= 2) {
    // In 1.0 mode the mark is CR LF. For "ab" plus CR LF the length is 4: the last character is
    // 10, the one before it 13, and the result is 2. An LF without a CR before it counts as text.
    // With a lone CR, "ab" has length 3 and also gives 2.
    tp.MoveBy(-1);
    if (tp.GetPrevChar() == 13) return cch - 2;
    return cch;
  }
  return chLast == 13 ? cch - 1 : cch;
}

const CCharFormat* CTxtEdit::GetCharFormat(LONG iCF) {
  CCharFormatArray* pc = GetCharFormatCache();
  const CCharFormat* pcf = nullptr;
  // A negative index stands for the default format. The result is null when the cache is missing
  // or rejects the index.
  if (pc && pc->GetCharFormat(iCF < 0 ? _iCFDefault : iCF, &pcf) != S_OK) return nullptr;
  return pcf;
}

const CParaFormat* CTxtEdit::GetParaFormat(LONG iPF) {
  CParaFormatArray* pc = GetParaFormatCache();
  const CParaFormat* ppf = nullptr;
  if (pc && pc->GetParaFormat(iPF < 0 ? _iPFDefault : iPF, &ppf) != S_OK) return nullptr;
  return ppf;
}

HRESULT CTxtEdit::SetDefaultCharFormat(const CHARFORMAT2W* pcf) {
  const CCharFormat* pdef = GetCharFormat(-1);
  CCharFormatArray* pcache = GetCharFormatCache();
  if (!pdef || !pcache) return E_FAIL;
  // The change is made on a copy, since the cached format may be shared by other users of the same
  // index.
  CCharFormat cf = *pdef;
  cf.cbSize = sizeof(CHARFORMAT2W);
  HRESULT hr = ApplyCharFormatRecord(&cf, pcf, HostHas2());
  if (hr != S_OK) return hr;
  LONG iNew;
  if (pcache->CacheFormat(&cf, &iNew) != S_OK) {
    ReportOutOfMemory();
    return E_OUTOFMEMORY;
  }
  // Released only after the new format is held, so a failure above leaves the old default in
  // place, and an unchanged format does not lose its last reference in between.
  pcache->ReleaseFormat(_iCFDefault);
  _iCFDefault = iNew;
  return S_OK;
}

HRESULT CTxtEdit::SetDefaultParaFormat(const PARAFORMAT2* ppf) {
  const CParaFormat* pdef = GetParaFormat(-1);
  CParaFormatArray* pcache = GetParaFormatCache();
  if (!pdef || !pcache) return E_FAIL;
  CParaFormat pf = *pdef;
  pf.cbSize = sizeof(PARAFORMAT2);
  // Works like SetDefaultCharFormat: any result but S_OK is returned as it is, with the default
  // untouched.
  HRESULT hr = ApplyParaFormatRecord(&pf, ppf);
  if (hr != S_OK) return hr;
  LONG iNew;
  if (pcache->CacheFormat(&pf, &iNew) != S_OK) {
    ReportOutOfMemory();
    return E_OUTOFMEMORY;
  }
  pcache->ReleaseFormat(_iPFDefault);
  _iPFDefault = iNew;
  return S_OK;
}

// ---- undo

IUndoMgr* CTxtEdit::CreateUndoMgr() {
  // The stack is created on first need. Callers must accept null, which means undo is off or no
  // stack could be set up.
  if (_pundo) return _pundo;
  if (!(_state & TES_UNDOENABLED)) return nullptr;
  auto* p = new CUndoStack(this, FALSE);
  if (!p) return nullptr;
  // SetLimit returns the limit in effect; zero or less means the stack cannot hold anything and is
  // discarded.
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
  // Redo follows the undo stack's current limit and single-level mode, so the two stay alike even
  // when redo is created much later.
  if (p->SetLimit(_pundo ? _pundo->GetLimit() : _cUndoLimit) <= 0) {
    p->Destroy();
    return nullptr;
  }
  if (_pundo && static_cast<CUndoStack*>(_pundo)->IsSingleLevel()) p->EnableSingleLevelMode();
  _predo = p;
  return _predo;
}

void CTxtEdit::DestroyUndoStacks() {
  if (_pundo) _pundo->Destroy();
  if (_predo) _predo->Destroy();
  _pundo = _predo = nullptr;
}

void CTxtEdit::ClearUndoStacks() {
  if (_pundo) _pundo->Clear();
  if (_predo) _predo->Clear();
}

HRESULT CTxtEdit::SetUndoLimit(LONG cLimit) {
  // Zero or a negative limit turns undo off and destroys both stacks, so manager pointers obtained
  // earlier are no longer valid.
  if (cLimit <= 0) {
    DestroyUndoStacks();
    _state &= ~TES_UNDOENABLED;
    return S_OK;
  }
  _state |= TES_UNDOENABLED;
  // Remembered for stacks that do not exist yet; CreateUndoMgr applies it on creation.
  _cUndoLimit = cLimit;
  if (_pundo) _pundo->SetLimit(cLimit);
  if (_predo) _predo->SetLimit(cLimit);
  return S_OK;
}

void CTxtEdit::MarkChanged(BOOL fText) {
  if (_callContext) {
    _callContext->MarkChanged(fText);
  } else {
    // Outside a call there is no context to send EN_CHANGE later, so only the modified and saved
    // states change.
    _state |= TES_MODIFIED;
    _state &= ~TES_SAVED;
  }
}

// ---- host, view and selection

CTxtSelection* CTxtEdit::GetSelection() {
  // Needs a view, so an engine set up by InitWithoutHost returns null here.
  if (!_psel && _pdp) _psel = new CTxtSelection(_pdp);
  return _psel;
}

DWORD CTxtEdit::HostPropertyBits(DWORD dwMask) {
  DWORD bits = 0;
  if (!_phost || _phost->TxGetPropertyBits(dwMask, &bits) != S_OK) return 0;
  // Masked again, so bits the host sets beyond the request do not reach the caller.
  return bits & dwMask;
}

void CTxtEdit::GetViewInsetPixels(CDisplay* pdp, RECT* prc) {
  *prc = RECT{0, 0, 0, 0};
  // A null pdp means the main view. The insets are in HIMETRIC, 2540 to the inch, and are
  // converted with the given view's resolution, so another device gets its own pixel counts.
  if (!pdp) pdp = _pdp;
  RECT rc = {0, 0, 0, 0};
  if (!_phost || !pdp || _phost->TxGetViewInset(&rc) != S_OK) return;
  prc->left = pdp->HimetricXtoDX(rc.left);
  prc->right = pdp->HimetricXtoDX(rc.right);
  prc->top = pdp->HimetricYtoDY(rc.top);
  prc->bottom = pdp->HimetricYtoDY(rc.bottom);
}

LONG CTxtEdit::GetSelBarWidthPixels(CDisplay* pdp) {
  if (!pdp) pdp = _pdp;
  LONG w = 0;
  if (!_phost || !pdp || _phost->TxGetSelectionBarWidth(&w) != S_OK) return 0;
  return pdp->HimetricXtoDX(w);
}

void CTxtEdit::GetSelectionBounds(LONG* pcpMin, LONG* pcpMost) {
  *pcpMin = *pcpMost = 0;
  // With the selection hidden and the engine not in-place active, the bounds stay 0, 0, which is
  // an empty range.
  if (_psel && (IsInPlaceActive() || !(_state & TES_HIDESELECTION))) _psel->GetDrawnBounds(pcpMin, pcpMost);
}

namespace {
LONG g_cBeeps = 0;
}

LONG QuorBeepCount() { return g_cBeeps; }

void CTxtEdit::Beep() {
  if (!(_state & TES_ALLOWBEEP)) return;
  g_cBeeps++;
  MessageBeep(MB_OK);
}

HRESULT CTxtEdit::Enter10Mode() {
  if (Is10Mode()) return S_OK;
  CCallContext cc(this);
  // This runs before TES_10MODE is set, while the text still ends in a lone CR: "ab" plus CR grows
  // from 3 to 4 characters. If the insertion fails, the mode stays off.
  if (IsRich() && GetTextLength() >= 1) {
    // The final paragraph mark becomes CR LF.
    CRchTxtPtr rtp(this, GetTextLength());
    if (rtp.GetPrevChar() == 13) {
      static const WCHAR kLF[] = {10};
      if (rtp.ReplaceRange(0, 1, kLF, nullptr, -1) != 1) return E_OUTOFMEMORY;
    }
  }
  _state |= TES_10MODE;
  _state &= ~TES_MODIFIED;
  _state |= TES_SAVED;
  cc.ClearChanged();
  // Entries from before the switch are dropped. The new stack has limit 1 and single-level mode,
  // and a redo stack created later copies both. With undo off, CreateUndoMgr returns null and no
  // stack is made.
  DestroyUndoStacks();
  _cUndoLimit = 1;
  if (IUndoMgr* p = CreateUndoMgr()) static_cast<CUndoStack*>(p)->EnableSingleLevelMode();
  return S_OK;
}
