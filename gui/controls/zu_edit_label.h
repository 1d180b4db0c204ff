// ZuEditLableWidget ("EditLabel"): a label with a hover look and two companion trees built from
// layouts: a hover tree ("hover_widget", a hidden child that replaces the label's painting while other
// code shows it) and a click tree ("click_widget", built and kept for the layout's owner).
#pragma once
#include <memory>
#include <vector>

#include "gui/controls/zu_label.h"

class ZuEditLableWidget : public ZuLableWidget {
 public:
  explicit ZuEditLableWidget(ZuWidget* parent);
  ~ZuEditLableWidget() override;

  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  // Events end here: an editable label raises nothing, its trees' events included.
  int FireEvent(ZuObject*, ZuGuiArgs*) override { return 0; }
  void Render(HDC hdc) override;

  int mouse_state() const { return mouse_state_; }
  ZuWidget* hover_widget() const { return hover_widget_.get(); }
  ZuWidget* click_widget() const { return click_widgets_.empty() ? nullptr : click_widgets_.back().get(); }

 private:
  ZuWidget* BuildTree(const char* layout);

  int mouse_state_ = 0;
  base::WeakPtr<ZuWidget> hover_widget_;  // a child
  // Click trees point at the label but are not its children; the label owns every one it built.
  std::vector<std::unique_ptr<ZuWidget>> click_widgets_;
};
