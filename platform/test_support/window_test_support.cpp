// Test support: SDL events pushed into the display thread's event queue, the queue run until idle,
// and a window's pixels read back.
#include "test_support/window_test_support.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "win/sdl_display.h"
#include "win/x11_input_record.h"
#include "win/x11_window.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace velm::testing {
namespace {

using win::display::NativeOf;
using win::display::Record;

// Gives 0 when the window has no record or no native part; SDL numbers windows from 1, so an event
// carrying 0 belongs to no window.
Uint32 SdlId(HWND top) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  return w ? w->sdl_id : 0;
}

// SDL copies the event into its queue, so callers may pass a local. Nothing is handled until the
// queue is pumped.
void Push(SDL_Event& e) { SDL_PushEvent(&e); }

void Button(HWND top, int x, int y, int button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SdlId(top);
  e.button.button = static_cast<Uint8>(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Fixed at 1, so two quick clicks still reach the queue as two single clicks, not as SDL's count
  // of 2.
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

// Maps a virtual key to both SDL codes: the table covers named keys, the ranges below cover
// letters, digits and F1 to F12. The scancode is written on every path, so the caller never reads
// a stale one.
SDL_Keycode KeycodeOf(int vk, SDL_Scancode* sc) {
  struct M {
    int vk;
    SDL_Keycode key;
    SDL_Scancode sc;
  };
  static const M kMap[] = {
      {VK_RETURN, SDLK_RETURN, SDL_SCANCODE_RETURN},    {VK_BACK, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
      {VK_TAB, SDLK_TAB, SDL_SCANCODE_TAB},             {VK_ESCAPE, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
      {VK_SPACE, SDLK_SPACE, SDL_SCANCODE_SPACE},       {VK_SHIFT, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
      {VK_CONTROL, SDLK_LCTRL, SDL_SCANCODE_LCTRL},     {VK_MENU, SDLK_LALT, SDL_SCANCODE_LALT},
      {VK_LEFT, SDLK_LEFT, SDL_SCANCODE_LEFT},          {VK_RIGHT, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
      {VK_UP, SDLK_UP, SDL_SCANCODE_UP},                {VK_DOWN, SDLK_DOWN, SDL_SCANCODE_DOWN},
      {VK_HOME, SDLK_HOME, SDL_SCANCODE_HOME},          {VK_END, SDLK_END, SDL_SCANCODE_END},
      {VK_PRIOR, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},     {VK_NEXT, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
      {VK_INSERT, SDLK_INSERT, SDL_SCANCODE_INSERT},    {VK_DELETE, SDLK_DELETE, SDL_SCANCODE_DELETE},
  };
  for (const M& m : kMap)
    if (m.vk == vk) {
      *sc = m.sc;
      return m.key;
    }
  if (vk >= 'A' && vk <= 'Z') {
    *sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A'));
    // Virtual keys for letters are upper-case ASCII, while SDL keycodes are lower-case: 'C' gives
    // 'c' and SDL_SCANCODE_A + 2.
    return 'a' + (vk - 'A');
  }
  if (vk >= '1' && vk <= '9') {
    *sc = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1'));
    return vk;
  }
  // SDL places the 0 scancode after 9, as on the keyboard row, so 0 can't join the range above.
  if (vk == '0') {
    *sc = SDL_SCANCODE_0;
    return '0';
  }
  if (vk >= VK_F1 && vk <= VK_F12) {
    *sc = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - VK_F1));
    return SDLK_F1 + (vk - VK_F1);
  }
  *sc = SDL_SCANCODE_UNKNOWN;
  // The event is still pushed for an unmapped key, with both codes unknown.
  return SDLK_UNKNOWN;
}

// The modifier field stays zero: holding VK_CONTROL down and then pressing 'C' sends two key
// events, and the second doesn't itself say that Ctrl is held.
void KeyEvent(HWND top, int vk, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SdlId(top);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = KeycodeOf(vk, &e.key.keysym.scancode);
  Push(e);
}

}  // namespace

void MouseMove(HWND top, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SdlId(top);
  e.motion.x = x;
  e.motion.y = y;
  Push(e);
}

void MouseDown(HWND top, int x, int y, int button) { Button(top, x, y, button, true); }
void MouseUp(HWND top, int x, int y, int button) { Button(top, x, y, button, false); }
void Click(HWND top, int x, int y, int button) {
  MouseDown(top, x, y, button);
  MouseUp(top, x, y, button);
}

void Wheel(HWND top, float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SdlId(top);
  // The cast drops the fraction, and preciseY keeps it: 0.5 notches gives y 0 and preciseY 0.5,
  // -1.5 gives -1 and -1.5.
  e.wheel.y = static_cast<Sint32>(notches);
  e.wheel.preciseY = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(e);
}

void MouseLeave(HWND top) { DesktopWindowEvent(top, SDL_WINDOWEVENT_LEAVE); }

DesktopKind DesktopKindOf(HWND top) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->sdl) return DesktopKind::kNone;
  const Uint32 flags = SDL_GetWindowFlags(w->sdl);
  if (flags & SDL_WINDOW_TOOLTIP) return DesktopKind::kTooltip;
  if (flags & SDL_WINDOW_POPUP_MENU) return DesktopKind::kPopupMenu;
  return DesktopKind::kNormal;
}

// Only queues the notice and leaves the real window unchanged. What data1 and data2 mean depends
// on the event; for SDL_WINDOWEVENT_RESIZED they are the new width and height.
void DesktopWindowEvent(HWND top, int event, int data1, int data2) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlId(top);
  e.window.event = static_cast<Uint8>(event);
  e.window.data1 = data1;
  e.window.data2 = data2;
  Push(e);
}

void KeyDown(HWND top, int vk) { KeyEvent(top, vk, true); }
void KeyUp(HWND top, int vk) { KeyEvent(top, vk, false); }

void TypeText(HWND top, const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SdlId(top);
  // SDL's text field holds 32 bytes, so at most 31 are copied and the zeroed event supplies the
  // terminator. Longer text has to be split over several calls, at character boundaries.
  std::strncpy(e.text.text, utf8.c_str(), sizeof(e.text.text) - 1);
  Push(e);
}

DesktopDrag DesktopHitTest(HWND top, int x, int y) {
  // SDL_HitTestResult numbers the same cases in the same order.
  return static_cast<DesktopDrag>(win::display::HitTestAt(top, x, y));
}

// Messages that handlers post while it runs are dispatched too. On WM_QUIT it returns false at
// once: that message is already removed, and the ones behind it stay queued.
bool PumpUntilIdle() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Reads the surface the window draws on, not what was presented. Pixels come row by row as
// 0xRRGGBB, so at width 100 the point (3, 2) is element 203. Without a native window the size is 0
// by 0 and the result empty.
std::vector<uint32_t> ReadPixels(HWND top, int* width, int* height) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  *width = *height = 0;
  if (!w) return {};
  // Held until return, so it covers the size and the pixel reads alike.
  gdi::Lock lock;
  auto& s = *w->surface;
  *width = s.Width();
  *height = s.Height();
  std::vector<uint32_t> out(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) out[static_cast<size_t>(y) * *width + x] = s.Pixel(x, y) & 0xFFFFFF;
  return out;
}

bool DisplayStarted() { return win::display::DisplayReady(); }

int DisplaySocket(HWND top) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version to learn the struct's layout, so it must be set before
  // the call.
  SDL_VERSION(&info.version);
  if (!w || !w->sdl || !SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  // The descriptor still belongs to the Xlib connection; closing it would be no ordinary cleanup
  // but would cut the display off.
  return ConnectionNumber(info.info.x11.display);
}

void LoseInputRecords(bool (*lose)(int x_type, int detail)) { win::display::SetRecordLoss(lose); }

std::vector<uint32_t> ReadPresentedPixels(HWND top, int* width, int* height) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  *width = *height = 0;
  if (!w || !w->sdl) return {};
  // With an X11 frame, the frame holds the presented pixels; otherwise SDL's screen surface is
  // read and converted to the same 0xRRGGBB form.
  if (win::display::X11Frame* f = w->frame.get()) {
    *width = f->width();
    *height = f->height();
    std::vector<uint32_t> out(static_cast<size_t>(f->width()) * f->height());
    for (int y = 0; y < f->height(); ++y)
      for (int x = 0; x < f->width(); ++x) out[static_cast<size_t>(y) * f->width() + x] = f->RgbAt(x, y);
    return out;
  }
  SDL_Surface* s = win::display::ScreenSurface(w->sdl);
  if (!s) return {};
  *width = s->w;
  *height = s->h;
  std::vector<uint32_t> out(static_cast<size_t>(s->w) * s->h);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    // The pitch is the row length in bytes and may include padding, so rows can't be found from
    // the width alone.
    const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint32 v = 0;
      // Copies just one pixel's bytes, whatever its size or alignment; v starts at zero so that
      // unused bytes don't disturb the decoding.
      std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(v, s->format, &r, &g, &b);
      out[static_cast<size_t>(y) * s->w + x] = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return out;
}

// Writes to the frame or the screen surface and not to w->surface, which ReadPixels reads. False
// means there was nothing to fill or SDL's fill failed.
bool FillPresentedPixels(HWND top, uint32_t rgb) {
  auto rec = Record(top);
  auto* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->sdl) return false;
  if (win::display::X11Frame* f = w->frame.get()) {
    const std::vector<uint32_t> row(static_cast<size_t>(f->width()), rgb & 0xFFFFFF);
    for (int y = 0; y < f->height(); ++y) f->WriteRow(y, 0, row.data(), f->width());
    return true;
  }
  SDL_Surface* s = win::display::ScreenSurface(w->sdl);
  if (!s) return false;
  return SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) == 0;
}

bool SavePng(HWND top, const std::string& path) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = ReadPresentedPixels(top, &w, &h);
  // Falls back to the drawing surface when no presented pixels can be read.
  if (px.empty()) px = ReadPixels(top, &w, &h);
  if (px.empty()) return false;
  // The readers leave the top byte zero, which as alpha would make the whole picture transparent.
  for (auto& p : px) p |= 0xFF000000u;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A.
  img.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&img, path.c_str(), 0, px.data(), w * 4, nullptr) != 0;
}

}  // namespace velm::testing
