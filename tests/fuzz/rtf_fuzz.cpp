// RTF reading: any bytes stream in as RTF to a rich engine (into an empty text or the middle of a
// formatted one, in any chunk size, multi-line, single-line or CRLF mode, with or without the host's
// object callback) without a fault; what was read is written back as RTF, and that output reads
// again without an error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "richtext/engine/text_edit.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "richtext/store/text_range.h"
#include "richtext/store/word_break.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  LONG chunk;
};

DWORD ReadChunk(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* src = reinterpret_cast<Source*>(cookie);
  size_t n = std::min({static_cast<size_t>(cb), static_cast<size_t>(src->chunk), src->size - src->pos});
  std::memcpy(pb, src->data + src->pos, n);
  src->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD Collect(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(pb), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

// A host with an object callback whose static objects cannot be made: the picture is checked and
// its bitmap made, then dropped.
class Links : public IRtfReaderLinks {
 public:
  BOOL HasOleCallback() override { return TRUE; }
  HRESULT GetNewStorage(IStorage** ppstg) override {
    *ppstg = nullptr;
    return S_OK;
  }
  HRESULT InsertStaticObject(CTxtRange*, IStorage*, const CRtfPictureInfo&, RtfPresentation*) override {
    return E_FAIL;
  }
  DWORD GetEventMask() override { return ENM_OBJECTPOSITIONS; }
  void NotifyObjectPositions(LONG, const LONG*) override {}
};

CTxtEdit* NewEngine(BOOL fMultiLine, BOOL fCRLF) {
  auto* ped = new CTxtEdit;
  if (!ped->InitWithoutHost(TRUE, fMultiLine)) std::abort();
  if (fCRLF) ped->_state |= TES_10MODE;
  ped->_cchTextMost = 1 << 20;
  return ped;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (CreateFormatCaches() != S_OK || !BuildWordBreakTables()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t opts = data[0];
  static const LONG kChunks[] = {4094, 1, 2, 3, 7, 64, 511, 4093};
  Source src = {data + 2, size - 2, 0, kChunks[data[1] & 7]};
  BOOL fMultiLine = (opts & 0x3) != 1;
  BOOL fCRLF = (opts & 0x3) == 2;
  BOOL fInsideText = (opts & 0x4) != 0;
  BOOL fLinks = (opts & 0x8) != 0;
  DWORD dwFlags = (opts & 0x10) ? SF_RTF | SFF_SELECTION : SF_RTF;

  CTxtEdit* ped = NewEngine(fMultiLine, fCRLF);
  Links links;
  std::string written;
  {
    CCallContext cc(ped);
    LONG cp = 0;
    if (fInsideText) {
      static const char16_t kText[] = u"ab\u4E2D\r\u6587 cd";
      CTxtRange rg(ped, 0, 0);
      rg.ReplaceRange(8, kText, nullptr, FALSE);
      CTxtRange rgBold(ped, 5, 3);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof(cf);
      cf.dwMask = CFM_BOLD;
      cf.dwEffects = CFE_BOLD;
      rgBold.SetCharFormat(&cf, 0, nullptr);
      cp = 2 + (opts >> 5) % 5;
    }
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, ReadChunk};
    CTxtRange rg(ped, cp, 0);
    ReadRtf(&rg, &es, dwFlags, fLinks ? &links : nullptr);

    EDITSTREAM esOut = {reinterpret_cast<DWORD_PTR>(&written), 0, Collect};
    LONG cch = ped->GetAdjustedLength();
    CTxtRange rgAll(ped, cch, cch);
    WriteRtf(&rgAll, &esOut, (opts & 0x20) ? SF_RTFNOOBJS : SF_RTF);
    if (esOut.dwError && esOut.dwError != static_cast<DWORD>(-1)) std::abort();  // only a name may fail
    if (esOut.dwError) written.clear();
  }
  delete ped;

  if (!written.empty()) {
    CTxtEdit* pedBack = NewEngine(TRUE, FALSE);
    pedBack->_cchTextMost = 1 << 30;
    {
      CCallContext cc(pedBack);
      Source again = {reinterpret_cast<const uint8_t*>(written.data()), written.size(), 0, 4094};
      EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&again), 0, ReadChunk};
      CTxtRange rg(pedBack, 0, 0);
      ReadRtf(&rg, &es, SF_RTF);
      if (es.dwError) std::abort();  // the writer's output always reads back
    }
    delete pedBack;
  }
  return 0;
}
