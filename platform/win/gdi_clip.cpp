// Region objects and the clipping of device contexts.
#include <algorithm>
#include <cstdlib>

#include "win/gdi_internal.h"

namespace gdi {

// Keeps regions behind handles and applies them to the clip of a device context. Region calls take
// the lock, look up the object and change or query it in place; the pointer found here owns
// nothing, so it may be used only while the lock is held and the handle stays registered. Clip
// calls edit the optional st.clip, then call ClipChanged, and then answer with the complexity of
// EffectiveClip. st.clip is relative to the origin of the context, while EffectiveClip is in
// surface pixels, so dc_org is added or subtracted when moving between them.
Region* FindRegion(HRGN h) {
  auto o = Find(h, OBJ_REGION);
  return o ? &static_cast<RegionObject*>(o.get())->rgn : nullptr;
}

HRGN NewRegion(Region rgn) {
  auto o = std::make_shared<RegionObject>();
  o->rgn = std::move(rgn);
  return reinterpret_cast<HRGN>(Register(std::move(o)));
}

}  // namespace gdi

using namespace gdi;

namespace {

// The clip complexity a clipping call answers: that of the area drawing may now touch.
int ClipResult(DeviceContext* dc) { return dc->EffectiveClip().Complexity(); }

// With no clip set, the whole device area stands in, so that intersecting or excluding has
// something to start from. The result is a copy, and editing it does not change the context.
Region ClipOrBounds(DeviceContext* dc) {
  if (dc->st.clip) return *dc->st.clip;
  return Region(dc->DeviceBounds());
}

RECT LogicalToDevice(DeviceContext* dc, int left, int top, int right, int bottom) {
  POINT a = dc->ToDevice(left, top), b = dc->ToDevice(right, bottom);
  // An inverted rectangle is empty.
  if (b.x < a.x) b.x = a.x;
  // Moving the second corner onto the first gives zero size: y values 10 and 4 become 10 and 10.
  // The corners are not swapped.
  if (b.y < a.y) b.y = a.y;
  return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

extern "C" {

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Lock lock;
  return NewRegion(Region(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height) {
  // Each row of a corner is a band of its own; corners that tall are refused, not built.
  int64_t h = std::abs(int64_t{bottom} - top);
  // The corner height is limited by the rectangle: an ellipse height of 100000 on a rectangle 200
  // high counts as 200 and passes. The 64-bit values keep the subtraction and abs from
  // overflowing.
  if (std::min<int64_t>(std::abs(int64_t{ellipse_height}), h) > (1 << 16)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  return NewRegion(Region::RoundRect(left, top, right, bottom, ellipse_width, ellipse_height));
}

// dst must already be a valid region, as its contents are replaced. It may also be one of the
// sources, because the result is assigned only after Combine has finished.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  Lock lock;
  Region* d = FindRegion(dst);
  Region* a = FindRegion(src1);
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  if (mode == RGN_COPY) {
    *d = *a;
    return d->Complexity();
  }
  // Looked up only now because RGN_COPY ignores src2, which may then be null.
  Region* b = FindRegion(src2);
  if (!b) return RGN_ERROR;
  *d = Region::Combine(*a, *b, mode);
  return d->Complexity();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  Lock lock;
  Region* r = FindRegion(rgn);
  return r && r->Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  Lock lock;
  Region* r = FindRegion(rgn);
  return r && rect && r->Intersects(*rect);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r) return RGN_ERROR;
  r->Offset(dx, dy);
  return r->Complexity();
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r || !rect) return RGN_ERROR;
  *rect = r->Bounds();
  return r->Complexity();
}

// Reuses the existing object, so the handle stays the same.
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r) return FALSE;
  r->SetRect(RECT{left, top, right, bottom});
  return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Lock lock;
  Region* ra = FindRegion(a);
  Region* rb = FindRegion(b);
  return ra && rb && *ra == *rb;
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  // A null region removes the clip, which makes sense only for RGN_COPY; other modes need a region
  // to combine with.
  if (!rgn) {
    if (mode != RGN_COPY) return RGN_ERROR;
    dc->st.clip.reset();
  } else {
    Region* r = FindRegion(rgn);
    if (!r) return RGN_ERROR;
    // The context stores its own Region value, so the caller may change or delete rgn afterwards.
    dc->st.clip = mode == RGN_COPY ? *r : Region::Combine(ClipOrBounds(dc), *r, mode);
  }
  // Must come before ClipResult, which reads the effective clip that this change affects.
  dc->ClipChanged();
  return ClipResult(dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return RGN_ERROR;
  // The rectangle is in logical units and is converted before it meets the stored clip, which is
  // in device units. The clip can only shrink here.
  dc->st.clip = Region::Combine(ClipOrBounds(dc), Region(LogicalToDevice(dc, left, top, right, bottom)), RGN_AND);
  dc->ClipChanged();
  return ClipResult(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return RGN_ERROR;
  // With no clip set before, this leaves the device area with a hole in it.
  dc->st.clip = Region::Combine(ClipOrBounds(dc), Region(LogicalToDevice(dc, left, top, right, bottom)), RGN_DIFF);
  dc->ClipChanged();
  return ClipResult(dc);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !rect) return RGN_ERROR;
  const Region& clip = dc->EffectiveClip();
  if (clip.IsEmpty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  RECT b = clip.Bounds();
  // Bounds are surface pixels, so the origin is taken off before converting: a left edge of 120
  // with dc_org.x = 100 is device x 20.
  POINT a = dc->ToLogical(b.left - dc->dc_org.x, b.top - dc->dc_org.y);
  POINT c = dc->ToLogical(b.right - dc->dc_org.x, b.bottom - dc->dc_org.y);
  *rect = RECT{a.x, a.y, c.x, c.y};
  return clip.Complexity();
}

// Returns -1 for a bad handle, 0 if no clip is set, leaving rgn untouched, and 1 after copying.
// The copy is the clip set by the application, not the effective one.
int GetClipRgn(HDC hdc, HRGN rgn) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  Region* r = FindRegion(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  *r = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  // A bad context gives -1, which is nonzero, so a plain truth test on the result would read it as
  // visible.
  if (!dc) return -1;
  POINT p = dc->ToDevice(x, y);
  return dc->EffectiveClip().Contains(p.x + dc->dc_org.x, p.y + dc->dc_org.y);
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !rect) return FALSE;
  // ToSurface yields the coordinates EffectiveClip uses, so no origin is added here.
  return dc->EffectiveClip().Intersects(dc->ToSurface(*rect));
}

}  // extern "C"
