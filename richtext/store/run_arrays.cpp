/*
 * Stores elements of one fixed byte size in a single reallocated block and walks character
 * positions through arrays whose elements start with a character count. Insertions can move the
 * block through Grow, and Remove can through ShrinkIfSlack, so pointers to elements may be stale
 * afterwards. CRunPosition keeps a run index and an offset and is not told when the array changes:
 * after runs are inserted, removed or resized it must be bound again. On a boundary, walking
 * leaves it at offset 0 of the later run, while SnapBackward puts it at the earlier run's end.
 */
#include "richtext/store/run_arrays.h"

#include <cstdint>
#include <cstring>

void CArrayBase::MoveBytes(const void* src, size_t cb, void* dst) {
  if (!cb || src == dst) return;
  auto s = reinterpret_cast<uintptr_t>(src);
  auto d = reinterpret_cast<uintptr_t>(dst);
  // Widest unit that divides both addresses and the size: with aligned addresses, 12 bytes move as
  // three 4-byte units, 6 bytes as three 2-byte units, and 5 bytes go to memmove.
  size_t unit = ((s | d | cb) & 3) == 0 ? 4 : ((s | d | cb) & 1) == 0 ? 2 : 1;
  size_t n = cb / unit;
  if (unit == 4) {
    auto* ps = static_cast<const uint32_t*>(src);
    auto* pd = static_cast<uint32_t*>(dst);
    // A higher destination is filled from the last unit down; otherwise an overlapping move would
    // overwrite source units before reading them.
    if (d > s) { for (size_t i = n; i-- > 0;) pd[i] = ps[i]; } else { for (size_t i = 0; i < n; i++) pd[i] = ps[i]; }
  } else if (unit == 2) {
    auto* ps = static_cast<const uint16_t*>(src);
    auto* pd = static_cast<uint16_t*>(dst);
    if (d > s) { for (size_t i = n; i-- > 0;) pd[i] = ps[i]; } else { for (size_t i = 0; i < n; i++) pd[i] = ps[i]; }
  } else {
    std::memmove(dst, src, cb);
  }
}

BOOL CArrayBase::Grow(LONG n) {
  if (_cel + n <= _celMax) return TRUE;
  // (n & ~7) + 8 is above n for every n >= 0, so one step is enough: with 8 of 8 used, n = 10
  // gives 8 + 8 + 8 = 24.
  LONG celMax = _celMax + (n & ~7) + 8;
  void* pv = QuorRealloc(_prgel, static_cast<size_t>(celMax) * _cbElem);
  if (!pv) return FALSE;
  _prgel = static_cast<BYTE*>(pv);
  _celMax = celMax;
  return TRUE;
}

BOOL CArrayBase::Reserve(LONG cel) {
  if (cel <= _celMax) return TRUE;
  void* pv = QuorRealloc(_prgel, static_cast<size_t>(cel) * _cbElem);
  if (!pv) return FALSE;
  _prgel = static_cast<BYTE*>(pv);
  _celMax = cel;
  return TRUE;
}

void* CArrayBase::Add(LONG n) {
  if (n <= 0 || !Grow(n)) return nullptr;
  BYTE* p = _prgel + static_cast<size_t>(_cel) * _cbElem;
  std::memset(p, 0, static_cast<size_t>(n) * _cbElem);
  _cel += n;
  return p;
}

// Only the append path returns zeroed elements; a gap opened in the middle still holds old bytes,
// so the caller must fill all of it.
void* CArrayBase::InsertAt(LONG index, LONG n) {
  if (index >= _cel) return Add(n);
  if (n <= 0 || !Grow(n)) return nullptr;
  BYTE* p = _prgel + static_cast<size_t>(index) * _cbElem;
  MoveBytes(p, static_cast<size_t>(_cel - index) * _cbElem, p + static_cast<size_t>(n) * _cbElem);
  _cel += n;
  return p;
}

void CArrayBase::ShrinkIfSlack() {
  // Shrinks only when more than 8 elements are spare, and keeps some room: 3 of 24 in use goes
  // down to 8, 8 of 24 to 16.
  if (_cel < _celMax - 8) {
    LONG celMax = (_cel & ~7) + 8;
    void* pv = QuorRealloc(_prgel, static_cast<size_t>(celMax) * _cbElem);
    if (pv) {  // a failed shrink keeps the larger block
      _prgel = static_cast<BYTE*>(pv);
      _celMax = celMax;
    }
  }
}

void CArrayBase::Remove(LONG index, LONG n) {
  if (n < 0 || index + n > _cel) n = _cel - index;
  if (n <= 0) return;
  BYTE* p = _prgel + static_cast<size_t>(index) * _cbElem;
  MoveBytes(p + static_cast<size_t>(n) * _cbElem, static_cast<size_t>(_cel - index - n) * _cbElem, p);
  _cel -= n;
  ShrinkIfSlack();
}

// src must have the same element size, as both sides are indexed with _cbElem. Replacing 3
// elements with 5 overwrites 3 in place and inserts 2 after them; replacing 5 with 3 removes the
// last 2.
BOOL CArrayBase::ReplaceElements(LONG index, LONG cRemove, const CArrayBase& src) {
  if (cRemove < 0) cRemove = _cel - index;
  LONG cSrc = src.Count();
  LONG cOver = cRemove < cSrc ? cRemove : cSrc;
  if (cOver > 0)
    MoveBytes(src.ElementAt(0), static_cast<size_t>(cOver) * _cbElem, _prgel + static_cast<size_t>(index) * _cbElem);
  if (cSrc > cOver) {
    void* p = InsertAt(index + cOver, cSrc - cOver);
    if (!p) return 0;
    MoveBytes(static_cast<BYTE*>(src.ElementAt(0)) + static_cast<size_t>(cOver) * _cbElem,
              static_cast<size_t>(cSrc - cOver) * _cbElem, p);
  } else if (cRemove > cOver) {
    Remove(index + cOver, cRemove - cOver);
  }
  return 1;
}

void CArrayBase::Clear() {
  QuorFree(_prgel);
  _prgel = nullptr;
  _cel = _celMax = 0;
}

// ---- CRunPosition

LONG CRunPosition::AdvanceBy(LONG cch) {
  if (!cch) return 0;
  if (!IsValid()) {
    LONG ich = _ich + cch;
    if (ich < 0) ich = 0;
    LONG moved = ich - _ich;
    _ich = ich;
    return moved;
  }
  LONG cel = _prgRun->Count();
  if (cch > 0) {
    LONG left = cch;
    for (;;) {
      LONG room = RunAt(_iRun)->_cch - _ich;
      // Strictly less: a move that ends at a run's end goes on to offset 0 of the next run. With
      // runs of 5 and 3, moving 5 from the start gives run 1, offset 0.
      if (left < room) { _ich += left; left = 0; break; }
      if (_iRun + 1 >= cel) {  // the last run: stop at its end
        _ich += room;
        left -= room;
        break;
      }
      left -= room;
      _iRun++;
      _ich = 0;
      if (!left) break;
    }
    return cch - left;
  }
  LONG left = -cch;
  while (left > _ich) {
    if (_iRun == 0) {
      LONG moved = _ich;
      _ich = 0;
      // -cch - left is the distance already walked. With runs of 4 and 3, moving -10 from run 1,
      // offset 2 returns -6.
      return -(-cch - left + moved);
    }
    left -= _ich;
    _iRun--;
    _ich = RunAt(_iRun)->_cch;
  }
  _ich -= left;
  // Backward moves that land on a boundary end at offset 0 of the later run.
  if (_ich == RunAt(_iRun)->_cch && _iRun + 1 < cel) { _iRun++; _ich = 0; }
  return cch;
}

LONG CRunPosition::Position() const {
  LONG cp = _ich;
  if (IsValid())
    for (LONG i = 0; i < _iRun; i++) cp += RunAt(i)->_cch;
  return cp;
}

LONG CRunPosition::NextRun() {
  if (IsValid() && _iRun + 1 < _prgRun->Count()) {
    _iRun++;
    _ich = 0;
    return 1;
  }
  return 0;
}

LONG CRunPosition::PrevRun() {
  if (IsValid() && _iRun > 0) {
    _iRun--;
    _ich = 0;
    return 1;
  }
  return 0;
}

LONG CRunPosition::SnapBackward() {
  if (IsValid() && _ich == 0 && _iRun > 0) {
    _iRun--;
    _ich = RunAt(_iRun)->_cch;
    return _ich;
  }
  return 0;
}

LONG CRunPosition::SnapForward() {
  if (!IsValid()) return 0;
  LONG cch = RunAt(_iRun)->_cch;
  if (_ich == cch && _iRun + 1 < _prgRun->Count()) {
    _iRun++;
    _ich = 0;
  }
  return cch;
}

void CRunPosition::BindToPosition(LONG cp) {
  _iRun = 0;
  _ich = 0;
  AdvanceBy(cp > 0 ? cp : 0);
}

void CRunPosition::BindToPosition(LONG cp, LONG cchTotal) {
  if (!IsValid() || cp <= cchTotal / 2) {
    BindToPosition(cp);
    return;
  }
  if (cp > cchTotal) cp = cchTotal;
  // The last run that starts at or before cp holds it; at a boundary a walk from the start stops
  // at the first run that starts there, empty ones included.
  LONG i = _prgRun->Count() - 1;
  LONG cpStart = cchTotal - RunAt(i)->_cch;
  while (i > 0 && cpStart > cp) cpStart -= RunAt(--i)->_cch;
  if (cpStart > cp || cpStart < 0 || (i == 0 && cpStart != 0)) {
    BindToPosition(cp);  // the runs do not cover cchTotal: count from the start
    return;
  }
  if (cpStart == cp)
    while (i > 0 && RunAt(i - 1)->_cch == 0) i--;
  _iRun = i;
  _ich = cp - cpStart;
}

// A partly covered run counts as one crossing: in runs of 5, 3 and 4, asking for 2 from offset 2
// gives 3 + 3 = 6 characters. cchMax is only tested before a run is added, so the result can
// exceed it.
LONG CRunPosition::CharsToRunBoundaries(LONG cchText, LONG* pcRun, LONG cchMax) const {
  LONG cRun = *pcRun;
  if (!cRun) return 0;
  if (!IsValid()) {
    LONG cch = cRun < 0 ? -_ich : cchText - _ich;
    *pcRun = cch ? (cRun < 0 ? -1 : 1) : 0;
    return cch;
  }
  LONG cel = _prgRun->Count();
  LONG cch = 0;
  LONG crossed = 0;
  if (cRun < 0) {
    LONG want = -cRun;
    LONG i = _iRun;
    if (_ich) { cch = _ich; crossed = 1; }
    while (crossed < want && cch < cchMax && i > 0) {
      i--;
      cch += RunAt(i)->_cch;
      crossed++;
    }
    *pcRun = -crossed;
    return -cch;
  }
  LONG i = _iRun;
  LONG rest = RunAt(i)->_cch - _ich;
  if (rest) { cch = rest; crossed = 1; }
  while (crossed < cRun && cch < cchMax && i + 1 < cel) {
    i++;
    cch += RunAt(i)->_cch;
    crossed++;
  }
  *pcRun = crossed;
  return cch;
}

void CRunPosition::RunBounds(LONG cch, LONG cp, LONG* pcpStart, LONG* pcpEnd) const {
  if (!IsValid()) {
    if (pcpStart) *pcpStart = 0;
    return;  // the end keeps the caller's default
  }
  CRunPosition rp(*this);
  // The end is read before AdvanceBy moves the copy; the start is that of the run holding cp -
  // cch.
  if (pcpEnd) *pcpEnd = cp - rp._ich + rp.RunAt(rp._iRun)->_cch;
  if (pcpStart) {
    LONG moved = rp.AdvanceBy(-cch);
    *pcpStart = cp + moved - rp._ich;
  }
}
