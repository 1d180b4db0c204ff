/*
 * Stores an area as horizontal bands ordered from top to bottom, each with a sorted list of x
 * edges in which every pair bounds one span. Tops and lefts are inclusive, bottoms and rights
 * exclusive. Combine, RoundRect and Offset build their results through AppendBand, which drops
 * empty bands and joins equal neighbours. The queries depend on that order and on no band being
 * empty, which lets them stop early and read the first and last edges directly.
 */
#include "win/gdi_region.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace gdi {

// Corners may come in either order. A rectangle without width or height leaves the region empty.
void Region::SetRect(const RECT& r) {
  bands_.clear();
  LONG l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
  LONG t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
  if (l == rt || t == b) return;
  bands_.push_back(Band{t, b, {l, rt}});
}

// Bands must arrive from top to bottom. A band that touches the last one and has the same spans
// extends it: [0,5) and [5,9), both with {0,10}, become [0,9).
void Region::AppendBand(LONG top, LONG bottom, std::vector<LONG>&& xs) {
  if (xs.empty() || top >= bottom) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back(Band{top, bottom, std::move(xs)});
}

namespace {

// Spans of a region at a band [top, bottom) that lies inside one of its bands or in a gap.
const std::vector<LONG>* SpansAt(const std::vector<Region::Band>& bands, size_t& cursor, LONG top) {
  // Static, so the pointer returned for a gap stays valid. The cursor only moves forward, so one
  // sweep must ask for tops in ascending order.
  static const std::vector<LONG> kNone;
  while (cursor < bands.size() && bands[cursor].bottom <= top) ++cursor;
  if (cursor < bands.size() && bands[cursor].top <= top) return &bands[cursor].xs;
  return &kNone;
}

// RGN_DIFF keeps what is in a but not in b. An unknown mode keeps a's area.
bool Keep(int mode, bool in_a, bool in_b) {
  switch (mode) {
    case RGN_AND: return in_a && in_b;
    case RGN_OR: return in_a || in_b;
    case RGN_XOR: return in_a != in_b;
    case RGN_DIFF: return in_a && !in_b;
    default: return in_a;
  }
}

std::vector<LONG> CombineSpans(const std::vector<LONG>& a, const std::vector<LONG>& b, int mode) {
  // Sweep over the span edges of both lists; membership flips at each edge.
  std::vector<LONG> out;
  size_t i = 0, j = 0;
  bool in_a = false, in_b = false, inside = false;
  while (i < a.size() || j < b.size()) {
    LONG x = INT32_MAX;
    if (i < a.size()) x = a[i];
    if (j < b.size()) x = std::min(x, b[j]);
    // All edges at x are used up before membership is judged. Under RGN_OR, {0,5} and {5,9} thus
    // give {0,9}, with no break at 5.
    while (i < a.size() && a[i] == x) { in_a = !in_a; ++i; }
    while (j < b.size() && b[j] == x) { in_b = !in_b; ++j; }
    bool now = Keep(mode, in_a, in_b);
    if (now != inside) {
      if (!now && !out.empty() && out.back() == x) out.pop_back();  // empty span
      else out.push_back(x);
      inside = now;
    }
  }
  return out;
}

}  // namespace

// Cuts the plane at every top and bottom of both regions, so within a slice neither one changes.
// Bands [0,10) and [5,15) give the slices [0,5), [5,10) and [10,15); AppendBand then rejoins
// slices that came out equal.
Region Region::Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  std::vector<LONG> ys;
  ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
  for (const Band& band : a.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
  for (const Band& band : b.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ca = 0, cb = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::vector<LONG>* sa = SpansAt(a.bands_, ca, ys[k]);
    const std::vector<LONG>* sb = SpansAt(b.bands_, cb, ys[k]);
    if (sa->empty() && sb->empty()) continue;
    out.AppendBand(ys[k], ys[k + 1], CombineSpans(*sa, *sb, mode));
  }
  return out;
}

// A 10 by 10 rectangle at the origin with a 4 by 4 ellipse has two corner rows at each end. Row 0
// is inset by 1 and row 1 by 0, so the bands end up as [0,1) with {1,9}, [1,9) with {0,10} and
// [9,10) with {1,9}.
Region Region::RoundRect(LONG left, LONG top, LONG right, LONG bottom, int ellipse_w, int ellipse_h) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Region out;
  // Computed in 64 bits, as the distance between two extreme LONG coordinates doesn't fit in 32.
  int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
  if (w <= 0 || h <= 0) return out;
  // Corner ellipses never exceed the rectangle.
  double ew = std::min<double>(std::abs(int64_t{ellipse_w}), static_cast<double>(w));
  double eh = std::min<double>(std::abs(int64_t{ellipse_h}), static_cast<double>(h));
  double rx = ew / 2, ry = eh / 2;
  // Rows inside the corner zones get their own band; the middle is one band.
  int64_t corner_rows = static_cast<int64_t>(std::ceil(ry));
  auto inset_at = [&](int64_t row) -> int64_t {
    // Measures from the nearer edge, which mirrors the top corners at the bottom, and samples at
    // the row's centre.
    double from_edge = static_cast<double>(std::min(row, h - 1 - row)) + 0.5;
    if (ry <= 0 || rx <= 0 || from_edge >= ry) return 0;
    double dy = (ry - from_edge) / ry;
    double dx = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    return static_cast<int64_t>(std::llround(rx - dx));
  };
  auto add_row = [&](int64_t row, int64_t rows) {
    int64_t inset = inset_at(row);
    if (2 * inset >= w) return;
    out.AppendBand(static_cast<LONG>(top + row), static_cast<LONG>(top + row + rows),
                   {static_cast<LONG>(left + inset), static_cast<LONG>(right - inset)});
  };
  for (int64_t row = 0; row < std::min(corner_rows, h); ++row) add_row(row, 1);
  if (h - corner_rows > corner_rows) add_row(corner_rows, h - 2 * corner_rows);
  // Starting no earlier than corner_rows keeps a row from being added twice when the zones
  // overlap: with height 5 and three corner rows, the first loop adds 0 to 2 and this one 3 and 4.
  for (int64_t row = std::max(corner_rows, h - corner_rows); row < h; ++row) add_row(row, 1);
  return out;
}

// A plain rectangle is recognised only because AppendBand merges equal neighbours into one band.
int Region::Complexity() const {
  if (bands_.empty()) return NULLREGION;
  if (bands_.size() == 1 && bands_[0].xs.size() == 2) return SIMPLEREGION;
  return COMPLEXREGION;
}

RECT Region::Bounds() const {
  if (bands_.empty()) return RECT{0, 0, 0, 0};
  RECT r{INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
  for (const Band& b : bands_) {
    r.left = std::min(r.left, b.xs.front());
    r.right = std::max(r.right, b.xs.back());
  }
  return r;
}

// Bands are ordered, so the search ends at the first one that starts below y or contains it.
bool Region::Contains(LONG x, LONG y) const {
  for (const Band& b : bands_) {
    if (y < b.top) return false;
    if (y >= b.bottom) continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (x >= b.xs[i] && x < b.xs[i + 1]) return true;
    return false;
  }
  return false;
}

// The corners of r may be in either order. Merely touching a span or band is no hit.
bool Region::Intersects(const RECT& r) const {
  LONG l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
  LONG t = std::min(r.top, r.bottom), bt = std::max(r.top, r.bottom);
  if (l == rt || t == bt) return false;
  for (const Band& b : bands_) {
    if (b.top >= bt) break;
    if (b.bottom <= t) continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (b.xs[i] < rt && b.xs[i + 1] > l) return true;
  }
  return false;
}

namespace {
// Adds in 64 bits before clamping, so the sum itself can't overflow.
LONG AddClamped(LONG a, LONG d) {
  int64_t v = int64_t{a} + d;
  return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

void Region::Offset(LONG dx, LONG dy) {
  // Saturating, so a far offset squeezes the region instead of wrapping it around.
  for (Band& b : bands_) {
    b.top = AddClamped(b.top, dy);
    b.bottom = AddClamped(b.bottom, dy);
    for (LONG& x : b.xs) x = AddClamped(x, dx);
  }
  // Saturation can make bands or spans empty.
  std::vector<Band> old;
  // Moves the bands aside so that AppendBand can rebuild the list, dropping those whose top and
  // bottom were clamped to the same value.
  old.swap(bands_);
  for (Band& b : old) {
    std::vector<LONG> xs;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (b.xs[i] < b.xs[i + 1]) {
        if (!xs.empty() && xs.back() == b.xs[i]) xs.back() = b.xs[i + 1];
        else {
          xs.push_back(b.xs[i]);
          xs.push_back(b.xs[i + 1]);
        }
      }
    if (!bands_.empty() && bands_.back().bottom > b.top) continue;  // squeezed onto the previous
    AppendBand(b.top, b.bottom, std::move(xs));
  }
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  ForEachRect([&](const RECT& r) { out.push_back(r); });
  return out;
}

}  // namespace gdi
