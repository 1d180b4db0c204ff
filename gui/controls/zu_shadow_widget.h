// ZuShadowWidget ("ZuShadowWidget"): a container that draws a framed background behind its children,
// optionally with an arrow on its top edge and a soft blurred shadow. Children stack as in the
// vertical layout, or side by side with "horizon". Colours come from the style class ("normal" look
// at active mark 0, "onmouseover" look with the shadow at mark 1) or from the widget's own colour
// attributes. An edit box with "parent_shadow" switches the mark while it is active.
#pragma once
#include <string>

#include "gui/core/zu_box_layout.h"

class ZuShadowWidget : public ZuVerticalLayout {
 public:
  explicit ZuShadowWidget(ZuWidget* parent);

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuShadowWidget"; }

  // The bounds moved in by the content padding: where the frame is drawn.
  ZuRect FrameRect();

  int arrow_offset() const { return arrow_offset_; }
  int arrow_height() const { return arrow_height_; }
  int arrow_width() const { return arrow_width_; }
  bool arrow_tip() const { return arrow_tip_; }
  bool horizontal() const { return horizontal_; }
  const ZuRect& content_padding() const { return content_padding_; }

 private:
  // Renders the shadow into the widget's buffer when it has none of the bounds' size, then blends it.
  void PaintShadow(HDC hdc, const ZuRect& shadow_padding, uint32_t shadow_color, int radius, int border_width);
  void PaintFrame(HDC hdc, uint32_t fill, uint32_t border, int radius, double inset);
  void LayOutHorizontally();

  int arrow_offset_ = 8;
  int arrow_height_ = 5;
  int arrow_width_ = 10;
  bool arrow_tip_ = false;
  bool horizontal_ = false;
  bool reserved_ = false;
  ZuRect content_padding_;
};
