// Small in-process embedded objects for the engine's object tests: an object that records the
// calls it gets and draws a solid rectangle, an in-memory storage, and a host object callback.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "richtext/public/quor_ole.h"
#include "win32.h"

namespace quortest {

// A storage in memory: streams over global memory by name, its class, and commit counts.
class MemStorage : public IStorage {
 public:
  // Success hands out a new reference. Any interface other than these two leaves *ppv null and
  // returns E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStorage)) {
      *ppv = static_cast<IStorage*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // The last Release destroys the storage, so it must live on the heap. The count is returned from
  // a local because refs is gone after the delete.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG c = --refs;
    if (!c) delete this;
    return c;
  }
  HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* name, DWORD, DWORD, DWORD, IStream** ppstm) override {
    std::u16string key(name);
    auto it = streams.find(key);
    if (it != streams.end()) it->second->Release();
    IStream* pstm = nullptr;
    // TRUE ties the global memory to the stream: the stream's final Release frees it, so nothing
    // here calls GlobalFree.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &pstm);
    if (FAILED(hr)) return hr;
    streams[key] = pstm;
    // Two references exist from here on: the one from creation belongs to the map, the added one
    // to the caller, who must Release it.
    pstm->AddRef();
    *ppstm = pstm;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void*, DWORD, DWORD, IStream** ppstm) override {
    auto it = streams.find(std::u16string(name));
    if (it == streams.end()) return STG_E_FILENOTFOUND;
    it->second->AddRef();
    *ppstm = it->second;
    // The map's own stream is handed out, not a clone, so all openers share one seek pointer.
    // Without this rewind, a reader that opens the stream after a write would start at its end and
    // read nothing.
    LARGE_INTEGER zero = {};
    (*ppstm)->Seek(zero, STREAM_SEEK_SET, nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR*, DWORD, DWORD, DWORD, IStorage**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override { return E_NOTIMPL; }
  // Commit only counts, since writes go straight into the stream the map holds and nothing is
  // pending.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    commits++;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID c) override {
    clsid = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pst, DWORD) override {
    // Zeroing leaves pwcsName null whatever flag was passed, so the caller has no name to free.
    std::memset(pst, 0, sizeof(*pst));
    pst->type = STGTY_STORAGE;
    pst->clsid = clsid;
    return S_OK;
  }
  // The bytes of a stream, or "<none>".
  std::string StreamBytes(const std::u16string& name) {
    auto it = streams.find(name);
    if (it == streams.end()) return "<none>";
    HGLOBAL h = nullptr;
    GetHGlobalFromStream(it->second, &h);
    STATSTG st = {};
    // The length comes from Stat because the global block can be larger than the data written to
    // it. STATFLAG_NONAME avoids a name that would need freeing. After TestObject::Save, the
    // stream "Contents" has cbSize 3 and the result is "box".
    it->second->Stat(&st, STATFLAG_NONAME);
    std::string s(static_cast<const char*>(GlobalLock(h)), static_cast<size_t>(st.cbSize.QuadPart));
    GlobalUnlock(h);
    return s;
  }

  ULONG refs = 1;
  int commits = 0;
  CLSID clsid = GUID_NULL;
  // Each entry owns one reference to its stream. Names are compared exactly, so lookups are
  // case-sensitive.
  std::map<std::u16string, IStream*> streams;

 private:
  // Private, so a storage on the stack does not compile and Release is the way to end it. A stream
  // that a caller still holds outlives the storage.
  ~MemStorage() {
    for (auto& kv : streams) kv.second->Release();
  }
};

// An embedded object of our own: records each call by name, draws a solid rectangle of its colour,
// saves a small stream, and gives text through its data.
class TestObject : public IOleObject, public IViewObject2, public IPersistStorage, public IDataObject {
 public:
  // OLE extents are in hundredths of a millimetre, so the default 1000 by 500 is a box of 10 by 5
  // mm.
  explicit TestObject(COLORREF color = RGB(220, 30, 30), SIZEL extent = {1000, 500}) : color(color), extent(extent) {}
  ~TestObject() {
    // The casts give the three pointers a common type for the loop. Each one still set holds a
    // reference taken in SetClientSite, Advise or SetAdvise.
    for (IUnknown* p : {static_cast<IUnknown*>(site), static_cast<IUnknown*>(sink), static_cast<IUnknown*>(viewSink)})
      if (p) p->Release();
  }
  TestObject(const TestObject&) = delete;
  TestObject& operator=(const TestObject&) = delete;

  // ---- IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown is answered through the IOleObject base each time, because COM compares objects by
    // that pointer and this class has four IUnknown bases. IDataObject depends on text at the
    // moment of the call, so a test must set text before the engine asks.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) *ppv = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2)) *ppv = static_cast<IViewObject2*>(this);
    else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStorage)) *ppv = static_cast<IPersistStorage*>(this);
    else if (IsEqualIID(riid, IID_IDataObject) && !text.empty()) *ppv = static_cast<IDataObject*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack

  // ---- IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* p) override {
    Log(p ? "SetClientSite" : "SetClientSite(null)");
    // The new site is AddRef'ed before the old one is released, so setting the same site again
    // cannot drop its last reference in between.
    if (p) p->AddRef();
    if (site) site->Release();
    site = p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** pp) override {
    *pp = site;
    if (site) site->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR) override {
    hostApp = app ? app : u"";
    Log("SetHostNames");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close(DWORD save) override {
    Log("Close " + std::to_string(save));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
    // The verb is logged by number, so the primary verb reads "DoVerb 0", and the entry is made
    // even when verbResult is a failure.
    Log("DoVerb " + std::to_string(verb));
    return verbResult;
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* p) override {
    *p = clsid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL* p) override {
    Log("SetExtent " + std::to_string(p->cx) + "x" + std::to_string(p->cy));
    // The request is logged either way, but with noExtent set the stored extent stays as it was. A
    // request for 2000 by 700 logs "SetExtent 2000x700".
    if (!noExtent) extent = *p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* p) override {
    if (noExtent) return E_FAIL;
    *p = extent;
    return S_OK;
  }
  // One sink is held at a time, so a second Advise replaces the first. The connection number is
  // fixed at 7, which lets a test look for "Unadvise 7" in calls.
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* p, DWORD* pc) override {
    Log("Advise");
    if (p) p->AddRef();
    if (sink) sink->Release();
    sink = p;
    *pc = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD c) override {
    Log("Unadvise " + std::to_string(c));
    if (sink) sink->Release();
    sink = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* p) override {
    *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(struct tagLOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdc, LPCRECTL prc, LPCRECTL,
                                 BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    draws++;
    // OLE passes a RECTL while FillRect takes a RECT, so the sides are copied over. Drawing shows
    // up in draws and lastDraw, not in calls.
    RECT rc = {prc->left, prc->top, prc->right, prc->bottom};
    lastDraw = rc;
    HBRUSH hbr = CreateSolidBrush(color);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, struct tagLOGPALETTE**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  // This sink is kept apart from the one set by Advise, with a reference of its own. Passing null
  // ends the connection, since IViewObject has no unadvise call.
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink* p) override {
    Log(p ? "SetAdvise" : "SetAdvise(null)");
    if (p) p->AddRef();
    if (viewSink) viewSink->Release();
    viewSink = p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL p) override {
    // noExtent makes this overload and the IOleObject one fail alike, so the object gives no size
    // by either route.
    if (noExtent) return E_FAIL;
    *p = extent;
    return S_OK;
  }

  // ---- IPersistStorage
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* p) override {
    *p = clsid;
    return S_OK;
  }
  // S_OK means changed here and S_FALSE would mean unchanged, so the object presents itself as
  // needing a save.
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE InitNew(IStorage*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Load(IStorage*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Save(IStorage* pstg, BOOL) override {
    Log("Save");
    IStream* pstm = nullptr;
    if (FAILED(pstg->CreateStream(u"Contents", STGM_READWRITE | STGM_CREATE, 0, 0, &pstm))) return E_FAIL;
    // Three bytes are written, without a terminating zero. The Release below gives up only this
    // method's reference; a MemStorage keeps its own, so the bytes can be read back later.
    pstm->Write("box", 3, nullptr);
    pstm->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage*) override {
    Log("SaveCompleted");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override { return S_OK; }

  // ---- IDataObject (only while it has text)
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pfe, STGMEDIUM* pm) override {
    if (pfe->cfFormat != CF_TEXT) return DV_E_FORMATETC;
    // CF_TEXT ends with a zero byte, hence the size plus one: "abc" takes 4 bytes, the last one
    // supplied by c_str.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    pm->tymed = TYMED_HGLOBAL;
    pm->hGlobal = h;
    // A null pUnkForRelease hands the memory to the receiver, whose ReleaseStgMedium frees it.
    // That is why each call allocates a fresh block.
    pm->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pfe) override { return pfe->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  void Log(std::string s) { calls.push_back(std::move(s)); }
  // The whole entry must match: after DoVerb with verb 0, Called("DoVerb") is false and
  // Called("DoVerb 0") is true.
  bool Called(const std::string& s) const {
    for (auto& c : calls)
      if (c == s) return true;
    return false;
  }

  COLORREF color;
  SIZEL extent;
  bool noExtent = false;
  std::string text;  // CF_TEXT through IDataObject when not empty
  HRESULT verbResult = S_OK;
  CLSID clsid = {0x5A1B2C3D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starts at 1 for the test itself. Since Release does not delete, a test can read refs
  // afterwards to see whether the references taken were given back.
  ULONG refs = 1;
  int draws = 0;
  RECT lastDraw = {};
  std::u16string hostApp;
  IOleClientSite* site = nullptr;
  IAdviseSink* sink = nullptr;
  IAdviseSink* viewSink = nullptr;
  std::vector<std::string> calls;
};

// The host's object callback: new storages in memory, a switch to refuse insertions, and what
// it was told.
class TestCallback : public IQuorOleCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQuorOleCallback)) {
      *ppv = static_cast<IQuorOleCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // The caller receives the storage with its initial reference and must Release it. The callback
  // keeps no pointer, only the number handed out.
  HRESULT GetNewStorage(IStorage** ppstg) override {
    storages++;
    *ppstg = new MemStorage;
    return S_OK;
  }
  HRESULT GetInPlaceContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, OLEINPLACEFRAMEINFO*) override { return E_NOTIMPL; }
  HRESULT ShowContainerUI(BOOL f) override {
    showUI.push_back(f);
    return S_OK;
  }
  HRESULT QueryInsertObject(CLSID*, IStorage*, LONG cp) override {
    // Recorded before the answer is given, so refused insertions appear in queriedCp as well.
    queriedCp.push_back(cp);
    return insertAnswer;
  }
  HRESULT DeleteObject(IOleObject* p) override {
    deleted.push_back(p);
    return S_OK;
  }
  HRESULT QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL f) override {
    help.push_back(f);
    return S_OK;
  }
  HRESULT GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT GetDragDropEffect(BOOL, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

  ULONG refs = 1;
  int storages = 0;
  HRESULT insertAnswer = S_OK;
  std::vector<LONG> queriedCp;
  // Bare pointers without a reference, good for comparing with objects the test still owns.
  std::vector<IOleObject*> deleted;
  std::vector<BOOL> showUI;
  std::vector<BOOL> help;
};

// A description of the object for IQuorOle::InsertObject at cp (-1: the selection).
inline REOBJECT Describe(TestObject* pobj, IOleClientSite* psite, IStorage* pstg, LONG cp, DWORD flags = 0,
                         SIZEL sizel = {0, 0}) {
  REOBJECT r = {};
  r.cbStruct = sizeof(REOBJECT);
  r.cp = cp;
  pobj->GetUserClassID(&r.clsid);
  // The three interface pointers are borrowed: no reference is added, so the caller must keep them
  // alive while the description is in use.
  r.poleobj = pobj;
  r.pstg = pstg;
  r.polesite = psite;
  r.sizel = sizel;
  r.dvaspect = DVASPECT_CONTENT;
  r.dwFlags = flags;
  return r;
}

}  // namespace quortest
