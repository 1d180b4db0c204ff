// ZuDraggerWidget ("DragWidget", class "ZuDrag"): an area dragged with the left button. In target
// mode a drag moves the attached layer of the widget named by "target_id" (the target places it
// through its OnDragMove/OnDragEnd); in root mode the window moves the whole window on presses on
// the dragger, and "doublclk_max" maximizes or restores on a double click.
#pragma once
#include <string>

#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_widget.h"

class ZuDraggerWidget : public ZuWidget, public ZuDraggerReset {
 public:
  explicit ZuDraggerWidget(ZuWidget* parent);
  ~ZuDraggerWidget() override;

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  std::u16string GetWidgetClass() override { return u"ZuDrag"; }

  // ZuDraggerReset: the window's layout pass ends a drag.
  void ResetDrag() override { dragging_ = false; }

  bool dragging() const { return dragging_; }
  bool root_mode() const { return root_mode_; }
  bool double_click_maximize() const { return double_click_max_; }
  ZuWidget* target() const { return target_.get(); }

 private:
  void FindTarget();
  // Total movement since the press; with `clip`, a component above 10000 counts as 0.
  ZuPoint Movement(bool clip);
  static bool IsControlClass(ZuWidget* w);

  bool dragging_ = false;
  int direction_ = 0;
  bool root_mode_ = false;
  bool double_click_max_ = false;
  bool cache_switched_ = false;
  std::u16string target_id_;
  ZuPoint press_;
  base::WeakPtr<ZuWidget> target_;
};
