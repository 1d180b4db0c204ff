// GIF through giflib: every frame is composed onto the full canvas, with its delay as stored.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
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

// What all frames of one GIF may take together, decoded (full-canvas ARGB frames), and how many
// raster pixels may be decompressed for them: a few hundred bytes can declare thousands of large
// frames.
constexpr uint64_t kMaxDecodedBytes = 256ull << 20;
constexpr uint64_t kMaxRasterPixels = 256ull << 20;

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

GraphicsControlBlock NoControl() {
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = 0;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
}

// A first pass over the records, skipping every raster undecoded: a file whose frames would
// exceed the budgets is refused before anything is decoded or allocated for it.
bool WithinBudget(const uint8_t* data, size_t size) {
  MemReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMem, &err);
  if (!gif) return false;
  GifCloser closer{gif};
  const uint64_t frame_bytes = static_cast<uint64_t>(std::max(gif->SWidth, 0)) * std::max(gif->SHeight, 0) * 4;
  uint64_t decoded = 0, raster = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return true;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    raster += static_cast<uint64_t>(std::max(gif->Image.Width, 0)) * std::max(gif->Image.Height, 0);
    decoded += frame_bytes;
    if (raster > kMaxRasterPixels || decoded > kMaxDecodedBytes) return false;
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
}

}  // namespace

// Frames are read record by record (not slurped), so each frame's raster is decoded one line at a
// time straight onto the canvas and the budgets above are checked before anything is allocated.
bool DecodeGif(const uint8_t* data, size_t size, Image* out) {
  if (!data || size < 13 || !out) return false;
  if (!WithinBudget(data, size)) return false;
  MemReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMem, &err);
  if (!gif) return false;
  GifCloser closer{gif};
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || static_cast<int64_t>(gif->SWidth) * gif->SHeight > kMaxPixels)
    return false;
  const int W = gif->SWidth, H = gif->SHeight;
  const uint64_t frame_bytes = static_cast<uint64_t>(W) * H * 4;
  std::vector<uint32_t> canvas(static_cast<size_t>(W) * H, 0);
  std::vector<Frame> frames;
  std::vector<GifPixelType> line;
  uint64_t decoded = 0, raster = 0;
  bool any_transparent = false;
  GraphicsControlBlock gcb = NoControl();
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      // The control block applies to the image that follows it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    const int fl = desc.Left, ft = desc.Top, fw = desc.Width, fh = desc.Height;
    if (fw <= 0 || fh <= 0) return false;
    raster += static_cast<uint64_t>(fw) * static_cast<uint64_t>(fh);
    decoded += frame_bytes;
    if (raster > kMaxRasterPixels || decoded > kMaxDecodedBytes) return false;
    const ColorMapObject* cmap = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    std::vector<uint32_t> before;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    line.resize(static_cast<size_t>(fw));
    auto compose = [&](int y) {
      const int cy = ft + y;
      if (!cmap || cy < 0 || cy >= H) return;
      for (int x = 0; x < fw; ++x) {
        const int cx = fl + x;
        if (cx < 0 || cx >= W) continue;
        const int idx = line[static_cast<size_t>(x)];
        if (idx == gcb.TransparentColor) {
          any_transparent = true;
          continue;
        }
        if (idx >= cmap->ColorCount) continue;
        const GifColorType& c = cmap->Colors[idx];
        canvas[static_cast<size_t>(cy) * W + cx] =
            0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
      }
    };
    if (desc.Interlace) {
      static const int kOffset[] = {0, 4, 2, 1}, kJump[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kOffset[pass]; y < fh; y += kJump[pass]) {
          if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return false;
          compose(y);
        }
    } else {
      for (int y = 0; y < fh; ++y) {
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return false;
        compose(y);
      }
    }
    Frame frame;
    frame.pixels = canvas;
    frame.delay_cs = gcb.DelayTime;
    frames.push_back(std::move(frame));
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(0, ft); y < std::min(H, ft + fh); ++y)
        for (int x = std::max(0, fl); x < std::min(W, fl + fw); ++x) canvas[static_cast<size_t>(y) * W + x] = 0;
      any_transparent = true;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas.swap(before);
    }
    gcb = NoControl();
  }
  if (frames.empty()) return false;
  // A first frame that leaves canvas pixels untouched shows them transparent.
  for (uint32_t p : frames.front().pixels)
    if ((p >> 24) == 0) { any_transparent = true; break; }
  out->format = Format::Gif;
  out->width = W;
  out->height = H;
  out->has_alpha = any_transparent;
  out->frames = std::move(frames);
  return true;
}

}  // namespace velm::codec
