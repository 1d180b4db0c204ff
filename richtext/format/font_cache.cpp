/*
 * Turns character formats into GDI fonts and keeps them, with their metrics and character widths,
 * in a fixed set of shared entries. GetFont looks for a matching entry, first through a small
 * quick table and then by scanning, and otherwise recycles one that nobody holds. A caller holds
 * its entry by a reference count until ReleaseFont. For widths, CachedWidth is asked first, and
 * after a miss MeasureWidth measures the character and stores the result. GetFont, ReleaseFont and
 * FreeAll take the global lock; the width methods don't take it themselves.
 */
#include "richtext/format/font_cache.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "richtext/base/task_alloc.h"

namespace {

// Largest mask for each of the three width caches, by index: 0xFF is 256 slots, 0x1FF is 512. A
// cache that reaches its limit is frozen.
constexpr LONG kGrowthLimit[3] = {0xFF, 0x1FF, 0x1FF};

// Compares code units exactly, so names differing only in case are different faces. It stops after
// LF_FACESIZE units even without a terminator.
LONG FaceCompare(const WCHAR* a, const WCHAR* b) {
  for (int i = 0; i < LF_FACESIZE; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

// Cuts a long name to LF_FACESIZE - 1 characters, so the result is terminated.
void CopyFace(WCHAR* dst, const WCHAR* src) {
  int i = 0;
  for (; i < LF_FACESIZE - 1 && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
}

// An explicit weight wins over the bold effect, which matters only when wWeight is 0.
LONG EntryWeight(const CCharFormat& cf) {
  if (cf.wWeight) return cf.wWeight;
  return (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
}

LONG Clamp32(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// There are 1440 twips to the inch: 120 twips at 96 dpi give 8 pixels. The division drops the
// fraction toward zero.
LONG OffsetPixels(LONG yOffsetTwips, LONG dypInch) {
  return Clamp32(static_cast<long long>(yOffsetTwips) * dypInch / 1440);
}

// 0 means no underline. An underline without a type counts as type 1, so both spellings share an
// entry.
BYTE UnderlineKindOf(const CCharFormat& cf) {
  if (!(cf.dwEffects & CFE_UNDERLINE)) return 0;
  return cf.bUnderlineType ? cf.bUnderlineType : 1;
}

}  // namespace

// Sets not listed, ANSI and symbol among them, give 0.
WORD CodePageOfCharSet(BYTE charSet) {
  switch (charSet) {
    case 254: return 437;
    case OEM_CHARSET: return 850;
    case EASTEUROPE_CHARSET: return 1250;
    case HEBREW_CHARSET: return 1255;
    case SHIFTJIS_CHARSET: return 932;
    case RUSSIAN_CHARSET: return 1251;
    case GB2312_CHARSET: return 936;
    case HANGUL_CHARSET: return 949;
    case JOHAB_CHARSET: return 1361;
    case CHINESEBIG5_CHARSET: return 950;
    case GREEK_CHARSET: return 1253;
    case TURKISH_CHARSET: return 1254;
    case BALTIC_CHARSET: return 1257;
    case THAI_CHARSET: return 874;
    case ARABIC_CHARSET: return 1256;
    case MAC_CHARSET: return 10000;
    default: return 0;
  }
}

// ---- width caches

void FontWidthCache::Reset() {
  // The inline slot is part of the object and must not go to QuorFree.
  if (table && table != &inlineSlot) QuorFree(table);
  *this = FontWidthCache{};
}

// Each character has exactly one possible slot, its low bits under the mask. With mask 7, 0x41 and
// 0x49 both fall on slot 1 and push each other out.
BOOL FontCacheEntry::CachedWidth(WCHAR ch, LONG* pwidth) {
  FontWidthCache* pwc = RangeOf(ch);
  if (!pwc->table) pwc->table = &pwc->inlineSlot;
  FontWidthSlot& slot = pwc->table[ch & pwc->mask];
  BOOL fHit = slot.ch == ch && slot.width != 0;
  // The width is copied out here because GrowCheck below may free the table that slot refers to.
  if (fHit) *pwidth = slot.width;
  if (!pwc->frozen) {
    pwc->lookups++;
    if (!fHit) {
      // A miss on an empty slot counts toward filling the table, a miss on an occupied one as a
      // collision. The slot itself is written later by MeasureWidth.
      if (!slot.width) pwc->used++; else pwc->collisions++;
    }
    if (pwc->lookups >= 64) GrowCheck(pwc, kGrowthLimit[pwc - widths]);
  }
  return fHit;
}

// Grows when more than about three quarters of the slots are used, or after 16 collisions since
// the last check. With mask 7 the threshold is 1 + 3 = 4, so a fifth used slot triggers it.
void FontCacheEntry::GrowCheck(FontWidthCache* pwc, LONG limit) {
  if ((pwc->mask > 0 && pwc->used > pwc->mask / 4 + pwc->mask / 2) || pwc->collisions >= 16) {
    // The mask stays one less than a power of two: 0 gives 1, which is raised to 7, then come 15,
    // 31 and so on.
    LONG maskNew = 2 * pwc->mask + 1;
    if (maskNew <= 4) maskNew = 7;
    auto* ptable = static_cast<FontWidthSlot*>(QuorAlloc(sizeof(FontWidthSlot) * (maskNew + 1)));
    // If the allocation fails the old table stays in use, and growth is tried again at a later
    // check.
    if (ptable) {
      // From the highest index down: a later slot overwrites an earlier one on the same place.
      for (LONG i = pwc->mask; i >= 0; i--) {
        const FontWidthSlot& s = pwc->table[i];
        if (s.width) ptable[s.ch & maskNew] = s;
      }
      // Counted afresh from the table, because CachedWidth counts misses and not the slots really
      // filled.
      LONG used = 0;
      for (LONG i = 0; i <= maskNew; i++)
        if (ptable[i].width) used++;
      if (pwc->table != &pwc->inlineSlot) QuorFree(pwc->table);
      pwc->table = ptable;
      pwc->mask = maskNew;
      pwc->used = used;
    }
  }
  // Both counters restart, so collisions are judged over one window of 64 lookups.
  pwc->collisions = 0;
  pwc->lookups = 0;
  // Once frozen, the cache still answers and stores widths, but no longer counts or grows.
  if (pwc->mask >= limit) pwc->frozen = TRUE;
}

BOOL FontCacheEntry::MeasureWidth(WCHAR ch, LONG* pwidth, HDC hdcUse) {
  HDC hdc = hdcUse ? hdcUse : this->hdc;
  if (!hdc || !hfont) return FALSE;
  HGDIOBJ hfontOld = GetCurrentObject(hdc, OBJ_FONT);
  // Selecting is skipped when the font is already current; otherwise the old font is put back
  // before any result is examined.
  BOOL fSelect = hfontOld != hfont;
  if (fSelect && !SelectObject(hdc, hfont)) return FALSE;
  // Widths come from the wide function only: the narrow code page is UTF-8 here.
  INT w = 0;
  BOOL fOk = GetCharWidthW(hdc, ch, ch, &w);
  if (fSelect) SelectObject(hdc, hfontOld);
  if (!fOk) return FALSE;
  // A character reported with no width takes the average width, or 1 if that is 0 too.
  if (w == 0) w = xAveWidth ? xAveWidth : 1;
  LONG width = w - xOverhang;
  if (width <= 0) width = 1;  // 0 marks an empty slot
  FontWidthCache* pwc = RangeOf(ch);
  if (!pwc->table) pwc->table = &pwc->inlineSlot;
  // Replaces whatever character held the slot.
  pwc->table[ch & pwc->mask] = FontWidthSlot{ch, width};
  *pwidth = width;
  return TRUE;
}

// Measures the two units as one string, since neither half of a surrogate pair has a meaningful
// width alone. The result isn't cached, so each call asks GDI.
BOOL FontCacheEntry::MeasurePairWidth(WCHAR chHigh, WCHAR chLow, LONG* pwidth, HDC hdcUse) {
  HDC hdc = hdcUse ? hdcUse : this->hdc;
  if (!hdc || !hfont) return FALSE;
  HGDIOBJ hfontOld = GetCurrentObject(hdc, OBJ_FONT);
  BOOL fSelect = hfontOld != hfont;
  if (fSelect && !SelectObject(hdc, hfont)) return FALSE;
  const WCHAR pair[2] = {chHigh, chLow};
  SIZE size = {0, 0};
  BOOL fOk = GetTextExtentPoint32W(hdc, pair, 2, &size);
  if (fSelect) SelectObject(hdc, hfontOld);
  if (!fOk) return FALSE;
  LONG w = size.cx ? size.cx : (xAveWidth ? xAveWidth : 1);
  *pwidth = std::max<LONG>(1, w - xOverhang);
  return TRUE;
}

// ---- entries

void FontCacheEntry::Free() {
  // Clearing the flags also drops FCE_VALID, so lookups pass the entry by. Owner, key and
  // reference count are left for the caller to reset.
  for (FontWidthCache& wc : widths) wc.Reset();
  if (hfont) DeleteObject(hfont);
  hfont = nullptr;
  flags = 0;
}

BOOL FontCacheEntry::ReadMetrics(HDC hdcUse) {
  HGDIOBJ hfontOld = SelectObject(hdcUse, hfont);
  if (!hfontOld) return FALSE;
  TEXTMETRICW tm = {};
  BOOL fOk = GetTextMetricsW(hdcUse, &tm);
  OUTLINETEXTMETRICA otm = {};
  otm.otmSize = sizeof(otm);
  // Gives 0 for fonts without outline metrics, such as bitmap fonts; the line positions are then
  // estimated from the text metrics.
  UINT cbOtm = fOk ? GetOutlineTextMetricsA(hdcUse, sizeof(otm), &otm) : 0;
  SelectObject(hdcUse, hfontOld);
  if (!fOk) return FALSE;
  yHeight = static_cast<SHORT>(tm.tmHeight);
  yDescent = static_cast<SHORT>(tm.tmDescent);
  xAveWidth = static_cast<SHORT>(tm.tmAveCharWidth);
  xOverhang = static_cast<SHORT>(tm.tmOverhang);
  charSet = tm.tmCharSet;
  codePage = CodePageOfCharSet(tm.tmCharSet);
  // TMPF_FIXED_PITCH set means a variable-pitch font.
  if (!(tm.tmPitchAndFamily & TMPF_FIXED_PITCH)) flags |= FCE_FIXEDPITCH; else flags &= ~FCE_FIXEDPITCH;
  if (tm.tmItalic) {
    // Allowance for the slant, a rounded quarter of the height on each side of the baseline:
    // ascent 15 gives 4, descent 3 gives 1.
    xItalicLeft = static_cast<SHORT>((tm.tmAscent + 1) / 4);
    xItalicRight = static_cast<SHORT>((tm.tmDescent + 1) / 4);
  } else {
    xItalicLeft = xItalicRight = 0;
  }
  if (cbOtm) {
    // Outline metrics count upward from the baseline. The sign is turned so that positive is below
    // it, as in the estimate further down.
    yUnderlinePos = static_cast<SHORT>(-otm.otmsUnderscorePosition);
    yUnderlineWidth = static_cast<SHORT>(std::max(1, otm.otmsUnderscoreSize));
    yStrikeoutPos = static_cast<SHORT>(-otm.otmsStrikeoutPosition);
    yStrikeoutWidth = static_cast<SHORT>(std::max<LONG>(1, static_cast<LONG>(otm.otmsStrikeoutSize)));
  } else {
    // Estimates the underline from the descent: 12 gives thickness 3 and position (12 - 9 + 1) / 2
    // = 2. A descent of 2 gives position 0, which is moved to 1 to keep the line off the baseline.
    LONG d = tm.tmDescent ? tm.tmDescent : tm.tmHeight / 8;
    LONG thick = std::max<LONG>(1, d / 4);
    LONG pos = (d - 3 * thick + 1) / 2;
    if (pos == 0 && d > 1) pos = 1;
    yUnderlinePos = static_cast<SHORT>(pos);
    yUnderlineWidth = static_cast<SHORT>(thick);
    yStrikeoutPos = static_cast<SHORT>(-(tm.tmAscent / 3));
    yStrikeoutWidth = static_cast<SHORT>(thick);
  }
  return TRUE;
}

// ---- the cache

FontCache& GetFontCache() {
  static FontCache cache;
  return cache;
}

int CALLBACK FontCache::OnSymbolFont(const LOGFONTW* plf, const TEXTMETRICW*, DWORD, LPARAM lparam) {
  if (plf && plf->lfCharSet == SYMBOL_CHARSET) reinterpret_cast<FontCache*>(lparam)->AddSymbolFace(plf->lfFaceName);
  // A nonzero answer keeps the enumeration going.
  return 1;
}

void FontCache::AddSymbolFace(const WCHAR* face) {
  for (LONG i = 0; i < _cSymbolFaces; i++)
    if (!FaceCompare(_symbolFaces[i], face)) return;
  if (_cSymbolFaces == _cSymbolFacesMax) {
    LONG cMax = _cSymbolFacesMax + 8;
    void* pv = QuorRealloc(_symbolFaces, sizeof(*_symbolFaces) * cMax);
    // Without memory the face is simply not recorded; the existing list remains valid.
    if (!pv) return;
    _symbolFaces = static_cast<WCHAR(*)[LF_FACESIZE]>(pv);
    _cSymbolFacesMax = cMax;
  }
  CopyFace(_symbolFaces[_cSymbolFaces++], face);
}

void FontCache::EnumerateSymbolFonts() {
  // Set before the work, so a failure to get a DC isn't retried on every query. FreeAll clears it.
  _fSymbolFacesEnumerated = TRUE;
  HDC hdc = GetDC(nullptr);  // the desktop's
  if (!hdc) return;
  EnumFontFamiliesW(hdc, nullptr, &FontCache::OnSymbolFont, reinterpret_cast<LPARAM>(this));
  ReleaseDC(nullptr, hdc);
}

BOOL FontCache::IsSymbolFace(const WCHAR* face) {
  if (!_fSymbolFacesEnumerated) EnumerateSymbolFonts();
  for (LONG i = 0; i < _cSymbolFaces; i++)
    if (!FaceCompare(_symbolFaces[i], face)) return TRUE;
  return FALSE;
}

BOOL FontCache::Matches(const FontCacheEntry& e, const CCharFormat& cf, LONG lfHeight, LONG weight,
                        BYTE ulKind) const {
  // cf is GetFont's adjusted copy, with script and zoom already applied. The pixel height is
  // compared besides the twips because it also depends on the resolution. The vertical offset is
  // left out, so formats differing only in it share an entry.
  return e.yHeightTwips == cf.yHeight && e.lf.lfHeight == lfHeight && e.lf.lfWeight == weight &&
         e.lf.lfItalic == ((cf.dwEffects & CFE_ITALIC) ? 1 : 0) &&
         ((e.flags & FCE_STRIKEOUT) != 0) == ((cf.dwEffects & CFE_STRIKEOUT) != 0) && e.underlineKind == ulKind &&
         !FaceCompare(e.lf.lfFaceName, cf.szFaceName) && e.lf.lfCharSet == cf.bCharSet &&
         e.lf.lfPitchAndFamily == cf.bPitchAndFamily;
}

BOOL FontCache::CreateEntryFont(FontCacheEntry* pe, const CCharFormat& cf, HDC hdc, LONG lfHeight) {
  LOGFONTW lf = {};
  lf.lfHeight = lfHeight;
  lf.lfWeight = EntryWeight(cf);
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfCharSet = cf.bCharSet;
  lf.lfPitchAndFamily = cf.bPitchAndFamily;
  lf.lfClipPrecision = CLIP_DFA_DISABLE;
  lf.lfQuality = DEFAULT_QUALITY;
  CopyFace(lf.lfFaceName, cf.szFaceName);
  // The symbol set only for the faces that have it. Whether a face is one matters only where the
  // symbol set is asked for or given, and finding out lists every installed family: asked then only.
  int symbol_face = -1;
  auto fSymbolFace = [&]() -> BOOL {
    if (symbol_face < 0) symbol_face = IsSymbolFace(lf.lfFaceName) ? 1 : 0;
    return symbol_face == 1;
  };
  if (lf.lfCharSet == SYMBOL_CHARSET && !fSymbolFace()) lf.lfCharSet = DEFAULT_CHARSET;
  pe->hfont = CreateFontIndirectW(&lf);
  if (!pe->hfont || !pe->ReadMetrics(hdc)) {
    pe->Free();
    return FALSE;
  }
  // GDI may pick a symbol font for a face that isn't one. The font is then made a second time with
  // the ANSI set, and that result is kept whatever set it reports.
  if (pe->charSet == SYMBOL_CHARSET && lf.lfCharSet != ANSI_CHARSET && !fSymbolFace()) {
    DeleteObject(pe->hfont);
    lf.lfCharSet = ANSI_CHARSET;
    pe->hfont = CreateFontIndirectW(&lf);
    if (!pe->hfont || !pe->ReadMetrics(hdc)) {
      pe->Free();
      return FALSE;
    }
  }
  pe->lf = lf;
  // The set used for creation may have been replaced above; storing that one would make Matches
  // miss on the next identical request.
  pe->lf.lfCharSet = cf.bCharSet;  // matching uses the asked set
  return TRUE;
}

FontCacheEntry* FontCache::GetFont(const CCharFormat* pcfIn, HDC hdc, LONG zoomNum, LONG zoomDen, LONG dypInch) {
  if (!pcfIn || !hdc) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  CCharFormat cf = *pcfIn;
  if (dypInch <= 0) dypInch = 96;
  if (zoomNum <= 0 || zoomDen <= 0) zoomNum = zoomDen = 1;
  // Offsets and heights in 64 bits, clamped back: a document may ask for any of them ("up" with
  // the largest number, raised further by a superscript).
  LONG h = cf.yHeight;
  // Scripts are two thirds of the height. At 240 twips both become 160; a superscript rises by 120
  // and a subscript drops by 48.
  if (cf.dwEffects & CFE_SUPERSCRIPT) {
    cf.yOffset = Clamp32(static_cast<long long>(cf.yOffset) + h / 2);
    cf.yHeight = static_cast<LONG>(2LL * h / 3);
  } else if (cf.dwEffects & CFE_SUBSCRIPT) {
    cf.yOffset = Clamp32(static_cast<long long>(cf.yOffset) - h / 5);
    cf.yHeight = static_cast<LONG>(2LL * h / 3);
  }
  // In 64 bits: a document may ask for any height, and the zoom multiplies it.
  long long num = static_cast<long long>(zoomNum) * cf.yHeight * dypInch;
  long long den = static_cast<long long>(zoomDen) * 1440;
  // Rounds to the nearest pixel, halves away from zero: 240 twips at 96 dpi without zoom are 23040
  // / 1440 = 16.
  long long px = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  // A negative lfHeight asks GDI for character height rather than cell height, so 16 pixels become
  // -16. The symmetric bounds keep the negation within a LONG.
  LONG lfHeight = -static_cast<LONG>(std::clamp<long long>(px, -0x7FFFFFFF, 0x7FFFFFFF));
  // Zero would make GDI choose a default size, so very small text asks for one pixel.
  if (!lfHeight) lfHeight = -1;
  if (zoomNum != zoomDen) {
    // Done after the pixel height is computed, which already contains the zoom; scaling earlier
    // would apply it twice.
    cf.yHeight = MulDiv(cf.yHeight, zoomNum, zoomDen);
    cf.yOffset = MulDiv(cf.yOffset, zoomNum, zoomDen);
  }
  const LONG weight = EntryWeight(cf);
  const BYTE ulKind = UnderlineKindOf(cf);
  // The hash of the format as passed in. It only narrows the search; Matches decides.
  const BYTE key = pcfIn->bHash;

  FontCacheEntry* pfound = nullptr;
  QuickSlot& quick = _quick[key & 0x1F];
  if (quick.key == key && quick.entry && (quick.entry->flags & FCE_VALID) && quick.entry->key == key &&
      Matches(*quick.entry, cf, lfHeight, weight, ulKind)) {
    pfound = quick.entry;
  } else {
    // The slot may still point to its former entry until a font is found or made, which is why the
    // test above compares the entry's own key too.
    quick.key = key;
    for (FontCacheEntry& e : _entries)
      if ((e.flags & FCE_VALID) && e.key == key && Matches(e, cf, lfHeight, weight, ulKind)) {
        pfound = &e;
        break;
      }
  }
  if (pfound) {
    // An entry that is already the most recent keeps its stamp, so repeated requests for one font
    // don't advance the counter.
    if (pfound->lastUse != _useCounter - 1) pfound->lastUse = _useCounter++;
    pfound->refs++;
    pfound->hdc = hdc;
    // Written on every hit, since the offset isn't part of the match and the last request may have
    // had another.
    pfound->yOffsetPixels = OffsetPixels(cf.yOffset, dypInch);
    quick.entry = pfound;
    return pfound;
  }

  // A never-used entry, else the least recently used one nobody holds.
  FontCacheEntry* pe = nullptr;
  for (FontCacheEntry& e : _entries)
    if (!e.owner) {
      pe = &e;
      break;
    }
  // Entries with references are passed over, because their holders still use the pointer.
  if (!pe)
    for (FontCacheEntry& e : _entries)
      if ((e.flags & FCE_VALID) && e.refs == 0 && (!pe || e.lastUse < pe->lastUse)) pe = &e;
  if (!pe) {
    // A held invalid entry cannot be; an unheld invalid one (a failed creation) is reused.
    for (FontCacheEntry& e : _entries)
      if (!(e.flags & FCE_VALID) && e.refs == 0) {
        pe = &e;
        break;
      }
  }
  // With every entry held there is nothing to recycle, and the caller gets null.
  if (!pe) return nullptr;
  // Quick slots pointing to the recycled entry are cleared before it takes on another font.
  for (QuickSlot& q : _quick)
    if (q.entry == pe) q.entry = nullptr;
  // The font and width tables must be released before the assignment overwrites their only
  // pointers.
  pe->Free();
  *pe = FontCacheEntry{};
  pe->owner = this;
  pe->hdc = hdc;
  if (ulKind) pe->underlineKind = ulKind;
  if (cf.dwEffects & CFE_STRIKEOUT) pe->flags |= FCE_STRIKEOUT;
  // On failure the entry keeps its owner but isn't valid, so the last of the three searches above
  // can pick it up again.
  if (!CreateEntryFont(pe, cf, hdc, lfHeight)) return nullptr;
  if (cf.dwEffects & CFE_STRIKEOUT) pe->flags |= FCE_STRIKEOUT;
  pe->key = key;
  pe->yHeightTwips = cf.yHeight;
  pe->yOffsetPixels = OffsetPixels(cf.yOffset, dypInch);
  pe->lastUse = _useCounter++;
  pe->flags |= FCE_VALID;
  pe->refs = 1;
  quick.entry = pe;
  return pe;
}

void FontCache::ReleaseFont(FontCacheEntry* pfce) {
  if (!pfce) return;
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  // The entry stays cached at 0 references and can be matched again until its place is needed.
  if (pfce->refs > 0) pfce->refs--;
}

void FontCache::FreeAll() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  // Reference counts are ignored: held entries are emptied too, so callers must have finished with
  // their fonts.
  for (FontCacheEntry& e : _entries) {
    e.Free();
    e = FontCacheEntry{};
  }
  for (QuickSlot& q : _quick) q = QuickSlot{};
  QuorFree(_symbolFaces);
  _symbolFaces = nullptr;
  _cSymbolFaces = _cSymbolFacesMax = 0;
  // The next symbol query then lists the installed fonts anew.
  _fSymbolFacesEnumerated = FALSE;
  _useCounter = 1;
}
