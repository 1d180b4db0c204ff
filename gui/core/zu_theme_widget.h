// ZuThemeWidget: the companion window that draws a window's soft shadow. It covers the window's
// rectangle grown by the shadow margins, stays right behind it, and shows the nine-grid image
// "pop_win/shadow.png" (centre left clear) through per-pixel alpha as a layered window.
//
// Where the desktop refuses per-pixel alpha (SDL 2 has none), the update fails: the companion then
// never appears on screen (a layered window shows only after a successful update), stops composing
// and says so once in the log. It still follows its window.
#pragma once
#include "gui/core/zu_native_widget.h"

class ZuThemeWidget : public NativeWidget {
 public:
  ZuThemeWidget();
  ~ZuThemeWidget() override;

  // Creates the companion window (popup, layered, tool window) at the rectangle and shows it without
  // taking the activation.
  static ZuThemeWidget* Create(HWND owner, int x, int y, int width, int height, const std::u16string& title,
                               NativeWidget* owner_widget);
  void SetOwnerWindow(NativeWidget* owner);
  NativeWidget* GetOwnerWindow() const { return owner_.get() ? static_cast<NativeWidget*>(owner_.get()) : nullptr; }

  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;
  LRESULT OnCreate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled) override;
  LRESULT OnPaint(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled) override;
  LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL&) override { return 0; }
  LRESULT OnMouseActivate(UINT msg, WPARAM wp, LPARAM lp, BOOL& handled);
  void PaintWindowImage(HDC hdc, const ZuRect& dirty) override;
  void UpdateLayered() override;

  // The companion's image at its window size: a bottom-up 32-bit bitmap with premultiplied alpha.
  bool ComposeImage(ZuMemoryDC* out);
  // False once the desktop refused the layered update.
  bool IsComposing() const { return composing_; }
  int composed_count() const { return composed_count_; }

 private:
  base::WeakPtr<ZuWidget> owner_;
  bool composing_ = true;
  int composed_count_ = 0;
};
