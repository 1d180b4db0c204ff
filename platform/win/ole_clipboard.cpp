// The OLE clipboard over the window area's clipboard. A data object put there is rendered at once
// into every global-memory format it offers: text goes to the desktop, other formats (such as
// "Rich Text Format") stay in the process. Reading gives a data object over what the clipboard holds.
#include "win/com.h"
#include "win/com_internal.h"
#include "win/kernel.h"
#include "win/user.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct OleClipboard {
  std::recursive_mutex mu;  // the data object's own calls may come back here
  IDataObject* current = nullptr;  // the object last set, with our reference
  // What we rendered, to tell whether the clipboard still holds it: the handle kept for in-process
  // formats, the text for text.
  std::map<UINT, HANDLE> handles;
  std::u16string text;
  bool has_text = false;
};

OleClipboard& OC() {
  static auto* c = new OleClipboard;
  return *c;
}

std::u16string ReadText() {
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  if (!h) return std::u16string();
  const auto* p = static_cast<const char16_t*>(GlobalLock(h));
  size_t n = 0, max = GlobalSize(h) / 2;
  while (p && n < max && p[n]) ++n;
  std::u16string s(p ? p : u"", n);
  GlobalUnlock(h);
  return s;
}

// Whether the clipboard still holds what was rendered from the current object. Clipboard open.
bool StillOurs(OleClipboard& c) {
  if (!c.current) return false;
  for (auto& [format, handle] : c.handles)
    if (GetClipboardData(format) != handle) return false;
  if (c.has_text && ReadText() != c.text) return false;
  return true;
}

bool OpenWithRetry() {
  // Another thread may hold the clipboard for a moment.
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(2);
  }
  return false;
}

// A data object over the clipboard's contents at the time of each call.
class ClipboardDataObject final : public IDataObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m) return E_INVALIDARG;
    HRESULT hr = QueryGetData(f);
    if (hr != S_OK) return hr;
    if (!OpenWithRetry()) return CLIPBRD_E_CANT_OPEN;
    HGLOBAL copy = velm::CopyGlobal(GetClipboardData(f->cfFormat));
    CloseClipboard();
    if (!copy) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = copy;
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    if (!f) return E_INVALIDARG;
    if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return IsClipboardFormatAvailable(f->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (dir != DATADIR_GET) return E_NOTIMPL;
    // The window area lists no formats, so the known range is asked: standard and registered ones.
    std::vector<FORMATETC> formats;
    auto add = [&](UINT cf) {
      if (IsClipboardFormatAvailable(cf))
        formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(cf), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    };
    add(CF_UNICODETEXT);
    for (UINT cf = 1; cf < 0x20; ++cf)
      if (cf != CF_UNICODETEXT) add(cf);
    for (UINT cf = 0xC000; cf < 0xC400; ++cf) add(cf);
    *out = new velm::FormatEnumerator(std::move(formats));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~ClipboardDataObject() override = default;
  std::atomic<ULONG> refs_{1};
};

void ForgetCurrent(OleClipboard& c) {
  if (c.current) c.current->Release();
  c.current = nullptr;
  c.handles.clear();
  c.text.clear();
  c.has_text = false;
}

}  // namespace

extern "C" {

HRESULT OleSetClipboard(LPDATAOBJECT data) {
  OleClipboard& c = OC();
  std::lock_guard<std::recursive_mutex> lock(c.mu);
  if (!OpenWithRetry()) return CLIPBRD_E_CANT_OPEN;
  bool ours = StillOurs(c);
  ForgetCurrent(c);
  if (!data) {
    // Clearing empties the clipboard only when it holds our data.
    if (ours) EmptyClipboard();
    CloseClipboard();
    return S_OK;
  }
  if (!EmptyClipboard()) {
    CloseClipboard();
    return CLIPBRD_E_CANT_EMPTY;
  }
  IEnumFORMATETC* e = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &e)) || !e) {
    CloseClipboard();
    return CLIPBRD_E_CANT_SET;
  }
  data->AddRef();
  c.current = data;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) {
    if (!(f.tymed & TYMED_HGLOBAL) || f.dwAspect != DVASPECT_CONTENT) continue;
    FORMATETC ask = f;
    ask.tymed = TYMED_HGLOBAL;
    STGMEDIUM m = {};
    if (FAILED(data->GetData(&ask, &m))) continue;
    if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
      HGLOBAL copy = velm::CopyGlobal(m.hGlobal);
      HANDLE kept = copy ? SetClipboardData(f.cfFormat, copy) : nullptr;
      if (kept && f.cfFormat != CF_UNICODETEXT && f.cfFormat != CF_TEXT) c.handles[f.cfFormat] = kept;
    }
    ReleaseStgMedium(&m);
  }
  e->Release();
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    c.text = ReadText();
    c.has_text = true;
  }
  CloseClipboard();
  return S_OK;
}

HRESULT OleGetClipboard(LPDATAOBJECT* out) {
  if (!out) return E_INVALIDARG;
  *out = new ClipboardDataObject();
  return S_OK;
}

HRESULT OleFlushClipboard() {
  OleClipboard& c = OC();
  std::lock_guard<std::recursive_mutex> lock(c.mu);
  // Everything was rendered when it was set; the data stays, the object is let go.
  ForgetCurrent(c);
  return S_OK;
}

HRESULT OleIsCurrentClipboard(LPDATAOBJECT data) {
  OleClipboard& c = OC();
  std::lock_guard<std::recursive_mutex> lock(c.mu);
  if (!data || data != c.current) return S_FALSE;
  if (!OpenWithRetry()) return S_FALSE;
  bool ours = StillOurs(c);
  CloseClipboard();
  return ours ? S_OK : S_FALSE;
}

}  // extern "C"
