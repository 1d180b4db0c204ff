// GDI fonts and text over the font service: font objects in GDI's object table, stock fonts,
// metrics, widths and extents, ExtTextOut into a DC's surface under its clip, text colours and
// alignment, and font enumeration.
#include "win/gdi_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "win/font_gdi.h"
#include "win/font_text.h"
#include "win/gdi_internal.h"

using gdi::DeviceContext;
using velm::fonts::ClipRect;

namespace velm::fonts {
namespace {

// Turns GDI's handle-based font calls into requests to the font service, then measures or draws
// with the fonts it gets back. A font handle names a FontObject, which keeps the LOGFONTW it was
// made from and builds the real Font when first asked. Drawing and measuring look up the DC, take
// its font through FontOfDC and work in UTF-16; the A entry points convert from UTF-8 first. The
// font cached in a FontObject and the DC's text state are shared, so they are reached under
// gdi::Lock. Enumeration reads the service's family list instead and calls back with the lock
// released.
class FontObject : public gdi::GdiObject {
 public:
  explicit FontObject(const LOGFONTW& lf) : GdiObject(OBJ_FONT), lf(lf) {}
  int Describe(int size, void* out) const override {
    // A null buffer asks for the size. Otherwise the copy is cut to the smaller of the buffer and
    // the record, so a short buffer gets a leading part of the LOGFONTW and that shorter length as
    // the result.
    if (!out) return sizeof(LOGFONTW);
    if (size <= 0) return 0;
    int n = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(out, &lf, static_cast<size_t>(n));
    return n;
  }
  // Resolves the face once and keeps it, so creating a font handle costs no font lookup. The cache
  // is filled without a lock of its own: the caller has to hold gdi::Lock, as the callers of
  // FontOfDC do.
  std::shared_ptr<Font> Get() {
    if (!font) font = FontFromLogFont(lf);
    return font;
  }
  LOGFONTW lf;
  std::shared_ptr<Font> font;
};

// Copies at most LF_FACESIZE - 1 = 31 units and then writes the terminator; a null source gives an
// empty name. Units after the terminator are left as they were, so callers zero the record first.
void CopyFace(WCHAR* dst, const char16_t* src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < LF_FACESIZE; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Stops at the terminator or after 32 units, so a name that fills the whole array without a
// terminator is still read within bounds.
std::u16string FaceOf(const WCHAR* face) {
  std::u16string s;
  for (int i = 0; i < LF_FACESIZE && face[i]; ++i) s.push_back(face[i]);
  return s;
}

// Members not named here stay zero, which means no italic, underline or strikeout and default
// precision and quality.
LOGFONTW MakeLogFont(LONG height, LONG weight, BYTE charset, BYTE pitch, const char16_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  lf.lfPitchAndFamily = pitch;
  CopyFace(lf.lfFaceName, face);
  return lf;
}

// Stock fonts as a Chinese Windows 7 desktop has them.
std::shared_ptr<gdi::GdiObject> MakeStockFont(int index) {
  // Left unset on purpose: each font case assigns the whole record, and an index that is not a
  // font returns before it is read.
  LOGFONTW lf;
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: lf = MakeLogFont(16, FW_BOLD, GB2312_CHARSET, VARIABLE_PITCH | FF_SWISS, u"System"); break;
    case SYSTEM_FIXED_FONT: lf = MakeLogFont(16, FW_NORMAL, GB2312_CHARSET, FIXED_PITCH | FF_MODERN, u"Fixedsys"); break;
    case OEM_FIXED_FONT: lf = MakeLogFont(12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, u"Terminal"); break;
    case ANSI_FIXED_FONT: lf = MakeLogFont(12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, u"Courier"); break;
    case ANSI_VAR_FONT: lf = MakeLogFont(12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif"); break;
    // The negative height asks for a 12-pixel em, while the positive heights above ask for a cell
    // of that height (see RequestFromLogFont).
    case DEFAULT_GUI_FONT: lf = MakeLogFont(-12, FW_NORMAL, GB2312_CHARSET, DEFAULT_PITCH, u"宋体"); break;
    default: return nullptr;
  }
  return std::make_shared<FontObject>(lf);
}

// Dynamic initialisation runs the lambda, which registers the factory as a side effect; the bool
// exists only to give that call a place to run. FontOfDC depends on the registration when it falls
// back to SYSTEM_FONT.
const bool kStockInstalled = [] {
  gdi::SetStockFactory(&MakeStockFont);
  return true;
}();

// Gives the selected font, or the stock system font when the DC has no font object. Null means
// neither could be resolved, and callers treat that as failure. Call it under gdi::Lock, since it
// follows the DC's raw object pointer and may fill the FontObject's cache.
std::shared_ptr<Font> FontOfDC(DeviceContext* dc) {
  gdi::GdiObject* obj = dc->font();
  if (obj && obj->type() == OBJ_FONT) return static_cast<FontObject*>(obj)->Get();
  auto stock = gdi::StockObject(SYSTEM_FONT);
  if (stock && stock->type() == OBJ_FONT) return static_cast<FontObject*>(stock.get())->Get();
  return nullptr;
}

// Null when FontOfDC would fall back to the stock font, so readers need a default of their own.
// The pointer goes into the selected object and must not be kept after gdi::Lock is released.
const LOGFONTW* LogFontOfDC(DeviceContext* dc) {
  gdi::GdiObject* obj = dc->font();
  if (obj && obj->type() == OBJ_FONT) return &static_cast<FontObject*>(obj)->lf;
  return nullptr;
}

// Derives the charsets from the first code page word only; code_page_range2 plays no part in the
// answer.
bool Supports(const FontMetrics& m, BYTE charset) {
  for (uint8_t c : CharsetsFromCodePageBits(m.code_page_range1))
    if (c == charset) return true;
  return false;
}

// The style a text metric reports beside the face's metrics.
struct MetricStyle {
  // The defaults describe a plain regular face. FillEnumRecords relies on them, as it has family
  // metrics but no Font to ask.
  int weight = 400;
  bool italic = false, underline = false, strikeout = false;
};

MetricStyle StyleOf(const Font& f) { return {f.weight(), f.italic(), f.underline(), f.strikeout()}; }

// A template because the wide and narrow records share these member names but differ in the type
// of their four character members, which the FillMetrics overloads set afterwards. lf may be null;
// then the family and charset come from the face alone.
template <typename TM>
void FillCommonMetrics(const FontMetrics& m, const MetricStyle& style, const LOGFONTW* lf, TM* tm) {
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internal_leading;
  tm->tmExternalLeading = m.external_leading;
  tm->tmAveCharWidth = m.ave_char_width;
  tm->tmMaxCharWidth = m.max_char_width;
  tm->tmWeight = style.weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmItalic = style.italic ? 1 : 0;
  tm->tmUnderlined = style.underline ? 1 : 0;
  tm->tmStruckOut = style.strikeout ? 1 : 0;
  // A fixed-pitch face is reported as FF_MODERN whatever was requested. FF_ROMAN appears only if
  // the request's high nibble asked for it, and everything else is FF_SWISS.
  BYTE family = FF_SWISS;
  if (m.fixed_pitch) family = FF_MODERN;
  else if (lf && (lf->lfPitchAndFamily & 0xF0) == FF_ROMAN) family = FF_ROMAN;
  // TMPF_FIXED_PITCH is set for variable pitch, so the test looks reversed but is not. A
  // proportional sans face gives 0x20 | 0x02 | 0x04 | 0x01 = 0x27, a fixed one 0x30 | 0x02 | 0x04
  // = 0x36.
  tm->tmPitchAndFamily = static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (m.fixed_pitch ? 0 : TMPF_FIXED_PITCH));
  BYTE cs = m.charset;
  // The requested charset is echoed only if the face covers it. DEFAULT_CHARSET names no real
  // charset, so it leaves the face's own in place.
  if (lf && lf->lfCharSet != DEFAULT_CHARSET && Supports(m, lf->lfCharSet)) cs = lf->lfCharSet;
  tm->tmCharSet = cs;
}

// Takes metrics and style apart from any Font, which lets FillEnumRecords describe a family
// without opening a face.
void FillMetrics(const FontMetrics& m, const MetricStyle& style, const LOGFONTW* lf, TEXTMETRICW* tm) {
  FillCommonMetrics(m, style, lf, tm);
  tm->tmFirstChar = 0x1E;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
}

void FillMetrics(Font& f, const LOGFONTW* lf, TEXTMETRICW* tm) { FillMetrics(f.metrics(), StyleOf(f), lf, tm); }

// The narrow record has one byte per character, so its last character stops at 0xFF where the wide
// one has 0xFFFC.
void FillMetrics(Font& f, const LOGFONTW* lf, TEXTMETRICA* tm) {
  FillCommonMetrics(f.metrics(), StyleOf(f), lf, tm);
  tm->tmFirstChar = 0x1E;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
}

ClipRect ToClip(const RECT& r) { return ClipRect{r.left, r.top, r.right, r.bottom}; }
// Disjoint inputs give edges that cross, such as left 50 and right 20, so test the result with
// Empty() before drawing into it.
ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// A COLORREF has no alpha of its own; forcing the top byte to 0xFF makes text and background fully
// opaque.
uint32_t Argb(COLORREF c) { return 0xFF000000u | gdi::PixelFromColor(c); }

// Shared body of the ExtTextOut and TextOut families. It works out the advances, places the run by
// the DC's alignment, moves the current position if asked, then paints once for each rectangle of
// the effective clip. An empty run is valid and may still fill the opaque rectangle. The lock is
// held to the end because the DC, its state and the surface are used throughout.
bool DrawText(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count, const INT* dx) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc) return false;
  if (count > 0 && !text) return false;
  // Bounds the advance array at 16777216 entries before it is allocated.
  if (count > (1u << 24)) return false;
  auto font = FontOfDC(dc);
  if (!font) return false;
  const FontMetrics& m = font->metrics();
  std::vector<int> adv(count);
  if (count) {
    // The caller's array replaces the font's own advances entirely and must hold count entries.
    if (dx) std::copy(dx, dx + count, adv.begin());
    else font->RunAdvances(text, count, adv.data());
  }
  // The run's width, and how far left and right of its start the pen goes (an advance array may
  // step back).
  long long width = 0, pen_min = 0, pen_max = 0;
  // With advances {-5, 8} the pen stands at -5 and then 3, so width is 3, pen_min -5 and pen_max
  // 3. With {10, -4, 6} it stands at 10, 6 and 12, so width and pen_max are 12 and pen_min stays
  // 0.
  for (int a : adv) {
    width += a;
    pen_min = std::min(pen_min, width);
    pen_max = std::max(pen_max, width);
  }
  // Advance arrays of any size stay within the coordinate space.
  width = std::clamp<long long>(width, -(1LL << 28), 1LL << 28);
  // Both extremes start at the pen's origin, so pen_min is never above 0 and pen_max never below
  // it; the clamps keep that.
  pen_min = std::clamp<long long>(pen_min, -(1LL << 28), 0);
  pen_max = std::clamp<long long>(pen_max, 0, 1LL << 28);
  const UINT align = dc->st.text_align;
  // TA_CENTER (6) contains the TA_RIGHT bit (2), and TA_BASELINE (24) contains TA_BOTTOM (8).
  // Masking with the wider value and comparing for equality tells them apart; testing single bits
  // would take centred text for right-aligned.
  const UINT horiz = align & TA_CENTER;
  const UINT vert = align & TA_BASELINE;
  // With TA_UPDATECP the x and y arguments are ignored and the run starts at the DC's current
  // position.
  POINT ref = (align & TA_UPDATECP) ? dc->st.cur_pos : POINT{x, y};
  long left = ref.x - (horiz == TA_RIGHT ? static_cast<long>(width) : horiz == TA_CENTER ? static_cast<long>(width / 2) : 0);
  // Turns the reference point into the top of the cell. For a baseline at y = 100 and an ascent of
  // 14, top is 86.
  long top = vert == TA_BASELINE ? ref.y - m.ascent : vert == TA_BOTTOM ? ref.y - m.height : ref.y;
  // Left-aligned text moves the position forward by the width, right-aligned text moves it back,
  // and centred text leaves it alone. This comes before the surface check, so a DC without a
  // surface still advances its position.
  if (align & TA_UPDATECP) {
    if (horiz == TA_LEFT) dc->st.cur_pos.x = static_cast<LONG>(ref.x + width);
    else if (horiz == TA_RIGHT) dc->st.cur_pos.x = static_cast<LONG>(ref.x - width);
  }
  gdi::Surface* s = dc->surface();
  if (!s) return false;  // an information context measures but has nothing to draw on
  POINT dev = dc->ToDevice(left, top);
  dev.x += dc->dc_org.x;
  dev.y += dc->dc_org.y;
  // DrawRun takes the baseline rather than the cell top, so the ascent subtracted for TA_BASELINE
  // is added again here, now in surface coordinates.
  const int baseline = dev.y + m.ascent;
  // Both options need a rectangle; without one they are ignored, and the empty opt below is then
  // never used.
  const bool opaque_rect = (options & ETO_OPAQUE) && rect;
  const bool clipped = (options & ETO_CLIPPED) && rect;
  const ClipRect opt = rect ? ToClip(dc->ToSurface(*rect)) : ClipRect{};
  const ClipRect box{dev.x, dev.y, static_cast<int>(dev.x + width), dev.y + m.height};
  // Where the run's ink can lie: glyphs may reach past their advance box (italics, overhangs).
  const ClipRect ink{static_cast<int>(dev.x + pen_min) - m.height, box.top - m.height / 2,
                     static_cast<int>(dev.x + pen_max) + m.height, box.bottom + m.height / 2};
  const uint32_t text_argb = Argb(dc->st.text_color), bk_argb = Argb(dc->st.bk_color);
  gdi::SurfaceAccess access(s);
  Surface fs{s->Origin(), s->Stride(), s->Width(), s->Height()};
  // The order inside matters: the opaque rectangle first, then the text background, then the
  // glyphs, each painting over the one before.
  dc->EffectiveClip().ForEachRect([&](const RECT& c) {
    ClipRect cr = ToClip(c);
    // Filled before the empty-text return below, so a call with count 0 and ETO_OPAQUE works as a
    // plain rectangle fill.
    if (opaque_rect) FillRect(fs, cr, opt, bk_argb, Blend::kGdi);
    ClipRect tc = clipped ? Intersect(cr, opt) : cr;
    if (tc.Empty() || count == 0) return;
    // The background covers the advance box, not the ink bounds, so overhanging parts of glyphs
    // get no background of their own.
    if (dc->st.bk_mode == OPAQUE) FillRect(fs, tc, box, bk_argb, Blend::kGdi);
    // A clip made of many rectangles (rounded corners, a cut-out) meets a run in few of them.
    if (Intersect(tc, ink).Empty()) return;
    DrawRun(*font, fs, tc, dev.x, baseline, text, count, adv.data(), text_argb, Blend::kGdi);
  });
  if (opaque_rect) access.Mark(RECT{opt.left, opt.top, opt.right, opt.bottom});
  // Marks the ink bounds rather than the advance box, because glyph pixels may lie outside it. For
  // a 16-pixel cell that adds 16 pixels on the left and right and 8 above and below. ETO_CLIPPED
  // cuts the mark as it cut the drawing.
  if (count) {
    RECT r{ink.left, ink.top, ink.right, ink.bottom};
    if (clipped) r = RECT{std::max<LONG>(r.left, opt.left), std::max<LONG>(r.top, opt.top),
                          std::min<LONG>(r.right, opt.right), std::min<LONG>(r.bottom, opt.bottom)};
    access.Mark(r);
  }
  return true;
}

// Null or non-positive input gives an empty string. The count is in bytes, and callers must use
// the size of the result from here on.
std::u16string FromAnsi(LPCSTR text, int count) {
  if (!text || count <= 0) return {};
  return ToUtf16(std::string(text, static_cast<size_t>(count)));
}

// Both records have the same members up to the face name, so that part is copied as one block; the
// name is converted from UTF-8 and cut to 31 units.
LOGFONTW WideLogFont(const LOGFONTA& a) {
  LOGFONTW w{};
  std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
  // The narrow name may fill all 32 bytes without a terminator, so its length is bounded before
  // the string is built.
  size_t n = strnlen(a.lfFaceName, LF_FACESIZE);
  CopyFace(w.lfFaceName, ToUtf16(std::string(a.lfFaceName, n)).c_str());
  return w;
}

// Script names for elfScript. A charset without an entry gives an empty string rather than null,
// so the result can always be copied.
const char16_t* ScriptName(uint8_t charset) {
  switch (charset) {
    case ANSI_CHARSET: return u"Western";
    case EASTEUROPE_CHARSET: return u"Central European";
    case RUSSIAN_CHARSET: return u"Cyrillic";
    case GREEK_CHARSET: return u"Greek";
    case TURKISH_CHARSET: return u"Turkish";
    case HEBREW_CHARSET: return u"Hebrew";
    case ARABIC_CHARSET: return u"Arabic";
    case BALTIC_CHARSET: return u"Baltic";
    case VIETNAMESE_CHARSET: return u"Vietnamese";
    case THAI_CHARSET: return u"Thai";
    case SHIFTJIS_CHARSET: return u"Japanese";
    case GB2312_CHARSET: return u"CHINESE_GB2312";
    case HANGUL_CHARSET: return u"Hangul";
    case CHINESEBIG5_CHARSET: return u"CHINESE_BIG5";
    case JOHAB_CHARSET: return u"Johab";
    case SYMBOL_CHARSET: return u"Symbol";
    default: return u"";
  }
}

// Builds the two records one enumeration callback receives, for one family in one charset. Without
// family metrics the sizes, flags and font signature stay zero while the names and charset are
// still filled in.
void FillEnumRecords(const FamilyInfo& fam, uint8_t charset, ENUMLOGFONTEXW* elf, NEWTEXTMETRICEXW* ntm) {
  std::memset(elf, 0, sizeof *elf);
  std::memset(ntm, 0, sizeof *ntm);
  LOGFONTW& lf = elf->elfLogFont;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  // Fixed pitch gives 0x01 | 0x30 = 0x31, a serif family 0x02 | 0x10 = 0x12 and any other 0x02 |
  // 0x20 = 0x22. FillMetrics reads this byte below to report FF_ROMAN, so it has to be set first.
  lf.lfPitchAndFamily = static_cast<BYTE>((fam.fixed_pitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH) |
                                          (fam.fixed_pitch ? 0 : fam.serif ? FF_ROMAN : FF_SWISS));
  CopyFace(lf.lfFaceName, fam.name.c_str());
  size_t i = 0;
  // Stops one short of the array's end; the memset above supplies the terminator.
  for (; i < fam.name.size() && i + 1 < LF_FULLFACESIZE; ++i) elf->elfFullName[i] = fam.name[i];
  CopyFace(elf->elfStyle, u"Regular");
  CopyFace(elf->elfScript, ScriptName(charset));
  if (fam.has_metrics) {
    // The family's regular face at a 12-pixel em, worked out with the family list.
    const FontMetrics& m = fam.metrics;
    lf.lfHeight = m.height;
    lf.lfWidth = m.ave_char_width;
    // The cast works because NEWTEXTMETRICW begins with the same members in the same order as
    // TEXTMETRICW; the ntm members after them are set separately.
    FillMetrics(m, MetricStyle{}, &lf, reinterpret_cast<TEXTMETRICW*>(&ntm->ntmTm));
    // FillMetrics may have put the face's own charset here. The record must name the charset being
    // enumerated, so it is written again.
    ntm->ntmTm.tmCharSet = charset;
    ntm->ntmTm.ntmFlags = 0x40;  // NTM_REGULAR
    ntm->ntmTm.ntmSizeEM = static_cast<UINT>(m.units_per_em);
    ntm->ntmTm.ntmCellHeight = static_cast<UINT>(m.height);
    ntm->ntmTm.ntmAvgWidth = static_cast<UINT>(m.ave_char_width);
    ntm->ntmFontSig.fsCsb[0] = m.code_page_range1;
    ntm->ntmFontSig.fsCsb[1] = m.code_page_range2;
  }
}

// Serves both record forms: a fixed part followed by four terminated names, reached through byte
// offsets. A null out returns the full size needed, a buffer smaller than the fixed part returns
// 0, and one in between gets the record with the names cut short.
template <typename OTM, typename TM>
UINT OutlineMetrics(HDC hdc, UINT size, OTM* out, bool wide) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc) return 0;
  auto font = FontOfDC(dc);
  if (!font) return 0;
  const FontMetrics& m = font->metrics();
  const std::u16string family = font->family();
  const std::u16string style = font->weight() >= 600 ? (font->italic() ? u"Bold Italic" : u"Bold")
                                                     : (font->italic() ? u"Italic" : u"Regular");
  const std::u16string full = family + u" " + style;
  std::vector<uint8_t> names;
  UINT offsets[4];
  const std::u16string* parts[4] = {&family, &family, &style, &full};
  for (int i = 0; i < 4; ++i) {
    // Offsets count from the start of the record. For a wide "Arial" of regular weight the names
    // begin at sizeof(OTM) + 0, + 12, + 24 and + 40: twice 6 units of 2 bytes, then 8 units for
    // "Regular".
    offsets[i] = static_cast<UINT>(sizeof(OTM) + names.size());
    if (wide) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(parts[i]->c_str());
      names.insert(names.end(), p, p + (parts[i]->size() + 1) * sizeof(char16_t));
    } else {
      std::string u8 = ToUtf8(*parts[i]);
      names.insert(names.end(), u8.begin(), u8.end());
      names.push_back(0);
    }
  }
  const UINT total = static_cast<UINT>(sizeof(OTM) + names.size());
  if (!out) return total;
  if (size < sizeof(OTM)) return 0;
  // Zeroed and filled locally, so members not set below, such as the PANOSE number, read as 0, and
  // the caller's buffer is written only once everything is known.
  OTM o;
  std::memset(&o, 0, sizeof o);
  o.otmSize = total;
  FillMetrics(*font, LogFontOfDC(dc), &o.otmTextMetrics);
  o.otmfsSelection = (font->italic() ? 1u : 0u) | (font->underline() ? 2u : 0u) | (font->strikeout() ? 16u : 0u) |
                     (font->weight() >= 600 ? 32u : 0u);
  // 33 is the italic and bold bits together. With neither set the font counts as regular (64),
  // even if it is underlined or struck out.
  if (!(o.otmfsSelection & 33u)) o.otmfsSelection |= 64u;
  o.otmsCharSlopeRise = 1;
  o.otmsCharSlopeRun = 0;
  // In tenths of a degree: -120 is a 12-degree lean to the right.
  o.otmItalicAngle = font->italic() ? -120 : 0;
  o.otmEMSquare = static_cast<UINT>(m.units_per_em);
  o.otmAscent = m.ascent;
  // Heights here are measured upwards from the baseline, so the positive descent becomes negative;
  // the font box and the Mac descent follow the same rule.
  o.otmDescent = -m.descent;
  o.otmLineGap = static_cast<UINT>(m.external_leading);
  o.otmsCapEmHeight = static_cast<UINT>(m.ascent);
  o.otmsXHeight = static_cast<UINT>(m.em / 2);
  o.otmrcFontBox = RECT{0, m.ascent, m.max_char_width, -m.descent};
  o.otmMacAscent = m.ascent;
  o.otmMacDescent = -m.descent;
  o.otmMacLineGap = static_cast<UINT>(m.external_leading);
  o.otmusMinimumPPEM = 9;
  // The casts drop the fraction. An em of 16 gives a script size of 10 (10.4), a subscript offset
  // of 2 (2.24) and a superscript offset of 7 (7.68).
  const LONG sub = static_cast<LONG>(m.em * 0.65);
  o.otmptSubscriptSize = POINT{sub, sub};
  o.otmptSubscriptOffset = POINT{0, static_cast<LONG>(m.em * 0.14)};
  o.otmptSuperscriptSize = POINT{sub, sub};
  o.otmptSuperscriptOffset = POINT{0, static_cast<LONG>(m.em * 0.48)};
  o.otmsStrikeoutSize = static_cast<UINT>(m.strikeout_thickness);
  o.otmsStrikeoutPosition = m.strikeout_position;
  o.otmsUnderscoreSize = m.underline_thickness;
  o.otmsUnderscorePosition = -m.underline_position;
  // These pointer members carry offsets, not addresses; a reader adds them to the start of the
  // record.
  o.otmpFamilyName = reinterpret_cast<char*>(static_cast<uintptr_t>(offsets[0]));
  o.otmpFaceName = reinterpret_cast<char*>(static_cast<uintptr_t>(offsets[1]));
  o.otmpStyleName = reinterpret_cast<char*>(static_cast<uintptr_t>(offsets[2]));
  o.otmpFullName = reinterpret_cast<char*>(static_cast<uintptr_t>(offsets[3]));
  std::memcpy(out, &o, sizeof o);
  // Copies only as much of the names as fits after the fixed part, while otmSize still gives the
  // full size, so a caller can tell that names were cut.
  const size_t tail = std::min<size_t>(names.size(), size - sizeof(OTM));
  std::memcpy(reinterpret_cast<uint8_t*>(out) + sizeof(OTM), names.data(), tail);
  return std::min(size, total);
}

}  // namespace

// Only the face name, height, weight and the three style flags reach the request. The sign of
// lfHeight picks its meaning: -12 asks for a 12-pixel em, 16 for a cell 16 pixels high, and 0 for
// the default 16-pixel cell. A weight of 0 or less becomes 400.
FontRequest RequestFromLogFont(const LOGFONTW& lf) {
  FontRequest r;
  r.face = FaceOf(lf.lfFaceName);
  if (lf.lfHeight < 0) {
    r.size = -static_cast<double>(lf.lfHeight);
  } else if (lf.lfHeight > 0) {
    r.size = lf.lfHeight;
    r.cell_height = true;
  } else {
    r.size = 16;
    r.cell_height = true;
  }
  r.weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  r.italic = lf.lfItalic != 0;
  r.underline = lf.lfUnderline != 0;
  r.strikeout = lf.lfStrikeOut != 0;
  return r;
}

std::shared_ptr<Font> FontFromLogFont(const LOGFONTW& lf) { return GetFont(RequestFromLogFont(lf)); }

// Copies the record out under the lock, so the result stays valid if the font is deleted later. On
// false, *out is untouched.
bool LogFontOfHandle(HFONT font, LOGFONTW* out) {
  gdi::Lock lock;
  auto obj = gdi::Find(font, OBJ_FONT);
  if (!obj) return false;
  *out = static_cast<FontObject*>(obj.get())->lf;
  return true;
}

// The returned shared pointer keeps the Font alive after the lock is gone, which lets the width
// and extent functions measure without holding it.
std::shared_ptr<Font> SelectedFont(HDC hdc) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  return dc ? FontOfDC(dc) : nullptr;
}

}  // namespace velm::fonts

using namespace velm::fonts;

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* logfont) {
  if (!logfont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  gdi::Lock lock;
  LOGFONTW lf = *logfont;
  // Forces a terminator into the stored copy, whatever the caller's array held. The face itself is
  // looked up only when the font is first used.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(gdi::Register(std::make_shared<FontObject>(lf)));
}

HFONT CreateFontIndirectA(const LOGFONTA* logfont) {
  if (!logfont) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The null check above has to come first, since the conversion reads the record.
  LOGFONTW w = WideLogFont(*logfont);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // The DWORD arguments are narrowed to their low byte, the width of the record's members.
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeout);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  // A null face leaves the name empty, and the zeroed record supplies the terminator after at most
  // 31 copied units.
  if (face) {
    size_t i = 0;
    for (; face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  }
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face) {
  // The converted name must outlive the call below, which reads it through a pointer. A null face
  // is passed on as null.
  std::u16string w = face ? ToUtf16(face) : std::u16string();
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeout, charset,
                     out_precision, clip_precision, quality, pitch_and_family, face ? w.c_str() : nullptr);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc || !metrics) return FALSE;
  auto font = FontOfDC(dc);
  if (!font) return FALSE;
  // The type of the record pointer picks the wide overload; the narrow function below differs only
  // in that.
  FillMetrics(*font, LogFontOfDC(dc), metrics);
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc || !metrics) return FALSE;
  auto font = FontOfDC(dc);
  if (!font) return FALSE;
  FillMetrics(*font, LogFontOfDC(dc), metrics);
  return TRUE;
}

UINT GetOutlineTextMetricsW(HDC hdc, UINT size, LPOUTLINETEXTMETRICW metrics) {
  return OutlineMetrics<OUTLINETEXTMETRICW, TEXTMETRICW>(hdc, size, metrics, true);
}

UINT GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA metrics) {
  return OutlineMetrics<OUTLINETEXTMETRICA, TEXTMETRICA>(hdc, size, metrics, false);
}

// Answers with the face name that was asked for, not the name of the face the service found. The
// result counts the terminator: "System" needs 7. With count 4 the buffer gets "Sys" and a
// terminator, and the result is 4.
int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  gdi::Lock lock;
  DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc) return 0;
  const LOGFONTW* lf = LogFontOfDC(dc);
  std::u16string name = lf ? FaceOf(lf->lfFaceName) : u"System";
  if (!face) return static_cast<int>(name.size() + 1);
  if (count <= 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::memcpy(face, name.data(), n * sizeof(WCHAR));
  face[n] = 0;
  return static_cast<int>(n + 1);
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths) {
  // The 0xFFFF limit keeps every code within one UTF-16 unit. The caller's array must hold last -
  // first + 1 entries.
  if (!widths || last < first || last > 0xFFFF) return FALSE;
  std::shared_ptr<Font> font = SelectedFont(hdc);
  if (!font) return FALSE;
  for (UINT u = first; u <= last; ++u) widths[u - first] = font->UnitAdvance(static_cast<char16_t>(u));
  return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) { return GetCharWidthW(hdc, first, last, widths); }

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths) {
  if (!widths || last < first || last > 0xFFFF) return FALSE;
  std::shared_ptr<Font> font = SelectedFont(hdc);
  if (!font) return FALSE;
  for (UINT code = first; code <= last; ++code) {
    char32_t cp;
    // ASCII codes are characters as they stand. Code 0xC3A9 splits into lead 0xC3 and trail 0xA9,
    // giving (3 << 6) | 0x29 = 0xE9. A single byte from 0x80 to 0xFF has lead 0 and so takes the
    // 0xFFFF path.
    if (code < 0x80) {
      cp = code;
    } else {
      // A two-byte UTF-8 sequence; anything else has no character and measures as the missing glyph.
      const UINT lead = code >> 8, trail = code & 0xFF;
      cp = (lead >= 0xC2 && lead <= 0xDF && (trail & 0xC0) == 0x80) ? ((lead & 0x1F) << 6) | (trail & 0x3F) : 0xFFFF;
    }
    widths[code - first] = font->Advance(cp);
  }
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (!size || count < 0 || (count > 0 && !text)) return FALSE;
  std::shared_ptr<Font> font = SelectedFont(hdc);
  if (!font) return FALSE;
  // An empty run has width 0 but still reports the font's height, so a caller can size an empty
  // line.
  size->cx = count ? font->MeasureRun(text, static_cast<size_t>(count)) : 0;
  size->cy = font->metrics().height;
  return TRUE;
}

BOOL GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  // Checked before converting, because FromAnsi would turn bad arguments into an empty string and
  // the call would succeed.
  if (count < 0 || (count > 0 && !text)) return FALSE;
  std::u16string w = FromAnsi(text, count);
  // Passes the converted length, not count: a two-byte character is only one UTF-16 unit.
  return GetTextExtentPoint32W(hdc, w.c_str(), static_cast<int>(w.size()), size);
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  return DrawText(hdc, x, y, options, rect, text, count, dx) ? TRUE : FALSE;
}

// count and dx are per byte, while DrawText wants one advance per UTF-16 unit, so the advances are
// regrouped to match the converted text.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
  if (count > 0 && !text) return FALSE;
  std::string bytes = text ? std::string(text, count) : std::string();
  std::u16string w = ToUtf16(bytes);
  std::vector<INT> wdx;
  if (dx) {
    // Each character takes the advances of the bytes it was made of.
    size_t bi = 0;
    for (size_t ui = 0; ui < w.size(); ++ui) {
      int sum = 0;
      size_t len = 1;
      if (bi < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[bi]);
        // The lead byte tells how many bytes the character took: below 0x80 one, 110xxxxx two,
        // 1110xxxx three, 11110xxx four, and anything else counts as one.
        len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
      }
      // A four-byte character becomes two units. The first takes the sum of all four advances and
      // the second gets 0, so the pair moves the pen once. For a two-byte character with advances
      // 5 and 3, its single unit gets 8.
      const bool pair_tail = ui > 0 && w[ui] >= 0xDC00 && w[ui] < 0xE000 && w[ui - 1] >= 0xD800 && w[ui - 1] < 0xDC00;
      if (!pair_tail) {
        for (size_t k = 0; k < len && bi < bytes.size(); ++k, ++bi) sum += dx[bi];
      }
      wdx.push_back(sum);
    }
  }
  return DrawText(hdc, x, y, options, rect, w.c_str(), static_cast<UINT>(w.size()), dx ? wdx.data() : nullptr) ? TRUE
                                                                                                             : FALSE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  // A negative count has to be refused before the cast, which would turn -1 into 4294967295.
  if (count < 0) return FALSE;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // Dropping the top byte keeps a stored colour distinct from CLR_INVALID, which is 0xFFFFFFFF.
  return gdi::SwapDcSetting(hdc, &gdi::DcState::text_color, color & 0xFFFFFF, true, CLR_INVALID);
}

COLORREF GetTextColor(HDC hdc) { return gdi::ReadDcSetting(hdc, &gdi::DcState::text_color, CLR_INVALID); }

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return gdi::SwapDcSetting(hdc, &gdi::DcState::bk_color, color & 0xFFFFFF, true, CLR_INVALID);
}

COLORREF GetBkColor(HDC hdc) { return gdi::ReadDcSetting(hdc, &gdi::DcState::bk_color, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode) {
  // Only the two defined modes pass the check. Neither of them is 0, so 0 can stand for failure.
  return gdi::SwapDcSetting(hdc, &gdi::DcState::bk_mode, mode, mode == TRANSPARENT || mode == OPAQUE, 0);
}

int GetBkMode(HDC hdc) { return gdi::ReadDcSetting(hdc, &gdi::DcState::bk_mode, 0); }

UINT SetTextAlign(HDC hdc, UINT align) {
  // The mask keeps the bits 0x11F, so a stored alignment can never equal GDI_ERROR. DrawText reads
  // this value to place runs and to decide whether the current position moves.
  return gdi::SwapDcSetting(hdc, &gdi::DcState::text_align, align & TA_MASK, true, GDI_ERROR);
}

UINT GetTextAlign(HDC hdc) {
  return gdi::ReadDcSetting(hdc, &gdi::DcState::text_align, GDI_ERROR);
}

// Calls back once for each matching pair of family and charset. An empty face name matches every
// family, and DEFAULT_CHARSET every charset. The callback's 0 stops the walk and is returned;
// otherwise the last callback's result is, or 1 if nothing matched.
int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW logfont, FONTENUMPROCW proc, LPARAM lparam, DWORD) {
  if (!logfont || !proc) return 0;
  {
    // The lock covers only the DC check. It is released before the callbacks, which are the
    // caller's code and may take any time.
    gdi::Lock lock;
    if (!gdi::FindDC(hdc)) return 0;
  }
  const std::u16string want = Lower(FaceOf(logfont->lfFaceName));
  const BYTE charset = logfont->lfCharSet;
  int result = 1;
  const auto families = Families();
  for (const FamilyInfo& fam : *families) {
    if (!want.empty() && Lower(fam.name) != want) continue;
    for (uint8_t cs : fam.charsets) {
      if (charset != DEFAULT_CHARSET && cs != charset) continue;
      // Fresh records for each call, living only until the callback returns; a callback that wants
      // to keep them must copy them.
      ENUMLOGFONTEXW elf;
      NEWTEXTMETRICEXW ntm;
      FillEnumRecords(fam, cs, &elf, &ntm);
      result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), TRUETYPE_FONTTYPE, lparam);
      if (result == 0) return 0;
    }
  }
  return result;
}

// Gives one call per family instead of one per charset. A null or empty name lists all families.
int EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lparam) {
  if (!proc) return 0;
  {
    gdi::Lock lock;
    if (!gdi::FindDC(hdc)) return 0;
  }
  std::u16string want;
  if (family)
    for (size_t i = 0; family[i]; ++i) want.push_back(family[i]);
  want = Lower(want);
  int result = 1;
  const auto families = Families();
  for (const FamilyInfo& fam : *families) {
    if (!want.empty() && Lower(fam.name) != want) continue;
    ENUMLOGFONTEXW elf;
    NEWTEXTMETRICEXW ntm;
    // Uses the family's first charset, so a family entry has to list at least one.
    FillEnumRecords(fam, fam.charsets.front(), &elf, &ntm);
    result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm.ntmTm), TRUETYPE_FONTTYPE, lparam);
    if (result == 0) return 0;
  }
  return result;
}

void VelmGetIconTitleLogFont(LOGFONTW* logfont) {
  if (!logfont) return;
  *logfont = MakeLogFont(-12, FW_NORMAL, GB2312_CHARSET, DEFAULT_PITCH, u"微软雅黑");
}

}  // extern "C"
