// Input: SDL events become Win32 messages with Win32 packing. Mouse messages go to the capture
// window or the window under the cursor (after WM_NCHITTEST and WM_SETCURSOR), with MK_* flags and
// client coordinates; double clicks for CS_DBLCLKS classes; the wheel in screen coordinates, 120 per
// notch, to the focus window; keys as virtual keys to the focus window (WM_SYSKEY* with Alt);
// text as WM_CHAR per UTF-16 unit. Also window events from the desktop (moves, sizes, focus, close).
#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/clock.h"
#include "base/utf_string_conversions.h"
#include "win/imm.h"
#include "win/input_order.h"
#include "win/sdl_display.h"

namespace win::display {
namespace {

std::atomic<uint8_t> g_keys[256];   // bit 0x80 down, 0x01 toggled
std::atomic<uint8_t> g_async[256];  // pressed since the last GetAsyncKeyState
std::atomic<LONG> g_cursor_x{0}, g_cursor_y{0};

// Mouse state of the display thread.
struct Mouse {
  HWND capture = nullptr;
  HWND last_down_hwnd = nullptr;
  UINT last_down_button = 0;
  int64_t last_down_ms = 0;
  POINT last_down_pt{0, 0};
  // TrackMouseEvent
  HWND track = nullptr;
  DWORD track_flags = 0;
  DWORD hover_ms = 400;
  int64_t hover_due_us = 0;
  RECT hover_rect{0, 0, 0, 0};  // screen
  HWND under = nullptr;         // window the cursor was last over
};
Mouse& M() {
  static thread_local Mouse m;
  return m;
}

// The key state an input message brings to its thread when it is taken from the queue.
std::shared_ptr<const win::internal::KeyStateSnapshot> KeySnapshot() {
  auto keys = std::make_shared<win::internal::KeyStateSnapshot>();
  for (size_t i = 0; i < keys->size(); ++i) (*keys)[i] = g_keys[i];
  return keys;
}

BOOL PostInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return win::internal::PostInputMessage(hwnd, msg, wp, lp, KeySnapshot());
}

WPARAM KeyFlags() {
  WPARAM f = 0;
  if (g_keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (g_keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (g_keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (g_keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

bool ClassHasDblClks(HWND hwnd) {
  auto rec = Record(hwnd);
  return rec && rec->cls && (rec->cls->style & CS_DBLCLKS);
}

int ButtonVk(UINT b) { return b == SDL_BUTTON_LEFT ? VK_LBUTTON : b == SDL_BUTTON_RIGHT ? VK_RBUTTON : VK_MBUTTON; }

UINT ButtonMsg(UINT b, int kind /*0 down 1 up 2 dbl*/) {
  UINT base = b == SDL_BUTTON_LEFT ? WM_LBUTTONDOWN : b == SDL_BUTTON_RIGHT ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  return base + kind;
}

LPARAM Pack(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

void StartHover(Mouse& m) {
  if (!(m.track_flags & TME_HOVER)) return;
  POINT c{g_cursor_x, g_cursor_y};
  int w = 4, h = 4;  // SPI_GETMOUSEHOVERWIDTH / HEIGHT
  m.hover_rect = RECT{c.x - w / 2, c.y - h / 2, c.x + w / 2 + 1, c.y + h / 2 + 1};
  m.hover_due_us = base::MonotonicMicros() + static_cast<int64_t>(m.hover_ms) * 1000;
}

void EndTracking(Mouse& m, bool post_leave) {
  if (!m.track) return;
  HWND t = m.track;
  DWORD flags = m.track_flags;
  m.track = nullptr;
  m.track_flags = 0;
  m.hover_due_us = 0;
  if (post_leave && (flags & TME_LEAVE) && IsWindow(t)) PostMessageW(t, WM_MOUSELEAVE, 0, 0);
}

// The cursor is now over `hwnd` (null: outside every window of ours).
void CursorOver(HWND hwnd) {
  Mouse& m = M();
  m.under = hwnd;
  if (m.track && m.track != hwnd) EndTracking(m, true);
  if (m.track && m.hover_due_us) {
    POINT c{g_cursor_x, g_cursor_y};
    if (!PtInRect(&m.hover_rect, c)) StartHover(m);
  }
}

void MouseButtonOrMove(HWND top, int cx, int cy, int kind /*0 down 1 up -1 move*/, UINT button) {
  Mouse& m = M();
  POINT origin = ClientOrigin(top);
  POINT screen{origin.x + cx, origin.y + cy};
  g_cursor_x = screen.x;
  g_cursor_y = screen.y;
  if (kind == 0) {
    g_keys[ButtonVk(button)] |= 0x80;
    g_async[ButtonVk(button)] = 1;
  } else if (kind == 1) {
    g_keys[ButtonVk(button)] &= static_cast<uint8_t>(0x7F);
  }
  if (m.capture && !IsWindow(m.capture)) m.capture = nullptr;
  HWND target;
  LRESULT ht = HTCLIENT;
  if (m.capture) {
    target = m.capture;
  } else {
    if (!top || !IsWindowVisible(top)) return;
    target = ChildAt(top, POINT{cx, cy});
    ht = SendMessageW(target, WM_NCHITTEST, 0, Pack(screen.x, screen.y));
    if (!IsWindow(target)) return;
    UINT mouse_msg = kind < 0 ? WM_MOUSEMOVE : ButtonMsg(button, kind);
    if (kind == 0 && top != GetActiveWindow()) {
      auto rec = Record(top);
      LRESULT ma = SendMessageW(top, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(ht, mouse_msg));
      if (ma != MA_NOACTIVATE && ma != 4 && rec && NonFocusKindOf(*rec) == NonFocusKind::kNone && IsWindow(top) &&
          IsWindowEnabled(top))
        SetActiveWindow(top);
      if (ma == 4 /* MA_NOACTIVATEANDEAT */ || ma == 2 /* MA_ACTIVATEANDEAT */) return;
    }
    if (!IsWindow(target)) return;
    if (!IsWindowEnabled(target)) {
      // A press on a window whose box is up shows the person the box, as on every desktop.
      if (kind == 0 && !IsWindowEnabled(top)) BringModalToFront(top);
      return;
    }
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(ht), mouse_msg));
    if (!IsWindow(target)) return;
  }
  CursorOver(target);
  if (ht != HTCLIENT) {
    if (ht == HTNOWHERE || ht == HTTRANSPARENT || ht == HTERROR) return;
    UINT msg = kind < 0 ? WM_NCMOUSEMOVE
                        : button == SDL_BUTTON_LEFT  ? WM_NCLBUTTONDOWN + kind
                        : button == SDL_BUTTON_RIGHT ? WM_NCRBUTTONDOWN + kind
                                                     : WM_NCMBUTTONDOWN + kind;
    PostInput(target, msg, static_cast<WPARAM>(ht), Pack(screen.x, screen.y));
    return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  UINT msg;
  if (kind < 0) {
    msg = WM_MOUSEMOVE;
  } else if (kind == 1) {
    msg = ButtonMsg(button, 1);
  } else {
    int64_t now = base::MonotonicMillis();
    bool dbl = ClassHasDblClks(target) && m.last_down_hwnd == target && m.last_down_button == button &&
               now - m.last_down_ms <= static_cast<int64_t>(GetDoubleClickTime()) &&
               std::abs(screen.x - m.last_down_pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(screen.y - m.last_down_pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    msg = ButtonMsg(button, dbl ? 2 : 0);
    if (dbl) {
      m.last_down_hwnd = nullptr;  // a third click starts over
    } else {
      m.last_down_hwnd = target;
      m.last_down_button = button;
      m.last_down_ms = now;
      m.last_down_pt = screen;
    }
  }
  PostInput(target, msg, KeyFlags(), Pack(client.x, client.y));
}

struct KeyMap {
  SDL_Keycode sym;
  int vk;
};
constexpr KeyMap kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},         {SDLK_RETURN, VK_RETURN},    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},  {SDLK_SPACE, VK_SPACE},     {SDLK_PAGEUP, VK_PRIOR},     {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},        {SDLK_HOME, VK_HOME},       {SDLK_LEFT, VK_LEFT},        {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},    {SDLK_DOWN, VK_DOWN},       {SDLK_INSERT, VK_INSERT},    {SDLK_DELETE, VK_DELETE},
    {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},    {SDLK_LCTRL, VK_CONTROL},    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},      {SDLK_RALT, VK_MENU},       {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_PAUSE, VK_PAUSE},
    {SDLK_LGUI, VK_LWIN},      {SDLK_RGUI, VK_RWIN},       {SDLK_APPLICATION, VK_APPS}, {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL}, {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS}, {SDLK_COMMA, VK_OEM_COMMA}, {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},  {SDLK_BACKQUOTE, VK_OEM_3},  {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5}, {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD}, {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
};

int VirtualKey(const SDL_Keysym& k) {
  SDL_Keycode s = k.sym;
  if (s >= 'a' && s <= 'z') return 'A' + (s - 'a');
  if (s >= '0' && s <= '9') return s;
  if (s >= SDLK_F1 && s <= SDLK_F12) return VK_F1 + (s - SDLK_F1);
  if (s >= SDLK_KP_1 && s <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (s - SDLK_KP_1);
  if (s == SDLK_KP_0) return VK_NUMPAD0;
  for (const KeyMap& m : kKeys)
    if (m.sym == s) return m.vk;
  // Layouts that give other symbols: fall back on the key's position.
  SDL_Scancode sc = k.scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return 0;
}

bool Extended(int vk) {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

HWND KeyTarget(HWND sdl_window, bool* sys) {
  HWND focus = GetFocus();
  if (focus) return focus;
  *sys = true;  // without a focus window keys go to the active window as system keys
  HWND active = GetActiveWindow();
  return active ? active : sdl_window;
}

void Key(const SDL_KeyboardEvent& e) {
  int vk = VirtualKey(e.keysym);
  if (!vk) return;
  bool down = e.type == SDL_KEYDOWN;
  int side = 0;
  switch (e.keysym.sym) {
    case SDLK_LSHIFT: side = VK_LSHIFT; break;
    case SDLK_RSHIFT: side = VK_RSHIFT; break;
    case SDLK_LCTRL: side = VK_LCONTROL; break;
    case SDLK_RCTRL: side = VK_RCONTROL; break;
    case SDLK_LALT: side = VK_LMENU; break;
    case SDLK_RALT: side = VK_RMENU; break;
    default: break;
  }
  bool was_down = g_keys[vk] & 0x80;
  SetKeyDown(vk, down);
  if (side) SetKeyDown(side, down);
  // Alt released after a combination is a plain key-up; a lone Alt tap stays a system key.
  static bool alt_combo = false;
  if (vk == VK_MENU && down && !was_down) alt_combo = false;
  bool alt = (g_keys[VK_MENU] & 0x80) || vk == VK_MENU;
  bool ctrl = g_keys[VK_CONTROL] & 0x80;
  if (alt && vk != VK_MENU && down) alt_combo = true;
  bool sys = (alt && !ctrl) || vk == VK_F10;
  if (vk == VK_MENU && !down && alt_combo) sys = false;
  HWND target = KeyTarget(HwndFromSdl(e.windowID), &sys);
  if (!target) return;
  LPARAM lp = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (Extended(vk)) lp |= 1 << 24;
  if (alt && !ctrl) lp |= 1 << 29;
  if (down && (e.repeat || was_down)) lp |= 1 << 30;
  if (!down) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  PostInput(target, msg, static_cast<WPARAM>(vk), lp);
  if (!down) return;
  if (sys && alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    // Mnemonics: text input carries no characters while Alt is down.
    WPARAM c = (vk >= 'A' && vk <= 'Z' && !(g_keys[VK_SHIFT] & 0x80)) ? static_cast<WPARAM>(vk - 'A' + 'a') : vk;
    PostInput(target, WM_SYSCHAR, c, lp);
    return;
  }
  // Characters that text input does not carry, as key translation makes them.
  WPARAM ch = 0;
  if (vk == VK_RETURN) ch = u'\r';
  else if (vk == VK_BACK) ch = 8;
  else if (vk == VK_TAB && !alt) ch = u'\t';
  else if (vk == VK_ESCAPE) ch = 27;
  else if (ctrl && !alt && vk >= 'A' && vk <= 'Z') ch = static_cast<WPARAM>(vk - 'A' + 1);
  if (ch && !(ctrl && (vk == VK_RETURN || vk == VK_TAB))) PostInput(target, WM_CHAR, ch, lp & 0x00FFFFFF);
}

void Text(const SDL_TextInputEvent& e) {
  bool sys = false;
  HWND target = KeyTarget(HwndFromSdl(e.windowID), &sys);
  if (!target) return;
  std::u16string text = base::UTF8ToUTF16(e.text);
  // A composition under way takes the committed text; otherwise it is plain typing.
  if (!sys && velm::ImeIsComposing(target) && velm::ImeOnCommit(target, text)) return;
  for (char16_t c : text) PostMessageW(target, sys ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), 1);
}

void Preedit(const SDL_TextEditingEvent& e) {
  bool sys = false;
  HWND target = KeyTarget(HwndFromSdl(e.windowID), &sys);
  if (!target) return;
  std::u16string text = base::UTF8ToUTF16(e.text);
  // SDL counts the cursor in characters; the input context counts UTF-16 units.
  int cursor = 0;
  for (int chars = 0; cursor < static_cast<int>(text.size()) && chars < e.start; ++chars)
    cursor += (text[cursor] >= 0xD800 && text[cursor] < 0xDC00 && cursor + 1 < static_cast<int>(text.size())) ? 2 : 1;
  velm::ImeOnPreedit(target, text, cursor);
}

// The desktop's input method, driven by the input contexts of the windows.
class SdlImeBackend : public velm::ImeBackend {
 public:
  void SetInputRect(HWND hwnd, const RECT& rect) override {
    POINT origin{rect.left, rect.top};
    HWND top = hwnd;
    while (GetParent(top) && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    MapWindowPoints(hwnd, top, &origin, 1);
    SDL_Rect r{origin.x, origin.y, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetTextInputRect(&r);
  }
  void ResetComposition(HWND) override { SDL_ClearComposition(); }
  void EnableTextInput(HWND, bool on) override {
    // Typed characters come only as text events, so text input stays on whatever the window's
    // context says: a window without an input method (a password box) still takes plain typing.
    // Off only drops the desktop's composition; its pre-edit then reaches no context and is ignored.
    SDL_StartTextInput();
    if (!on) SDL_ClearComposition();
  }
};

struct ImeInstaller {
  ImeInstaller() {
    static SdlImeBackend backend;
    velm::SetImeBackend(&backend);
  }
} g_ime_installer;

void Wheel(const SDL_MouseWheelEvent& e) {
  float y = e.preciseY, x = e.preciseX;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
    y = -y;
    x = -x;
  }
  HWND target = GetFocus();
  if (!target) {
    HWND top = HwndFromSdl(e.windowID);
    if (top) {
      POINT p{g_cursor_x, g_cursor_y};
      ScreenToClient(top, &p);
      target = ChildAt(top, p);
    }
  }
  if (!target) return;
  LPARAM lp = Pack(g_cursor_x, g_cursor_y);
  if (y != 0) {
    int delta = static_cast<int>(std::lround(y * WHEEL_DELTA));
    PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(KeyFlags(), delta), lp);
  }
  if (x != 0) {
    int delta = static_cast<int>(std::lround(x * WHEEL_DELTA));
    PostInput(target, WM_MOUSEHWHEEL, MAKEWPARAM(KeyFlags(), delta), lp);
  }
}

void WindowEvent(const SDL_WindowEvent& e) {
  HWND hwnd = HwndFromSdl(e.windowID);
  if (!hwnd) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED && IsIconic(hwnd)) break;
      // A window sized by its left or top edge is moved and sized at once: the desktop reports
      // the two in separate events. Each takes the other half from where the desktop has the
      // window now, never from the record, or the older size (or place) would be handed back to
      // the desktop and undo the user's sizing.
      RECT r;
      GetWindowRect(hwnd, &r);
      int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
      auto rec = Record(hwnd);
      Window* native = rec ? NativeOf(*rec) : nullptr;
      if (e.event == SDL_WINDOWEVENT_MOVED) {
        x = e.data1;
        y = e.data2;
        if (native && native->sdl) SDL_GetWindowSize(native->sdl, &w, &h);
      } else {
        w = e.data1;
        h = e.data2;
        if (native && native->sdl) SDL_GetWindowPosition(native->sdl, &x, &y);
      }
      PlacedByDesktop(hwnd, x, y, w, h);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
      auto rec = Record(hwnd);
      bool drawn = false;
      if (Window* w = rec ? NativeOf(*rec) : nullptr) {
        gdi::Lock lock;
        drawn = w->surface->MarkWholeIfDrawn();
      }
      if (drawn) Present(hwnd);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!IsIconic(hwnd)) ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: ActivateFromDesktop(hwnd, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: ActivateFromDesktop(hwnd, false); break;
    case SDL_WINDOWEVENT_LEAVE:
      if (!M().capture || !IsWindow(M().capture)) CursorOver(nullptr);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Like any input, not for a window whose box or dialog is up: it would close under the
      // handler that waits for the box. The person is shown the box instead, which is what stands
      // between them and the close.
      if (IsWindowEnabled(hwnd))
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        BringModalToFront(hwnd);
      break;
    default:
      break;
  }
}

}  // namespace

void SetKeyDown(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  if (down) {
    if (!(g_keys[vk] & 0x80)) g_keys[vk] ^= 0x01;  // each press toggles
    g_keys[vk] |= 0x80;
    g_async[vk] = 1;
  } else {
    g_keys[vk] &= static_cast<uint8_t>(0x7F);
  }
}

void TranslateEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      MouseButtonOrMove(HwndFromSdl(e.motion.windowID), e.motion.x, e.motion.y, -1, 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button > SDL_BUTTON_RIGHT) break;
      MouseButtonOrMove(HwndFromSdl(e.button.windowID), e.button.x, e.button.y,
                        e.type == SDL_MOUSEBUTTONDOWN ? 0 : 1, e.button.button);
      break;
    case SDL_MOUSEWHEEL: Wheel(e.wheel); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key); break;
    case SDL_TEXTINPUT: Text(e.text); break;
    case SDL_TEXTEDITING: Preedit(e.edit); break;
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    default: break;
  }
}

int64_t NextInputDeadline() { return M().hover_due_us; }

int TakenPointerButtons() {
  return ((g_keys[VK_LBUTTON] & 0x80) ? 1 : 0) | ((g_keys[VK_MBUTTON] & 0x80) ? 2 : 0) | ((g_keys[VK_RBUTTON] & 0x80) ? 4 : 0);
}

bool CheckInputDeadlines() {
  Mouse& m = M();
  if (!m.hover_due_us || base::MonotonicMicros() < m.hover_due_us) return false;
  m.hover_due_us = 0;
  if (!m.track || !(m.track_flags & TME_HOVER) || !IsWindow(m.track)) return false;
  m.track_flags &= ~TME_HOVER;
  POINT p{g_cursor_x, g_cursor_y};
  ScreenToClient(m.track, &p);
  PostMessageW(m.track, WM_MOUSEHOVER, KeyFlags(), Pack(p.x, p.y));
  if (!m.track_flags) m.track = nullptr;
  return true;
}

void ForgetInput(HWND hwnd) {
  Mouse& m = M();
  if (m.capture == hwnd) m.capture = nullptr;
  if (m.track == hwnd) EndTracking(m, false);
  if (m.under == hwnd) m.under = nullptr;
  if (m.last_down_hwnd == hwnd) m.last_down_hwnd = nullptr;
}

}  // namespace win::display

using namespace win::display;

extern "C" {

HWND SetCapture(HWND hwnd) {
  Mouse& m = M();
  HWND old = m.capture && IsWindow(m.capture) ? m.capture : nullptr;
  if (hwnd && !Record(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (old == hwnd) return old;
  m.capture = hwnd;
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  if (DisplayReady() && OnDisplayThread()) SDL_CaptureMouse(hwnd ? SDL_TRUE : SDL_FALSE);
  return old;
}

BOOL ReleaseCapture() {
  Mouse& m = M();
  HWND old = m.capture && IsWindow(m.capture) ? m.capture : nullptr;
  m.capture = nullptr;
  if (old) {
    if (DisplayReady() && OnDisplayThread()) SDL_CaptureMouse(SDL_FALSE);
    SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    // The window under the cursor learns where the mouse is.
    if (m.track == old && m.under != old) EndTracking(m, true);
  }
  return TRUE;
}

HWND GetCapture() {
  Mouse& m = M();
  if (m.capture && !IsWindow(m.capture)) m.capture = nullptr;
  return m.capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Mouse& m = M();
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = m.track ? m.track_flags : 0;
    tme->hwndTrack = m.track;
    tme->dwHoverTime = m.hover_ms;
    return TRUE;
  }
  if (!Record(tme->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (tme->dwFlags & TME_CANCEL) {
    if (m.track == tme->hwndTrack) {
      m.track_flags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
      if (!(m.track_flags & TME_HOVER)) m.hover_due_us = 0;
      if (!m.track_flags) m.track = nullptr;
    }
    return TRUE;
  }
  // Tracking a window the cursor is not over ends at once with a leave.
  if (m.under != tme->hwndTrack && GetCapture() != tme->hwndTrack) {
    if (tme->dwFlags & TME_LEAVE) PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  if (m.track != tme->hwndTrack) EndTracking(m, false);
  m.track = tme->hwndTrack;
  m.track_flags |= tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_HOVER) {
    m.hover_ms = tme->dwHoverTime == HOVER_DEFAULT || tme->dwHoverTime == 0 ? 400 : tme->dwHoverTime;
    StartHover(m);
  }
  return TRUE;
}

SHORT GetKeyState(int vkey) {
  if (vkey <= 0 || vkey > 255) return 0;
  // The state as of the input message the thread took last, not the keys as they are now.
  uint8_t s = win::internal::ThreadKeyState(vkey);
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vkey) {
  if (vkey <= 0 || vkey > 255) return 0;
  bool down = g_keys[vkey] & 0x80;
  bool since = g_async[vkey].exchange(0) != 0;
  return static_cast<SHORT>((down ? 0x8000 : 0) | (since ? 1 : 0));
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  point->x = g_cursor_x;
  point->y = g_cursor_y;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  g_cursor_x = x;
  g_cursor_y = y;
  if (DisplayReady() && OnDisplayThread()) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

}  // extern "C"
