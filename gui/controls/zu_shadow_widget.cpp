// The shadow frame: layout, attributes, the arrow-offset command and the framed face.
#include "gui/controls/zu_shadow_widget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_image.h"
#include "gui/draw/zu_style_sheet.h"

ZuShadowWidget::ZuShadowWidget(ZuWidget* parent) : ZuVerticalLayout(parent) {}

void ZuShadowWidget::SetAttribute(const char* name, const char* value) {
  ZuVerticalLayout::SetAttribute(name, value);
  if (!name || !value) return;
  // Values other than "true" and "false" leave the flag as it was.
  if (std::strcmp(name, "arrow_tip") == 0) {
    if (std::strcmp(value, "true") == 0)
      arrow_tip_ = true;
    else if (std::strcmp(value, "false") == 0)
      arrow_tip_ = false;
  } else if (std::strcmp(name, "arrow_h") == 0) {
    arrow_height_ = ClampLayoutCoord(StringToInt(value));
  } else if (std::strcmp(name, "arrow_w") == 0) {
    arrow_width_ = ClampLayoutCoord(StringToInt(value));
  } else if (std::strcmp(name, "arrow_offset") == 0) {
    arrow_offset_ = ClampLayoutCoord(StringToInt(value));
  } else if (std::strcmp(name, "pos_padding") == 0) {
    int32_t v[4];
    ParseFourInts(value, v);
    // The last two numbers are stored as a width and a height, and FrameRect reads them back as
    // the right and bottom insets. With 4, 6, 10, 12 and bounds of 200 by 100 at the origin, the
    // frame runs from (4, 6) to (190, 88).
    content_padding_ = ZuRect().SetXYWH(ClampLayoutCoord(v[0]), ClampLayoutCoord(v[1]), ClampLayoutCoord(v[2]),
                                        ClampLayoutCoord(v[3]));
  } else if (std::strcmp(name, "horizon") == 0) {
    // The presence of the attribute is enough; its value is not read.
    horizontal_ = true;
  }
}

void ZuShadowWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuVerticalLayout::ExecCommand(name, args);
  if (disable_exec || !args) return;
  if (name == u"SetArrowOffset") {
    arrow_offset_ = ClampLayoutCoord(StringToInt(args->GetChildString("Value")));
    // The arrow moved: the next paint renders the shadow anew.
    FreeShadowBuffer();
  }
}

void ZuShadowWidget::SetPos(const ZuRect& rect) {
  if (!horizontal_) {
    ZuVerticalLayout::SetPos(rect);
    return;
  }
  // The call goes past the vertical layout to the plain widget, so the children are not stacked
  // first and then moved again by LayOutHorizontally.
  ZuWidget::SetPos(rect);
  LayOutHorizontally();
}

// Works in two passes: the first sums the fixed widths and counts the visible children without
// one, the second places the children from left to right. At a width of 300 with one child fixed
// at 100 and two flexible ones, 200 is left and each flexible child gets 100. Hidden children take
// no space.
void ZuShadowWidget::LayOutHorizontally() {
  zu_box_layout::LoadRemoteDocOnPlacement(this);
  const int W = GetWidth(), H = GetHeight();
  int fixed = 0, flexible = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    if (c->GetFixedWidth() != 0)
      fixed += c->GetFixedWidth();
    else
      ++flexible;
  }
  const int rest = W - fixed;
  // When the fixed children use up the whole width, flexible ones get 0 rather than a negative
  // share. The division drops the remainder, so up to one pixel less than the number of flexible
  // children stays unused at the right.
  const int share = (flexible > 0 && rest > 0) ? rest / flexible : 0;
  int x = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int fw = c->GetFixedWidth();
    const int fh = c->GetFixedHeight();
    const int w = fw != 0 ? fw : share;
    // The padding's width and height are added to the child's size, so a negative value shrinks
    // it: a fixed height of 80 with a padding height of -10 gives 70.
    const int height = fh != 0 ? p.Height() + fh : H + p.Height();
    c->SetPos(ZuRect().SetXYWH(p.left + x, p.top, p.Width() + w, height));
    // A fixed child moves the next one by the width it has after SetPos, a flexible one by its
    // bare share, whatever its padding.
    x += fw != 0 ? c->GetWidth() : share;
  }
}

ZuRect ZuShadowWidget::FrameRect() {
  ZuRect r = GetBounds();
  r.left += content_padding_.left;
  r.top += content_padding_.top;
  r.right -= content_padding_.Width();
  r.bottom -= content_padding_.Height();
  return r;
}

namespace {

// Copies a bottom-up 32-bit image into another at (x, y) counted from the top-left corner, clipped
// to the target.
void CopyInto(const PixelBuffer& from, PixelBuffer* to, int x, int y) {
  const int fw = from.Width(), fh = from.Height(), tw = to->Width(), th = to->Height();
  const int x0 = std::max(0, x), x1 = std::min(tw, x + fw);
  if (x0 >= x1) return;
  for (int row = 0; row < fh; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= th) continue;
    const uint8_t* src = from.Pixels() + (static_cast<size_t>(fh - 1 - row) * fw + (x0 - x)) * 4;
    uint8_t* dst = to->Pixels() + (static_cast<size_t>(th - 1 - ty) * tw + x0) * 4;
    std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 4);
  }
}

}  // namespace

void ZuShadowWidget::PaintShadow(HDC hdc, const ZuRect& shadow_padding, uint32_t shadow_color, int radius,
                                 int border_width) {
  const ZuRect b = GetBounds();
  PixelBuffer* buffer = GetShadowBuffer();
  // Size is the only thing compared, so a resize renders the shadow again by itself, while a moved
  // arrow does not show up here; that is why SetArrowOffset frees the buffer.
  if (buffer && (buffer->Width() != b.Width() || buffer->Height() != b.Height())) {
    FreeShadowBuffer();
    buffer = nullptr;
  }
  WidgetPainter painter(this);
  if (!buffer) {
    // The shadow lies around the inset frame, not around the whole widget: the painter draws the
    // shape inset by the shadow padding's left from the rectangle it is given, so it gets the frame
    // grown by that much, and its image is set into a buffer of the bounds' size where the frame is.
    const int s = shadow_padding.left;
    const ZuRect f = FrameRect();
    const ZuRect outer(f.left - s, f.top - s, f.right + s, f.bottom + s);
    PixelBuffer shape;
    if (arrow_tip_)
      painter.DrawShadowCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, outer, shadow_padding, shadow_color,
                                shadow_color, shadow_color, radius, 0.5, border_width, &shape);
    else
      painter.DrawShadowRoundRect(hdc, outer, shadow_padding, shadow_color, radius, 0.5, border_width, &shape);
    // Nothing to show (no shadow colour or an empty shape): keep no buffer.
    if (!shape.Pixels()) return;
    auto fresh = std::make_unique<PixelBuffer>();
    if (!fresh->Allocate(b.Width(), b.Height(), 4)) return;
    // CopyInto writes only where the shape overlaps the buffer, so the rest has to be cleared to
    // transparent first.
    std::memset(fresh->Pixels(), 0, fresh->ByteSize());
    // The offset can be negative: with a frame starting at x = 4 and a shadow padding of 10, the
    // shape starts at -6 and CopyInto drops its first 6 columns.
    CopyInto(shape, fresh.get(), outer.left - b.left, outer.top - b.top);
    // Until this point the unique_ptr deletes the buffer if Allocate fails; from here the widget
    // holds it for later paints.
    buffer = fresh.release();
    SetShadowBuffer(buffer);
  }
  painter.DrawPixels(hdc, buffer->Pixels(), b, ZuRect(0, 0, buffer->Width(), buffer->Height()), 255);
}

void ZuShadowWidget::PaintFrame(HDC hdc, uint32_t fill, uint32_t border, int radius, double inset) {
  WidgetPainter painter(this);
  const ZuRect r = FrameRect();
  // The arrow takes precedence over the radius, and the inset counts only for the rounded frame.
  // Square corners are a plain fill with an outline of radius 0 over it.
  if (arrow_tip_) {
    painter.DrawCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, r, fill, border, radius, 0.5, 1);
  } else if (radius != 0) {
    painter.DrawBorderedRoundRect(hdc, r, fill, border, radius, inset, 1);
  } else {
    painter.FillRect(hdc, r, fill);
    painter.DrawRoundRect(hdc, r, border, 0, 0.5, 1);
  }
}

void ZuShadowWidget::Render(HDC hdc) {
  if (!hdc) return;
  // A style class decides the whole look: the widget's own colours are then ignored, and an active
  // mark other than 0 or 1 paints nothing.
  if (StyleStateSet* style = GetClassStyle()) {
    if (active_mark == 0) {
      const StyleRecord& s = style->normal();
      PaintFrame(hdc, s.bk_color, s.border_color, s.radius, s.round_offset);
    } else if (active_mark == 1) {
      const StyleRecord& s = style->onmouseover();
      // The shadow goes first so that the frame is painted over it.
      PaintShadow(hdc, s.shadow_padding, s.shadow_color, s.radius, s.border_width);
      PaintFrame(hdc, s.bk_color, s.border_color, s.radius, s.round_offset);
    }
    return;
  }
  // Without a style class, the background colour is the switch for everything: if it is not set,
  // shadow and border are left out too.
  if (!has_bk_color) return;
  PaintShadow(hdc, GetShadowPadding(), shadow_color, round_radius, border_width);
  WidgetPainter painter(this);
  const ZuRect r = FrameRect();
  if (arrow_tip_) {
    // The callout is given the border colour and draws fill and outline in one call, so this
    // branch returns before the separate border step.
    painter.DrawCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, r, bk_color, border_color, round_radius, 0.5,
                        1);
    return;
  }
  if (round_radius == 0)
    painter.FillRect(hdc, r, bk_color);
  else
    painter.FillRoundRect(hdc, r, bk_color, round_radius, 0.5);
  if (border) painter.DrawRoundRect(hdc, r, border_color, round_radius, 0.5, border_width);
}

namespace {
ZuWidget* NewShadowWidget(ZuWidget* parent) { return new ZuShadowWidget(parent); }
// The initializer registers the tag during static initialization; the flag itself is not read.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ZuShadowWidget", &NewShadowWidget);
}  // namespace
