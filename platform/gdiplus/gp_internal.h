// Internals of the GDI+ subset: image storage and the drawing target of a Graphics.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gdiplus.h"
#include "win/font_service.h"

namespace Gdiplus {

constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;

namespace detail {

// Pixels are premultiplied BGRA words (0xAARRGGBB with colour scaled by alpha), top row first.
// A bitmap made over caller memory keeps that memory in its own format and is converted around
// each drawing operation.
struct ImageData {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat32bppARGB;
  bool gif = false;
  std::vector<std::vector<uint32_t>> frames;  // own storage; one entry for still images
  std::vector<uint32_t> delays_cs;
  size_t active = 0;

  uint8_t* ext = nullptr;  // caller memory (Bitmap over scan0), or null
  int ext_stride = 0;

  // LockBits state.
  bool locked = false;
  Rect lock_rect;
  UINT lock_flags = 0;
  PixelFormat lock_format = 0;
  std::vector<uint8_t> lock_buffer;

  bool external() const { return ext != nullptr; }
  // Premultiplied copy of the active frame (reads caller memory for external bitmaps).
  std::vector<uint32_t> ReadPremultiplied() const;
  // Premultiplied copy of the w x h area at (x, y) of the active frame, row by row; the area must lie
  // inside the image.
  std::vector<uint32_t> ReadPremultipliedArea(int x, int y, int w, int h) const;
  // Replaces the active frame with premultiplied pixels (writes caller memory back).
  void WritePremultiplied(const std::vector<uint32_t>& px);
  // Direct premultiplied storage of the active frame, or null when it needs conversion.
  uint32_t* DirectPixels();
};

// Premultiplication helpers on 0xAARRGGBB words.
uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t pargb);

// Where a Graphics draws: a premultiplied surface, the rectangles drawing may touch (device
// pixels), and the offset from GDI+ coordinates to device pixels.
class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
  // Runs `draw` with the surface and clip rectangles; false when the target is gone.
  virtual bool Draw(const std::function<void(const velm::fonts::Surface&, const std::vector<velm::fonts::ClipRect>&)>& draw) = 0;
  // The image drawn into, for targets that are one.
  virtual const ImageData* TargetImage() const { return nullptr; }
  double ox = 0, oy = 0;
};

}  // namespace detail

struct Graphics::Target {
  std::unique_ptr<detail::DrawTarget> impl;
};

}  // namespace Gdiplus
