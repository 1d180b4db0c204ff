// Data transfer helpers: storage media, a FORMATETC enumerator, duplicating clipboard data.
#include "win/com.h"
#include "win/com_internal.h"
#include "win/kernel.h"

#include <cstring>

namespace velm {

FormatEnumerator::FormatEnumerator(std::vector<FORMATETC> formats, size_t next)
    : formats_(std::move(formats)), next_(next) {
  // Target devices are not copied: nothing here renders for a device.
  for (auto& f : formats_) f.ptd = nullptr;
}

HRESULT STDMETHODCALLTYPE FormatEnumerator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumFORMATETC) {
    *ppv = static_cast<IEnumFORMATETC*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FormatEnumerator::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE FormatEnumerator::Release() {
  ULONG left = --refs_;
  if (!left) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE FormatEnumerator::Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) {
  if (!rgelt) return E_POINTER;
  if (celt != 1 && !fetched) return E_INVALIDARG;
  ULONG n = 0;
  while (n < celt && next_ < formats_.size()) rgelt[n++] = formats_[next_++];
  if (fetched) *fetched = n;
  return n == celt ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FormatEnumerator::Skip(ULONG celt) {
  size_t left = formats_.size() - next_;
  if (celt > left) {
    next_ = formats_.size();
    return S_FALSE;
  }
  next_ += celt;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FormatEnumerator::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FormatEnumerator::Clone(IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = new FormatEnumerator(formats_, next_);
  return S_OK;
}

HGLOBAL CopyGlobal(HGLOBAL src) {
  if (!src) return nullptr;
  SIZE_T size = GlobalSize(src);
  if (GlobalFlags(src) == GMEM_INVALID_HANDLE) return nullptr;
  HGLOBAL dst = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!dst) return nullptr;
  void* from = GlobalLock(src);
  void* to = GlobalLock(dst);
  if (!from || !to) {
    if (from) GlobalUnlock(src);
    if (to) GlobalUnlock(dst);
    GlobalFree(dst);
    return nullptr;
  }
  if (size) std::memcpy(to, from, size);
  GlobalUnlock(src);
  GlobalUnlock(dst);
  return dst;
}

}  // namespace velm

extern "C" {

void ReleaseStgMedium(LPSTGMEDIUM m) {
  if (!m) return;
  IUnknown* owner = m->pUnkForRelease;
  switch (m->tymed) {
    case TYMED_HGLOBAL:
      if (!owner && m->hGlobal) GlobalFree(m->hGlobal);
      break;
    case TYMED_FILE:
      if (m->lpszFileName) {
        // The file itself is the owner's to delete; only the name's memory is freed here.
        CoTaskMemFree(m->lpszFileName);
      }
      break;
    case TYMED_ISTREAM:
      if (m->pstm) m->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (m->pstg) m->pstg->Release();
      break;
    case TYMED_MFPICT:
      // A metafile picture can only be an empty global block here (no metafiles exist).
      if (!owner && m->hMetaFilePict) GlobalFree(reinterpret_cast<HGLOBAL>(m->hMetaFilePict));
      break;
    default:
      break;
  }
  if (owner) owner->Release();
  std::memset(static_cast<void*>(m), 0, sizeof *m);
}

HANDLE OleDuplicateData(HANDLE hSrc, CLIPFORMAT cfFormat, UINT) {
  // Metafile formats (3 = picture, 14 = enhanced) and bitmaps (2) hold GDI objects that do not exist here.
  if (!hSrc || cfFormat == 2 || cfFormat == 3 || cfFormat == 14) return nullptr;
  return velm::CopyGlobal(hSrc);
}

HRESULT SHCreateStdEnumFmtEtc(UINT cfmt, const FORMATETC* afmt, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (cfmt && !afmt) return E_INVALIDARG;
  *out = new velm::FormatEnumerator(std::vector<FORMATETC>(afmt, afmt + cfmt));
  return S_OK;
}

}  // extern "C"
