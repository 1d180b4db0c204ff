/*
 * Draws anti-aliased shapes, icon glyphs and scaled pictures into 32-bit DIB sections and
 * alpha-blends them onto a device context. A canvas must be given its map by Attach or Reuse
 * before drawing; the AGG row buffer is a view into that map and is attached again whenever the
 * map or the row direction changes. A drawing call clears the canvas, renders the shape through
 * the shared rasterizer and leaves the pixels for a later blit. Icon glyphs come from a font
 * resource whose glyph names also fill a process-wide lookup table. Pictures are either copied
 * into an own map or read in place from a caller's bitmap.
 */
#include "gui/draw/agg_canvas.h"

#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_font_cache_manager.h>
#include <agg_font_freetype.h>
#include <agg_gamma_functions.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"

namespace {

using PixFmt = agg::pixfmt_bgra32;
using RenBase = agg::renderer_base<PixFmt>;

// AggColor stores alpha first while AGG takes it last, so the channels are passed by name.
agg::rgba8 ToAgg(AggColor c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

// The 256-entry colour table of a linear gradient.
struct GradientColors {
  // AGG's gradient generator reads this table through size() and operator[]. It clamps its index
  // to size() - 1 itself, so the operator has no check of its own.
  agg::rgba8 colors[256];
  static unsigned size() { return 256; }
  const agg::rgba8& operator[](unsigned i) const { return colors[i]; }
};

// Fills the shape and strokes its outline `border_width` wide; a fully clear colour draws nothing.
template <class Ras, class Scanline>
void FillAndStroke(Ras& ras, Scanline& sl, RenBase& rb, agg::rounded_rect& shape, AggColor fill, AggColor border,
                   int border_width) {
  // The fill goes first because the stroke is centred on the outline: half of its width lies
  // inside the shape and has to cover the edge of the fill.
  if (fill.a != 0) {
    ras.reset();
    ras.add_path(shape);
    agg::render_scanlines_aa_solid(ras, sl, rb, ToAgg(fill));
  }
  if (border.a != 0) {
    agg::conv_stroke<agg::rounded_rect> stroke(shape);
    stroke.width(border_width);
    // The rasterizer still holds the outline of the fill, so it is emptied before the stroke is
    // added.
    ras.reset();
    ras.add_path(stroke);
    agg::render_scanlines_aa_solid(ras, sl, rb, ToAgg(border));
  }
}

}  // namespace

// The old map goes first, so a refused size or a failed allocation leaves an empty map with a null
// buffer, which the drawing code tests for. The limit keeps the byte count within an int: 16384 *
// 16384 * 4 is 2^30.
bool AggPixelMap::Create(int width, int height) {
  Destroy();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;  // bottom-up
  bmi.bmiHeader.biPlanes = 1;
  // At 32 bits a row needs no padding to reach DWORD alignment, which is why stride() can be
  // simply width * 4.
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) {
    Destroy();
    return false;
  }
  bits_ = static_cast<uint8_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void AggPixelMap::Destroy() {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

// AC_SRC_ALPHA makes GDI expect colour channels already multiplied by their alpha; the constant
// alpha then scales the whole picture on top of that.
void AggPixelMap::Blend(HDC hdc, int x, int y, BYTE alpha) const {
  if (!hdc || !bitmap_) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  GdiAlphaBlend(hdc, x, y, width_, height_, mem, 0, 0, width_, height_, bf);
  // The map has to leave the memory DC before the DC goes: a bitmap that is still selected can't
  // be selected into another DC or deleted properly.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void AggPixelMap::BlendPart(HDC hdc, int x, int y, const ZuRect& part, BYTE alpha) const {
  if (!hdc || !bitmap_) return;
  // GdiAlphaBlend fails when the source rectangle reaches outside the bitmap, so the part is cut
  // to the map first. The destination uses the cut rectangle too, which keeps the pixels in place:
  // a part from -5 to 20 becomes 0 to 20 and lands at x + 0.
  ZuRect r = part.Intersect(ZuRect(0, 0, width_, height_));
  if (r.IsEmpty()) return;
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap_);
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  GdiAlphaBlend(hdc, x + r.left, y + r.top, r.Width(), r.Height(), mem, r.left, r.top, r.Width(), r.Height(), bf);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Kept for the life of the canvas so that the rasterizer and scanline can reuse their storage
// between shapes. The row buffer owns no pixels; it points into map_.
struct AggCanvas::Impl {
  agg::rendering_buffer rbuf;
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
};

AggCanvas::AggCanvas() : impl_(new Impl) {}
AggCanvas::~AggCanvas() = default;

// The DIB's first row in memory is the bottom of the picture. A negative stride makes AGG start at
// the last row in memory, so canvas row 0 is the top; a positive one makes row 0 the bottom. On
// failure the size becomes 0 and the row buffer is detached, because the map it pointed into is
// gone.
void AggCanvas::Attach(int width, int height, bool flip) {
  flip_ = flip;
  if (!map_.Create(width, height)) {
    width_ = height_ = 0;
    impl_->rbuf.attach(nullptr, 0, 0, 0);
    return;
  }
  width_ = width;
  height_ = height;
  blank_ = true;
  impl_->rbuf.attach(map_.buf(), static_cast<unsigned>(width), static_cast<unsigned>(height),
                     flip ? map_.stride() : -map_.stride());
}

// A kept map still holds its old pixels, so blank_ is left as it was and the next Clear wipes them
// if something has been drawn. The rows are attached again because the flip may differ from last
// time.
void AggCanvas::Reuse(int width, int height, bool flip) {
  if (!map_.buf() || map_.width() != width || map_.height() != height) {
    Attach(width, height, flip);
    return;
  }
  flip_ = flip;
  width_ = width;
  height_ = height;
  impl_->rbuf.attach(map_.buf(), static_cast<unsigned>(width), static_cast<unsigned>(height),
                     flip ? map_.stride() : -map_.stride());
}

void AggCanvas::Clear() {
  if (!map_.buf()) return;
  // A new map is zeroed already; every shape clears first and then draws, so the flag goes now.
  if (blank_) {
    // The caller is about to draw, so the next Clear has to do a real wipe.
    blank_ = false;
    return;
  }
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  rb.clear(agg::rgba8(0, 0, 0, 0));
}

// Row y is found through the row buffer and therefore follows the flip of the last Attach or
// Reuse. On a little-endian machine blue is the lowest byte, so opaque red reads as 0xFFFF0000.
// Outside the map the result is 0, the same as a clear pixel.
uint32_t AggCanvas::PixelAt(int x, int y) const {
  if (!map_.buf() || x < 0 || y < 0 || x >= map_.width() || y >= map_.height()) return 0;
  uint32_t v;
  std::memcpy(&v, impl_->rbuf.row_ptr(y) + x * 4, 4);
  return v;
}

// A stroke width of 0 fills the shape; otherwise the outline alone is drawn. The inset places the
// outline relative to the pixel grid: with inset 0.5 and width 100 it runs from 0.5 to 99.5, so a
// stroke 1 wide covers exactly the pixel columns 0 and 99.
void AggCanvas::RoundRect(uint8_t a, uint8_t r, uint8_t g, uint8_t b, double radius, int stroke_width, double inset) {
  if (!map_.buf()) return;
  Clear();
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  agg::rounded_rect rr(1 - inset, 1 - inset, width_ - inset, height_ - inset, radius);
  // Shrinks a radius that doesn't fit: on a wide canvas 20 high with inset 0.5 the sides are 19
  // long, so a radius of 15 becomes 9.5.
  rr.normalize_radius();
  impl_->ras.reset();
  if (stroke_width == 0) {
    impl_->ras.add_path(rr);
  } else {
    agg::conv_stroke<agg::rounded_rect> stroke(rr);
    stroke.width(stroke_width);
    impl_->ras.add_path(stroke);
  }
  agg::render_scanlines_aa_solid(impl_->ras, impl_->sl, rb, agg::rgba8(r, g, b, a));
  // The gamma table belongs to the shared rasterizer and survives reset(), so the shape leaves it
  // linear for the next one.
  impl_->ras.gamma(agg::gamma_none());
}

void AggCanvas::BorderedRoundRect(AggColor fill, AggColor border, double radius, int border_width, double inset) {
  if (!map_.buf()) return;
  Clear();
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  agg::rounded_rect rr(1 - inset, 1 - inset, width_ - inset, height_ - inset, radius);
  rr.normalize_radius();
  FillAndStroke(impl_->ras, impl_->sl, rb, rr, fill, border, border_width);
  impl_->ras.gamma(agg::gamma_none());
}

// The body gives up arrow_height at the top and at the bottom, and the arrow points up from its
// top edge. With inset 0.5, arrow_height 8 and height 60 the body runs from 8.5 to 51.5, the tip
// is at 0.5 and the arrow's base at 10.5, two pixels inside the body.
void AggCanvas::CalloutRect(unsigned arrow_x, unsigned arrow_width, unsigned arrow_height, AggColor fill,
                            AggColor border, double radius, int border_width, double inset) {
  if (!map_.buf()) return;
  Clear();
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  const double o = 1 - inset;
  agg::rounded_rect body(o, o + arrow_height, width_ - inset, height_ - inset - arrow_height, radius);
  body.normalize_radius();
  FillAndStroke(impl_->ras, impl_->sl, rb, body, fill, border, border_width);
  if (border.a != 0) {
    // The arrow covers the border beneath it.
    agg::path_storage arrow;
    arrow.move_to(o + arrow_x, o + arrow_height + 2);
    arrow.line_to(o + arrow_x + arrow_width, o + arrow_height + 2);
    // The halving is done in unsigned integers: an arrow 9 wide has its tip 4 from the left.
    arrow.line_to(o + arrow_x + arrow_width / 2, o);
    arrow.close_polygon();
    impl_->ras.reset();
    impl_->ras.add_path(arrow);
    agg::render_scanlines_aa_solid(impl_->ras, impl_->sl, rb, ToAgg(fill));
  }
  impl_->ras.gamma(agg::gamma_none());
}

// Runs from `first` at canvas row 0 to `second` at the last row, and the unnamed border width has
// no effect. A clear first colour leaves the canvas empty, whatever the second one is.
void AggCanvas::GradientRoundRect(AggColor first, AggColor second, double radius, int, double inset) {
  if (!map_.buf()) return;
  Clear();
  if (first.a == 0) return;
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  agg::rounded_rect rr(1 - inset, 1 - inset, width_ - inset, height_ - inset, radius);
  rr.normalize_radius();
  GradientColors table;
  agg::rgba8 c1 = ToAgg(first), c2 = ToAgg(second);
  // Dividing by 255 rather than 256 makes the last entry exactly the second colour.
  for (unsigned i = 0; i < 256; ++i) table.colors[i] = c1.gradient(c2, i / 255.0);
  const double x1 = 0, y1 = 1 - inset, x2 = 0, y2 = height_ - inset;
  double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  agg::trans_affine mtx;
  // The gradient is defined along x from 0 to 100. It is scaled to the height, turned a quarter to
  // run down the canvas and moved to the start; the inverse then takes a pixel back to gradient
  // space. At height 51 the length is 50 and the scale 0.5, so a point 25 pixels below the start
  // maps to 50, the middle of the table.
  mtx *= agg::trans_affine_scaling(len / 100.0);
  mtx *= agg::trans_affine_rotation(std::atan2(y2 - y1, x2 - x1));
  mtx *= agg::trans_affine_translation(x1 + 0.5, y1 + 0.5);
  mtx.invert();
  using Interpolator = agg::span_interpolator_linear<>;
  Interpolator inter(mtx);
  agg::gradient_x shape;
  agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_x, GradientColors> gen(inter, shape, table, 0, 100);
  agg::span_allocator<agg::rgba8> alloc;
  impl_->ras.reset();
  impl_->ras.add_path(rr);
  agg::render_scanlines_aa(impl_->ras, impl_->sl, rb, alloc, gen);
  impl_->ras.gamma(agg::gamma_none());
}

void AggCanvas::BlitTo(HDC hdc, int x, int y) const { map_.Blend(hdc, x, y, 255); }

void AggCanvas::BlitPartTo(HDC hdc, int x, int y, const ZuRect& part) const { map_.BlendPart(hdc, x, y, part, 255); }

// ---- Icon font ---------------------------------------------------------------------------------

void IconNameTable::Set(const std::string& name, uint16_t code) {
  // The lock lets lookups run while another thread is still filling the table. Setting a name
  // again replaces its code.
  std::lock_guard<std::mutex> lock(mu_);
  names_[name] = code;
}

uint16_t IconNameTable::Find(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = names_.find(name);
  return it == names_.end() ? 0 : it->second;
}

size_t IconNameTable::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return names_.size();
}

IconNameTable* GetIconFontNameTable() {
  // Never deleted, so the pointer stays valid even while static objects are being destroyed at
  // exit.
  static IconNameTable* table = new IconNameTable();
  return table;
}

// The size is zeroed first and set only on success, so a caller never sees a size together with a
// null result. The bytes pass through a temporary global block that is freed before returning; the
// array handed out is independent of the module.
uint8_t* LoadLibraryResource(int id, const WCHAR* type, DWORD* out_size) {
  if (out_size) *out_size = 0;
  HMODULE module = GetFrameworkModule();
  if (!module) return nullptr;
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!res) return nullptr;
  HGLOBAL loaded = LoadResource(module, res);
  const void* src = loaded ? LockResource(loaded) : nullptr;
  DWORD size = SizeofResource(module, res);
  if (!src || size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, src, size);
  uint8_t* out = new (std::nothrow) uint8_t[size];
  if (out) std::memcpy(out, p, size);
  GlobalUnlock(block);
  GlobalFree(block);
  if (out && out_size) *out_size = size;
  return out;
}

struct IconFontCanvas::FontImpl {
  using Engine = agg::font_engine_freetype_int32;
  using Cache = agg::font_cache_manager<Engine>;
  // The cache keeps a reference to the engine, so the engine must be declared before it.
  Engine engine{32};
  Cache cache{engine, 32};
  std::unique_ptr<uint8_t[]> data;
  DWORD size = 0;
  FT_Library library = nullptr;
  FT_Face face = nullptr;  // our own view of the same font: glyph names and code presence
  // This body runs before the members are destroyed, so the face is closed while the font bytes it
  // reads from still exist. Faces go before the library that made them.
  ~FontImpl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

IconFontCanvas::IconFontCanvas() : font_(new FontImpl) {
  font_->data.reset(LoadLibraryResource(115, u"TTF", &font_->size));
  if (!font_->data) return;
  // Given a memory block, the engine reads the font from there; the path is just the name it is
  // known by.
  font_loaded_ = font_->engine.load_font("font\\fontawesome.ttf", 0, agg::glyph_ren_native_gray8,
                                         reinterpret_cast<const char*>(font_->data.get()), font_->size);
  if (!font_loaded_) return;
  if (FT_Init_FreeType(&font_->library) != 0) return;
  // FreeType doesn't copy a memory font: `data` has to outlive the face. If this step fails,
  // font_loaded_ stays true, which is why DrawIconString tests the face as well.
  if (FT_New_Memory_Face(font_->library, font_->data.get(), static_cast<FT_Long>(font_->size), 0, &font_->face) != 0) {
    font_->face = nullptr;
    return;
  }
  // Every character of the Unicode map names its glyph: icon widgets turn names into characters.
  FT_Select_Charmap(font_->face, FT_ENCODING_UNICODE);
  IconNameTable* table = GetIconFontNameTable();
  FT_UInt index = 0;
  FT_ULong code = FT_Get_First_Char(font_->face, &index);
  // Glyph index 0 marks the end of the character map. Codes come in ascending order, so when
  // several characters share a glyph name the highest code is the one kept.
  while (index != 0) {
    char name[260] = {0};
    if (FT_Get_Glyph_Name(font_->face, index, name, sizeof name) == 0)
      table->Set(name, static_cast<uint16_t>(code & 0xFFFF));
    code = FT_Get_Next_Char(font_->face, code, &index);
  }
}

IconFontCanvas::~IconFontCanvas() = default;

// The two unnamed position arguments are ignored. The canvas is cleared before the text and font
// are checked, so a null text leaves it empty instead of showing the previous icon.
int IconFontCanvas::DrawIconString(const WCHAR* text, int, int, int glyph_height, int glyph_width, uint8_t a,
                                   uint8_t r, uint8_t g, uint8_t b) {
  if (!map_.buf()) return 0;
  Clear();
  if (!text || !font_loaded_ || !font_->face) return 0;
  FontImpl& f = *font_;
  f.engine.gamma(agg::gamma_none());
  f.engine.height(glyph_height);
  f.engine.width(glyph_width);
  PixFmt pf(impl_->rbuf);
  RenBase rb(pf);
  agg::renderer_scanline_aa_solid<RenBase> ren_aa(rb);
  agg::renderer_scanline_bin_solid<RenBase> ren_bin(rb);
  ren_aa.color(agg::rgba8(r, g, b, a));
  ren_bin.color(agg::rgba8(r, g, b, a));
  int drawn = 0;
  for (const WCHAR* p = text; *p; ++p) {
    // Without this test a code the font lacks would be drawn as the font's missing-glyph shape.
    if (FT_Get_Char_Index(f.face, *p) == 0) continue;
    const agg::glyph_cache* glyph = f.cache.glyph(*p);
    if (!glyph) continue;
    // Half of the free space goes on each side: a glyph 15 wide on a canvas 24 wide gets an offset
    // of 4.5. The offset is negative for a glyph larger than the canvas, and the renderer clips
    // what falls outside.
    double ox = (width_ - (glyph->bounds.x2 - glyph->bounds.x1)) / 2;
    double oy = (height_ - (glyph->bounds.y2 - glyph->bounds.y1)) / 2;
    f.cache.init_embedded_adaptors(glyph, ox, oy);
    if (glyph->data_type == agg::glyph_data_gray8) {
      agg::render_scanlines(f.cache.gray8_adaptor(), f.cache.gray8_scanline(), ren_aa);
    } else if (glyph->data_type == agg::glyph_data_mono) {
      agg::render_scanlines(f.cache.mono_adaptor(), f.cache.mono_scanline(), ren_bin);
    } else {
      continue;
    }
    ++drawn;
  }
  return drawn;
}

IconFontCanvas* GetIconFontCanvas() {
  // The static is initialised once, so a failed allocation is remembered and later calls return
  // null too.
  static IconFontCanvas* canvas = new (std::nothrow) IconFontCanvas();
  return canvas;
}

// ---- Images ------------------------------------------------------------------------------------

AggImage::AggImage() = default;
AggImage::~AggImage() = default;

// LoadBitmap copies the pixels, so the handle can be deleted right away. A file that can't be
// loaded leaves the previous picture in place.
void AggImage::LoadFile(const std::u16string& path) {
  HBITMAP bitmap = LoadBitmapFile(path);
  if (!bitmap) return;
  LoadBitmap(bitmap);
  DeleteObject(bitmap);
}

// Points the drawing view at image_. Must follow each Create, even a failed one: the old buffer is
// freed by then, and a null buffer gives an empty picture that Draw skips.
void AggImage::UseOwnPixels() {
  pixels_ = image_.buf();
  width_ = pixels_ ? image_.width() : 0;
  height_ = pixels_ ? image_.height() : 0;
  row_step_ = -image_.stride();  // the map is bottom-up
}

void AggImage::LoadBitmap(HBITMAP bitmap) {
  if (!bitmap) return;
  BITMAP bm;
  std::memset(&bm, 0, sizeof bm);
  if (!GetObjectW(bitmap, sizeof bm, &bm)) return;
  int w = bm.bmWidth, h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  const bool made = image_.Create(w, h);
  UseOwnPixels();
  if (!made) return;
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;  // the pixel map's own bottom-up layout
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  // Read straight into the map (its rows are w * 4 bytes): a large picture is not copied twice.
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(h), image_.buf(), &bmi, DIB_RGB_COLORS);
  if (screen) DeleteDC(screen);
  // A failed read is turned into a fully transparent picture of the right size.
  if (rows <= 0) std::memset(image_.buf(), 0, static_cast<size_t>(image_.stride()) * static_cast<size_t>(h));
}

void AggImage::ShareBitmap(HBITMAP bitmap) {
  if (!bitmap) return;
  DIBSECTION ds;
  std::memset(&ds, 0, sizeof ds);
  // GetObjectW fills a whole DIBSECTION for a DIB section alone; for other bitmaps it returns a
  // smaller size, and they take the copying path.
  if (GetObjectW(bitmap, sizeof ds, &ds) != static_cast<int>(sizeof ds) || ds.dsBm.bmBitsPixel != 32 ||
      !ds.dsBm.bmBits || ds.dsBm.bmWidth <= 0 || ds.dsBm.bmHeight <= 0) {
    LoadBitmap(bitmap);
    return;
  }
  // The own copy isn't needed while a shared section is shown. The pixels still belong to the
  // caller's bitmap.
  image_.Destroy();
  pixels_ = static_cast<uint8_t*>(ds.dsBm.bmBits);
  width_ = ds.dsBm.bmWidth;
  height_ = ds.dsBm.bmHeight;
  row_step_ = ds.dsBmih.biHeight < 0 ? ds.dsBm.bmWidthBytes : -ds.dsBm.bmWidthBytes;
}

// Renders into a scratch map of the destination's size and blends that onto the DC, so the
// constant alpha applies to the finished picture. The source height isn't used, as the scale comes
// from the widths.
void AggImage::Draw(HDC hdc, const ZuRect& dest, const ZuRect& src, bool circle, BYTE alpha) {
  const int W = dest.Width(), H = dest.Height();
  if (!pixels_ || W <= 0 || H <= 0 || src.Width() <= 0) return;
  if (!scratch_.Create(W, H)) return;
  agg::rendering_buffer out(scratch_.buf(), W, H, -scratch_.stride());
  PixFmt pf(out);
  RenBase rb(pf);
  rb.clear(agg::rgba8(0, 0, 0, 0));
  agg::rendering_buffer in(pixels_, width_, height_, row_step_);
  PixFmt img(in);
  agg::trans_affine mtx;
  mtx *= agg::trans_affine_translation(-src.left, -src.top);
  double scale = static_cast<double>(W) / src.Width();
  mtx *= agg::trans_affine_scaling(scale);
  // AGG asks which source point belongs to a destination pixel, so the matrix is inverted. For a
  // source 100 wide starting at 20 and a destination 50 wide the scale is 0.5, and destination x
  // 10 reads source x 10 / 0.5 + 20 = 40.
  mtx.invert();
  using Interpolator = agg::span_interpolator_linear<>;
  Interpolator inter(mtx);
  // Destination pixels that map outside the picture come out as opaque white.
  agg::span_image_filter_rgba_bilinear_clip<PixFmt, Interpolator> gen(img, agg::rgba8(255, 255, 255, 255), inter);
  agg::span_allocator<agg::rgba8> alloc;
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_u8 sl;
  if (circle) {
    // The disc is centred at W / 2 in both directions, so in a destination taller than wide it
    // sits at the top.
    agg::ellipse disc(W / 2.0, W / 2.0, W / 2.0, W / 2.0, 200);
    ras.add_path(disc);
  } else {
    agg::path_storage rect;
    rect.move_to(0, 0);
    rect.line_to(W, 0);
    rect.line_to(W, H);
    rect.line_to(0, H);
    rect.close_polygon();
    ras.add_path(rect);
  }
  agg::render_scanlines_aa(ras, sl, rb, alloc, gen);
  scratch_.Blend(hdc, dest.left, dest.top, alpha);
}
