/*
 * Follows the mouse over a label as a state (0 outside, 1 hovered, 2 pressed) and paints the text
 * in the hover colour for 1 and 2. The mouse handlers repaint only when the state changes, so
 * repeated moves inside the label cost nothing. Layouts named in attributes become companion
 * trees, and the hover tree takes over the painting while it is visible.
 */
#include "gui/controls/zu_edit_label.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/zu_widget_factory.h"

ZuEditLableWidget::ZuEditLableWidget(ZuWidget* parent) : ZuLableWidget(parent) {}

ZuEditLableWidget::~ZuEditLableWidget() {
  ClearHovered();
  // Click trees have the label as their parent, so they are destroyed here while the label is
  // still whole.
  click_widgets_.clear();
}

ZuWidget* ZuEditLableWidget::BuildTree(const char* layout) {
  ZuWidget* tree = LoadControlLayout(NarrowToWide(layout, 0), GetHwnd());
  if (!tree) return nullptr;
  tree->SetParent(this);
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  tree->BindEvent(u"AllEvent", handler);
  // Gives up the reference from creation, which leaves the handler to the tree's binding.
  handler->Release();
  return tree;
}

void ZuEditLableWidget::SetAttribute(const char* name, const char* value) {
  ZuLableWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "hover_widget") == 0) {
    ZuWidget* tree = BuildTree(value);
    if (!tree) return;
    AddChild(tree);
    tree->SetParent(this);
    hover_widget_ = tree->GetWeakPtr();
    tree->SetVisible(false);
  } else if (std::strcmp(name, "click_widget") == 0) {
    // The vector takes ownership; a layout that does not build adds nothing.
    if (ZuWidget* tree = BuildTree(value)) click_widgets_.emplace_back(tree);
  }
}

int ZuEditLableWidget::DoPaint(HDC hdc, const ZuRect& dirty) {
  ZuWidget* hover = hover_widget_.get();
  if (hover && hover->IsVisible()) {
    // The hover tree is painted directly, so the label's own visible flag has to be tested here.
    if (!visible) return 0;
    return hover->DoPaint(hdc, dirty);
  }
  return ZuLableWidget::DoPaint(hdc, dirty);
}

int ZuEditLableWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y) && mouse_state_ != 2) {
    mouse_state_ = 2;
    Invalidate();
  }
  return 0;
}

int ZuEditLableWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // With the button held only a hovered label turns pressed. A press begun outside and dragged
    // in keeps state 0, and letting go inside then makes it 1.
    if (wp & MK_LBUTTON) {
      if (mouse_state_ == 1) {
        mouse_state_ = 2;
        Invalidate();
      }
    } else if (mouse_state_ != 1) {
      mouse_state_ = 1;
      SetHovered();
      Invalidate();
    }
  } else if (mouse_state_ != 0) {
    mouse_state_ = 0;
    ClearHovered();
    Invalidate();
  }
  return 0;
}

int ZuEditLableWidget::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (mouse_state_ != 0) {
    mouse_state_ = 0;
    ClearHovered();
    Invalidate();
  }
  return 0;
}

int ZuEditLableWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // A release outside changes nothing here; a state of 2 returns to 0 with the next move outside
  // or the leave message.
  if (HitTest(p.x, p.y) && mouse_state_ != 1) {
    mouse_state_ = 1;
    SetHovered();
    Invalidate();
  }
  return 0;
}

void ZuEditLableWidget::Render(HDC hdc) { PaintText(hdc, mouse_state_ == 1 || mouse_state_ == 2 ? hover_color_ : text_color_); }

namespace {
ZuWidget* NewEditLabel(ZuWidget* parent) { return new ZuEditLableWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("EditLabel", &NewEditLabel);
}  // namespace
