// Text-core benchmark: a 5 MB Chinese text typed in 4 KB pieces, then 100,000 random
// single-character edits with undo recording on. Prints time and peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// ru_maxrss is in KiB on Linux and is a high-water mark that never falls, so two readings show how
// far the peak rose between them, not what is held now.
long PeakKiB() {
  rusage ru = {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Common ideographs with Chinese punctuation and a paragraph break now and then.
std::u16string ChineseText(size_t cch) {
  std::u16string s;
  s.reserve(cch);
  // The fixed seed makes the same text on every run, so timings can be compared.
  std::mt19937 rng(7);
  size_t sinceBreak = 0;
  while (s.size() < cch) {
    size_t n = s.size();
    // The 1 in 64 draw starts only once more than 300 characters have passed since the last break,
    // so paragraphs average roughly 360.
    if (sinceBreak > 300 && rng() % 64 == 0) {
      s.push_back(u'\r');
      sinceBreak = 0;
    } else if (n % 23 == 22) {
      // The comma is tested first and wins where both rules match, as at n = 1402 (1402 % 23 = 22,
      // 1402 % 61 = 60).
      s.push_back(u'，');
    } else if (n % 61 == 60) {
      s.push_back(u'。');
    } else {
      s.push_back(static_cast<char16_t>(0x4E00 + rng() % 0x51A6));
    }
    sinceBreak++;
  }
  return s;
}

}  // namespace

int main() {
  if (!QuorProcessAttach(QuorModuleHandle())) return 1;
  const size_t kTextBytes = 5u * 1024 * 1024;
  const size_t kPieceBytes = 4096;
  const int kEdits = 100000;
  std::u16string text = ChineseText(kTextBytes / sizeof(char16_t));
  // Read after the text is built, so the source text is already in the baseline that is subtracted
  // at the end.
  long kibBefore = PeakKiB();

  auto* ped = new CTxtEdit;
  if (!ped || !ped->InitWithoutHost(TRUE)) return 1;
  ped->_cchTextMost = 1 << 30;
  auto* sel = new CTxtRange(ped, 0, 0);
  sel->_dwFlags |= RF_SELECTION;

  auto t0 = std::chrono::steady_clock::now();
  const size_t cchPiece = kPieceBytes / sizeof(char16_t);
  // 2,621,440 characters in pieces of 2,048 make 1,280 insertions, each with its own call context
  // and undo builder, which end with the loop body, the builder first.
  for (size_t i = 0; i < text.size(); i += cchPiece) {
    CCallContext cc(ped);
    CGenUndoBuilder ub(ped, UB_AUTOCOMMIT);
    LONG cch = static_cast<LONG>(std::min(cchPiece, text.size() - i));
    sel->InsertText(cch, text.data() + i, TRUE, &ub);
  }
  auto t1 = std::chrono::steady_clock::now();

  std::mt19937 rng(12345);
  LONG bold = -1;
  {
    CCharFormat cf = *ped->GetCharFormat(-1);
    cf.cbSize = sizeof(CHARFORMAT2W);
    cf.dwEffects |= CFE_BOLD;
    // The hash is computed again after the size and bold bit change, because the copied one
    // belongs to the default format.
    cf.bHash = HashCharFormat(&cf);
    GetCharFormatCache()->CacheFormat(&cf, &bold);
  }
  for (int i = 0; i < kEdits; i++) {
    CCallContext cc(ped);
    CGenUndoBuilder ub(ped, UB_AUTOCOMMIT);
    LONG cchText = ped->GetAdjustedLength();
    // cp is at most cchText - 1, so the cp + 1 used below stays within cchText. The modulus cannot
    // reach zero: 100,000 edits remove at most one character each from over 2.6 million.
    LONG cp = static_cast<LONG>(rng() % static_cast<unsigned>(cchText));
    char16_t ch = static_cast<char16_t>(0x4E00 + rng() % 0x51A6);
    switch (rng() % 4) {
      case 0:  // insert
        sel->Set(cp, 0);
        sel->InsertText(1, &ch, TRUE, &ub);
        break;
      case 1:  // delete
        sel->Set(cp + 1, 1);
        sel->ReplaceRange(0, nullptr, &ub, TRUE);
        break;
      case 2:  // overtype
        sel->Set(cp + 1, 1);
        sel->ReplaceRange(1, &ch, &ub, TRUE);
        break;
      default:  // insert with a format of its own now and then
        sel->Set(cp, 0);
        // About 390 edits get bold: 1,563 values of i are multiples of 64, and a quarter of the
        // draws land here.
        if (i % 64 == 0) sel->SetInsertionFormat(bold);
        sel->InsertText(1, &ch, TRUE, &ub);
        break;
    }
  }
  auto t2 = std::chrono::steady_clock::now();
  LONG cchFinal = ped->GetTextLength();
  LONG cBlocks = ped->GetStory()->Blocks()->Count();
  LONG cUndo = static_cast<CUndoStack*>(ped->GetUndoMgr())->EntryCount();
  long kibPeak = PeakKiB();

  std::printf("text: %zu characters (%zu bytes) in %zu pieces\n", text.size(), kTextBytes,
              (text.size() + cchPiece - 1) / cchPiece);
  std::printf("insert pieces:        %.3f s\n", Seconds(t0, t1));
  std::printf("100000 random edits:  %.3f s\n", Seconds(t1, t2));
  std::printf("total:                %.3f s (target under 1 s)\n", Seconds(t0, t2));
  std::printf("final text %d characters in %d blocks, %d undo entries\n", cchFinal, cBlocks, cUndo);
  std::printf("peak memory:          %.1f MB (%.1f MB over the source text; target under 40 MB)\n",
              kibPeak / 1024.0, (kibPeak - kibBefore) / 1024.0);

  // The format and the range go before the engine object the range was built on, and the library
  // is detached last.
  GetCharFormatCache()->ReleaseFormat(bold);
  delete sel;
  delete ped;
  QuorProcessDetach();
  return 0;
}
