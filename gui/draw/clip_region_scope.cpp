// Scoped clipping of a device context.
#include "gui/draw/clip_region_scope.h"

ClipRegionScope::ClipRegionScope(HDC hdc, const ZuRect& rect, bool rounded, int radius) : hdc_(hdc) {
  if (!hdc_) return;
  saved_ = CreateRectRgn(0, 0, 0, 0);
  if (saved_ && GetClipRgn(hdc_, saved_) != 1) {
    // No clip yet (or none readable): the end selects none again.
    DeleteObject(saved_);
    saved_ = nullptr;
  }
  // Regions are in device coordinates.
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(hdc_, corners, 2);
  // The region's corners are ellipses of twice the radius.
  region_ = rounded && radius > 0
                ? CreateRoundRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y, 2 * radius, 2 * radius)
                : CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  if (region_)
    ExtSelectClipRgn(hdc_, region_, RGN_AND);
  else
    IntersectClipRect(hdc_, rect.left, rect.top, rect.right, rect.bottom);
}

ClipRegionScope::~ClipRegionScope() {
  if (!hdc_) return;
  SelectClipRgn(hdc_, saved_);
  if (saved_) DeleteObject(saved_);
  if (region_) DeleteObject(region_);
}
