// Standard scroll bars of windows and ScrollWindowEx. A bar is shown while the window style has
// WS_VSCROLL / WS_HSCROLL and takes a strip of kScrollBarSize pixels off the right or the bottom of
// the window, outside the client area. This layer draws the strips (arrows, track, thumb) and turns
// clicks and thumb drags into WM_VSCROLL / WM_HSCROLL, as the system's default procedure does.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "win/modal_loop.h"
#include "win/sdl_display.h"

namespace win::internal {

RECT ClientRectFor(DWORD style, int width, int height) {
  int w = width, h = height;
  if (style & WS_VSCROLL) w -= kScrollBarSize;
  if (style & WS_HSCROLL) h -= kScrollBarSize;
  return RECT{0, 0, std::max(0, w), std::max(0, h)};
}

}  // namespace win::internal

namespace win::display {
namespace {

using internal::kScrollBarSize;
using internal::ScrollBarState;
using internal::TableLock;

constexpr UINT_PTR kTrackTimer = 0xFFF7;  // private timer of the tracking loop
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;

// Windows that show at least one bar, so that painting can redraw them.
struct Shown {
  std::mutex mu;
  std::set<HWND> windows;
  // Per top-level window: what its bars looked like when last drawn. While they look the same and
  // nothing was drawn over them since, drawing them again changes nothing; releasing a DC that was
  // only used to measure text (the text engine takes many) would otherwise redraw every bar.
  std::map<HWND, std::vector<int64_t>> drawn;
};
Shown& S() {
  static auto* s = new Shown;
  return *s;
}

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

struct Snapshot {
  DWORD style = 0;
  int w = 0, h = 0;
  ScrollBarState bars[2];
};

bool Snap(HWND hwnd, Snapshot* out) {
  auto rec = Record(hwnd);
  if (!rec) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  out->style = rec->style;
  out->w = rec->rect.right - rec->rect.left;
  out->h = rec->rect.bottom - rec->rect.top;
  out->bars[0] = rec->scroll[0];
  out->bars[1] = rec->scroll[1];
  return true;
}

// The strip of a bar in window coordinates (empty when the bar is hidden).
RECT BarRect(const Snapshot& s, int bar) {
  bool v = (s.style & WS_VSCROLL) != 0, h = (s.style & WS_HSCROLL) != 0;
  if (bar == SB_VERT) {
    if (!v) return RECT{0, 0, 0, 0};
    return RECT{std::max(0, s.w - kScrollBarSize), 0, s.w, std::max(0, s.h - (h ? kScrollBarSize : 0))};
  }
  if (!h) return RECT{0, 0, 0, 0};
  return RECT{0, std::max(0, s.h - kScrollBarSize), std::max(0, s.w - (v ? kScrollBarSize : 0)), s.h};
}

// The parts of a bar along its length: arrow size, thumb start and length (0: no thumb).
struct Layout {
  int length = 0;
  int arrow = 0;
  int thumb_start = 0;
  int thumb_len = 0;
  int movable = 0;   // room the thumb moves in
  int pos_span = 0;  // positions the thumb covers
};

bool Needed(const ScrollBarState& b) {
  if (b.max <= b.min) return false;
  return b.page == 0 || b.page <= static_cast<UINT>(b.max - b.min);
}

int MaxPos(const ScrollBarState& b) {
  int span = b.page ? static_cast<int>(b.page) - 1 : 0;
  return std::max(b.min, b.max - span);
}

Layout LayoutOf(const Snapshot& s, int bar) {
  Layout l;
  RECT r = BarRect(s, bar);
  l.length = bar == SB_VERT ? r.bottom - r.top : r.right - r.left;
  l.arrow = std::min(kScrollBarSize, l.length / 2);
  const ScrollBarState& b = s.bars[bar];
  int track = l.length - 2 * l.arrow;
  if (track <= 0 || !Needed(b) || b.disabled == ESB_DISABLE_BOTH) return l;
  long long range = static_cast<long long>(b.max) - b.min + 1;
  int len = b.page ? static_cast<int>(std::max<long long>(8, b.page * static_cast<long long>(track) / range))
                   : kScrollBarSize;
  if (len > track) return l;  // no room for a thumb
  l.thumb_len = len;
  l.movable = track - len;
  l.pos_span = MaxPos(b) - b.min;
  int pos = b.tracking ? b.track_pos : b.pos;
  int off = l.pos_span > 0 ? static_cast<int>(static_cast<long long>(pos - b.min) * l.movable / l.pos_span) : 0;
  l.thumb_start = l.arrow + std::clamp(off, 0, l.movable);
  return l;
}

void Fill(HDC dc, const RECT& r, int color) {
  HBRUSH br = CreateSolidBrush(GetSysColor(color));
  FillRect(dc, &r, br);
  DeleteObject(br);
}

void Frame(HDC dc, const RECT& r, int color) {
  HBRUSH br = CreateSolidBrush(GetSysColor(color));
  FrameRect(dc, &r, br);
  DeleteObject(br);
}

// A small triangle pointing along the bar (dir 0 up/left, 1 down/right), rows of 7, 5, 3, 1 pixels.
void Arrow(HDC dc, const RECT& box, int bar, int dir, bool enabled) {
  HBRUSH br = CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (int i = 0; i < 4; i++) {
    int half = 3 - i;
    int step = dir == 0 ? i - 2 : 1 - i;  // the tip lies in the direction of the arrow
    RECT row = bar == SB_VERT ? RECT{cx - half, cy - step, cx + half + 1, cy - step + 1}
                              : RECT{cx - step, cy - half, cx - step + 1, cy + half + 1};
    FillRect(dc, &row, br);
  }
  DeleteObject(br);
}

void DrawBar(HDC dc, const Snapshot& s, int bar) {
  RECT r = BarRect(s, bar);
  if (r.right <= r.left || r.bottom <= r.top) return;
  Layout l = LayoutOf(s, bar);
  const ScrollBarState& b = s.bars[bar];
  auto part = [&](int a, int z) {
    return bar == SB_VERT ? RECT{r.left, r.top + a, r.right, r.top + z} : RECT{r.left + a, r.top, r.left + z, r.bottom};
  };
  Fill(dc, r, COLOR_SCROLLBAR);
  bool usable = Needed(b);
  RECT up = part(0, l.arrow), down = part(l.length - l.arrow, l.length);
  for (int dir = 0; dir < 2; dir++) {
    RECT box = dir == 0 ? up : down;
    Fill(dc, box, COLOR_BTNFACE);
    Frame(dc, box, COLOR_BTNSHADOW);
    bool enabled = usable && !(b.disabled & (dir == 0 ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN));
    Arrow(dc, box, bar, dir, enabled);
  }
  if (l.thumb_len) {
    RECT thumb = part(l.thumb_start, l.thumb_start + l.thumb_len);
    Fill(dc, thumb, COLOR_BTNFACE);
    Frame(dc, thumb, COLOR_BTNSHADOW);
  }
}

void DrawBarsOf(HWND hwnd) {
  Snapshot s;
  if (!Snap(hwnd, &s) || !(s.style & (WS_VSCROLL | WS_HSCROLL))) return;
  HDC dc = MakeFrameDC(hwnd);
  if (!dc) return;
  DrawBar(dc, s, SB_VERT);
  DrawBar(dc, s, SB_HORZ);
  if ((s.style & WS_VSCROLL) && (s.style & WS_HSCROLL)) {
    RECT corner{s.w - kScrollBarSize, s.h - kScrollBarSize, s.w, s.h};
    Fill(dc, corner, COLOR_BTNFACE);
  }
  FreeFrameDC(dc);
}

void Remember(HWND hwnd, bool any_shown) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (any_shown)
    S().windows.insert(hwnd);
  else
    S().windows.erase(hwnd);
}

// Draws the bars now and shows them.
void Redraw(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  // A listed window's bars are drawn with those of its whole top-level window, which remembers
  // what it drew: a DC released right after does not draw them all again.
  HWND top = TopLevelOf(hwnd);
  bool listed;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    listed = S().windows.count(hwnd) != 0;
  }
  if (listed)
    DrawScrollBarsIn(top);
  else
    DrawBarsOf(hwnd);
  Present(top);
}

// Shows or hides bars through the style; a changed frame resizes the client area (WM_SIZE).
bool SetShown(HWND hwnd, int bar, bool show) {
  auto rec = Record(hwnd);
  if (!rec) return false;
  DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : StyleBit(bar);
  bool changed;
  bool any;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    DWORD old = rec->style;
    rec->style = show ? (old | bits) : (old & ~bits);
    changed = rec->style != old;
    any = (rec->style & (WS_VSCROLL | WS_HSCROLL)) != 0;
  }
  Remember(hwnd, any);
  if (changed)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

// Runs `fn` on a bar's state under the table lock; false for a bad window or bar.
template <class Fn>
bool WithBar(HWND hwnd, int bar, Fn fn) {
  if (bar != SB_HORZ && bar != SB_VERT) return false;
  auto rec = Record(hwnd);
  if (!rec) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  fn(rec->scroll[bar], rec->style);
  return true;
}

void Clamp(ScrollBarState& b) {
  if (b.max >= b.min) {
    UINT most = static_cast<UINT>(b.max - b.min) + 1;
    if (b.page > most) b.page = most;
  }
  b.pos = std::clamp(b.pos, b.min, MaxPos(b));
}

void SendScroll(HWND hwnd, int bar, int code, int pos) {
  SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

enum Part { kNone, kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

Part PartAt(const Snapshot& s, int bar, POINT window_pt) {
  RECT r = BarRect(s, bar);
  if (!PtInRect(&r, window_pt)) return kNone;
  Layout l = LayoutOf(s, bar);
  int at = bar == SB_VERT ? window_pt.y - r.top : window_pt.x - r.left;
  if (at < l.arrow) return kLineUp;
  if (at >= l.length - l.arrow) return kLineDown;
  if (!l.thumb_len) return kNone;
  if (at < l.thumb_start) return kPageUp;
  if (at >= l.thumb_start + l.thumb_len) return kPageDown;
  return kThumb;
}

POINT WindowPoint(HWND hwnd, POINT screen) {
  RECT wr{0, 0, 0, 0};
  GetWindowRect(hwnd, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

int PartCode(Part p) {
  switch (p) {
    case kLineUp: return SB_LINEUP;
    case kLineDown: return SB_LINEDOWN;
    case kPageUp: return SB_PAGEUP;
    case kPageDown: return SB_PAGEDOWN;
    default: return -1;
  }
}

}  // namespace

namespace {

// What was drawn on the top-level window's surface since its bars were last drawn; false without
// a surface.
bool TouchedSince(HWND top, RECT* touched) {
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return false;
  gdi::Lock lock;
  *touched = w->surface->Touched();
  return true;
}

void ClearTouched(HWND top) {
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return;
  gdi::Lock lock;
  w->surface->ClearTouched();
}

bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Whether the rectangle (surface coordinates) reaches a bar strip or corner of these windows.
bool ReachesBars(const RECT& touched, const std::vector<HWND>& windows) {
  if (touched.left >= touched.right || touched.top >= touched.bottom) return false;
  for (HWND h : windows) {
    Snapshot s;
    if (!Snap(h, &s)) return true;
    POINT off = OffsetInTop(h);
    RECT parts[3] = {BarRect(s, SB_VERT), BarRect(s, SB_HORZ),
                     RECT{s.w - kScrollBarSize, s.h - kScrollBarSize, s.w, s.h}};
    for (RECT r : parts) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      OffsetRect(&r, off.x, off.y);
      if (Overlaps(r, touched)) return true;
    }
  }
  return false;
}

// Everything the bars of these windows are drawn from: place, style, size, bar states, colours.
std::vector<int64_t> BarsFingerprint(const std::vector<HWND>& windows) {
  std::vector<int64_t> f;
  for (HWND h : windows) {
    Snapshot s;
    if (!Snap(h, &s)) continue;
    POINT off = OffsetInTop(h);
    f.insert(f.end(), {static_cast<int64_t>(reinterpret_cast<intptr_t>(h)), static_cast<int64_t>(s.style), s.w, s.h,
                       off.x, off.y});
    for (const ScrollBarState& b : s.bars)
      f.insert(f.end(), {b.min, b.max, static_cast<int64_t>(b.page), b.pos, b.track_pos, static_cast<int64_t>(b.disabled),
                         b.tracking ? 1 : 0});
  }
  for (int color : {COLOR_SCROLLBAR, COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNTEXT, COLOR_GRAYTEXT})
    f.push_back(static_cast<int64_t>(GetSysColor(color)));
  return f;
}

}  // namespace

void DrawScrollBarsIn(HWND top) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    list.assign(S().windows.begin(), S().windows.end());
  }
  std::vector<HWND> mine;
  for (HWND h : list) {
    if (!IsWindow(h)) {
      Remember(h, false);
      continue;
    }
    if (TopLevelOf(h) == top && IsWindowVisible(h)) mine.push_back(h);
  }
  RECT touched{};
  const bool tracked = TouchedSince(top, &touched);
  std::vector<int64_t> fingerprint = tracked ? BarsFingerprint(mine) : std::vector<int64_t>();
  if (tracked && !ReachesBars(touched, mine)) {
    std::lock_guard<std::mutex> lock(S().mu);
    auto it = S().drawn.find(top);
    if (it != S().drawn.end() && it->second == fingerprint) return;
  }
  for (HWND h : mine) DrawBarsOf(h);
  if (tracked) ClearTouched(top);
  std::vector<HWND> kept;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (tracked)
      S().drawn[top] = std::move(fingerprint);
    else
      S().drawn.erase(top);
    if (S().drawn.size() > 64)
      for (const auto& entry : S().drawn) kept.push_back(entry.first);
  }
  // Now and then the records of windows gone since are dropped.
  for (HWND h : kept) {
    if (IsWindow(h)) continue;
    std::lock_guard<std::mutex> lock(S().mu);
    S().drawn.erase(h);
  }
}

LRESULT ScrollBarHitTest(HWND hwnd, POINT window_pt) {
  Snapshot s;
  if (!Snap(hwnd, &s)) return 0;
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT r = BarRect(s, bar);
    if (PtInRect(&r, window_pt)) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
  }
  if ((s.style & WS_VSCROLL) && (s.style & WS_HSCROLL) && window_pt.x >= s.w - kScrollBarSize &&
      window_pt.y >= s.h - kScrollBarSize)
    return HTBORDER;
  return 0;
}

void TrackScrollBar(HWND hwnd, int bar, POINT screen_pt) {
  Snapshot s;
  if (!Snap(hwnd, &s)) return;
  Part part = PartAt(s, bar, WindowPoint(hwnd, screen_pt));
  const ScrollBarState& b0 = s.bars[bar];
  if (part == kNone || !Needed(b0) || b0.disabled == ESB_DISABLE_BOTH) return;
  if ((part == kLineUp && (b0.disabled & ESB_DISABLE_LTUP)) || (part == kLineDown && (b0.disabled & ESB_DISABLE_RTDN)))
    return;
  Layout l0 = LayoutOf(s, bar);
  int start_thumb = l0.thumb_start;
  int start_at = bar == SB_VERT ? screen_pt.y : screen_pt.x;
  int track_pos = b0.pos;
  if (part == kThumb) {
    WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) {
      b.tracking = true;
      b.track_pos = b.pos;
    });
  } else {
    SendScroll(hwnd, bar, PartCode(part), 0);
    SetTimer(hwnd, kTrackTimer, kFirstRepeatMs, nullptr);
  }
  velm::ModalLoop modal;
  SetCapture(hwnd);
  MSG msg;
  bool quit = false;
  int quit_code = 0;
  // Runs until the button comes up. Input that arrived before the loop began (the press may already
  // be followed by moves and the release) is taken from the queue first.
  for (;;) {
    if (!IsWindow(hwnd) || GetCapture() != hwnd || modal.EndRequested()) break;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!(GetKeyState(VK_LBUTTON) & 0x8000)) break;
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    if (msg.hwnd == hwnd && msg.message == WM_TIMER && msg.wParam == kTrackTimer) {
      POINT p;
      GetCursorPos(&p);
      Snapshot now;
      if (Snap(hwnd, &now) && PartAt(now, bar, WindowPoint(hwnd, p)) == part) SendScroll(hwnd, bar, PartCode(part), 0);
      SetTimer(hwnd, kTrackTimer, kRepeatMs, nullptr);
      continue;
    }
    if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)) {
      if (part != kThumb) continue;
      POINT p;
      GetCursorPos(&p);
      int at = bar == SB_VERT ? p.y : p.x;
      int thumb = std::clamp(start_thumb + at - start_at, l0.arrow, l0.arrow + l0.movable);
      int pos = l0.movable > 0 ? b0.min + static_cast<int>(static_cast<long long>(thumb - l0.arrow) * l0.pos_span /
                                                            l0.movable)
                               : b0.min;
      if (pos != track_pos) {
        track_pos = pos;
        WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) { b.track_pos = pos; });
        SendScroll(hwnd, bar, SB_THUMBTRACK, pos);
        Redraw(hwnd);
      }
      continue;
    }
    if (msg.hwnd == hwnd &&
        (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP || msg.message == WM_CAPTURECHANGED))
      break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) {
    KillTimer(hwnd, kTrackTimer);
    if (part == kThumb) {
      WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) { b.tracking = false; });
      SendScroll(hwnd, bar, SB_THUMBPOSITION, track_pos);
    }
    SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
    Redraw(hwnd);
  }
  if (quit) PostQuitMessage(quit_code);
}

}  // namespace win::display

using namespace win::display;

extern "C" {

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int pos = 0;
  bool needed = false;
  bool disabled_before = false;
  if (!WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) {
        if (info->fMask & SIF_RANGE) {
          b.min = info->nMin;
          b.max = info->nMax;
        }
        if (info->fMask & SIF_PAGE) b.page = info->nPage;
        if (info->fMask & SIF_POS) b.pos = info->nPos;
        Clamp(b);
        pos = b.pos;
        needed = Needed(b);
        disabled_before = b.disabled == ESB_DISABLE_BOTH;
      })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // As the system does for window bars: a range with nothing to scroll hides the bar, or only
    // disables it with SIF_DISABLENOSCROLL; a range that needs it shows it again.
    if (!needed && (info->fMask & SIF_DISABLENOSCROLL)) {
      WithBar(hwnd, bar, [](ScrollBarState& b, DWORD) { b.disabled = ESB_DISABLE_BOTH; });
      SetShown(hwnd, bar, true);
    } else {
      if (needed && disabled_before) WithBar(hwnd, bar, [](ScrollBarState& b, DWORD) { b.disabled = 0; });
      SetShown(hwnd, bar, needed);
    }
  }
  if (redraw) Redraw(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !(info->fMask & SIF_ALL)) return FALSE;
  ScrollBarState copy;
  if (!WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) { copy = b; })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = copy.min;
    info->nMax = copy.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = copy.page;
  if (info->fMask & SIF_POS) info->nPos = copy.pos;
  if ((info->fMask & SIF_TRACKPOS) && info->cbSize == sizeof(SCROLLINFO))
    info->nTrackPos = copy.tracking ? copy.track_pos : copy.pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = 0;
  if (!WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) {
        old = b.pos;
        b.pos = pos;
        Clamp(b);
      })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (redraw) Redraw(hwnd);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  int pos = 0;
  WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) { pos = b.pos; });
  return pos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  if (!Record(hwnd) || (bar != SB_HORZ && bar != SB_VERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SCROLLINFO si{sizeof(si), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min_pos, LPINT max_pos) {
  ScrollBarState copy;
  if (!WithBar(hwnd, bar, [&](ScrollBarState& b, DWORD) { copy = b; })) return FALSE;
  if (min_pos) *min_pos = copy.min;
  if (max_pos) *max_pos = copy.max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!SetShown(hwnd, bar, show != FALSE)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Redraw(hwnd);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = true;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
    ok = WithBar(hwnd, b, [&](ScrollBarState& s, DWORD) { s.disabled = arrows & ESB_DISABLE_BOTH; }) && ok;
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Redraw(hwnd);
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update_rgn,
                   LPRECT update_rect, UINT flags) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return RGN_ERROR;
  RECT src = client, cut = client;
  if (scroll) IntersectRect(&src, scroll, &client);
  if (clip) IntersectRect(&cut, clip, &client);
  gdi::Region moved_from = gdi::Region::Combine(gdi::Region(src), gdi::Region(cut), RGN_AND);
  gdi::Region dest(src);
  dest.Offset(dx, dy);
  dest = gdi::Region::Combine(dest, gdi::Region(cut), RGN_AND);
  gdi::Region uncovered = gdi::Region::Combine(moved_from, dest, RGN_DIFF);

  if ((dx || dy) && !dest.IsEmpty()) {
    CaretBeforePaint(hwnd);
    HDC dc = GetDC(hwnd);
    if (dc) {
      // A blit within one surface reads a copy of its source area, so overlapping source and
      // destination move correctly without copying the whole client first.
      RECT d = dest.Bounds();
      SaveDC(dc);
      IntersectClipRect(dc, d.left, d.top, d.right, d.bottom);
      BitBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, dc, d.left - dx, d.top - dy, SRCCOPY);
      RestoreDC(dc, -1);
      ReleaseDC(hwnd, dc);
    }
    CaretAfterPaint(hwnd);
  }
  if ((flags & SW_SCROLLCHILDREN) && (dx || dy)) {
    std::vector<HWND> kids;
    {
      std::lock_guard<std::mutex> lock(TableLock());
      if (auto rec = win::internal::FindWindowLocked(hwnd)) kids = rec->children;
    }
    for (HWND k : kids) {
      RECT kr;
      GetWindowRect(k, &kr);
      POINT tl{kr.left, kr.top};
      ScreenToClient(hwnd, &tl);
      RECT in_client{tl.x, tl.y, tl.x + (kr.right - kr.left), tl.y + (kr.bottom - kr.top)};
      RECT meet;
      if (scroll && !IntersectRect(&meet, &in_client, &src)) continue;
      SetWindowPos(k, nullptr, tl.x + dx, tl.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (update_rgn) {
    gdi::Lock lock;
    if (gdi::Region* r = gdi::FindRegion(update_rgn)) *r = uncovered;
  }
  if (update_rect) *update_rect = uncovered.Bounds();
  if ((flags & SW_INVALIDATE) && !uncovered.IsEmpty()) {
    BOOL erase = (flags & SW_ERASE) ? TRUE : FALSE;
    uncovered.ForEachRect([&](const RECT& r) { InvalidateRect(hwnd, &r, erase); });
  }
  return uncovered.Complexity();
}

}  // extern "C"
