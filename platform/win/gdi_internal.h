// Internals of GDI shared with the other platform areas: the object table (with a type tag, so the
// font area can add fonts and the window area window DCs), pixel surfaces, and the DC record.
//
// Threading: every GDI entry point holds gdi::Lock() (one recursive mutex) for its whole call, so
// objects and DCs may be used from any thread, one call at a time. Areas that draw into a DC from
// their own entry points (ExtTextOutW, DrawIconEx) take the same lock.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "win/gdi.h"
#include "win/gdi_region.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace gdi {

std::recursive_mutex& Mutex();
struct Lock {
  Lock() : g(Mutex()) {}
  std::lock_guard<std::recursive_mutex> g;
};

// ---- Objects -------------------------------------------------------------------------------

// A GDI object. Handles map to objects through one table; a handle is never reused, so a stale
// or made-up handle finds nothing and the call fails instead of touching freed memory.
class GdiObject {
 public:
  explicit GdiObject(DWORD type) : type_(type) {}
  virtual ~GdiObject() = default;
  DWORD type() const { return type_; }
  HGDIOBJ handle() const { return handle_; }
  bool stock() const { return stock_; }
  // GetObjectW: with a null buffer the size needed; otherwise bytes written, 0 on failure.
  virtual int Describe(int size, void* out) const {
    (void)size;
    (void)out;
    return 0;
  }
  // DeleteObject: false refuses (the object stays). The default accepts.
  virtual bool CanDelete() const { return true; }

 private:
  friend HGDIOBJ Register(std::shared_ptr<GdiObject> obj);
  friend void MarkStock(GdiObject* obj);
  DWORD type_;
  HGDIOBJ handle_ = nullptr;
  bool stock_ = false;
};

// Adds an object to the table and answers its new handle.
HGDIOBJ Register(std::shared_ptr<GdiObject> obj);
// Stock objects ignore DeleteObject.
void MarkStock(GdiObject* obj);
// Removes a handle from the table (the object lives on while a DC still holds it).
void Unregister(HGDIOBJ h);
// The object behind a handle, or null when the handle is unknown or of another type
// (type 0 accepts any type). Sets ERROR_INVALID_HANDLE on failure.
std::shared_ptr<GdiObject> Find(const void* h, DWORD type = 0);
template <typename T>
std::shared_ptr<T> FindAs(const void* h, DWORD type) {
  return std::static_pointer_cast<T>(Find(h, type));
}

// Stock objects that GDI itself does not make (the fonts) come from a factory the owning area
// installs; it answers null for an index it does not know.
using StockFactory = std::shared_ptr<GdiObject> (*)(int index);
void SetStockFactory(StockFactory factory);
// The stock object of an index (made on first use), or null.
std::shared_ptr<GdiObject> StockObject(int index);

// How a DC's selected-object slots are filled when an object of a type GDI does not know is
// selected: the slot index for the type, or -1 when the type cannot be selected.
enum Slot { kSlotPen = 0, kSlotBrush, kSlotFont, kSlotBitmap, kSlotPalette, kSlotCount };

// ---- Pens and brushes ----------------------------------------------------------------------

class Brush : public GdiObject {
 public:
  Brush(UINT style, COLORREF color) : GdiObject(OBJ_BRUSH), style(style), color(color & 0xFFFFFF) {}
  int Describe(int size, void* out) const override;
  UINT style;
  COLORREF color;
  bool dc_brush = false;  // the DC_BRUSH stock object: the colour is the DC's
};

class Pen : public GdiObject {
 public:
  Pen(UINT style, int width, COLORREF color) : GdiObject(OBJ_PEN), style(style), width(width), color(color & 0xFFFFFF) {}
  int Describe(int size, void* out) const override;
  UINT style;
  int width;
  COLORREF color;
  bool dc_pen = false;  // the DC_PEN stock object
};

class Palette : public GdiObject {
 public:
  Palette() : GdiObject(OBJ_PAL) {}
  int Describe(int size, void* out) const override;  // the number of entries, as a WORD
  std::vector<PALETTEENTRY> entries;
};

// ---- Surfaces ------------------------------------------------------------------------------

// A 32-bit pixel surface: rows of `Width()` pixels, bytes blue, green, red, alpha. Row y starts
// at Origin() + y * Stride(); the stride is negative for memory stored bottom row first.
// A window surface implements this over its SDL surface: Prepare() before access (lock),
// Changed() after drawing with the rectangle that changed, in surface pixels (present).
class Surface {
 public:
  virtual ~Surface() = default;
  virtual uint8_t* Origin() = 0;
  virtual ptrdiff_t Stride() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void Prepare() {}
  virtual void Changed(const RECT& rect) { (void)rect; }
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(Origin() + y * Stride()); }
};

// Brackets one operation on a surface: Prepare at start, Changed with the union of the marked
// rectangles at the end.
class SurfaceAccess {
 public:
  explicit SurfaceAccess(Surface* s) : s_(s) {
    if (s_) s_->Prepare();
  }
  ~SurfaceAccess();
  SurfaceAccess(const SurfaceAccess&) = delete;
  SurfaceAccess& operator=(const SurfaceAccess&) = delete;
  void Mark(const RECT& r);

 private:
  Surface* s_;
  RECT changed_{0, 0, 0, 0};
};

// A bitmap: device-dependent bitmaps and DIB sections. Pixels are always reachable as a 32-bit
// surface; a 24-bit DIB section keeps a 32-bit copy that is refreshed from and written back to
// the caller's memory around each operation.
// Pixel memory comes straight from the system already zeroed, so a new bitmap costs no clearing
// pass, and only the pages drawn on become resident. Below kLargePixelBlock it is calloc's; a block
// of a window's size or more (a paint buffer, a window surface, a photo) is mapped on its own in
// 2 MiB-aligned huge pages where the system allows them, as filling it page by page costs one
// fault per 4 KiB, and a window's first paint fills several such blocks. Only its whole huge pages
// are huge; the tail is in small pages, so it takes no more memory than calloc's would.
constexpr size_t kLargePixelBlock = size_t{2} << 20;
struct FreeBytes {
  size_t mapped = 0;  // length of an own mapping, 0 for calloc memory
  void operator()(uint8_t* p) const;
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeBytes>;
// Null when the memory is not there. A large block is drawn into as soon as it is made, as a rule:
// a background thread takes its first-touch faults meanwhile (`populate`), unless it may well stay
// untouched (a window surface before its window shows).
ZeroedBytes AllocZeroed(size_t size, bool populate = true);

class Bitmap : public GdiObject, public Surface {
 public:
  Bitmap() : GdiObject(OBJ_BITMAP) {}
  int Describe(int size, void* out) const override;
  bool CanDelete() const override;

  uint8_t* Origin() override;
  ptrdiff_t Stride() const override;
  int Width() const override { return width; }
  int Height() const override { return height; }
  void Prepare() override;
  void Changed(const RECT& rect) override;

  int width = 0, height = 0;
  int bpp = 32;               // what GetObject reports (1 for monochrome DDBs, 24 or 32 for DIBs)
  bool dib = false;
  bool top_down = true;       // DIB memory order
  ZeroedBytes memory;         // DIB: the caller's bits; DDB: the pixels
  LONG dib_stride = 0;        // bytes per DIB row in memory (always positive)
  ZeroedBytes shadow;         // 32-bit copy of a 24-bit DIB
  BITMAPINFOHEADER header{};  // DIB header as created
};

// Makes a zeroed 32-bit bitmap (a DDB), or null when the size is out of range.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int reported_bpp);
// The 1 x 1 bitmap every new memory DC starts with.
std::shared_ptr<Bitmap> DefaultBitmap();
// A new top-down 32-bit DIB section with its bits; its memory comes zeroed. Null (and null bits)
// when it cannot be made.
HBITMAP NewTopDownDib(int width, int height, uint32_t** bits);
// True while the bitmap is selected into a live DC.
bool BitmapSelected(const Bitmap* bitmap);

// ---- Regions -------------------------------------------------------------------------------

class RegionObject : public GdiObject {
 public:
  RegionObject() : GdiObject(OBJ_REGION) {}
  Region rgn;
};
// The region behind a handle, or null (ERROR_INVALID_HANDLE).
Region* FindRegion(HRGN h);
// Makes a region object holding `rgn` and answers its handle.
HRGN NewRegion(Region rgn);

// ---- Device contexts -----------------------------------------------------------------------

// What SaveDC saves.
struct DcState {
  std::shared_ptr<GdiObject> objects[kSlotCount];
  HGDIOBJ handles[kSlotCount] = {};
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT text_align = 0;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  int map_mode = MM_TEXT;
  int graphics_mode = GM_COMPATIBLE;
  COLORREF dc_brush_color = 0xFFFFFF;
  COLORREF dc_pen_color = 0;
  POINT viewport_org{0, 0};
  POINT window_org{0, 0};
  POINT cur_pos{0, 0};              // logical
  std::optional<Region> clip;       // device coordinates; none = the whole device
};

enum class DcKind { kMemory, kSurface, kInfo };

class DeviceContext : public GdiObject {
 public:
  explicit DeviceContext(DcKind kind) : GdiObject(kind == DcKind::kMemory ? OBJ_MEMDC : OBJ_DC), kind(kind) {}

  // The surface drawn into: the selected bitmap, the window's surface, or null (information
  // context: measures but does not draw).
  Surface* surface() const;
  // Device area: (0, 0) to the surface size less the DC origin; the screen for an information DC.
  RECT DeviceBounds() const;
  // The area drawing may touch, in surface pixels: clip and system clip, inside the surface.
  const Region& EffectiveClip();
  void ClipChanged() { effective_valid_ = false; }

  POINT ToDevice(LONG x, LONG y) const {
    return POINT{Clamp(int64_t{x} - st.window_org.x + st.viewport_org.x),
                 Clamp(int64_t{y} - st.window_org.y + st.viewport_org.y)};
  }
  POINT ToLogical(LONG x, LONG y) const {
    return POINT{Clamp(int64_t{x} + st.window_org.x - st.viewport_org.x),
                 Clamp(int64_t{y} + st.window_org.y - st.viewport_org.y)};
  }
  // Coordinates are kept within +-2^29 so that differences, and sums with a DC origin, fit.
  static LONG Clamp(int64_t v) {
    constexpr int64_t kLimit = int64_t{1} << 29;
    return static_cast<LONG>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
  }
  // Logical rectangle to surface pixels (normalised).
  RECT ToSurface(const RECT& logical) const;
  // Solid colour of the selected brush as a pixel, or nullopt for a hollow brush.
  std::optional<uint32_t> BrushPixel() const;
  Brush* brush() const { return static_cast<Brush*>(st.objects[kSlotBrush].get()); }
  Pen* pen() const { return static_cast<Pen*>(st.objects[kSlotPen].get()); }
  // The selected font object (the font area's), or null.
  GdiObject* font() const { return st.objects[kSlotFont].get(); }

  DcKind kind;
  DcState st;
  std::vector<DcState> saved;
  // Window DCs: the surface, where the DC's (0, 0) lies on it, and the area the window system
  // allows (update region, visible part), in surface pixels. Set system_clip through
  // SetSystemClip (or call ClipChanged after changing it); surface and origin may change freely.
  std::shared_ptr<Surface> window_surface;
  POINT dc_org{0, 0};
  std::optional<Region> system_clip;
  bool user_deletable = true;  // false for DCs handed out by GetDC/BeginPaint

 private:
  Region effective_;
  bool effective_valid_ = false;
  Surface* effective_surface_ = nullptr;
  RECT effective_bounds_{0, 0, 0, 0};
  POINT effective_org_{0, 0};
};

// DC lookup; null (and ERROR_INVALID_HANDLE) for anything that is not a live DC.
DeviceContext* FindDC(HDC h);

// The Set*/Get* pairs of GDI over one field of a DC's state: the setter stores `value` when the DC is live
// and `valid` holds, answering the old value; both answer `fail` otherwise.
template <typename T>
T SwapDcSetting(HDC hdc, T DcState::*field, std::type_identity_t<T> value, bool valid, std::type_identity_t<T> fail) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !valid) return fail;
  T old = dc->st.*field;
  dc->st.*field = value;
  return old;
}
template <typename T>
T ReadDcSetting(HDC hdc, T DcState::*field, std::type_identity_t<T> fail) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  return dc ? dc->st.*field : fail;
}
// Makes a DC over a window surface (the window area's GetDC/BeginPaint). DeleteDC refuses it
// unless deletable; the window area frees it with DestroyDC.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT dc_org, bool deletable);
void SetSystemClip(HDC hdc, const Region* region_in_surface_pixels);
BOOL DestroyDC(HDC hdc);

// The screen size GetDeviceCaps reports (HORZRES, VERTRES); the window area installs the
// desktop's. The default is 1920 x 1080.
using ScreenSizeProvider = SIZE (*)();
void SetScreenSizeProvider(ScreenSizeProvider provider);
SIZE ScreenSize();

// COLORREF 0x00BBGGRR to a pixel B, G, R, A = 0 (GDI leaves alpha 0 where it paints colour).
inline uint32_t PixelFromColor(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Fills the clipped rectangle (surface pixels) with a ternary raster operation whose source is
// not used; `pattern` is the brush pixel. Marks the change.
void FillSurfaceRect(DeviceContext* dc, SurfaceAccess& access, const RECT& rect, uint32_t pattern,
                     DWORD rop);

}  // namespace gdi

VELM_PLATFORM_API_END
