/*
 * Shows a skin image stretched over the bounds, with an optional icon glyph on top. SetImage,
 * reached from attributes and bound documents, also resizes the widget to the image, while the
 * constructor keeps the given rectangle. A hover layer loaded from a layout is owned here and
 * opened by OnMouseMove. FireEvent adds the picture's own arguments to an event before its
 * handlers run.
 */
#include "gui/controls/zu_picture.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

ZuPictureWidget::ZuPictureWidget(ZuWidget* parent, const ZuRect& rect, const std::u16string& image)
    : ZuWidget(parent) {
  icon_code = 0;
  if (!image.empty()) image_ = GetSkinImage(image);
  SetBoundsRect(rect);
}

void ZuPictureWidget::SetImage(const std::u16string& name) {
  // An empty name keeps the current image. If the lookup yields null, the picture is left without
  // an image but keeps its size.
  if (name.empty()) return;
  image_ = GetSkinImage(name);
  if (!image_) return;
  SetWidth(image_->width);
  SetHeight(image_->height);
}

void ZuPictureWidget::BuildHoverLayer(const std::u16string& layout) {
  ZuWidget* layer = LoadControlLayout(layout, GetHwnd());
  // A failed load keeps the hover layer set before.
  if (!layer) return;
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  layer->BindEvent(u"AllEvent", handler);
  handler->Release();
  layer->MarkAsHoverLayer(true);
  // The hover layer is not one of the children: the picture keeps it for its life.
  owned_hover_layer_.reset(layer);
  SetHoverLayer(layer);
}

void ZuPictureWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "image") == 0)
    SetImage(NarrowToWide(value, 0));
  else if (std::strcmp(name, "mouse_hover_layer") == 0)
    BuildHoverLayer(NarrowToWide(value, 0));
}

void ZuPictureWidget::BindDocument(const std::string&, ZuGuiArgs* args) {
  if (args) SetImage(NarrowToWide(args->GetString(), 0));
}

int ZuPictureWidget::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  ZuWidget* layer = GetHoverLayer();
  if (!layer) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // hover_ remembers that this entry was dealt with, so the layer is asked for once per entry
    // and not on each move. A layer that already has the focus is not shown again.
    if (hover_ != 1) {
      hover_ = 1;
      if (!layer->IsFocused()) ShowHoverLayer();
    }
  } else {
    hover_ = 0;
  }
  return 0;
}

int ZuPictureWidget::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (args) {
    ZuGuiArgs* own = GetGuiArgs();
    // The picture's values overwrite those of the same name in the event. Only strings are copied
    // in this loop, so the nested "gui_arg" is cloned separately below.
    for (const auto& [key, child] : own->GetChildren())
      if (child) args->SetChildString(key, child->GetString());
    args->SetChildString("CallerWidgetId", WideToNarrow(element_id, 0));
    if (ZuGuiArgs* gui_arg = own->GetChild("gui_arg")) args->SetChild("gui_arg", gui_arg->Clone());
  }
  return all_event_handlers.Fire(this, args);
}

void ZuPictureWidget::Render(HDC hdc) {
  ZuWidget::Render(hdc);
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  if (image_) painter.DrawBitmap(hdc, image_, b, ZuRect(0, 0, image_->width, image_->height), 255);
  if (class_style && icon_code) {
    const StyleRecord& n = class_style->normal();
    // The style's radius serves as the glyph size unless a separate icon padding was given, whose
    // Width() is then the size. The offsets only move the box: with b.left 10, o.left 4 and width
    // 32 it starts at 14 and is still 32 wide.
    ZuRect o = n.text_padding;
    int size = n.radius;
    if (font_awesome_padding_given) {
      o = text_padding;
      size = font_awesome_padding.Width();
    }
    const ZuRect box = ZuRect().SetXYWH(b.left + o.left, b.top + o.top, b.Width(), b.Height());
    // The cast keeps 16 bits, so an icon code must fit in one UTF-16 unit.
    painter.DrawIconText(hdc, std::u16string(1, static_cast<char16_t>(icon_code)), box, n.bk_color, 1, 1, ico_anti,
                         size);
  }
}

namespace {
ZuWidget* NewPicture(ZuWidget* parent) { return new ZuPictureWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Image", &NewPicture);
}  // namespace
