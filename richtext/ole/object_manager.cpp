// The object manager: objects sorted by position, the host's callback, deletion with undo,
// selection, activation by click; the engine's IQuorOle; what the views and streams ask of objects.
#include "richtext/ole/object_manager.h"

#include <algorithm>
#include <string>

#include "richtext/display/display.h"
#include "richtext/display/object_seam.h"
#include "richtext/input/selection.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "win32.h"

namespace {

// The copy comes from QuorAlloc and belongs to the caller, who frees it with QuorFree. A null
// string and a failed allocation both give null. For "Doc" the loop stops at n = 3, and four
// characters are copied so that the terminating zero goes along.
WCHAR* DupWide(LPCOLESTR psz) {
  if (!psz) return nullptr;
  size_t n = 0;
  while (psz[n]) n++;
  auto* p = static_cast<WCHAR*>(QuorAlloc((n + 1) * sizeof(WCHAR)));
  if (p) std::copy(psz, psz + n + 1, p);
  return p;
}

WCHAR* WideFromAnsi(LPCSTR psz) {
  if (!psz) return nullptr;
  // The length of -1 makes the count include the terminating zero, so nothing is added to n below:
  // an empty string gives 1, and zero means that the conversion failed.
  int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  auto* p = static_cast<WCHAR*>(QuorAlloc(static_cast<size_t>(n) * sizeof(WCHAR)));
  if (p) MultiByteToWideChar(CP_ACP, 0, psz, -1, p, n);
  return p;
}

}  // namespace

// ---- the manager

CObjectManager::CObjectManager(CTxtEdit* ped) : _ped(ped), _quorole(ped) {}

// The objects close while the callback and the host names are still held, so code that runs during
// their closing does not meet released pointers.
CObjectManager::~CObjectManager() {
  CloseAll();
  SetRECallback(nullptr);
  QuorFree(_pszApp);
  QuorFree(_pszDoc);
}

// Drops all objects for good, with no undo record and no word to the host's callback. Each one
// leaves the array before it is closed, and the count is read again on each pass, so calls that
// come back in from Close find a consistent list.
void CObjectManager::CloseAll() {
  _pipo = nullptr;
  _pobjSelect = nullptr;
  while (_objects.Count() > 0) {
    LONG i = _objects.Count() - 1;
    COleObject* pobj = _objects[i];
    _objects.Remove(i, 1);
    pobj->Close(OLECLOSE_NOSAVE);
    // An object whose _ped is already null has been detached before and must not be taken out of
    // the notifications a second time.
    if (_ped && pobj->_ped) {
      _ped->_nm.Remove(pobj);
      pobj->Detach();
    }
    // This gives up the reference the array held.
    pobj->Release();
  }
  _objects.Clear();
}

// The new callback is referenced before the old one is released; setting the same pointer again
// therefore cannot drop its last reference in between.
void CObjectManager::SetRECallback(IQuorOleCallback* precall) {
  if (precall) precall->AddRef();
  if (_precall) _precall->Release();
  _precall = precall;
}

LONG CObjectManager::GetLinkCount() const {
  LONG c = 0;
  for (LONG i = 0; i < _objects.Count(); i++)
    if (_objects[i]->IsLink()) c++;
  return c;
}

// Binary search for the first object at or after cp; it relies on the array being sorted by
// position. With objects at 3, 7 and 12, cp 7 gives index 1, cp 8 gives 2, and cp 20 gives 3,
// which equals the count. Callers must test the index before they use it.
LONG CObjectManager::FindIndexForCp(LONG cp) const {
  LONG lo = 0, hi = _objects.Count();
  while (lo < hi) {
    LONG mid = (lo + hi) / 2;
    if (_objects[mid]->GetCp() < cp) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Counts over the half-open range, so an object at cpMost is left out. With objects at 3, 7 and
// 12, the range 3 to 12 gives 2 - 0 = 2.
LONG CObjectManager::CountObjectsInRange(LONG cpMin, LONG cpMost) const {
  return FindIndexForCp(cpMost) - FindIndexForCp(cpMin);
}

COleObject* CObjectManager::GetObjectFromCp(LONG cp, LONG* piob) {
  // Drawing and measuring ask in order: try the cached index and its neighbour first.
  LONG c = _objects.Count();
  for (LONG i : {_iLast, _iLast + 1}) {
    // The position is compared again on each use, so an index left stale by an insertion or
    // removal costs a search but does not return the wrong object.
    if (i >= 0 && i < c && _objects[i]->GetCp() == cp) {
      _iLast = i;
      if (piob) *piob = i;
      return _objects[i];
    }
  }
  LONG i = FindIndexForCp(cp);
  // The index is stored on a miss too. It is then the place where an object at cp would be
  // inserted, and may equal the count.
  if (piob) *piob = i;
  if (i < c && _objects[i]->GetCp() == cp) {
    _iLast = i;
    return _objects[i];
  }
  return nullptr;
}

// The pointer is borrowed from the array: no reference is added for the caller.
COleObject* CObjectManager::GetFirstObjectInRange(LONG cpMin, LONG cpMost) {
  LONG i = FindIndexForCp(cpMin);
  if (i < _objects.Count() && _objects[i]->GetCp() < cpMost) return _objects[i];
  return nullptr;
}

// Without a callback every insertion is allowed. With one, only S_OK is consent; callers compare
// with S_OK rather than use SUCCEEDED, so that S_FALSE counts as a refusal.
HRESULT CObjectManager::QueryInsert(const REOBJECT* preobj) {
  if (!_precall) return S_OK;
  CLSID clsid = preobj->clsid;
  return _precall->QueryInsertObject(&clsid, preobj->pstg, REO_CP_SELECTION);
}

// Fills the object from the description and enters it in the array. The text is not touched: the
// character at cp that stands for the object is the caller's business. The caller keeps its own
// reference in every outcome.
HRESULT CObjectManager::InsertObject(LONG cp, const REOBJECT* preobj, COleObject* pobj, BOOL fAsk) {
  if (!preobj || !pobj) return E_INVALIDARG;
  if (fAsk) {
    HRESULT hr = QueryInsert(preobj);
    if (hr != S_OK) return hr;
  }
  HRESULT hr = pobj->InitFromREOBJECT(cp, preobj);
  if (FAILED(hr)) return hr;
  // This reference is for the array. RestoreObject takes it over, and releases it itself when the
  // insertion fails.
  pobj->AddRef();
  return RestoreObject(pobj);
}

// Takes over one reference to the object, whatever the result. The position must already be set on
// the object, as it decides the index that keeps the array sorted.
HRESULT CObjectManager::RestoreObject(COleObject* pobj) {
  LONG i = FindIndexForCp(pobj->GetCp());
  COleObject** pp = _objects.InsertAt(i, 1);
  if (!pp) {
    pobj->Close(OLECLOSE_NOSAVE);
    pobj->Release();
    _ped->ReportOutOfMemory();
    return E_OUTOFMEMORY;
  }
  *pp = pobj;
  _iLast = i;
  return S_OK;
}

// Takes the objects in the half-open range from cp to cp + cch out of the array. With an undo
// builder they stay alive in its records; without one they are closed and released.
void CObjectManager::ReplaceRange(LONG cp, LONG cch, IUndoBuilder* publdr) {
  if (cch <= 0) return;
  LONG i = FindIndexForCp(cp);
  // The index does not advance, because each removal moves the next object down to i.
  while (i < _objects.Count() && _objects[i]->GetCp() < cp + cch) {
    COleObject* pobj = _objects[i];
    // The object leaves the array first, so lookups made during the deactivation or the host's
    // callback no longer find it. The array's reference is now held by this loop and is passed on
    // or released below.
    _objects.Remove(i, 1);
    if (pobj == _pipo || pobj->IsInPlaceActive()) pobj->DeActivateObj();
    if (_pipo == pobj) _pipo = nullptr;
    if (_precall) {
      // The callback is told only of objects that answer for IOleObject.
      IOleObject* poo = nullptr;
      if (pobj->GetIUnknown() && SUCCEEDED(pobj->GetIUnknown()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&poo)))) {
        _precall->DeleteObject(poo);
        poo->Release();
      }
    }
    if (_pobjSelect == pobj) _pobjSelect = nullptr;
    pobj->SetSelected(FALSE);
    // A null record, whether there is no builder or the record could not be made, leads to the
    // branch that closes the object, so the reference is not leaked.
    IAntiEvent* pae = publdr ? NewReplaceObjectAE(pobj) : nullptr;
    if (pae) {
      pobj->MarkDeleted(TRUE);
      publdr->AddAntiEvent(pae);  // the record keeps the manager's reference
    } else {
      pobj->Close(OLECLOSE_NOSAVE);
      pobj->Release();
    }
  }
  if (_iLast >= _objects.Count()) _iLast = 0;
}

// Moves the selected mark and repaints both the old and the new object. Null clears the selection.
// The pointer is kept without a reference, which is why ReplaceRange and CloseAll must clear it.
void CObjectManager::SetSelectedObject(COleObject* pobj) {
  if (pobj == _pobjSelect) return;
  if (_pobjSelect) {
    _pobjSelect->SetSelected(FALSE);
    _pobjSelect->InvalidateObject();
  }
  _pobjSelect = pobj;
  if (pobj) {
    pobj->SetSelected(TRUE);
    pobj->InvalidateObject();
  }
}

// Derives the selected object from the text selection: 5 to 6 selects an object at 5, while 5 to 7
// or an empty range selects none. Unlike SetSelectedObject it invalidates nothing, since
// QuorDrawObject calls it during painting, where an invalidation would ask for yet another paint.
void CObjectManager::SyncSelectedObject(LONG cpMin, LONG cpMost) {
  COleObject* pobj = cpMost - cpMin == 1 ? GetObjectFromCp(cpMin) : nullptr;
  if (pobj == _pobjSelect) return;
  if (_pobjSelect) _pobjSelect->SetSelected(FALSE);
  _pobjSelect = pobj;
  if (pobj) pobj->SetSelected(TRUE);
}

COleObject* CObjectManager::ObjectAtPoint(POINT pt) {
  CDisplay* pdp = _ped->GetDisplay();
  if (!pdp || !_objects.Count()) return nullptr;
  CRchTxtPtr rtp(_ped, 0);
  LONG cp = pdp->CpFromPoint(pt, nullptr, &rtp, nullptr, FALSE);
  if (cp < 0) return nullptr;
  // A point on the far half of an object can resolve to the position after it, so the character
  // before is tried as well. The rectangle decides, and it counts only once the object's position
  // is valid.
  for (LONG c : {cp, cp - 1}) {
    COleObject* pobj = c >= 0 ? GetObjectFromCp(c) : nullptr;
    if (pobj && pobj->IsPosValid() && PtInRect(&pobj->GetRect(), pt)) return pobj;
  }
  return nullptr;
}

// TRUE means that an object was under the point, even when its activation failed; the failure
// itself goes to the host as EN_OLEOPFAILED.
BOOL CObjectManager::ActivateAtPoint(POINT pt) {
  COleObject* pobj = ObjectAtPoint(pt);
  if (!pobj) return FALSE;
  if (pobj == _pipo) return TRUE;
  if (_pipo) InPlaceDeactivate();
  // Activation runs the server's code, which may lead to the object's removal; this reference
  // keeps it alive until the notification is done.
  pobj->AddRef();
  HRESULT hr = pobj->ActivateObj(WM_LBUTTONDBLCLK, 0, MAKELPARAM(pt.x, pt.y));
  if (FAILED(hr) && _ped->GetHost()) {
    LONG iob = 0;
    // The index is looked up after the activation, since the list may have changed during the
    // call.
    GetObjectFromCp(pobj->GetCp(), &iob);
    ENOLEOPFAILED en = {};
    en.iob = iob;
    en.lOper = 1;  // activation
    en.hr = hr;
    _ped->GetHost()->TxNotify(EN_OLEOPFAILED, &en);
  }
  pobj->Release();
  return TRUE;
}

// Answers what the click did: 0 no object or no selection to work with, 1 an active object was
// deactivated, 2 the object lies inside a wider selection, which is left as it is, 3 it was
// selected already, 4 it has just been selected. An active object is deactivated wherever the
// click falls, and that click selects nothing.
LONG CObjectManager::ClickAtPoint(POINT pt) {
  if (_pipo) {
    InPlaceDeactivate();
    return 1;
  }
  COleObject* pobj = ObjectAtPoint(pt);
  if (!pobj) return 0;
  CTxtSelection* psel = _ped->GetSelection();
  if (!psel) return 0;
  LONG cpMin, cpMost;
  psel->GetRange(cpMin, cpMost);
  LONG cp = pobj->GetCp();
  // With the selection 2 to 6 and the object at 4, the answer is 2. A selection of one character
  // does not count as wider.
  if (cpMost - cpMin > 1 && cp >= cpMin && cp < cpMost) return 2;
  if (pobj == _pobjSelect) return 3;
  CDisplay* pdp = _ped->GetDisplay();
  // The display stays frozen while the text selection and the object's mark change, so both show
  // together. No return may come between this and Unfreeze.
  if (pdp) pdp->Freeze();
  psel->SetSelection(cp + 1, cp);
  SetSelectedObject(pobj);
  if (pdp) pdp->Unfreeze();
  return 4;
}

// The object is forgotten as the active one even when its deactivation fails. The extra reference
// keeps it valid through the server's calls.
HRESULT CObjectManager::InPlaceDeactivate() {
  COleObject* pobj = _pipo;
  if (!pobj) return S_OK;
  pobj->AddRef();
  HRESULT hr = pobj->DeActivateObj();
  _pipo = nullptr;
  pobj->Release();
  return hr;
}

// Keeps copies and hands those to the objects present now. The old names are freed before the new
// ones are copied, so the arguments must not point at the manager's own strings.
void CObjectManager::SetHostNames(LPCOLESTR pszApp, LPCOLESTR pszDoc) {
  QuorFree(_pszApp);
  QuorFree(_pszDoc);
  _pszApp = DupWide(pszApp);
  _pszDoc = DupWide(pszDoc);
  for (LONG i = 0; i < _objects.Count(); i++) _objects[i]->SetHostNames(_pszApp, _pszDoc);
}

void CObjectManager::ScrollObjects(LONG dx, LONG dy) {
  for (LONG i = 0; i < _objects.Count(); i++) {
    COleObject* pobj = _objects[i];
    // Content moves against the scroll: with dy = 20, an object whose top is 100 goes to 80. This
    // applies to all objects; only an active one also has a window to move.
    pobj->OffsetRect(-dx, -dy);
    if (!pobj->IsInPlaceActive() || !pobj->GetIUnknown() || !_ped->GetHost()) continue;
    // The server's window follows; it is clipped to the view (the client area less the inset and
    // the selection bar).
    RECT rcClip = {};
    _ped->GetHost()->TxGetClientRect(&rcClip);
    if (CDisplay* pdp = _ped->GetDisplay()) {
      RECT inset;
      _ped->GetViewInsetPixels(pdp, &inset);
      rcClip.left += inset.left + _ped->GetSelBarWidthPixels(pdp);
      rcClip.top += inset.top;
      rcClip.right -= inset.right;
      rcClip.bottom -= inset.bottom;
    }
    IOleInPlaceObject* pipo = nullptr;
    if (SUCCEEDED(pobj->GetIUnknown()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pipo)))) {
      RECT rc = pobj->GetRect();
      pipo->SetObjectRects(&rc, &rcClip);
      pipo->Release();
    }
  }
}

// ---- the engine's pieces

CObjectManager* CTxtEdit::GetObjectManager() {
  // The manager is made on first use. Code that only asks about objects goes through
  // GetObjectManagerIfAny instead, so that plain text never gets one.
  if (!_pobjmgr) _pobjmgr = new CObjectManager(this);
  return _pobjmgr;
}

IQuorOleCallback* CTxtEdit::GetRECallback() const { return _pobjmgr ? _pobjmgr->GetRECallback() : nullptr; }

CDataTransferManager* CTxtEdit::GetDTE() {
  if (!_pdte) _pdte = new CDataTransferManager(this);
  return _pdte;
}

IQuorOle* QuorOleInterface(CTxtEdit* ped) {
  CObjectManager* pmgr = ped->GetObjectManager();
  return pmgr ? pmgr->GetQuorOle() : nullptr;
}

// An insertion point looks both ways: at 5, with objects at 4 and 5, it becomes 4 to 6. A range
// that is not empty grows only at its end: 5 to 8 with an object at 8 becomes 5 to 9, and an
// object at 4 is ignored. The outputs are written only when the result is TRUE.
BOOL CTxtRange::FindObjectsAround(LONG* pcpMin, LONG* pcpMost) const {
  // Objects at the ends widen the range over them.
  CObjectManager* pmgr = GetPed()->GetObjectManagerIfAny();
  if (!pmgr || !pmgr->GetObjectCount()) return FALSE;
  LONG cpMin = GetCpMin(), cpMost = GetCpMost();
  BOOL fFound = FALSE;
  if (cpMin > 0 && pmgr->GetObjectFromCp(cpMin - 1) && cpMin == cpMost) {
    cpMin--;
    fFound = TRUE;
  }
  if (pmgr->GetObjectFromCp(cpMost)) {
    cpMost++;
    fFound = TRUE;
  }
  if (fFound) {
    *pcpMin = cpMin;
    *pcpMost = cpMost;
  }
  return fFound;
}

// ---- IQuorOle

HRESULT CQuorOle::QueryInterface(REFIID riid, void** ppv) { return _ped->GetIdentity()->QueryInterface(riid, ppv); }
// The count is the engine's own, so a reference to this interface keeps the whole engine alive and
// QueryInterface reaches the engine's other interfaces.
ULONG CQuorOle::AddRef() { return _ped->GetIdentity()->AddRef(); }
ULONG CQuorOle::Release() { return _ped->GetIdentity()->Release(); }

// The site returned is an object that is not in the manager's array yet. The caller owns the
// reference, and InsertObject accepts the site through polesite.
HRESULT CQuorOle::GetClientSite(IOleClientSite** lplpolesite) {
  if (!lplpolesite) return E_INVALIDARG;
  CCallContext cc(_ped);
  COleObject* pobj = COleObject::Create(_ped);
  *lplpolesite = pobj;
  return pobj ? S_OK : E_OUTOFMEMORY;
}

LONG CQuorOle::GetObjectCount() {
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  return pmgr ? pmgr->GetObjectCount() : 0;
}

LONG CQuorOle::GetLinkCount() {
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  return pmgr ? pmgr->GetLinkCount() : 0;
}

// The caller must set cbStruct beforehand, and also cp when it asks by REO_IOB_USE_CP, because the
// structure is then input as well as output.
HRESULT CQuorOle::GetObject(LONG iob, REOBJECT* preobj, DWORD dwFlags) {
  if (!preobj || preobj->cbStruct != sizeof(REOBJECT)) return E_INVALIDARG;
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  if (!pmgr) return E_INVALIDARG;
  COleObject* pobj = nullptr;
  if (iob == REO_IOB_USE_CP) {
    pobj = pmgr->GetObjectFromCp(preobj->cp);
  } else if (iob == REO_IOB_SELECTION) {
    CTxtSelection* psel = _ped->GetSelection();
    // Only the start of the selection matters: an insertion point just before an object finds it
    // too.
    if (psel) pobj = pmgr->GetObjectFromCp(psel->GetCpMin());
  } else {
    pobj = pmgr->GetObjectFromIndex(iob);
  }
  if (!pobj) return E_INVALIDARG;
  return pobj->FillREOBJECT(preobj, dwFlags);
}

// Everything that can be refused is checked before the text changes. Then the object's character
// goes in, the object is attached at its position, and the selection is put behind it.
HRESULT CQuorOle::InsertObject(REOBJECT* preobj) {
  if (!preobj) return E_INVALIDARG;
  CCallContext cc(_ped);
  CTxtSelection* psel = _ped->GetSelection();
  if (!psel) return E_OUTOFMEMORY;
  LONG cpMin, cpMost;
  psel->GetRange(cpMin, cpMost);
  // Replacing at least one selected character with one cannot lengthen the text, so the limit is
  // not checked then. With a limit of 100 and 100 characters, an insertion point would give 101
  // and is refused.
  BOOL fReplacesSel = preobj->cp == REO_CP_SELECTION && cpMost > cpMin;
  if (!fReplacesSel && static_cast<DWORD>(_ped->GetAdjustedLength() + 1) > static_cast<DWORD>(_ped->_cchTextMost)) {
    cc.MarkMaxText();
    return E_OUTOFMEMORY;
  }
  CObjectManager* pmgr = _ped->GetObjectManager();
  if (!pmgr) return E_OUTOFMEMORY;
  if (!preobj->poleobj) return E_INVALIDARG;
  // The object needs a site: the one the description names, which must be a fresh site of this
  // engine (GetClientSite), or a new one.
  COleObject* pobj = nullptr;
  if (preobj->polesite) {
    pobj = dynamic_cast<COleObject*>(preobj->polesite);
    // Turned away are sites of another class or another engine, those that already hold an object,
    // and deleted ones.
    if (!pobj || pobj->GetPed() != _ped || pobj->GetIUnknown() || pobj->IsDeleted()) return E_INVALIDARG;
    // Matches the reference that Create gives in the other branch, so one Release at the end
    // serves both.
    pobj->AddRef();
  } else {
    pobj = COleObject::Create(_ped);
  }
  if (!pobj) return E_OUTOFMEMORY;

  // The host may refuse before anything changes.
  HRESULT hr = pmgr->QueryInsert(preobj);
  if (hr != S_OK) {
    pobj->Release();
    // A refusal with a success code such as S_FALSE becomes E_FAIL, or the caller would take it
    // for an insertion.
    return FAILED(hr) ? hr : E_FAIL;
  }
  CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
  ub.StopGroupTyping();
  // U+FFFC is Unicode's object replacement character; it holds the object's place in the text.
  static const WCHAR kObjectChar[] = {0xFFFC};
  LONG cp;
  if (preobj->cp == REO_CP_SELECTION) {
    // The character lands at the start of the replaced selection: for 10 to 14 the object is at 10
    // and the caret ends at 11.
    cp = cpMin;
    psel->Set(cpMost, cpMost - cpMin);
    psel->ReplaceRange(1, kObjectChar, &ub, TRUE);
  } else {
    // A position outside the text is moved to the nearest end rather than refused. The current
    // selection is not replaced in this case.
    cp = std::clamp<LONG>(preobj->cp, 0, _ped->GetAdjustedLength());
    CTxtRange rg(_ped, cp, 0);
    rg.ReplaceRange(1, kObjectChar, &ub, FALSE);
  }
  pobj->SetInserting(TRUE);
  // FALSE, because the host has been asked above and must not be asked twice.
  hr = pmgr->InsertObject(cp, preobj, pobj, FALSE);
  pobj->SetInserting(FALSE);
  if (FAILED(hr)) {
    // The character goes again within the same action, so undo stays consistent.
    pobj->Release();
    CTxtRange rg(_ped, cp + 1, -1);
    rg.ReplaceRange(0, nullptr, &ub, FALSE);
    return hr;
  }
  psel->SetSelection(cp + 1, cp + 1);
  if (CDisplay* pdp = _ped->GetDisplay()) {
    CRchTxtPtr rtp(_ped, cp);
    pdp->UpdateAfterChange(rtp, 1, 1);
  }
  pobj->Release();
  if (_ped->GetHost()) _ped->GetHost()->TxViewChange(TRUE);
  return S_OK;
}

HRESULT CQuorOle::ConvertObject(LONG iob, REFCLSID rclsidNew, LPCSTR lpstrUserTypeNew) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  COleObject* pobj = pmgr ? pmgr->GetObjectFromIndex(iob) : nullptr;
  if (!pobj) return E_INVALIDARG;
  return pobj->ConvertTo(rclsidNew, lpstrUserTypeNew);
}

// CoTreatAsClass records the substitution for the whole system; after it, the loaded objects of
// the old class are closed and loaded again so that they take it up.
HRESULT CQuorOle::ActivateAs(REFCLSID rclsid, REFCLSID rclsidAs) {
  CCallContext cc(_ped);
  HRESULT hr = CoTreatAsClass(rclsid, rclsidAs);
  if (FAILED(hr)) return hr;
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  if (!pmgr) return S_OK;
  for (LONG i = 0; i < pmgr->GetObjectCount(); i++) {
    COleObject* pobj = pmgr->GetObjectFromIndex(i);
    // An object that cannot tell its class keeps GUID_NULL and is passed over, unless that is the
    // class asked for.
    CLSID clsid = GUID_NULL;
    IOleObject* poo = nullptr;
    if (pobj->GetIUnknown() && SUCCEEDED(pobj->GetIUnknown()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&poo)))) {
      poo->GetUserClassID(&clsid);
      poo->Release();
    }
    if (!IsEqualCLSID(clsid, rclsid)) continue;
    // Unsaved changes are stored before the object is loaded again.
    pobj->Close(OLECLOSE_SAVEIFDIRTY);
    HRESULT hrOne = pobj->ReloadAs();
    // The first failure ends the loop: objects already reloaded stay so, and the later ones are
    // not visited.
    if (FAILED(hrOne)) return hrOne;
  }
  return S_OK;
}

HRESULT CQuorOle::SetHostNames(LPCSTR lpstrContainerApp, LPCSTR lpstrContainerObj) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManager();
  if (!pmgr) return E_OUTOFMEMORY;
  WCHAR* pszApp = WideFromAnsi(lpstrContainerApp);
  WCHAR* pszDoc = WideFromAnsi(lpstrContainerObj);
  pmgr->SetHostNames(pszApp, pszDoc);
  // The manager has made its own copies, so the converted strings can go at once.
  QuorFree(pszApp);
  QuorFree(pszDoc);
  return S_OK;
}

HRESULT CQuorOle::SetLinkAvailable(LONG iob, BOOL fAvailable) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  COleObject* pobj = pmgr ? pmgr->GetObjectFromIndex(iob) : nullptr;
  // Availability applies to links only; an embedded object is refused like a bad index.
  if (!pobj || !pobj->IsLink()) return E_INVALIDARG;
  DWORD dw = pobj->GetFlags();
  pobj->SetFlags(fAvailable ? (dw | REO_LINKAVAILABLE) : (dw & ~static_cast<DWORD>(REO_LINKAVAILABLE)));
  return S_OK;
}

HRESULT CQuorOle::SetDvaspect(LONG iob, DWORD dvaspect) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  COleObject* pobj = pmgr ? pmgr->GetObjectFromIndex(iob) : nullptr;
  if (!pobj) return E_INVALIDARG;
  pobj->SetDvaspect(dvaspect);
  return S_OK;
}

// As with OLE's IPersistStorage, this belongs before a save, and SaveCompleted follows it with the
// storage to go on with.
HRESULT CQuorOle::HandsOffStorage(LONG iob) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  COleObject* pobj = pmgr ? pmgr->GetObjectFromIndex(iob) : nullptr;
  if (!pobj) return E_INVALIDARG;
  return pobj->HandsOffStorage();
}

HRESULT CQuorOle::SaveCompleted(LONG iob, IStorage* lpstg) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  COleObject* pobj = pmgr ? pmgr->GetObjectFromIndex(iob) : nullptr;
  if (!pobj) return E_INVALIDARG;
  return pobj->SaveCompleted(lpstg);
}

HRESULT CQuorOle::InPlaceDeactivate() {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  return pmgr ? pmgr->InPlaceDeactivate() : S_OK;
}

HRESULT CQuorOle::ContextSensitiveHelp(BOOL fEnterMode) {
  CCallContext cc(_ped);
  CObjectManager* pmgr = _ped->GetObjectManager();
  if (!pmgr) return E_OUTOFMEMORY;
  // Both sides are reduced to 0 or 1, so TRUE and any other nonzero value count as the same mode
  // and the object is not told twice.
  if (!!pmgr->GetHelpMode() == !!fEnterMode) return S_OK;
  // The mode is stored before the active object hears of it, and stays stored even when that
  // object's call fails.
  pmgr->SetHelpMode(fEnterMode);
  if (COleObject* pipo = pmgr->GetInPlaceActiveObject()) {
    IOleWindow* pow = nullptr;
    if (pipo->GetIUnknown() && SUCCEEDED(pipo->GetIUnknown()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&pow)))) {
      HRESULT hr = pow->ContextSensitiveHelp(fEnterMode);
      pow->Release();
      return hr;
    }
  }
  return S_OK;
}

// The second parameter is ignored; the range alone decides. On success with text in the range, the
// caller owns the data object returned.
HRESULT CQuorOle::GetClipboardData(CHARRANGE* lpchrg, DWORD, IDataObject** lplpdataobj) {
  if (!lplpdataobj) return E_INVALIDARG;
  *lplpdataobj = nullptr;
  CCallContext cc(_ped);
  LONG cchText = _ped->GetTextLength();
  LONG cpMin, cpMost;
  if (lpchrg) {
    cpMin = lpchrg->cpMin;
    cpMost = lpchrg->cpMax;
    // A negative or too large end means the end of the text. With 50 characters, 0 to -1 gives 0
    // to 50, -3 to 10 gives 0 to 10, and 60 to -1 fails, because 60 lies behind the adjusted end.
    if (cpMost < 0 || cpMost > cchText) cpMost = cchText;
    if (cpMin < 0) cpMin = 0;
    if (cpMin > cpMost) return E_INVALIDARG;
  } else {
    CTxtSelection* psel = _ped->GetSelection();
    if (!psel) return E_OUTOFMEMORY;
    psel->GetRange(cpMin, cpMost);
  }
  // An empty range succeeds with a null object, so callers must test the pointer as well as the
  // result.
  if (cpMin == cpMost) return S_OK;
  CTxtRange rg(_ped, cpMost, cpMost - cpMin);
  CDataTransferObj* pdo = CDataTransferObj::Create(_ped, &rg, SF_RTF);
  if (!pdo) return E_OUTOFMEMORY;
  *lplpdataobj = pdo;
  return S_OK;
}

HRESULT CQuorOle::ImportDataObject(IDataObject* lpdataobj, CLIPFORMAT cf, HGLOBAL hMetaPict) {
  CCallContext cc(_ped);
  CTxtSelection* psel = _ped->GetSelection();
  CDataTransferManager* pdte = _ped->GetDTE();
  if (!psel || !pdte) return E_OUTOFMEMORY;
  CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
  ub.StopGroupTyping();
  // The metafile handle serves as the icon's picture; without one the paste gets no special
  // options at all.
  REPASTESPECIAL rps = {DVASPECT_ICON, reinterpret_cast<DWORD_PTR>(hMetaPict)};
  HRESULT hr = pdte->PasteDataObject(lpdataobj, psel, cf, hMetaPict ? &rps : nullptr, &ub, 0);
  psel->UpdateSelectionView(TRUE);
  return hr;
}

// ---- what the views ask (display/object_seam.h)

BOOL QuorTextHasObjects(CTxtEdit* ped) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  return pmgr && pmgr->GetObjectCount() > 0;
}

// On FALSE the outputs keep their old values. The size is in HIMETRIC units and its pointer is
// required; the baseline flag may be null.
BOOL QuorObjectExtent(CTxtEdit* ped, LONG cp, SIZE* psizeHimetric, BOOL* pfBelowBaseline) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  COleObject* pobj = pmgr ? pmgr->GetObjectFromCp(cp) : nullptr;
  if (!pobj) return FALSE;
  SIZEL s = pobj->GetSize();
  psizeHimetric->cx = s.cx;
  psizeHimetric->cy = s.cy;
  if (pfBelowBaseline) *pfBelowBaseline = (pobj->GetFlags() & REO_BELOWBASELINE) != 0;
  return TRUE;
}

BOOL QuorDrawObject(CTxtEdit* ped, LONG cp, const QuorObjectDrawArgs& args) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  COleObject* pobj = pmgr ? pmgr->GetObjectFromCp(cp) : nullptr;
  if (!pobj) return FALSE;
  // Painting brings the object's selected mark in line with the selection being shown. When the
  // selection is hidden, a marked object loses its mark by way of an empty range, but not while
  // printing, which must leave the state on screen alone.
  if (args.fSelShown) pmgr->SyncSelectedObject(args.cpSelMin, args.cpSelMost);
  else if (pmgr->GetSelectedObject() == pobj && !args.fPrinting) pmgr->SyncSelectedObject(0, 0);
  pobj->Draw(args);
  return TRUE;
}

void QuorObjectsScrolled(CTxtEdit* ped, LONG dx, LONG dy) {
  if (CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr) pmgr->ScrollObjects(dx, dy);
}

BOOL QuorInvalidateObject(CTxtEdit*, LONG) {
  // The line may change height with the object: the view repaints it as text.
  return FALSE;
}

BOOL QuorObjectText(CTxtEdit* ped, LONG cp, std::string* pbytes) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  COleObject* pobj = pmgr ? pmgr->GetObjectFromCp(cp) : nullptr;
  return pobj && pobj->GetText(pbytes);
}

// Only the selected object is asked for a handle; null leaves the choice of cursor to the caller.
LPCWSTR QuorObjectHandleCursor(CTxtEdit* ped, POINT pt) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  COleObject* pobj = pmgr ? pmgr->GetSelectedObject() : nullptr;
  return pobj ? pobj->CheckForHandleHit(pt) : nullptr;
}

// A double click goes straight to activation. Otherwise the resize handles of the selected object
// come before the click itself, as a press on a handle must resize rather than select.
BOOL QuorObjectsButtonDown(CTxtEdit* ped, POINT pt, BOOL fDoubleClick) {
  CObjectManager* pmgr = ped ? ped->GetObjectManagerIfAny() : nullptr;
  if (!pmgr || !pmgr->GetObjectCount()) return FALSE;
  if (fDoubleClick) return pmgr->ActivateAtPoint(pt);
  if (COleObject* psel = pmgr->GetSelectedObject()) {
    if (psel->CheckForHandleHit(pt)) {
      // Tracking a resize may run for a while and call out, so the object is held until it
      // returns.
      psel->AddRef();
      psel->TrackResize(pt);
      psel->Release();
      return TRUE;
    }
  }
  LONG r = pmgr->ClickAtPoint(pt);
  // With 0 and 2 the press is reported as not handled, which leaves a press inside a wider
  // selection to the caller.
  return r == 1 || r == 3 || r == 4;
}
