// The painter: text through GDI+ with the font layer's face, images and nine-grids, GDI+ and vector
// shapes, soft shadows through the box blur.
#include "gui/core/widget_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_image.h"

// Null when there is no private font; on that text path FontCache::Get then gives no font and no
// text is drawn.
const Gdiplus::FontFamily* PrivateFontFamily();

namespace {

constexpr char16_t kYaheiFace[] = u"\u5FAE\u8F6F\u96C5\u9ED1";
constexpr char16_t kSimSunFace[] = u"\u5B8B\u4F53";

// Colour words carry alpha in the top byte, then blue, green and red, with red lowest. In
// 0xFF102030 red is 0x30, green 0x20 and blue 0x10.
AggColor ToAggColor(uint32_t c) {
  return AggColor{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                  static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// GDI+ expects red above blue, the reverse of a colour word, so the word is converted first.
Gdiplus::Color ToGdipColor(uint32_t c) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(ColorWordToArgb(c))); }

// COLORREF also has red in its lowest byte, so dropping the alpha is enough. Plain GDI calls
// therefore ignore transparency.
COLORREF ToColorRef(uint32_t c) { return c & 0x00FFFFFFu; }

// The YaHei face as the system's GUI font with the size and weight asked.
LOGFONTW YaheiLogFont(double size, bool bold) {
  LOGFONTW lf{};
  // Starting from the stock font fills the fields not set below with usable values.
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative height asks for the character height. Points become pixels at a fixed 96 dpi and
  // fractions are cut first: size 9 gives -12, and 10.5 counts as 10 and gives -13.
  lf.lfHeight = -MulDiv(static_cast<int>(size), 96, 72);
  // Clearing the whole name removes any tail of the stock name; the copy then brings its own
  // terminating zero.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, kYaheiFace, sizeof kYaheiFace);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfItalic = 0;
  lf.lfUnderline = 0;
  if (bold) lf.lfWeight += 700;
  return lf;
}

// Fonts are made once per path, size and style and kept: the same font draws the same pixels.
class FontCache {
 public:
  // The pointer belongs to the cache and stays valid, because entries are never removed. Null
  // means the font could not be made; that is not remembered, so the next call tries again.
  Gdiplus::Font* Get(HDC hdc, TextPath path, double size, bool bold, bool underline) {
    const Gdiplus::FontFamily* priv = path == TextPath::kPrivate ? PrivateFontFamily() : nullptr;
    // The private family's name is part of the key, so switching to another private font does not
    // return one made from the old.
    auto key = std::make_tuple(static_cast<int>(path), size, bold, underline,
                               priv ? priv->name() : std::u16string());
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    std::unique_ptr<Gdiplus::Font> font;
    const INT style = (bold ? Gdiplus::FontStyleBold : 0) | (underline ? Gdiplus::FontStyleUnderline : 0);
    switch (path) {
      case TextPath::kYahei: {
        // Size and weight come through the LOGFONT here, so style is not used on this path and an
        // underline has no effect.
        LOGFONTW lf = YaheiLogFont(size, bold);
        font = std::make_unique<Gdiplus::Font>(hdc, &lf);
        break;
      }
      case TextPath::kPrivate:
        if (!priv) return nullptr;
        font = std::make_unique<Gdiplus::Font>(priv, static_cast<Gdiplus::REAL>(size), style, Gdiplus::UnitPoint);
        break;
      case TextPath::kSimSun: {
        Gdiplus::FontFamily family(kSimSunFace);
        font = std::make_unique<Gdiplus::Font>(&family, static_cast<Gdiplus::REAL>(size), style, Gdiplus::UnitPoint);
        break;
      }
    }
    // GDI+ constructors report failure only through the status, so it is checked before the font
    // goes into the cache.
    if (!font || font->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Font* raw = font.get();
    fonts_.emplace(key, std::move(font));
    return raw;
  }

 private:
  std::map<std::tuple<int, double, bool, bool, std::u16string>, std::unique_ptr<Gdiplus::Font>> fonts_;
};

FontCache& Fonts() {
  // Never deleted, so no GDI+ font is destroyed while the process's static objects go down.
  static FontCache* cache = new FontCache();
  return *cache;
}

// A memory DC with a zeroed bottom-up 32-bit DIB section.
struct DibDC {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0;
  // Width and height must be positive. After a failure the members made so far stay set and the
  // destructor frees them, so callers can simply return.
  bool Create(HDC reference, int w, int h) {
    dc = CreateCompatibleDC(reference);
    if (!dc) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A positive height makes the rows bottom-up: the top row of the picture is the last one in
    // memory. Code that copies into bits has to count rows from the end.
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!bitmap || !p) return false;
    old = SelectObject(dc, bitmap);
    bits = static_cast<uint8_t*>(p);
    width = w;
    height = h;
    // All zero means fully transparent, so whatever is not drawn on later leaves the destination
    // unchanged when blended.
    std::memset(bits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
  }
  // Rows of 32-bit pixels need no padding, so width times height times 4 is the exact size.
  size_t bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }
  ~DibDC() {
    // The order matters: GDI does not delete a bitmap that is still selected into a DC.
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

// What a vector shape canvas holds: the same shape with the same colours and measures draws the same
// pixels, so a canvas already holding it is blended again instead of being drawn again.
struct ShapeKey {
  int kind = 0;  // 1 round rect, 2 bordered, 3 gradient, 4 callout
  int w = 0, h = 0;
  bool flip = false;
  uint32_t c1 = 0, c2 = 0;
  int radius = 0, border = 0;
  double inset = 0;
  // Used by callouts only; the other kinds leave them 0, so they compare equal there.
  int ax = 0, aw = 0, ah = 0;
  // Everything that changes the drawn pixels has to be compared here. A measure left out would
  // bring back a canvas drawn with another value of it.
  bool operator==(const ShapeKey& o) const {
    return kind == o.kind && w == o.w && h == o.h && flip == o.flip && c1 == o.c1 && c2 == o.c2 &&
           radius == o.radius && border == o.border && inset == o.inset && ax == o.ax && aw == o.aw && ah == o.ah;
  }
};

// The key of a shape of the rectangle's size.
ShapeKey MakeShapeKey(int kind, const ZuRect& rect, bool flip, uint32_t c1, uint32_t c2, int radius, double inset,
                      int border) {
  // Only the size goes in, not the position, so the same shape at another place uses the same
  // canvas.
  ShapeKey key;
  key.kind = kind;
  key.w = rect.Width();
  key.h = rect.Height();
  key.flip = flip;
  key.c1 = c1;
  key.c2 = c2;
  key.radius = radius;
  key.inset = inset;
  key.border = border;
  return key;
}

// Rendered shapes kept by key, within a count and a byte budget; the least recently used goes first.
class CanvasCache {
 public:
  // The canvas for the key and whether it still has to be drawn.
  AggCanvas* Get(const ShapeKey& key, bool* draw) {
    // The clock counts calls, not time; an entry's stamp tells when it was last asked for.
    ++clock_;
    for (Entry& e : entries_)
      if (e.key == key) {
        e.used = clock_;
        *draw = false;
        return e.canvas.get();
      }
    *draw = true;
    // Four bytes a pixel: 200 by 100 takes 80,000 bytes of the 6,291,456 allowed. A canvas of 1500
    // by 1100 needs 6,600,000 and takes the branch below.
    const size_t bytes = Bytes(key);
    if (bytes > kMaxBytes) {
      // The scratch canvas is replaced at each oversized request, so such a shape is drawn anew
      // each time and its pointer lasts only until the next one.
      scratch_ = std::make_unique<AggCanvas>();  // too big to keep among the others
      scratch_->Attach(key.w, key.h, key.flip);
      return scratch_.get();
    }
    while (!entries_.empty() && (entries_.size() >= kMaxEntries || total_ + bytes > kMaxBytes)) Evict();
    // Enough old entries have gone by now. A single canvas within the budget fits once the list is
    // empty, so the loop above comes to an end.
    Entry e{key, clock_, std::make_unique<AggCanvas>()};
    e.canvas->Attach(key.w, key.h, key.flip);
    total_ += bytes;
    entries_.push_back(std::move(e));
    // The canvas sits behind its own pointer, so a growing vector does not move it. A later Get
    // may still evict it, so it has to be used before the next call.
    return entries_.back().canvas.get();
  }

 private:
  static constexpr size_t kMaxEntries = 32;
  static constexpr size_t kMaxBytes = size_t{6} << 20;
  struct Entry {
    ShapeKey key;
    uint64_t used;
    std::unique_ptr<AggCanvas> canvas;
  };
  // The casts need positive sizes; the drawing methods return on empty rectangles before they
  // build a key.
  static size_t Bytes(const ShapeKey& k) { return static_cast<size_t>(k.w) * static_cast<size_t>(k.h) * 4; }
  // Needs at least one entry. The bytes are taken off before the erase, since the iterator is no
  // longer valid after it.
  void Evict() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->used < oldest->used) oldest = it;
    total_ -= Bytes(oldest->key);
    entries_.erase(oldest);
  }
  std::vector<Entry> entries_;
  std::unique_ptr<AggCanvas> scratch_;
  size_t total_ = 0;
  uint64_t clock_ = 0;
};

// One cache serves all painters and has no lock, so shapes have to be drawn from one thread at a
// time.
AggCanvas* ShapeCanvas(const ShapeKey& key, bool* draw) {
  static CanvasCache* cache = new CanvasCache();
  return cache->Get(key, draw);
}

// An opaque colour as one premultiplied pixel, stretched over a rectangle: the same pixels a solid
// opaque fill writes, without rasterising a path.
class OpaqueFill {
 public:
  // Tries the direct write first and falls back to stretching a one-pixel bitmap. On false the
  // caller has to draw in another way. The colour is in ARGB order, not a colour word.
  bool Fill(HDC hdc, int x, int y, int w, int h, uint32_t argb) {
    if (FillDib(hdc, x, y, w, h, argb)) return true;
    // The DC, its bitmap and the pixel are made once and kept for later calls.
    if (!dc_) {
      dc_ = CreateCompatibleDC(nullptr);
      BITMAPINFO bmi{};
      bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bmi.bmiHeader.biWidth = 1;
      bmi.bmiHeader.biHeight = 1;
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = 32;
      void* bits = nullptr;
      HBITMAP bmp = dc_ ? CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
      if (!bmp || !bits) return false;
      SelectObject(dc_, bmp);
      pixel_ = static_cast<uint32_t*>(bits);
    }
    // Reached with no pixel when an earlier call made the DC but not the bitmap; the caller then
    // keeps using its own fallback.
    if (!pixel_) return false;
    *pixel_ = argb;
    return StretchBlt(hdc, x, y, w, h, dc_, 0, 0, 1, 1, SRCCOPY) != FALSE;
  }

  // A memory DC over a 32-bit DIB section without clipping or origins (what widgets paint into) is
  // filled in its memory directly.
  static bool FillDib(HDC hdc, int x, int y, int w, int h, uint32_t argb) {
    HGDIOBJ bmp = GetCurrentObject(hdc, OBJ_BITMAP);
    DIBSECTION ds{};
    // For a DIB section GetObject fills the whole structure; for another bitmap it returns a
    // smaller size, and there is no memory to write to.
    if (!bmp || GetObjectW(bmp, sizeof ds, &ds) != static_cast<int>(sizeof ds)) return false;
    if (ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits || ds.dsBmih.biHeight == 0) return false;
    POINT vp{0, 0}, wo{0, 0};
    // With a moved origin, logical coordinates are no longer pixel positions in the bitmap, so
    // such DCs take the slower way.
    if (!GetViewportOrgEx(hdc, &vp) || !GetWindowOrgEx(hdc, &wo) || vp.x || vp.y || wo.x || wo.y) return false;
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    // The result is 0 only when no clip region is set. A region (1) or an error (-1) both rule out
    // the direct write, which would ignore clipping.
    const int clipped = GetClipRgn(hdc, probe);
    DeleteObject(probe);
    if (clipped != 0) return false;
    const int W = ds.dsBm.bmWidth, H = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
    // The rectangle is cut to the bitmap: x -5 with width 20 fills columns 0 to 14. The sums run
    // in 64 bits so that a large width cannot overflow.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min<long long>(static_cast<long long>(x) + w, W), y1 = std::min<long long>(static_cast<long long>(y) + h, H);
    const bool bottom_up = ds.dsBmih.biHeight > 0;
    auto* bits = static_cast<uint32_t*>(ds.dsBm.bmBits);
    // The stride is counted in pixels, not bytes, because bits is a pointer to 32-bit words.
    const size_t stride = static_cast<size_t>(ds.dsBm.bmWidthBytes) / 4;
    for (int row = y0; row < y1; ++row) {
      // In a bottom-up bitmap of height 10, picture row 0 is memory row 9.
      uint32_t* line = bits + static_cast<size_t>(bottom_up ? H - 1 - row : row) * stride;
      std::fill(line + x0, line + x1, argb);
    }
    return true;
  }

 private:
  HDC dc_ = nullptr;
  uint32_t* pixel_ = nullptr;
};

OpaqueFill& Opaque() {
  static OpaqueFill* fill = new OpaqueFill();
  return *fill;
}

// The source must hold premultiplied 32-bit pixels, as AC_SRC_ALPHA requires. The constant alpha
// scales them further and is clamped here, so 300 counts as 255.
bool Blend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, int alpha) {
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), AC_SRC_ALPHA};
  return GdiAlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, bf) != FALSE;
}

// The numbers are GDI+'s own alignment values: 0 near, 1 centre, 2 far.
void SetupFormat(Gdiplus::StringFormat* fmt, int halign, int valign) {
  fmt->SetAlignment(static_cast<Gdiplus::StringAlignment>(halign));
  fmt->SetLineAlignment(static_cast<Gdiplus::StringAlignment>(valign));
}

}  // namespace

namespace {

// Nine-grids whose parts do not overlap are composed once per image, source, margins and size into a
// transparent buffer, which is then blended in one piece: each destination pixel takes exactly one
// source pixel either way, so the result is the same as blending the nine parts one by one.
class NineGridCache {
 public:
  struct Key {
    // A bitmap is known by its handle alone, so its pixels have to stay the same while grids made
    // from it are kept.
    HBITMAP bitmap;
    // margins holds four amounts, not an area: right and bottom are the widths of those edges.
    ZuRect src, margins;
    int w, h;
    bool operator==(const Key& o) const {
      return bitmap == o.bitmap && src == o.src && margins == o.margins && w == o.w && h == o.h;
    }
  };
  // The DC holding the composed grid, or null when it cannot be made.
  HDC Get(const Key& key) {
    ++clock_;
    for (Entry& e : entries_)
      if (e.key == key) {
        e.used = clock_;
        return e.dib->dc;
      }
    const size_t bytes = static_cast<size_t>(key.w) * static_cast<size_t>(key.h) * 4;
    // One grid may take at most a quarter of the budget, 1,572,864 bytes. A 700 by 600 grid needs
    // 1,680,000, so it gets null and the caller draws the parts directly.
    if (bytes > kMaxBytes / 4) return nullptr;
    while (!entries_.empty() && (entries_.size() >= kMaxEntries || total_ + bytes > kMaxBytes)) Evict();
    auto dib = std::make_unique<DibDC>();
    // A failed buffer is dropped before it is counted, so total_ covers stored entries only.
    if (!dib->Create(nullptr, key.w, key.h)) return nullptr;
    // Composed at full alpha; the caller's alpha is applied when the result is blended, so one
    // entry serves every opacity.
    DrawNinePatchBitmap(dib->dc, key.bitmap, ZuRect(0, 0, key.w, key.h), key.src, key.margins.left, key.margins.top,
                        key.margins.right, key.margins.bottom, 255);
    total_ += bytes;
    entries_.push_back(Entry{key, clock_, std::move(dib)});
    return entries_.back().dib->dc;
  }

 private:
  static constexpr size_t kMaxEntries = 64;
  static constexpr size_t kMaxBytes = size_t{6} << 20;
  struct Entry {
    Key key;
    uint64_t used;
    std::unique_ptr<DibDC> dib;
  };
  void Evict() {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->used < oldest->used) oldest = it;
    // The same sum as in Get, or total_ would drift away from what is stored.
    total_ -= static_cast<size_t>(oldest->key.w) * static_cast<size_t>(oldest->key.h) * 4;
    entries_.erase(oldest);
  }
  std::vector<Entry> entries_;
  size_t total_ = 0;
  uint64_t clock_ = 0;
};

// Blends a nine-grid (margins as left, top, right, bottom amounts) through the cache when its parts
// tile the destination without overlap; answers false when it has to be drawn part by part.
bool BlendCachedNineGrid(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int l, int t, int r, int b,
                         int alpha) {
  const int w = dest.Width(), h = dest.Height();
  // The margins have to fit the destination. With 12 on the left and 12 on the right of a width of
  // 20 the parts would overlap, and blending them in one piece would give other pixels.
  if (w <= 0 || h <= 0 || l < 0 || t < 0 || r < 0 || b < 0 || l + r > w || t + b > h) return false;
  if (l + r > src.Width() || t + b > src.Height()) return false;
  BITMAP bm{};
  // Other depths carry no alpha channel to compose into a transparent buffer.
  if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32) return false;
  static NineGridCache* cache = new NineGridCache();
  HDC composed = cache->Get(NineGridCache::Key{bitmap, src, ZuRect(l, t, r, b), w, h});
  if (!composed) return false;
  // A failed blend also answers false, so the caller still draws the grid part by part.
  return Blend(hdc, dest.left, dest.top, w, h, composed, 0, 0, w, h, alpha);
}

}  // namespace

// Rounds up so that a measured text is never cut: 41.2 becomes 42.
int RoundUpMeasure(double value) { return static_cast<int>(std::ceil(value)); }

// Callers draw in the widget's own coordinates. The offset to the frame is worked out once here:
// bounds at 10 and a frame at 110 add 100 to each x. A painter therefore has to be made after the
// widget is placed.
WidgetPainter::WidgetPainter(ZuWidget* widget) : widget_(widget) {
  if (!widget) return;
  ZuRect frame = widget->GetFrameRect();
  ZuRect b = widget->GetBounds();
  ox_ = frame.left - b.left;
  oy_ = frame.top - b.top;
}

// ---- Text ----

void WidgetPainter::DrawText(HDC hdc, const std::u16string& text, const std::u16string&, const ZuRect& rect,
                             uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                             bool underline, bool anti_alias, int trimming, bool) {
  if (!widget_ || !hdc) return;
  // The face argument is unnamed and unused; the current text path decides the font.
  const TextPath path = CurrentTextPath();
  // The YaHei path has no underline, so it is asked for without one and no second copy of the same
  // font is cached.
  Gdiplus::Font* font = Fonts().Get(hdc, path, size, bold, path == TextPath::kYahei ? false : underline);
  if (!font) return;
  Gdiplus::Graphics g(hdc);
  if (g.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::StringFormat fmt;
  SetupFormat(&fmt, halign, valign);
  if (path == TextPath::kYahei) {
    fmt.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming));
    // With several lines, LineLimit lays out whole lines only, so no line is cut through at the
    // bottom edge.
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : Gdiplus::StringFormatFlagsLineLimit);
  } else {
    // The other two paths end cut text in an ellipsis whatever trimming was asked for.
    fmt.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : 0);
  }
  g.SetTextRenderingHint(anti_alias ? Gdiplus::TextRenderingHintAntiAlias : Gdiplus::TextRenderingHintClearTypeGridFit);
  uint32_t c = color;
  // The other two paths draw a full alpha as 254.
  if (path != TextPath::kYahei && (c >> 24) == 255) c = (c & 0x00FFFFFFu) | 0xFE000000u;
  Gdiplus::SolidBrush brush(ToGdipColor(c));
  // On the SimSun path the text sits 2 pixels lower. The layout box is also one pixel less high
  // than the rectangle on all paths.
  const float y_shift = path == TextPath::kSimSun ? 2.0f : 0.0f;
  Gdiplus::RectF layout(static_cast<float>(rect.left + ox_), static_cast<float>(rect.top + oy_) + y_shift,
                        static_cast<float>(rect.Width()), static_cast<float>(rect.Height() - 1));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, &fmt, &brush);
}

// Always uses the YaHei font, whatever the current text path, and ignores the face and underline
// arguments. Unlike DrawText it leaves a full alpha at 255 and does not need a widget.
void WidgetPainter::DrawTextWithFont(HDC hdc, const std::u16string& text, const std::u16string&, const ZuRect& rect,
                                     uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                                     bool, bool anti_alias, int trimming, bool) {
  if (!hdc) return;
  Gdiplus::Font* font = Fonts().Get(hdc, TextPath::kYahei, size, bold, false);
  if (!font) return;
  Gdiplus::Graphics g(hdc);
  if (g.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::StringFormat fmt;
  SetupFormat(&fmt, halign, valign);
  fmt.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming));
  fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : 0);
  g.SetTextRenderingHint(anti_alias ? Gdiplus::TextRenderingHintAntiAlias : Gdiplus::TextRenderingHintClearTypeGridFit);
  Gdiplus::SolidBrush brush(ToGdipColor(color));
  Gdiplus::RectF layout(static_cast<float>(rect.left + ox_), static_cast<float>(rect.top + oy_),
                        static_cast<float>(rect.Width()), static_cast<float>(rect.Height() - 1));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, &fmt, &brush);
}

void WidgetPainter::DrawBlurredText(HDC hdc, const std::u16string& text, const std::u16string&, const ZuRect& rect,
                                    uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                                    bool, bool anti_alias, int trimming, bool) {
  // The text is drawn into a transparent buffer of the rectangle's size, blurred into a second one
  // and blended at alpha 155, so its soft edge cannot reach past the rectangle.
  const int W = rect.Width(), H = rect.Height();
  if (!hdc || W <= 0 || H <= 0) return;
  DibDC first;
  if (!first.Create(nullptr, W, H)) return;
  SetGraphicsMode(first.dc, GM_ADVANCED);
  SetBkMode(first.dc, TRANSPARENT);
  SetTextAlign(first.dc, TA_LEFT | TA_TOP);
  Gdiplus::Font* font = Fonts().Get(hdc, TextPath::kYahei, size, bold, false);
  if (!font) return;
  {
    // The block ends the Graphics before the bits are read, so all GDI+ drawing has reached the
    // buffer when the blur starts.
    Gdiplus::Graphics g(first.dc);
    Gdiplus::StringFormat fmt;
    SetupFormat(&fmt, halign, valign);
    fmt.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming));
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : 0);
    g.SetTextRenderingHint(anti_alias ? Gdiplus::TextRenderingHintAntiAlias
                                      : Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::SolidBrush brush(ToGdipColor(color));
    // The buffer has its own origin, so the layout starts at 0, 0; the offsets are added at the
    // final blend.
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), font,
                 Gdiplus::RectF(0, 0, static_cast<float>(W), static_cast<float>(H - 1)), &fmt, &brush);
  }
  DibDC second;
  if (!second.Create(hdc, W, H)) return;
  PixelBuffer src, dst;
  // The pixel buffers are laid over the bits of the two DIBs, so the blur works on them directly
  // and both DIBs have to outlive it.
  src.Wrap(first.bytes(), first.bits);
  dst.Wrap(second.bytes(), second.bits);
  BoxBlur(&src, &dst, 5, 5, ZuSize(W, H), 2);
  // The second buffer holds the text after three of the four one-dimensional passes.
  Blend(hdc, rect.left + ox_, rect.top + oy_, W, H, second.dc, 0, 0, W, H, 155);
}

// Uses the same text path as DrawText, so the measure fits what is drawn there. On failure width
// and height are left untouched; callers should set them beforehand.
void WidgetPainter::MeasureTextSize(const std::u16string& text, int* width, int* height, const std::u16string&,
                                   double size, bool bold) {
  // Measuring needs no paint DC, so the display's own is opened for this call.
  HDC ic = CreateDCW(u"display", nullptr, nullptr, nullptr);
  if (!ic) return;
  Gdiplus::Font* font = Fonts().Get(ic, CurrentTextPath(), size, bold, false);
  if (font) {
    // The Graphics lives inside this block so that it is gone before the DC is deleted below.
    Gdiplus::Graphics g(ic);
    Gdiplus::RectF box;
    if (g.MeasureString(text.c_str(), static_cast<INT>(text.size()), font, Gdiplus::RectF(1, 1, 0, 30), &box) ==
        Gdiplus::Ok) {
      // Either result may be left out; MeasureTextWidth passes null for the height.
      if (width) *width = RoundUpMeasure(box.Width);
      if (height) *height = RoundUpMeasure(box.Height);
    }
  }
  DeleteDC(ic);
}

void WidgetPainter::MeasureTextWidth(const std::u16string& text, int* width, const std::u16string& face, double size,
                                     bool bold) {
  MeasureTextSize(text, width, nullptr, face, size, bold);
}

void WidgetPainter::DrawTextGdi(HDC hdc, const std::u16string& text, const ZuRect& rect, const std::u16string& face,
                                uint32_t color, int size) {
  if (!hdc) return;
  // Here the DC's real resolution counts: size 9 at 96 dpi gives a height of -12. This method does
  // use the face given.
  HFONT font = CreateFontW(-MulDiv(size, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                           face.c_str());
  if (!font) return;
  SetMapMode(hdc, MM_TEXT);
  HGDIOBJ old = SelectObject(hdc, font);
  int old_mode = SetBkMode(hdc, TRANSPARENT);
  COLORREF old_color = SetTextColor(hdc, ToColorRef(color));
  // Only the top-left corner of the rectangle is used: the text is neither wrapped nor cut to its
  // width.
  TextOutW(hdc, rect.left + ox_, rect.top + oy_, text.c_str(), static_cast<int>(text.size()));
  // The caller's DC gets its colour, mode and font back. The font must be out of the DC before it
  // is deleted.
  SetTextColor(hdc, old_color);
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old);
  DeleteObject(font);
}

void WidgetPainter::DrawIconText(HDC hdc, const std::u16string& text, const ZuRect& rect, uint32_t color, int, int,
                                 bool, int pixel_size) {
  IconFontCanvas* canvas = GetIconFontCanvas();
  if (!canvas || !hdc || rect.Width() <= 0 || rect.Height() <= 0) return;
  // The icon canvas is shared, so it is sized for this rectangle before each drawing. The
  // alignment arguments are not used; the text starts at its corner.
  canvas->Attach(rect.Width(), rect.Height(), true);
  AggColor c = ToAggColor(color);
  canvas->DrawIconString(text.c_str(), 0, 0, pixel_size, pixel_size, c.a, c.r, c.g, c.b);
  canvas->BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

// ---- Images ----

void WidgetPainter::DrawBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!widget_ || !bitmap) return;
  // Shift moves the destination to the frame; the source stays in bitmap coordinates. The cast
  // keeps only the low byte, so alpha has to be within 0 to 255: 256 would become 0.
  AlphaBlendBitmap(hdc, bitmap, Shift(dest), src, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawBitmap(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src, int alpha) {
  // A null image draws nothing, so callers can pass a skin image that was not found.
  if (image) DrawBitmap(hdc, image->bitmap, dest, src, alpha);
}

void WidgetPainter::DrawBitmapExtendEdges(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!widget_ || !bitmap) return;
  // Follows the same coordinate and alpha rules as DrawBitmap.
  AlphaBlendBitmapExtendEdges(hdc, bitmap, Shift(dest), src, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawBitmapExtendEdges(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src,
                                          int alpha) {
  if (image) DrawBitmapExtendEdges(hdc, image->bitmap, dest, src, alpha);
}

void WidgetPainter::DrawNinePatch(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int margin,
                                  int alpha) {
  if (!widget_ || !bitmap) return;
  // The composed copy is tried first. Overlapping parts, other bit depths and very large sizes
  // come back false and are drawn directly.
  if (BlendCachedNineGrid(hdc, bitmap, Shift(dest), src, margin, margin, margin, margin, alpha)) return;
  DrawNinePatchBitmap(hdc, bitmap, Shift(dest), src, margin, margin, margin, margin, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawNinePatchMargins(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src,
                                         const ZuRect& margins, int alpha) {
  if (!widget_ || !bitmap) return;
  // The margins' right and bottom amounts are their Width() and Height(), not the right and bottom
  // fields. ZuRect(4, 6, 12, 16) means 4 left, 6 top, 8 right and 10 bottom.
  if (BlendCachedNineGrid(hdc, bitmap, Shift(dest), src, margins.left, margins.top, margins.Width(),
                          margins.Height(), alpha))
    return;
  DrawNinePatchBitmap(hdc, bitmap, Shift(dest), src, margins.left, margins.top, margins.Width(), margins.Height(),
                      static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawAggImage(HDC hdc, AggImage* image, const ZuRect& dest, const ZuRect& src, int alpha,
                                 bool circle) {
  if (!image || !hdc) return;
  image->Draw(hdc, Shift(dest), src, circle, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawImage(HDC hdc, Gdiplus::Image* image, const ZuRect& dest, const ZuRect& src) {
  if (!image || !hdc) return;
  Gdiplus::Graphics g(hdc);
  ZuRect d = Shift(dest);
  // UnitPixel measures the source in pixels, so the resolution stored in an image does not change
  // which part is taken.
  g.DrawImage(image, Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()), src.left, src.top, src.Width(),
              src.Height(), Gdiplus::UnitPixel);
}

void WidgetPainter::DrawIcon(HDC hdc, HICON icon, const ZuRect& rect) {
  if (!icon || !hdc) return;
  // The icon is stretched to the rectangle; DI_NORMAL draws its picture and mask together.
  DrawIconEx(hdc, rect.left + ox_, rect.top + oy_, icon, rect.Width(), rect.Height(), 0, nullptr, DI_NORMAL);
}

void WidgetPainter::DrawPixels(HDC hdc, const uint8_t* pixels, const ZuRect& dest, const ZuRect& buffer_rect,
                               int alpha) {
  // Copies without scaling. The pixels must be premultiplied, bottom-up, and buffer_rect wide with
  // no gaps between rows.
  const int dw = dest.Width(), dh = dest.Height();
  const int bw = buffer_rect.Width(), bh = buffer_rect.Height();
  if (!pixels || !hdc || dw <= 0 || dh <= 0 || bw <= 0 || bh <= 0) return;
  DibDC dib;
  // The temporary picture starts transparent, so a destination larger than the buffer leaves its
  // right and lower parts unchanged.
  if (!dib.Create(hdc, dw, dh)) return;
  // Both are bottom-up and meet at their top-left corners: copy only the part they share.
  const int w = std::min(dw, bw), h = std::min(dh, bh);
  for (int y = 0; y < h; ++y) {
    // Rows are counted from the top of both pictures: with a buffer 8 high and a destination 10
    // high, y 0 copies buffer row 7 to destination row 9.
    const uint8_t* from = pixels + static_cast<size_t>(bh - 1 - y) * static_cast<size_t>(bw) * 4;
    uint8_t* to = dib.bits + static_cast<size_t>(dh - 1 - y) * static_cast<size_t>(dw) * 4;
    std::memcpy(to, from, static_cast<size_t>(w) * 4);
  }
  Blend(hdc, dest.left + ox_, dest.top + oy_, dw, dh, dib.dc, 0, 0, dw, dh, alpha);
}

void WidgetPainter::DrawPixelsStretched(HDC hdc, const uint8_t* pixels, const ZuRect& dest, const ZuRect& buffer_rect,
                                        const ZuRect& src, int alpha) {
  const int bw = buffer_rect.Width(), bh = buffer_rect.Height();
  if (!pixels || !hdc || bw <= 0 || bh <= 0) return;
  DibDC dib;
  if (!dib.Create(hdc, bw, bh)) return;
  // The whole buffer is copied at its own size, so it must hold bw times bh times 4 bytes. The
  // scaling from src to dest happens in the blend.
  std::memcpy(dib.bits, pixels, dib.bytes());
  ZuRect d = Shift(dest);
  Blend(hdc, d.left, d.top, d.Width(), d.Height(), dib.dc, src.left, src.top, src.Width(), src.Height(), alpha);
}

void WidgetPainter::AlphaBlendDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!hdc || !source) return;
  ZuRect d = Shift(dest);
  // The source DC has to hold premultiplied 32-bit pixels, as for every use of Blend.
  Blend(hdc, d.left, d.top, d.Width(), d.Height(), source, src.left, src.top, src.Width(), src.Height(), alpha);
}

void WidgetPainter::BitBltDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src_point) {
  if (!hdc || !source) return;
  ZuRect d = Shift(dest);
  // Copies without blending. Only the corner of src_point is used; the size comes from the
  // destination.
  BitBlt(hdc, d.left, d.top, d.Width(), d.Height(), source, src_point.left, src_point.top, SRCCOPY);
}

// ---- Shapes ----

void WidgetPainter::FillRect(HDC hdc, const ZuRect& rect, uint32_t color) {
  if (!hdc) return;
  // Opaque colours skip GDI+, since nothing has to be mixed with what lies below. If the quick
  // fill fails, the code goes on to the GDI+ way.
  if ((color >> 24) == 0xFF) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    ZuRect r = Shift(rect);
    if (Opaque().Fill(hdc, r.left, r.top, r.Width(), r.Height(), ColorWordToArgb(color))) return;
  }
  Gdiplus::Graphics g(hdc);
  Gdiplus::SolidBrush brush(ToGdipColor(color));
  ZuRect r = Shift(rect);
  g.FillRectangle(&brush, Gdiplus::Rect(r.left, r.top, r.Width(), r.Height()));
}

void WidgetPainter::FillRectAntialiased(HDC hdc, const ZuRect& rect, uint32_t color) {
  if (!hdc) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(ToGdipColor(color));
  ZuRect r = Shift(rect);
  // Takes float coordinates with smoothing on; the other fill uses whole pixels and no smoothing.
  g.FillRectangle(&brush, Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top),
                                         static_cast<float>(r.Width()), static_cast<float>(r.Height())));
}

void WidgetPainter::FillGradientRect(HDC hdc, const ZuRect& rect, uint32_t color1, uint32_t color2, double angle) {
  if (!hdc) return;
  ZuRect r = Shift(rect);
  Gdiplus::Rect gr(r.left, r.top, r.Width(), r.Height());
  // The last argument lets the angle scale with the rectangle, so a diagonal gradient follows its
  // corners even when it is not square.
  Gdiplus::LinearGradientBrush brush(gr, ToGdipColor(color1), ToGdipColor(color2), static_cast<Gdiplus::REAL>(angle),
                                     TRUE);
  // Mirrored tiles keep the colour steady at the border, where a plain repeat could show a line of
  // the opposite colour.
  brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  Gdiplus::Graphics g(hdc);
  g.FillRectangle(&brush, gr);
}

namespace {

// Takes a rectangle that is already shifted; the three outline methods below differ only in the
// two flags.
void StrokeRect(HDC hdc, const ZuRect& r, uint32_t color, int pen_width, bool dashed, bool aa) {
  if (!hdc) return;
  Gdiplus::Graphics g(hdc);
  if (aa) g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
  if (dashed) {
    // Dash lengths count in pen widths: a pen of 2 draws 2 pixels and leaves out 2.
    const Gdiplus::REAL dash[2] = {1, 1};
    pen.SetDashPattern(dash, 2);
  }
  // GDI+ draws the right and bottom lines at left plus width and top plus height, so with a pen of
  // 1 the outline covers one more pixel each way than a fill of the same rectangle.
  g.DrawRectangle(&pen, Gdiplus::Rect(r.left, r.top, r.Width(), r.Height()));
}

}  // namespace

void WidgetPainter::DrawRect(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width) {
  StrokeRect(hdc, Shift(rect), color, pen_width, false, false);
}

void WidgetPainter::DrawDashedRect(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width) {
  StrokeRect(hdc, Shift(rect), color, pen_width, true, false);
}

void WidgetPainter::DrawRectAntialiased(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width) {
  StrokeRect(hdc, Shift(rect), color, pen_width, false, true);
}

void WidgetPainter::DrawLine(HDC hdc, const ZuPoint& from, const ZuPoint& to, int pen_width, uint32_t color,
                             bool anti_alias) {
  if (!hdc) return;
  // pen_width and the colour's alpha count only for the smoothed line; the GDI line below is one
  // pixel wide and opaque.
  if (anti_alias) {
    Gdiplus::Graphics g(hdc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
    g.DrawLine(&pen, from.x + ox_, from.y + oy_, to.x + ox_, to.y + oy_);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, from.x + ox_, from.y + oy_, nullptr);
  // LineTo leaves out the end point itself, so a line from 0 to 10 covers pixels 0 to 9.
  LineTo(hdc, to.x + ox_, to.y + oy_);
  // The pen has to leave the DC before it can be deleted.
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void WidgetPainter::DrawDashedLine(HDC hdc, const ZuPoint& from, const ZuPoint& to, int pen_width, uint32_t color) {
  if (!hdc) return;
  Gdiplus::Graphics g(hdc);
  Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
  const Gdiplus::REAL dash[2] = {1, 1};
  pen.SetDashPattern(dash, 2);
  g.DrawLine(&pen, from.x + ox_, from.y + oy_, to.x + ox_, to.y + oy_);
}

void WidgetPainter::DrawArc(HDC hdc, const ZuRect& rect, uint32_t color, double start, double sweep, int pen_width) {
  if (!hdc) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
  ZuRect r = Shift(rect);
  // The angles are in degrees, clockwise from the right-hand side of the ellipse that fits the
  // rectangle.
  g.DrawArc(&pen,
            Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                           static_cast<float>(r.Height())),
            static_cast<Gdiplus::REAL>(start), static_cast<Gdiplus::REAL>(sweep));
}

namespace {

// Adds the painter's offset to each point and closes the figure, so callers need not repeat the
// first point. An empty list adds nothing.
void PolygonPath(const std::vector<ZuPoint>& points, int ox, int oy, Gdiplus::GraphicsPath* path) {
  std::vector<Gdiplus::Point> pts;
  pts.reserve(points.size());
  for (const ZuPoint& p : points) pts.emplace_back(p.x + ox, p.y + oy);
  if (!pts.empty()) path->AddPolygon(pts.data(), static_cast<INT>(pts.size()));
}

}  // namespace

void WidgetPainter::FillPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color) {
  // Fewer than three points enclose no area.
  if (!hdc || points.size() < 3) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  PolygonPath(points, ox_, oy_, &path);
  Gdiplus::SolidBrush brush(ToGdipColor(color));
  g.FillPath(&brush, &path);
}

void WidgetPainter::DrawPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color) {
  if (!hdc || points.size() < 2) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  PolygonPath(points, ox_, oy_, &path);
  Gdiplus::Pen pen(ToGdipColor(color), 1);
  g.DrawPath(&pen, &path);
}

void WidgetPainter::DrawDashedPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color) {
  if (!hdc || points.size() < 2) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  PolygonPath(points, ox_, oy_, &path);
  Gdiplus::Pen pen(ToGdipColor(color), 1);
  const Gdiplus::REAL dash[2] = {1, 1};
  // The pen is one pixel wide, so the dashes are single pixels with single gaps.
  pen.SetDashPattern(dash, 2);
  g.DrawPath(&pen, &path);
}

void WidgetPainter::SetPixel(HDC hdc, const ZuPoint& point, uint32_t color) {
  // The leading colons reach the GDI function; without them the name would mean this method. The
  // colour's alpha is dropped.
  if (hdc) ::SetPixel(hdc, point.x + ox_, point.y + oy_, ToColorRef(color));
}

void WidgetPainter::DrawRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset,
                                  int border_width) {
  const int w = rect.Width(), h = rect.Height();
  // A colour word of 0 is fully transparent, so there is nothing to draw and no canvas is put in
  // the cache.
  if (w <= 0 || h <= 0 || color == 0 || !hdc) return;
  const int x = rect.left + ox_, y = rect.top + oy_;
  // A square one-pixel opaque outline on the pixel grid covers its edge pixels fully and nothing
  // else: four opaque strips are those pixels, with no shape canvas of the rectangle's size (a
  // window's frame would otherwise be rasterised into a window-sized canvas).
  if (radius == 0 && border_width == 1 && inset == 0.5 && (color >> 24) == 0xFF && w > 2 && h > 2) {
    const uint32_t argb = ColorWordToArgb(color);
    // The sides leave out the first and last row, which the top and bottom strips cover: at 100 by
    // 50 that is two strips of 100 by 1 and two of 1 by 48. If one fill fails, the whole outline
    // is drawn through the canvas below.
    if (Opaque().Fill(hdc, x, y, w, 1, argb) && Opaque().Fill(hdc, x, y + h - 1, w, 1, argb) &&
        Opaque().Fill(hdc, x, y + 1, 1, h - 2, argb) && Opaque().Fill(hdc, x + w - 1, y + 1, 1, h - 2, argb))
      return;
  }
  // The second colour is not used by this kind and stays 0, so equal shapes always get equal keys.
  ShapeKey key = MakeShapeKey(1, rect, true, color, 0, radius, inset, border_width);
  bool draw = true;
  AggCanvas* canvas = ShapeCanvas(key, &draw);
  // A kept canvas already holds the shape; only a new one is drawn on.
  if (draw) {
    AggColor c = ToAggColor(color);
    canvas->RoundRect(c.a, c.r, c.g, c.b, radius, border_width, inset);
  }
  // Away from the edges an outline leaves the canvas transparent and a fill covers it fully. Blending
  // transparent pixels changes nothing and blending fully covered opaque ones writes the colour, so
  // only the four bands along the edges are blended; an opaque fill's middle is written directly.
  const int m = static_cast<int>(std::ceil(border_width / 2.0 + std::fabs(inset))) + std::max(radius, 0) + 2;
  // A border of 1 with inset 0.5 and radius 4 gives m = 1 + 4 + 2 = 7, so the bands are 7 pixels
  // thick and hold the corners whole.
  const bool opaque_fill = border_width == 0 && (color >> 24) == 0xFF;
  // The whole canvas is blended when the bands would meet, as in a shape 14 pixels wide with m 7,
  // or when a translucent fill also has to be mixed in the middle.
  if ((border_width <= 0 && !opaque_fill) || radius < 0 || 2 * m >= w || 2 * m >= h) {
    canvas->BlitTo(hdc, x, y);
    return;
  }
  // The top and bottom bands take the full width and the side bands only the rows between them. No
  // pixel is blended twice, which would darken translucent edges.
  canvas->BlitPartTo(hdc, x, y, ZuRect(0, 0, w, m));
  canvas->BlitPartTo(hdc, x, y, ZuRect(0, h - m, w, h));
  canvas->BlitPartTo(hdc, x, y, ZuRect(0, m, m, h - m));
  canvas->BlitPartTo(hdc, x, y, ZuRect(w - m, m, w, h - m));
  if (opaque_fill) {
    // The middle is fully covered by one opaque colour, so writing it gives the same pixels as
    // blending. If the direct fill fails, that part comes from the canvas.
    if (!Opaque().Fill(hdc, x + m, y + m, w - 2 * m, h - 2 * m, ColorWordToArgb(color)))
      canvas->BlitPartTo(hdc, x, y, ZuRect(m, m, w - m, h - m));
  }
}

void WidgetPainter::FillRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset) {
  // A border width of 0 is what makes DrawRoundRect fill the shape instead of outlining it.
  DrawRoundRect(hdc, rect, color, radius, inset, 0);
}

void WidgetPainter::DrawBorderedRoundRect(HDC hdc, const ZuRect& rect, uint32_t fill, uint32_t border, int radius,
                                          double inset, int border_width) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc) return;
  // Fill and border colours are both in the key, so a change of either, such as a hover colour,
  // gets its own canvas and going back finds the old one.
  ShapeKey key = MakeShapeKey(2, rect, true, fill, border, radius, inset, border_width);
  bool draw = true;
  AggCanvas* canvas = ShapeCanvas(key, &draw);
  if (draw) canvas->BorderedRoundRect(ToAggColor(fill), ToAggColor(border), radius, border_width, inset);
  // The canvas holds the shape at its own origin; the place in the frame is added only now, so
  // moving a widget does not redraw the shape.
  canvas->BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

void WidgetPainter::DrawGradientRoundRect(HDC hdc, const ZuRect& rect, uint32_t top, uint32_t bottom, int radius,
                                          double inset, int border_width) {
  // The lower colour's alpha alone decides whether anything is drawn: if it is 0 the method
  // returns, even with a visible top colour.
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc || (bottom >> 24) == 0) return;
  // The key keeps the colours in the caller's order although they are swapped for drawing; what
  // counts is that the same order is used each time.
  ShapeKey key = MakeShapeKey(3, rect, true, top, bottom, radius, inset, border_width);
  bool draw = true;
  AggCanvas* canvas = ShapeCanvas(key, &draw);
  // The canvas is flipped, so the colour given first shows at the bottom.
  if (draw) canvas->GradientRoundRect(ToAggColor(bottom), ToAggColor(top), radius, border_width, inset);
  canvas->BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

void WidgetPainter::DrawCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect,
                                uint32_t fill, uint32_t border, int radius, double inset, int border_width) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc) return;
  // Callouts use an unflipped canvas, and the flag is part of the key.
  ShapeKey key = MakeShapeKey(4, rect, false, fill, border, radius, inset, border_width);
  // MakeShapeKey knows nothing of the arrow, so its three measures are added by hand. Without them
  // a callout with its arrow elsewhere would be given the old picture.
  key.ax = arrow_x;
  key.aw = arrow_width;
  key.ah = arrow_height;
  bool draw = true;
  AggCanvas* canvas = ShapeCanvas(key, &draw);
  // The arrow's measures are cast to unsigned, so they must not be negative.
  if (draw)
    canvas->CalloutRect(static_cast<unsigned>(arrow_x), static_cast<unsigned>(arrow_width),
                        static_cast<unsigned>(arrow_height), ToAggColor(fill), ToAggColor(border), radius, border_width,
                        inset);
  canvas->BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

namespace {

// The shadow recipe: the shape drawn inset into a zeroed W x H buffer, blurred three passes, then
// either handed out or blended at the rectangle's place.
template <class DrawShape>
void ShadowShape(HDC hdc, int x, int y, const ZuRect& rect, const ZuRect& shadow, bool flip, PixelBuffer* out,
                 DrawShape draw) {
  // The buffers are exactly as large as the rectangle, so the caller's rectangle has to include
  // the room the soft edge needs.
  const int W = rect.Width(), H = rect.Height();
  DibDC first;
  if (!first.Create(nullptr, W, H)) return;
  SetGraphicsMode(first.dc, GM_ADVANCED);
  SetBkMode(first.dc, TRANSPARENT);
  SetTextAlign(first.dc, TA_LEFT | TA_TOP);
  // If the shadow's edges leave no room inside the rectangle, no shape is drawn and the result
  // stays transparent.
  if (W - shadow.right > 0 && H - shadow.bottom > 0) {
    // shadow.left is the inset on all four sides: a rectangle of 18 by 18 with left 2 holds a
    // shape of 14 by 14 at 2, 2.
    const int cw = W - 2 * shadow.left, ch = H - 2 * shadow.left;
    if (cw > 0 && ch > 0) {
      // A canvas of its own and not a cached one: this drawing is only the input of the blur, and
      // a caller that repeats it can keep the result through out.
      AggCanvas canvas;
      canvas.Attach(cw, ch, flip);
      draw(&canvas);
      canvas.BlitTo(first.dc, shadow.left, shadow.left);
    }
  }
  DibDC second;
  if (!second.Create(nullptr, W, H)) return;
  PixelBuffer src, dst;
  src.Wrap(first.bytes(), first.bits);
  dst.Wrap(second.bytes(), second.bits);
  // The shadow rectangle's width and height are the blur amounts across and down, not the size of
  // an area. ZuSize gives the size of the picture.
  BoxBlur(&src, &dst, shadow.Width(), shadow.Height(), ZuSize(W, H), 3);
  // With an out buffer nothing is painted, so the pixels can be kept and blended later through
  // DrawPixels. They are copied because both DIBs go away at the return.
  if (out) {
    if (out->Allocate(W, H, 4)) std::memcpy(out->Pixels(), second.bits, second.bytes());
    return;
  }
  // Blended at full constant alpha; how strong the shadow is comes from the colour it was drawn
  // with.
  if (hdc) Blend(hdc, x, y, W, H, second.dc, 0, 0, W, H, 255);
}

}  // namespace

void WidgetPainter::DrawShadowRoundRect(HDC hdc, const ZuRect& rect, const ZuRect& shadow, uint32_t color, int radius,
                                        double inset, int border_width, PixelBuffer* out) {
  if (color == 0 || (rect.Width() <= 0 && rect.Height() <= 0)) return;
  // Both sides have to be positive, because ShadowShape makes DIBs of this size.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // Capturing by reference holds because ShadowShape calls the function before it returns and does
  // not keep it. Fill and border get the same colour, so the blur starts from one even shape.
  ShadowShape(hdc, rect.left + ox_, rect.top + oy_, rect, shadow, true, out, [&](AggCanvas* c) {
    c->BorderedRoundRect(ToAggColor(color), ToAggColor(color), radius, border_width, inset);
  });
}

void WidgetPainter::DrawShadowCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect,
                                      const ZuRect& shadow, uint32_t shadow_color, uint32_t fill, uint32_t border,
                                      int radius, double inset, int border_width, PixelBuffer* out) {
  if (shadow_color == 0 || (rect.Width() <= 0 && rect.Height() <= 0)) return;
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // Unflipped, as in DrawCallout, so the shadow's arrow lies on the same side as the callout's
  // own.
  ShadowShape(hdc, rect.left + ox_, rect.top + oy_, rect, shadow, false, out, [&](AggCanvas* c) {
    c->CalloutRect(static_cast<unsigned>(arrow_x), static_cast<unsigned>(arrow_width),
                   static_cast<unsigned>(arrow_height), ToAggColor(fill), ToAggColor(border), radius, border_width,
                   inset);
  });
}
