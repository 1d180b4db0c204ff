// The process-wide font cache: 16 entries, each a GDI font made for a character format with its
// metrics, its underline and strikeout geometry and three character-width caches that grow with
// use. Every engine object of the process shares it; all lookups run under the library's lock.
// Measuring (CMeasurer) and drawing (CRenderer) take an entry with GetFont and give it back with
// ReleaseFont.
#pragma once
#include "richtext/format/formats.h"
#include "win32.h"

class FontCache;

// One character and its width in a width cache (width 0 = empty slot).
struct FontWidthSlot {
  WCHAR ch;
  LONG width;
};

// The widths of one character range of a font: an open-addressed table indexed by ch & mask.
struct FontWidthCache {
  LONG mask = 0;        // table size - 1 (0: the one inline slot)
  LONG used = 0;
  LONG collisions = 0;
  LONG lookups = 0;     // since the last growth check
  BOOL frozen = FALSE;  // no more counting or growth
  FontWidthSlot inlineSlot = {0, 0};
  FontWidthSlot* table = nullptr;  // &inlineSlot at start

  LONG SlotCount() const { return mask + 1; }
  void Reset();
};

// Entry flags.
enum : BYTE {
  FCE_VALID = 0x1,
  FCE_NARROW = 0x2,  // measure with the narrow width function (never set here: the code page is UTF-8)
  FCE_FIXEDPITCH = 0x4,
  FCE_STRIKEOUT = 0x8,
};

// The character ranges of the width caches.
enum { FCR_BELOW_CJK = 0, FCR_CJK = 1, FCR_HANGUL_AND_ABOVE = 2 };

class FontCacheEntry {
 public:
  // The width of a character without measuring; false when it is not cached. Counts the lookup
  // and grows the range's table when it fills up.
  BOOL CachedWidth(WCHAR ch, LONG* pwidth);
  // Measures a character with the entry's font on hdcUse (null: the DC of the last lookup) and
  // caches it; false on failure.
  BOOL MeasureWidth(WCHAR ch, LONG* pwidth, HDC hdcUse = nullptr);
  // Cached or measured.
  BOOL GetWidth(WCHAR ch, LONG* pwidth, HDC hdcUse = nullptr) {
    return CachedWidth(ch, pwidth) || MeasureWidth(ch, pwidth, hdcUse);
  }
  // The advance of a surrogate pair, which the font draws as one glyph (not cached).
  BOOL MeasurePairWidth(WCHAR chHigh, WCHAR chLow, LONG* pwidth, HDC hdcUse = nullptr);
  // Ascent above the baseline.
  LONG Ascent() const { return yHeight - yDescent; }

  FontCache* owner = nullptr;
  HDC hdc = nullptr;  // the DC of the last lookup: widths are measured on it
  LONG refs = 0;
  DWORD lastUse = 0;
  BYTE key = 0;  // the character format's hash byte
  FontWidthCache widths[3];
  BYTE flags = 0;
  BYTE underlineKind = 0;  // 0 none, 1 single, else the format's underline type
  LONG yHeightTwips = 0;   // the format's height the entry was made for (scaled by the zoom)
  LONG yOffsetPixels = 0;  // baseline offset, positive raises
  SHORT yHeight = 0, yDescent = 0;
  SHORT xAveWidth = 0;
  WORD codePage = 0;
  SHORT xOverhang = 0;
  SHORT xItalicLeft = 0, xItalicRight = 0;
  SHORT xDBCSWidth = 0;
  SHORT yUnderlinePos = 0, yUnderlineWidth = 0;  // positions measured downwards from the baseline
  SHORT yStrikeoutPos = 0, yStrikeoutWidth = 0;
  BYTE charSet = 0;  // what the system chose
  HFONT hfont = nullptr;
  LOGFONTW lf = {};
  LONG yOffsetTwips = 0;  // the format's offset (scaled), kept to recompute the pixel offset

 private:
  friend class FontCache;
  void Free();  // deletes the font and the grown tables
  BOOL ReadMetrics(HDC hdc);
  FontWidthCache* RangeOf(WCHAR ch) {
    return &widths[ch < 0x4E00 ? FCR_BELOW_CJK : ch < 0xAC00 ? FCR_CJK : FCR_HANGUL_AND_ABOVE];
  }
  void GrowCheck(FontWidthCache* pwc, LONG limit);
};

class FontCache {
 public:
  static constexpr int kEntries = 16;

  // An entry for the format with one more reference, or null when every entry is held or the font
  // cannot be made. The zoom pair scales the format's height; dypInch is the DC's LOGPIXELSY.
  FontCacheEntry* GetFont(const CCharFormat* pcf, HDC hdc, LONG zoomNum, LONG zoomDen, LONG dypInch);
  // The caller gives its reference back (never below 0).
  void ReleaseFont(FontCacheEntry* pfce);
  // Library unload: fonts, grown tables and the symbol-font list go.
  void FreeAll();

  // For tests: the entries and the use counter.
  FontCacheEntry* Entry(int i) { return &_entries[i]; }
  DWORD UseCounter() const { return _useCounter; }

 private:
  BOOL IsSymbolFace(const WCHAR* face);
  void EnumerateSymbolFonts();
  BOOL Matches(const FontCacheEntry& e, const CCharFormat& cf, LONG lfHeight, LONG weight, BYTE ulKind) const;
  BOOL CreateEntryFont(FontCacheEntry* pe, const CCharFormat& cf, HDC hdc, LONG lfHeight);

  FontCacheEntry _entries[kEntries];
  DWORD _useCounter = 1;
  struct QuickSlot {
    BYTE key;
    FontCacheEntry* entry;
  } _quick[32] = {};
  WCHAR (*_symbolFaces)[LF_FACESIZE] = nullptr;
  LONG _cSymbolFaces = 0;
  LONG _cSymbolFacesMax = 0;
  BOOL _fSymbolFacesEnumerated = FALSE;

  static int CALLBACK OnSymbolFont(const LOGFONTW* plf, const TEXTMETRICW*, DWORD, LPARAM lparam);
  void AddSymbolFace(const WCHAR* face);
};

// The one font cache of the process.
FontCache& GetFontCache();
// The code page of a character set (the narrow text functions'); 0 for the sets without one.
WORD CodePageOfCharSet(BYTE charSet);
