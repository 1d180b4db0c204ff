// The rubber-band selector: from a press point it follows the pointer while the left button is held,
// keeps its bounds equal to the rectangle between the press point and the pointer, and tells an
// observer about every change and once more at the release. It is in no child list: whoever routes
// messages and paint calls to it owns it.
#pragma once
#include "gui/core/zu_widget.h"

class SelectWidgetObserver {
 public:
  // Rectangles in root-window client coordinates.
  virtual void OnSelectChanged(ZuRect rect) = 0;
  virtual void OnSelectEnded(ZuRect rect) = 0;
  virtual ~SelectWidgetObserver() = default;
};

class RectSelectWidget : public ZuWidget {
 public:
  RectSelectWidget(ZuWidget* parent, SelectWidgetObserver* observer, bool draw);

  // Starts a selection at a point in root-window client coordinates.
  void BeginSelect(const ZuPoint& point);
  void SetObserver(SelectWidgetObserver* observer) { observer_ = observer; }
  SelectWidgetObserver* GetObserver() const { return observer_; }
  ZuPoint GetAnchor() const { return anchor_; }
  ZuPoint GetLastPoint() const { return last_point_; }

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Render(HDC hdc) override;

 private:
  ZuPoint anchor_;
  ZuPoint last_point_;
  ZuRect initial_bounds_;
  bool draw_;
  SelectWidgetObserver* observer_;  // not owned
};
