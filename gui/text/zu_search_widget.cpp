/*
 * Combines an edit box and a clear button over a background image and reports the text to one
 * listener. A change in the box arrives at OnTextChanged, which switches the button and passes the
 * text on; a click on the button takes its own path through OnClicked. The hint is not part of the
 * text: Render draws it whenever IsTipShown allows, using the state that OnLButtonDown keeps.
 */
#include "gui/text/zu_search_widget.h"

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

namespace {

// The initializer does the registering during static initialization; the constant itself is never
// read.
[[maybe_unused]] const bool kRegSearch =
    RegisterWidgetTag("Search", [](ZuWidget* p) -> ZuWidget* { return new ZuSearchWidget(p); });

}  // namespace

ZuSearchWidget::ZuSearchWidget(ZuWidget* parent) : ZuWidget(parent) {
  edit_ = new ZuRichEditWrapper(this, GetHwnd(), ES_AUTOHSCROLL, true);
  edit_->DisableDefaultBackground();
  edit_->SetEditListener(this);
  clear_ = new ZuButton(this, ZuRect(), u"", u"", this);
  clear_->SetVisible(false);
}

ZuSearchWidget::~ZuSearchWidget() = default;

void ZuSearchWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string n = name;
  if (n == "image") {
    background_ = GetSkinImage(NarrowToWide(value, 0));
    if (background_) {
      // Only the left half of the image is used, here and in Render: an image 400 wide makes the
      // widget 200 wide.
      SetWidth(background_->width / 2);
      SetHeight(background_->height);
    }
  } else if (n == "btn_image") {
    if (clear_) clear_->SetImage(NarrowToWide(value, 0));
  } else if (n == "tip_color") {
    tip_color_ = ParseColorValue(value);
  } else if (n == "tip_text") {
    tip_ = NarrowToWide(value, 0);
    if (!tip_.empty()) has_tip_ = true;
  }
  // The field takes every attribute too (its own ones are what the layouts give it here).
  if (edit_) edit_->SetAttribute(name, value);
}

void ZuSearchWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int W = GetWidth() - 30;
  if (edit_) edit_->SetPos(ZuRect().SetXYWH(20, IsFontYahei() ? -1 : 1, W, GetHeight() + 1));
  if (clear_)
    clear_->SetPos(ZuRect().SetXYWH(GetWidth() - clear_->GetFixedWidth() - 8, 4, clear_->GetFixedWidth(),
                                    clear_->GetFixedHeight()));
}

int ZuSearchWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  if (!has_tip_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool inside = HitTest(p.x, p.y);
  // A press inside suppresses the hint, a press outside lifts that; a repaint is asked for only
  // when the state flips.
  if (inside != tip_suppressed_) {
    tip_suppressed_ = inside;
    Invalidate();
  }
  return 0;
}

bool ZuSearchWidget::IsTipShown() {
  if (!edit_) return false;
  ZuRichEdit* field = edit_->GetRichEdit();
  const bool field_focused = field && field->IsFocused();
  // Suppression counts only while the field has the focus, so an empty field shows its hint again
  // after losing it.
  if (tip_suppressed_ && field_focused) return false;
  return has_tip_ && !tip_.empty() && edit_->GetText().empty();
}

void ZuSearchWidget::Render(HDC hdc) {
  ZuWidget::Render(hdc);
  WidgetPainter painter(this);
  if (background_)
    painter.DrawBitmap(hdc, background_, GetBounds(),
                       ZuRect().SetXYWH(0, 0, background_->width / 2, background_->height), 255);
  if (IsTipShown())
    painter.DrawText(hdc, tip_, u"微软雅黑", GetBounds(), tip_color_, 1, 1, false, 9, false, false, true, 3);
}

void ZuSearchWidget::OnTextChanged(ZuWidget*, const std::u16string& text) {
  if (clear_) clear_->SetVisible(!text.empty());
  if (listener_) listener_->OnSearchTextChanged(text);
}

void ZuSearchWidget::OnClicked(ZuButton* button, int) {
  if (button != clear_ || !edit_) return;
  clear_->SetVisible(false);
  edit_->SetText(std::u16string());
  // SetText already made the empty text the box's current text, and the box ignores a report of
  // equal text, so the listener is told here.
  if (listener_) listener_->OnSearchTextChanged(std::u16string());
}
