// Streams over memory for the RTF reader and writer tests: a reader that hands out a fixed number
// of bytes per call (to cross refills anywhere) and a writer that collects what it is given.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "richtext/support/quor_test_util.h"

struct RtfSource {
  std::string bytes;
  size_t pos = 0;
  LONG chunk = 4094;      // most bytes handed out per call
  LONG failAfter = -1;    // calls that succeed before the callback fails with 5
  LONG calls = 0;
};

inline DWORD RtfSourceCallback(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* src = reinterpret_cast<RtfSource*>(cookie);
  if (src->failAfter >= 0 && src->calls++ >= src->failAfter) return 5;
  size_t n = std::min<size_t>({static_cast<size_t>(cb), static_cast<size_t>(src->chunk), src->bytes.size() - src->pos});
  std::memcpy(pb, src->bytes.data() + src->pos, n);
  src->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

struct RtfReadResult {
  LONG count;
  DWORD error;
};

inline RtfReadResult ReadRtfAt(CTxtEdit* ped, LONG cp, const std::string& rtf, LONG chunk = 4094, DWORD flags = SF_RTF,
                               IRtfReaderLinks* plinks = nullptr, LONG failAfter = -1) {
  RtfSource src;
  src.bytes = rtf;
  src.chunk = chunk;
  src.failAfter = failAfter;
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, RtfSourceCallback};
  CTxtRange rg(ped, cp, 0);
  LONG n = ReadRtf(&rg, &es, flags, plinks);
  return {n, es.dwError};
}

struct RtfSink {
  std::string bytes;
  LONG calls = 0;
  LONG failAfter = -1;
};

inline DWORD RtfSinkCallback(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* sink = reinterpret_cast<RtfSink*>(cookie);
  if (sink->failAfter >= 0 && sink->calls >= sink->failAfter) return 7;
  sink->calls++;
  sink->bytes.append(reinterpret_cast<const char*>(pb), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

struct RtfWriteResult {
  std::string bytes;
  LONG count;
  DWORD error;
};

inline RtfWriteResult WriteRtfRange(CTxtEdit* ped, LONG cpMin, LONG cpMost, DWORD flags = SF_RTF,
                                    IRtfObjectSource* pobjects = nullptr, LONG failAfter = -1) {
  RtfSink sink;
  sink.failAfter = failAfter;
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&sink), 0, RtfSinkCallback};
  CTxtRange rg(ped, cpMost, cpMost - cpMin);
  LONG n = WriteRtf(&rg, &es, flags, pobjects);
  return {sink.bytes, n, es.dwError};
}

// The text without the final paragraph mark.
inline std::u16string BodyOf(CTxtEdit* ped) {
  std::u16string s = TextOf(ped);
  LONG cch = ped->GetAdjustedLength();
  s.resize(static_cast<size_t>(cch));
  return s;
}

inline CCharFormat CharFormatAt(CTxtEdit* ped, LONG cp) {
  CTxtRange rg(ped, cp + 1, 1);
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  rg.GetCharFormat(&cf);
  return cf;
}

inline CParaFormat ParaFormatAt(CTxtEdit* ped, LONG cp) {
  CTxtRange rg(ped, cp, 0);
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  rg.GetParaFormat(&pf);
  return pf;
}
