// Shared pieces of the COM/OLE area (not part of the Win32 surface).
#pragma once
#include "win/com.h"

#include <atomic>
#include <vector>

namespace velm {

// IEnumFORMATETC over a copy of a list of formats.
class FormatEnumerator final : public IEnumFORMATETC {
 public:
  explicit FormatEnumerator(std::vector<FORMATETC> formats, size_t next = 0);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) override;

 private:
  ~FormatEnumerator() override = default;
  std::atomic<ULONG> refs_{1};
  std::vector<FORMATETC> formats_;
  size_t next_;
};

// A new movable block with a copy of the bytes of src; null when src is not a live block.
HGLOBAL CopyGlobal(HGLOBAL src);

}  // namespace velm
