// The small interfaces between the text widgets and the widgets that own or embed them: how an edit
// reports typing (ZuEidtTextListener), how a text host reports its vertical scroll bar
// (ZuTextHostListener), how an owner colours, zooms and draws a text element's runs
// (ZuTextElementController), and the number input's listener (the search box's is in
// gui/core/zu_list_interfaces.h, where the list view finds it).
#pragma once
#include <string>

#include "win32.h"

class ZuWidget;

// How an edit widget reports typing to its owner. The first three operations must be answered; the
// others do nothing (IsImeDisabled answers false) unless the owner cares.
class ZuEidtTextListener {
 public:
  // A typed character (one UTF-16 unit); false swallows it.
  virtual bool OnChar(const std::u16string& ch) = 0;
  // A key; for Return, false swallows it. `edit` is null when the inner edit reports.
  virtual bool OnKeyDown(int vk, ZuWidget* edit) = 0;
  virtual void OnTextChanged(ZuWidget* edit, const std::u16string& text) = 0;
  // Number mode: the text grew past the maximum length; `kept` stays, `overflow` is the last
  // character typed (empty when the maximum length is 1 or less).
  virtual void OnTextOverflow(ZuWidget* /*edit*/, const std::u16string& /*kept*/, const std::u16string& /*overflow*/) {}
  virtual void OnDotTyped(ZuWidget* /*edit*/) {}
  // Kept for the interface's shape; no widget raises it.
  virtual void OnReservedNotice(ZuWidget* /*edit*/) {}
  // The inner edit's selection before the key acts.
  virtual void OnBackspaceKey(ZuWidget* /*edit*/, int /*start*/, int /*end*/) {}
  virtual void OnLeftKey(ZuWidget* /*edit*/, int /*start*/, int /*end*/) {}
  virtual void OnRightKey(ZuWidget* /*edit*/, int /*start*/, int /*end*/) {}
  // A left press inside a text element, after it took the focus (root-client point).
  virtual void OnLButtonDown(ZuWidget* /*edit*/, int /*x*/, int /*y*/) {}
  // True keeps the input method off (number-only boxes).
  virtual bool IsImeDisabled() { return false; }
  // A composition was refused (number mode or the input method kept off).
  virtual void OnImeComposition(ZuWidget* /*edit*/) {}
  virtual ~ZuEidtTextListener() = default;
};

// A text host's vertical scroll bar, as the owner of the text widget sees it.
class ZuTextHostListener {
 public:
  virtual void OnScrollRange(int range) = 0;
  virtual void OnScrollPos(int position) = 0;
  virtual void OnScrollBarVisible(bool show) = 0;
  virtual ~ZuTextHostListener() = default;
};

// What a text element asks of the widget that owns it: colours, zoom and drawing of each run of text.
class ZuTextElementController {
 public:
  virtual COLORREF GetSysColor(int index) = 0;
  virtual double GetZoom() { return 1.0; }
  // One run as ExtTextOutW would draw it; the first two arguments are the engine's, passed through.
  virtual bool DrawText(int, int, HDC, int /*x*/, int /*y*/, UINT /*options*/, const RECT* /*clip*/,
                        const WCHAR* /*text*/, int /*count*/, const INT* /*advances*/) {
    return true;
  }
  // A run inside the selection (the engine has already chosen the highlight colours).
  virtual bool DrawSelectedText(int, int, HDC, int /*x*/, int /*y*/, UINT /*options*/, const RECT* /*clip*/,
                                const WCHAR* /*text*/, int /*count*/, const INT* /*advances*/) {
    return true;
  }
  virtual ~ZuTextElementController() = default;
};

class ZuNumberWidget;

// Told every change of a number input.
class ZuNumberWidgetListener {
 public:
  virtual void OnNumberChanged(ZuNumberWidget* widget, int value) = 0;
  virtual ~ZuNumberWidgetListener() = default;
};
