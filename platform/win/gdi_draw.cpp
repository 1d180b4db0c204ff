// Lines, rectangles and pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "win/gdi_internal.h"

using namespace gdi;

namespace {

// Binary raster operation (R2_* less one is the truth table over pen and destination bits,
// index P * 2 + D).
inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
  switch (rop2) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return p ^ d;
    case R2_NOT: return ~d;
    case R2_NOP: return d;
    default: break;
  }
  // R2_NOTXORPEN is 10, so code is 9: bits 1 and 8 are set, giving ones where pen and destination
  // agree. R2_BLACK gives code 0 and no term at all.
  int code = rop2 - 1;
  uint32_t r = 0;
  if (code & 1) r |= ~p & ~d;
  if (code & 2) r |= ~p & d;
  if (code & 4) r |= p & ~d;
  if (code & 8) r |= p & d;
  return r;
}

// Pixel writer bound to one DC operation: clip rectangles, surface, change tracking.
class Plotter {
 public:
  // Building a Plotter prepares the surface, and destroying it reports everything drawn as one
  // change. Without a surface the rectangle list stays empty; callers test ok() first to report
  // failure.
  explicit Plotter(DeviceContext* dc) : dc_(dc), s_(dc->surface()), access_(s_) {
    if (s_) rects_ = dc->EffectiveClip().Rects();
  }
  bool ok() const { return s_ != nullptr; }
  bool nothing_visible() const { return rects_.empty(); }
  void Pixel(LONG x, LONG y, uint32_t p, int rop2) {
    // Stops at the first rectangle holding the point, so the pixel is combined only once, which
    // matters for operations such as XOR.
    for (const RECT& r : rects_) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        uint32_t* px = s_->Row(y) + x;
        *px = Rop2(rop2, p, *px);
        access_.Mark(RECT{x, y, x + 1, y + 1});
        return;
      }
    }
  }
  // Fills [l, r) x [t, b) in surface pixels.
  void Fill(RECT area, uint32_t p, int rop2) {
    for (const RECT& c : rects_) {
      RECT r{std::max(area.left, c.left), std::max(area.top, c.top), std::min(area.right, c.right),
             std::min(area.bottom, c.bottom)};
      // Also drops inverted areas, so callers may pass rectangles that shrank past nothing, as the
      // interior of a tiny Rectangle does.
      if (r.right <= r.left || r.bottom <= r.top) continue;
      for (LONG y = r.top; y < r.bottom; ++y) {
        uint32_t* row = s_->Row(y);
        for (LONG x = r.left; x < r.right; ++x) row[x] = Rop2(rop2, p, row[x]);
      }
      access_.Mark(r);
    }
  }
  DeviceContext* dc() const { return dc_; }

 private:
  DeviceContext* dc_;
  Surface* s_;
  // Initialised from s_, so it must stay declared after it.
  SurfaceAccess access_;
  std::vector<RECT> rects_;
};

// On/off run lengths of the cosmetic pen styles, starting with "on".
const std::vector<int>& StylePattern(UINT style) {
  // Stroke treats even positions as drawn and odd ones as gaps, so each pattern needs an even
  // number of entries or the meaning would flip on wrapping round. An empty pattern means a solid
  // line.
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3}, none;
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
  }
}

uint32_t PenPixel(DeviceContext* dc, const Pen* pen) {
  return PixelFromColor(pen->dc_pen ? dc->st.dc_pen_color : pen->color);
}

// Draws a line in surface pixels from (x0, y0) to (x1, y1); the end point is drawn only when
// `include_end` is set (closing strokes of a rectangle).
void Stroke(Plotter& pl, LONG x0, LONG y0, LONG x1, LONG y1, bool include_end) {
  DeviceContext* dc = pl.dc();
  const Pen* pen = dc->pen();
  if (!pen || pen->style == PS_NULL) return;
  uint32_t color = PenPixel(dc, pen);
  uint32_t bk = PixelFromColor(dc->st.bk_color);
  bool opaque_gaps = dc->st.bk_mode == OPAQUE;
  int rop2 = dc->st.rop2;
  if (pl.nothing_visible()) return;
  int width = std::clamp(pen->width, 1, 1 << 16);  // wider than any surface anyway
  // Only one-pixel pens are dashed; wider ones are drawn solid whatever their style.
  const std::vector<int>& pattern = width == 1 ? StylePattern(pen->style) : StylePattern(PS_SOLID);
  size_t seg = 0;
  int left_in_seg = pattern.empty() ? 0 : pattern[0];

  // A line reaching far outside the drawable area is cut to it first (kept whole when short),
  // so its cost follows what can be seen, and the dash phase skips the part cut away.
  RECT bounds = dc->EffectiveClip().Bounds();
  // The margin leaves room for the pen's square, so a wide line whose centre runs just outside the
  // visible area still shows its edge.
  int64_t margin = width + 2;
  int64_t bl = bounds.left - margin, bt = bounds.top - margin, br = bounds.right + margin, bb = bounds.bottom + margin;
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  int64_t span = std::max(std::abs(bx - ax), std::abs(by - ay));
  int64_t skipped = 0;
  // span is the number of steps the loop would take. For an 800 x 600 visible area and a one-pixel
  // pen the limit is 2 * 806 + 2 * 606 + 64 = 2888; shorter lines are walked whole and clipped
  // pixel by pixel.
  if (span > 2 * (br - bl) + 2 * (bb - bt) + 64) {
    double t0 = 0, t1 = 1;
    double ddx = static_cast<double>(bx - ax), ddy = static_cast<double>(by - ay);
    // Narrows the visible part [t0, t1] of the line against one edge. Negative p means the line
    // enters across that edge and raises t0; positive p means it leaves and lowers t1. A line
    // parallel to the edge passes only if it is on the inner side. False means nothing is visible.
    auto clip = [&](double p, double q) {
      if (p == 0) return q >= 0;
      double t = q / p;
      if (p < 0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
      return true;
    };
    if (!clip(-ddx, static_cast<double>(ax - bl)) || !clip(ddx, static_cast<double>(br - ax)) ||
        !clip(-ddy, static_cast<double>(ay - bt)) || !clip(ddy, static_cast<double>(bb - ay)))
      return;
    // A line from x = -10000 to 10000 over a visible width of 0 to 800 with a one-pixel pen is cut
    // to -3 and 803, with 9997 steps skipped.
    int64_t nax = ax + std::llround(t0 * ddx), nay = ay + std::llround(t0 * ddy);
    int64_t nbx = ax + std::llround(t1 * ddx), nby = ay + std::llround(t1 * ddy);
    skipped = std::max(std::abs(nax - ax), std::abs(nay - ay));
    // The cut end is an ordinary point of the line, not its real end, so it is drawn like the
    // others.
    if (t1 < 1) include_end = true;
    ax = nax;
    ay = nay;
    bx = nbx;
    by = nby;
  }
  if (!pattern.empty()) {
    int64_t period = 0;
    for (int v : pattern) period += v;
    // Only the remainder of a whole period matters. After 9997 skipped steps of PS_DASH, whose
    // period is 24, 13 remain, leaving 5 pixels of the first dash.
    for (int64_t k = skipped % period; k > 0; --k) {
      if (--left_in_seg == 0) {
        seg = (seg + 1) % pattern.size();
        left_in_seg = pattern[seg];
      }
    }
  }

  // Integer error stepping, with dy kept negative. From (0, 0) to (3, 1), err starts at 2 and the
  // loop visits (0, 0), (1, 0), (2, 1) and (3, 1), the last drawn only with include_end. A line of
  // no length draws nothing without it.
  int64_t dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  int64_t sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = ax, y = ay;
  for (;;) {
    bool at_end = x == bx && y == by;
    if (at_end && !include_end) break;
    bool on = true;
    if (!pattern.empty()) {
      on = seg % 2 == 0;
      if (--left_in_seg == 0) {
        seg = (seg + 1) % pattern.size();
        left_in_seg = pattern[seg];
      }
    }
    // In a gap, opaque mode paints the background colour and transparent mode leaves the pixel
    // alone; the dash phase has advanced either way.
    if (on || opaque_gaps) {
      uint32_t p = on ? color : bk;
      if (width == 1) {
        pl.Pixel(static_cast<LONG>(x), static_cast<LONG>(y), p, rop2);
      } else {
        // Odd widths are centred on the point. Even ones reach one pixel further right and down:
        // width 4 covers x - 1 to x + 2.
        LONG half = (width - 1) / 2;
        LONG px = static_cast<LONG>(x), py = static_cast<LONG>(y);
        pl.Fill(RECT{px - half, py - half, px - half + width, py - half + width}, p, rop2);
      }
    }
    if (at_end) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Brush of a FillRect-style call: a brush handle, or a system colour index plus one.
bool BrushColor(HBRUSH brush, std::optional<uint32_t>* out) {
  // Small values are tested before the table lookup because they are colour indexes, not handles:
  // COLOR_WINDOW + 1 arrives as 6 and reads index 5. Null falls through to the lookup and fails.
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= COLOR_MENUBAR + 1) {
    *out = PixelFromColor(GetSysColor(static_cast<int>(v - 1)));
    return true;
  }
  auto b = FindAs<Brush>(brush, OBJ_BRUSH);
  if (!b) return false;
  // Success without a colour: the caller paints nothing but still reports that the call worked.
  if (b->style == BS_NULL) *out = std::nullopt;
  else *out = PixelFromColor(b->color);
  return true;
}

}  // namespace

extern "C" {

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur_pos;
  dc->st.cur_pos = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !pos) return FALSE;
  *pos = dc->st.cur_pos;
  return TRUE;
}

// Leaves out the end point, so a following LineTo draws the shared point just once. The current
// position moves even when the line is clipped away or the pen is null, but stays put if the DC
// has no surface.
BOOL LineTo(HDC hdc, int x, int y) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  Plotter pl(dc);
  if (!pl.ok()) return FALSE;
  POINT a = dc->ToDevice(dc->st.cur_pos.x, dc->st.cur_pos.y), b = dc->ToDevice(x, y);
  Stroke(pl, a.x + dc->dc_org.x, a.y + dc->dc_org.y, b.x + dc->dc_org.x, b.y + dc->dc_org.y, false);
  dc->st.cur_pos = POINT{x, y};
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  Plotter pl(dc);
  if (!pl.ok()) return FALSE;
  RECT r = dc->ToSurface(RECT{left, top, right, bottom});
  const Pen* pen = dc->pen();
  bool no_pen = !pen || pen->style == PS_NULL;
  auto fill = dc->BrushPixel();
  if (no_pen) {
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    if (fill) pl.Fill(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, *fill, dc->st.rop2);
    return TRUE;
  }
  int w = std::clamp(pen->width, 1, 1 << 16);
  if (pen->style == PS_INSIDEFRAME && w > 1) {
    // Top and bottom bands span the full width and the sides fit between them, so corners are not
    // combined twice. For {0, 0, 10, 10} and width 2, the fill covers 2 to 8 both ways and the
    // side bands run from y 2 to 8.
    if (fill) pl.Fill(RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, *fill, dc->st.rop2);
    uint32_t c = PenPixel(dc, pen);
    pl.Fill(RECT{r.left, r.top, r.right, r.top + w}, c, dc->st.rop2);
    pl.Fill(RECT{r.left, r.bottom - w, r.right, r.bottom}, c, dc->st.rop2);
    pl.Fill(RECT{r.left, r.top + w, r.left + w, r.bottom - w}, c, dc->st.rop2);
    pl.Fill(RECT{r.right - w, r.top + w, r.right, r.bottom - w}, c, dc->st.rop2);
    return TRUE;
  }
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // The interior leaves out the outline's pixels, so with a one-pixel pen the raster operation
  // doesn't hit them twice.
  if (fill) pl.Fill(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, *fill, dc->st.rop2);
  // Right and bottom are exclusive, so the outline runs one pixel inside them. Each stroke omits
  // its end, where the next begins: {0, 0, 4, 3} takes 3 + 2 + 3 + 2 = 10 pixels, each corner
  // once.
  LONG l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  Stroke(pl, l, t, rr, t, false);
  Stroke(pl, rr, t, rr, b, false);
  Stroke(pl, rr, b, l, b, false);
  Stroke(pl, l, b, l, t, false);
  // For a single pixel all four strokes have no length and draw nothing, so it is drawn here.
  if (l == rr && t == b) Stroke(pl, l, t, l, t, true);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  std::optional<uint32_t> color;
  if (!dc || !rect || !BrushColor(brush, &color)) return 0;
  Surface* s = dc->surface();
  if (!s) return 0;
  // A hollow brush counts as success and returns before the surface is prepared.
  if (!color) return 1;
  SurfaceAccess access(s);
  FillSurfaceRect(dc, access, dc->ToSurface(*rect), *color, PATCOPY);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  std::optional<uint32_t> color;
  if (!dc || !rect || !BrushColor(brush, &color)) return 0;
  Surface* s = dc->surface();
  if (!s) return 0;
  RECT r = dc->ToSurface(*rect);
  if (!color || r.right <= r.left || r.bottom <= r.top) return 1;
  SurfaceAccess access(s);
  // The frame is one pixel thick and takes only the brush, not the pen or the DC's raster mode. In
  // a one-pixel-high rectangle the top and bottom strips coincide, which a plain copy tolerates.
  FillSurfaceRect(dc, access, RECT{r.left, r.top, r.right, r.top + 1}, *color, PATCOPY);
  FillSurfaceRect(dc, access, RECT{r.left, r.bottom - 1, r.right, r.bottom}, *color, PATCOPY);
  FillSurfaceRect(dc, access, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, *color, PATCOPY);
  FillSurfaceRect(dc, access, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, *color, PATCOPY);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !rect) return FALSE;
  Surface* s = dc->surface();
  if (!s) return FALSE;
  SurfaceAccess access(s);
  // DSTINVERT uses no pattern, hence the 0. Repeating the call with the same clip restores the
  // pixels.
  FillSurfaceRect(dc, access, dc->ToSurface(*rect), 0, DSTINVERT);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->surface();
  POINT p = dc->ToDevice(x, y);
  p.x += dc->dc_org.x;
  p.y += dc->dc_org.y;
  // The effective clip lies within the surface, so this test also guards the row and column
  // indexing below.
  if (!s || !dc->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  SurfaceAccess access(s);
  s->Row(p.y)[p.x] = PixelFromColor(color);
  access.Mark(RECT{p.x, p.y, p.x + 1, p.y + 1});
  // The masked colour can't equal CLR_INVALID, which SetPixelV relies on to tell success from
  // failure.
  return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->surface();
  POINT p = dc->ToDevice(x, y);
  p.x += dc->dc_org.x;
  p.y += dc->dc_org.y;
  if (!s || !dc->EffectiveClip().Contains(p.x, p.y)) return CLR_INVALID;
  // Needed even for reading: preparing the surface brings a 24-bit DIB's 32-bit copy up to date.
  // Nothing is marked, so no change is reported.
  SurfaceAccess access(s);
  return ColorFromPixel(s->Row(p.y)[p.x]);
}

}  // extern "C"
