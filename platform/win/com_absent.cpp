// COM start-up, GUID text, interface ids, and the answers for what does not exist here: class
// registration, other programs' objects, compound storages, metafiles and type libraries.
#include "win/com.h"
#include "win/mlang.h"

#include <cstdio>
#include <cstring>

namespace {
// Answers the COM and OLE entry points on a platform without a class registry, compound files or
// outside servers. Calls that would yield such an object clear the caller's out pointer, if one
// was passed, and return a fixed error code, so a failed call leaves null behind. Real work is
// done for GUID text in both directions, for the one class that can be created, and for saving and
// drawing, which go through the interfaces of the object passed in. No state is kept, so start-up
// and shutdown calls need no pairing.
constexpr GUID Ole(uint32_t d1) { return GUID{d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}; }
}  // namespace

extern "C" {

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IClassFactory = Ole(0x00000001);
// Ole varies only the first field, so this id prints as {00020400-0000-0000-C000-000000000046}.
const IID IID_IDispatch = Ole(0x00020400);
// This id lies outside the family that Ole builds, so its fields are spelled out.
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = Ole(0x0000000C);
const IID IID_IStorage = Ole(0x0000000B);
const IID IID_IDataObject = Ole(0x0000010E);
const IID IID_IEnumFORMATETC = Ole(0x00000103);
const IID IID_IAdviseSink = Ole(0x0000010F);
const IID IID_IDropSource = Ole(0x00000121);
const IID IID_IDropTarget = Ole(0x00000122);
const IID IID_IOleObject = Ole(0x00000112);
const IID IID_IOleClientSite = Ole(0x00000118);
const IID IID_IOleWindow = Ole(0x00000114);
const IID IID_IOleInPlaceObject = Ole(0x00000113);
const IID IID_IOleInPlaceSite = Ole(0x00000119);
const IID IID_IOleInPlaceUIWindow = Ole(0x00000115);
const IID IID_IOleInPlaceFrame = Ole(0x00000116);
const IID IID_IViewObject = Ole(0x0000010D);
const IID IID_IViewObject2 = Ole(0x00000127);
const IID IID_IOleCache = Ole(0x0000011E);
const IID IID_IOleLink = Ole(0x0000011D);
const IID IID_IPersist = Ole(0x0000010C);
const IID IID_IPersistStorage = Ole(0x0000010A);

HRESULT CoInitialize(LPVOID) { return S_OK; }
// The threading mode is ignored, and a repeated call returns S_OK as well.
HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void CoUninitialize() {}
HRESULT OleInitialize(LPVOID) { return S_OK; }
void OleUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The code-page detector is the one class this platform provides.
  if (IsEqualCLSID(clsid, CLSID_CMultiLanguage)) {
    // The result pointer is already null here, so a refused aggregation leaves nothing to release.
    if (outer) return CLASS_E_NOAGGREGATION;
    return VelmCreateMultiLanguage(riid, ppv);
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CLSIDFromProgID(LPCOLESTR, LPCLSID pclsid) {
  // The null class is stored so that a caller who overlooks the error does not read an unset id.
  if (pclsid) *pclsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID, LPOLESTR* out) {
  if (out) *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

// Returns the number of characters written, terminator included: 2 braces, 32 digits, 4 hyphens
// and the zero make 39. A buffer of 38 gets nothing written and the result is 0.
int StringFromGUID2(REFGUID g, LPOLESTR out, int cchMax) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  int n = static_cast<int>(std::strlen(text)) + 1;
  if (!out || cchMax < n) return 0;
  for (int i = 0; i < n; ++i) out[i] = static_cast<OLECHAR>(text[i]);
  return n;
}

// The text is allocated with CoTaskMemAlloc and belongs to the caller, who releases it with
// CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  // The result needs no check, because 39 is exactly the size StringFromGUID2 asks for.
  StringFromGUID2(g, *out, 39);
  return S_OK;
}

// Parses GUID text only and looks up no program names. The output is set to the null class first
// and replaced only after the whole text has passed, so a malformed string leaves GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR s, LPCLSID out) {
  if (!out) return E_INVALIDARG;
  *out = GUID_NULL;
  if (!s) return S_OK;  // a null string is the null class
  // Exactly "{8-4-4-4-12}" in hexadecimal digits.
  static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  uint8_t nib[32];
  int k = 0;
  // A short string cannot be read past its end: its terminator matches neither a punctuation mark
  // nor a hexadecimal digit, so the loop returns there.
  for (int i = 0; i < 38; ++i) {
    OLECHAR c = s[i];
    if (kShape[i] != 'x') {
      if (c != static_cast<OLECHAR>(kShape[i])) return CO_E_CLASSSTRING;
      continue;
    }
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) return CO_E_CLASSSTRING;
    // The shape holds 32 x marks, so k ends at 32 and nib is completely filled, with the
    // punctuation dropped.
    nib[k++] = static_cast<uint8_t>(v);
  }
  // Refuses text that goes on after the closing brace.
  if (s[38] != 0) return CO_E_CLASSSTRING;
  // Joins count digits, most significant first: the digits 4 and 6 give (4 << 4) | 6 = 0x46.
  auto take = [&](int from, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 4) | nib[from + i];
    return v;
  };
  GUID g;
  g.Data1 = take(0, 8);
  g.Data2 = static_cast<uint16_t>(take(8, 4));
  g.Data3 = static_cast<uint16_t>(take(12, 4));
  // The last 16 digits become 8 bytes, two digits each. For i = 7 the digits are nib[30] and
  // nib[31].
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
  *out = g;
  return S_OK;
}

HRESULT CoTreatAsClass(REFCLSID, REFCLSID) { return REGDB_E_CLASSNOTREG; }
HRESULT CoDisconnectObject(LPUNKNOWN, DWORD) { return S_OK; }  // nothing is ever marshalled

HRESULT LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib** out) {
  if (out) *out = nullptr;
  return TYPE_E_LIBNOTREGISTERED;
}
HRESULT LoadTypeLib(LPCOLESTR, ITypeLib** out) {
  if (out) *out = nullptr;
  return TYPE_E_CANTLOADLIBRARY;
}

// Storages.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL, BOOL, LPLOCKBYTES* out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT StgCreateDocfile(const OLECHAR*, DWORD, DWORD, IStorage** out) {
  if (out) *out = nullptr;
  return STG_E_INVALIDFUNCTION;
}
HRESULT StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage** out) {
  if (out) *out = nullptr;
  return STG_E_INVALIDFUNCTION;
}
HRESULT StgOpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage** out) {
  if (out) *out = nullptr;
  // Whatever name is asked for is reported as a file that was not found.
  return STG_E_FILENOTFOUND;
}
// The class of a storage is what the storage itself tells (a storage of this process).
HRESULT ReadClassStg(LPSTORAGE pStg, CLSID* pclsid) {
  // The output is checked and cleared before the storage is looked at, so a null storage or a
  // failing Stat still leaves GUID_NULL.
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!pStg) return E_INVALIDARG;
  STATSTG st = {};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  HRESULT hr = pStg->Stat(&st, STATFLAG_NONAME);
  if (SUCCEEDED(hr)) *pclsid = st.clsid;
  return hr;
}
HRESULT WriteClassStg(LPSTORAGE pStg, REFCLSID rclsid) { return pStg ? pStg->SetClass(rclsid) : E_INVALIDARG; }
HRESULT SetConvertStg(LPSTORAGE pStg, BOOL) { return pStg ? STG_E_INVALIDFUNCTION : E_INVALIDARG; }
HRESULT WriteFmtUserTypeStg(LPSTORAGE, CLIPFORMAT, LPOLESTR) { return STG_E_INVALIDFUNCTION; }
HRESULT ReadFmtUserTypeStg(LPSTORAGE, CLIPFORMAT* pcf, LPOLESTR* type) {
  if (pcf) *pcf = 0;
  if (type) *type = nullptr;
  return STG_E_INVALIDFUNCTION;
}
HRESULT OleConvertIStorageToOLESTREAM(LPSTORAGE, LPOLESTREAM) { return CONVERT10_E_STG_NO_STD_STREAM; }
HRESULT OleConvertIStorageToOLESTREAMEx(LPSTORAGE, CLIPFORMAT, LONG, LONG, DWORD, STGMEDIUM*, LPOLESTREAM) {
  return CONVERT10_E_STG_NO_STD_STREAM;
}
HRESULT OleConvertOLESTREAMToIStorage(LPOLESTREAM, LPSTORAGE, const DVTARGETDEVICE*) {
  return CONVERT10_E_OLESTREAM_GET;
}

// Objects of other programs.
namespace {
// Shared ending for the OleCreate calls and OleLoad.
HRESULT NoObject(LPVOID* out) {
  if (out) *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}
}  // namespace
HRESULT OleCreateFromData(LPDATAOBJECT, REFIID, DWORD, LPFORMATETC, LPOLECLIENTSITE, LPSTORAGE, LPVOID* out) {
  return NoObject(out);
}
HRESULT OleCreateLinkFromData(LPDATAOBJECT, REFIID, DWORD, LPFORMATETC, LPOLECLIENTSITE, LPSTORAGE, LPVOID* out) {
  return NoObject(out);
}
HRESULT OleCreateStaticFromData(LPDATAOBJECT, REFIID, DWORD, LPFORMATETC, LPOLECLIENTSITE, LPSTORAGE, LPVOID* out) {
  return NoObject(out);
}
HRESULT OleCreateLinkToFile(LPCOLESTR, REFIID, DWORD, LPFORMATETC, LPOLECLIENTSITE, LPSTORAGE, LPVOID* out) {
  return NoObject(out);
}
// S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to see that the answer is no.
HRESULT OleQueryCreateFromData(LPDATAOBJECT) { return S_FALSE; }
HRESULT OleQueryLinkFromData(LPDATAOBJECT) { return S_FALSE; }
HRESULT OleLoad(LPSTORAGE, REFIID, LPOLECLIENTSITE, LPVOID* out) { return NoObject(out); }
// What follows only calls an object's own interfaces, so it works for objects of this process;
// objects of other programs never exist here.
HRESULT OleSave(LPPERSISTSTORAGE pPS, LPSTORAGE pStg, BOOL fSameAsLoad) {
  if (!pPS || !pStg) return E_INVALIDARG;
  CLSID clsid = GUID_NULL;
  // Each step runs only if the one before succeeded: the class is written, the object saves
  // itself, and only then is the storage committed. The first failure is returned. SaveCompleted
  // is not called here and stays with the caller.
  HRESULT hr = pPS->GetClassID(&clsid);
  if (SUCCEEDED(hr)) hr = WriteClassStg(pStg, clsid);
  if (SUCCEEDED(hr)) hr = pPS->Save(pStg, fSameAsLoad);
  if (SUCCEEDED(hr)) hr = pStg->Commit(0);
  return hr;
}
// An object of this process runs as soon as it exists.
HRESULT OleRun(LPUNKNOWN pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }
BOOL OleIsRunning(LPOLEOBJECT pObject) { return pObject ? TRUE : FALSE; }
HRESULT OleDraw(LPUNKNOWN pUnknown, DWORD dwAspect, HDC hdcDraw, LPCRECT lprcBounds) {
  if (!pUnknown || !lprcBounds) return E_INVALIDARG;
  IViewObject* pvo = nullptr;
  // A null pointer is treated like a failed query, so Draw is called only on a real interface.
  if (FAILED(pUnknown->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&pvo))) || !pvo) return E_NOINTERFACE;
  RECTL rcl = {lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
  // The index -1 asks for the whole object. No target device and no continue callback are passed.
  HRESULT hr = pvo->Draw(dwAspect, -1, nullptr, nullptr, nullptr, hdcDraw, &rcl, nullptr, nullptr, 0);
  // Gives back the reference that QueryInterface added; the caller's own reference is untouched.
  pvo->Release();
  return hr;
}
HRESULT OleSetContainedObject(LPUNKNOWN pUnknown, BOOL) { return pUnknown ? S_OK : E_INVALIDARG; }
HRESULT OleLockRunning(LPUNKNOWN pUnknown, BOOL, BOOL) { return pUnknown ? S_OK : E_INVALIDARG; }

}  // extern "C"
