// The painter: text through GDI+ with the font layer's face, images and nine-grids, GDI+ and vector
// shapes, soft shadows through the box blur.
#include "gui/draw/widget_painter.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_image.h"

const Gdiplus::FontFamily* PrivateFontFamily();

namespace {

constexpr char16_t kYaheiFace[] = u"\u5FAE\u8F6F\u96C5\u9ED1";
constexpr char16_t kSimSunFace[] = u"\u5B8B\u4F53";

// Colour words carry alpha in the top byte, then blue, green and red, with red lowest: 0x80332211
// gives alpha 0x80, red 0x11, green 0x22 and blue 0x33.
AggColor ToAggColor(uint32_t c) {
  return AggColor{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                  static_cast<uint8_t>((c >> 16) & 0xFF)};
}

Gdiplus::Color ToGdipColor(uint32_t c) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(ColorWordToArgb(c))); }

// GDI colours have no alpha and need a zero top byte, so a half-transparent colour word comes out
// opaque: 0x80332211 becomes 0x00332211.
COLORREF ToColorRef(uint32_t c) { return c & 0x00FFFFFFu; }

// The YaHei face as the system's GUI font with the size and weight asked.
LOGFONTW YaheiLogFont(double size, bool bold) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // Points to pixels at 96 dpi, whatever the device's own resolution; the minus sign asks for
  // character height rather than cell height. The size loses its fraction first: 10.5 becomes 10,
  // MulDiv rounds 13.33 to 13, and the height is -13.
  lf.lfHeight = -MulDiv(static_cast<int>(size), 96, 72);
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
  // Answers the cached font for these settings or makes and keeps one. The cache owns the result,
  // so callers must not delete it. Failures give null and are not stored, so the next call tries
  // again.
  Gdiplus::Font* Get(HDC hdc, TextPath path, double size, bool bold, bool underline) {
    const Gdiplus::FontFamily* priv = path == TextPath::kPrivate ? PrivateFontFamily() : nullptr;
    // The private family's name is part of the key, so switching to another private family makes a
    // new font instead of finding the old one. The size is compared exactly: 9 and 9.5 are
    // separate entries.
    auto key = std::make_tuple(static_cast<int>(path), size, bold, underline,
                               priv ? priv->name() : std::u16string());
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    std::unique_ptr<Gdiplus::Font> font;
    const INT style = (bold ? Gdiplus::FontStyleBold : 0) | (underline ? Gdiplus::FontStyleUnderline : 0);
    switch (path) {
      case TextPath::kYahei: {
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
    // A GDI+ constructor reports failure through its status, not by a null pointer, so a font
    // object that exists can still be unusable.
    if (!font || font->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Font* raw = font.get();
    fonts_.emplace(key, std::move(font));
    return raw;
  }

 private:
  std::map<std::tuple<int, double, bool, bool, std::u16string>, std::unique_ptr<Gdiplus::Font>> fonts_;
};

FontCache& Fonts() {
  // Made on first use and never deleted, so no cached font is destroyed during static destruction,
  // when GDI+ may already have been shut down.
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
  // Call it once per object. A false answer may leave the DC or bitmap already made; the
  // destructor checks each handle and releases what exists.
  bool Create(HDC reference, int w, int h) {
    dc = CreateCompatibleDC(reference);
    if (!dc) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A positive height makes the DIB bottom-up: the first row in bits is the lowest one shown,
    // which is why DrawPixels counts its rows from the end.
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
    // All zero means fully transparent, so pixels that nothing draws on leave the target unchanged
    // when Blend runs.
    std::memset(bits, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
  }
  size_t bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; }
  ~DibDC() {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back in first.
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

// Scales the source rectangle to the target one and blends by per-pixel alpha times the overall
// alpha. AC_SRC_ALPHA needs a 32-bit source with colours already multiplied by their alpha. The
// overall alpha is held to 0..255: 300 counts as 255, -5 as 0.
bool Blend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, int alpha) {
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), AC_SRC_ALPHA};
  return GdiAlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, bf) != FALSE;
}

// Both numbers are used as GDI+ StringAlignment values: 0 is near, 1 centre and 2 far, so valign 2
// sets the text at the bottom.
void SetupFormat(Gdiplus::StringFormat* fmt, int halign, int valign) {
  fmt->SetAlignment(static_cast<Gdiplus::StringAlignment>(halign));
  fmt->SetLineAlignment(static_cast<Gdiplus::StringAlignment>(valign));
}

}  // namespace

int RoundUpMeasure(double value) { return static_cast<int>(std::ceil(value)); }

WidgetPainter::WidgetPainter(ZuWidget* widget) : widget_(widget) {
  if (!widget) return;
  ZuRect frame = widget->GetFrameRect();
  ZuRect b = widget->GetBounds();
  // The offset from the space of the widget's bounds to that of its frame, added to the rectangles
  // callers pass. With bounds at left 10 and the frame at left 110, ox_ is 100 and a rectangle at
  // left 10 is drawn at 110. It is worked out once, so a painter made before the widget moves
  // keeps the old place.
  ox_ = frame.left - b.left;
  oy_ = frame.top - b.top;
}

// ---- Text ----

void WidgetPainter::DrawText(HDC hdc, const std::u16string& text, const std::u16string&, const ZuRect& rect,
                             uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                             bool underline, bool anti_alias, int trimming, bool) {
  if (!widget_ || !hdc) return;
  const TextPath path = CurrentTextPath();
  // Underline is dropped on the YaHei path, whose font is made without it; passing false also
  // keeps the cache from storing the same font twice.
  Gdiplus::Font* font = Fonts().Get(hdc, path, size, bold, path == TextPath::kYahei ? false : underline);
  if (!font) return;
  Gdiplus::Graphics g(hdc);
  if (g.GetLastStatus() != Gdiplus::Ok) return;
  Gdiplus::StringFormat fmt;
  SetupFormat(&fmt, halign, valign);
  if (path == TextPath::kYahei) {
    fmt.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming));
    // LineLimit lays out whole lines only, so a last line that the rectangle would cut is left
    // out. The other paths do not set it, and they end overlong text with an ellipsis whatever
    // trimming the caller asked for.
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : Gdiplus::StringFormatFlagsLineLimit);
  } else {
    fmt.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : 0);
  }
  g.SetTextRenderingHint(anti_alias ? Gdiplus::TextRenderingHintAntiAlias : Gdiplus::TextRenderingHintClearTypeGridFit);
  uint32_t c = color;
  // The other two paths draw a full alpha as 254.
  if (path != TextPath::kYahei && (c >> 24) == 255) c = (c & 0x00FFFFFFu) | 0xFE000000u;
  Gdiplus::SolidBrush brush(ToGdipColor(c));
  const float y_shift = path == TextPath::kSimSun ? 2.0f : 0.0f;
  Gdiplus::RectF layout(static_cast<float>(rect.left + ox_), static_cast<float>(rect.top + oy_) + y_shift,
                        static_cast<float>(rect.Width()), static_cast<float>(rect.Height() - 1));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font, layout, &fmt, &brush);
}

void WidgetPainter::DrawTextWithFont(HDC hdc, const std::u16string& text, const std::u16string&, const ZuRect& rect,
                                     uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                                     bool, bool anti_alias, int trimming, bool) {
  if (!hdc) return;
  // Takes the YaHei font whatever CurrentTextPath says, and never underlined. Unlike DrawText it
  // keeps the colour's alpha as given, does not check widget_, and sets no line limit for
  // multi-line text.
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
    // The inner block ends the Graphics before the pixels are read for the blur and before first
    // deletes its DC. Drawing starts at 0,0 because the buffer covers just the rectangle; the
    // widget's offset is added only in the final Blend.
    Gdiplus::Graphics g(first.dc);
    Gdiplus::StringFormat fmt;
    SetupFormat(&fmt, halign, valign);
    fmt.SetTrimming(static_cast<Gdiplus::StringTrimming>(trimming));
    fmt.SetFormatFlags(single_line ? Gdiplus::StringFormatFlagsNoWrap : 0);
    g.SetTextRenderingHint(anti_alias ? Gdiplus::TextRenderingHintAntiAlias
                                      : Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::SolidBrush brush(ToGdipColor(color));
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), font,
                 Gdiplus::RectF(0, 0, static_cast<float>(W), static_cast<float>(H - 1)), &fmt, &brush);
  }
  DibDC second;
  if (!second.Create(hdc, W, H)) return;
  PixelBuffer src, dst;
  // Both buffers are laid over the DIBs' own memory, so what the blur writes to dst can be blended
  // through second.dc.
  src.Wrap(first.bytes(), first.bits);
  dst.Wrap(second.bytes(), second.bits);
  BoxBlur(&src, &dst, 5, 5, ZuSize(W, H), 2);
  // The second buffer holds the text after three of the four one-dimensional passes.
  Blend(hdc, rect.left + ox_, rect.top + oy_, W, H, second.dc, 0, 0, W, H, 155);
}

void WidgetPainter::MeasureTextSize(const std::u16string& text, int* width, int* height, const std::u16string&,
                                   double size, bool bold) {
  // A display DC of its own lets text be measured without a target DC. If it, the font or the
  // measuring fails, width and height keep the values the caller gave them, so set them
  // beforehand.
  HDC ic = CreateDCW(u"display", nullptr, nullptr, nullptr);
  if (!ic) return;
  Gdiplus::Font* font = Fonts().Get(ic, CurrentTextPath(), size, bold, false);
  if (font) {
    // Lives in this inner scope so that it is gone before DeleteDC takes its DC away.
    Gdiplus::Graphics g(ic);
    Gdiplus::RectF box;
    // A layout width of 0 sets no width limit, so the text is not wrapped to fit.
    if (g.MeasureString(text.c_str(), static_cast<INT>(text.size()), font, Gdiplus::RectF(1, 1, 0, 30), &box) ==
        Gdiplus::Ok) {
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
  // Here size is in points at the target's own resolution: 9 gives -12 at 96 dpi and -18 at 144.
  // The YaHei path of the GDI+ methods uses 96 dpi throughout.
  HFONT font = CreateFontW(-MulDiv(size, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                           face.c_str());
  if (!font) return;
  SetMapMode(hdc, MM_TEXT);
  HGDIOBJ old = SelectObject(hdc, font);
  int old_mode = SetBkMode(hdc, TRANSPARENT);
  COLORREF old_color = SetTextColor(hdc, ToColorRef(color));
  // Only the rectangle's top-left corner counts: the text is neither wrapped, aligned nor clipped
  // to it.
  TextOutW(hdc, rect.left + ox_, rect.top + oy_, text.c_str(), static_cast<int>(text.size()));
  SetTextColor(hdc, old_color);
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old);
  DeleteObject(font);
}

void WidgetPainter::DrawIconText(HDC hdc, const std::u16string& text, const ZuRect& rect, uint32_t color, int, int,
                                 bool, int pixel_size) {
  IconFontCanvas* canvas = GetIconFontCanvas();
  if (!canvas || !hdc || rect.Width() <= 0 || rect.Height() <= 0) return;
  // The canvas is borrowed from GetIconFontCanvas and attached anew for each call, at the size of
  // the rectangle. The text starts at the canvas's own 0,0; the widget's offset comes in only with
  // BlitTo.
  canvas->Attach(rect.Width(), rect.Height(), true);
  AggColor c = ToAggColor(color);
  canvas->DrawIconString(text.c_str(), 0, 0, pixel_size, pixel_size, c.a, c.r, c.g, c.b);
  canvas->BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

// ---- Images ----

void WidgetPainter::DrawBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!widget_ || !bitmap) return;
  // Alpha has to be within 0..255: the cast keeps the low eight bits, so 256 would arrive as 0.
  // Blend, used by the pixel methods, limits the value instead.
  AlphaBlendBitmap(hdc, bitmap, Shift(dest), src, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawBitmap(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (image) DrawBitmap(hdc, image->bitmap, dest, src, alpha);
}

void WidgetPainter::DrawBitmapExtendEdges(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!widget_ || !bitmap) return;
  AlphaBlendBitmapExtendEdges(hdc, bitmap, Shift(dest), src, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawBitmapExtendEdges(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src,
                                          int alpha) {
  if (image) DrawBitmapExtendEdges(hdc, image->bitmap, dest, src, alpha);
}

void WidgetPainter::DrawNinePatch(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int margin,
                                  int alpha) {
  if (!widget_ || !bitmap) return;
  // One margin serves all four sides.
  DrawNinePatchBitmap(hdc, bitmap, Shift(dest), src, margin, margin, margin, margin, static_cast<BYTE>(alpha));
}

void WidgetPainter::DrawNinePatchMargins(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src,
                                         const ZuRect& margins, int alpha) {
  if (!widget_ || !bitmap) return;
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
  // UnitPixel makes the source rectangle count image pixels, whatever resolution the image states;
  // that part is scaled to the target rectangle.
  g.DrawImage(image, Gdiplus::Rect(d.left, d.top, d.Width(), d.Height()), src.left, src.top, src.Width(),
              src.Height(), Gdiplus::UnitPixel);
}

void WidgetPainter::DrawIcon(HDC hdc, HICON icon, const ZuRect& rect) {
  if (!icon || !hdc) return;
  DrawIconEx(hdc, rect.left + ox_, rect.top + oy_, icon, rect.Width(), rect.Height(), 0, nullptr, DI_NORMAL);
}

void WidgetPainter::DrawPixels(HDC hdc, const uint8_t* pixels, const ZuRect& dest, const ZuRect& buffer_rect,
                               int alpha) {
  const int dw = dest.Width(), dh = dest.Height();
  const int bw = buffer_rect.Width(), bh = buffer_rect.Height();
  // The buffer must hold bw * bh * 4 bytes, four per pixel with no row padding, its colours
  // multiplied by alpha as Blend needs.
  if (!pixels || !hdc || dw <= 0 || dh <= 0 || bw <= 0 || bh <= 0) return;
  DibDC dib;
  if (!dib.Create(hdc, dw, dh)) return;
  // Both are bottom-up and meet at their top-left corners: copy only the part they share.
  const int w = std::min(dw, bw), h = std::min(dh, bh);
  // Row y counts from the top. With a 10 x 8 buffer and a 6 x 20 target, w is 6 and h is 8; the
  // top row is buffer row 7, at byte 280, and goes to target row 19, at byte 456. The 12 rows
  // below stay transparent.
  for (int y = 0; y < h; ++y) {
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
  // The DIB has the buffer's size, so this reads bw * bh * 4 bytes. The stretching is left to
  // Blend, which takes src, counted from the top left, out of it; a src reaching outside the
  // buffer makes the blend fail.
  std::memcpy(dib.bits, pixels, dib.bytes());
  ZuRect d = Shift(dest);
  Blend(hdc, d.left, d.top, d.Width(), d.Height(), dib.dc, src.left, src.top, src.Width(), src.Height(), alpha);
}

void WidgetPainter::AlphaBlendDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src, int alpha) {
  if (!hdc || !source) return;
  ZuRect d = Shift(dest);
  Blend(hdc, d.left, d.top, d.Width(), d.Height(), source, src.left, src.top, src.Width(), src.Height(), alpha);
}

void WidgetPainter::BitBltDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src_point) {
  if (!hdc || !source) return;
  ZuRect d = Shift(dest);
  // A plain copy at the target's size, without scaling or alpha. Only the top-left corner of
  // src_point is read.
  BitBlt(hdc, d.left, d.top, d.Width(), d.Height(), source, src_point.left, src_point.top, SRCCOPY);
}

// ---- Shapes ----

void WidgetPainter::FillRect(HDC hdc, const ZuRect& rect, uint32_t color) {
  if (!hdc) return;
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
  g.FillRectangle(&brush, Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top),
                                         static_cast<float>(r.Width()), static_cast<float>(r.Height())));
}

void WidgetPainter::FillGradientRect(HDC hdc, const ZuRect& rect, uint32_t color1, uint32_t color2, double angle) {
  if (!hdc) return;
  ZuRect r = Shift(rect);
  Gdiplus::Rect gr(r.left, r.top, r.Width(), r.Height());
  // The angle is in degrees, clockwise from the x axis: 0 runs color1 to color2 from left to
  // right, 90 from top to bottom. TRUE lets the angle scale with the rectangle's proportions.
  Gdiplus::LinearGradientBrush brush(gr, ToGdipColor(color1), ToGdipColor(color2), static_cast<Gdiplus::REAL>(angle),
                                     TRUE);
  // Mirrored tiling keeps edge pixels from wrapping round to the colour of the opposite end.
  brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  Gdiplus::Graphics g(hdc);
  g.FillRectangle(&brush, gr);
}

namespace {

void StrokeRect(HDC hdc, const ZuRect& r, uint32_t color, int pen_width, bool dashed, bool aa) {
  if (!hdc) return;
  Gdiplus::Graphics g(hdc);
  if (aa) g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
  if (dashed) {
    // Dash lengths are multiples of the pen width: a pen of 2 draws 2 pixels and skips 2.
    const Gdiplus::REAL dash[2] = {1, 1};
    pen.SetDashPattern(dash, 2);
  }
  // The right and bottom lines lie at left + width and top + height: a rectangle 10 wide at left 0
  // has lines at x 0 and 10, so it covers 11 columns with a pen of 1.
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
  if (anti_alias) {
    Gdiplus::Graphics g(hdc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::Pen pen(ToGdipColor(color), static_cast<Gdiplus::REAL>(pen_width));
    g.DrawLine(&pen, from.x + ox_, from.y + oy_, to.x + ox_, to.y + oy_);
    return;
  }
  // The GDI path draws a solid line one pixel wide, so pen_width and the colour's alpha count only
  // when anti_alias is set.
  HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, from.x + ox_, from.y + oy_, nullptr);
  LineTo(hdc, to.x + ox_, to.y + oy_);
  // The pen has to leave the DC before DeleteObject can free it.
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
  // The rectangle bounds the whole ellipse of which the arc is a part. Angles are in degrees,
  // clockwise from the x axis: start 270 with sweep 90 runs from the top to the right.
  g.DrawArc(&pen,
            Gdiplus::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                           static_cast<float>(r.Height())),
            static_cast<Gdiplus::REAL>(start), static_cast<Gdiplus::REAL>(sweep));
}

namespace {

void PolygonPath(const std::vector<ZuPoint>& points, int ox, int oy, Gdiplus::GraphicsPath* path) {
  std::vector<Gdiplus::Point> pts;
  pts.reserve(points.size());
  for (const ZuPoint& p : points) pts.emplace_back(p.x + ox, p.y + oy);
  // AddPolygon closes the figure, so the outline methods also draw the edge from the last point to
  // the first. An empty list adds nothing to the path.
  if (!pts.empty()) path->AddPolygon(pts.data(), static_cast<INT>(pts.size()));
}

}  // namespace

void WidgetPainter::FillPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color) {
  if (!hdc || points.size() < 3) return;
  Gdiplus::Graphics g(hdc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  PolygonPath(points, ox_, oy_, &path);
  Gdiplus::SolidBrush brush(ToGdipColor(color));
  // The path keeps the default alternate fill mode, so where a polygon crosses itself, areas
  // enclosed twice stay unfilled.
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
  pen.SetDashPattern(dash, 2);
  g.DrawPath(&pen, &path);
}

void WidgetPainter::SetPixel(HDC hdc, const ZuPoint& point, uint32_t color) {
  // The :: is needed: inside the class, SetPixel names this method and not the GDI function. Alpha
  // is dropped, so the pixel is set, not blended.
  if (hdc) ::SetPixel(hdc, point.x + ox_, point.y + oy_, ToColorRef(color));
}

void WidgetPainter::DrawRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset,
                                  int border_width) {
  // Colour 0 means draw nothing. The test is on the whole word: 0x00FFFFFF, with alpha 0, still
  // goes on to the canvas.
  if (rect.Width() <= 0 || rect.Height() <= 0 || color == 0 || !hdc) return;
  // The shape is drawn on a canvas of the rectangle's size with its own origin, which BlitTo then
  // puts at the shifted place.
  AggCanvas canvas;
  canvas.Attach(rect.Width(), rect.Height(), true);
  AggColor c = ToAggColor(color);
  canvas.RoundRect(c.a, c.r, c.g, c.b, radius, border_width, inset);
  canvas.BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

void WidgetPainter::FillRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset) {
  // The border width of 0 is what sets this call apart from an outlined shape; the checks are
  // those of DrawRoundRect.
  DrawRoundRect(hdc, rect, color, radius, inset, 0);
}

void WidgetPainter::DrawBorderedRoundRect(HDC hdc, const ZuRect& rect, uint32_t fill, uint32_t border, int radius,
                                          double inset, int border_width) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc) return;
  AggCanvas canvas;
  canvas.Attach(rect.Width(), rect.Height(), true);
  canvas.BorderedRoundRect(ToAggColor(fill), ToAggColor(border), radius, border_width, inset);
  canvas.BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

void WidgetPainter::DrawGradientRoundRect(HDC hdc, const ZuRect& rect, uint32_t top, uint32_t bottom, int radius,
                                          double inset, int border_width) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc || (bottom >> 24) == 0) return;
  AggCanvas canvas;
  canvas.Attach(rect.Width(), rect.Height(), true);
  // The canvas is flipped, so the colour given first shows at the bottom.
  canvas.GradientRoundRect(ToAggColor(bottom), ToAggColor(top), radius, border_width, inset);
  canvas.BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

void WidgetPainter::DrawCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect,
                                uint32_t fill, uint32_t border, int radius, double inset, int border_width) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !hdc) return;
  AggCanvas canvas;
  // This canvas is not flipped, unlike those of the round rectangles; DrawShadowCallout passes the
  // same choice, so shadow and shape match.
  canvas.Attach(rect.Width(), rect.Height(), false);
  // The arrow values must not be negative: as unsigned, -1 would become 4294967295.
  canvas.CalloutRect(static_cast<unsigned>(arrow_x), static_cast<unsigned>(arrow_width),
                     static_cast<unsigned>(arrow_height), ToAggColor(fill), ToAggColor(border), radius, border_width,
                     inset);
  canvas.BlitTo(hdc, rect.left + ox_, rect.top + oy_);
}

namespace {

// The shadow recipe: the shape drawn inset into a zeroed W x H buffer, blurred three passes, then
// either handed out or blended at the rectangle's place.
template <class DrawShape>
void ShadowShape(HDC hdc, int x, int y, const ZuRect& rect, const ZuRect& shadow, bool flip, PixelBuffer* out,
                 DrawShape draw) {
  const int W = rect.Width(), H = rect.Height();
  DibDC first;
  if (!first.Create(nullptr, W, H)) return;
  SetGraphicsMode(first.dc, GM_ADVANCED);
  SetBkMode(first.dc, TRANSPARENT);
  SetTextAlign(first.dc, TA_LEFT | TA_TOP);
  // shadow.left is the inset on all four sides, the top included: a rectangle 100 wide with left 8
  // gives a shape 84 wide, placed at 8. If no room is left for the shape, the blur still runs on
  // the empty buffer.
  if (W - shadow.right > 0 && H - shadow.bottom > 0) {
    const int cw = W - 2 * shadow.left, ch = H - 2 * shadow.left;
    if (cw > 0 && ch > 0) {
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
  // The inset leaves the blur room to spread; with less of it the soft edge would be cut at the
  // buffer's border.
  BoxBlur(&src, &dst, shadow.Width(), shadow.Height(), ZuSize(W, H), 3);
  if (out) {
    // The caller gets its own copy, because second is freed on return. The rows stay bottom-up,
    // the order DrawPixels reads. Nothing is drawn in this case, so hdc may be null; if Allocate
    // fails, nothing is copied.
    if (out->Allocate(W, H, 4)) std::memcpy(out->Pixels(), second.bits, second.bytes());
    return;
  }
  if (hdc) Blend(hdc, x, y, W, H, second.dc, 0, 0, W, H, 255);
}

}  // namespace

void WidgetPainter::DrawShadowRoundRect(HDC hdc, const ZuRect& rect, const ZuRect& shadow, uint32_t color, int radius,
                                        double inset, int border_width, PixelBuffer* out) {
  if (color == 0 || (rect.Width() <= 0 && rect.Height() <= 0)) return;
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  ShadowShape(hdc, rect.left + ox_, rect.top + oy_, rect, shadow, true, out, [&](AggCanvas* c) {
    // Fill and border share the colour, so the shape is one even silhouette with the border
    // included.
    c->BorderedRoundRect(ToAggColor(color), ToAggColor(color), radius, border_width, inset);
  });
}

void WidgetPainter::DrawShadowCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect,
                                      const ZuRect& shadow, uint32_t shadow_color, uint32_t fill, uint32_t border,
                                      int radius, double inset, int border_width, PixelBuffer* out) {
  if (shadow_color == 0 || (rect.Width() <= 0 && rect.Height() <= 0)) return;
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  // The colours come from fill and border; shadow_color acts only as a switch, where 0 draws
  // nothing and leaves out untouched.
  ShadowShape(hdc, rect.left + ox_, rect.top + oy_, rect, shadow, false, out, [&](AggCanvas* c) {
    c->CalloutRect(static_cast<unsigned>(arrow_x), static_cast<unsigned>(arrow_width),
                   static_cast<unsigned>(arrow_height), ToAggColor(fill), ToAggColor(border), radius, border_width,
                   inset);
  });
}
