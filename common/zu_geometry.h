// Integer geometry of every widget: rectangles (right and bottom exclusive), points and sizes.
#pragma once
#include <cstdint>

#include "win/types.h"

struct ZuPoint {
  int32_t x = 0;
  int32_t y = 0;
  ZuPoint() = default;
  ZuPoint(int32_t px, int32_t py) : x(px), y(py) {}
  // From a mouse message: both words taken unsigned, so a point left of or above the client
  // area arrives as a large positive coordinate (controls rely on that wrap).
  static ZuPoint FromLParam(LPARAM lp) { return ZuPoint(LOWORD(lp), HIWORD(lp)); }
  bool Equals(const ZuPoint& o) const { return x == o.x && y == o.y; }
  bool NotEquals(const ZuPoint& o) const { return !Equals(o); }
  bool operator==(const ZuPoint& o) const { return Equals(o); }
  void Offset(int32_t dx, int32_t dy) { x += dx; y += dy; }
};

struct ZuSize {
  int32_t width = 0;
  int32_t height = 0;
  ZuSize() = default;
  ZuSize(int32_t w, int32_t h) : width(w < 0 ? 0 : w), height(h < 0 ? 0 : h) {}
  void SetWidth(int32_t w) { width = w < 0 ? 0 : w; }
  void SetHeight(int32_t h) { height = h < 0 ? 0 : h; }
  bool operator==(const ZuSize& o) const { return width == o.width && height == o.height; }
};

// Also carries four-number settings (paddings, insets): form A stores a, b, c, d with
// SetXYWH(a, b, c, d); form B with SetXYWH(a, b, a + c, b + d), so Width()/Height() are the total
// horizontal and vertical insets.
struct ZuRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  ZuRect() = default;
  ZuRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  ZuRect& SetXYWH(int32_t x, int32_t y, int32_t w, int32_t h) {
    left = x; top = y; right = x + w; bottom = y + h;
    return *this;
  }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  void Deflate(int32_t l, int32_t t, int32_t r, int32_t b) { left += l; top += t; right -= r; bottom -= b; }
  ZuRect& DeflateByPadding(const ZuRect& inset) {
    left += inset.left; top += inset.top; right -= inset.Width(); bottom -= inset.Height();
    return *this;
  }
  void Offset(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void MoveTo(int32_t x, int32_t y) {
    int32_t w = Width(), h = Height();
    left = x; top = y; right = x + w; bottom = y + h;
  }
  ZuRect& SetSize(int32_t w, int32_t h) { right = left + w; bottom = top + h; return *this; }
  ZuRect& SetOriginAndSize(int32_t x, int32_t y, int32_t w, int32_t h) { MoveTo(x, y); return SetSize(w, h); }
  bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
  bool Contains(const ZuPoint& p) const { return Contains(p.x, p.y); }
  bool Intersects(const ZuRect& o) const {
    return o.left < right && left < o.right && o.top < bottom && top < o.bottom;
  }
  ZuRect Intersect(const ZuRect& o) const {
    int32_t l = left > o.left ? left : o.left;
    int32_t t = top > o.top ? top : o.top;
    int32_t r = right < o.right ? right : o.right;
    int32_t b = bottom < o.bottom ? bottom : o.bottom;
    if (l >= r || t >= b) return ZuRect();
    return ZuRect().SetXYWH(l, t, r - l, b - t);
  }
  ZuRect Union(const ZuRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return ZuRect(left < o.left ? left : o.left, top < o.top ? top : o.top,
                  right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
  }
  bool IsEmpty() const { return right == left || bottom == top; }
  bool Equals(const ZuRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool NotEquals(const ZuRect& o) const { return !Equals(o); }
  bool operator==(const ZuRect& o) const { return Equals(o); }
  // Ordering of maps keyed by rectangles.
  bool IsSmallerThan(const ZuRect& o) const { return Width() < o.Width() || Height() < o.Height(); }
  ZuPoint TopLeft() const { return ZuPoint(left, top); }
  ZuPoint GetTopLeft() const { return TopLeft(); }
  ZuRect* CopyTo(ZuRect* out) const {
    if (out) *out = *this;
    return out;
  }
  RECT ToRECT() const { return RECT{left, top, right, bottom}; }
  static ZuRect FromRECT(const RECT& r) { return ZuRect(r.left, r.top, r.right, r.bottom); }
};
