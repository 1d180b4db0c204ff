// Device contexts: creation, saved states, modes, origins, device caps and object selection.
#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "win/gdi_internal.h"

namespace gdi {

namespace {

// Holds plain pointers and owns nothing: NewDC adds a DC and ReleaseDC takes it out before the
// object can go away. The set is made on first use and never destroyed, so it stays usable while
// other statics are torn down at exit.
std::unordered_set<DeviceContext*>& LiveDCs() {
  static auto* s = new std::unordered_set<DeviceContext*>();
  return *s;
}

ScreenSizeProvider g_screen = nullptr;

}  // namespace

// Reports once, at the end of the operation. If nothing was marked the rectangle is still empty
// and the surface hears nothing, so an operation that only reads causes no update.
SurfaceAccess::~SurfaceAccess() {
  if (s_ && changed_.right > changed_.left && changed_.bottom > changed_.top) s_->Changed(changed_);
}

void SurfaceAccess::Mark(const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // An empty rectangle means nothing is marked yet, so the first mark replaces it; a union with
  // the initial zeros would stretch the area to the surface's corner. Marking {10, 10, 20, 20} and
  // then {40, 5, 50, 15} gives {10, 5, 50, 20}.
  if (changed_.right <= changed_.left || changed_.bottom <= changed_.top) {
    changed_ = r;
    return;
  }
  changed_.left = std::min(changed_.left, r.left);
  changed_.top = std::min(changed_.top, r.top);
  changed_.right = std::max(changed_.right, r.right);
  changed_.bottom = std::max(changed_.bottom, r.bottom);
}

// Passing null goes back to the default size.
void SetScreenSizeProvider(ScreenSizeProvider provider) {
  Lock lock;
  g_screen = provider;
}

SIZE ScreenSize() {
  if (g_screen) return g_screen();
  return SIZE{1920, 1080};
}

// Looked up afresh on every call, so selecting another bitmap redirects drawing at once. Bitmap
// has two bases, so the cast has to go through Bitmap to reach its Surface part; an empty slot
// gives null.
Surface* DeviceContext::surface() const {
  switch (kind) {
    case DcKind::kMemory: return static_cast<Bitmap*>(st.objects[kSlotBitmap].get());
    case DcKind::kSurface: return window_surface.get();
    case DcKind::kInfo: return nullptr;
  }
  return nullptr;
}

RECT DeviceContext::DeviceBounds() const {
  Surface* s = surface();
  if (!s) {
    SIZE sz = ScreenSize();
    return RECT{0, 0, sz.cx, sz.cy};
  }
  // The DC's (0, 0) lies at dc_org on the surface, so the surface's own corner has negative device
  // coordinates. An 800 x 600 surface with origin (8, 30) gives {-8, -30, 792, 570}.
  return RECT{-dc_org.x, -dc_org.y, s->Width() - dc_org.x, s->Height() - dc_org.y};
}

// The result is cached and handed out by reference; the next call may rebuild it in place, so
// don't hold the reference across calls that can change the DC. The comparison below covers
// surface, bounds and origin only: whoever changes st.clip or system_clip must call ClipChanged.
const Region& DeviceContext::EffectiveClip() {
  // The cache also goes stale when the bitmap is replaced or the window surface resized.
  RECT b = DeviceBounds();
  if (effective_valid_ && surface() == effective_surface_ && b.left == effective_bounds_.left &&
      b.top == effective_bounds_.top && b.right == effective_bounds_.right && b.bottom == effective_bounds_.bottom &&
      dc_org.x == effective_org_.x && dc_org.y == effective_org_.y)
    return effective_;
  effective_org_ = dc_org;
  effective_surface_ = surface();
  effective_bounds_ = b;
  // Adding the origin back turns device bounds into surface pixels, which for a real surface is
  // exactly {0, 0, width, height}. Starting from this rectangle is what keeps later row and column
  // indexing inside the pixel memory.
  Region r(RECT{b.left + dc_org.x, b.top + dc_org.y, b.right + dc_org.x, b.bottom + dc_org.y});
  if (st.clip) {
    // The DC's clip is in device coordinates and is shifted as a copy, so the stored one keeps its
    // meaning when the origin moves. The system clip is in surface pixels already and needs no
    // shift.
    Region c = *st.clip;
    c.Offset(dc_org.x, dc_org.y);
    r = Region::Combine(r, c, RGN_AND);
  }
  if (system_clip) r = Region::Combine(r, *system_clip, RGN_AND);
  effective_ = std::move(r);
  effective_valid_ = true;
  return effective_;
}

RECT DeviceContext::ToSurface(const RECT& logical) const {
  POINT a = ToDevice(logical.left, logical.top), b = ToDevice(logical.right, logical.bottom);
  // The mapped corners are sorted, so a rectangle given with swapped sides still works. With zero
  // logical origins and dc_org (8, 30), {30, 5, 10, 25} sorts to {10, 5, 30, 25} and ends as {18,
  // 35, 38, 55}.
  RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  r.left += dc_org.x;
  r.right += dc_org.x;
  r.top += dc_org.y;
  r.bottom += dc_org.y;
  return r;
}

std::optional<uint32_t> DeviceContext::BrushPixel() const {
  const Brush* b = brush();
  if (!b || b->style == BS_NULL) return std::nullopt;
  // The DC_BRUSH colour is read when drawing, so SetDCBrushColor takes effect without selecting
  // the brush again.
  return PixelFromColor(b->dc_brush ? st.dc_brush_color : b->color);
}

// Looks up any type and checks afterwards, because memory DCs and other DCs carry different type
// tags. The local reference is dropped on return and the object table keeps the DC alive, so use
// the pointer only while holding the lock.
DeviceContext* FindDC(HDC h) {
  auto o = Find(h);
  if (!o || (o->type() != OBJ_DC && o->type() != OBJ_MEMDC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<DeviceContext*>(o.get());
}

bool BitmapSelected(const Bitmap* bitmap) {
  for (DeviceContext* dc : LiveDCs())
    if (dc->st.objects[kSlotBitmap].get() == bitmap) return true;
  return false;
}

namespace {

void Put(DcState& st, Slot slot, std::shared_ptr<GdiObject> obj) {
  // The handle must be read before the move on the next line empties obj. Keeping both arrays in
  // step here lets the selection calls answer the old handle directly.
  st.handles[slot] = obj ? obj->handle() : nullptr;
  st.objects[slot] = std::move(obj);
}

// Fills the slots with stock objects so that a first selection has something to hand back. Only a
// memory DC gets a bitmap; for other kinds that slot stays null.
HDC NewDC(DcKind kind, std::shared_ptr<Surface> surface = nullptr, POINT org = {0, 0}) {
  auto dc = std::make_shared<DeviceContext>(kind);
  Put(dc->st, kSlotPen, StockObject(BLACK_PEN));
  Put(dc->st, kSlotBrush, StockObject(WHITE_BRUSH));
  Put(dc->st, kSlotFont, StockObject(SYSTEM_FONT));
  Put(dc->st, kSlotPalette, StockObject(DEFAULT_PALETTE));
  if (kind == DcKind::kMemory) Put(dc->st, kSlotBitmap, DefaultBitmap());
  dc->window_surface = std::move(surface);
  dc->dc_org = org;
  LiveDCs().insert(dc.get());
  return reinterpret_cast<HDC>(Register(dc));
}

bool IsDisplay(const std::u16string& driver) {
  std::u16string d;
  // Folds ASCII only; tolower is undefined for values beyond unsigned char, so other characters
  // pass through unchanged.
  for (char16_t c : driver) d.push_back(c < 128 ? static_cast<char16_t>(std::tolower(c)) : c);
  return d == u"display";
}

// Accepts the driver name in any case, or an empty driver with one of two exact device names. The
// result is an information DC: it can be queried and measured with, but surface() is null and
// drawing calls on it fail.
HDC CreateDisplayDC(const std::u16string& driver, const std::u16string& device) {
  // Only the display exists; printers and other drivers do not.
  bool display = IsDisplay(driver) || (driver.empty() && (device == u"DISPLAY" || device == u"\\\\.\\DISPLAY1"));
  if (!display) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  return NewDC(DcKind::kInfo);
}

std::u16string Wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
std::u16string Widen(LPCSTR s) {
  std::u16string out;
  // The cast to unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // U+00E9, not U+FFE9.
  for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

void ReleaseDC(DeviceContext* dc) {
  // Must come first, since removing the handle can free the DC. Callers must not touch dc
  // afterwards.
  LiveDCs().erase(dc);
  // Saved states may still hold objects; they go with the DC.
  Unregister(dc->handle());
}

}  // namespace

HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT dc_org, bool deletable) {
  if (!surface) return nullptr;
  Lock lock;
  HDC h = NewDC(DcKind::kSurface, std::move(surface), dc_org);
  FindDC(h)->user_deletable = deletable;
  return h;
}

void SetSystemClip(HDC hdc, const Region* region) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return;
  if (region) dc->system_clip = *region;
  else dc->system_clip.reset();
  // The cached clip does not notice a new system clip by itself.
  dc->ClipChanged();
}

// Ignores user_deletable, so the owner of a window DC can free what DeleteDC refuses.
BOOL DestroyDC(HDC hdc) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  ReleaseDC(dc);
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

extern "C" {

HDC CreateCompatibleDC(HDC hdc) {
  Lock lock;
  // A null handle is fine; a given one is only checked for being live, and nothing is taken over
  // from it.
  if (hdc && !FindDC(hdc)) return nullptr;
  return NewDC(DcKind::kMemory);
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const void* devmode) {
  (void)port;
  (void)devmode;
  return CreateDisplayDC(Wide(driver), Wide(device));
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
  (void)port;
  (void)devmode;
  return CreateDisplayDC(Widen(driver), Widen(device));
}

// An information context and a display DC are the same kind here, so both creation calls share one
// path.
HDC CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const void* devmode) {
  return CreateDCW(driver, device, port, devmode);
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devmode) {
  return CreateDCA(driver, device, port, devmode);
}

BOOL DeleteDC(HDC hdc) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (!dc->user_deletable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ReleaseDC(dc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return 0;
  // The copy shares ownership of the selected objects, so they survive deletion of their handles
  // while the state is saved. The surface origin and system clip are outside DcState and are not
  // saved.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  int count = static_cast<int>(dc->saved.size());
  // Positive levels count from the oldest, starting at 1; negative ones count back from the
  // newest. With three saved states, 1 gives index 0, -1 gives index 2, and -4 gives -1, which is
  // refused.
  int index = saved < 0 ? count + saved : saved - 1;
  if (saved == 0 || index < 0 || index >= count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->st = std::move(dc->saved[static_cast<size_t>(index)]);
  // Drops the restored state and those saved after it, so a level can be restored once. With three
  // saved, restoring level 2 leaves only level 1.
  dc->saved.resize(static_cast<size_t>(index));
  dc->ClipChanged();
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return 0;
  SIZE screen = ScreenSize();
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Multiplying first keeps the precision: a width of 1920 gives 508, and a height of 1080 gives
    // 285 after the fraction is cut.
    case HORZSIZE: return screen.cx * 254 / 960;  // millimetres at 96 dpi
    case VERTSIZE: return screen.cy * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES: return screen.cx;
    case VERTRES:
    case DESKTOPVERTRES: return screen.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the two values above: 36 times the square root of two is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    case BLTALIGNMENT: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

int SetMapMode(HDC hdc, int mode) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return 0;
  // Only the pixel mapping exists; scaled mappings are refused rather than ignored.
  if (mode != MM_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int old = dc->st.map_mode;
  dc->st.map_mode = mode;
  return old;
}

int GetMapMode(HDC hdc) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  return dc ? dc->st.map_mode : 0;
}

int SetGraphicsMode(HDC hdc, int mode) {
  return SwapDcSetting(hdc, &DcState::graphics_mode, mode, mode == GM_COMPATIBLE || mode == GM_ADVANCED, 0);
}

int GetGraphicsMode(HDC hdc) { return ReadDcSetting(hdc, &DcState::graphics_mode, 0); }

int SetROP2(HDC hdc, int rop2) {
  // The range check matters to drawing, which uses the code less one as a four-bit truth table.
  return SwapDcSetting(hdc, &DcState::rop2, rop2, rop2 >= R2_BLACK && rop2 <= R2_WHITE, 0);
}

int GetROP2(HDC hdc) { return ReadDcSetting(hdc, &DcState::rop2, 0); }

int SetStretchBltMode(HDC hdc, int mode) {
  return SwapDcSetting(hdc, &DcState::stretch_mode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}

int GetStretchBltMode(HDC hdc) { return ReadDcSetting(hdc, &DcState::stretch_mode, 0); }

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  // Clearing the top byte keeps stored colours distinct from CLR_INVALID, so the old colour can't
  // be mistaken for failure.
  return SwapDcSetting(hdc, &DcState::dc_brush_color, color & 0xFFFFFF, true, CLR_INVALID);
}

COLORREF GetDCBrushColor(HDC hdc) { return ReadDcSetting(hdc, &DcState::dc_brush_color, CLR_INVALID); }

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  return SwapDcSetting(hdc, &DcState::dc_pen_color, color & 0xFFFFFF, true, CLR_INVALID);
}

COLORREF GetDCPenColor(HDC hdc) { return ReadDcSetting(hdc, &DcState::dc_pen_color, CLR_INVALID); }

BOOL GdiFlush() { return TRUE; }  // drawing is never batched

namespace {

// One body for both origins, chosen by member pointer. The clip cache needs no reset, as the clip
// is kept in device coordinates and these origins only affect the mapping from logical ones.
BOOL SetOrg(HDC hdc, POINT DcState::*which, int x, int y, bool relative, LPPOINT old) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->st.*which;
  if (old) *old = p;
  // The sum is made in 64 bits so it can't overflow before clamping: an origin of 2^29 - 10 moved
  // by 100 stops at 2^29.
  if (relative) p = POINT{DeviceContext::Clamp(int64_t{p.x} + x), DeviceContext::Clamp(int64_t{p.y} + y)};
  else p = POINT{DeviceContext::Clamp(x), DeviceContext::Clamp(y)};
  return TRUE;
}

BOOL GetOrg(HDC hdc, POINT DcState::*which, LPPOINT out) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*which;
  return TRUE;
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetOrg(hdc, &DcState::viewport_org, x, y, false, old); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) { return GetOrg(hdc, &DcState::viewport_org, org); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetOrg(hdc, &DcState::viewport_org, dx, dy, true, old); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetOrg(hdc, &DcState::window_org, x, y, false, old); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) { return GetOrg(hdc, &DcState::window_org, org); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetOrg(hdc, &DcState::window_org, dx, dy, true, old); }

// Converts in place. A count of zero or less succeeds even with null points. With window origin 10
// and viewport origin 100, logical x 15 becomes 105; the DC's place on its surface is not
// included.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = dc->ToDevice(points[i].x, points[i].y);
  return TRUE;
}

// The inverse of LPtoDP, exact as long as neither direction hits the coordinate limit.
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = dc->ToLogical(points[i].x, points[i].y);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return nullptr;
  auto o = Find(obj);
  if (!o) return nullptr;
  Slot slot;
  switch (o->type()) {
    case OBJ_REGION: {
      // A region becomes the clip instead of filling a slot, so the answer is the region's
      // complexity code, not an old handle to select back.
      int r = ExtSelectClipRgn(hdc, reinterpret_cast<HRGN>(obj), RGN_COPY);
      return r == RGN_ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    case OBJ_PEN:
    case OBJ_EXTPEN: slot = kSlotPen; break;
    case OBJ_BRUSH: slot = kSlotBrush; break;
    case OBJ_FONT: slot = kSlotFont; break;
    case OBJ_BITMAP: {
      // Bitmaps go only into memory DCs, and into one DC at a time.
      if (dc->kind != DcKind::kMemory) return nullptr;
      // Has to precede the next check, which would find the bitmap in this same DC and refuse a
      // harmless reselection.
      if (dc->st.objects[kSlotBitmap] == o) return obj;
      // Stock bitmaps skip the check and may sit in several DCs at once.
      if (!o->stock() && BitmapSelected(static_cast<Bitmap*>(o.get()))) return nullptr;
      slot = kSlotBitmap;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;  // palettes go through SelectPalette; DCs cannot be selected
  }
  HGDIOBJ old = dc->st.handles[slot];
  Put(dc->st, slot, std::move(o));
  // A bitmap sets the surface bounds, so the clip must be rebuilt; the other slots have no effect
  // on it.
  if (slot == kSlotBitmap) dc->ClipChanged();
  return old;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL force_background) {
  (void)force_background;
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  auto p = Find(pal, OBJ_PAL);
  if (!dc || !p) return nullptr;
  HGDIOBJ old = dc->st.handles[kSlotPalette];
  Put(dc->st, kSlotPalette, std::move(p));
  return reinterpret_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
  Lock lock;
  // True-colour devices map no palette entries.
  return FindDC(hdc) ? 0 : GDI_ERROR;
}

// Answers the handle remembered at selection without looking it up again, so it may name an object
// already removed from the table.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Lock lock;
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.handles[kSlotPen];
    case OBJ_BRUSH: return dc->st.handles[kSlotBrush];
    case OBJ_FONT: return dc->st.handles[kSlotFont];
    case OBJ_BITMAP: return dc->st.handles[kSlotBitmap];
    case OBJ_PAL: return dc->st.handles[kSlotPalette];
    default: return nullptr;
  }
}

}  // extern "C"
