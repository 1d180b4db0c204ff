// Anti-aliased shapes and icon glyphs drawn with AGG into a 32-bit pixel map that is then
// alpha-blended onto a DC; images drawn scaled with bilinear filtering, optionally in a circle.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/zu_geometry.h"
#include "win32.h"

// A 32-bit bottom-up DIB section: rows from the bottom of the image up, premultiplied BGRA.
class AggPixelMap {
 public:
  AggPixelMap() = default;
  ~AggPixelMap() { Destroy(); }
  AggPixelMap(const AggPixelMap&) = delete;
  AggPixelMap& operator=(const AggPixelMap&) = delete;
  bool Create(int width, int height);
  void Destroy();
  uint8_t* buf() const { return bits_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return width_ * 4; }
  HBITMAP bitmap() const { return bitmap_; }
  // Blends the whole map onto the DC at (x, y), unscaled, with a constant alpha and per-pixel alpha.
  void Blend(HDC hdc, int x, int y, BYTE alpha = 255) const;
  // Blends only the part (in image coordinates, top row first) to (x + part.left, y + part.top).
  void BlendPart(HDC hdc, int x, int y, const ZuRect& part, BYTE alpha = 255) const;

 private:
  HBITMAP bitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

struct AggColor {
  uint8_t a, r, g, b;
};

class AggCanvas {
 public:
  AggCanvas();
  ~AggCanvas();
  AggCanvas(const AggCanvas&) = delete;
  AggCanvas& operator=(const AggCanvas&) = delete;

  // (Re)creates the map; with flip set, canvas row 0 is the bottom row of the blitted image.
  void Attach(int width, int height, bool flip);
  // As Attach, but keeps the map when it has that size already (the shapes clear it before drawing).
  void Reuse(int width, int height, bool flip);
  void RoundRect(uint8_t a, uint8_t r, uint8_t g, uint8_t b, double radius, int stroke_width, double inset);
  void BorderedRoundRect(AggColor fill, AggColor border, double radius, int border_width, double inset);
  void CalloutRect(unsigned arrow_x, unsigned arrow_width, unsigned arrow_height, AggColor fill, AggColor border,
                   double radius, int border_width, double inset);
  void GradientRoundRect(AggColor first, AggColor second, double radius, int border_width, double inset);
  void BlitTo(HDC hdc, int x, int y) const;
  // Blends only a part of the image; the rest must be transparent for the result to equal BlitTo.
  void BlitPartTo(HDC hdc, int x, int y, const ZuRect& part) const;
  void Clear();

  double width() const { return width_; }
  double height() const { return height_; }
  const AggPixelMap& pixel_map() const { return map_; }
  // Canvas pixel (x, y) in canvas rows, as BGRA premultiplied.
  uint32_t PixelAt(int x, int y) const;

 protected:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  AggPixelMap map_;
  double width_ = 0;
  double height_ = 0;
  bool flip_ = false;
  bool blank_ = false;  // the map is known to be all zero (just created)
};

class IconFontCanvas : public AggCanvas {
 public:
  IconFontCanvas();
  ~IconFontCanvas();
  // Draws each code unit's glyph centred on the canvas (several glyphs overlap) and returns how
  // many were drawn; codes the font lacks are skipped.
  int DrawIconString(const WCHAR* text, int x, int y, int glyph_height, int glyph_width, uint8_t a, uint8_t r,
                     uint8_t g, uint8_t b);
  bool font_loaded() const { return font_loaded_; }

 private:
  struct FontImpl;
  std::unique_ptr<FontImpl> font_;
  bool font_loaded_ = false;
};

// Created on first use (at start-up by the font layer); lives until the process ends.
IconFontCanvas* GetIconFontCanvas();

// A copy of a resource of the framework library, or null. The caller frees it with delete[].
uint8_t* LoadLibraryResource(int id, const WCHAR* type, DWORD* out_size);

// Glyph name of the icon font -> code point; filled when the icon font is loaded.
class IconNameTable {
 public:
  void Set(const std::string& name, uint16_t code);
  // 0 for a name the font does not have.
  uint16_t Find(const std::string& name) const;
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, uint16_t> names_;
};
IconNameTable* GetIconFontNameTable();

class AggImage {
 public:
  AggImage();
  ~AggImage();
  AggImage(const AggImage&) = delete;
  AggImage& operator=(const AggImage&) = delete;
  void LoadFile(const std::u16string& path);
  void LoadBitmap(HBITMAP bitmap);
  // Draws from the pixels of a 32-bit DIB section in place, without a copy: the bitmap must stay
  // alive while the image is drawn (until the next load). Other bitmaps are copied as LoadBitmap.
  void ShareBitmap(HBITMAP bitmap);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Draws the source rectangle scaled into the destination (uniform scale from the widths); with
  // the circle flag only the disc of the destination's width is drawn.
  void Draw(HDC hdc, const ZuRect& dest, const ZuRect& src, bool circle, BYTE alpha);

 private:
  void UseOwnPixels();

  AggPixelMap image_;  // own copy (LoadBitmap)
  // What is drawn: image_'s rows or a shared section's; the row step is negative when the bottom
  // row comes first in memory.
  uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, row_step_ = 0;
  AggPixelMap scratch_;
};
