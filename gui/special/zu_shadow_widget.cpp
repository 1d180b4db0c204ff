// The shadow frame: layout, attributes, the arrow-offset command and the framed face.
#include "gui/special/zu_shadow_widget.h"

#include <cstdlib>
#include <cstring>

#include "gui/core/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/widget_painter.h"
#include "gui/draw/zu_image.h"
#include "gui/draw/zu_style_sheet.h"

// Stacks or lines up its children and paints a frame with a shadow and an optional arrow behind
// them. SetPos picks the direction, and Render takes its colours either from the class style or
// from the widget's own attributes. The shadow covers the whole bounds and is kept in a pixel
// buffer between paints, while the frame is drawn over it, inset by the content padding. A change
// of size or the SetArrowOffset command discards the buffer.
ZuShadowWidget::ZuShadowWidget(ZuWidget* parent) : ZuVerticalLayout(parent) {}

void ZuShadowWidget::SetAttribute(const char* name, const char* value) {
  ZuVerticalLayout::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "arrow_tip") == 0) {
    // A value other than "true" or "false" leaves the flag as it was.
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
    // The last two numbers are stored as width and height, and FrameRect takes them as the right
    // and bottom insets.
    content_padding_ = ZuRect().SetXYWH(ClampLayoutCoord(v[0]), ClampLayoutCoord(v[1]), ClampLayoutCoord(v[2]),
                                        ClampLayoutCoord(v[3]));
  } else if (std::strcmp(name, "horizon") == 0) {
    // The value is not looked at; naming the attribute is enough.
    horizontal_ = true;
  }
}

void ZuShadowWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuVerticalLayout::ExecCommand(name, args);
  // The base class has already seen the command here; disable_exec only holds back the handling
  // below.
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
  // Calls the plain widget's SetPos, passing over the vertical layout, which would otherwise stack
  // the children first. The size must be set before the children are laid out from it.
  ZuWidget::SetPos(rect);
  LayOutHorizontally();
}

void ZuShadowWidget::LayOutHorizontally() {
  zu_box_layout::LoadRemoteDocOnPlacement(this);
  const int W = GetWidth(), H = GetHeight();
  int fixed = 0, flexible = 0;
  for (ZuWidget* c : children) {
    // Both loops must skip the same children, or the shares would not match the slots handed out.
    if (!c || !c->IsVisible()) continue;
    if (c->GetFixedWidth() != 0)
      fixed += c->GetFixedWidth();
    else
      ++flexible;
  }
  const int rest = W - fixed;
  // Children without a fixed width split what is left: 300 wide with one child of 100 and two
  // flexible ones gives 100 each. The tests avoid a division by zero and a negative share; a
  // remainder stays empty at the right.
  const int share = (flexible > 0 && rest > 0) ? rest / flexible : 0;
  int x = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int fw = c->GetFixedWidth();
    const int fh = c->GetFixedHeight();
    const int w = fw != 0 ? fw : share;
    const int height = fh != 0 ? p.Height() + fh : H + p.Height();
    c->SetPos(ZuRect().SetXYWH(p.left + x, p.top, p.Width() + w, height));
    // A fixed child advances x by the width it was just placed with, padding included, a flexible
    // one by the bare share. The left padding shifts only the child itself.
    x += fw != 0 ? c->GetWidth() : share;
  }
}

ZuRect ZuShadowWidget::FrameRect() {
  ZuRect r = GetBounds();
  r.left += content_padding_.left;
  r.top += content_padding_.top;
  // Width() is the third pos_padding number: with 10,8,12,14 and bounds from 0,0 to 200,100 the
  // frame runs from 10,8 to 188,86.
  r.right -= content_padding_.Width();
  r.bottom -= content_padding_.Height();
  return r;
}

void ZuShadowWidget::PaintShadow(HDC hdc, const ZuRect& shadow_padding, uint32_t shadow_color, int radius,
                                 int border_width) {
  const ZuRect b = GetBounds();
  PixelBuffer* buffer = GetShadowBuffer();
  // Only the size is compared. A change of colour, radius or arrow does not show until the buffer
  // is freed.
  if (buffer && (buffer->Width() != b.Width() || buffer->Height() != b.Height())) {
    FreeShadowBuffer();
    // The local pointer must be cleared too, so that the branch below renders a new buffer.
    buffer = nullptr;
  }
  WidgetPainter painter(this);
  if (!buffer) {
    auto* fresh = new PixelBuffer();
    // The shadow is rendered over the whole bounds, so the buffer matches the size it is checked against.
    if (arrow_tip_)
      painter.DrawShadowCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, b, shadow_padding, shadow_color,
                                shadow_color, shadow_color, radius, 0.5, border_width, fresh);
    else
      painter.DrawShadowRoundRect(hdc, b, shadow_padding, shadow_color, radius, 0.5, border_width, fresh);
    if (!fresh->Pixels()) {
      // Nothing to show (no shadow colour or an empty shape): keep no buffer.
      delete fresh;
      return;
    }
    // Until here this function owns the buffer and deletes it on failure; from now on the widget
    // keeps it for later paints.
    SetShadowBuffer(fresh);
    buffer = fresh;
  }
  painter.DrawPixels(hdc, buffer->Pixels(), b, ZuRect(0, 0, buffer->Width(), buffer->Height()), 255);
}

// The arrow shape wins over the radius, and inset counts only for a rounded frame without an
// arrow.
void ZuShadowWidget::PaintFrame(HDC hdc, uint32_t fill, uint32_t border, int radius, double inset) {
  WidgetPainter painter(this);
  const ZuRect r = FrameRect();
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
  // A class style replaces the widget's own colours entirely. The shadow belongs to the mouse-over
  // state, and a mark other than 0 or 1 paints nothing.
  if (StyleStateSet* style = GetClassStyle()) {
    if (active_mark == 0) {
      const StyleRecord& s = style->normal();
      PaintFrame(hdc, s.bk_color, s.border_color, s.radius, s.round_offset);
    } else if (active_mark == 1) {
      const StyleRecord& s = style->onmouseover();
      PaintShadow(hdc, s.shadow_padding, s.shadow_color, s.radius, s.border_width);
      PaintFrame(hdc, s.bk_color, s.border_color, s.radius, s.round_offset);
    }
    return;
  }
  // Without a background colour the shadow is left out as well.
  if (!has_bk_color) return;
  // Painted first, because the frame has to lie on top of it.
  PaintShadow(hdc, GetShadowPadding(), shadow_color, round_radius, border_width);
  WidgetPainter painter(this);
  const ZuRect r = FrameRect();
  if (arrow_tip_) {
    painter.DrawCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, r, bk_color, border_color, round_radius, 0.5,
                        1);
    // The callout was given the border colour already, so the outline below is not for it.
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
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ZuShadowWidget", &NewShadowWidget);
}  // namespace
