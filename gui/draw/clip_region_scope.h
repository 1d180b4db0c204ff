// ClipRegionScope: clips a device context to a rectangle (or a rectangle with rounded corners) for
// its lifetime and gives the previous clip back when it ends. The rectangle is in the context's
// logical coordinates.
#pragma once
#include "common/zu_geometry.h"
#include "win32.h"

class ClipRegionScope {
 public:
  // `radius` rounds each corner (used only when `rounded` is set).
  ClipRegionScope(HDC hdc, const ZuRect& rect, bool rounded, int radius);
  ~ClipRegionScope();
  ClipRegionScope(const ClipRegionScope&) = delete;
  ClipRegionScope& operator=(const ClipRegionScope&) = delete;

 private:
  HDC hdc_;
  HRGN saved_ = nullptr;  // the clip before, or null when the context had none
  HRGN region_ = nullptr;
};
