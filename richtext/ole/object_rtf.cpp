// The object manager's side of RTF: objects are never made from a document's data; saving an
// object writes what the platform can give of it.
#include "richtext/ole/object_rtf.h"

#include <algorithm>

#include "richtext/ole/object_manager.h"
#include "win32.h"

CObjectRtfLinks::~CObjectRtfLinks() { ReleaseObject(); }

BOOL CObjectRtfLinks::HasOleCallback() { return _ped->GetRECallback() != nullptr; }

HRESULT CObjectRtfLinks::GetNewStorage(IStorage** ppstg) {
  *ppstg = nullptr;
  IQuorOleCallback* pcb = _ped->GetRECallback();
  if (!pcb) return E_UNEXPECTED;
  HRESULT hr = pcb->GetNewStorage(ppstg);
  return SUCCEEDED(hr) && !*ppstg ? E_FAIL : hr;
}

HRESULT CObjectRtfLinks::InsertStaticObject(CTxtRange*, IStorage* pstg, const CRtfPictureInfo&, RtfPresentation*) {
  // The static object that shows a picture is made by the system's default handler, which does
  // not exist here: the call fails as it does there without one, and the reader frees the picture.
  void* pv = nullptr;
  HRESULT hr = OleCreateStaticFromData(nullptr, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, pstg, &pv);
  if (SUCCEEDED(hr) && pv) {
    static_cast<IUnknown*>(pv)->Release();
    hr = E_NOTIMPL;
  }
  return hr;
}

DWORD CObjectRtfLinks::GetEventMask() { return _ped->_dwEventMask; }

void CObjectRtfLinks::NotifyObjectPositions(LONG cObjects, const LONG* pcpPositions) {
  IVelmQuor* phost = _ped->GetHost();
  if (!phost) return;
  OBJECTPOSITIONS op = {};
  op.nmhdr.code = EN_OBJECTPOSITIONS;
  op.cObjectCount = cObjects;
  op.pcpPositions = const_cast<LONG*>(pcpPositions);
  phost->TxNotify(EN_OBJECTPOSITIONS, &op);
}

BOOL CObjectRtfLinks::FindObjectAt(LONG cp) {
  ReleaseObject();
  CObjectManager* pmgr = _ped->GetObjectManagerIfAny();
  _pobj = pmgr ? pmgr->GetObjectFromCp(cp) : nullptr;
  if (_pobj) _pobj->AddRef();
  return _pobj != nullptr;
}

void CObjectRtfLinks::SaveObject() {
  if (_pobj) _pobj->SaveObject();
}

HRESULT CObjectRtfLinks::DescribeObject(CRtfPictureInfo* ppi, BOOL* pfStatic, BOOL* pfIcon) {
  if (!_pobj) return E_UNEXPECTED;
  InitPictureInfo(ppi);
  *pfStatic = (_pobj->GetFlags() & REO_STATIC) != 0;
  *pfIcon = _pobj->GetDvaspect() == DVASPECT_ICON;
  // The class is named by its registered name; no class is registered here, so the object is
  // written as its picture only.
  CLSID clsid = GUID_NULL;
  IOleObject* poo = nullptr;
  if (_pobj->GetIUnknown() &&
      SUCCEEDED(_pobj->GetIUnknown()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&poo)))) {
    poo->GetUserClassID(&clsid);
    poo->Release();
  }
  LPOLESTR pszProgId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &pszProgId)) && pszProgId) {
    _pszClass = pszProgId;
    ppi->pszClass = _pszClass;
  }
  // The size survives in twips; the presentation itself (a metafile) cannot be made here.
  SIZEL s = _pobj->GetSize();
  ppi->wKindParam = MM_ANISOTROPIC;
  ppi->xExt = s.cx;
  ppi->yExt = s.cy;
  ppi->lWidth = MulDiv(s.cx, 1440, 2540);
  ppi->lHeight = MulDiv(s.cy, 1440, 2540);
  ppi->wGoalWidth = static_cast<WORD>(std::min<LONG>(0x7FFF, ppi->lWidth));
  ppi->wGoalHeight = static_cast<WORD>(std::min<LONG>(0x7FFF, ppi->lHeight));
  return S_OK;
}

HRESULT CObjectRtfLinks::ConvertObjectData(IRtfDataSink*, BOOL) {
  // OLE 1 streams come from the system's conversion, which does not exist here.
  return _pobj && _pobj->GetStorage() ? OleConvertIStorageToOLESTREAM(_pobj->GetStorage(), nullptr) : E_UNEXPECTED;
}

void CObjectRtfLinks::ReleaseObject() {
  if (_pszClass) {
    CoTaskMemFree(_pszClass);
    _pszClass = nullptr;
  }
  if (_pobj) {
    _pobj->Release();
    _pobj = nullptr;
  }
}
