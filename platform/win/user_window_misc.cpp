// Cursors, carets, the clipboard, system metrics and settings, and message boxes on SDL.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/logging.h"
#include "base/utf_string_conversions.h"
#include "win/kernel.h"
#include "win/sdl_display.h"

namespace win::display {
namespace {

// ---- Cursors: one handle per system cursor id; SDL cursors are made on the display thread. ----
struct Cursor {
  int id;
  SDL_SystemCursor sdl;
  SDL_Cursor* made = nullptr;
};

struct CursorTable {
  std::mutex mu;
  std::map<int, Cursor*> by_id;
  HCURSOR current = nullptr;
};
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

// ---- Caret: one per thread, as on Windows. ----
struct Caret {
  HWND hwnd = nullptr;
  int width = 0, height = 0;
  POINT pos{0, 0};
  int hide_count = 1;  // a new caret is hidden
};
thread_local Caret t_caret;

// ---- Clipboard ----
struct Clipboard {
  std::mutex mu;
  bool open = false;
  DWORD open_thread = 0;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;  // formats other than text, kept in process
  std::map<std::u16string, UINT> registered;
  UINT next_format = 0xC000;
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

bool DesktopClipboard() { return DisplayReady(); }

}  // namespace

void ApplyClassCursor(HWND hwnd) {
  auto rec = Record(hwnd);
  if (rec && rec->cls && rec->cls->cursor) SetCursor(rec->cls->cursor);
}

}  // namespace win::display

using namespace win::display;

extern "C" {

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // System cursors only; cursors of modules are not decoded here.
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
  if (!c) c = new Cursor{id, sc};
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
    if (cursor && !c) return C().current;  // not a cursor of ours
    old = C().current;
    C().current = cursor;
    if (c && !c->made && OnDisplayThread()) c->made = SDL_CreateSystemCursor(c->sdl);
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
  t_caret = Caret{hwnd, width > 0 ? width : GetSystemMetrics(SM_CXBORDER), height > 0 ? height : 16, {0, 0}, 1};
  return TRUE;
}

BOOL DestroyCaret() {
  if (!t_caret.hwnd) return FALSE;
  t_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
  if (t_caret.hide_count > 0) --t_caret.hide_count;
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
  ++t_caret.hide_count;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!t_caret.hwnd) return FALSE;
  t_caret.pos = POINT{x, y};
  if (OnDisplayThread()) {
    // The input method places its window by the caret.
    POINT o = ClientOrigin(t_caret.hwnd);
    POINT top = ClientOrigin(TopLevelOf(t_caret.hwnd));
    SDL_Rect r{o.x - top.x + x, o.y - top.y + y, t_caret.width, t_caret.height};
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
  std::lock_guard<std::mutex> lock(CB().mu);
  if (CB().open && CB().open_thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  CB().open = true;
  CB().open_thread = GetCurrentThreadId();
  CB().owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard<std::mutex> lock(CB().mu);
  if (!CB().open || CB().open_thread != GetCurrentThreadId()) return FALSE;
  CB().open = false;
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
  }
  for (auto& [f, h] : old) GlobalFree(h);
  if (DesktopClipboard()) SDL_SetClipboardText("");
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
      utf8 = base::UTF16ToUTF8(std::u16string(w, n));
    } else {
      const auto* a = static_cast<const char*>(p);
      utf8.assign(a, strnlen(a, size));
    }
    GlobalUnlock(data);
    std::lock_guard<std::mutex> lock(CB().mu);
    for (UINT f : {CF_UNICODETEXT, CF_TEXT}) {
      auto it = CB().data.find(f);
      if (it != CB().data.end()) {
        GlobalFree(it->second);
        CB().data.erase(it);
      }
    }
    // Text is shared with the desktop; without one it stays in process.
    if (DesktopClipboard()) SDL_SetClipboardText(utf8.c_str());
    std::u16string w16 = base::UTF8ToUTF16(utf8);
    CB().data[CF_UNICODETEXT] = GlobalFromBytes(w16.c_str(), (w16.size() + 1) * 2);
    CB().data[CF_TEXT] = GlobalFromBytes(utf8.c_str(), utf8.size() + 1);
    GlobalFree(data);  // the clipboard owns what it was given
    return CB().data[format];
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
  if ((format == CF_UNICODETEXT || format == CF_TEXT) && DesktopClipboard() && SDL_HasClipboardText()) {
    char* t = SDL_GetClipboardText();
    std::string utf8 = t ? t : "";
    SDL_free(t);
    std::u16string w16 = base::UTF8ToUTF16(utf8);
    std::lock_guard<std::mutex> lock(CB().mu);
    for (UINT f : {CF_UNICODETEXT, CF_TEXT}) {
      auto it = CB().data.find(f);
      if (it != CB().data.end()) GlobalFree(it->second);
    }
    CB().data[CF_UNICODETEXT] = GlobalFromBytes(w16.c_str(), (w16.size() + 1) * 2);
    CB().data[CF_TEXT] = GlobalFromBytes(utf8.c_str(), utf8.size() + 1);
  }
  std::lock_guard<std::mutex> lock(CB().mu);
  auto it = CB().data.find(format);
  return it == CB().data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if ((format == CF_UNICODETEXT || format == CF_TEXT) && DesktopClipboard() && SDL_HasClipboardText()) return TRUE;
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

int GetSystemMetrics(int index) {
  SIZE screen = gdi::ScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return screen.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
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
  std::string t = text ? base::UTF16ToUTF8(text) : "";
  std::string c = caption ? base::UTF16ToUTF8(caption) : "Error";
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
  const char* driver = DisplayReady() ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver || std::string(driver) == "offscreen" || std::string(driver) == "dummy") {
    LOG(WARNING) << "MessageBox (no display) \"" << c << "\": " << t;
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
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
  SDL_Window* parent = nullptr;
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
