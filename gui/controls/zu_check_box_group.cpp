/*
 * Manages a titled set of check boxes, laid out in a column or in wrapping rows. The group is both
 * parent and listener of the boxes it makes: state changes arrive through OnCheckBoxChanged and
 * become script events, while change events are routed through a relay handler. SetPos does the
 * final layout, replacing the provisional places given when boxes are added.
 */
#include "gui/controls/zu_check_box_group.h"

#include <cstring>

#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

ZuCheckBoxGroup::ZuCheckBoxGroup(ZuWidget* parent) : ZuWidget(parent) {}

ZuCheckBoxGroup::~ZuCheckBoxGroup() {
  // The boxes hold this group as their listener; they go with the children, after this point.
  for (ZuWidget* c : children)
    if (auto* box = dynamic_cast<ZuCheckBox*>(c))
      if (box->check_listener() == this) box->SetListener(nullptr);
  change_event_.Clear();
}

ZuCheckBox* ZuCheckBoxGroup::AddCheckBox() {
  auto* box = new ZuCheckBox(this, this, ZuRect(), std::u16string());
  // The colour is taken once, at creation, so a text colour set on the group later does not reach
  // this box.
  box->SetTextColor(text_color_);
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  box->BindEvent(u"CheckBoxChanged", handler);
  // Drops the reference held here, after BindEvent has passed the handler on.
  handler->Release();
  // The position uses n - 1 because the new box already counts as a child. In a column with a
  // spacing of 5, the third box lands at 2 * (5 + 17) = 44.
  const int n = GetChildCount();
  if (horizontal_)
    box->SetBoundsRect(ZuRect().SetXYWH((n - 1) * (item_width_ + item_space_), 0, item_width_, GetHeight()));
  else
    box->SetBoundsRect(ZuRect().SetXYWH(0, (n - 1) * (item_space_ + 17), GetWidth(), 17));
  return box;
}

void ZuCheckBoxGroup::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string v = value;
  // Attributes shared by item groups are tried first, and a name recognised there goes no further.
  if (ReadItemGroupAttribute(name, v, {horizontal_, title_, item_space_, item_width_, title_color_, text_color_}))
    return;
  if (std::strcmp(name, "trigger_event") == 0) {
    // "true" turns the hooks off, as layouts expect.
    if (v == "true")
      hooks_on_ = false;
    else if (v == "false")
      hooks_on_ = true;
  }
}

void ZuCheckBoxGroup::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"CheckBoxChanged" || name == u"AllEvent") change_event_.AddHandler(handler);
}

int ZuCheckBoxGroup::FireEvent(ZuObject*, ZuGuiArgs* args) {
  // The group's id is added before its handlers run. The bag is passed on and not copied, so
  // whatever a handler writes is there for the caller to read.
  if (args) args->SetChildString("CheckBoxGroup", WideToNarrow(element_id, 0));
  return change_event_.Fire(this, args);
}

void ZuCheckBoxGroup::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Set") {
    const std::string v = args->GetChildString("Value");
    if (v != "true" && v != "false") return;
    // Walks a copy, so a change to children during the loop cannot upset it. The boxes are set
    // without notifying, so a bulk set runs neither "on_full_check" nor "on_half_check".
    std::vector<ZuWidget*> list = children;
    for (ZuWidget* c : list)
      if (auto* box = dynamic_cast<ZuCheckBox*>(c)) box->SetCheckNoNotify(v == "true");
  } else if (name == u"GetCheck") {
    // Lists the ids of checked boxes. With none checked, an empty list is still attached, so
    // "check_items" is present either way.
    auto* items = new ZuGuiArgs();
    for (ZuWidget* c : children) {
      auto* box = dynamic_cast<ZuCheckBox*>(c);
      if (!box || !box->IsChecked()) continue;
      auto* item = new ZuGuiArgs();
      item->SetChildString("id", WideToNarrow(box->GetElementId(), 0));
      items->AddItem(item);
    }
    args->SetChild("check_items", items);
  }
}

void ZuCheckBoxGroup::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // A title reserves 20 pixels. With a title and a spacing of 5, the first row starts at 25 and
  // the second at 25 + 22 = 47.
  const int top = (title_.empty() ? 0 : 20) + item_space_;
  std::vector<ZuWidget*> list = children;
  if (!horizontal_) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i])
        list[i]->SetPos(ZuRect().SetXYWH(0, (item_space_ + 17) * static_cast<int>(i) + top, item_width_, 17));
    return;
  }
  int col = 0, row = 0, used = 0;
  for (ZuWidget* c : list) {
    if (!c) continue;
    c->SetPos(ZuRect().SetXYWH((item_width_ + item_space_) * col, (item_space_ + 17) * row + top, item_width_, 17));
    used += item_width_ + item_space_;
    col += 1;
    if (used > GetWidth()) {
      used = 0;
      col = 0;
      row += 1;
    }
  }
}

// One unchecked box is enough for "on_half_check", so that event also runs when no box is checked
// at all. If the last open box is clicked, "on_full_check" runs; should a handler then refuse the
// click, the box notifies again and "on_half_check" follows.
void ZuCheckBoxGroup::OnCheckBoxChanged(ZuWidget*, bool) {
  if (!hooks_on_) return;
  bool full = true;
  for (ZuWidget* c : children) {
    auto* box = dynamic_cast<ZuCheckBox*>(c);
    if (box && !box->IsChecked()) {
      full = false;
      break;
    }
  }
  FireScriptEvent(full ? u"on_full_check" : u"on_half_check");
}

void ZuCheckBoxGroup::Render(HDC hdc) {
  if (title_.empty()) return;
  WidgetPainter painter(this);
  painter.DrawText(hdc, title_, kControlFace, GetBounds(), title_color_, 0, 0, false, 9, false, false, false, 3,
                   false);
}

namespace {
ZuWidget* NewGroup(ZuWidget* parent) { return new ZuCheckBoxGroup(parent); }
// Inside a group the group makes the box (and is its listener); elsewhere a box stands alone.
ZuWidget* NewCheckBox(ZuWidget* parent) {
  // Only the direct parent is tested, so a box nested in another widget inside the group is not
  // made by the group and does not get it as listener.
  if (auto* group = dynamic_cast<ZuCheckBoxGroup*>(parent)) return group->AddCheckBox();
  return new ZuCheckBox(parent);
}
[[maybe_unused]] const bool kGroup = RegisterWidgetTag("CheckBoxGroup", &NewGroup);
// Registered beside the group because creating a box has to know the group type.
[[maybe_unused]] const bool kBox = RegisterWidgetTag("CheckBox", &NewCheckBox);
}  // namespace
