// Character and paragraph format records, their operations, and the process-wide format caches.
#pragma once
#include <mutex>

#include "richtext/store/run_arrays.h"
#include "richtext/public/rich_records.h"

// A character format: the full published record followed by engine fields.
struct CCharFormat : CHARFORMAT2W {
  BYTE bHash;
  BYTE fLocked;      // text of this format refuses edits
  BYTE fNarrowFace;  // the face name is narrowed character by character
  BYTE bPad;
};

struct CParaFormat : PARAFORMAT2 {};

// Accepts any of the short or full records by size.
inline BOOL IsCharFormatSize(UINT cb) { return cb == sizeof(CHARFORMATW) || cb == sizeof(CHARFORMAT2W); }
inline BOOL IsParaFormatSize(UINT cb) { return cb == sizeof(PARAFORMAT) || cb == sizeof(PARAFORMAT2); }

// Font data a default character format is built from.
struct QuorFontData {
  LONG lfHeight;
  LONG lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfPitchAndFamily;
  const WCHAR* faceName;
  LONG logPixelsY;
};

HRESULT InitCharFormatFromFont(CCharFormat* pcf, const QuorFontData* pfont);
// A published record carries no engine flags; an engine record's flags are copied.
HRESULT ApplyCharFormatRecord(CCharFormat* pcf, const CHARFORMAT2W* pSrc, BOOL fInOurHost);
HRESULT ApplyCharFormatRecord(CCharFormat* pcf, const CCharFormat* pSrc, BOOL fInOurHost);
void CopyCharFormatOut(CHARFORMAT2W* pDst, const CCharFormat* pcf);
void CopyCharFormatOut(CCharFormat* pDst, const CCharFormat* pcf);
BOOL CompareCharFormats(const CCharFormat* pR, const CCharFormat* pC);
void DiffCharFormats(CCharFormat* pAcc, const CCharFormat* pNext);
BYTE HashCharFormat(const CCharFormat* pcf);
BOOL CharFormatToAnsi(CHARFORMAT2A* pA, const CCharFormat* pcf);
BOOL CharFormatFromAnsi(CCharFormat* pcf, const CHARFORMAT2A* pA);
BYTE AcceptedCharSet(BYTE bCharSet);

HRESULT InitParaFormat(CParaFormat* ppf);
HRESULT ApplyParaFormatRecord(CParaFormat* ppf, const PARAFORMAT2* pSrc);
void CopyParaFormatOut(PARAFORMAT2* pDst, const CParaFormat* ppf);
BOOL CompareParaFormats(const PARAFORMAT2* pR, const CParaFormat* pC);
void DiffParaFormats(CParaFormat* pAcc, const CParaFormat* pNext);
HRESULT AddTabStop(CParaFormat* ppf, LONG tbPos, LONG tbAlign, LONG tbLeader);
HRESULT DeleteTabStop(CParaFormat* ppf, LONG tbPos);
HRESULT GetTabStop(const CParaFormat* ppf, LONG iTab, LONG* ptbPos, LONG* ptbAlign, LONG* ptbLeader);

// The cache interface shared by both caches (operations in this order).
class IFormatCache {
 public:
  virtual HRESULT AddRefFormat(LONG iFormat) = 0;
  virtual HRESULT ReleaseFormat(LONG iFormat) = 0;
  virtual HRESULT CacheFormat(const void* pFormat, LONG* piFormat) = 0;
  virtual HRESULT GetFormat(LONG iFormat, const void** ppFormat) = 0;

 protected:
  ~IFormatCache() = default;
};
class ITextFormatCache : public IFormatCache {
 protected:
  ~ITextFormatCache() = default;
};
class ICharFormatCache : public ITextFormatCache {
 protected:
  ~ICharFormatCache() = default;
};
class IParaFormatCache : public ITextFormatCache {
 protected:
  ~IParaFormatCache() = default;
};

// Slots of fixed size that never move once handed out (chunks of 8 slots). A live slot's first
// word is its reference count; a free slot's first word links the free list (index | bit 31).
class CFixArrayBase {
 public:
  explicit CFixArrayBase(LONG cbSlot) : _cbSlot(cbSlot) {}
  ~CFixArrayBase();
  LONG SlotCount() const { return _cSlot; }
  BYTE* Slot(LONG i) const { return _prgChunks[i >> 3] + static_cast<size_t>(i & 7) * _cbSlot; }
  DWORD& RefWord(LONG i) const { return *reinterpret_cast<DWORD*>(Slot(i)); }
  BOOL IsLive(LONG i) const {
    if (i < 0 || i >= _cSlot) return FALSE;
    DWORD w = RefWord(i);
    return w != 0 && !(w & 0x80000000u);
  }
  LONG AllocSlot();  // -1 when memory failed
  void FreeSlot(LONG i);
  DWORD FreeHead() const { return _dwFreeHead; }

 protected:
  LONG _cbSlot;
  BYTE** _prgChunks = nullptr;
  LONG _cSlot = 0;
  DWORD _dwFreeHead = 0;
};

template <class T>
class CFixArray : public CFixArrayBase {
 public:
  CFixArray() : CFixArrayBase(sizeof(T)) {}
  T* Elem(LONG i) const { return reinterpret_cast<T*>(Slot(i)); }
};

class CCharFormatArray : public ICharFormatCache, public CFixArray<CCharFormat> {
 public:
  HRESULT AddRefFormat(LONG iFormat) override;
  HRESULT ReleaseFormat(LONG iFormat) override;
  HRESULT CacheFormat(const void* pFormat, LONG* piFormat) override;
  HRESULT GetFormat(LONG iFormat, const void** ppFormat) override;
  HRESULT GetCharFormat(LONG i, const CCharFormat** pp) { return GetFormat(i, reinterpret_cast<const void**>(pp)); }
  LONG RefCount(LONG i);

 private:
  struct Memo {
    BYTE bHash;
    LONG iPlus1;
  } _memo[16] = {};
};

class CParaFormatArray : public IParaFormatCache, public CFixArray<CParaFormat> {
 public:
  HRESULT AddRefFormat(LONG iFormat) override;
  HRESULT ReleaseFormat(LONG iFormat) override;
  HRESULT CacheFormat(const void* pFormat, LONG* piFormat) override;
  HRESULT GetFormat(LONG iFormat, const void** ppFormat) override;
  HRESULT GetParaFormat(LONG i, const CParaFormat** pp) { return GetFormat(i, reinterpret_cast<const void**>(pp)); }
  LONG RefCount(LONG i);
};

// The one lock of the library's process-wide tables.
std::recursive_mutex& QuorGlobalLock();

HRESULT CreateFormatCaches();
void DestroyFormatCaches();
CCharFormatArray* GetCharFormatCache();
CParaFormatArray* GetParaFormatCache();
void ReleaseFormatPair(LONG iCF, LONG iPF);
