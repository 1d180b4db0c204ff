// GIF through giflib: every frame is composed onto the full canvas, with its delay as stored.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

bool SizeAllowed(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxGifSide && h <= kMaxGifSide && static_cast<int64_t>(w) * h <= kMaxGifPixels;
}

// Skips what is left of the current raster's data blocks, undecoded.
bool SkipRest(GifFileType* gif) {
  GifByteType* block = nullptr;
  do {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  } while (block);
  return true;
}

// A first pass over the records, skipping every raster undecoded: a file with no frame, a canvas or
// frame out of bounds, or frames past the budgets is refused before anything is decoded or
// allocated for it.
bool WithinBudget(const uint8_t* data, size_t size) {
  MemReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMem, &err);
  if (!gif) return false;
  GifCloser closer{gif};
  if (!SizeAllowed(gif->SWidth, gif->SHeight)) return false;
  const int64_t canvas = static_cast<int64_t>(gif->SWidth) * gif->SHeight;
  int64_t composed = 0, raster = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return composed > 0;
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
    if (!SizeAllowed(gif->Image.Width, gif->Image.Height)) return false;
    raster += static_cast<int64_t>(gif->Image.Width) * gif->Image.Height;
    composed += canvas;
    if (raster > kMaxGifRasterPixels || composed > kMaxGifComposedPixels) return false;
    if (!SkipRest(gif)) return false;
  }
}

}  // namespace

// Frames are read record by record (not slurped), so each frame's raster is decoded one line at a
// time straight onto the canvas, and the canvas is allocated only once the first pass has accepted
// the file. A frame is copied out of the canvas when the next one begins; the last one takes the
// canvas itself, so a single-frame GIF is held once.
bool DecodeGif(const uint8_t* data, size_t size, Image* out) {
  if (!data || size < 13 || !out) return false;
  if (!WithinBudget(data, size)) return false;
  MemReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMem, &err);
  if (!gif) return false;
  GifCloser closer{gif};
  if (!SizeAllowed(gif->SWidth, gif->SHeight)) return false;
  const int W = gif->SWidth, H = gif->SHeight;
  std::vector<uint32_t> canvas;
  std::vector<Frame> frames;
  std::vector<GifPixelType> line;
  bool any_transparent = false;
  GraphicsControlBlock gcb = NoControl();
  // The frame drawn last, not yet taken out of the canvas: its delay, how it is disposed of, the
  // part of the canvas it covers, and what that part held before it (to restore it).
  struct Drawn {
    bool pending = false;
    int delay_cs = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<uint32_t> under;
  } drawn;
  auto take_frame = [&](bool last) {
    Frame frame;
    frame.delay_cs = drawn.delay_cs;
    if (last) frame.pixels = std::move(canvas);
    else frame.pixels = canvas;
    frames.push_back(std::move(frame));
    drawn.pending = false;
    if (last) return;
    const size_t rw = static_cast<size_t>(drawn.x1 - drawn.x0);
    if (drawn.disposal == DISPOSE_BACKGROUND) {
      for (int y = drawn.y0; y < drawn.y1; ++y)
        std::fill_n(canvas.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * W + drawn.x0), rw, 0u);
    } else if (drawn.disposal == DISPOSE_PREVIOUS) {
      for (int y = drawn.y0; y < drawn.y1; ++y)
        std::copy_n(drawn.under.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y - drawn.y0) * rw), rw,
                    canvas.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * W + drawn.x0));
    }
    drawn.under.clear();
  };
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
    if (!SizeAllowed(fw, fh) || fl < 0 || ft < 0) return false;
    if (canvas.empty()) canvas.assign(static_cast<size_t>(W) * H, 0);
    if (drawn.pending) take_frame(false);
    // Only the part of the frame inside the canvas is drawn.
    const int x0 = std::min(fl, W), x1 = std::min(fl + fw, W);
    const int y0 = std::min(ft, H), y1 = std::min(ft + fh, H);
    drawn = Drawn{true, gcb.DelayTime, gcb.DisposalMode, x0, y0, x1, y1, {}};
    // A frame cleared to the background shows the canvas through where it was.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) any_transparent = true;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      drawn.under.reserve(static_cast<size_t>(x1 - x0) * (y1 - y0));
      for (int y = y0; y < y1; ++y) {
        const auto row = canvas.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * W);
        drawn.under.insert(drawn.under.end(), row + x0, row + x1);
      }
    }
    const ColorMapObject* cmap = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    line.resize(static_cast<size_t>(fw));
    auto compose = [&](int y) {
      const int cy = ft + y;
      if (!cmap || cy >= H) return;
      uint32_t* row = canvas.data() + static_cast<size_t>(cy) * W;
      for (int cx = x0; cx < x1; ++cx) {
        const int idx = line[static_cast<size_t>(cx - fl)];
        if (idx == gcb.TransparentColor) {
          any_transparent = true;
          continue;
        }
        if (idx >= cmap->ColorCount) continue;
        const GifColorType& c = cmap->Colors[idx];
        row[cx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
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
      // Rows below the canvas are never decoded: the rest of the raster is skipped.
      const int rows = y1 - ft;
      for (int y = 0; y < rows; ++y) {
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return false;
        compose(y);
      }
      if (rows < fh && !SkipRest(gif)) return false;
    }
    gcb = NoControl();
  }
  if (!drawn.pending) return false;
  take_frame(true);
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
