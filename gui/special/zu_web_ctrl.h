// The contract between the web view and the outside web-control library VelmWebMon
// ("VelmWebMon.dll", libVelmWebMon.so here): the library's two exports, the browser object it
// creates, and the two interfaces through which it talks back to the view. A library is built from
// this header with the same compiler, so the browser's operations keep their places (slots 0-14).
#pragma once
#include <cstdint>

#include "win32.h"

class ZuWebBrowser;

// What the library may ask of the view about drawing.
class ZuWebCtrlDisplayHandler {
 public:
  // A frame is ready; flag 0 asks the view to repaint.
  virtual void OnPaint(void* arg, uint8_t flag, void* arg2, void* arg3) = 0;
  virtual void OnDisplayReserved1() {}
  virtual void OnDisplayReserved2() {}
  // Part of the view (relative to it) needs repainting.
  virtual void OnInvalidateRect(void* arg, int left, int top, int right, int bottom) = 0;
  // The view's root-client position: top in the high 16 bits, left in the low 16 bits.
  virtual uint32_t GetViewOrigin() = 0;
  virtual ~ZuWebCtrlDisplayHandler() = default;
};

// The view as the library sees it. The library may call it from any thread.
class ZuWebCtrlClient {
 public:
  virtual void OnBrowserCreated(ZuWebBrowser* browser) = 0;
  virtual void OnRepaintRequested(int arg) = 0;
  virtual ZuWebCtrlDisplayHandler* GetDisplayHandler() { return nullptr; }
  virtual int GetClientFlags() { return 0; }
  virtual ~ZuWebCtrlClient() = default;
};

// A browser made by the library. The view uses slots 5-8, 10 and 12-14; the others are the library's.
class ZuWebBrowser {
 public:
  virtual void LibrarySlot0() = 0;
  virtual void LibrarySlot1() = 0;
  virtual void LibrarySlot2() = 0;
  virtual void LibrarySlot3() = 0;
  virtual void LibrarySlot4() = 0;
  // 5: the view goes away; the browser must not call it again.
  virtual void Close() = 0;
  // 6: the view's size.
  virtual void Resize(int width, int height) = 0;
  // 7: input for the page; mouse coordinates are relative to the view.
  virtual void SendInput(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  // 8: draw the page into hdc at the frame rectangle (root-client coordinates); the view rectangle
  // is (0, 0, width, height) and the dirty rectangle is relative to the view.
  virtual void Paint(HDC hdc, int frame_left, int frame_top, int frame_right, int frame_bottom, int view_left,
                     int view_top, int view_right, int view_bottom, int dirty_left, int dirty_top, int dirty_right,
                     int dirty_bottom) = 0;
  virtual void LibrarySlot9() = 0;
  // 10: committed input-method text (zero-terminated).
  virtual void InsertText(const WCHAR* text) = 0;
  virtual void LibrarySlot11() = 0;
  // 12: the text caret relative to the view.
  virtual void GetCaretRect(RECT* out) = 0;
  // 13: a text field has the focus.
  virtual bool IsEditable() = 0;
  // 14: asked before each caret query.
  virtual void PrepareCaret() = 0;

 protected:
  virtual ~ZuWebBrowser() = default;
};

// The exports, by name (C calling convention).
extern "C" {
using VelmWebViewExecuteProcessFn = int (*)(int);
using VelmWebViewCreateBrowserFn = void (*)(ZuWebCtrlClient* client, const WCHAR* url, HWND parent, RECT rect);
}
