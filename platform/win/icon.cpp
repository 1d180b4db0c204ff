// Icons as premultiplied images: creation, copies, bitmaps of an icon, and DrawIconEx into a DC.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win/codec_image.h"
#include "win/gdi_internal.h"
#include "win/icon_image.h"

namespace velm::icon {
namespace {

// Maps handle values to shared, immutable images, with mu guarding both the map and next. Code
// here may take mu while holding gdi::Lock, as CreateIconIndirect does through Add, but never
// takes gdi::Lock while holding mu. Keep that order, or two threads could deadlock.
struct Table {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<const IconImage>> icons;
  uintptr_t next = 0x7100000;
};

Table& T() {
  // Allocated once and never deleted, so icon calls made while static objects are being destroyed
  // at exit still find a live table.
  static auto* t = new Table;
  return *t;
}

HICON Add(std::shared_ptr<const IconImage> img) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.mu);
  t.next += 4;  // handles are never reused
  t.icons[t.next] = std::move(img);
  return reinterpret_cast<HICON>(t.next);
}

// Scales each colour channel by alpha, with +127 rounding to the nearest value. For 0x80FF0000,
// red becomes (255 * 128 + 127) / 255 = 128, giving 0x80800000. Fully transparent pixels collapse
// to 0 whatever colour they carried.
uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
}

// Bilinear sample at (u, v) in image pixels, where pixel centres lie at .5; hence the half-pixel
// shift. Drawing a 2-wide icon 4 wide, column 1 asks for u = 0.75, so x0 = 0 and tx = 0.25: three
// quarters of pixel 0 and one quarter of pixel 1. Neighbours beyond an edge are clamped to the
// edge pixel. Alpha is blended like the colours, which is right only because the pixels are
// premultiplied.
uint32_t Sample(const IconImage& img, double u, double v) {
  const double fu = u - 0.5, fv = v - 0.5;
  const int x0 = static_cast<int>(std::floor(fu)), y0 = static_cast<int>(std::floor(fv));
  const double tx = fu - x0, ty = fv - y0;
  auto px = [&](int x, int y) {
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    return img.pixels[static_cast<size_t>(y) * img.width + x];
  };
  uint32_t out = 0;
  const uint32_t a = px(x0, y0), b = px(x0 + 1, y0), c = px(x0, y0 + 1), d = px(x0 + 1, y0 + 1);
  for (int s = 0; s < 32; s += 8) {
    double top = ((a >> s) & 0xFF) * (1 - tx) + ((b >> s) & 0xFF) * tx;
    double bot = ((c >> s) & 0xFF) * (1 - tx) + ((d >> s) & 0xFF) * tx;
    out |= static_cast<uint32_t>(std::lround(top * (1 - ty) + bot * ty)) << s;
  }
  return out;
}

// Copies px.size() words, so px must hold exactly w * h pixels. The bits pointer is used only once
// the bitmap is known to exist.
HBITMAP MakeDib(int w, int h, const std::vector<uint32_t>& px) {
  uint32_t* bits = nullptr;
  HBITMAP hbm = gdi::NewTopDownDib(w, h, &bits);
  if (hbm) std::memcpy(bits, px.data(), px.size() * sizeof(uint32_t));
  return hbm;
}

}  // namespace

HICON CreateFromPixels(int width, int height, const uint32_t* pixels) {
  // The product is taken in 64 bits so that large sizes cannot overflow before the check. The
  // limit is 2^24 pixels: 4096 x 4096 still passes.
  if (!pixels || width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (1 << 24)) return nullptr;
  auto img = std::make_shared<IconImage>();
  img->width = width;
  img->height = height;
  img->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  return Add(std::move(img));
}

HICON CreateFromImageBytes(const uint8_t* data, size_t size) {
  codec::Image decoded;
  if (!codec::Decode(data, size, &decoded) || decoded.frames.empty()) return nullptr;
  std::vector<uint32_t> pm(decoded.frames[0].pixels.size());
  // Only the first frame is used, so an animated image becomes a still icon.
  for (size_t i = 0; i < pm.size(); ++i) pm[i] = Premultiply(decoded.frames[0].pixels[i]);
  return CreateFromPixels(decoded.width, decoded.height, pm.data());
}

// The returned shared pointer keeps the image alive after the lock is released, even if another
// thread destroys the icon meanwhile.
std::shared_ptr<const IconImage> Find(HICON icon) {
  Table& t = T();
  std::lock_guard<std::mutex> g(t.mu);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  return it == t.icons.end() ? nullptr : it->second;
}

}  // namespace velm::icon

using velm::icon::IconImage;

extern "C" {

HICON CreateIconIndirect(PICONINFO info) {
  if (!info || !info->hbmColor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  gdi::Lock lock;
  auto color = gdi::FindAs<gdi::Bitmap>(info->hbmColor, OBJ_BITMAP);
  if (!color || color->width <= 0 || color->height <= 0) return nullptr;
  auto mask = info->hbmMask ? gdi::FindAs<gdi::Bitmap>(info->hbmMask, OBJ_BITMAP) : nullptr;
  const int w = color->width, h = color->height;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  color->Prepare();
  // One pixel with non-zero alpha is enough to treat the whole bitmap as carrying alpha; the mask
  // is then ignored.
  bool has_alpha = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      px[static_cast<size_t>(y) * w + x] = color->Row(y)[x];
      has_alpha |= (color->Row(y)[x] >> 24) != 0;
    }
  if (has_alpha) {
    // A 32-bit colour bitmap carries straight alpha.
    for (auto& p : px) p = velm::icon::Premultiply(p);
  } else {
    // Otherwise the mask decides: black is opaque, white transparent.
    if (mask) mask->Prepare();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Pixels outside a smaller mask count as opaque, as does everything when there is no mask.
        const bool transparent = mask && y < mask->height && x < mask->width && (mask->Row(y)[x] & 0xFFFFFF) != 0;
        uint32_t& p = px[static_cast<size_t>(y) * w + x];
        // Alpha is either 0 with no colour or 255, so these pixels are already in premultiplied
        // form.
        p = transparent ? 0 : (p | 0xFF000000u);
      }
  }
  return velm::icon::CreateFromPixels(w, h, px.data());
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  auto img = velm::icon::Find(icon);
  if (!img || !info) return FALSE;
  std::vector<uint32_t> straight(img->pixels.size());
  std::vector<uint32_t> mask(img->pixels.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    const uint32_t p = img->pixels[i], a = p >> 24;
    if (a == 0) {
      straight[i] = 0;
    } else {
      // Undoes Premultiply, rounding to nearest: with a = 128, a stored 64 gives (64 * 255 + 64) /
      // 128 = 128. The cap at 255 keeps a channel larger than its alpha from spilling into its
      // neighbour.
      auto d = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      straight[i] = (a << 24) | (d((p >> 16) & 0xFF) << 16) | (d((p >> 8) & 0xFF) << 8) | d(p & 0xFF);
    }
    // Same convention as CreateIconIndirect reads: black is opaque, white transparent. A partly
    // transparent pixel counts as opaque here.
    mask[i] = a ? 0 : 0xFFFFFF;
  }
  info->fIcon = TRUE;
  // IconImage stores no hotspot, so the centre is reported: (16, 16) for a 32 x 32 icon.
  info->xHotspot = static_cast<DWORD>(img->width / 2);
  info->yHotspot = static_cast<DWORD>(img->height / 2);
  info->hbmColor = velm::icon::MakeDib(img->width, img->height, straight);
  info->hbmMask = velm::icon::MakeDib(img->width, img->height, mask);
  return info->hbmColor && info->hbmMask;
}

HICON CopyIcon(HICON icon) {
  auto img = velm::icon::Find(icon);
  // The copy gets its own handle but shares the pixels, which are const. Destroying either handle
  // leaves the other usable.
  return img ? velm::icon::Add(img) : nullptr;
}

BOOL DestroyIcon(HICON icon) {
  auto& t = velm::icon::T();
  std::lock_guard<std::mutex> g(t.mu);
  // Drops only the table's reference; a draw already holding the image from Find can finish with
  // it.
  return t.icons.erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH flicker_free, UINT flags) {
  auto img = velm::icon::Find(icon);
  if (!img) return FALSE;
  if (width <= 0) width = img->width;
  if (height <= 0) height = img->height;
  // With neither the mask nor the image bit set, both are drawn.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  gdi::Lock lock;
  gdi::DeviceContext* dc = gdi::FindDC(hdc);
  if (!dc) return FALSE;
  gdi::Surface* s = dc->surface();
  if (!s) return FALSE;
  const RECT dst = dc->ToSurface(RECT{x, y, x + width, y + height});
  std::optional<uint32_t> fill;
  if (flicker_free) {
    auto brush = gdi::FindAs<gdi::Brush>(flicker_free, OBJ_BRUSH);
    if (brush && brush->style != BS_NULL) fill = 0xFF000000u | gdi::PixelFromColor(brush->color);
  }
  // At the icon's own size pixels are copied one for one, without the cost of sampling.
  const bool same = width == img->width && height == img->height;
  gdi::SurfaceAccess access(s);
  dc->EffectiveClip().ForEachRect([&](const RECT& c) {
    // Rows are written through raw pointers, so each clip rectangle is also cut to the surface
    // bounds. An empty intersection just makes the loops run zero times.
    const int xa = std::max<int>({dst.left, c.left, 0}), xb = std::min<int>({dst.right, c.right, s->Width()});
    const int ya = std::max<int>({dst.top, c.top, 0}), yb = std::min<int>({dst.bottom, c.bottom, s->Height()});
    for (int py = ya; py < yb; ++py) {
      uint32_t* row = s->Row(py);
      for (int px = xa; px < xb; ++px) {
        const int ix = px - dst.left, iy = py - dst.top;
        uint32_t src = same ? img->pixels[static_cast<size_t>(iy) * img->width + ix]
                            : velm::icon::Sample(*img, (ix + 0.5) * img->width / width, (iy + 0.5) * img->height / height);
        uint32_t& d = row[px];
        // The brush colour replaces the destination just before the icon pixel is applied, so
        // background and icon arrive in a single pass, including where the icon is transparent.
        if (fill) d = *fill;
        if ((flags & DI_NORMAL) == DI_MASK) {
          if (src >> 24) d = d & 0xFF000000u;  // the mask alone blackens the icon's shape
          continue;
        }
        if ((flags & DI_NORMAL) == DI_IMAGE) {
          d = src | 0xFF000000u;  // the image alone, without its mask
          continue;
        }
        const uint32_t a = src >> 24;
        if (a == 255) {
          d = src;
        } else if (a) {
          // Source-over for premultiplied pixels: the source is added as it is and only the
          // destination is scaled. 0x80400000 over 0xFF0000FF has inv = 127 and gives 0xFF40007F.
          // The cap at 255 stops a carry into the next channel.
          const uint32_t inv = 255 - a;
          uint32_t out = 0;
          for (int sh = 0; sh < 32; sh += 8)
            out |= std::min<uint32_t>(255, ((src >> sh) & 0xFF) + (((d >> sh) & 0xFF) * inv + 127) / 255) << sh;
          d = out;
        }
      }
    }
  });
  access.Mark(dst);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // Zero width and height make DrawIconEx use the icon's own size.
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

}  // extern "C"
