// ZuSeparatorWidget ("Separator"): a one-pixel line that the user drags to resize a neighbour in its
// parent layout, showing a sizing cursor.
#pragma once
#include "gui/core/zu_widget.h"

class ZuSeparatorWidget : public ZuWidget {
 public:
  explicit ZuSeparatorWidget(ZuWidget* parent);
  ~ZuSeparatorWidget() override;

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void PaintBkColor(HDC hdc) override;
  void Render(HDC hdc) override;

  bool dragging() const { return dragging_; }
  bool horizontal() const { return horizontal_; }

 private:
  void SetSizingCursor();

  bool dragging_ = false;
  bool horizontal_ = true;
  ZuPoint press_;
};
