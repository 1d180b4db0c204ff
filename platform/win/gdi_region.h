// Region raster of GDI: a banded list of rectangles. Each band covers rows [top, bottom) and holds
// sorted, disjoint, non-touching spans [x0, x1); bands are sorted, disjoint, and two touching bands
// never carry the same spans (they are merged), so equal areas have equal representations.
#pragma once
#include <vector>

#include "win/gdi.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace gdi {

class Region {
 public:
  struct Band {
    LONG top, bottom;
    std::vector<LONG> xs;  // pairs x0, x1
    bool operator==(const Band&) const = default;
  };

  Region() = default;
  explicit Region(const RECT& r) { SetRect(r); }
  static Region RoundRect(LONG left, LONG top, LONG right, LONG bottom, int ellipse_w, int ellipse_h);
  static Region Combine(const Region& a, const Region& b, int mode);

  void SetRect(const RECT& r);
  void Clear() { bands_.clear(); }
  bool IsEmpty() const { return bands_.empty(); }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Complexity() const;
  RECT Bounds() const;
  bool Contains(LONG x, LONG y) const;
  bool Intersects(const RECT& r) const;
  void Offset(LONG dx, LONG dy);
  // Visits each rectangle, top band first, left to right.
  template <typename F>
  void ForEachRect(F&& f) const {
    for (const Band& b : bands_)
      for (size_t i = 0; i + 1 < b.xs.size(); i += 2) f(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
  }
  std::vector<RECT> Rects() const;
  const std::vector<Band>& bands() const { return bands_; }
  bool operator==(const Region& o) const { return bands_ == o.bands_; }

 private:
  void AppendBand(LONG top, LONG bottom, std::vector<LONG>&& xs);
  std::vector<Band> bands_;
};

}  // namespace gdi

VELM_PLATFORM_API_END
