// Tree rows: children, expanding and the height bookkeeping, check state, captions, painting.
#include "gui/lists/zu_tree_view_item.h"

#include <algorithm>
#include <map>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

namespace {

// Child rows are stored as plain widgets, so tree behaviour is asked for through this cast; null
// or a widget of another class gives null.
ZuTreeViewItem* AsTreeRow(ZuWidget* w) { return dynamic_cast<ZuTreeViewItem*>(w); }
ZuCheckBoxInterface* AsCheckBox(ZuWidget* w) { return dynamic_cast<ZuCheckBoxInterface*>(w); }

// Accepts exactly "true" and "false". With other text the flag keeps its value, so an attribute
// with an unknown value leaves the default standing.
bool ReadFlag(const std::string& value, bool* flag) {
  if (value == "true") *flag = true;
  else if (value == "false") *flag = false;
  else return false;
  return true;
}

}  // namespace

// The format is checked before wsprintfW sees it, because a second conversion or one of another
// type would read an argument that is not passed. With a count of 3, "(%d)" gives "(3)", while
// "%d/%d" and "%s" both give "3".
std::u16string FormatChildCount(const std::u16string& format, int count) {
  // Exactly one integer conversion (flags, width, precision, l/h sizes allowed) besides "%%".
  int conversions = 0;
  bool integer = true;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      i = j;
      continue;
    }
    while (j < format.size() && (format[j] == u'-' || format[j] == u'+' || format[j] == u'0' || format[j] == u' ' ||
                                 format[j] == u'#'))
      ++j;
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') ++j;
    if (j < format.size() && format[j] == u'.') {
      ++j;
      while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') ++j;
    }
    while (j < format.size() && (format[j] == u'l' || format[j] == u'h')) ++j;
    // A format that breaks off inside a conversion, such as "100%", yields the zero unit here;
    // that is no integer type, so the bare number is returned.
    const char16_t c = j < format.size() ? format[j] : u'\0';
    if (c != u'd' && c != u'i' && c != u'u' && c != u'x' && c != u'X') integer = false;
    ++conversions;
    i = j;
  }
  if (conversions != 1 || !integer) return IntToWString(count);
  WCHAR buffer[1024];
  wsprintfW(buffer, format.c_str(), count);
  return std::u16string(buffer);
}

ZuTreeViewItem::ZuTreeViewItem(ZuWidget* parent, BaseListItemController* controller)
    : ZuListItemBase(parent, controller) {}

ZuTreeViewItem::~ZuTreeViewItem() = default;

// ---- Tree fields ----

ZuWidget* ZuTreeViewItem::GetParentItem() { return parent_item_.get(); }

// The static cast holds because SetParentItem is where the link is set, and it takes a
// ZuTreeViewItem. A parent that has been deleted reads as null.
ZuTreeViewItem* ZuTreeViewItem::GetParentTreeItem() const { return static_cast<ZuTreeViewItem*>(parent_item_.get()); }

void ZuTreeViewItem::SetParentItem(ZuTreeViewItem* parent_item) {
  parent_item_ = parent_item ? parent_item->GetWeakPtr() : base::WeakPtr<ZuWidget>();
}

// Rows deleted elsewhere are skipped here but keep their dead entry in child_items_ until
// TakeOutChild or AddChildItems drops it. Count children through this method, not through the size
// of the vector.
std::vector<ZuWidget*> ZuTreeViewItem::GetChildItems() const {
  std::vector<ZuWidget*> out;
  out.reserve(child_items_.size());
  for (const auto& w : child_items_)
    if (ZuWidget* row = w.get()) out.push_back(row);
  return out;
}

int ZuTreeViewItem::GetChildCount() const { return static_cast<int>(GetChildItems().size()); }

// Follows the last child downwards until a row has no children, which gives the final row of this
// subtree in display order; a childless row returns itself.
ZuWidget* ZuTreeViewItem::GetLastDescendant() {
  const std::vector<ZuWidget*> kids = GetChildItems();
  if (kids.empty()) return this;
  ZuTreeViewItem* last = AsTreeRow(kids.back());
  return last ? last->GetLastDescendant() : this;
}

ZuWidget* ZuTreeViewItem::FindChildByTreeId(const std::string& id) {
  for (ZuWidget* child : GetChildItems()) {
    ZuTreeViewItem* row = AsTreeRow(child);
    if (!row) return nullptr;
    if (row->HasTreeId(id)) return row;
  }
  return nullptr;
}

// The result is the number of children even when map is null, so a caller can ask for the count
// alone.
int ZuTreeViewItem::GetChildData(ZuGuiArgs* map) {
  const std::vector<ZuWidget*> kids = GetChildItems();
  if (map)
    for (ZuWidget* child : kids)
      if (AsTreeRow(child)) map->AddItem(child->GetGuiArgs()->Clone());
  return static_cast<int>(kids.size());
}

// The result counts the children, checked or not; the number of checked ones is the number of
// items added to the map.
int ZuTreeViewItem::GetCheckedChildData(ZuGuiArgs* map) {
  const std::vector<ZuWidget*> kids = GetChildItems();
  if (map)
    for (ZuWidget* child : kids)
      if (ZuTreeViewItem* row = AsTreeRow(child); row && row->IsItemChecked()) map->AddItem(row->GetGuiArgs()->Clone());
  return static_cast<int>(kids.size());
}

int ZuTreeViewItem::RowHeight() const { return list_controller_ ? list_controller_->GetRowHeight() : 0; }

// ---- Adding and removing children ----

void ZuTreeViewItem::AddChildItem(ZuWidget* row) {
  if (!row) return;
  // Neither the child's parent link nor the heights are touched here: SetParentItem and
  // ApplyExpand are separate steps. Rows already below the new child keep their old level.
  child_items_.push_back(row->GetWeakPtr());
  if (ZuTreeViewItem* t = AsTreeRow(row)) t->SetLevel(level_ + 1);
}

void ZuTreeViewItem::AttachChild(ZuWidget* row) {
  if (!row) return;
  AddChildItem(row);
  has_children_ = true;
  RefreshChildInfo();
  if (init_check_) checked_count_ = GetChildCount();
}

void ZuTreeViewItem::AddChildItems(const std::vector<ZuWidget*>& rows) {
  // Asked before the clear, since a list holding nothing but dead entries also counts as empty and
  // is then replaced.
  const bool take_over = GetChildItems().empty();
  if (take_over) child_items_.clear();
  for (ZuWidget* row : rows) {
    if (!row) continue;
    child_items_.push_back(row->GetWeakPtr());
    if (ZuTreeViewItem* t = AsTreeRow(row)) t->SetLevel(level_ + 1);
  }
  if (take_over) has_children_ = true;
}

void ZuTreeViewItem::TakeOutChild(ZuWidget* child) {
  // Drops dead entries in the same pass and reports nothing; heights, caption and events are left
  // to the caller.
  for (auto it = child_items_.begin(); it != child_items_.end();) {
    if (!it->get() || it->get() == child)
      it = child_items_.erase(it);
    else
      ++it;
  }
}

void ZuTreeViewItem::RaiseOwnEvent(ZuGuiArgs* map) { row_event_.Fire(this, map); }

void ZuTreeViewItem::RemoveChild(ZuWidget* child) {
  if (!child) return;
  bool found = false;
  for (const auto& w : child_items_) found = found || w.get() == child;
  if (!found) {
    // Not a tree child: a widget child leaves as with every widget.
    if (std::find(children.begin(), children.end(), child) != children.end()) ZuWidget::RemoveChild(child);
    return;
  }
  // The handlers run by RaiseOwnEvent may delete this row, so a weak pointer is taken while it
  // surely exists and is tested before members are used again.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  TakeOutChild(child);
  const int r = RowHeight();
  const int remaining = GetChildCount();
  // The child is already out of the list, so the heights come from the remaining rows. With 30 px
  // rows and three children, losing one from an expanded row leaves 60 and passes -30 on. Once a
  // collapse was reported, an expanded row just sets its own heights and passes nothing on.
  if (expanded_) {
    if (collapse_reported_)
      visible_height_ = full_height_ = remaining * r;
    else
      ApplyExpand(-1);
  } else if (collapse_reported_) {
    RefreshHeightsAfterRemoval();
  }
  if (has_child_info_) {
    RefreshChildInfo();
    if (remaining == 0) {
      ZuGuiArgs map;
      map.SetChildString("TREEID", GetGuiArg("TREEID"));
      map.SetChildString("EventName", "ChildEmpty");
      RaiseOwnEvent(&map);
      if (!alive.get()) return;
    }
  }
  // The count follows the removed child's own box, and never goes below 0.
  if (check_children_) {
    ZuTreeViewItem* row = AsTreeRow(child);
    if (row && row->IsItemChecked() && checked_count_ > 0) --checked_count_;
  }
  ZuGuiArgs map;
  CopyDataTo(&map);
  map.SetChildString("ElementId", WideToNarrow(element_id, 0));
  map.SetChildString("EventName", "TreeItemRemoved");
  RaiseOwnEvent(&map);
}

// Height part of RemoveChild for a child that RemoveChildren has already taken out. The two
// remaining combinations of the flags leave the heights as they are.
void ZuTreeViewItem::AdjustHeightsAfterChildLeft() {
  if (expanded_ && !collapse_reported_)
    ApplyExpand(-1);
  else if (!expanded_ && collapse_reported_)
    RefreshHeightsAfterRemoval();
}

void ZuTreeViewItem::RemoveChildren() {
  if (!parent || GetChildItems().empty()) return;
  // The area removes and deletes each row; this row may go away with a handler of its events.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  while (alive.get()) {
    // The list is read afresh in each round, because handlers run during a removal may have
    // changed it.
    const std::vector<ZuWidget*> kids = GetChildItems();
    if (kids.empty()) break;
    ZuWidget* child = kids.front();
    // Taken out first, so the child's RemoveSubtree no longer finds itself in this row's list:
    // RemoveChild then returns early, and no "ChildEmpty" or "TreeItemRemoved" is raised for it
    // here.
    TakeOutChild(child);
    base::WeakPtr<ZuWidget> child_alive = child->GetWeakPtr();
    if (ZuTreeViewItem* row = AsTreeRow(child)) {
      row->RemoveSubtree();
      if (child_alive.get()) row->SetParentItem(nullptr);
    }
    if (child_alive.get()) {
      if (ZuWidget* area = child->GetParent())
        area->RemoveContentChild(child);
    }
    if (!alive.get()) return;
    AdjustHeightsAfterChildLeft();
  }
}

void ZuTreeViewItem::RemoveSubtree() {
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  // The parent row raises its events inside this call, and a handler may delete this row; hence
  // the test that follows.
  if (ZuTreeViewItem* p = GetParentTreeItem()) p->RemoveChild(this);
  if (!alive.get()) return;
  // A row outside an area has no place to remove its descendants from, so it just forgets them.
  if (!parent) {
    child_items_.clear();
    return;
  }
  RemoveChildren();
}

// ---- Expanding and heights ----

ExpandCorrector* ZuTreeViewItem::NextCorrector() {
  // Changes climb row by row through the parents, and the top-level row hands them to the area's
  // corrector.
  if (ZuTreeViewItem* p = GetParentTreeItem()) return p;
  return container_corrector_;
}

void ZuTreeViewItem::Expand() {
  if (expanded_) return;
  expanded_ = true;
  for (ZuWidget* child : GetChildItems())
    if (AsTreeRow(child)) child->SetVisible(true);
  // full_height_ is what the children take up when shown. Three 30 px children give +90, which is
  // added to this row's visible height and to that of each row above it.
  OnHeightChanged(1, this, full_height_);
}

void ZuTreeViewItem::Collapse() {
  expanded_ = false;
  for (ZuWidget* child : GetChildItems())
    if (AsTreeRow(child)) child->SetVisible(false);
  // The visible height is passed on negated and becomes 0 here, while full_height_ stays, so a
  // later Expand can give the same height back. Repeating the call at 0 passes on 0.
  OnHeightChanged(2, this, -visible_height_);
}

void ZuTreeViewItem::OnHeightChanged(int kind, ZuWidget* row, int delta) {
  // Kinds 0 to 2 change the heights of the rows they pass through; 3 and 4 go up to the area
  // without touching them.
  if (kind <= 2) {
    visible_height_ += delta;
    // For a change further down, the full height follows the visible one. For the row's own
    // expanding or collapsing it must stay, or a collapse would lose the height to restore.
    if (row != this) full_height_ = visible_height_;
  }
  if (ExpandCorrector* next = NextCorrector()) next->OnHeightChanged(kind, row, delta);
}

// Call it after the child list has changed: the heights are set from the current children, and
// rows, the number added or negative when removed, gives the difference passed on. Two new 30 px
// rows report +60 when expanded, and kind 3 with -60 when collapsed.
void ZuTreeViewItem::ApplyExpand(int rows) {
  const int r = RowHeight();
  const int c = GetChildCount();
  ExpandCorrector* next = NextCorrector();
  if (expanded_) {
    visible_height_ = full_height_ = c * r;
    if (next) next->OnHeightChanged(0, this, r * rows);
  } else {
    visible_height_ = 0;
    full_height_ = c * r;
    if (next) next->OnHeightChanged(3, this, -r * rows);
    collapse_reported_ = true;
  }
}

void ZuTreeViewItem::RefreshHeightsAfterRemoval() {
  const int r = RowHeight();
  const int c = GetChildCount();
  full_height_ = c * r;
  visible_height_ = expanded_ ? c * r : 0;
  if (ExpandCorrector* next = NextCorrector()) next->OnHeightChanged(4, this, r);
}

// Collapse hides the direct children alone, so a grandchild still has its own flag set; walking up
// the parents is what makes it count as hidden.
bool ZuTreeViewItem::IsVisible() {
  if (!visible) return false;
  ZuTreeViewItem* p = GetParentTreeItem();
  return !p || p->IsVisible();
}

// ---- Caption and check state ----

void ZuTreeViewItem::RefreshChildInfo() {
  if (!has_child_info_) return;
  ZuWidget* caption = FindElement(child_info_id_);
  // A caption id that finds the row itself is ignored, so "Set" is not run on the row.
  if (!caption || caption == this) return;
  ZuGuiArgs args;
  args.SetChildString("Value", WideToNarrow(FormatChildCount(child_info_format_, GetChildCount()), 0));
  caption->ExecCommand(u"Set", &args);
}

ZuWidget* ZuTreeViewItem::FindCheckBox() {
  ZuWidget* box = FindElement(u"CHECK");
  return box != this && AsCheckBox(box) ? box : nullptr;
}

bool ZuTreeViewItem::IsItemChecked() {
  ZuCheckBoxInterface* box = AsCheckBox(FindCheckBox());
  return box && box->IsChecked();
}

namespace {

void SetRowBox(ZuTreeViewItem* row, bool checked) {
  if (auto* box = dynamic_cast<ZuCheckBoxInterface*>(row->FindElement(u"CHECK"))) box->SetCheck(checked);
}

}  // namespace

// Reaches this row and its direct children, not deeper rows, and leaves checked_count_ as it is.
void ZuTreeViewItem::ClearCheck() {
  SetRowBox(this, false);
  for (ZuWidget* child : GetChildItems())
    if (ZuTreeViewItem* row = AsTreeRow(child)) SetRowBox(row, false);
}

void ZuTreeViewItem::CheckWithChildren() {
  SetRowBox(this, true);
  for (ZuWidget* child : GetChildItems())
    if (ZuTreeViewItem* row = AsTreeRow(child)) SetRowBox(row, true);
}

void ZuTreeViewItem::OnChildCheckChanged(bool checked) {
  if (!check_children_) return;
  // The own box shows the mixed state; whether all or none are checked is the application's call.
  if (ZuCheckBoxInterface* box = AsCheckBox(FindCheckBox())) box->SetHalfCheck();
  // The count moves by one per report: with 2 checked, a third box gives 3 and clearing one goes
  // back to 2.
  checked_count_ += checked ? 1 : -1;
}

int ZuTreeViewItem::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return 0;
  // Rows without data of their own pass the event on unchanged, with no check handling.
  if (GetGuiArgs()->HasChildren()) {
    CopyDataTo(args);
    if (args->GetChildString("EventName") == "CheckBoxChanged" && args->GetChildString("ElementId") == "CHECK") {
      // The parent is updated first. If this row also governs children, the code below overwrites
      // TreeItemCheckCount, so handlers then read this row's count, not the parent's.
      ZuTreeViewItem* p = GetParentTreeItem();
      if (p && p->IsCheckChildren()) {
        p->OnChildCheckChanged(args->GetChildString("Value") == "true");
        args->SetChildString("TreeItemCheckCount", IntToString(p->GetCheckCount()));
      }
      ZuCheckBoxInterface* own = AsCheckBox(FindCheckBox());
      if (check_children_ && own) {
        const bool state = own->IsChecked();
        const std::vector<ZuWidget*> kids = GetChildItems();
        for (ZuWidget* child : kids)
          if (ZuTreeViewItem* row = AsTreeRow(child)) SetRowBox(row, state);
        // The children take the state of the box, so the count is all or nothing: 4 children give
        // 4 when checked and 0 when cleared.
        checked_count_ = state ? static_cast<int>(kids.size()) : 0;
        args->SetChildString("TreeItemCheckCount", IntToString(checked_count_));
      }
    }
  }
  return row_event_.Fire(this, args);
}

// ---- Attributes ----

void ZuTreeViewItem::SetAttribute(const char* name_c, const char* value_c) {
  ZuListItemBase::SetAttribute(name_c, value_c);
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  if (name == "expand") {
    ReadFlag(value, &expanded_);
  } else if (name == "always_show") {
    ReadFlag(value, &always_show_);
  } else if (name == "check_children") {
    ReadFlag(value, &check_children_);
  } else if (name == "init_check") {
    ReadFlag(value, &init_check_);
  } else if (name == "standard_tree") {
    ReadFlag(value, &standard_tree_);
  } else if (name == "child_info") {
    std::map<std::u16string, std::u16string> map;
    if (ParseBraceMapWide(value, &map)) {
      // A key missing from the braces gives an empty string here; an empty format has no
      // conversion, so the caption shows the bare number.
      child_info_id_ = map[u"id"];
      child_info_format_ = map[u"format"];
      has_child_info_ = true;
    }
  } else if (name == "height") {
    item_height_ = StringToInt(value);
    has_item_height_ = true;
  }
}

// ---- Placement and painting ----

ZuRect ZuTreeViewItem::BoundsForSlot(const ZuRect& r) {
  const int indent = GetIndent();
  // At level 2 the indent is 40: a 300 px slot at 0 becomes 40 to 300, or 40 to 340 with
  // standard_tree, which keeps the full width.
  return ZuRect().SetXYWH(r.left + indent, r.top, standard_tree_ ? r.Width() : r.Width() - indent, r.Height());
}

// Takes the slot, not the final bounds; handing it the row's own bounds would indent a second
// time. The first child is stretched over the whole row in the row's own coordinates.
void ZuTreeViewItem::SetPos(const ZuRect& r) {
  ZuWidget::SetPos(BoundsForSlot(r));
  if (!children.empty() && children[0]) children[0]->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
}

int ZuTreeViewItem::GetRowSpan() {
  // Every shown row above this one that is taller or shorter than the area's rows moves it by the
  // difference, whatever its level: a row's place is the sum of the heights above it.
  if (!parent) return 0;
  const int r = RowHeight();
  // With 30 px rows, shown rows of 50 and 20 above this one give 20 - 10 = 10.
  int span = 0;
  for (ZuWidget* w : parent->GetChildren()) {
    if (w == this) break;
    auto* row = dynamic_cast<ZuTreeViewItem*>(w);
    if (!row || !row->has_item_height_ || !row->IsVisible()) continue;
    span += row->item_height_ - r;
  }
  return span;
}

void ZuTreeViewItem::PaintItemForeground(HDC hdc, const ZuRect& dirty) {
  if (list_controller_ && parent) {
    const int walk = ParentWalkIndex();
    NotifyItemController();
    if (!GetParentTreeItem() || list_controller_->IsHoverVisibleEnabled()) UpdateHoverVisibleChild(walk, false);
    ZuRect place = list_controller_->GetRowRect(walk);
    place.Offset(0, GetRowSpan());
    if (has_item_height_) place.bottom = place.top + item_height_;
    // The row corrects its own place while painting. The comparison is made on indented bounds,
    // and SetPos is skipped when nothing moved, so an ordinary repaint sets no layout.
    if (!(BoundsForSlot(place) == bounds)) SetPos(place);
  }
  PaintRowContent(hdc, dirty);
}

void ZuTreeViewItem::PaintItemBackground(HDC hdc, const ZuRect& dirty) {
  WidgetPainter painter(this);
  painter.FillRect(hdc, bounds, 0xFFFFFFFFu);
  UpdateHoverVisibleChild(ParentWalkIndex(), false);
  PaintRowContent(hdc, dirty);
}

namespace {
// Runs during static initialisation. A row made here has no controller yet, which is why RowHeight
// and the painting test for one.
[[maybe_unused]] const bool kTreeItemRegistered = RegisterWidgetTag("TreeViewItem", [](ZuWidget*) -> ZuWidget* {
  return new ZuTreeViewItem(nullptr, nullptr);
});
}  // namespace
