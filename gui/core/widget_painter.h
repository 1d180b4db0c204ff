// The painter every widget draws through. Which face its text uses is the font layer's (font_layer.h).
//
// Colours are 0xAABBGGRR words (red in the lowest byte; the low three bytes are a COLORREF). The plain
// GDI operations ignore alpha; GDI+ and vector operations take alpha from the top byte. Rectangles are
// in the painted widget's bounds coordinates (its parent's) and are shifted by the painter's origin
// into the root window's client coordinates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/zu_geometry.h"
#include "gui/draw/font_layer.h"
#include "win32.h"

class ZuWidget;
class AggImage;
class PixelBuffer;
struct SkinImage;
namespace Gdiplus {
class Image;
}

class WidgetPainter {
 public:
  // Origin: the widget's frame rectangle minus its bounds (its parent's top-left in root-client
  // coordinates); (0, 0) for a null widget.
  explicit WidgetPainter(ZuWidget* widget);
  void SetOrigin(int x, int y) { ox_ = x; oy_ = y; }
  void OffsetOrigin(int dx, int dy) { ox_ += dx; oy_ += dy; }
  void GetOrigin(int* x, int* y) const {
    if (x) *x = ox_;
    if (y) *y = oy_;
  }
  ZuWidget* widget() const { return widget_; }

  // Text. Alignments are GDI+ StringAlignment values; trimming a StringTrimming value.
  void DrawText(HDC hdc, const std::u16string& text, const std::u16string& face, const ZuRect& rect, uint32_t color,
                int halign, int valign, bool single_line, double size, bool bold, bool underline = false,
                bool anti_alias = true, int trimming = 3, bool italic = false);
  void DrawTextWithFont(HDC hdc, const std::u16string& text, const std::u16string& face, const ZuRect& rect,
                        uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                        bool underline = false, bool anti_alias = true, int trimming = 3, bool italic = false);
  // The soft glow only; callers draw the crisp text over it.
  void DrawBlurredText(HDC hdc, const std::u16string& text, const std::u16string& face, const ZuRect& rect,
                       uint32_t color, int halign, int valign, bool single_line, double size, bool bold,
                       bool underline = false, bool anti_alias = true, int trimming = 3, bool italic = false);
  // One-line width (and height), each rounded up.
  void MeasureTextWidth(const std::u16string& text, int* width, const std::u16string& face, double size, bool bold);
  void MeasureTextSize(const std::u16string& text, int* width, int* height, const std::u16string& face, double size,
                       bool bold);
  void DrawTextGdi(HDC hdc, const std::u16string& text, const ZuRect& rect, const std::u16string& face,
                   uint32_t color, int size);
  // Each code unit's icon-font glyph centred in the rectangle.
  void DrawIconText(HDC hdc, const std::u16string& text, const ZuRect& rect, uint32_t color, int unused1 = 0,
                    int unused2 = 0, bool unused_flag = false, int pixel_size = 16);

  // Images (32-bit premultiplied sources, blended with per-pixel alpha).
  void DrawBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha);
  void DrawBitmap(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src, int alpha);
  void DrawBitmapExtendEdges(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int alpha);
  void DrawBitmapExtendEdges(HDC hdc, const SkinImage* image, const ZuRect& dest, const ZuRect& src, int alpha);
  void DrawNinePatch(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int margin, int alpha);
  // margins: left margin = left, top margin = top, right margin = width, bottom margin = height.
  void DrawNinePatchMargins(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, const ZuRect& margins,
                            int alpha);
  void DrawAggImage(HDC hdc, AggImage* image, const ZuRect& dest, const ZuRect& src, int alpha, bool circle);
  void DrawImage(HDC hdc, Gdiplus::Image* image, const ZuRect& dest, const ZuRect& src);
  void DrawIcon(HDC hdc, HICON icon, const ZuRect& rect);
  // A bottom-up 32-bit buffer of buffer_rect's size blended unstretched at dest's top-left; only the
  // part that fits the destination is copied.
  void DrawPixels(HDC hdc, const uint8_t* pixels, const ZuRect& dest, const ZuRect& buffer_rect, int alpha);
  void DrawPixelsStretched(HDC hdc, const uint8_t* pixels, const ZuRect& dest, const ZuRect& buffer_rect,
                           const ZuRect& src, int alpha);
  void AlphaBlendDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src, int alpha);
  void BitBltDC(HDC hdc, HDC source, const ZuRect& dest, const ZuRect& src_point);

  // Shapes.
  void FillRect(HDC hdc, const ZuRect& rect, uint32_t color);
  void FillRectAntialiased(HDC hdc, const ZuRect& rect, uint32_t color);
  void FillGradientRect(HDC hdc, const ZuRect& rect, uint32_t color1, uint32_t color2, double angle);
  void DrawRect(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width);
  void DrawDashedRect(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width);
  void DrawRectAntialiased(HDC hdc, const ZuRect& rect, uint32_t color, int pen_width);
  void DrawLine(HDC hdc, const ZuPoint& from, const ZuPoint& to, int pen_width, uint32_t color, bool anti_alias);
  void DrawDashedLine(HDC hdc, const ZuPoint& from, const ZuPoint& to, int pen_width, uint32_t color);
  void DrawArc(HDC hdc, const ZuRect& rect, uint32_t color, double start, double sweep, int pen_width);
  void FillPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color);
  void DrawPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color);
  void DrawDashedPolygon(HDC hdc, const std::vector<ZuPoint>& points, uint32_t color);
  void SetPixel(HDC hdc, const ZuPoint& point, uint32_t color);
  // Outlined with the border width, filled when it is 0.
  void DrawRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset, int border_width);
  void FillRoundRect(HDC hdc, const ZuRect& rect, uint32_t color, int radius, double inset);
  void DrawBorderedRoundRect(HDC hdc, const ZuRect& rect, uint32_t fill, uint32_t border, int radius, double inset,
                             int border_width);
  void DrawGradientRoundRect(HDC hdc, const ZuRect& rect, uint32_t top, uint32_t bottom, int radius, double inset,
                             int border_width);
  // The arrow points up from the top edge.
  void DrawCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect, uint32_t fill,
                   uint32_t border, int radius, double inset, int border_width);
  // Shadow rect: left = the shape's inset, width and height = the blur box. With an out buffer the
  // blurred pixels go there (W x H x 4 bytes) and nothing is drawn.
  void DrawShadowRoundRect(HDC hdc, const ZuRect& rect, const ZuRect& shadow, uint32_t color, int radius,
                           double inset, int border_width, PixelBuffer* out = nullptr);
  void DrawShadowCallout(HDC hdc, int arrow_x, int arrow_width, int arrow_height, const ZuRect& rect,
                         const ZuRect& shadow, uint32_t shadow_color, uint32_t fill, uint32_t border, int radius,
                         double inset, int border_width, PixelBuffer* out = nullptr);

 private:
  ZuRect Shift(const ZuRect& r) const {
    ZuRect out = r;
    out.Offset(ox_, oy_);
    return out;
  }
  ZuWidget* widget_;
  int ox_ = 0;
  int oy_ = 0;
};

// A measured extent rounded up to the next whole pixel (10.2 -> 11; whole numbers unchanged).
int RoundUpMeasure(double value);

// Colour word (0xAABBGGRR) to GDI+ ARGB.
inline uint32_t ColorWordToArgb(uint32_t c) {
  return (c & 0xFF000000u) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
