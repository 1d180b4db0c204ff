// Blits: BitBlt, StretchBlt, PatBlt with ternary raster operations, and AlphaBlend.
#include <algorithm>
#include <cstring>
#include <vector>

#include "win/gdi_internal.h"

namespace gdi {

namespace {

bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000) != 0; }
bool UsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000) != 0; }

// Result of raster operation `code` (the truth table over pattern, source and destination bits,
// index P * 4 + S * 2 + D), on all 32 bits of the pixels at once.
inline uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Applies the operation to n destination pixels; `src` may be null when the operation does not
// read it.
void RopRow(uint8_t code, uint32_t p, const uint32_t* src, uint32_t* dst, int n) {
  switch (code) {
    case 0xCC: std::memmove(dst, src, static_cast<size_t>(n) * 4); return;
    case 0xF0: std::fill(dst, dst + n, p); return;
    case 0x00: std::fill(dst, dst + n, 0u); return;
    case 0xFF: std::fill(dst, dst + n, 0xFFFFFFFFu); return;
    case 0x55: for (int i = 0; i < n; ++i) dst[i] = ~dst[i]; return;
    case 0xAA: return;
    case 0xEE: for (int i = 0; i < n; ++i) dst[i] |= src[i]; return;
    case 0x88: for (int i = 0; i < n; ++i) dst[i] &= src[i]; return;
    case 0x66: for (int i = 0; i < n; ++i) dst[i] ^= src[i]; return;
    case 0x33: for (int i = 0; i < n; ++i) dst[i] = ~src[i]; return;
    case 0x5A: for (int i = 0; i < n; ++i) dst[i] ^= p; return;
    default:
      for (int i = 0; i < n; ++i) dst[i] = Rop3(code, p, src ? src[i] : 0, dst[i]);
      return;
  }
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Each byte of p times a / 255, rounded to nearest (exact), two bytes per multiply.
inline uint32_t MulPacked(uint32_t p, uint32_t a) {
  uint32_t rb = (p & 0x00FF00FF) * a + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t ag = ((p >> 8) & 0x00FF00FF) * a + 0x00800080;
  ag = (ag + ((ag >> 8) & 0x00FF00FF)) & 0xFF00FF00;
  return rb | ag;
}

// Bytewise a + b, saturated at 255.
inline uint32_t AddSat(uint32_t a, uint32_t b) {
  uint32_t rb = (a & 0x00FF00FF) + (b & 0x00FF00FF);
  uint32_t ag = ((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF);
  uint32_t o1 = rb & 0x01000100, o2 = ag & 0x01000100;
  rb = (rb | (o1 - (o1 >> 8))) & 0x00FF00FF;
  ag = (ag | (o2 - (o2 >> 8))) & 0x00FF00FF;
  return rb | (ag << 8);
}

// Blends n source pixels onto d: src[k] when `map` is null, else src[map[k]].
template <bool kMapped>
void BlendRowT(uint32_t* d, const uint32_t* src, const int* map, int n, uint32_t sca, bool per_pixel) {
  auto at = [&](int k) { return kMapped ? src[map[k]] : src[k]; };
  if (per_pixel && sca == 255) {
    // Premultiplied source over destination: d = s + d * (1 - sa). Exact also at sa 0 and 255.
    for (int k = 0; k < n; ++k) {
      uint32_t sp = at(k);
      d[k] = AddSat(sp, MulPacked(d[k], 255 - (sp >> 24)));
    }
  } else if (per_pixel) {
    // The constant alpha scales all four source bytes first.
    for (int k = 0; k < n; ++k) {
      uint32_t sp = MulPacked(at(k), sca);
      d[k] = AddSat(sp, MulPacked(d[k], 255 - (sp >> 24)));
    }
  } else {
    // Constant alpha only: d = s * sca + d * (1 - sca), alpha byte included.
    for (int k = 0; k < n; ++k) d[k] = AddSat(MulPacked(at(k), sca), MulPacked(d[k], 255 - sca));
  }
}

void BlendRow(uint32_t* d, const uint32_t* src, const int* map, int n, uint32_t sca, bool per_pixel) {
  if (map) BlendRowT<true>(d, src, map, n, sca, per_pixel);
  else BlendRowT<false>(d, src, nullptr, n, sca, per_pixel);
}

// A snapshot of a source area, so a blit within one surface reads what was there before.
struct SourceView {
  std::vector<uint32_t> copy;
  Surface* surface = nullptr;
  RECT area{};  // surface pixels covered by `copy` when it is used
  const uint32_t* Row(int y) const {
    if (copy.empty()) return surface->Row(y);
    return copy.data() + static_cast<size_t>(y - area.top) * (area.right - area.left) - area.left;
  }
};

void SnapshotIfSame(SourceView& v, Surface* dst, const RECT& src_area) {
  if (v.surface != dst || Empty(src_area)) return;
  v.area = src_area;
  int w = src_area.right - src_area.left;
  v.copy.resize(static_cast<size_t>(w) * (src_area.bottom - src_area.top));
  for (LONG y = src_area.top; y < src_area.bottom; ++y)
    std::memcpy(v.copy.data() + static_cast<size_t>(y - src_area.top) * w, v.surface->Row(y) + src_area.left,
                static_cast<size_t>(w) * 4);
}

// Where destination pixels take their source pixels from: the centre of a destination pixel
// mapped into the source range (nearest neighbour). Only destination coordinates [lo, hi) are
// mapped: the part that can be drawn, however large the whole rectangle is.
struct AxisMap {
  LONG lo = 0;
  std::vector<int> v;
  int operator()(LONG d) const { return v[static_cast<size_t>(d - lo)]; }
  const int* at(LONG d) const { return v.data() + (d - lo); }
};

AxisMap MapAxis(LONG dst_start, int64_t dst_len, LONG lo, LONG hi, LONG src_start, int64_t src_len, bool mirror) {
  AxisMap m;
  m.lo = lo;
  m.v.resize(static_cast<size_t>(std::max<LONG>(0, hi - lo)));
  for (LONG d = lo; d < hi; ++d) {
    int64_t i = d - dst_start;
    int64_t k = (2 * i + 1) * src_len / (2 * dst_len);
    m.v[static_cast<size_t>(d - lo)] = static_cast<int>(src_start + (mirror ? src_len - 1 - k : k));
  }
  return m;
}

// Narrows [*first, *last) to the destination coordinates whose source lies in [lo, hi).
void ValidRange(const AxisMap& m, int lo, int hi, LONG* first, LONG* last) {
  while (*first < *last && (m(*first) < lo || m(*first) >= hi)) ++*first;
  while (*last > *first && (m(*last - 1) < lo || m(*last - 1) >= hi)) --*last;
}

// Averages the source box a destination pixel covers (used for HALFTONE shrinking).
uint32_t BoxAverage(const SourceView& src, int x0, int x1, int y0, int y1) {
  uint32_t sum[4] = {0, 0, 0, 0};
  uint32_t n = 0;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = src.Row(y);
    for (int x = x0; x < x1; ++x, ++n)
      for (int c = 0; c < 4; ++c) sum[c] += (row[x] >> (8 * c)) & 0xFF;
  }
  if (n == 0) return 0;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= ((sum[c] + n / 2) / n) << (8 * c);
  return out;
}

struct BlitArgs {
  DeviceContext* dst;
  RECT drect;  // destination, surface pixels, normalised
  bool mirror_x = false, mirror_y = false;
  DeviceContext* src = nullptr;
  RECT srect{};  // source, surface pixels, normalised
};

bool Normalise(DeviceContext* dc, int x, int y, int w, int h, RECT* out, bool* mx, bool* my) {
  POINT a = dc->ToDevice(x, y);
  POINT b = dc->ToDevice(DeviceContext::Clamp(int64_t{x} + w), DeviceContext::Clamp(int64_t{y} + h));
  *mx = b.x < a.x;
  *my = b.y < a.y;
  *out = RECT{std::min(a.x, b.x) + dc->dc_org.x, std::min(a.y, b.y) + dc->dc_org.y,
              std::max(a.x, b.x) + dc->dc_org.x, std::max(a.y, b.y) + dc->dc_org.y};
  return true;
}

// The general stretch blit with a raster operation.
BOOL DoBlit(const BlitArgs& a, DWORD rop) {
  Surface* ds = a.dst->surface();
  if (!ds) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;  // an information context does not draw
  }
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  bool use_src = UsesSource(rop);
  uint32_t pattern = 0;
  if (UsesPattern(rop)) {
    auto p = a.dst->BrushPixel();
    if (!p) return TRUE;  // a hollow brush paints nothing
    pattern = *p;
  }
  int64_t dw = int64_t{a.drect.right} - a.drect.left, dh = int64_t{a.drect.bottom} - a.drect.top;
  if (dw == 0 || dh == 0) return TRUE;
  const Region& clip_rgn = a.dst->EffectiveClip();
  RECT vis = Intersect(clip_rgn.Bounds(), a.drect);
  if (Empty(vis)) return TRUE;
  SurfaceAccess access(ds);

  if (!use_src) {
    clip_rgn.ForEachRect([&](const RECT& clip) {
      RECT r = Intersect(clip, a.drect);
      if (Empty(r)) return;
      for (LONG y = r.top; y < r.bottom; ++y) RopRow(code, pattern, nullptr, ds->Row(y) + r.left, r.right - r.left);
      access.Mark(r);
    });
    return TRUE;
  }

  Surface* ss = a.src->surface();
  if (!ss) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int64_t sw = int64_t{a.srect.right} - a.srect.left, sh = int64_t{a.srect.bottom} - a.srect.top;
  if (sw == 0 || sh == 0) return TRUE;
  std::unique_ptr<SurfaceAccess> src_access;
  if (ss != ds) src_access = std::make_unique<SurfaceAccess>(ss);
  AxisMap mx = MapAxis(a.drect.left, dw, vis.left, vis.right, a.srect.left, sw, a.mirror_x);
  AxisMap my = MapAxis(a.drect.top, dh, vis.top, vis.bottom, a.srect.top, sh, a.mirror_y);
  // Source pixels outside the source surface are not read; their destination stays.
  RECT valid = vis;
  ValidRange(mx, 0, ss->Width(), &valid.left, &valid.right);
  ValidRange(my, 0, ss->Height(), &valid.top, &valid.bottom);
  if (Empty(valid)) return TRUE;
  SourceView view;
  view.surface = ss;
  RECT src_area = Intersect(a.srect, RECT{0, 0, ss->Width(), ss->Height()});
  SnapshotIfSame(view, ds, src_area);

  bool identity = dw == sw && dh == sh && !a.mirror_x && !a.mirror_y;
  bool halftone = a.dst->st.stretch_mode == HALFTONE && !identity && !a.mirror_x && !a.mirror_y;
  std::vector<uint32_t> row(static_cast<size_t>(valid.right - valid.left));
  clip_rgn.ForEachRect([&](const RECT& clip) {
    RECT r = Intersect(clip, valid);
    if (Empty(r)) return;
    int n = r.right - r.left;
    int built_row = -1;  // the source row `row` holds, stretched, for this clip rectangle
    for (LONG y = r.top; y < r.bottom; ++y) {
      const uint32_t* s;
      if (identity) {
        s = view.Row(my(y)) + mx(r.left);
      } else if (halftone) {
        // The box of source pixels the destination pixel covers, averaged.
        int64_t iy = y - a.drect.top;
        int64_t y0 = a.srect.top + iy * sh / dh;
        int64_t y1 = std::max(y0 + 1, a.srect.top + ((iy + 1) * sh + dh - 1) / dh);
        y0 = std::max<int64_t>(y0, 0);
        y1 = std::min<int64_t>(y1, ss->Height());
        for (int k = 0; k < n; ++k) {
          int64_t ix = r.left + k - a.drect.left;
          int64_t x0 = a.srect.left + ix * sw / dw;
          int64_t x1 = std::max(x0 + 1, a.srect.left + ((ix + 1) * sw + dw - 1) / dw);
          row[static_cast<size_t>(k)] = BoxAverage(view, static_cast<int>(std::max<int64_t>(x0, 0)),
                                                   static_cast<int>(std::min<int64_t>(x1, ss->Width())),
                                                   static_cast<int>(y0), static_cast<int>(y1));
        }
        s = row.data();
      } else {
        // Destination rows that take the same source row get the same pixels: stretch it once
        // (a one-pixel source stretched over an area, the common fill, costs one row).
        const int sy = my(y);
        if (sy != built_row) {
          const uint32_t* srow = view.Row(sy);
          const int* map = mx.at(r.left);
          if (sw == 1)
            std::fill(row.begin(), row.begin() + n, srow[map[0]]);
          else
            for (int k = 0; k < n; ++k) row[static_cast<size_t>(k)] = srow[map[k]];
          built_row = sy;
        }
        s = row.data();
      }
      RopRow(code, pattern, s, ds->Row(y) + r.left, n);
    }
    access.Mark(r);
  });
  return TRUE;
}

}  // namespace

void FillSurfaceRect(DeviceContext* dc, SurfaceAccess& access, const RECT& rect, uint32_t pattern, DWORD rop) {
  Surface* s = dc->surface();
  if (!s || Empty(rect)) return;
  uint8_t code = static_cast<uint8_t>(rop >> 16);
  dc->EffectiveClip().ForEachRect([&](const RECT& clip) {
    RECT r = Intersect(clip, rect);
    if (Empty(r)) return;
    for (LONG y = r.top; y < r.bottom; ++y) RopRow(code, pattern, nullptr, s->Row(y) + r.left, r.right - r.left);
    access.Mark(r);
  });
}

}  // namespace gdi

using namespace gdi;

extern "C" {

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
  Lock lock;
  DeviceContext* d = FindDC(dst);
  if (!d) return FALSE;
  BlitArgs a{};
  a.dst = d;
  bool mx, my;
  Normalise(d, x, y, width, height, &a.drect, &mx, &my);
  a.mirror_x = mx;
  a.mirror_y = my;
  if (UsesSource(rop)) {
    DeviceContext* s = FindDC(src);
    if (!s) return FALSE;
    a.src = s;
    bool smx, smy;
    Normalise(s, src_x, src_y, src_width, src_height, &a.srect, &smx, &smy);
    a.mirror_x = mx != smx;
    a.mirror_y = my != smy;
  }
  return DoBlit(a, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  // The source has the destination's size, in its own logical units.
  return StretchBlt(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return StretchBlt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                int src_width, int src_height, BLENDFUNCTION blend) {
  Lock lock;
  DeviceContext* d = FindDC(dst);
  DeviceContext* s = FindDC(src);
  if (!d || !s) return FALSE;
  Surface* ds = d->surface();
  Surface* ss = s->surface();
  if (!ds || !ss) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) ||
      width < 0 || height < 0 || src_width < 0 || src_height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT drect, srect;
  bool m1, m2;
  Normalise(d, x, y, width, height, &drect, &m1, &m2);
  Normalise(s, src_x, src_y, src_width, src_height, &srect, &m1, &m2);
  // The source rectangle must lie inside the source surface.
  if (srect.left < 0 || srect.top < 0 || srect.right > ss->Width() || srect.bottom > ss->Height()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t dw = int64_t{drect.right} - drect.left, dh = int64_t{drect.bottom} - drect.top;
  int64_t sw = int64_t{srect.right} - srect.left, sh = int64_t{srect.bottom} - srect.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  const Region& clip_rgn = d->EffectiveClip();
  RECT vis = Intersect(clip_rgn.Bounds(), drect);
  if (Empty(vis)) return TRUE;

  SurfaceAccess access(ds);
  std::unique_ptr<SurfaceAccess> src_access;
  if (ss != ds) src_access = std::make_unique<SurfaceAccess>(ss);
  SourceView view;
  view.surface = ss;
  SnapshotIfSame(view, ds, srect);
  AxisMap mx = MapAxis(drect.left, dw, vis.left, vis.right, srect.left, sw, false);
  AxisMap my = MapAxis(drect.top, dh, vis.top, vis.bottom, srect.top, sh, false);
  const uint32_t sca = blend.SourceConstantAlpha;
  const bool per_pixel = blend.AlphaFormat & AC_SRC_ALPHA;

  clip_rgn.ForEachRect([&](const RECT& clip) {
    RECT r = Intersect(clip, drect);
    if (Empty(r)) return;
    for (LONG yy = r.top; yy < r.bottom; ++yy) {
      const uint32_t* srow = view.Row(my(yy));
      uint32_t* drow = ds->Row(yy);
      int n = r.right - r.left;
      const int* map = mx.at(r.left);
      if (dw == sw) BlendRow(drow + r.left, srow + *map, nullptr, n, sca, per_pixel);  // no stretch
      else BlendRow(drow + r.left, srow, map, n, sca, per_pixel);
    }
    access.Mark(r);
  });
  return TRUE;
}

BOOL GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                   int src_width, int src_height, BLENDFUNCTION blend) {
  return AlphaBlend(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, blend);
}

}  // extern "C"
