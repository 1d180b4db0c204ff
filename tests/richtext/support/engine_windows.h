// The set-up of the engine's headless window tests: a top-level parent painted white and
// "VelmQuor20W" children in the pinned test face.
#pragma once

#include "richtext/support/display_support.h"

namespace quortest {

// Fills what needs painting white; a parent's WM_PAINT answer.
inline LRESULT PaintWhite(HWND hwnd) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  FillRect(ps.hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EndPaint(hwnd, &ps);
  return 0;
}

inline LRESULT CALLBACK WhiteParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) return PaintWhite(hwnd);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Registers `class_name` for `proc` and makes a visible parent of that class at 0,0.
inline HWND MakeParentWindow(const char16_t* class_name, WNDPROC proc, int width, int height) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = class_name;
  RegisterClassW(&wc);
  return CreateWindowExW(0, class_name, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// A font of the pinned face at the size the measuring tests use; the caller deletes it.
inline HFONT MakePinnedFont() {
  PinnedFontDC pinned;
  LOGFONTW lf = {};
  GetObjectW(pinned.font, sizeof(lf), &lf);
  return CreateFontIndirectW(&lf);
}

// An engine window (child `id` of `parent`) that draws in `font`; null when it cannot be made.
inline HWND MakeEngineWindow(HWND parent, DWORD style, int x, int y, int width, int height, int id, HFONT font) {
  HWND hwnd = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (hwnd) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return hwnd;
}

}  // namespace quortest
