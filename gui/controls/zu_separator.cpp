/*
 * Draws a one-pixel line that can be dragged to resize a neighbour in the parent layout. A press
 * that hits it stores the point and captures the mouse; each later move with the left button held
 * hands the parent the distance from that point, and the release ends the drag. The separator
 * never resizes anything itself: without a parent a drag has no effect. The horizontal flag names
 * the direction of the drag, so it selects the west-east cursor and a line that stands upright.
 */
#include "gui/controls/zu_separator.h"

#include <cstring>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_style_sheet.h"

ZuSeparatorWidget::ZuSeparatorWidget(ZuWidget* parent) : ZuWidget(parent) {}

ZuSeparatorWidget::~ZuSeparatorWidget() { GetCaptureWidgetHolder()->ClearWidget(this); }

void ZuSeparatorWidget::SetSizingCursor() {
  HCURSOR c = horizontal_ ? LoadSizeWECursor() : LoadSizeNSCursor();
  if (!c) c = LoadCursorW(nullptr, horizontal_ ? IDC_SIZEWE : IDC_SIZENS);
  SetCursor(c);
}

int ZuSeparatorWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  dragging_ = true;
  press_ = p;
  if (!HasCapture()) CaptureMouse();
  GetCaptureWidgetHolder()->Set(this);
  return 0;
}

int ZuSeparatorWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // With a press at x = 200, moves to 212 and then 215 send 12 and 15, not 12 and 3, so the parent
  // must not add the distances up.
  if ((wp & MK_LBUTTON) && dragging_) {
    // Always measured from the press: the layout sizes its target from its size at the press.
    const int d = horizontal_ ? p.x - press_.x : p.y - press_.y;
    if (d != 0 && parent) parent->ResizeChildBy(this, d);
  }
  if (HitTest(p.x, p.y)) {
    GetCaptureWidgetHolder()->Set(this);
    SetSizingCursor();
    return 1;
  }
  return 0;
}

int ZuSeparatorWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) {
  // A release that ends no drag returns here, before the mouse capture and the shared holder are
  // touched.
  if (!dragging_) return 0;
  dragging_ = false;
  ReleaseMouse();
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  SetDragTarget(nullptr);
  return 0;
}

int ZuSeparatorWidget::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  ScreenToClient(GetHwnd(), &pt);
  if (!HitTest(pt.x, pt.y)) return 0;
  SetSizingCursor();
  return 1;
}

void ZuSeparatorWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "direction") == 0) {
    if (std::strcmp(value, "vertical") == 0)
      horizontal_ = false;
    else if (std::strcmp(value, "horizontal") == 0)
      horizontal_ = true;
  }
}

void ZuSeparatorWidget::PaintBkColor(HDC hdc) {
  const ZuRect b = GetBounds();
  const ZuRect line = horizontal_ ? ZuRect().SetXYWH(b.left, b.top, 1, b.Height())
                                  : ZuRect().SetXYWH(b.left, b.top, b.Width(), 1);
  WidgetPainter painter(this);
  // The class style wins over the widget's own colour; with neither, no line is drawn.
  if (class_style)
    painter.FillRect(hdc, line, class_style->normal().bk_color);
  else if (has_bk_color)
    painter.FillRect(hdc, line, bk_color);
}

void ZuSeparatorWidget::Render(HDC hdc) {
  if (!IsVisible()) return;
  PaintBkColor(hdc);
  PaintBorder(hdc);
  PaintBkImage(hdc);
}

namespace {
ZuWidget* NewSeparator(ZuWidget* parent) { return new ZuSeparatorWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Separator", &NewSeparator);
}  // namespace
