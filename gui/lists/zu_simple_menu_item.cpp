/*
 * Draws and drives one menu row: mouse moves switch its hover state, painting reads that state,
 * and a button release inside the row fires the click event. Texts, colours, indent and menu id
 * come in as layout attributes. The class registers its tag during static initialization, so a
 * layout can create rows by name.
 */
#include "gui/lists/zu_simple_menu_item.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

ZuSimpleMenuItem::ZuSimpleMenuItem(ZuWidget* parent, BaseListItemController* controller, const std::u16string& text)
    : BaseListItem(parent, controller, nullptr, text) {}

ZuSimpleMenuItem::~ZuSimpleMenuItem() {
  ClearHovered();
  click_event_.Clear();
}

int ZuSimpleMenuItem::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // Acting only on a change of state keeps moves within the row from repainting each time.
    if (GetMouseInside() != 1) {
      SetMouseInside(1);
      if (parent) parent->Invalidate();
    }
  } else if (GetMouseInside() != 0) {
    SetMouseInside(0);
    Invalidate();
  }
  return 0;
}

int ZuSimpleMenuItem::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // The hover state is cleared before the event fires, so handlers already see the row as not
  // hovered.
  SetMouseInside(0);
  Invalidate();
  const std::string id = WideToNarrow(element_id, 0);
  // The bag is a local: handlers may use it only while Fire runs.
  ZuGuiArgs bag(id);
  bag.SetChildString("MenuId", WideToNarrow(menu_id_, 0));
  bag.SetChildString("EventName", "MenuClicked");
  click_event_.Fire(this, &bag);
  return 0;
}

void ZuSimpleMenuItem::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "text") == 0) {
    SetText(NarrowToWide(value, 0));
  } else if (std::strcmp(name, "text_color") == 0) {
    // Blanks and commas between the numbers both read.
    text_color_ = ParseLooseColor(value);
  } else if (std::strcmp(name, "hover_text_color") == 0) {
    hover_text_color_ = ParseLooseColor(value);
  } else if (std::strcmp(name, "hover_color") == 0) {
    hover_fill_color_ = ParseLooseColor(value);
  } else if (std::strcmp(name, "text_start") == 0) {
    text_start_ = StrToInt32(value);
  } else if (std::strcmp(name, "menu_id") == 0) {
    menu_id_ = NarrowToWide(value, 0);
  }
}

void ZuSimpleMenuItem::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  // Both names lead to the same click event; other names are ignored.
  if (name == u"clicked" || name == u"AllEvent") click_event_.AddHandler(handler);
}

void ZuSimpleMenuItem::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const bool hover = GetMouseInside() == 1;
  // The fill stops 10 short of the right edge, so a row 200 wide is filled for 190.
  if (hover) painter.FillRect(hdc, ZuRect().SetXYWH(b.left, b.top, b.Width() - 10, b.Height()), hover_fill_color_);
  painter.DrawText(hdc, GetText(), kControlFace,
                   ZuRect().SetXYWH(b.left + text_start_, b.top, b.Width() - 10, b.Height()),
                   hover ? hover_text_color_ : text_color_, 0, 1, true, 9, false, false, false, 3);
}

namespace {
ZuWidget* NewSimpleMenuItem(ZuWidget* parent) { return new ZuSimpleMenuItem(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("MenuItem", &NewSimpleMenuItem);
}  // namespace
