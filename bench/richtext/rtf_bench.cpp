// RTF benchmark: a document of formatted Chinese text (a GBK font and a UTF-8 one, runs of bold,
// colour, size and underline, paragraphs with indents and alignment) written as about 5 MB of RTF
// and read back into a fresh engine. Prints MB/s for each direction (best of a few rounds).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "richtext/engine/text_edit.h"
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"
#include "richtext/store/text_range.h"
#include "richtext/store/word_break.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Builds exactly cch UTF-16 units, since each pass appends one. The test for a paragraph break
// comes first, so a break can take a place where a comma or full stop would fall. The generator is
// drawn for the break test only once sinceBreak exceeds 200, so changing that limit shifts all the
// later random choices.
std::u16string ChineseText(size_t cch, std::mt19937& rng) {
  std::u16string s;
  s.reserve(cch);
  size_t sinceBreak = 0;
  while (s.size() < cch) {
    size_t n = s.size();
    if (sinceBreak > 200 && rng() % 64 == 0) {
      s.push_back(u'\r');
      sinceBreak = 0;
    } else if (n % 23 == 22) {
      s.push_back(u'，');
    } else if (n % 61 == 60) {
      s.push_back(u'。');
    } else {
      // The remainder runs from 0 to 0x51A5, so the characters lie between U+4E00 and U+9FA5.
      s.push_back(static_cast<char16_t>(0x4E00 + rng() % 0x51A6));
    }
    sinceBreak++;
  }
  return s;
}

// Returns null when the engine cannot be initialised; otherwise the caller owns the engine and
// deletes it.
CTxtEdit* NewEngine() {
  auto* ped = new CTxtEdit;
  if (!ped->InitWithoutHost(TRUE)) return nullptr;
  // The limit has to exceed the 655,360 characters of the benchmark document, both when it is
  // built and when it is read back.
  ped->_cchTextMost = 1 << 30;
  return ped;
}

// Formats in two passes, characters first and then paragraphs. Character runs are 20 to 199
// characters long and ignore paragraph boundaries, so a paragraph may hold several runs and a run
// may cross a break.
void FormatDocument(CTxtEdit* ped, LONG cch, std::mt19937& rng) {
  for (LONG cp = 0; cp < cch;) {
    LONG n = 20 + static_cast<LONG>(rng() % 180);
    // Clipping to cch lets the last run be shorter than 20 characters and makes the loop end
    // exactly at cch.
    LONG cpEnd = std::min(cch, cp + n);
    CTxtRange rg(ped, cpEnd, cpEnd - cp);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE;
    BOOL fGbk = rng() % 4 != 0;
    // The counts include the terminating zero: 6 + 1 for SimSun, 15 + 1 for Microsoft YaHei. A new
    // name needs a new count.
    std::memcpy(cf.szFaceName, fGbk ? u"SimSun" : u"Microsoft YaHei", sizeof(WCHAR) * (fGbk ? 7 : 16));
    cf.bCharSet = fGbk ? 134 : 1;
    cf.dwEffects = (rng() % 3 == 0 ? CFE_BOLD : 0) | (rng() % 7 == 0 ? CFE_UNDERLINE : 0) |
                   (rng() % 2 ? CFE_AUTOCOLOR : 0);
    cf.crTextColor = static_cast<COLORREF>(rng() % 8) * 0x202020;
    // Heights are in twips, 20 to a point: 200 to 400 in steps of 40, that is 10 to 20 points.
    cf.yHeight = 200 + 40 * static_cast<LONG>(rng() % 6);
    rg.SetCharFormat(&cf, 0, nullptr);
    cp = cpEnd;
  }
  for (LONG cp = 0; cp < cch;) {
    CTxtRange rg(ped, cp, 0);
    LONG cpMin, cpMost;
    rg.ParagraphBounds(&cpMin, &cpMost);
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_SPACEAFTER;
    pf.dxStartIndent = 360 * static_cast<LONG>(rng() % 3);
    pf.dxOffset = 420;
    pf.wAlignment = static_cast<WORD>(1 + rng() % 4);
    pf.dySpaceAfter = 120;
    rg.SetParaFormat(nullptr, &pf);
    // Moving on by at least one character keeps the loop from standing still if the bounds do not
    // reach past cp.
    cp = std::max(cpMost, cp + 1);
  }
}

DWORD CollectCallback(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(pb), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

struct Source {
  const std::string* bytes;
  size_t pos;
};

// Hands out the next piece of the string and advances pos. Once everything is read n is 0, and the
// zero count tells the reader that the stream has ended.
DWORD ReadCallback(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* src = reinterpret_cast<Source*>(cookie);
  size_t n = std::min(static_cast<size_t>(cb), src->bytes->size() - src->pos);
  std::memcpy(pb, src->bytes->data() + src->pos, n);
  src->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

std::string Write(CTxtEdit* ped, LONG cch) {
  std::string out;
  // Room for 6 MiB up front keeps string growth out of the timed write as long as the RTF fits.
  out.reserve(6u << 20);
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&out), 0, CollectCallback};
  CCallContext cc(ped);
  CTxtRange rg(ped, cch, cch);
  WriteRtf(&rg, &es, SF_RTF);
  return out;
}

}  // namespace

int main() {
  if (CreateFormatCaches() != S_OK || !BuildWordBreakTables()) return 1;
  // The fixed seed gives the same document on each run. The text and the formatting draw from this
  // one generator in turn, so their order matters too.
  std::mt19937 rng(11);
  const LONG cch = 640 * 1024;
  std::u16string text = ChineseText(static_cast<size_t>(cch), rng);
  CTxtEdit* ped = NewEngine();
  if (!ped) return 1;
  {
    CCallContext cc(ped);
    CRchTxtPtr rtp(ped, 0);
    rtp.ReplaceRange(0, cch, text.data(), nullptr, -1);
    FormatDocument(ped, cch, rng);
  }

  std::string rtf;
  double bestWrite = 1e9;
  for (int round = 0; round < 3; round++) {
    auto t0 = std::chrono::steady_clock::now();
    rtf = Write(ped, cch);
    bestWrite = std::min(bestWrite, Seconds(t0, std::chrono::steady_clock::now()));
  }
  double mb = static_cast<double>(rtf.size()) / (1024.0 * 1024.0);

  double bestRead = 1e9;
  LONG cchRead = 0;
  for (int round = 0; round < 3; round++) {
    CTxtEdit* pedBack = NewEngine();
    if (!pedBack) return 1;
    Source src = {&rtf, 0};
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, ReadCallback};
    // The clock starts after the engine is created, so only the call context, the range and the
    // reading are timed.
    auto t0 = std::chrono::steady_clock::now();
    {
      CCallContext cc(pedBack);
      CTxtRange rg(pedBack, 0, 0);
      cchRead = ReadRtf(&rg, &es, SF_RTF);
    }
    bestRead = std::min(bestRead, Seconds(t0, std::chrono::steady_clock::now()));
    // The read must give back the full character count; the text and formatting themselves are not
    // compared.
    if (es.dwError || cchRead != cch) {
      std::printf("read back failed: error %u, %d of %d characters\n", es.dwError, cchRead, cch);
      return 1;
    }
    delete pedBack;
  }
  std::printf("RTF document: %d characters of formatted Chinese text, %.2f MB of RTF\n", cch, mb);
  std::printf("write: %.1f ms, %.1f MB/s (target >= 50)\n", bestWrite * 1000, mb / bestWrite);
  std::printf("read:  %.1f ms, %.1f MB/s (target >= 30)\n", bestRead * 1000, mb / bestRead);
  delete ped;
  FreeWordBreakTables();
  DestroyFormatCaches();
  return 0;
}
