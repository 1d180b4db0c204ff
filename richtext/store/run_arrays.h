// Growable arrays of fixed-size elements and positions inside arrays of runs.
#pragma once
#include "richtext/base/task_alloc.h"
#include "win/types.h"

// Common head of every run element: the characters the run covers.
struct CTxtRun {
  LONG _cch;
};

class CArrayBase {
 public:
  explicit CArrayBase(LONG cbElem) : _cbElem(cbElem) {}
  ~CArrayBase() { Clear(); }
  CArrayBase(const CArrayBase&) = delete;
  CArrayBase& operator=(const CArrayBase&) = delete;

  LONG Count() const { return _cel; }
  LONG AllocCount() const { return _celMax; }
  LONG ElementSize() const { return _cbElem; }
  void* ElementAt(LONG i) const { return _cel ? _prgel + static_cast<size_t>(i) * _cbElem : nullptr; }

  void* Add(LONG n);
  void* InsertAt(LONG index, LONG n);
  BOOL ReplaceElements(LONG index, LONG cRemove, const CArrayBase& src);
  void Remove(LONG index, LONG n);  // n < 0: to the end
  void Clear();                     // frees the storage
  // Room for at least cel elements (arrays that grow to many thousands reserve ahead instead of
  // growing by 8); FALSE when memory failed.
  BOOL Reserve(LONG cel);
  // Drops the elements from index on and keeps the storage.
  void Truncate(LONG index) {
    if (index >= 0 && index < _cel) _cel = index;
  }

  // Overlap-safe move in the widest units both addresses allow.
  static void MoveBytes(const void* src, size_t cb, void* dst);

 private:
  BOOL Grow(LONG n);
  void ShrinkIfSlack();

  BYTE* _prgel = nullptr;
  LONG _cel = 0;
  LONG _celMax = 0;
  LONG _cbElem;
};

template <class T>
class CArray : public CArrayBase {
 public:
  CArray() : CArrayBase(sizeof(T)) {}
  T* Elem(LONG i) const { return static_cast<T*>(ElementAt(i)); }
  T& operator[](LONG i) const { return *Elem(i); }
  T* Add(LONG n) { return static_cast<T*>(CArrayBase::Add(n)); }
  T* InsertAt(LONG index, LONG n) { return static_cast<T*>(CArrayBase::InsertAt(index, n)); }
};

// A position in a run array: a run and an offset in it. Without runs, a plain offset.
class CRunPosition {
 public:
  explicit CRunPosition(CArrayBase* prgRun = nullptr) : _prgRun(prgRun) {}

  void SetRunArray(CArrayBase* prgRun) { _prgRun = prgRun; _iRun = 0; _ich = 0; }
  CArrayBase* RunArray() const { return _prgRun; }
  BOOL IsValid() const { return _prgRun && _prgRun->Count() > 0; }
  LONG RunIndex() const { return _iRun; }
  LONG Offset() const { return _ich; }
  void SetRunIndex(LONG iRun, LONG ich) { _iRun = iRun; _ich = ich; }

  CTxtRun* RunAt(LONG i) const { return static_cast<CTxtRun*>(_prgRun->ElementAt(i)); }
  CTxtRun* CurrentRun() const { return IsValid() ? RunAt(_iRun) : nullptr; }

  LONG AdvanceBy(LONG cch);
  LONG Position() const;
  LONG NextRun();
  LONG PrevRun();
  LONG SnapBackward();
  LONG SnapForward();
  void BindToPosition(LONG cp);  // restart from the first run
  // Runs that cover cchTotal characters: walks from the nearer end (appending is the common case).
  void BindToPosition(LONG cp, LONG cchTotal);
  LONG CharsToRunBoundaries(LONG cchText, LONG* pcRun, LONG cchMax) const;
  void RunBounds(LONG cch, LONG cp, LONG* pcpStart, LONG* pcpEnd) const;

 protected:
  CArrayBase* _prgRun;
  LONG _iRun = 0;
  LONG _ich = 0;
};
