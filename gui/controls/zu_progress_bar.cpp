/*
 * Holds a value on a bar and paints it as a fill growing from the left. Values from attributes,
 * commands and SetValue all pass through Clamp, which keeps FillWidth between 0 and the bar's
 * width. Render prefers the skin image and turns to the style class only when there is none.
 */
#include "gui/controls/zu_progress_bar.h"

#include <cstring>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

ZuProgressBar::ZuProgressBar(ZuWidget* parent, const ZuRect& rect, int range) : ZuWidget(parent), range_(range) {
  SetBoundsRect(rect);
  SetValue(0);
}

// Every value stays on the bar: 0..range, and 0 when the range is nothing.
int ZuProgressBar::Clamp(int v) const {
  if (range_ <= 0) return 0;
  if (v > range_) return range_;
  if (v < 0) return 0;
  return v;
}

void ZuProgressBar::SetValue(int v) {
  const int c = Clamp(v);
  if (c == value_) return;
  value_ = c;
  Invalidate();
}

int ZuProgressBar::FillWidth(int width) const {
  if (range_ <= 0 || value_ <= 0) return 0;
  // Dividing as double keeps the fraction that integer division would drop: value 25 of 100 on a
  // width of 150 gives 37.5, cut to 37.
  return static_cast<int>(static_cast<double>(value_) / range_ * width);
}

void ZuProgressBar::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "range") == 0) {
    range_ = StringToInt(value);
    // Lowering the range to 50 pulls a value of 80 down to 50. Order matters in a layout: a "pos"
    // of 150 read while the range is 100 becomes 100 and stays so after "range" 200, so the range
    // has to come first.
    value_ = Clamp(value_);
  } else if (std::strcmp(name, "pos") == 0) {
    value_ = Clamp(StringToInt(value));
  } else if (std::strcmp(name, "image") == 0) {
    const std::u16string n = NarrowToWide(value, 0);
    if (n.empty()) return;
    image_ = GetSkinImage(n);
    // The image holds two rows, track above fill, so the bar is half as high.
    if (image_) SetHeight(image_->height / 2);
  }
}

void ZuProgressBar::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Set") {
    const std::string v = args->GetChildString("Value");
    // An empty value is ignored, not read as 0.
    if (!v.empty()) SetValue(WStringToInt(NarrowToWide(v, 0)));
  } else if (name == u"Get") {
    args->SetChildString("Value", IntToString(value_));
  }
}

void ZuProgressBar::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int L = b.left, T = b.top, W = b.Width(), H = b.Height();
  if (image_) {
    const int iw = image_->width, m = image_->height / 2, c = cap_;
    auto piece = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
      painter.DrawBitmap(hdc, image_, ZuRect().SetXYWH(dx, dy, dw, dh), ZuRect().SetXYWH(sx, sy, sw, sh), 255);
    };
    // The ends keep their size and only the middle stretches: with a cap of 5, an image 30 wide
    // and a bar 100 wide, the middle 20 are drawn over 90.
    piece(0, 0, c, m, L, T, c, m);
    piece(c, 0, iw - 2 * c, m, L + c, T, W - 2 * c, m);
    piece(iw - c, 0, c, m, L + W - c, T, c, m);
    const int f = FillWidth(W);
    if (f <= 0) return;
    // A fill no wider than both caps has no room for a middle and is made of two halves cut from
    // the image's outer ends. A fill of 7 gives two pieces of 3, and a fill of 1 draws nothing.
    if (f > 2 * c) {
      piece(0, m, c, m, L, T, c, m);
      piece(c, m, iw - 2 * c, m, L + c, T, f - 2 * c, m);
      piece(iw - c, m, c, m, L + f - c, T, c, m);
    } else if (const int h = f / 2; h > 0) {
      piece(0, m, h, m, L, T, h, m);
      piece(iw - h, m, h, m, L + h, T, h, m);
    }
    return;
  }
  // Without an image, a bar that is disabled or has no style class paints nothing.
  if (!class_style || !IsEnabled()) return;
  const StyleRecord& bg = class_style->background();
  const StyleRecord& fg = class_style->foreground();
  const double inset = class_style->normal().round_offset;
  painter.DrawBorderedRoundRect(hdc, b, bg.bk_color, bg.border_color, bg.radius, inset, 1);
  // A zero value skips the fill, whose border would otherwise still be drawn.
  if (value_ > 0 && value_ <= range_) {
    const int f = FillWidth(W);
    const ZuRect& p = fg.padding;
    painter.DrawBorderedRoundRect(hdc, ZuRect().SetXYWH(L + p.left, T + p.top, f + p.Width(), H + p.Height()),
                                  fg.bk_color, fg.border_color, fg.radius, inset, 1);
  }
}

namespace {
ZuWidget* NewProgress(ZuWidget* parent) { return new ZuProgressBar(parent, ZuRect(), 100); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Progress", &NewProgress);
}  // namespace
