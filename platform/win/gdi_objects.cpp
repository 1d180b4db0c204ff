// The GDI object table, stock objects, pens, brushes, system colours, SelectObject and friends.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "win/gdi_internal.h"

namespace gdi {

// Recursive, so a thread that already holds it can lock it again. The function-local static is
// built on first use, whatever the order of static initialisation.
std::recursive_mutex& Mutex() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// Maps handle values to shared objects. The map holds one reference to an object; the stock and
// syscolor_brushes arrays hold another, so those objects are built once and then reused. next only
// moves forward, so an erased value isn't handed to the next object.
struct Table {
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  uintptr_t next = 0x10000;
  StockFactory factory = nullptr;
  std::shared_ptr<GdiObject> stock[DC_PEN + 1];
  bool stock_tried[DC_PEN + 1] = {};
  std::shared_ptr<GdiObject> syscolor_brushes[COLOR_MENUBAR + 1];
};

Table& T() {
  static Table* t = new Table();  // outlives static destructors that may still free objects
  return *t;
}

}  // namespace

// Takes no lock itself; the entry points here hold one before calling it. The first object gets
// 0x10000, the second 0x10004. The handle is written into the object first because obj is moved
// into the map afterwards.
HGDIOBJ Register(std::shared_ptr<GdiObject> obj) {
  Table& t = T();
  uintptr_t h = t.next;
  t.next += 4;
  obj->handle_ = reinterpret_cast<HGDIOBJ>(h);
  t.objects[h] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(h);
}

// The flag makes DeleteObject report success and leave the object registered.
void MarkStock(GdiObject* obj) { obj->stock_ = true; }

// Drops only the table's reference, so whoever still holds a shared_ptr keeps the object alive. An
// unknown handle is ignored.
void Unregister(HGDIOBJ h) { T().objects.erase(reinterpret_cast<uintptr_t>(h)); }

// Type 0 accepts an object of any kind. A null handle, an unknown one and one of the wrong type
// fail alike, with ERROR_INVALID_HANDLE. The returned shared_ptr keeps the object alive even if
// its handle is erased meanwhile.
std::shared_ptr<GdiObject> Find(const void* h, DWORD type) {
  auto& objs = T().objects;
  auto it = h ? objs.find(reinterpret_cast<uintptr_t>(h)) : objs.end();
  if (it == objs.end() || (type != 0 && it->second->type() != type)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// The factory is consulted for indices that MakeStock has no case for. Stock objects already
// cached are not rebuilt when it changes.
void SetStockFactory(StockFactory factory) {
  Lock lock;
  T().factory = factory;
}

// A null out asks for the size needed; a buffer that is too small gets 0 and is left untouched.
// The hatch field is reported as 0.
int Brush::Describe(int size, void* out) const {
  if (!out) return sizeof(LOGBRUSH);
  if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
  LOGBRUSH lb{style, color, 0};
  std::memcpy(out, &lb, sizeof lb);
  return sizeof lb;
}

// LOGPEN keeps its width in the x of a POINT; y is filled with 0.
int Pen::Describe(int size, void* out) const {
  if (!out) return sizeof(LOGPEN);
  if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
  LOGPEN lp{style, POINT{width, 0}, color};
  std::memcpy(out, &lp, sizeof lp);
  return sizeof lp;
}

// Reports just the number of entries, as a WORD; the colours themselves are read through
// GetPaletteEntries.
int Palette::Describe(int size, void* out) const {
  if (!out) return sizeof(WORD);
  if (size < static_cast<int>(sizeof(WORD))) return 0;
  WORD n = static_cast<WORD>(entries.size());
  std::memcpy(out, &n, sizeof n);
  return sizeof n;
}

namespace {

std::shared_ptr<GdiObject> DefaultPalette() {
  // The twenty static colours of the default palette.
  static const BYTE kColors[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  auto pal = std::make_shared<Palette>();
  for (const auto& c : kColors) pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
  return pal;
}

// Builds an object without registering it; StockObject does the marking, registering and caching.
// The result is null when the index falls to the factory and none is installed or it returns null.
std::shared_ptr<GdiObject> MakeStock(int index) {
  std::shared_ptr<GdiObject> obj;
  switch (index) {
    case WHITE_BRUSH: obj = std::make_shared<Brush>(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: obj = std::make_shared<Brush>(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: obj = std::make_shared<Brush>(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: obj = std::make_shared<Brush>(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: obj = std::make_shared<Brush>(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: obj = std::make_shared<Brush>(BS_NULL, 0); break;
    case WHITE_PEN: obj = std::make_shared<Pen>(PS_SOLID, 0, RGB(255, 255, 255)); break;
    case BLACK_PEN: obj = std::make_shared<Pen>(PS_SOLID, 0, RGB(0, 0, 0)); break;
    case NULL_PEN: obj = std::make_shared<Pen>(PS_NULL, 0, 0); break;
    case DEFAULT_PALETTE: obj = DefaultPalette(); break;
    case DC_BRUSH: {
      auto b = std::make_shared<Brush>(BS_SOLID, RGB(255, 255, 255));
      b->dc_brush = true;
      obj = b;
      break;
    }
    case DC_PEN: {
      auto p = std::make_shared<Pen>(PS_SOLID, 0, 0);
      p->dc_pen = true;
      obj = p;
      break;
    }
    default:
      if (T().factory) obj = T().factory(index);
      break;
  }
  return obj;
}

}  // namespace

// Builds each stock object on first request and returns the cached one after that. Takes no lock,
// so the caller must hold it. An index outside 0..DC_PEN gives null without setting a last error.
std::shared_ptr<GdiObject> StockObject(int index) {
  Table& t = T();
  if (index < 0 || index > DC_PEN) return nullptr;
  if (!t.stock[index] && !t.stock_tried[index]) {
    auto obj = MakeStock(index);
    // A font factory not yet installed is asked again later.
    t.stock_tried[index] = obj != nullptr;
    if (obj) {
      // Marked before its handle exists, so no caller can get a handle to a stock object that is
      // still deletable.
      MarkStock(obj.get());
      Register(obj);
      t.stock[index] = obj;
    }
  }
  return t.stock[index];
}

}  // namespace gdi

using namespace gdi;

namespace {

// Indexed directly by the COLOR_ constants, so the order must match their values. Entry 25 is a
// filler that keeps the later ones in place.
const COLORREF kSysColors[COLOR_MENUBAR + 1] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25: unused
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

template <typename H>
H ToHandle(HGDIOBJ h) {
  return reinterpret_cast<H>(h);
}

}  // namespace

extern "C" {

// An index out of range gives 0, which is also the value of black, so the result alone doesn't
// reveal a bad index.
DWORD GetSysColor(int index) {
  if (index < 0 || index > COLOR_MENUBAR) return 0;
  return kSysColors[index];
}

// Repeated calls return the same handle. The stock mark matters here: if DeleteObject could
// unregister the brush, the slot would go on handing out a dead handle. Index 25 has no brush,
// though GetSysColor answers it with black.
HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index > COLOR_MENUBAR || index == 25) return nullptr;
  Lock lock;
  auto& slot = T().syscolor_brushes[index];
  if (!slot) {
    slot = std::make_shared<Brush>(BS_SOLID, kSysColors[index]);
    MarkStock(slot.get());
    Register(slot);
  }
  return ToHandle<HBRUSH>(slot->handle());
}

HGDIOBJ GetStockObject(int index) {
  Lock lock;
  auto obj = StockObject(index);
  return obj ? obj->handle() : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Lock lock;
  return ToHandle<HBRUSH>(Register(std::make_shared<Brush>(BS_SOLID, color)));
}

// Only solid and null brushes are accepted, and lbHatch is not read.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb || (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  return ToHandle<HBRUSH>(Register(std::make_shared<Brush>(lb->lbStyle, lb->lbColor)));
}

// Bits outside PS_STYLE_MASK are dropped before the style is checked. A negative width becomes 0.
// With PS_DASH, width 1 stays dashed, while width 3 turns solid; PS_NULL and PS_INSIDEFRAME keep
// their style at any width.
HPEN CreatePen(int style, int width, COLORREF color) {
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  if (width < 0) width = 0;
  // Wide pens are always solid.
  if (width > 1 && s != PS_NULL && s != PS_INSIDEFRAME) s = PS_SOLID;
  return ToHandle<HPEN>(Register(std::make_shared<Pen>(s, width, color)));
}

// Only the x of lopnWidth counts. Style checks, width clamping and locking are left to CreatePen.
HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  auto pal = std::make_shared<Palette>();
  // The entries are copied, so the caller may free its LOGPALETTE after the call.
  pal->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return ToHandle<HPALETTE>(Register(std::move(pal)));
}

// A null buffer asks for the total number of entries. Otherwise the count is cut to what remains:
// with 20 entries, start 18 and count 5 copy 2.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY entries) {
  Lock lock;
  auto p = FindAs<Palette>(pal, OBJ_PAL);
  if (!p) return 0;
  UINT n = static_cast<UINT>(p->entries.size());
  if (!entries) return n;
  // Must come before the subtraction below, which would wrap around for a start beyond the end.
  if (start >= n) return 0;
  count = std::min(count, n - start);
  for (UINT i = 0; i < count; ++i) entries[i] = p->entries[start + i];
  return count;
}

DWORD GetObjectType(HGDIOBJ obj) {
  Lock lock;
  auto o = Find(obj);
  return o ? o->type() : 0;
}

// A null buffer is let through with any size, since Describe then only reports the size it needs.
// With a buffer, the size must be positive.
int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  Lock lock;
  auto o = Find(obj);
  if (!o) return 0;
  if (out && size <= 0) return 0;
  return o->Describe(size, out);
}

BOOL DeleteObject(HGDIOBJ obj) {
  Lock lock;
  // Declared after the lock, so if this is the last reference, the object is destroyed while the
  // lock is still held.
  auto o = Find(obj);
  if (!o) return FALSE;
  if (o->type() == OBJ_DC || o->type() == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Deleting a stock object succeeds but does nothing, so its shared handle stays valid for other
  // users. Other objects can still refuse through CanDelete.
  if (o->stock()) return TRUE;
  if (!o->CanDelete()) return FALSE;
  // A DC that still holds the object keeps it alive until it lets go; the handle is gone now.
  Unregister(obj);
  return TRUE;
}

}  // extern "C"
