/*
 * Draws a single straight stroke that starts at the top-left corner of the bounds and ends at the
 * top-right or bottom-left corner.
 */
#include "gui/controls/zu_line.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

ZuLineWidget::ZuLineWidget(ZuWidget* parent) : ZuWidget(parent) {}

void ZuLineWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "dash_line") == 0)
    ApplyBoolValue(&dashed_, value);
  else if (std::strcmp(name, "horizon") == 0)
    ApplyBoolValue(&horizontal_, value);
  else if (std::strcmp(name, "line_width") == 0)
    line_width_ = StringToInt(value);
}

// One edge alone is drawn: bounds of 100 by 20 give a stroke 100 long, or 20 long when horizontal_
// is false. Thickness comes from line_width_, not from the other dimension.
void ZuLineWidget::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const ZuPoint from(b.left, b.top);
  const ZuPoint to = horizontal_ ? ZuPoint(b.right, b.top) : ZuPoint(b.left, b.bottom);
  if (dashed_)
    painter.DrawDashedLine(hdc, from, to, line_width_, bk_color);
  else
    painter.DrawLine(hdc, from, to, line_width_, bk_color, true);
}

namespace {
ZuWidget* NewLine(ZuWidget* parent) { return new ZuLineWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Line", &NewLine);
}  // namespace
