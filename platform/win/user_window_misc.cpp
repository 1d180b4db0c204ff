// Cursors, carets, the clipboard, system metrics and settings, and message boxes on SDL.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/logging.h"
#include "base/utf_string_conversions.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/message_box_desktop.h"
#include "win/sdl_display.h"
#include "win/x11_clipboard.h"
#include "win/x11_window.h"

namespace win::display {
namespace {

// ---- Message boxes: a provider (tests) answers first; else, when there is a display to show it on,
// the desktop's dialog program (message_box_desktop.h), or SDL's box without it. ----
std::mutex g_message_box_mu;
velm::MessageBoxProvider* g_message_box_provider = nullptr;

velm::MessageBoxProvider* MessageBoxProviderNow() {
  std::lock_guard<std::mutex> lock(g_message_box_mu);
  return g_message_box_provider;
}

// How long a program without windows waits for the X display to answer before it takes it as gone.
constexpr auto kDisplayProbeLimit = std::chrono::seconds(3);

// Empty when windows can be made (the display runs, or can be reached), else why not. A display that
// could not start says why; before it starts (a program without windows) the environment tells,
// and an X display it names is tried. A driver that shows nothing makes windows all the same.
std::string WhyNoDisplay() {
  if (DisplayReady()) return std::string();
  if (std::string failure = DisplayFailure(); !failure.empty()) return failure;
  if (HeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return std::string();
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return std::string();
  if (!x11 || !*x11) return "There is no display to show windows on (DISPLAY is not set)";
  std::shared_ptr<XProbe> probe = ProbeXDisplay();
  const auto end = std::chrono::steady_clock::now() + kDisplayProbeLimit;
  while (!probe->answered && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (probe->opened) return std::string();
  return std::string("The X display \"") + x11 + "\" " + (probe->answered ? "cannot be opened" : "does not answer");
}

// Empty when boxes can be shown on the desktop, else why not.
std::string WhyNoBoxes() {
  const char* driver = DisplayReady() ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
  if (HeadlessDriver(driver)) return std::string("The video driver \"") + driver + "\" shows nothing on a desktop";
  return WhyNoDisplay();
}

bool MessageBoxDisplayExists() { return WhyNoBoxes().empty(); }


// ---- Cursors: one handle per system cursor id, and one per module cursor resource (decoded from
// its .cur file); SDL cursors are made on the display thread when first shown. ----
struct Cursor {
  int id;
  SDL_SystemCursor sdl;
  SDL_Cursor* made = nullptr;
  std::vector<uint32_t> argb;  // module cursors: straight alpha, rows top first
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
};

struct CursorTable {
  std::mutex mu;
  std::map<int, Cursor*> by_id;
  std::map<std::pair<HINSTANCE, int>, Cursor*> by_resource;
  HCURSOR current = nullptr;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The first image of a .cur file: a DIB of 1, 4, 8, 24 or 32 bits with its AND mask. PNG images and
// anything malformed fail.
bool DecodeCur(const uint8_t* d, size_t n, Cursor* c) {
  if (n < 22 || U16(d) != 0 || U16(d + 2) != 2 || U16(d + 4) == 0) return false;
  const uint8_t* e = d + 6;
  c->hot_x = U16(e + 4);
  c->hot_y = U16(e + 6);
  uint32_t size = U32(e + 8), off = U32(e + 12);
  if (off >= n || size > n - off || size < 40) return false;
  const uint8_t* b = d + off;
  uint32_t hsize = U32(b);
  int32_t w = static_cast<int32_t>(U32(b + 4)), h2 = static_cast<int32_t>(U32(b + 8));
  int bpp = U16(b + 14);
  if (hsize < 40 || hsize > size || w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || (h2 & 1) || U32(b + 16) != 0)
    return false;
  int h = h2 / 2;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  uint32_t colors = bpp <= 8 ? (U32(b + 32) ? U32(b + 32) : (1u << bpp)) : 0;
  if (colors > 256) return false;
  size_t xor_stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t and_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  size_t need = hsize + colors * 4 + xor_stride * h + and_stride * h;
  if (need > size) return false;
  const uint8_t* pal = b + hsize;
  const uint8_t* xr = pal + colors * 4;
  const uint8_t* an = xr + xor_stride * h;
  c->width = w;
  c->height = h;
  c->argb.assign(static_cast<size_t>(w) * h, 0);
  bool any_alpha = false;
  if (bpp == 32)
    for (int y = 0; y < h && !any_alpha; ++y)
      for (int x = 0; x < w; ++x)
        if (xr[y * xor_stride + x * 4 + 3]) any_alpha = true;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = xr + (h - 1 - y) * xor_stride;  // bottom-up
    const uint8_t* mrow = an + (h - 1 - y) * and_stride;
    for (int x = 0; x < w; ++x) {
      uint32_t bgr;
      uint32_t a = 255;
      if (bpp == 32) {
        bgr = U32(row + x * 4) & 0xFFFFFF;
        if (any_alpha) a = row[x * 4 + 3];
      } else if (bpp == 24) {
        bgr = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      } else {
        int bit = x * bpp;
        int idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        if (static_cast<uint32_t>(idx) >= colors) return false;
        bgr = U32(pal + idx * 4) & 0xFFFFFF;
      }
      bool masked = (mrow[x / 8] >> (7 - x % 8)) & 1;
      if (!any_alpha && masked) a = 0;  // transparent (screen-inverting pixels are shown clear too)
      c->argb[static_cast<size_t>(y) * w + x] = (a << 24) | bgr;
    }
  }
  return true;
}

SDL_Cursor* MakeSdlCursor(Cursor& c) {
  if (c.argb.empty()) return SDL_CreateSystemCursor(c.sdl);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(c.argb.data(), c.width, c.height, 32, c.width * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_Cursor* cur = SDL_CreateColorCursor(s, c.hot_x, c.hot_y);
  SDL_FreeSurface(s);
  return cur;
}
CursorTable& C() {
  static auto* c = new CursorTable;
  return *c;
}

bool SystemCursor(int id, SDL_SystemCursor* out) {
  switch (id) {
    case 32512: *out = SDL_SYSTEM_CURSOR_ARROW; return true;
    case 32513: *out = SDL_SYSTEM_CURSOR_IBEAM; return true;
    case 32514: *out = SDL_SYSTEM_CURSOR_WAIT; return true;
    case 32515: *out = SDL_SYSTEM_CURSOR_CROSSHAIR; return true;
    case 32516: *out = SDL_SYSTEM_CURSOR_ARROW; return true;
    case 32642: *out = SDL_SYSTEM_CURSOR_SIZENWSE; return true;
    case 32643: *out = SDL_SYSTEM_CURSOR_SIZENESW; return true;
    case 32644: *out = SDL_SYSTEM_CURSOR_SIZEWE; return true;
    case 32645: *out = SDL_SYSTEM_CURSOR_SIZENS; return true;
    case 32646: *out = SDL_SYSTEM_CURSOR_SIZEALL; return true;
    case 32648: *out = SDL_SYSTEM_CURSOR_NO; return true;
    case 32649: *out = SDL_SYSTEM_CURSOR_HAND; return true;
    case 32650: *out = SDL_SYSTEM_CURSOR_WAITARROW; return true;
    default: return false;
  }
}

// ---- Caret: one per thread, as on Windows, drawn by inverting its rectangle and blinking. ----
struct Caret {
  HWND hwnd = nullptr;
  int width = 0, height = 0;
  POINT pos{0, 0};
  int hide_count = 1;  // a new caret is hidden
  bool drawn = false;  // inverted on the window now
  bool blink_on = true;
  UINT_PTR timer = 0;
};
thread_local Caret t_caret;

void InvertCaret() {
  Caret& c = t_caret;
  if (!IsWindow(c.hwnd)) return;
  HDC dc = GetDC(c.hwnd);
  if (!dc) return;
  RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
  InvertRect(dc, &r);
  ReleaseDC(c.hwnd, dc);
  c.drawn = !c.drawn;
}

void Undraw() {
  if (t_caret.drawn) InvertCaret();
}

void Redraw() {
  Caret& c = t_caret;
  if (c.hwnd && c.hide_count == 0 && c.blink_on && !c.drawn && IsWindowVisible(c.hwnd)) InvertCaret();
}

void CALLBACK Blink(HWND, UINT, UINT_PTR id, DWORD) {
  Caret& c = t_caret;
  if (id != c.timer || !c.hwnd) return;
  c.blink_on = !c.blink_on;
  if (c.blink_on)
    Redraw();
  else
    Undraw();
}

void StopBlink() {
  if (t_caret.timer) KillTimer(nullptr, t_caret.timer);
  t_caret.timer = 0;
}

// ---- Clipboard: formats kept in the process; text also on the desktop's clipboard when the
// windows are on X (x11_clipboard.cpp owns the selection and serves it from its own thread). ----
struct Clipboard {
  std::mutex mu;
  bool open = false;
  DWORD open_thread = 0;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;  // every format, text included
  std::map<std::u16string, UINT> registered;
  UINT next_format = 0xC000;
  // This open: emptied, text set, desktop text fetched.
  bool emptied = false;
  bool text_set = false;
  bool fetched = false;
  // The desktop ownership our data went out with (0: none); when another program takes it, our
  // data is gone from the clipboard, as on a desktop where every program shares one.
  uint64_t desktop_generation = 0;
};
Clipboard& CB() {
  static auto* c = new Clipboard;
  return *c;
}

bool MayUseClipboard() {
  std::lock_guard<std::mutex> lock(CB().mu);
  return CB().open && CB().open_thread == GetCurrentThreadId();
}

HANDLE GlobalFromBytes(const void* p, size_t n) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!g) return nullptr;
  void* dst = GlobalLock(g);
  std::memcpy(dst, p, n);
  GlobalUnlock(g);
  return g;
}

// Under CB().mu: the text formats from UTF-8, replacing what was there.
void StoreText(const std::string& utf8) {
  for (UINT f : {CF_UNICODETEXT, CF_TEXT}) {
    auto it = CB().data.find(f);
    if (it != CB().data.end()) {
      GlobalFree(it->second);
      CB().data.erase(it);
    }
  }
  std::u16string w16 = base::UTF8ToUTF16(utf8);
  if (HANDLE w = GlobalFromBytes(w16.c_str(), (w16.size() + 1) * 2)) CB().data[CF_UNICODETEXT] = w;
  if (HANDLE a = GlobalFromBytes(utf8.c_str(), utf8.size() + 1)) CB().data[CF_TEXT] = a;
}

// Whether the clipboard's text is another program's, to be read from the desktop. Not while this
// thread waits for such a read already: a message handled meanwhile gets what the process has.
bool DesktopTextElsewhere() {
  return !win::x11clip::ReadingHere() && win::x11clip::Active() && !win::x11clip::Owned();
}
}  // namespace

void CaretBeforePaint(HWND hwnd) {
  if (t_caret.hwnd == hwnd) Undraw();
}

void CaretAfterPaint(HWND hwnd) {
  if (t_caret.hwnd == hwnd) Redraw();
}

void ApplyClassCursor(HWND hwnd) {
  auto rec = Record(hwnd);
  if (rec && rec->cls && rec->cls->cursor) SetCursor(rec->cls->cursor);
}

}  // namespace win::display

using namespace win::display;

extern "C" {

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance && name && IS_INTRESOURCE(name)) {
    // A module's cursor: its .cur file, embedded as a cursor resource.
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    {
      std::lock_guard<std::mutex> lock(C().mu);
      auto it = C().by_resource.find({instance, id});
      if (it != C().by_resource.end()) return reinterpret_cast<HCURSOR>(it->second);
    }
    HMODULE m = reinterpret_cast<HMODULE>(instance);
    HRSRC r = FindResourceW(m, name, RT_CURSOR);
    if (!r) r = FindResourceW(m, name, RT_GROUP_CURSOR);
    const void* data = r ? LockResource(LoadResource(m, r)) : nullptr;
    auto cur = std::make_unique<Cursor>();
    cur->id = -id;
    cur->sdl = SDL_SYSTEM_CURSOR_ARROW;
    if (!data || !DecodeCur(static_cast<const uint8_t*>(data), SizeofResource(m, r), cur.get())) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(C().mu);
    Cursor*& slot = C().by_resource[{instance, id}];
    if (!slot) slot = cur.release();
    return reinterpret_cast<HCURSOR>(slot);
  }
  if (instance || !name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  SDL_SystemCursor sc;
  if (!SystemCursor(id, &sc)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(C().mu);
  Cursor*& c = C().by_id[id];
  if (!c) {
    c = new Cursor();
    c->id = id;
    c->sdl = sc;
  }
  return reinterpret_cast<HCURSOR>(c);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  Cursor* c = nullptr;
  HCURSOR old;
  {
    std::lock_guard<std::mutex> lock(C().mu);
    for (auto& [id, cur] : C().by_id)
      if (reinterpret_cast<HCURSOR>(cur) == cursor) c = cur;
    for (auto& [key, cur] : C().by_resource)
      if (reinterpret_cast<HCURSOR>(cur) == cursor) c = cur;
    if (cursor && !c) return C().current;  // not a cursor of ours
    old = C().current;
    C().current = cursor;
    if (c && !c->made && OnDisplayThread()) c->made = MakeSdlCursor(*c);
  }
  if (OnDisplayThread()) {
    if (c && c->made) {
      SDL_SetCursor(c->made);
      SDL_ShowCursor(SDL_ENABLE);
    } else if (!cursor) {
      SDL_ShowCursor(SDL_DISABLE);
    }
  }
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(C().mu);
  return C().current;
}

BOOL DestroyCursor(HCURSOR cursor) {
  (void)cursor;  // system cursors are shared and never destroyed
  return TRUE;
}

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  (void)bitmap;
  if (!Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyCaret();
  t_caret.hwnd = hwnd;
  t_caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  t_caret.height = height > 0 ? height : 16;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!t_caret.hwnd) return FALSE;
  Undraw();
  StopBlink();
  t_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  if (c.hide_count > 0 && --c.hide_count == 0) {
    c.blink_on = true;
    Redraw();
    if (!c.timer) c.timer = SetTimer(nullptr, 0, GetCaretBlinkTime(), Blink);
  }
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = t_caret;
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  if (c.hide_count++ == 0) {
    Undraw();
    StopBlink();
  }
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = t_caret;
  if (!c.hwnd) return FALSE;
  Undraw();
  c.pos = POINT{x, y};
  c.blink_on = true;
  Redraw();
  if (OnDisplayThread()) {
    // The input method places its window by the caret.
    POINT o = ClientOrigin(c.hwnd);
    POINT top = ClientOrigin(TopLevelOf(c.hwnd));
    SDL_Rect r{o.x - top.x + x, o.y - top.y + y, c.width, c.height};
    SDL_SetTextInputRect(&r);
  }
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  if (!point || !t_caret.hwnd) return FALSE;
  *point = t_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

BOOL OpenClipboard(HWND owner) {
  // Another program took the desktop clipboard since our data went out: ours is gone.
  const uint64_t lost = win::x11clip::Active() ? win::x11clip::LostGeneration() : 0;
  std::map<UINT, HANDLE> gone;
  {
    std::lock_guard<std::mutex> lock(CB().mu);
    if (CB().open && CB().open_thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (!CB().open && CB().desktop_generation && lost == CB().desktop_generation) {
      gone.swap(CB().data);
      CB().desktop_generation = 0;
    }
    if (!CB().open) CB().emptied = CB().text_set = CB().fetched = false;
    CB().open = true;
    CB().open_thread = GetCurrentThreadId();
    CB().owner = owner;
  }
  for (auto& [f, h] : gone) GlobalFree(h);
  return TRUE;
}

BOOL CloseClipboard() {
  bool give_up = false;
  {
    std::lock_guard<std::mutex> lock(CB().mu);
    if (!CB().open || CB().open_thread != GetCurrentThreadId()) return FALSE;
    CB().open = false;
    give_up = CB().emptied && !CB().text_set && CB().desktop_generation;
    if (give_up) CB().desktop_generation = 0;
  }
  // Emptied and left without text: the desktop's clipboard is empty too.
  if (give_up) win::x11clip::Disown();
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!MayUseClipboard()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::map<UINT, HANDLE> old;
  {
    std::lock_guard<std::mutex> lock(CB().mu);
    old.swap(CB().data);
    CB().emptied = true;
    CB().text_set = false;
    CB().fetched = false;
  }
  for (auto& [f, h] : old) GlobalFree(h);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!MayUseClipboard() || !data) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (format == CF_UNICODETEXT || format == CF_TEXT) {
    size_t size = GlobalSize(data);
    const void* p = GlobalLock(data);
    std::string utf8;
    if (format == CF_UNICODETEXT) {
      const auto* w = static_cast<const char16_t*>(p);
      size_t n = 0;
      while (n < size / 2 && w[n]) ++n;
      utf8 = base::UTF16ToUTF8(std::u16string_view(w, n));
    } else {
      const auto* a = static_cast<const char*>(p);
      utf8.assign(a, strnlen(a, size));
    }
    GlobalUnlock(data);
    // Out to the desktop first (its own copy, its line ends); the service answers from its thread.
    uint64_t generation = 0;
    if (win::x11clip::Active())
      generation = win::x11clip::Own(std::make_shared<const std::string>(win::x11clip::ToDesktopLineEnds(utf8)));
    std::lock_guard<std::mutex> lock(CB().mu);
    StoreText(utf8);
    CB().text_set = true;
    CB().fetched = false;
    if (generation) CB().desktop_generation = generation;
    GlobalFree(data);  // the clipboard owns what it was given
    auto it = CB().data.find(format);
    return it == CB().data.end() ? nullptr : it->second;
  }
  std::lock_guard<std::mutex> lock(CB().mu);
  auto it = CB().data.find(format);
  if (it != CB().data.end()) GlobalFree(it->second);
  CB().data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!MayUseClipboard()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if ((format == CF_UNICODETEXT || format == CF_TEXT) && DesktopTextElsewhere()) {
    bool fetched;
    {
      std::lock_guard<std::mutex> lock(CB().mu);
      fetched = CB().fetched;
    }
    if (!fetched) {
      // Another program's text, asked for once per opening.
      std::optional<std::string> text = win::x11clip::ReadText();
      std::lock_guard<std::mutex> lock(CB().mu);
      CB().fetched = true;
      if (text) {
        StoreText(win::x11clip::FromDesktopLineEnds(*text));
      } else {
        for (UINT f : {CF_UNICODETEXT, CF_TEXT}) {
          auto it = CB().data.find(f);
          if (it != CB().data.end()) {
            GlobalFree(it->second);
            CB().data.erase(it);
          }
        }
      }
    }
  }
  std::lock_guard<std::mutex> lock(CB().mu);
  auto it = CB().data.find(format);
  return it == CB().data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if ((format == CF_UNICODETEXT || format == CF_TEXT) && DesktopTextElsewhere()) {
    {
      std::lock_guard<std::mutex> lock(CB().mu);
      if (CB().fetched && CB().open && CB().open_thread == GetCurrentThreadId()) return CB().data.count(format) ? TRUE : FALSE;
    }
    return win::x11clip::OtherOffersText() ? TRUE : FALSE;
  }
  std::lock_guard<std::mutex> lock(CB().mu);
  return CB().data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key(name);
  for (auto& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  std::lock_guard<std::mutex> lock(CB().mu);
  auto it = CB().registered.find(key);
  if (it != CB().registered.end()) return it->second;
  if (CB().next_format > 0xFFFF) return 0;
  return CB().registered[key] = CB().next_format++;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name) return 0;
  std::u16string w = base::UTF8ToUTF16(name);
  return RegisterClipboardFormatW(w.c_str());
}

namespace {

// The rectangle around every monitor (the primary screen alone before the display runs).
RECT VirtualScreen() {
  const SIZE s = gdi::ScreenSize();
  RECT all{0, 0, s.cx, s.cy};
  if (!DisplayReady()) return all;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) != 0 || b.w <= 0 || b.h <= 0) continue;
    all.left = std::min<LONG>(all.left, b.x);
    all.top = std::min<LONG>(all.top, b.y);
    all.right = std::max<LONG>(all.right, b.x + b.w);
    all.bottom = std::max<LONG>(all.bottom, b.y + b.h);
  }
  return all;
}

}  // namespace

int GetSystemMetrics(int index) {
  SIZE screen = gdi::ScreenSize();
  switch (index) {
    case SM_XVIRTUALSCREEN: return VirtualScreen().left;
    case SM_YVIRTUALSCREEN: return VirtualScreen().top;
    case SM_CXVIRTUALSCREEN: {
      const RECT v = VirtualScreen();
      return v.right - v.left;
    }
    case SM_CYVIRTUALSCREEN: {
      const RECT v = VirtualScreen();
      return v.bottom - v.top;
    }
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return screen.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return win::internal::kScrollBarSize;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 22;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID pv, UINT win_ini) {
  (void)param;
  (void)win_ini;
  switch (action) {
    case SPI_GETWORKAREA: {
      if (!pv) return FALSE;
      SIZE s = gdi::ScreenSize();
      RECT r{0, 0, s.cx, s.cy};
      SDL_Rect u;
      if (DisplayReady() && SDL_GetDisplayUsableBounds(0, &u) == 0 && u.w > 0 && u.h > 0)
        r = RECT{u.x, u.y, u.x + u.w, u.y + u.h};
      *static_cast<RECT*>(pv) = r;
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pv) return FALSE;
      VelmGetIconTitleLogFont(static_cast<LOGFONTW*>(pv));
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETWHEELSCROLLCHARS:
      if (!pv) return FALSE;
      *static_cast<UINT*>(pv) = 3;
      return TRUE;
    case SPI_GETFONTSMOOTHING:
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETCLIENTAREAANIMATION:
      if (!pv) return FALSE;
      *static_cast<BOOL*>(pv) = TRUE;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT param, PVOID pv, UINT win_ini) {
  return SystemParametersInfoW(action, param, pv, win_ini);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  velm::MessageBoxRequest request;
  request.owner = owner;
  request.text = text ? text : u"";
  request.caption = caption ? caption : u"Error";
  request.type = type;
  std::string t = base::UTF16ToUTF8(request.text);
  std::string c = base::UTF16ToUTF8(request.caption);
  struct B {
    int id;
    const char* label;
  };
  std::vector<B> buttons;
  switch (type & 0xF) {
    case MB_OK: buttons = {{IDOK, "OK"}}; break;
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
    default: SetLastError(ERROR_INVALID_MSGBOX_STYLE); return 0;
  }
  if (velm::MessageBoxProvider* provider = MessageBoxProviderNow()) return provider->Show(request);
  if (const std::string why = WhyNoBoxes(); !why.empty()) {
    // Nobody can read the box: its text goes where someone may, with the reason.
    LOG(WARNING) << "MessageBox (no display) \"" << c << "\": " << t;
    std::fprintf(stderr, "%s: %s\n(no message box could be shown: %s)\n", c.c_str(), t.c_str(), why.c_str());
    std::fflush(stderr);
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // The desktop's dialog program shows the style's icon; SDL's box is the fallback.
  int answer = 0;
  if (velm::ShowZenityMessageBox(request.text, request.caption, type, owner, &answer)) return answer;
  // SDL's box drops tab characters: they show as spaces.
  std::string shown;
  for (char ch : t) {
    if (ch == '\t') shown += "    ";
    else shown.push_back(ch);
  }
  t = shown;
  std::vector<SDL_MessageBoxButtonData> data;
  int def = (type & MB_DEFBUTTON2) ? 1 : 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 f = 0;
    if (static_cast<int>(i) == def) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons[i].id == IDCANCEL || (buttons.size() == 1)) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(SDL_MessageBoxButtonData{f, buttons[i].id, buttons[i].label});
  }
  Uint32 flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                 : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
  // A box without an owner (or in a program that has no window yet) stands on its own; SDL shows
  // it without its video being started.
  SDL_Window* parent = nullptr;
  if (DisplayReady())
    if (auto rec = Record(TopLevelOf(owner)))
      if (Window* w = NativeOf(*rec)) parent = w->sdl;
  SDL_MessageBoxData box{flags, parent, c.c_str(), t.c_str(), static_cast<int>(data.size()), data.data(), nullptr};
  int chosen = 0;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    LOG(WARNING) << "MessageBox failed (" << SDL_GetError() << ") \"" << c << "\": " << t;
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return chosen > 0 ? chosen : IDCANCEL;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = text ? base::UTF8ToUTF16(text) : u"";
  std::u16string c = caption ? base::UTF8ToUTF16(caption) : u"";
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

BOOL MessageBeep(UINT type) {
  (void)type;
  return TRUE;
}

}  // extern "C"

namespace velm {

bool ShowMessageBoxDetached(const std::u16string& text, const std::u16string& caption, UINT type) {
  // One button: nobody is there to read another answer.
  type &= ~static_cast<UINT>(0xF);
  if (MessageBoxProvider* provider = MessageBoxProviderNow()) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption.empty() ? u"Error" : caption;
    request.type = type;
    provider->Show(request);
    return true;
  }
  if (!MessageBoxDisplayExists()) return false;
  return StartZenityMessageBox(text, caption.empty() ? std::u16string(u"Error") : caption, type);
}

std::u16string DesktopProblem() { return base::UTF8ToUTF16(win::display::WhyNoDisplay()); }

void SetMessageBoxProvider(MessageBoxProvider* provider) {
  std::lock_guard<std::mutex> lock(win::display::g_message_box_mu);
  win::display::g_message_box_provider = provider;
}

}  // namespace velm
