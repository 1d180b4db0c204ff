// Small system utilities shared by the engine: global-memory text helpers, the scratch buffer,
// the reference-counting base of embedded objects, wheel lines, bit counts and ASCII classes.
#pragma once
#include "richtext/base/task_alloc.h"
#include "richtext/base/system_calls.h"

HGLOBAL DuplicateGlobal(HGLOBAL hglobal);
HGLOBAL GlobalTextToWide(HGLOBAL hglobalNarrow);
HGLOBAL GlobalTextToNarrow(HGLOBAL hglobalWide);

// Lines per wheel notch, read once; 3 when the system reports none.
LONG WheelScrollLines();
// Source of the system's value; tests and the host layer can replace it. Returns 0 when unknown.
void SetWheelScrollLinesSource(UINT (*pfn)());

LONG CountCommonBits(const DWORD* pdw1, const DWORD* pdw2, LONG cdw);

// ASCII character classes of the C locale (bit values below); code 127 counts as punctuation.
enum {
  fCT_UPPER = 0x01,
  fCT_LOWER = 0x02,
  fCT_DIGIT = 0x04,
  fCT_SPACE = 0x08,
  fCT_PUNCT = 0x10,
  fCT_CONTROL = 0x20,
  fCT_BLANK = 0x40,
  fCT_HEX = 0x80,
};
extern const BYTE g_rgbAsciiClasses[128];

// A zero-filled buffer of at least cb bytes: 512 inline bytes while they suffice.
class ScratchHolder {
 public:
  ScratchHolder() = default;
  ~ScratchHolder() { QuorFree(_pvHeap); }
  ScratchHolder(const ScratchHolder&) = delete;
  ScratchHolder& operator=(const ScratchHolder&) = delete;
  friend void* ScratchBuffer(size_t cb, ScratchHolder* pholder);

 private:
  alignas(8) BYTE _rgbInline[512] = {};
  void* _pvHeap = nullptr;
};
void* ScratchBuffer(size_t cb, ScratchHolder* pholder);

// Reference-counting base of embedded objects; frees itself from the task allocator.
class CSafeRefCount {
 public:
  CSafeRefCount() = default;
  virtual ~CSafeRefCount() = default;
  ULONG SafeAddRef() { return ++_cRef; }
  ULONG SafeRelease();
  void SetDeleteOnRelease(BOOL f) { _fDelete = f; }
  ULONG GetRefCount() const { return _cRef; }

  static void* operator new(size_t cb) noexcept { return QuorAlloc(cb); }
  static void operator delete(void* pv) noexcept { QuorFree(pv); }

 private:
  ULONG _cRef = 1;
  BOOL _fDelete = TRUE;
};
