/*
 * Holds independent helpers for the engine: copying and converting global-memory text, the wheel
 * setting, bit counting, ASCII classes, scratch memory and reference counts. The global-memory
 * functions leave the source handle with the caller and return a new handle the caller must free,
 * or null. Wheel lines come through a replaceable function pointer and stay cached in a global
 * until the source is set again. Scratch requests are served from the holder's inline bytes or,
 * when larger, from a heap block the holder owns.
 */
#include "richtext/base/utilities.h"

#include <cstring>

// ---- global memory

HGLOBAL DuplicateGlobal(HGLOBAL hglobal) {
  if (!hglobal) return nullptr;
  // GlobalFlags mixes the current lock count into its result; only the allocation flags may go on
  // to GlobalAlloc.
  UINT flags = GlobalFlags(hglobal) & ~GMEM_LOCKCOUNT;
  SIZE_T cb = GlobalSize(hglobal);
  HGLOBAL hNew = GlobalAlloc(flags, cb);
  if (!hNew) return nullptr;
  void* pvSrc = GlobalLock(hglobal);
  void* pvDst = GlobalLock(hNew);
  // Either lock can fail alone, so only the one that was taken is undone before the new block is
  // freed.
  if (!pvSrc || !pvDst) {
    if (pvSrc) GlobalUnlock(hglobal);
    if (pvDst) GlobalUnlock(hNew);
    GlobalFree(hNew);
    return nullptr;
  }
  std::memcpy(pvDst, pvSrc, cb);
  GlobalUnlock(hglobal);
  GlobalUnlock(hNew);
  return hNew;
}

HGLOBAL GlobalTextToWide(HGLOBAL hglobalNarrow) {
  if (!hglobalNarrow) return nullptr;
  const char* psz = static_cast<const char*>(GlobalLock(hglobalNarrow));
  if (!psz) return nullptr;
  // The block's size bounds the search for the terminator, since the text may fill the block
  // without one.
  SIZE_T cbMax = GlobalSize(hglobalNarrow);
  int cb = 0;
  while (static_cast<SIZE_T>(cb) < cbMax && psz[cb]) cb++;
  // With an explicit length the count leaves out the terminator, hence the + 1 below. Empty text
  // skips the call, which rejects a zero length, and yields a block holding just a terminator.
  int cwch = cb ? MultiByteToWideChar(CP_ACP, 0, psz, cb, nullptr, 0) : 0;
  HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (cwch + 1) * sizeof(WCHAR));
  WCHAR* pwsz = hNew ? static_cast<WCHAR*>(GlobalLock(hNew)) : nullptr;
  if (!pwsz) {
    if (hNew) GlobalFree(hNew);
    GlobalUnlock(hglobalNarrow);
    return nullptr;
  }
  if (cwch) MultiByteToWideChar(CP_ACP, 0, psz, cb, pwsz, cwch);
  pwsz[cwch] = 0;
  GlobalUnlock(hNew);
  GlobalUnlock(hglobalNarrow);
  return hNew;
}

HGLOBAL GlobalTextToNarrow(HGLOBAL hglobalWide) {
  if (!hglobalWide) return nullptr;
  const WCHAR* pwsz = static_cast<const WCHAR*>(GlobalLock(hglobalWide));
  if (!pwsz) return nullptr;
  // Whole units only: a block of 7 bytes is searched as 3.
  SIZE_T cchMax = GlobalSize(hglobalWide) / sizeof(WCHAR);
  int cwch = 0;
  while (static_cast<SIZE_T>(cwch) < cchMax && pwsz[cwch]) cwch++;
  int cb = cwch ? WideCharToMultiByte(CP_ACP, 0, pwsz, cwch, nullptr, 0, nullptr, nullptr) : 0;
  HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cb + 1);
  char* psz = hNew ? static_cast<char*>(GlobalLock(hNew)) : nullptr;
  if (!psz) {
    if (hNew) GlobalFree(hNew);
    GlobalUnlock(hglobalWide);
    return nullptr;
  }
  if (cb) WideCharToMultiByte(CP_ACP, 0, pwsz, cwch, psz, cb, nullptr, nullptr);
  psz[cb] = 0;
  GlobalUnlock(hNew);
  GlobalUnlock(hglobalWide);
  return hNew;
}

// ---- wheel lines

namespace {
UINT NoWheelSetting() { return 0; }
UINT (*g_pfnWheelSource)() = NoWheelSetting;
// Negative means not read yet.
LONG g_cWheelLines = -1;
}  // namespace

void SetWheelScrollLinesSource(UINT (*pfn)()) {
  g_pfnWheelSource = pfn ? pfn : NoWheelSetting;
  g_cWheelLines = -1;
}

LONG WheelScrollLines() {
  if (g_cWheelLines < 0) {
    UINT c = g_pfnWheelSource();
    g_cWheelLines = c ? static_cast<LONG>(c) : 3;
  }
  return g_cWheelLines;
}

// ---- bits

LONG CountCommonBits(const DWORD* pdw1, const DWORD* pdw2, LONG cdw) {
  static const BYTE kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  LONG c = 0;
  // Each word is consumed four bits at a time until nothing is left: 0xF0 & 0x3C is 0x30, whose
  // nibbles add 0 and then 2.
  for (LONG i = 0; i < cdw; i++)
    for (DWORD w = pdw1[i] & pdw2[i]; w; w >>= 4) c += kNibbleBits[w & 15];
  return c;
}

// ---- ASCII classes

namespace {
// Classes overlap: 'A' gives upper and hex (0x81), tab gives space and control (0x28), a blank
// gives space and blank (0x48).
constexpr BYTE AsciiClass(int c) {
  BYTE b = 0;
  if (c >= 'A' && c <= 'Z') b |= fCT_UPPER;
  if (c >= 'a' && c <= 'z') b |= fCT_LOWER;
  if (c >= '0' && c <= '9') b |= fCT_DIGIT;
  if ((c >= 9 && c <= 13) || c == ' ') b |= fCT_SPACE;
  if ((c > 32 && c < 127 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) ||
      c == 127)
    b |= fCT_PUNCT;
  if (c < 32) b |= fCT_CONTROL;
  if (c == ' ') b |= fCT_BLANK;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) b |= fCT_HEX;
  return b;
}
}  // namespace

// Indexes must stay below 128, so wider characters need a range check first.
const BYTE g_rgbAsciiClasses[128] = {
#define R(n) AsciiClass(n)
    R(0),   R(1),   R(2),   R(3),   R(4),   R(5),   R(6),   R(7),   R(8),   R(9),   R(10),  R(11),  R(12),
    R(13),  R(14),  R(15),  R(16),  R(17),  R(18),  R(19),  R(20),  R(21),  R(22),  R(23),  R(24),  R(25),
    R(26),  R(27),  R(28),  R(29),  R(30),  R(31),  R(32),  R(33),  R(34),  R(35),  R(36),  R(37),  R(38),
    R(39),  R(40),  R(41),  R(42),  R(43),  R(44),  R(45),  R(46),  R(47),  R(48),  R(49),  R(50),  R(51),
    R(52),  R(53),  R(54),  R(55),  R(56),  R(57),  R(58),  R(59),  R(60),  R(61),  R(62),  R(63),  R(64),
    R(65),  R(66),  R(67),  R(68),  R(69),  R(70),  R(71),  R(72),  R(73),  R(74),  R(75),  R(76),  R(77),
    R(78),  R(79),  R(80),  R(81),  R(82),  R(83),  R(84),  R(85),  R(86),  R(87),  R(88),  R(89),  R(90),
    R(91),  R(92),  R(93),  R(94),  R(95),  R(96),  R(97),  R(98),  R(99),  R(100), R(101), R(102), R(103),
    R(104), R(105), R(106), R(107), R(108), R(109), R(110), R(111), R(112), R(113), R(114), R(115), R(116),
    R(117), R(118), R(119), R(120), R(121), R(122), R(123), R(124), R(125), R(126), R(127),
#undef R
};

// ---- scratch buffer

void* ScratchBuffer(size_t cb, ScratchHolder* pholder) {
  // Small requests share the same bytes, so each one wipes what an earlier one returned.
  if (cb <= sizeof(pholder->_rgbInline)) {
    std::memset(pholder->_rgbInline, 0, sizeof(pholder->_rgbInline));
    return pholder->_rgbInline;
  }
  void* pv = QuorAlloc(cb);
  if (!pv) return nullptr;  // the holder keeps its inline storage
  // Freed only once the new block exists; pointers from an earlier large request die here.
  QuorFree(pholder->_pvHeap);
  pholder->_pvHeap = pv;
  return pv;
}

// ---- embedded-object base

ULONG CSafeRefCount::SafeRelease() {
  // The count is kept in a local because the object may be gone by the return. With deletion on
  // release turned off, reaching zero leaves the object to its owner.
  ULONG c = --_cRef;
  if (!c && _fDelete) delete this;
  return c;
}
