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

// round(a * b / 255) for bytes, exact.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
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

// Where a destination pixel takes its source pixel from: the centre of the destination pixel
// mapped into the source range (nearest neighbour).
std::vector<int> MapAxis(int dst_len, int src_start, int src_len, bool mirror) {
  std::vector<int> m(static_cast<size_t>(dst_len));
  for (int i = 0; i < dst_len; ++i) {
    int k = static_cast<int>((2 * int64_t{i} + 1) * src_len / (2 * int64_t{dst_len}));
    m[static_cast<size_t>(i)] = src_start + (mirror ? src_len - 1 - k : k);
  }
  return m;
}

// The range of destination indices whose mapped source index lies in [lo, hi).
void ValidRange(const std::vector<int>& m, int lo, int hi, int* first, int* last) {
  *first = 0;
  *last = static_cast<int>(m.size());
  while (*first < *last && (m[static_cast<size_t>(*first)] < lo || m[static_cast<size_t>(*first)] >= hi)) ++*first;
  while (*last > *first && (m[static_cast<size_t>(*last - 1)] < lo || m[static_cast<size_t>(*last - 1)] >= hi)) --*last;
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
  POINT a = dc->ToDevice(x, y), b = dc->ToDevice(x + w, y + h);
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
  int dw = a.drect.right - a.drect.left, dh = a.drect.bottom - a.drect.top;
  if (dw == 0 || dh == 0) return TRUE;
  SurfaceAccess access(ds);

  if (!use_src) {
    a.dst->EffectiveClip().ForEachRect([&](const RECT& clip) {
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
  int sw = a.srect.right - a.srect.left, sh = a.srect.bottom - a.srect.top;
  if (sw == 0 || sh == 0) return TRUE;
  std::unique_ptr<SurfaceAccess> src_access;
  if (ss != ds) src_access = std::make_unique<SurfaceAccess>(ss);
  std::vector<int> mx = MapAxis(dw, a.srect.left, sw, a.mirror_x);
  std::vector<int> my = MapAxis(dh, a.srect.top, sh, a.mirror_y);
  // Source pixels outside the source surface are not read; their destination stays.
  int fx, lx, fy, ly;
  ValidRange(mx, 0, ss->Width(), &fx, &lx);
  ValidRange(my, 0, ss->Height(), &fy, &ly);
  RECT valid{a.drect.left + fx, a.drect.top + fy, a.drect.left + lx, a.drect.top + ly};
  if (Empty(valid)) return TRUE;
  SourceView view;
  view.surface = ss;
  RECT src_area = Intersect(a.srect, RECT{0, 0, ss->Width(), ss->Height()});
  SnapshotIfSame(view, ds, src_area);

  bool identity = dw == sw && dh == sh && !a.mirror_x && !a.mirror_y;
  bool halftone = a.dst->st.stretch_mode == HALFTONE && !identity && !a.mirror_x && !a.mirror_y;
  std::vector<uint32_t> row(static_cast<size_t>(dw));
  a.dst->EffectiveClip().ForEachRect([&](const RECT& clip) {
    RECT r = Intersect(clip, valid);
    if (Empty(r)) return;
    int n = r.right - r.left;
    for (LONG y = r.top; y < r.bottom; ++y) {
      int iy = y - a.drect.top;
      const uint32_t* s;
      if (identity) {
        s = view.Row(my[static_cast<size_t>(iy)]) + mx[static_cast<size_t>(r.left - a.drect.left)];
      } else if (halftone) {
        int y0 = a.srect.top + static_cast<int>(int64_t{iy} * sh / dh);
        int y1 = std::max(y0 + 1, a.srect.top + static_cast<int>((int64_t{iy + 1} * sh + dh - 1) / dh));
        y0 = std::max(y0, 0);
        y1 = std::min(y1, ss->Height());
        for (int k = 0; k < n; ++k) {
          int ix = r.left - a.drect.left + k;
          int x0 = a.srect.left + static_cast<int>(int64_t{ix} * sw / dw);
          int x1 = std::max(x0 + 1, a.srect.left + static_cast<int>((int64_t{ix + 1} * sw + dw - 1) / dw));
          row[static_cast<size_t>(k)] = BoxAverage(view, std::max(x0, 0), std::min(x1, ss->Width()), y0, y1);
        }
        s = row.data();
      } else {
        const uint32_t* srow = view.Row(my[static_cast<size_t>(iy)]);
        for (int k = 0; k < n; ++k) row[static_cast<size_t>(k)] = srow[mx[static_cast<size_t>(r.left - a.drect.left + k)]];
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
  int dw = drect.right - drect.left, dh = drect.bottom - drect.top;
  int sw = srect.right - srect.left, sh = srect.bottom - srect.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;

  SurfaceAccess access(ds);
  std::unique_ptr<SurfaceAccess> src_access;
  if (ss != ds) src_access = std::make_unique<SurfaceAccess>(ss);
  SourceView view;
  view.surface = ss;
  SnapshotIfSame(view, ds, srect);
  std::vector<int> mx = MapAxis(dw, srect.left, sw, false);
  std::vector<int> my = MapAxis(dh, srect.top, sh, false);
  const uint32_t sca = blend.SourceConstantAlpha;
  const bool per_pixel = blend.AlphaFormat & AC_SRC_ALPHA;

  d->EffectiveClip().ForEachRect([&](const RECT& clip) {
    RECT r = Intersect(clip, drect);
    if (Empty(r)) return;
    for (LONG yy = r.top; yy < r.bottom; ++yy) {
      const uint32_t* srow = view.Row(my[static_cast<size_t>(yy - drect.top)]);
      uint32_t* drow = ds->Row(yy);
      for (LONG xx = r.left; xx < r.right; ++xx) {
        uint32_t sp = srow[mx[static_cast<size_t>(xx - drect.left)]];
        uint32_t dp = drow[xx];
        uint32_t out = 0;
        if (per_pixel) {
          // Premultiplied source over destination: d = s * sca + d * (1 - sa * sca).
          uint32_t sc[4];
          for (int c = 0; c < 4; ++c) {
            uint32_t v = (sp >> (8 * c)) & 0xFF;
            sc[c] = sca == 255 ? v : Mul255(v, sca);
          }
          uint32_t inv = 255 - sc[3];
          for (int c = 0; c < 4; ++c) {
            uint32_t v = sc[c] + Mul255((dp >> (8 * c)) & 0xFF, inv);
            out |= std::min<uint32_t>(v, 255) << (8 * c);
          }
        } else {
          // Constant alpha only: d = s * sca + d * (1 - sca), alpha byte included.
          for (int c = 0; c < 4; ++c) {
            uint32_t v = Mul255((sp >> (8 * c)) & 0xFF, sca) + Mul255((dp >> (8 * c)) & 0xFF, 255 - sca);
            out |= std::min<uint32_t>(v, 255) << (8 * c);
          }
        }
        drow[xx] = out;
      }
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
