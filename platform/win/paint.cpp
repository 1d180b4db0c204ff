// Painting: update regions, WM_PAINT, window DCs over the top-level window's backing store, and
// presenting what was drawn to the SDL window. Window regions and layered windows.
#include <algorithm>
#include <unordered_map>

#include "base/platform_thread.h"
#include "win/kernel.h"
#include "win/sdl_display.h"

namespace win::display {
namespace {

// Keeps, for each window, the client area that needs redrawing, and carries it from invalidation
// to the screen. Invalidate adds to a window's update region and marks a paint as pending;
// BeginPaint takes that region, clears it and returns a DC clipped to it; EndPaint frees the DC
// and presents the top-level window. Child windows have no surface here: their DCs draw on the
// top-level window's surface, shifted by an offset and clipped to what is visible. Regions, DC
// owners and paint counts share one mutex, which must be free whenever a message is sent, because
// handlers call back into these functions.
struct PaintState {
  gdi::Region update;  // client coordinates
  // Gathered over all invalidations since the last paint: one request to erase is enough, and it
  // is dropped once the region becomes empty.
  bool erase = false;
};

struct Paint {
  // Guards the three maps below. It is not recursive, so a function holding it must not call
  // another that locks it.
  std::mutex mu;
  // An entry appears with the first invalidation and stays, perhaps with an empty region, until
  // ForgetPaint. Readers therefore test the region and not just whether the entry exists.
  std::unordered_map<HWND, PaintState> windows;
  std::unordered_map<HDC, HWND> dcs;  // window DCs handed out by GetDC/BeginPaint
  // Top-level windows with a paint under way (BeginPaint not yet ended), and how many.
  std::unordered_map<HWND, int> painting;
};
Paint& P() {
  // Never deleted, so painting calls made while other statics are being destroyed still find it.
  static auto* p = new Paint;
  return *p;
}

RECT ClientRectOf(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  return r;
}

void Mark(HWND hwnd, bool pending) {
  if (pending)
    internal::MarkPaintPending(hwnd);
  else
    internal::ClearPaintPending(hwnd);
}

// The part of the top-level surface a window's DC may draw on (surface pixels): its client area,
// inside its ancestors' client areas and the window region.
gdi::Region VisibleInTop(HWND hwnd, bool whole_window = false) {
  HWND top = TopLevelOf(hwnd);
  POINT off = OffsetInTop(hwnd);
  RECT c = ClientRectOf(hwnd);
  if (whole_window) {
    RECT w{0, 0, 0, 0};
    GetWindowRect(hwnd, &w);
    c = RECT{0, 0, w.right - w.left, w.bottom - w.top};
  }
  OffsetRect(&c, off.x, off.y);
  gdi::Region vis(c);
  // Clips by each ancestor up to and including the top-level window. A 100x50 child at offset
  // (10,20) covers (10,20)-(110,70); under a top-level client area of 80x60 that shrinks to
  // (10,20)-(80,60).
  for (HWND p = hwnd; p && p != top;) {
    p = GetParent(p);
    if (!p) break;
    RECT pc = ClientRectOf(p);
    POINT po = OffsetInTop(p);
    OffsetRect(&pc, po.x, po.y);
    vis = gdi::Region::Combine(vis, gdi::Region(pc), RGN_AND);
  }
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  // Only the top-level window's region is applied. It is used without an offset, so its
  // coordinates are surface pixels.
  if (w && w->window_rgn) vis = gdi::Region::Combine(vis, *w->window_rgn, RGN_AND);
  return vis;
}

// A null clip_client allows the whole visible area, while an empty region allows no drawing at
// all. The DC is recorded in dcs and has to be freed through FreeWindowDC.
HDC MakeWindowDC(HWND hwnd, const gdi::Region* clip_client) {
  HWND top = TopLevelOf(hwnd);
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return nullptr;  // message-only windows and windows without a top-level surface
  POINT off = OffsetInTop(hwnd);
  HDC dc = gdi::CreateSurfaceDC(w->surface, off, false);
  if (!dc) return nullptr;
  gdi::Region vis = VisibleInTop(hwnd);
  if (clip_client) {
    gdi::Region c = *clip_client;
    // The clip arrives in client coordinates and the visible region is in surface pixels, so it
    // must be shifted before the two are combined.
    c.Offset(off.x, off.y);
    vis = gdi::Region::Combine(vis, c, RGN_AND);
  }
  gdi::SetSystemClip(dc, &vis);
  std::lock_guard<std::mutex> lock(P().mu);
  P().dcs[dc] = hwnd;
  return dc;
}

bool FreeWindowDC(HDC dc, HWND* hwnd_out) {
  {
    std::lock_guard<std::mutex> lock(P().mu);
    auto it = P().dcs.find(dc);
    if (it == P().dcs.end()) return false;
    *hwnd_out = it->second;
    // Forgetting the DC before destroying it makes a second release of the same handle return
    // false instead of destroying it twice.
    P().dcs.erase(it);
  }
  gdi::DestroyDC(dc);
  return true;
}

void Invalidate(HWND hwnd, const gdi::Region& rgn, bool erase, bool children) {
  // A hidden window records nothing, and its children are not visited either.
  if (!IsWindowVisible(hwnd)) return;
  gdi::Region r = gdi::Region::Combine(rgn, gdi::Region(ClientRectOf(hwnd)), RGN_AND);
  if (!r.IsEmpty()) {
    {
      std::lock_guard<std::mutex> lock(P().mu);
      PaintState& ps = P().windows[hwnd];
      ps.update = gdi::Region::Combine(ps.update, r, RGN_OR);
      ps.erase = ps.erase || erase;
    }
    Mark(hwnd, true);
  }
  if (!children) return;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(internal::TableLock());
    if (auto rec = internal::FindWindowLocked(hwnd)) kids = rec->children;
  }
  // Works on a copy of the child list, because the recursion takes the table lock again. A child
  // destroyed in the meantime is no longer found and is skipped.
  for (HWND k : kids) {
    RECT kr;
    {
      std::lock_guard<std::mutex> lock(internal::TableLock());
      auto kr_rec = internal::FindWindowLocked(k);
      if (!kr_rec) continue;
      kr = kr_rec->rect;
    }
    gdi::Region part = rgn;
    // Moves the region into the child's coordinates. For (0,0)-(50,50) and a child at (30,20) this
    // gives (-30,-20)-(20,30), which the recursive call clips to (0,0)-(20,30) if the child is
    // that large.
    part.Offset(-kr.left, -kr.top);
    Invalidate(k, part, erase, true);
  }
}

// A null region validates everything. The pending mark goes only when nothing is left: taking
// (0,0)-(100,40) from (0,0)-(100,100) leaves the lower part, and the window still gets its paint.
void Validate(HWND hwnd, const gdi::Region* rgn) {
  bool empty;
  {
    std::lock_guard<std::mutex> lock(P().mu);
    auto it = P().windows.find(hwnd);
    if (it == P().windows.end()) {
      empty = true;
    } else {
      if (rgn)
        it->second.update = gdi::Region::Combine(it->second.update, *rgn, RGN_DIFF);
      else
        it->second.update.Clear();
      empty = it->second.update.IsEmpty();
      if (empty) it->second.erase = false;
    }
  }
  if (empty) Mark(hwnd, false);
}

bool HasUpdate(HWND hwnd) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().windows.find(hwnd);
  return it != P().windows.end() && !it->second.update.IsEmpty();
}

void UpdateNow(HWND hwnd, bool children) {
  // The handler runs before this returns, so a parent is painted before its children. The child
  // list is read afterwards and includes changes the handler made.
  if (HasUpdate(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  if (!children) return;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(internal::TableLock());
    if (auto rec = internal::FindWindowLocked(hwnd)) kids = rec->children;
  }
  for (HWND k : kids) UpdateNow(k, true);
}

}  // namespace

// Uses the window's full size instead of its client size. The DC is not recorded in dcs, so it
// must go to FreeFrameDC; ReleaseDC would not recognise it as a window DC.
HDC MakeFrameDC(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return nullptr;
  HDC dc = gdi::CreateSurfaceDC(w->surface, OffsetInTop(hwnd), false);
  if (!dc) return nullptr;
  gdi::Region vis = VisibleInTop(hwnd, true);
  gdi::SetSystemClip(dc, &vis);
  return dc;
}

void FreeFrameDC(HDC dc) { gdi::DestroyDC(dc); }

void InvalidateAll(HWND hwnd) { Invalidate(hwnd, gdi::Region(ClientRectOf(hwnd)), true, true); }

// Also drops the paint count, since one left behind would keep ReleaseDC from presenting for this
// handle.
void ForgetPaint(HWND hwnd) {
  std::lock_guard<std::mutex> lock(P().mu);
  P().windows.erase(hwnd);
  P().painting.erase(hwnd);
}

}  // namespace win::display

using namespace win::display;

extern "C" {

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (HWND h : ZOrder()) InvalidateRect(h, nullptr, erase);
    return TRUE;
  }
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r = rect ? *rect : ClientRectOf(hwnd);
  Invalidate(hwnd, gdi::Region(r), erase != FALSE, false);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  gdi::Region copy;
  {
    // The pointer from FindRegion is used only under the GDI lock. The region is copied so that
    // the lock is released before Invalidate takes others.
    gdi::Lock lock;
    gdi::Region* r = gdi::FindRegion(rgn);
    if (!r) return FALSE;
    copy = *r;
  }
  Invalidate(hwnd, copy, erase != FALSE, false);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rect) {
    gdi::Region r(*rect);
    Validate(hwnd, &r);
  } else {
    Validate(hwnd, nullptr);
  }
  return TRUE;
}

// Gives the bounding box of the update region, or zeros when there is none, and leaves the region
// itself unchanged.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  (void)erase;
  if (!Record(hwnd)) return FALSE;
  RECT b{0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> lock(P().mu);
    auto it = P().windows.find(hwnd);
    if (it != P().windows.end()) b = it->second.update.Bounds();
  }
  if (rect) *rect = b;
  return b.right > b.left && b.bottom > b.top;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  UpdateNow(hwnd, true);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  if (!hwnd) hwnd = GetActiveWindow();
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  gdi::Region area(rect ? *rect : ClientRectOf(hwnd));
  if (rgn) {
    gdi::Lock lock;
    // A region that is found takes precedence over the rectangle.
    if (gdi::Region* r = gdi::FindRegion(rgn)) area = *r;
  }
  bool children = (flags & RDW_ALLCHILDREN) != 0;
  // The order matters: with RDW_INVALIDATE and RDW_UPDATENOW together, the area is marked first
  // and then painted before the call returns.
  if (flags & RDW_INVALIDATE) Invalidate(hwnd, area, (flags & RDW_ERASE) != 0, children);
  if (flags & RDW_VALIDATE) Validate(hwnd, &area);
  if (flags & RDW_UPDATENOW) UpdateNow(hwnd, !(flags & RDW_NOCHILDREN));
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps || !Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  gdi::Region update;
  bool erase = false;
  {
    std::lock_guard<std::mutex> lock(P().mu);
    auto it = P().windows.find(hwnd);
    if (it != P().windows.end()) {
      update = it->second.update;
      erase = it->second.erase;
      // Taken and cleared under one lock, so whatever is invalidated while the handler draws
      // counts towards the next paint.
      it->second.update.Clear();
      it->second.erase = false;
    }
  }
  win::internal::ClearPaintPending(hwnd);
  CaretBeforePaint(hwnd);
  HDC dc = MakeWindowDC(hwnd, &update);
  if (!dc) return nullptr;
  const HWND top = TopLevelOf(hwnd);
  {
    std::lock_guard<std::mutex> lock(P().mu);
    // A count and not a flag, because windows sharing a top-level window can paint inside one
    // another. With a parent and child both painting it is 2, and the first EndPaint leaves 1.
    ++P().painting[top];
  }
  PaintBegins(top);
  ps->hdc = dc;
  ps->rcPaint = update.Bounds();
  // Sent with the mutex free, as the handler may invalidate or ask for DCs. A zero answer means
  // the background was not erased, and fErase passes that on to the painter.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  HWND owner = nullptr;
  // The window recorded for the DC decides what is presented, not the hwnd argument. An unknown DC
  // fails before the count is touched.
  if (!FreeWindowDC(ps->hdc, &owner)) return FALSE;
  (void)hwnd;
  {
    std::lock_guard<std::mutex> lock(P().mu);
    auto it = P().painting.find(TopLevelOf(owner));
    if (it != P().painting.end() && --it->second <= 0) P().painting.erase(it);
  }
  CaretAfterPaint(owner);
  // Scroll bars are drawn before presenting, so they appear together with the painted content.
  DrawScrollBarsIn(TopLevelOf(owner));
  Present(TopLevelOf(owner));
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) return CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return MakeWindowDC(hwnd, nullptr);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC hdc) {
  HWND owner = nullptr;
  if (FreeWindowDC(hdc, &owner)) {
    const HWND top = TopLevelOf(owner);
    {
      // A DC taken while the window paints (to measure text, say) is shown with that paint, at
      // its EndPaint: presenting here would put the half-painted surface on the screen.
      std::lock_guard<std::mutex> lock(P().mu);
      if (P().painting.count(top)) return 1;
    }
    DrawScrollBarsIn(top);
    Present(top);
    return 1;
  }
  // Screen DCs from GetDC(nullptr) are not in dcs and are deleted here.
  if (!hwnd && gdi::FindDC(hdc)) return DeleteDC(hdc) ? 1 : 0;
  return 0;
}

HWND WindowFromDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().dcs.find(hdc);
  return it == P().dcs.end() ? nullptr : it->second;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (rgn) {
    gdi::Lock lock;
    gdi::Region* r = gdi::FindRegion(rgn);
    if (!r) return 0;
    // Copied, because the caller's object is deleted below. When the handle is unknown the
    // function returns first, and nothing is deleted.
    w->window_rgn = *r;
  } else {
    w->window_rgn.reset();
  }
  // The system owns the region from now on.
  if (rgn) DeleteObject(rgn);
  if (redraw) InvalidateAll(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->window_rgn) return RGN_ERROR;
  gdi::Lock lock;
  gdi::Region* r = gdi::FindRegion(rgn);
  if (!r) return RGN_ERROR;
  *r = *w->window_rgn;
  return r->Complexity();
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, POINT* dst_pos, SIZE* size, HDC src, POINT* src_pos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags) {
  (void)dst;
  (void)key;
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !(rec->ex_style & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // SDL 2 windows have no per-pixel alpha on any desktop, nor colour keys: those fail, and the
  // caller falls back. Opaque content with a constant alpha is shown.
  bool per_pixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
  if (per_pixel || (flags & ULW_COLORKEY)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  int x = dst_pos ? dst_pos->x : r.left, y = dst_pos ? dst_pos->y : r.top;
  int cx = size ? size->cx : r.right - r.left, cy = size ? size->cy : r.bottom - r.top;
  // A position or size not given falls back to the current one, so a call that only changes
  // content or alpha does not move the window.
  if (cx != r.right - r.left || cy != r.bottom - r.top || x != r.left || y != r.top)
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  if (src) {
    HDC wdc = MakeWindowDC(hwnd, nullptr);
    POINT sp = src_pos ? *src_pos : POINT{0, 0};
    BOOL ok = BitBlt(wdc, 0, 0, cx, cy, src, sp.x, sp.y, SRCCOPY);
    HWND owner;
    // Frees the DC without presenting; the single Present at the end shows content, size and
    // opacity together.
    FreeWindowDC(wdc, &owner);
    if (!ok) return FALSE;
  }
  w->layered_shown = true;
  if (w->sdl && OnDisplayThread()) {
    // Without ULW_ALPHA the window is opaque. A constant alpha of 128 gives an opacity of about
    // 0.5.
    BYTE alpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    SDL_SetWindowOpacity(w->sdl, alpha / 255.0f);
  }
  SyncShown(hwnd);
  Present(hwnd);
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  (void)key;
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !(rec->ex_style & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags & LWA_COLORKEY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  w->layered_shown = true;
  if (w->sdl && OnDisplayThread()) SDL_SetWindowOpacity(w->sdl, (flags & LWA_ALPHA) ? alpha / 255.0f : 1.0f);
  InvalidateAll(hwnd);
  SyncShown(hwnd);
  return TRUE;
}

}  // extern "C"
