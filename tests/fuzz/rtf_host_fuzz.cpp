// RTF through a host: any bytes stream in as RTF (EM_STREAMIN) to a rich engine driven by the test
// host, or arrive on the clipboard as "Rich Text Format" and are pasted (WM_PASTE), with or without
// an existing formatted text, in any chunk size; then everything is copied (the data object renders
// text and RTF), pasted into a second engine, and undone. None of it may fault.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "richtext/engine/library.h"
#include "richtext/support/test_host.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  LONG chunk;
};

DWORD CALLBACK ReadChunk(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* src = reinterpret_cast<Source*>(cookie);
  size_t n = std::min({static_cast<size_t>(cb), static_cast<size_t>(src->chunk), src->size - src->pos});
  std::memcpy(pb, src->data + src->pos, n);
  src->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

void PutRtfOnClipboard(const uint8_t* data, size_t size) {
  if (!OpenClipboard(nullptr)) std::abort();
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (h) {
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (size) std::memcpy(p, data, size);
    GlobalUnlock(h);
    SetClipboardData(QuorLib().cfRTF, h);
  }
  CloseClipboard();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!QuorProcessAttach(QuorModuleHandle())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t opts = data[0];
  static const LONG kChunks[] = {4094, 1, 2, 3, 7, 64, 511, 4093};
  Source src = {data + 2, size - 2, 0, kChunks[data[1] & 7]};

  QuorTestHost host;
  host.propertyBits = TXTBIT_RICHTEXT | TXTBIT_WORDWRAP | ((opts & 0x1) ? 0 : TXTBIT_MULTILINE);
  host.maxLength = 1 << 20;
  if (!host.Create() || host.Activate() != S_OK) std::abort();
  host.Send(EM_SETUNDOLIMIT, 20);
  if (opts & 0x2) {
    host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"ab\u4E2D\u6587 cd\ref"));
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_BOLD | CFM_UNDERLINE;
    cf.dwEffects = CFE_BOLD;
    host.Send(EM_SETSEL, 2, 6);
    host.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    host.Send(EM_SETSEL, 3 + (opts >> 5) % 4, 5 + (opts >> 5) % 4);
  }
  if (opts & 0x4) {
    PutRtfOnClipboard(src.data, src.size);
    host.Send(WM_PASTE);
  } else {
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, ReadChunk};
    host.Send(EM_STREAMIN, (opts & 0x8) ? SF_RTF | SFF_SELECTION : SF_RTF, reinterpret_cast<LPARAM>(&es));
  }
  host.Send(EM_SETSEL, 0, -1);
  host.Send((opts & 0x10) ? WM_CUT : WM_COPY);

  QuorTestHost other;
  if (!other.Create() || other.Activate() != S_OK) std::abort();
  other.Send(WM_PASTE);
  other.Send(EM_UNDO);
  host.Send(EM_UNDO);
  other.Destroy();
  host.Destroy();
  OleSetClipboard(nullptr);
  return 0;
}
