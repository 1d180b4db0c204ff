// The rubber-band selector.
#include "gui/core/zu_rect_select.h"

#include <cstdlib>

#include "gui/core/widget_painter.h"

// Converts the press point and later pointer positions with ClientPointToFrame, so anchor, pointer
// and bounds share one coordinate space, while observers get GetFrameRect(). A selection runs
// BeginSelect, moves, then release, which drops the observer, so SetObserver must come before the
// next one.
RectSelectWidget::RectSelectWidget(ZuWidget* parent, SelectWidgetObserver* observer, bool draw)
    : ZuWidget(parent, ZuRect()), draw_(draw), observer_(observer) {}

void RectSelectWidget::BeginSelect(const ZuPoint& point) {
  const ZuPoint p = ClientPointToFrame(point);
  SetBoundsRect(ZuRect(p.x, p.y, p.x, p.y));
  anchor_ = p;
  last_point_ = p;
  initial_bounds_ = bounds;
  if (parent) parent->Invalidate();
}

int RectSelectWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  BeginSelect(ZuPoint::FromLParam(lp));
  return 0;
}

int RectSelectWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!(wp & MK_LBUTTON)) return 0;
  const ZuPoint p = ClientPointToFrame(ZuPoint::FromLParam(lp));
  // A repeated position would only cause another repaint and an identical report.
  if (p == last_point_) return 0;
  last_point_ = p;
  // The band always spans from the anchor to the pointer, also when it is a line or a point.
  const int dx = p.x - anchor_.x, dy = p.y - anchor_.y;
  // Width and height stay non-negative whichever way the drag goes: anchor 100,80 and pointer
  // 60,120 give left 60, top 80, size 40 by 40.
  const int left = dx < 0 ? p.x : anchor_.x;
  const int top = dy < 0 ? p.y : anchor_.y;
  ZuRect r = initial_bounds_;
  r.SetOriginAndSize(left, top, std::abs(dx), std::abs(dy));
  SetBoundsRect(r);
  if (parent) parent->Invalidate();
  if (observer_) observer_->OnSelectChanged(GetFrameRect());
  return 0;
}

int RectSelectWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) {
  if (observer_) observer_->OnSelectEnded(GetFrameRect());
  // The next selection brings its own observer.
  observer_ = nullptr;
  return 0;
}

void RectSelectWidget::Render(HDC hdc) {
  if (!draw_) return;
  WidgetPainter painter(this);
  painter.FillRect(hdc, bounds, 0x32FF9933u);
  painter.DrawRect(hdc, bounds, 0xFFFF9933u, 1);
}
