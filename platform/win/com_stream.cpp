// IStream over a global memory block (CreateStreamOnHGlobal). Clones share the block and keep their
// own seek position; the block is freed with the last reference when the creator asked for that.
#include "win/com.h"
#include "win/kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The block and the stream's logical size (the block's size always equals it).
struct SharedBlock {
  // Guards the block handle, its bytes and the pos_ of every stream sharing it. It is not
  // recursive, so code holding it must not call a stream method that takes it again.
  std::mutex mu;
  HGLOBAL block = nullptr;
  bool delete_on_release = false;
  ~SharedBlock() {
    if (delete_on_release && block) GlobalFree(block);
  }
  // Takes no lock itself; callers hold mu, as they do for Resize.
  ULONGLONG Size() { return block ? GlobalSize(block) : 0; }
  bool Resize(ULONGLONG size) {
    // 2147483647 bytes is the largest size accepted; one more is refused before the cast to SIZE_T
    // could narrow it.
    if (size > 0x7FFFFFFFull) return false;
    // Growth is zero-filled, so a write past the end leaves no stale bytes in the gap.
    HGLOBAL fresh = GlobalReAlloc(block, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
    // The old handle is replaced only on success, so a failed resize leaves the stream with its
    // former block and contents.
    if (!fresh) return false;
    block = fresh;
    return true;
  }
};

class HGlobalStream final : public IStream {
 public:
  explicit HGlobalStream(std::shared_ptr<SharedBlock> shared) : shared_(std::move(shared)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(shared_->mu);
    ULONGLONG size = shared_->Size();
    // Seek or a shrink can leave pos_ past the end, and testing that first keeps size - pos_ from
    // wrapping. With size 10 and pos_ 8, a request for 5 gives 2; at pos_ 12 it gives 0, still
    // with S_OK.
    ULONG n = pos_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - pos_));
    if (n) {
      auto* data = static_cast<uint8_t*>(GlobalLock(shared_->block));
      if (!data) return E_OUTOFMEMORY;
      std::memcpy(pv, data + pos_, n);
      GlobalUnlock(shared_->block);
      pos_ += n;
    }
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    // An empty write returns before the growth step, so it never extends the block, even with pos_
    // past the end.
    if (!cb) return S_OK;
    std::lock_guard<std::mutex> lock(shared_->mu);
    ULONGLONG end = pos_ + cb;
    // Resizing comes before GlobalLock because it may move the memory. With size 10, pos_ 12 and
    // cb 4, the block grows to 16 and bytes 10 and 11 read as zero.
    if (end > shared_->Size() && !shared_->Resize(end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<uint8_t*>(GlobalLock(shared_->block));
    if (!data) return E_OUTOFMEMORY;
    std::memcpy(data + pos_, pv, cb);
    GlobalUnlock(shared_->block);
    pos_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newpos) override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(shared_->Size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // base is never negative, so adding a negative move cannot overflow. From the end of 10 bytes,
    // -3 lands on 7 and -11 is refused, leaving pos_ as it was.
    if ((move.QuadPart < 0 && base + move.QuadPart < 0)) return STG_E_INVALIDFUNCTION;
    // Compared by subtraction, since the sum itself could overflow. A target past the end is
    // accepted and grows nothing until a write.
    if (move.QuadPart > 0 && base > INT64_MAX - move.QuadPart) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newpos) newpos->QuadPart = pos_;
    return S_OK;
  }

  // Leaves pos_ alone, so after a shrink it may lie past the end.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    if (size.QuadPart == shared_->Size()) return S_OK;
    return shared_->Resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* dst, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (!dst) return STG_E_INVALIDPOINTER;
    ULONGLONG read_total = 0, written_total = 0;
    uint8_t buf[8192];
    HRESULT hr = S_OK;
    // Copies from the current position, advancing it. Read drops the lock before dst->Write runs,
    // so dst may be a clone on the same block. A cb of 10000 goes as 8192 and then 1808.
    while (read_total < cb.QuadPart) {
      ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(sizeof buf, cb.QuadPart - read_total));
      ULONG got = 0;
      hr = Read(buf, want, &got);
      // Zero bytes read means the end of the stream; hr is still a success then, so a short copy
      // returns S_OK.
      if (FAILED(hr) || !got) break;
      read_total += got;
      ULONG put = 0;
      hr = dst->Write(buf, got, &put);
      // Added before the failure test so that a partly completed write is still counted.
      written_total += put;
      if (FAILED(hr)) break;
    }
    if (pcbRead) pcbRead->QuadPart = read_total;
    if (pcbWritten) pcbWritten->QuadPart = written_total;
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    // Clearing the struct leaves the name pointer null, whatever the ignored flag asks for, so the
    // caller has no name to free.
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    std::lock_guard<std::mutex> lock(shared_->mu);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = shared_->Size();
    st->grfMode = STGM_READWRITE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    auto* clone = new HGlobalStream(shared_);
    {
      // Only the starting position is copied; afterwards each stream moves its own.
      std::lock_guard<std::mutex> lock(shared_->mu);
      clone->pos_ = pos_;
    }
    *out = clone;
    return S_OK;
  }

  // The handle is lent, not given: a later resize may replace it, and the last Release may free
  // it.
  HGLOBAL block() {
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->block;
  }

 private:
  // Private, so that a stream can end only through Release.
  ~HGlobalStream() override = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<SharedBlock> shared_;
  ULONGLONG pos_ = 0;
};

}  // namespace

extern "C" {

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto shared = std::make_shared<SharedBlock>();
  if (hGlobal) {
    // Rejected before delete_on_release is set, so a failed call never frees the caller's handle.
    if (GlobalFlags(hGlobal) == GMEM_INVALID_HANDLE) return E_INVALIDARG;
    shared->block = hGlobal;
  } else {
    shared->block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!shared->block) return E_OUTOFMEMORY;
  }
  // A block made here is the stream's to free unless the caller wants to keep it.
  shared->delete_on_release = fDeleteOnRelease != FALSE;
  *ppstm = new HGlobalStream(std::move(shared));
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  // Gives null both for a null pointer and for another IStream implementation, so either is
  // answered with E_INVALIDARG.
  auto* ours = dynamic_cast<HGlobalStream*>(pstm);
  if (!ours) return E_INVALIDARG;
  *phglobal = ours->block();
  return S_OK;
}

}  // extern "C"
