// GIF through giflib: every frame is composed onto the full canvas, with its delay as stored.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "win/codec_image.h"

namespace velm::codec {
namespace {

struct MemReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadMem(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<MemReader*>(gif->UserData);
  if (len <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(len), r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Image* out) {
  if (!data || size < 13 || !out) return false;
  MemReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMem, &err);
  if (!gif) return false;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0 ||
      static_cast<int64_t>(gif->SWidth) * gif->SHeight > kMaxPixels) {
    DGifCloseFile(gif, &err);
    return false;
  }
  const int W = gif->SWidth, H = gif->SHeight;
  std::vector<uint32_t> canvas(static_cast<size_t>(W) * H, 0);
  out->frames.clear();
  bool any_transparent = false;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& si = gif->SavedImages[i];
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* cmap = si.ImageDesc.ColorMap ? si.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<uint32_t> before;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    const int fl = si.ImageDesc.Left, ft = si.ImageDesc.Top, fw = si.ImageDesc.Width, fh = si.ImageDesc.Height;
    if (cmap && si.RasterBits && fw > 0 && fh > 0) {
      for (int y = 0; y < fh; ++y) {
        const int cy = ft + y;
        if (cy < 0 || cy >= H) continue;
        for (int x = 0; x < fw; ++x) {
          const int cx = fl + x;
          if (cx < 0 || cx >= W) continue;
          const int idx = si.RasterBits[static_cast<size_t>(y) * fw + x];
          if (idx == gcb.TransparentColor) {
            any_transparent = true;
            continue;
          }
          if (idx >= cmap->ColorCount) continue;
          const GifColorType& c = cmap->Colors[idx];
          canvas[static_cast<size_t>(cy) * W + cx] =
              0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        }
      }
    }
    Frame frame;
    frame.pixels = canvas;
    frame.delay_cs = gcb.DelayTime;
    out->frames.push_back(std::move(frame));
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(0, ft); y < std::min(H, ft + fh); ++y)
        for (int x = std::max(0, fl); x < std::min(W, fl + fw); ++x) canvas[static_cast<size_t>(y) * W + x] = 0;
      any_transparent = true;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas.swap(before);
    }
  }
  DGifCloseFile(gif, &err);
  // A first frame that leaves canvas pixels untouched shows them transparent.
  for (uint32_t p : out->frames.front().pixels)
    if ((p >> 24) == 0) { any_transparent = true; break; }
  out->format = Format::Gif;
  out->width = W;
  out->height = H;
  out->has_alpha = any_transparent;
  return true;
}

}  // namespace velm::codec
