// One embedded object: its sites, sink, size and drawing, and the undo records of its deletion
// and resizing.
#include "richtext/ole/ole_object.h"

#include <algorithm>
#include <cstring>

#include "richtext/display/display.h"
#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/ole/object_manager.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "win/modal_loop.h"
#include "win32.h"

namespace {

// Joins one embedded OLE object to the text engine, answering the object's site and sink calls
// while tracking its character position, its HIMETRIC size and its pixel rectangle.
// InitFromREOBJECT attaches the object and its storage, BeforeReplace then moves the position with
// the text, and Draw sets the rectangle that handle hits and activation read later.
// DisconnectObject takes the connections down again. Lifetime rests on two counts, references and
// guarded calls in progress, and the site is deleted when both are zero. The undo records at the
// end hold a reference, so a deleted or resized object outlives its character.
constexpr LONG kDefaultExtent = 2000;  // HIMETRIC, when an object tells none
constexpr LONG kHandle = 6;             // handle squares, pixels
constexpr LONG kHandleHit = 7;          // corner squares that hit a handle
const OLECHAR kFlagsStream[] = u"RichEditFlags";
const GUID kClassSizedAtOnce = {0xD3E34B21, 0x9D75, 0x101A, {0x8C, 0x3D, 0x00, 0xAA, 0x00, 0x1A, 0x16, 0x52}};

// Builds a class id of the common OLE form, where the first 32 bits differ and the rest is fixed:
// 0x00000315 gives 00000315-0000-0000-C000-000000000046. This lets ClassIn take short lists of
// first parts.
constexpr GUID OleClass(uint32_t d1) { return GUID{d1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

BOOL ClassIn(const CLSID& clsid, std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids)
    if (IsEqualCLSID(clsid, OleClass(id))) return TRUE;
  return FALSE;
}

// The pointer returned carries a reference that the caller must release. A null punk gives null,
// so callers may pass _punkobj after the object is disconnected. T must be the interface that riid
// names, because the cast from void* checks nothing.
template <class T>
T* QueryAs(IUnknown* punk, REFIID riid) {
  void* pv = nullptr;
  if (!punk || FAILED(punk->QueryInterface(riid, &pv))) return nullptr;
  return static_cast<T*>(pv);
}

}  // namespace

// A call in progress keeps the object alive until it returns.
class COleObject::CallGuard {
 public:
  explicit CallGuard(COleObject* p) : _p(p) { _p->_cCalls++; }
  ~CallGuard() {
    // Release leaves the object alone while _cCalls is not zero, so the last guard to end does the
    // deletion. With two nested calls the inner one brings the count from 2 to 1 and deletes
    // nothing; the outer one brings it to 0 and deletes if no reference is left.
    if (--_p->_cCalls == 0 && _p->_cRef == 0) delete _p;
  }

 private:
  COleObject* _p;
};

COleObject* COleObject::Create(CTxtEdit* ped) {
  auto* p = new COleObject(ped);
  // Joining the engine's notification list is what brings BeforeReplace calls and so keeps _cp
  // right. The destructor leaves the list again, unless Detach has already cleared _ped.
  if (p && ped) ped->_nm.Add(p);
  return p;
}

COleObject::COleObject(CTxtEdit* ped) : _ped(ped) {}

COleObject::~COleObject() {
  if (_ped) _ped->_nm.Remove(this);
  if (_punkobj) DisconnectObject();
  // DisconnectObject releases the storage too, but it returns early without an object, so a
  // storage held alone is released here.
  if (_pstg) {
    _pstg->Release();
    _pstg = nullptr;
  }
}

// ---- IUnknown

HRESULT COleObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsReleased()) return CO_E_RELEASED;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
    *ppv = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow)) {
    *ppv = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(riid, IID_IAdviseSink)) {
    *ppv = static_cast<IAdviseSink*>(this);
  } else if (IsEqualIID(riid, IID_IQuorOleCallback)) {
    // The host's callback is a different COM object with its own count. The reference is taken on
    // it, and the method returns before the AddRef at the end, which would count this site
    // instead.
    IQuorOleCallback* pcb = _ped->GetRECallback();
    if (!pcb) return E_NOINTERFACE;
    pcb->AddRef();
    *ppv = pcb;
    return S_OK;
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG COleObject::AddRef() { return ++_cRef; }

ULONG COleObject::Release() {
  // A count already at zero stays there instead of wrapping round to a huge value.
  if (!_cRef) return 0;
  ULONG c = --_cRef;
  // With a guarded call still on the stack the deletion is left to CallGuard. The count to return
  // is in a local, since no member may be read after the delete.
  if (!c && !_cCalls) delete this;
  return c;
}

// ---- IOleClientSite

HRESULT COleObject::SaveObject() {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  if (!_punkobj || !_pstg) return E_UNEXPECTED;
  HRESULT hrFirst = S_OK;
  // Keeps the first failure but lets the later steps run, so a flags stream that cannot be written
  // still leaves the object saved and the storage committed. The caller gets that first error.
  auto keep = [&](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
  };
  IStream* pstm = nullptr;
  HRESULT hr = _pstg->CreateStream(kFlagsStream, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &pstm);
  keep(hr);
  if (SUCCEEDED(hr) && pstm) {
    // The stream holds three DWORDs, 12 bytes, in the order flags, user value, aspect. Code that
    // reads it back depends on this order and size.
    DWORD rec[3] = {_dwFlags, _dwUser, _dvaspect};
    keep(pstm->Write(rec, sizeof rec, nullptr));
    pstm->Release();
  }
  if (auto* pps = QueryAs<IPersistStorage>(_punkobj, IID_IPersistStorage)) {
    // TRUE tells the object that it saves into the storage it was loaded from. SaveCompleted must
    // follow OleSave, because the object may not write to its storage between the two; null means
    // it keeps the storage it has.
    keep(OleSave(pps, _pstg, TRUE));
    keep(pps->SaveCompleted(nullptr));
    pps->Release();
  } else {
    keep(E_NOINTERFACE);
  }
  keep(_pstg->Commit(0));
  return hrFirst;
}

HRESULT COleObject::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
  if (ppmk) *ppmk = nullptr;
  return E_NOTIMPL;
}

HRESULT COleObject::GetContainer(IOleContainer** ppContainer) {
  if (ppContainer) *ppContainer = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleObject::OnShowWindow(BOOL fShow) {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  DWORD old = _dwFlags;
  if (fShow) _dwFlags |= REO_OPEN; else _dwFlags &= ~REO_OPEN;
  // The host repaints only when the open flag really changed, so repeated calls with the same
  // value cost nothing.
  if (old != _dwFlags && _ped->GetHost()) {
    _ped->GetHost()->TxInvalidateRect(&_rcPos, FALSE);
    _ped->GetHost()->TxViewChange(TRUE);
  }
  return S_OK;
}

// ---- IOleInPlaceSite

BOOL COleObject::HostHas2() const { return _ped && _ped->HostHas2(); }

CObjectManager* COleObject::Manager() const { return _ped ? _ped->GetObjectManagerIfAny() : nullptr; }

HRESULT COleObject::GetWindow(HWND* phwnd) {
  if (!phwnd) return E_INVALIDARG;
  *phwnd = nullptr;
  if (IsReleased()) return CO_E_RELEASED;
  // The cast below is unchecked, so HostHas2 has to be asked before the host is used as
  // IVelmQuor2. The same pairing holds wherever this file makes that cast.
  if (!HostHas2()) return E_NOTIMPL;
  return static_cast<IVelmQuor2*>(_ped->GetHost())->TxGetWindow(phwnd);
}

HRESULT COleObject::ContextSensitiveHelp(BOOL fEnterMode) {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  CObjectManager* pmgr = Manager();
  if (!pmgr) return E_UNEXPECTED;
  // Both sides are reduced to 0 or 1 first, so a mode passed as 5 equals a stored TRUE. The new
  // mode is stored before the callback runs; a nested call with the same mode then finds no change
  // and ends there.
  if (!!pmgr->GetHelpMode() != !!fEnterMode) {
    pmgr->SetHelpMode(fEnterMode);
    if (IQuorOleCallback* pcb = pmgr->GetRECallback()) return pcb->ContextSensitiveHelp(fEnterMode);
  }
  return S_OK;
}

HRESULT COleObject::CanInPlaceActivate() {
  if (IsReleased()) return CO_E_RELEASED;
  // In-place activation needs the callback, since GetWindowContext gets the frame and document
  // windows from it, and the content aspect. An object shown as an icon gets S_FALSE, a refusal
  // rather than an error.
  return _ped->GetRECallback() && _dvaspect == DVASPECT_CONTENT ? S_OK : S_FALSE;
}

HRESULT COleObject::OnInPlaceActivate() {
  if (IsReleased()) return CO_E_RELEASED;
  _fInPlaceActive = TRUE;
  return S_OK;
}

HRESULT COleObject::OnUIActivate() {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  CObjectManager* pmgr = Manager();
  IQuorOleCallback* pcb = pmgr ? pmgr->GetRECallback() : nullptr;
  if (!pcb) return E_UNEXPECTED;
  pcb->ShowContainerUI(FALSE);
  pmgr->SetInPlaceActiveObject(this);
  _dwFlags |= REO_INPLACEACTIVE;
  // Selects the object's own character unless the object is already marked selected. For an object
  // at 5 the call passes 6 and 5, a range of one character.
  if (!(_dwFlags & REO_SELECTED)) {
    if (CTxtSelection* psel = _ped->GetSelection()) psel->SetSelection(_cp + 1, _cp);
  }
  return S_OK;
}

HRESULT COleObject::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT prcPos,
                                     LPRECT prcClip, LPOLEINPLACEFRAMEINFO pFrameInfo) {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  if (!prcPos || !prcClip) return E_INVALIDARG;
  IQuorOleCallback* pcb = _ped->GetRECallback();
  if (!pcb) return E_UNEXPECTED;
  *prcPos = _rcPos;
  if (_ped->GetHost()) _ped->GetHost()->TxGetClientRect(prcClip);
  return pcb->GetInPlaceContext(ppFrame, ppDoc, pFrameInfo);
}

HRESULT COleObject::OnUIDeactivate(BOOL) {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  CObjectManager* pmgr = Manager();
  IQuorOleCallback* pcb = pmgr ? pmgr->GetRECallback() : nullptr;
  if (!pcb) return E_UNEXPECTED;
  // While a double click is pending the host's own interface is not brought back at once; the
  // manager only notes that it is due. The click may activate an object, and OnUIActivate would
  // then hide that interface again.
  BOOL fDblClk = HostHas2() && static_cast<IVelmQuor2*>(_ped->GetHost())->TxIsDoubleClickPending();
  if (!fDblClk) pcb->ShowContainerUI(TRUE);
  else pmgr->SetShowUIPending(TRUE);
  pmgr->SetInPlaceActiveObject(nullptr);
  _dwFlags &= ~REO_INPLACEACTIVE;
  if (IVelmQuor* phost = _ped->GetHost()) {
    phost->TxSetFocus();
    phost->TxInvalidateRect(nullptr, FALSE);
  }
  return S_OK;
}

HRESULT COleObject::OnInPlaceDeactivate() {
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  _fInPlaceActive = FALSE;
  _dwFlags &= ~REO_INPLACEACTIVE;
  // Set at insertion for one class. The size the object has after editing is read into _sizel
  // first and then sent back to it, so the two calls must stay in this order.
  if (_fDeactivateSetsExtent) {
    FetchObjectExtents();
    SetExtent(FALSE);
  }
  if (_ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
  return S_OK;
}

HRESULT COleObject::DeactivateAndUndo() {
  if (IsReleased()) return CO_E_RELEASED;
  CObjectManager* pmgr = Manager();
  return pmgr ? pmgr->InPlaceDeactivate() : S_OK;
}

HRESULT COleObject::OnPosRectChange(LPCRECT prcPos) {
  if (!prcPos) return E_INVALIDARG;
  CallGuard g(this);
  if (IsReleased()) return CO_E_RELEASED;
  // The object asks for a new rectangle and the site grants it by calling SetObjectRects with the
  // host's client area as clip. _rcPos follows, but _sizel does not, so the size kept for the
  // document is unchanged by this.
  if (!_ped->IsInPlaceActive()) return E_UNEXPECTED;
  auto* pipo = QueryAs<IOleInPlaceObject>(_punkobj, IID_IOleInPlaceObject);
  if (!pipo) return E_UNEXPECTED;
  RECT rcClip = {};
  if (_ped->GetHost()) _ped->GetHost()->TxGetClientRect(&rcClip);
  _rcPos = *prcPos;
  HRESULT hr = pipo->SetObjectRects(prcPos, &rcClip);
  pipo->Release();
  return hr;
}

// ---- IAdviseSink

void COleObject::OnDataChange(FORMATETC*, STGMEDIUM*) {
  CallGuard g(this);
  if (IsReleased()) return;
  // REO_BLANK marks an object that has not yet shown content. Data, a view change or a save clears
  // it, and OnClose reads it to decide whether the object's character may stay.
  _dwFlags &= ~REO_BLANK;
  _ped->MarkChanged(FALSE);
}

void COleObject::OnViewChange(DWORD, LONG) {
  CallGuard g(this);
  if (IsReleased()) return;
  _dwFlags &= ~REO_BLANK;
  // A changed view may come with a changed size, so the extents are read before the repaint is
  // asked for.
  FetchObjectExtents();
  InvalidateObject();
  _ped->MarkChanged(FALSE);
}

void COleObject::OnSave() { _dwFlags &= ~REO_BLANK; }

void COleObject::OnClose() {
  CallGuard g(this);
  if (IsReleased()) return;
  if ((_dwFlags & REO_BLANK) && _fPosValid && !_fDeleted) {
    // An object that never sent data leaves: its character becomes a space.
    CCallContext cc(_ped);
    // One character is replaced by one, so the text after it keeps its positions. No undo builder
    // is passed, so undo does not bring the blank object back.
    CTxtRange rg(_ped, _cp, -1);
    static const WCHAR kSpace[] = {' '};
    rg.ReplaceRange(1, kSpace, nullptr, FALSE);
  }
  // Replacing the character can end this object's tie to the engine, so IsReleased is asked again
  // before _ped is used. The guard above keeps the members readable until then.
  if (!IsReleased() && HostHas2()) static_cast<IVelmQuor2*>(_ped->GetHost())->TxSetForegroundWindow();
}

// ---- ITxNotify

void COleObject::BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG, LONG) {
  if (cp < 0) return;
  // With cp 10, 3 characters deleted and 5 inserted, an object at 13 moves to 15, while one at 11
  // lies in the deleted part and loses its valid position. A pure insertion at the object's own
  // position pushes it along, because cchDel is then 0.
  if (_cp >= cp + cchDel) {
    _cp += cchNew - cchDel;
  } else if (_cp >= cp && cchDel > 0) {
    _fPosValid = FALSE;
  }
}

void COleObject::Detach() {
  // Once _ped is null the destructor no longer touches the engine's notification list, Manager
  // returns null and the resolution helpers fall back to 96.
  _ped = nullptr;
  _fDetached = TRUE;
}

// ---- the engine's side

HRESULT COleObject::InitFromREOBJECT(LONG cp, const REOBJECT* preobj) {
  if (!preobj || !preobj->poleobj) return E_INVALIDARG;
  if (IsReleased()) return CO_E_RELEASED;
  if (_punkobj) _punkobj->Release();
  _punkobj = preobj->poleobj;
  _punkobj->AddRef();
  // The new storage gets its reference before the old one is released, so passing the storage
  // already held does not destroy it.
  if (preobj->pstg) preobj->pstg->AddRef();
  if (_pstg) _pstg->Release();
  _pstg = preobj->pstg;
  _cp = cp;
  _fPosValid = TRUE;
  // Only the low six bits are taken from the caller, so 0x41 becomes 0x01. Flags for links, static
  // objects and metafile sizing are worked out below from the object and its class.
  _dwFlags = preobj->dwFlags & 0x3F;
  _dwUser = preobj->dwUser;
  _dvaspect = preobj->dvaspect ? preobj->dvaspect : static_cast<DWORD>(DVASPECT_CONTENT);
  _sizel = preobj->sizel;

  if (auto* plink = QueryAs<IOleLink>(_punkobj, IID_IOleLink)) {
    _dwFlags |= REO_LINK | REO_LINKAVAILABLE;
    plink->Release();
  }
  // The class picks special treatment: static objects are flagged, REO_GETMETAFILE makes
  // FetchObjectExtents skip IOleObject, and the last two tests choose when the size is exchanged,
  // on deactivation or right at insertion.
  CLSID clsid = preobj->clsid;
  if (ClassIn(clsid, {0x00000315, 0x00000316, 0x00000319})) _dwFlags |= REO_STATIC;
  if (ClassIn(clsid, {0x00020810, 0x00020811, 0x00020812, 0x00020841})) _dwFlags |= REO_GETMETAFILE;
  if (ClassIn(clsid, {0x000212F0})) _fDeactivateSetsExtent = TRUE;
  if (ClassIn(clsid, {0x0003000A}) ||
      IsEqualCLSID(clsid, kClassSizedAtOnce))
    _fSetExtentAtOnce = TRUE;

  if (auto* pvo = QueryAs<IViewObject>(_punkobj, IID_IViewObject)) {
    // ADVF_PRIMEFIRST asks for a first notification without waiting for a change, so OnViewChange
    // may run during this call. Position, flags and aspect must therefore be set before it.
    pvo->SetAdvise(_dvaspect, ADVF_PRIMEFIRST, static_cast<IAdviseSink*>(this));
    pvo->Release();
  }
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    // A connection number of 0 means there is none, and DisconnectObject then skips Unadvise.
    if (FAILED(poo->Advise(static_cast<IAdviseSink*>(this), &_dwConn))) _dwConn = 0;
    CObjectManager* pmgr = Manager();
    if (pmgr && pmgr->GetAppName()) poo->SetHostNames(pmgr->GetAppName(), pmgr->GetDocName());
    poo->Release();
  }
  OleSetContainedObject(_punkobj, TRUE);

  // A size with either side zero counts as not given, and the object is asked for its own.
  if (!_sizel.cx || !_sizel.cy) FetchObjectExtents();
  else ComputeRectFromSize();
  // A link is not sent a size now; the flag makes ActivateObj send it before the verb runs.
  if (IsLink()) _fExtentPending = TRUE;
  else if (_fSetExtentAtOnce) SetExtent(FALSE);
  return S_OK;
}

HRESULT COleObject::FillREOBJECT(REOBJECT* preobj, DWORD dwFlags) {
  if (IsReleased()) return CO_E_RELEASED;
  preobj->cp = _cp;
  preobj->clsid = GUID_NULL;
  preobj->poleobj = nullptr;
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    poo->GetUserClassID(&preobj->clsid);
    // QueryAs has already taken a reference, and it passes to the caller when the object was asked
    // for. The caller must likewise release the storage and site it requests; pointers not
    // requested come back null.
    if (dwFlags & REO_GETOBJ_POLEOBJ) preobj->poleobj = poo;
    else poo->Release();
  }
  preobj->dwFlags = _dwFlags;
  preobj->dwUser = _dwUser;
  preobj->dvaspect = _dvaspect;
  preobj->sizel = _sizel;
  preobj->pstg = nullptr;
  if ((dwFlags & REO_GETOBJ_PSTG) && _pstg) {
    _pstg->AddRef();
    preobj->pstg = _pstg;
  }
  preobj->polesite = nullptr;
  if (dwFlags & REO_GETOBJ_POLESITE) {
    AddRef();
    preobj->polesite = static_cast<IOleClientSite*>(this);
  }
  return S_OK;
}

LONG COleObject::DxpInch() const {
  CDisplay* pdp = _ped ? _ped->GetDisplay() : nullptr;
  return pdp && pdp->GetDxpInch() ? pdp->GetDxpInch() : 96;
}

LONG COleObject::DypInch() const {
  CDisplay* pdp = _ped ? _ped->GetDisplay() : nullptr;
  return pdp && pdp->GetDypInch() ? pdp->GetDypInch() : 96;
}

void COleObject::ComputeRectFromSize() {
  // HIMETRIC has 2540 units to the inch. At 96 pixels per inch an extent of 2000 gives 75.6, which
  // MulDiv rounds to 76. The top left corner stays where it is; Draw sets it.
  _rcPos.right = _rcPos.left + MulDiv(_sizel.cx, DxpInch(), 2540);
  _rcPos.bottom = _rcPos.top + MulDiv(_sizel.cy, DypInch(), 2540);
}

void COleObject::FetchObjectExtents() {
  SIZEL sizel = {0, 0};
  HRESULT hr = E_FAIL;
  if (!(_dwFlags & REO_GETMETAFILE)) {
    if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
      hr = poo->GetExtent(_dvaspect, &sizel);
      poo->Release();
    }
  }
  // The second source is the view interface, reached when the object fails to answer, lacks
  // IOleObject or is flagged REO_GETMETAFILE.
  if (FAILED(hr)) {
    if (auto* pvo = QueryAs<IViewObject2>(_punkobj, IID_IViewObject2)) {
      hr = pvo->GetExtent(_dvaspect, -1, nullptr, &sizel);
      pvo->Release();
    }
  }
  // A success with an unusable size counts as a failure: 0 by 500 becomes 2000 by 2000. Both sides
  // are replaced together, so the object keeps an area that can be seen and clicked.
  if (FAILED(hr) || sizel.cx <= 0 || sizel.cy <= 0) sizel = {kDefaultExtent, kDefaultExtent};
  _sizel = sizel;
  ComputeRectFromSize();
}

HRESULT COleObject::SetExtent(BOOL fRun) {
  if (IsLink()) {
    _fExtentPending = TRUE;
    return S_OK;
  }
  auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject);
  if (!poo) return E_NOINTERFACE;
  SIZEL sizel = _sizel;
  HRESULT hr = poo->SetExtent(_dvaspect, &sizel);
  // An object that is not running is started only if the caller insists, as Resize does, or if it
  // says it must recompose itself on resizing. Otherwise it stays unstarted and the caller gets
  // OLE_E_NOTRUNNING.
  if (hr == OLE_E_NOTRUNNING) {
    DWORD dwMisc = 0;
    poo->GetMiscStatus(_dvaspect, &dwMisc);
    if (fRun || (dwMisc & OLEMISC_RECOMPOSEONRESIZE)) {
      if (SUCCEEDED(OleRun(poo))) hr = poo->SetExtent(_dvaspect, &sizel);
    }
  }
  if (_fSetExtentAtOnce) {
    SIZEL sizelNow = {0, 0};
    if (SUCCEEDED(poo->GetExtent(_dvaspect, &sizelNow)))
      _fDrawnExtentDiffers = sizelNow.cx != _sizel.cx || sizelNow.cy != _sizel.cy;
  }
  _fExtentPending = FALSE;
  poo->Release();
  return hr;
}

void COleObject::Resize(SIZEL sizelNew, BOOL fUndo) {
  if (sizelNew.cx == _sizel.cx && sizelNew.cy == _sizel.cy) return;
  if (fUndo && _ped) {
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    ub.StopGroupTyping();
    // The record must be made while _sizel still holds the old size, since that is what undo
    // restores. When undo itself calls Resize it passes FALSE, having added its own opposite
    // record.
    if (IAntiEvent* pae = NewResizeObjectAE(this, _sizel)) ub.AddAntiEvent(pae);
    _sizel = sizelNew;
    _ped->MarkChanged(FALSE);
  } else {
    _sizel = sizelNew;
    if (_ped) _ped->MarkChanged(FALSE);
  }
  ComputeRectFromSize();
  SetExtent(TRUE);
  // The line is measured again around the new size.
  if (_ped && _ped->GetDisplay() && _fPosValid) {
    // The display is told that one character was replaced by one, which leaves positions alone but
    // has the line laid out again.
    CRchTxtPtr rtp(_ped, _cp);
    _ped->GetDisplay()->UpdateAfterChange(rtp, 1, 1);
  }
  InvalidateObject();
}

void COleObject::OffsetRect(LONG dx, LONG dy) {
  _rcPos.left += dx;
  _rcPos.right += dx;
  _rcPos.top += dy;
  _rcPos.bottom += dy;
}

void COleObject::InvalidateObject() {
  if (!_ped || !_fPosValid) return;
  if (IVelmQuor* phost = _ped->GetHost()) {
    // The whole line may change height with the object: the view decides what to repaint.
    phost->TxInvalidateRect(nullptr, FALSE);
  }
}

void COleObject::Draw(const QuorObjectDraw& d) {
  LONG dx = MulDiv(_sizel.cx, DxpInch(), 2540);
  LONG dy = MulDiv(_sizel.cy, DypInch(), 2540);
  // The cell first, so that nothing of earlier drawing shows around the object.
  RECT rcCell = {d.x, d.yTop, d.x + dx, d.yBottom};
  COLORREF crOld = SetBkColor(d.hdc, d.crBack);
  // With no text and ETO_OPAQUE the call just fills the rectangle in the background colour, so no
  // brush has to be made.
  ExtTextOutW(d.hdc, 0, 0, ETO_OPAQUE, &rcCell, nullptr, 0, nullptr);
  SetBkColor(d.hdc, crOld);

  LONG yBottom = (_dwFlags & REO_BELOWBASELINE) ? d.yBottom : d.yBaseline;
  LONG yTop = yBottom - dy;
  // An object taller than the room above the baseline is moved down to the line's top and keeps
  // its height. With the top at 100, the baseline at 130 and a height of 40, it would start at 90;
  // it is placed from 100 to 140.
  if (yTop < d.yTop) {
    yTop = d.yTop;
    yBottom = yTop + dy;
  }
  // The rectangle is stored before the early return, so an in-place active object, which shows
  // itself in its own window, still has a current position.
  _rcPos = {d.x, yTop, d.x + dx, yBottom};
  if (_fInPlaceActive || !_fPosValid || !_punkobj) return;

  RECT rc = _rcPos;
  // The object's drawing code may change the device context in any way; RestoreDC brings back the
  // state the rest of the line is drawn with.
  int saved = SaveDC(d.hdc);
  SetTextAlign(d.hdc, TA_LEFT | TA_TOP);
  if (!d.fPrinting) {
    OleDraw(_punkobj, _dvaspect, d.hdc, &rc);
  } else if (auto* pvo = QueryAs<IViewObject>(_punkobj, IID_IViewObject)) {
    RECTL rcl = {rc.left, rc.top, rc.right, rc.bottom};
    pvo->Draw(_dvaspect, -1, nullptr, nullptr, nullptr, d.hdc, &rcl, nullptr, nullptr, 0);
    pvo->Release();
  }
  RestoreDC(d.hdc, saved);

  if (d.fSelShown && !d.fPrinting) {
    CObjectManager* pmgr = Manager();
    // The manager's selected object gets a frame with handles. Others are inverted when they lie
    // in a selection longer than one character: with [4, 7) selected, an object at 5 is inverted.
    if (pmgr && pmgr->GetSelectedObject() == this) DrawFrame(d.hdc, rc);
    else if (_cp >= d.cpSelMin && _cp < d.cpSelMost && d.cpSelMost - d.cpSelMin > 1) InvertRect(d.hdc, &rc);
  }
}

void COleObject::DrawFrame(HDC hdc, const RECT& rc) {
  if (_dwFlags & REO_INVERTEDSELECT) {
    InvertRect(hdc, &rc);
  } else {
    // R2_NOT inverts the pixels under the border and the null brush leaves the inside alone.
    // Drawing the same frame twice restores the screen, which TrackResize relies on, so nothing
    // here may paint in a fixed colour.
    int rop = SetROP2(hdc, R2_NOT);
    HGDIOBJ hbrOld = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
    SelectObject(hdc, hbrOld);
    SetROP2(hdc, rop);
  }
  if (!(_dwFlags & REO_RESIZABLE)) return;
  RECT in = {rc.left + _dxyFrame, rc.top + _dxyFrame, rc.right - _dxyFrame, rc.bottom - _dxyFrame};
  // The handle's own width is taken off before halving, which centres it: between 0 and 100 it
  // starts at 47 and ends at 53.
  LONG xMid = (in.left + in.right - kHandle) / 2;
  LONG yMid = (in.top + in.bottom - kHandle) / 2;
  const POINT corners[8] = {{in.left, in.top},
                            {xMid, in.top},
                            {in.right - kHandle, in.top},
                            {in.left, yMid},
                            {in.right - kHandle, yMid},
                            {in.left, in.bottom - kHandle},
                            {xMid, in.bottom - kHandle},
                            {in.right - kHandle, in.bottom - kHandle}};
  for (const POINT& p : corners) {
    RECT h = {p.x, p.y, p.x + kHandle, p.y + kHandle};
    InvertRect(hdc, &h);
  }
}

LPCWSTR COleObject::CheckForHandleHit(POINT pt) {
  if (!(_dwFlags & REO_SELECTED) || !(_dwFlags & REO_RESIZABLE) || !_fPosValid) return nullptr;
  const RECT& rc = _rcPos;
  if (!PtInRect(&rc, pt)) return nullptr;
  LONG inset = _dxyFrame + kHandle;
  // Points further in than the frame and one handle are ordinary clicks on the object.
  RECT inner = {rc.left + inset, rc.top + inset, rc.right - inset, rc.bottom - inset};
  if (PtInRect(&inner, pt)) return nullptr;
  BOOL fLeft = pt.x < rc.left + kHandleHit, fRight = pt.x >= rc.right - kHandleHit;
  BOOL fTop = pt.y < rc.top + kHandleHit, fBottom = pt.y >= rc.bottom - kHandleHit;
  // Opposite corners share a cursor. TrackResize takes from the cursor which axes may move, and
  // finds the edge from the point itself.
  if ((fLeft && fTop) || (fRight && fBottom)) return IDC_SIZENWSE;
  if ((fLeft && fBottom) || (fRight && fTop)) return IDC_SIZENESW;
  LONG xMid = (rc.left + rc.right) / 2, yMid = (rc.top + rc.bottom) / 2;
  // The middle handles accept 4 pixels to each side of the centre, since 7 / 2 + 1 is 4: with yMid
  // at 50, rows 46 to 54 hit.
  if ((fLeft || fRight) && pt.y >= yMid - kHandleHit / 2 - 1 && pt.y <= yMid + kHandleHit / 2 + 1) return IDC_SIZEWE;
  if ((fTop || fBottom) && pt.x >= xMid - kHandleHit / 2 - 1 && pt.x <= xMid + kHandleHit / 2 + 1) return IDC_SIZENS;
  return nullptr;
}

BOOL COleObject::TrackResize(POINT pt) {
  LPCWSTR idc = CheckForHandleHit(pt);
  if (!idc || !HostHas2()) return FALSE;
  CallGuard g(this);
  IVelmQuor* phost = _ped->GetHost();
  HWND hwnd = nullptr;
  if (FAILED(static_cast<IVelmQuor2*>(phost)->TxGetWindow(&hwnd)) || !hwnd) return FALSE;

  const RECT rcOld = _rcPos;
  RECT rc = rcOld;
  // Which edges move: the ones nearest the point.
  BOOL fMoveX = idc != IDC_SIZENS, fMoveY = idc != IDC_SIZEWE;
  // With edges at 10 and 110 and the button pressed at 12, the distances are 2 and 98, so the left
  // edge moves and the right one stays.
  BOOL fLeftEdge = pt.x - rc.left < rc.right - pt.x;
  BOOL fTopEdge = pt.y - rc.top < rc.bottom - pt.y;
  RECT rcBound = {};
  phost->TxGetClientRect(&rcBound);
  InflateRect(&rcBound, -1, -1);
  DWORD dwBars = 0;
  phost->TxGetScrollBars(&dwBars);
  // Where the view can scroll, the object may grow past the visible area. The limit is far below
  // the largest LONG, so adding a minimum size to it cannot overflow.
  if (dwBars & WS_HSCROLL) rcBound.right = 0x3FFFFFFF;
  if (dwBars & WS_VSCROLL) rcBound.bottom = 0x3FFFFFFF;
  // The smallest size is one average character by one line of the system font, and at least one
  // pixel. It also stops the moving edge from crossing the fixed one: with the right edge at 110
  // and a minimum of 8, the left edge stops at 102.
  LONG cxMin = std::max<LONG>(1, QuorLib().sysFontAveCharWidth), cyMin = std::max<LONG>(1, QuorLib().sysFontHeight);

  _fResizing = TRUE;
  phost->TxSetCapture(TRUE);
  HDC hdc = phost->TxGetDC();
  if (hdc) DrawFrame(hdc, rc);  // the rubber frame (inverting, so drawing it again removes it)
  BOOL fCancel = FALSE, fDone = FALSE;
  MSG msg;
  velm::ModalLoop modal;
  // Mouse moves resize; the button's release ends; Escape cancels; anything else goes on. The
  // program's windows closed from outside cancel it first (they close once it is over).
  while (!fDone) {
    if (modal.EndRequested()) {
      fCancel = TRUE;
      break;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // The program is ending: the quit stays for the outer loop and the resize is dropped.
      PostQuitMessage(static_cast<int>(msg.wParam));
      fCancel = TRUE;
      break;
    }
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        POINT p = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        // A message for another window carries that window's client coordinates, so the point goes
        // through screen coordinates into the host window's before it is compared with rc.
        if (msg.hwnd != hwnd) {
          ClientToScreen(msg.hwnd, &p);
          ScreenToClient(hwnd, &p);
        }
        p.x = std::clamp(p.x, rcBound.left, rcBound.right);
        p.y = std::clamp(p.y, rcBound.top, rcBound.bottom);
        RECT r = rc;
        if (fMoveX) {
          if (fLeftEdge) r.left = std::min(p.x, r.right - cxMin); else r.right = std::max(p.x, r.left + cxMin);
        }
        if (fMoveY) {
          if (fTopEdge) r.top = std::min(p.y, r.bottom - cyMin); else r.bottom = std::max(p.y, r.top + cyMin);
        }
        if (hdc && !EqualRect(&r, &rc)) {
          // The first call removes the old frame by inverting it again and the second shows the
          // new one. An unchanged rectangle is skipped to avoid flicker.
          DrawFrame(hdc, rc);
          DrawFrame(hdc, r);
        }
        rc = r;
        if (msg.message == WM_LBUTTONUP) fDone = TRUE;
        break;
      }
      case WM_KEYDOWN:
        if (msg.wParam == VK_ESCAPE) {
          fCancel = TRUE;
          fDone = TRUE;
        }
        break;
      // Key releases and characters are swallowed, so typing during the drag does not reach the
      // text.
      case WM_CHAR:
      case WM_KEYUP:
        break;
      default:
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // A dispatched message can run any code of the program, including code that closes the
        // engine. The loop then ends, and the host is not called again below.
        if (IsReleased()) fDone = fCancel = TRUE;
        break;
    }
  }
  if (hdc && !IsReleased()) {
    DrawFrame(hdc, rc);
    phost->TxReleaseDC(hdc);
  }
  _fResizing = FALSE;
  if (IsReleased()) return FALSE;
  phost->TxSetCapture(FALSE);
  // The text layout decides where the object stands, so even a drag of the left or top edge
  // changes only the size. Resize starts from the old corner and computes the new right and
  // bottom.
  _rcPos = rcOld;
  if (fCancel) return FALSE;
  // Pixels go back to HIMETRIC: 150 pixels at 96 per inch are 3968.75 units, rounded to 3969.
  SIZEL sizelNew = {MulDiv(rc.right - rc.left, 2540, DxpInch()), MulDiv(rc.bottom - rc.top, 2540, DypInch())};
  if (sizelNew.cx == _sizel.cx && sizelNew.cy == _sizel.cy) return FALSE;
  CCallContext cc(_ped);
  Resize(sizelNew, TRUE);
  return TRUE;
}

void COleObject::DisconnectObject() {
  IUnknown* punk = _punkobj;
  if (!punk) return;
  // Cleared before any call out, so a nested DisconnectObject or Close finds no object and returns
  // at once. The local pointer carries the reference that is released at the end.
  _punkobj = nullptr;
  if (auto* poo = QueryAs<IOleObject>(punk, IID_IOleObject)) {
    // The object lets go of this site here, which can drop references to it. Close therefore holds
    // one of its own around the whole sequence.
    poo->SetClientSite(nullptr);
    if (_dwConn) poo->Unadvise(_dwConn);
    poo->Release();
  }
  _dwConn = 0;
  if (auto* pvo = QueryAs<IViewObject>(punk, IID_IViewObject)) {
    pvo->SetAdvise(_dvaspect, 0, nullptr);
    pvo->Release();
  }
  CoDisconnectObject(punk, 0);
  punk->Release();
  if (_pstg) {
    _pstg->Release();
    _pstg = nullptr;
  }
}

void COleObject::Close(DWORD dwSave) {
  if (!_punkobj) return;
  // Closing makes the object call back, for instance OnClose, and release its site. This reference
  // keeps the members valid until DisconnectObject has finished.
  AddRef();
  _fClosing = TRUE;
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    poo->Close(dwSave);
    poo->Release();
  }
  DisconnectObject();
  Release();
}

HRESULT COleObject::ActivateObj(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (IsReleased()) return CO_E_RELEASED;
  CallGuard g(this);
  auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject);
  if (!poo) return E_NOINTERFACE;
  // A size put off by SetExtent is sent before the verb. An object that is not running is started
  // and then told again, since the first call had no effect.
  if (_fExtentPending) {
    _fExtentPending = FALSE;
    SIZEL sizel = _sizel;
    if (poo->SetExtent(_dvaspect, &sizel) == OLE_E_NOTRUNNING && SUCCEEDED(OleRun(poo)))
      poo->SetExtent(_dvaspect, &sizel);
  }
  HWND hwnd = nullptr;
  if (HostHas2()) static_cast<IVelmQuor2*>(_ped->GetHost())->TxGetWindow(&hwnd);
  // The object gets the message that activated it, so it can place its caret or react to the click
  // as if it had received it itself.
  MSG m = {};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = GetMessageTime();
  RECT rc = _rcPos;
  HRESULT hr = poo->DoVerb(OLEIVERB_PRIMARY, &m, static_cast<IOleClientSite*>(this), 0, hwnd, &rc);
  poo->Release();
  return hr;
}

HRESULT COleObject::DeActivateObj() {
  CallGuard g(this);
  auto* pipo = QueryAs<IOleInPlaceObject>(_punkobj, IID_IOleInPlaceObject);
  HRESULT hr = S_OK;
  // The order goes from the outside in: the object first gives up its menus and tools, is then
  // hidden, and last leaves the in-place state. The flags below are cleared even if it did not
  // call the site back.
  if (pipo) pipo->UIDeactivate();
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    HWND hwnd = nullptr;
    if (HostHas2()) static_cast<IVelmQuor2*>(_ped->GetHost())->TxGetWindow(&hwnd);
    MSG m = {};
    m.hwnd = hwnd;
    m.message = WM_LBUTTONDOWN;
    RECT rc = _rcPos;
    poo->DoVerb(OLEIVERB_HIDE, &m, static_cast<IOleClientSite*>(this), 0, hwnd, &rc);
    poo->Release();
  }
  if (pipo) {
    hr = pipo->InPlaceDeactivate();
    pipo->Release();
  }
  _fInPlaceActive = FALSE;
  _dwFlags &= ~REO_INPLACEACTIVE;
  // Another object may have become active during the calls above, so the manager's pointer is
  // cleared only if it still names this one.
  if (CObjectManager* pmgr = Manager())
    if (pmgr->GetInPlaceActiveObject() == this) pmgr->SetInPlaceActiveObject(nullptr);
  return hr;
}

void COleObject::SetDvaspect(DWORD dvaspect) {
  _dvaspect = dvaspect;
  // Taken as a view change, which reads the extent for the new aspect, repaints and marks the
  // document changed.
  OnViewChange(dvaspect, -1);
}

void COleObject::SetHostNames(LPCOLESTR pszApp, LPCOLESTR pszDoc) {
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    poo->SetHostNames(pszApp, pszDoc);
    poo->Release();
  }
}

HRESULT COleObject::HandsOffStorage() {
  if (_pstg) {
    _pstg->Release();
    _pstg = nullptr;
  }
  return S_OK;
}

HRESULT COleObject::SaveCompleted(IStorage* pstg) {
  // Null means the object goes on with the storage it has. Otherwise the new one is referenced
  // first, so passing the same storage again is harmless.
  if (pstg) {
    pstg->AddRef();
    if (_pstg) _pstg->Release();
    _pstg = pstg;
  }
  return S_OK;
}

HRESULT COleObject::ConvertTo(REFCLSID rclsid, LPCSTR pszUserType) {
  if (IsReleased()) return CO_E_RELEASED;
  if (!_pstg) return E_UNEXPECTED;
  CLSID clsidOld = GUID_NULL;
  HRESULT hr = ReadClassStg(_pstg, &clsidOld);
  if (FAILED(hr)) return hr;
  CLIPFORMAT cfOld = 0;
  LPOLESTR pszOld = nullptr;
  // The old user type is needed to write it back should the conversion fail; a storage that
  // cannot tell it is left as it is.
  hr = ReadFmtUserTypeStg(_pstg, &cfOld, &pszOld);
  if (FAILED(hr)) return hr;
  Close(OLECLOSE_SAVEIFDIRTY);
  std::u16string user;
  if (pszUserType) {
    // A length of -1 includes the closing zero in the count, so the string is complete for the
    // storage call. If the text cannot be converted, one zero character remains, an empty name.
    int n = MultiByteToWideChar(CP_ACP, 0, pszUserType, -1, nullptr, 0);
    user.resize(n > 0 ? static_cast<size_t>(n) : 1);
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, pszUserType, -1, user.data(), n);
  }
  HRESULT hrConv = WriteClassStg(_pstg, rclsid);
  if (SUCCEEDED(hrConv)) hrConv = WriteFmtUserTypeStg(_pstg, cfOld, user.data());
  if (SUCCEEDED(hrConv)) hrConv = SetConvertStg(_pstg, TRUE);
  if (SUCCEEDED(hrConv)) hrConv = _pstg->Commit(0);
  if (FAILED(hrConv)) {
    WriteClassStg(_pstg, clsidOld);
    WriteFmtUserTypeStg(_pstg, cfOld, pszOld);
  }
  CoTaskMemFree(pszOld);
  hr = ReloadAs();
  return FAILED(hrConv) ? hrConv : hr;
}

HRESULT COleObject::ReloadAs() {
  if (IsReleased()) return CO_E_RELEASED;
  void* pv = nullptr;
  HRESULT hr = _pstg ? OleLoad(_pstg, IID_IOleObject, static_cast<IOleClientSite*>(this), &pv) : E_UNEXPECTED;
  if (FAILED(hr) || !pv) {
    // The object cannot come back: its character becomes a space.
    if (_fPosValid && !_fDeleted) {
      CTxtRange rg(_ped, _cp, -1);
      static const WCHAR kSpace[] = {' '};
      rg.ReplaceRange(1, kSpace, nullptr, FALSE);
    }
    return FAILED(hr) ? hr : E_FAIL;
  }
  if (_punkobj) DisconnectObject();
  _punkobj = static_cast<IUnknown*>(pv);
  // The loaded object is a new instance that knows nothing of this sink, so both notification
  // connections are made again as at insertion.
  if (auto* pvo = QueryAs<IViewObject>(_punkobj, IID_IViewObject)) {
    pvo->SetAdvise(_dvaspect, ADVF_PRIMEFIRST, static_cast<IAdviseSink*>(this));
    pvo->Release();
  }
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    if (FAILED(poo->Advise(static_cast<IAdviseSink*>(this), &_dwConn))) _dwConn = 0;
    poo->Release();
  }
  return S_OK;
}

void COleObject::SetSelected(BOOL fSelected) {
  if (fSelected) _dwFlags |= REO_SELECTED; else _dwFlags &= ~REO_SELECTED;
}

BOOL COleObject::GetText(std::string* pbytes) {
  IDataObject* pdo = nullptr;
  if (auto* poo = QueryAs<IOleObject>(_punkobj, IID_IOleObject)) {
    if (FAILED(poo->GetClipboardData(0, &pdo))) pdo = nullptr;
    poo->Release();
  }
  // The object's clipboard data is preferred; the object itself is asked if it offers none.
  if (!pdo) pdo = QueryAs<IDataObject>(_punkobj, IID_IDataObject);
  if (!pdo) return FALSE;
  FORMATETC fe = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM med = {};
  BOOL fOk = FALSE;
  if (SUCCEEDED(pdo->GetData(&fe, &med)) && med.tymed == TYMED_HGLOBAL && med.hGlobal) {
    const char* p = static_cast<const char*>(GlobalLock(med.hGlobal));
    if (p) {
      // The block may be larger than the text and need not end in a zero, so the scan stops at
      // whichever comes first. The bytes are added to what pbytes already holds, and an empty text
      // returns FALSE.
      size_t cb = GlobalSize(med.hGlobal);
      size_t n = 0;
      while (n < cb && p[n]) n++;
      pbytes->append(p, n);
      fOk = n > 0;
      GlobalUnlock(med.hGlobal);
    }
    ReleaseStgMedium(&med);
  }
  pdo->Release();
  return fOk;
}

// ---- undo records

class CReplaceObjectAE : public CBaseAE {
 public:
  // Takes over a reference the caller already holds, so there is no AddRef here although the
  // destructor releases. CResizeObjectAE differs and takes its own.
  explicit CReplaceObjectAE(COleObject* pobj) : _pobj(pobj), _cp(pobj->GetCp()) {}
  ~CReplaceObjectAE() override {
    if (_pobj) {
      // The deletion is final: the object goes.
      if (_pobj->IsDeleted()) _pobj->Close(OLECLOSE_NOSAVE);
      _pobj->Release();
    }
  }
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder*) override {
    if (!_pobj) return S_OK;
    CObjectManager* pmgr = ped->GetObjectManager();
    if (!pmgr) return E_OUTOFMEMORY;
    // The object's own position became invalid with the deletion, so the one kept in the record is
    // put back. Position and deleted mark must be right before the manager inserts the object
    // again.
    _pobj->SetCp(_cp);
    _pobj->MarkDeleted(FALSE);
    HRESULT hr = pmgr->RestoreObject(_pobj);  // takes this record's reference
    // The reference now belongs to the manager; clearing the pointer keeps the destructor from
    // closing and releasing an object that is back in the text.
    _pobj = nullptr;
    return hr;
  }

 private:
  COleObject* _pobj;
  LONG _cp;
};

class CResizeObjectAE : public CBaseAE {
 public:
  CResizeObjectAE(COleObject* pobj, SIZEL sizel) : _pobj(pobj), _sizel(sizel) { _pobj->AddRef(); }
  ~CResizeObjectAE() override { _pobj->Release(); }
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder* publdr) override {
    // A deleted object, or one no longer tied to this engine, is left alone, and the undo counts
    // as done.
    if (_pobj->IsDeleted() || _pobj->GetPed() != ped) return S_OK;
    if (publdr) {
      // The present size is recorded first, for redo. After a resize from 2000 to 3000 this record
      // holds 2000; undoing it adds a record with 3000 and then sets 2000.
      if (IAntiEvent* pae = NewResizeObjectAE(_pobj, _pobj->GetSize())) publdr->AddAntiEvent(pae);
    }
    _pobj->Resize(_sizel, FALSE);
    return S_OK;
  }

 private:
  COleObject* _pobj;
  SIZEL _sizel;
};

IAntiEvent* NewReplaceObjectAE(COleObject* pobj) { return new CReplaceObjectAE(pobj); }
IAntiEvent* NewResizeObjectAE(COleObject* pobj, SIZEL sizelOld) { return new CResizeObjectAE(pobj, sizelOld); }
