/*
 * Turns decoded pixels into GDI bitmaps and draws bitmaps onto device contexts with alpha, plain,
 * nine-grid or edge-extended. All drawing ends in Blend, which skips empty rectangles, so callers
 * pass computed sizes unchecked. ZuNativeDevice keeps a bitmap selected in a memory DC between
 * Attach and Detach and owns it for that time; its destructor deletes whatever is still attached.
 * The free functions borrow the caller's bitmap and leave it alive.
 */
#include <cstring>
#include <vector>

#include "gui/draw/zu_image.h"

namespace {

// A size of zero or less draws nothing, which the nine-grid code relies on: a destination 10 wide
// with side margins of 6 and 6 gives a middle width of -2. AC_SRC_ALPHA makes GDI read per-pixel
// alpha and expect premultiplied colour; alpha then scales the whole source.
void Blend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BYTE alpha) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  GdiAlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, bf);
}

}  // namespace

// Returns a new bitmap that the caller must free with DeleteObject, or nullptr for an empty size,
// absent pixels or a failed allocation.
HBITMAP ImageDecoder::ToHBitmap() const {
  if (width_ <= 0 || height_ <= 0 || !pixels_) return nullptr;
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width_;
  bmi.bmiHeader.biHeight = -height_;  // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = has_alpha_ ? 32 : 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  if (has_alpha_) {
    SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height_), pixels_, &bmi, DIB_RGB_COLORS);
  } else {
    // 24-bit rows are padded to four bytes.
    size_t stride = (static_cast<size_t>(width_) * 3 + 3) & ~size_t{3};
    // Width 5 needs 15 bytes, rounded up to a stride of 16; width 4 needs 12 and gets no padding.
    // The vector starts zeroed, so padding bytes are defined.
    std::vector<uint8_t> rows(stride * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
        uint8_t* d = &rows[y * stride + x * 3];
        // A 24-bit DIB stores blue, green, red in memory, so the lowest byte of the pixel word
        // goes first.
        d[0] = p & 0xFF;
        d[1] = (p >> 8) & 0xFF;
        d[2] = (p >> 16) & 0xFF;
      }
    SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height_), rows.data(), &bmi, DIB_RGB_COLORS);
  }
  return bitmap;
}

ZuNativeDevice::ZuNativeDevice() = default;

ZuNativeDevice::~ZuNativeDevice() {
  if (dc_) {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back before the DC
    // and the bitmap are released.
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

// Takes ownership of the bitmap and drops the previous DC and bitmap. Attaching the handle already
// held keeps it alive and only rebuilds the DC and size.
ZuNativeDevice* ZuNativeDevice::Attach(HBITMAP bitmap) {
  if (dc_) {
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
    dc_ = nullptr;
    // Cleared because a null bitmap selects nothing below, and a stale handle would later be
    // selected into the new DC.
    old_bitmap_ = nullptr;
  }
  if (bitmap_ && bitmap_ != bitmap) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  dc_ = CreateCompatibleDC(display);
  if (display) DeleteDC(display);
  if (dc_ && bitmap_) old_bitmap_ = SelectObject(dc_, bitmap_);
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  if (bitmap_ && GetObjectW(bitmap_, sizeof bm, &bm)) {
    width_ = bm.bmWidth;
    height_ = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  } else {
    width_ = height_ = 0;
  }
  attached_ = true;
  return this;
}

// Hands ownership back to the caller: the bitmap is deselected first, then forgotten, so the
// destructor will not delete it.
HBITMAP ZuNativeDevice::Detach() {
  HBITMAP b = bitmap_;
  if (dc_) {
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  old_bitmap_ = nullptr;
  bitmap_ = nullptr;
  width_ = height_ = 0;
  attached_ = false;
  return b;
}

// The fields of m are border thicknesses, not coordinates. Columns come from s, rows from the full
// bitmap height. With margins of 4, a 20x20 source and a 100x30 target, corners stay 4x4, the top
// stretches from 12x4 to 92x4 and the left side from 4x12 to 4x22.
void ZuNativeDevice::AlphaBlendNineGridRect(HDC target, const ZuRect& d, const ZuRect& s, const ZuRect& m,
                                            bool draw_center, BYTE alpha) {
  if (!dc_ || !target) return;
  const int L = m.left, T = m.top, R = m.right, B = m.bottom, Hb = height_;
  const int dw = d.Width(), dh = d.Height(), sw = s.Width();
  Blend(target, d.left, d.top, L, T, dc_, s.left, 0, L, T, alpha);                                     // top-left
  Blend(target, d.right - R, d.top, R, T, dc_, s.right - R, 0, R, T, alpha);                           // top-right
  Blend(target, d.left + L, d.top, dw - L - R, T, dc_, s.left + L, 0, sw - L - R, T, alpha);            // top
  Blend(target, d.right - R, d.bottom - B, R, B, dc_, s.right - R, Hb - B, R, B, alpha);               // bottom-right
  Blend(target, d.right - R, d.top + T, R, dh - T - B, dc_, s.right - R, T, R, Hb - T - B, alpha);     // right
  Blend(target, d.left, d.bottom - B, L, B, dc_, s.left, Hb - B, L, B, alpha);                         // bottom-left
  Blend(target, d.left + L, d.bottom - B, dw - L - R, B, dc_, s.left + L, Hb - B, sw - L - R, B, alpha);  // bottom
  Blend(target, d.left, d.top + T, L, dh - T - B, dc_, s.left, T, L, Hb - T - B, alpha);               // left
  if (draw_center)
    Blend(target, d.left + L, d.top + T, dw - L - R, dh - T - B, dc_, s.left + L, T, sw - L - R, Hb - T - B, alpha);
}

void ZuNativeDevice::AlphaBlendNineGrid(HDC target, const ZuRect& dest, const ZuRect& margins, bool draw_center) {
  AlphaBlendNineGridRect(target, dest, ZuRect(0, 0, width_, height_), margins, draw_center, 255);
}

void AlphaBlendBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, BYTE alpha) {
  if (!bitmap || !hdc) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  Blend(hdc, dest.left, dest.top, dest.Width(), dest.Height(), mem, src.left, src.top, src.Width(), src.Height(),
        alpha);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void AlphaBlendBitmapExtendEdges(HDC hdc, HBITMAP bitmap, const ZuRect& D, const ZuRect& S, BYTE alpha) {
  if (!bitmap || !hdc) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  const int sw = S.Width(), sh = S.Height(), dw = D.Width(), dh = D.Height();
  // A 10x10 source in a 16x14 target is copied unscaled, its last row fills 10x4 below, its last
  // column 6x10 beside, and the corner pixel the remaining 6x4.
  if (sw < dw && sh < dh) {
    Blend(hdc, D.left, D.top, sw, sh, mem, S.left, S.top, sw, sh, alpha);
    Blend(hdc, D.left, D.top + sh, sw, dh - sh, mem, S.left, S.bottom - 1, sw, 1, alpha);  // last row down
    Blend(hdc, D.left + sw, D.top, dw - sw, sh, mem, S.right - 1, S.top, 1, sh, alpha);    // last column right
    Blend(hdc, D.left + sw, D.top + sh, dw - sw, dh - sh, mem, S.right - 1, S.bottom - 1, 1, 1, alpha);
  } else if (sw < dw) {
    Blend(hdc, D.left, D.top, sw, dh, mem, S.left, S.top, sw, dh, alpha);
    Blend(hdc, D.left + sw, D.top, dw - sw, dh, mem, S.right - 1, S.top, 1, dh, alpha);
  } else if (sw == dw && sh < dh) {
    Blend(hdc, D.left, D.top, sw, sh, mem, S.left, S.top, sw, sh, alpha);
    Blend(hdc, D.left, D.top + sh, sw, dh - sh, mem, S.left, S.bottom - 1, sw, 1, alpha);
  } else if (sw == dw) {
    // Same height, or a higher source of which only the top rows fit.
    Blend(hdc, D.left, D.top, sw, dh, mem, S.left, S.top, sw, dh, alpha);
  } else {
    // A source wider than the target is scaled as a whole instead of extended.
    Blend(hdc, D.left, D.top, dw, dh, mem, S.left, S.top, sw, sh, alpha);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
}

void DrawNinePatchBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int left, int top,
                         int right, int bottom, BYTE alpha) {
  if (!bitmap) return;
  ZuNativeDevice device;
  device.Attach(bitmap);
  device.AlphaBlendNineGridRect(hdc, dest, src, ZuRect(left, top, right, bottom), true, alpha);
  // Without this the device's destructor would delete the caller's bitmap.
  device.Detach();
}
