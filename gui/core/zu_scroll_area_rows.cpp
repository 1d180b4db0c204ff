// The vertical scroll area: rows entering and leaving, hover and selection, the search-results area,
// sorting, context menus and the bulk operations over all rows.
//
// Ownership of rows shown in a search-results area: such an area (one with a live source area other
// than itself) borrows the rows of its source. It never deletes them: emptying it, or destroying it,
// hands them back (parent, controller, list interface). The source area takes its rows out of the
// results list before it deletes any of them, also when it is destroyed first. So every row is
// destroyed exactly once.
#include <algorithm>
#include <string>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/core/zu_scroll_area.h"

namespace {

// The cast gives null for a null widget and for a child that is no list row, so callers need just
// one test on the result.
BaseListItemInterface* AsListItem(ZuWidget* w) { return dynamic_cast<BaseListItemInterface*>(w); }

base::WeakPtr<ZuWidget> WeakOf(ZuWidget* w) { return w ? w->GetWeakPtr() : base::WeakPtr<ZuWidget>(); }

}  // namespace

// Rows are numbered from 1 and start behind the first RowBase() children, which are no rows. With
// a RowBase() of 2, row 1 is children[2] and row 3 is children[4]. A number outside 1 to
// GetItemCount() gives null.
ZuWidget* ZuVerticalScrollArea::GetRow(int n) const {
  if (n < 1 || n > GetItemCount()) return nullptr;
  return children[static_cast<size_t>(RowBase() + n - 1)];
}

// The result is an index into children, not a row number. Callers compare it with RowBase(): one
// test then rejects both a missing widget (-1) and a child that is no row.
int ZuVerticalScrollArea::ChildIndexOf(const ZuWidget* widget) const {
  if (!widget) return -1;
  // Rows are found from the end: new rows, the usual subject, are there.
  for (size_t i = children.size(); i-- > 0;)
    if (children[i] == widget) return static_cast<int>(i);
  return -1;
}

// ---- Adding rows ----

void ZuVerticalScrollArea::WireRow(ZuWidget* row, int position) {
  // Parent, controller and list interface are set together here, and HandBack points the same
  // three at the source again. A new link between a row and its area has to be added in both
  // places.
  row->SetParent(this);
  if (BaseListItemInterface* item = AsListItem(row)) {
    item->SetItemController(this);
    item->SetListArea(this);
  }
  // Its real place comes from UpdateItemRect when it is first painted.
  row->SetPos(ZuRect().SetXYWH(0, (position - 1) * row_height_, GetWidth() - bar_width_, row_height_));
}

void ZuVerticalScrollArea::InsertRowAt(ZuWidget* row, int child_index) {
  // A row made with the area as its parent is in the list already: it moves.
  if (row->GetParent() == this) {
    const int at = ChildIndexOf(row);
    // Taking the row out first shifts what lies behind it by one. A row at index 3 that should go
    // to index 6 must be inserted at 5 after the erase, or it would land one place too far down.
    if (at >= RowBase()) {
      children.erase(children.begin() + at);
      if (at < child_index) --child_index;
    }
  }
  InsertChild(row, child_index);
  WireRow(row, GetItemCount());
  UpdateScrollRange();
  Invalidate();
}

void ZuVerticalScrollArea::AddItem(ZuWidget* row, ZuWidget* anchor) {
  if (!row || row == anchor) return;
  // Without an anchor the row goes to the end. An anchor that is not a child of this area leaves
  // the list as it was, and the row stays with the caller.
  if (!anchor) {
    InsertRowAt(row, GetChildCount());
    return;
  }
  const int at = ChildIndexOf(anchor);
  if (at < 0) return;
  InsertRowAt(row, at + 1);
}

// Each inserted row becomes the anchor of the next, so the given order is kept: a and b after x
// give x, a, b. Unlike AddItem, a null anchor is not found among the children and adds nothing.
void ZuVerticalScrollArea::AddItemsAfter(const std::vector<ZuWidget*>& rows, ZuWidget* anchor) {
  ZuWidget* after = anchor;
  for (ZuWidget* row : rows) {
    if (!row || row == after) continue;
    const int at = ChildIndexOf(after);
    if (at < 0) return;
    InsertRowAt(row, at + 1);
    after = row;
  }
}

void ZuVerticalScrollArea::AddItemFront(ZuWidget* row) {
  if (!row) return;
  InsertRowAt(row, RowBase());
}

// The present rows go first: handed back if they are borrowed, otherwise deleted. So for an area
// that owns its rows, `rows` must not contain one of the present rows.
void ZuVerticalScrollArea::ResetItems(const std::vector<ZuWidget*>& rows) {
  RestoreSourceItems();
  for (ZuWidget* row : rows) AddItem(row, nullptr);
  UpdateScrollRange();
}

// ---- Removing rows ----

bool ZuVerticalScrollArea::BorrowsRows() const {
  // The link to the source is weak. Once the source is destroyed it reads as null, and this area
  // then counts as the owner of the rows it still holds.
  ZuVerticalScrollArea* source = GetSourceArea();
  return source && source != this;
}

void ZuVerticalScrollArea::HandBack(ZuWidget* row) {
  ZuVerticalScrollArea* source = GetSourceArea();
  // A null row or a source that is gone leaves the row's links as they are.
  if (!row || !source) return;
  row->SetParent(source);
  if (BaseListItemInterface* item = AsListItem(row)) {
    item->SetItemController(source);
    item->SetListArea(source);
  }
}

void ZuVerticalScrollArea::RestoreSourceItems() {
  // The rows are copied out and cut from children before one of them is handed back or deleted, so
  // the child list never holds a row that is already gone. The children below RowBase() stay.
  std::vector<ZuWidget*> rows(children.begin() + RowBase(), children.end());
  children.resize(static_cast<size_t>(RowBase()));
  // The rows left: they are no longer hovered or selected here.
  hover_item_.reset();
  selected_item_.reset();
  edit_item_.reset();
  hover_index_ = selected_index_ = -1;
  // The test has to match the one in RemoveRow and RemoveAllItems. Deleting here while the rows
  // are borrowed would leave the source with dangling pointers.
  if (BorrowsRows()) {
    for (ZuWidget* row : rows) HandBack(row);
  } else {
    // Rows of an area without a source belong to nobody else.
    for (ZuWidget* row : rows) delete row;
  }
}

// Takes a row out of this list without deleting it or handing it back. RemoveRow calls it on a
// results area before the source deletes the row. If the row is not shown here, ChildIndexOf gives
// -1 and just the scroll range is refreshed.
void ZuVerticalScrollArea::ForgetBorrowedRow(ZuWidget* row) {
  if (row == GetHoverItem()) ClearHoverItem();
  if (row == GetSelectedItem()) ClearSelection();
  const int at = ChildIndexOf(row);
  if (at >= RowBase()) children.erase(children.begin() + at);
  UpdateScrollRange();
}

bool ZuVerticalScrollArea::RemoveRow(ZuWidget* row, bool clear_edit) {
  if (!row) return false;
  if (BorrowsRows()) {
    // A results area deletes nothing: the row goes through its owner.
    ZuVerticalScrollArea* source = GetSourceArea();
    // This has to be read before ForgetBorrowedRow, after which the row can no longer be found
    // here.
    const bool here = ChildIndexOf(row) >= RowBase();
    ForgetBorrowedRow(row);
    // The source does the deleting. If it does not list the row, nothing is deleted and the result
    // tells whether this area had been showing it.
    if (source->ChildIndexOf(row) >= source->RowBase()) return source->RemoveRow(row, clear_edit);
    return here;
  }
  const int at = ChildIndexOf(row);
  if (at < RowBase()) return false;
  // Hover, edit and selection are dropped while the row is still alive, because clearing them
  // sends messages and calls observers that may still look at it.
  if (row == GetHoverItem()) ClearHoverItem();
  if (clear_edit && row == GetEditItem()) edit_item_.reset();
  if (row == GetSelectedItem()) ClearSelection();
  ZuVerticalScrollArea* search = GetSearchArea();
  // The results area must let go of the row before the delete below, otherwise its child list
  // would keep a dangling pointer.
  if (search && search != this) search->ForgetBorrowedRow(row);
  // Handlers above may have moved rows.
  const int now = ChildIndexOf(row);
  if (now >= RowBase()) children.erase(children.begin() + now);
  delete row;
  UpdateScrollRange();
  Invalidate();
  return true;
}

bool ZuVerticalScrollArea::RemoveItem(ZuWidget* row) { return RemoveRow(row, true); }

// Same path as RemoveItem, but the edit item is not reset explicitly. It is held by a weak
// pointer, which reads as null once the row is deleted.
void ZuVerticalScrollArea::RemoveContentChild(ZuWidget* child) { RemoveRow(child, false); }

void ZuVerticalScrollArea::RemoveChild(ZuWidget* child) {
  // The vertical bar is part of the area.
  if (child && child == vbar_) return;
  ZuWidget::RemoveChild(child);
}

// Removes the first match only. Returning at once also matters for the loop, since a removal
// shifts the numbers of the rows behind it.
bool ZuVerticalScrollArea::RemoveItemByKeyValue(const std::string& key, const std::string& value) {
  for (int n = 1; n <= GetItemCount(); ++n) {
    ZuWidget* row = GetRow(n);
    if (row->GuiArgEquals(key, value)) return RemoveItem(row);
  }
  return false;
}

// The results list is cut without handing the rows back, which is right only because
// RemoveAllItems deletes those same rows straight afterwards. Another caller that keeps the rows
// would need RestoreSourceItems on the results area instead.
void ZuVerticalScrollArea::ClearSearchAreaRows() {
  ZuVerticalScrollArea* search = GetSearchArea();
  if (!search || search == this) return;
  search->ClearSelection();
  search->ClearHoverItem();
  search->children.resize(static_cast<size_t>(search->RowBase()));
  search->UpdateScrollRange();
  if (search->vbar_) search->vbar_->SetScrollPos(0);
}

void ZuVerticalScrollArea::RemoveAllItems() {
  if (BorrowsRows()) {
    // RestoreSourceItems resets the selection silently, so ClearSelection runs first to let the
    // observers know.
    ClearSelection();
    RestoreSourceItems();
    extra_height_ = 0;
    UpdateScrollRange();
    if (vbar_) vbar_->SetScrollPos(0);
    Invalidate();
    return;
  }
  // The results area is emptied before the rows are deleted, since it may be showing the same
  // widgets.
  ClearSearchAreaRows();
  extra_height_ = 0;
  ClearSelection();
  hover_item_.reset();
  hover_index_ = -1;
  edit_item_.reset();
  // The rows leave children before the first delete, so code that runs during a row's destruction
  // does not meet half-deleted siblings in the list.
  std::vector<ZuWidget*> rows(children.begin() + RowBase(), children.end());
  children.resize(static_cast<size_t>(RowBase()));
  for (ZuWidget* row : rows) delete row;
  extra_height_ = 0;
  UpdateScrollRange();
  if (vbar_) vbar_->SetScrollPos(0);
  Invalidate();
}

// ---- Queries and bulk operations ----

ZuWidget* ZuVerticalScrollArea::FindItemByKeyValue(const std::string& key, const std::string& value) {
  for (int n = 1; n <= GetItemCount(); ++n)
    if (GetRow(n)->GuiArgEquals(key, value)) return GetRow(n);
  return nullptr;
}

std::vector<ZuWidget*> ZuVerticalScrollArea::FindItemsByKeyValue(const std::string& key, const std::string& value) {
  // Each search replaces the list of the previous one. Matches are kept as weak pointers, so a
  // later GetMatchList leaves out rows deleted in the meantime.
  match_list_.clear();
  for (int n = 1; n <= GetItemCount(); ++n) {
    ZuWidget* row = GetRow(n);
    // An empty key means that no single argument is compared; the row's arguments as a whole are
    // asked for the value.
    const bool match = key.empty() ? row->GuiArgsContain(value) : row->GuiArgEquals(key, value);
    if (match) match_list_.push_back(row->GetWeakPtr());
  }
  return GetMatchList();
}

std::vector<ZuWidget*> ZuVerticalScrollArea::GetMatchList() const {
  std::vector<ZuWidget*> out;
  out.reserve(match_list_.size());
  for (const auto& w : match_list_)
    if (ZuWidget* row = w.get()) out.push_back(row);
  return out;
}

void ZuVerticalScrollArea::CollectItemData(ZuGuiArgs* list) {
  if (!list) return;
  // The list receives clones, so the rows keep their own argument objects.
  for (int n = 1; n <= GetItemCount(); ++n) list->AddItem(GetRow(n)->GetGuiArgs()->Clone());
}

void ZuVerticalScrollArea::CollectItemValues(const std::string& key, ZuGuiArgs* result) {
  if (!result) return;
  for (int n = 1; n <= GetItemCount(); ++n) {
    const std::string value = GetRow(n)->GetGuiArg(key);
    // Rows without a value for the key are skipped, so the result may have fewer entries than
    // there are rows and its positions are no row numbers.
    if (value.empty()) continue;
    auto* item = new ZuGuiArgs();
    item->SetChildString("Value", value);
    result->AddItem(item);
  }
}

void ZuVerticalScrollArea::ExecCommandOnAllItems(const std::string& element_id, const std::string& command,
                                                 ZuGuiArgs* args) {
  const std::u16string id = NarrowToWide(element_id, 0);
  const std::u16string cmd = NarrowToWide(command, 0);
  // The loop runs over a copy, because a command may add or move rows and would otherwise
  // invalidate the iteration. The copy holds the children below RowBase() too, not just the rows.
  const std::vector<ZuWidget*> list = children;
  for (ZuWidget* child : list)
    if (ZuWidget* element = child ? child->FindElement(id) : nullptr) element->ExecCommand(cmd, args);
}

namespace {

// Children that are null, lack the element or whose element is no check box are passed over. The
// list is walked by reference, so `apply` must not add or remove children.
template <typename Apply>
void ForEachCheckBox(const std::vector<ZuWidget*>& list, const std::u16string& id, Apply apply) {
  for (ZuWidget* child : list)
    if (auto* box = dynamic_cast<ZuCheckBoxInterface*>(child ? child->FindElement(id) : nullptr)) apply(child, box);
}

}  // namespace

void ZuVerticalScrollArea::CheckAllItems(const std::u16string& id) {
  ForEachCheckBox(children, id, [](ZuWidget*, ZuCheckBoxInterface* box) { box->SetCheck(true); });
}

void ZuVerticalScrollArea::UncheckAllItems(const std::u16string& id) {
  ForEachCheckBox(children, id, [](ZuWidget*, ZuCheckBoxInterface* box) { box->SetCheck(false); });
}

// Each box flips on its own state: checked, unchecked becomes unchecked, checked. A mixed list
// therefore stays mixed.
void ZuVerticalScrollArea::ToggleAllItems(const std::u16string& id) {
  ForEachCheckBox(children, id, [](ZuWidget*, ZuCheckBoxInterface* box) { box->SetCheck(!box->IsChecked()); });
}

// The row's value for the key becomes the name of the entry. A row whose key holds "7" and whose
// box is checked gives an entry named "7" with the text "true".
void ZuVerticalScrollArea::CollectCheckStatesByKey(const std::u16string& id, const std::string& key, ZuGuiArgs* result) {
  if (!result) return;
  ForEachCheckBox(children, id, [&](ZuWidget* row, ZuCheckBoxInterface* box) {
    const std::string value = row->GetGuiArg(key);
    if (!value.empty()) result->SetChildString(value, box->IsChecked() ? "true" : "false");
  });
}

// ---- Hover and selection ----

void ZuVerticalScrollArea::SetHoverItem(ZuWidget* row) {
  // During a drag of the bar, rows pass under the pointer; the hover row stays as it was until the
  // drag ends.
  if (vbar_ && vbar_->IsDragging()) return;
  ZuWidget* old = GetHoverItem();
  hover_item_ = WeakOf(row);
  // With varying heights a change of hover can move the rows below it, so the whole area is
  // repainted and the range computed again. With fixed heights it is enough to repaint the old and
  // the new row.
  if (various_height_) {
    // A hovered row may be taller.
    if (old || row) Invalidate();
    UpdateScrollRange();
    return;
  }
  if (old) old->Invalidate();
  if (row) row->Invalidate();
}

void ZuVerticalScrollArea::ClearHoverItem() {
  if (ZuWidget* old = GetHoverItem()) {
    BaseListItemInterface* item = AsListItem(old);
    // Asked before the reset, while the row is still the hover item.
    const bool was_taller = various_height_ && item && item->HasHoverHeight();
    // The reset comes before WM_MOUSELEAVE is forwarded. A handler that calls back into
    // ClearHoverItem then finds no hover item and does not send the message again.
    hover_item_.reset();
    hover_index_ = -1;
    if (was_taller) UpdateScrollRange();
    // The rows drop their hover look.
    ForwardMessage(GetHwnd(), WM_MOUSELEAVE, 0, 0, nullptr);
    Invalidate();
  }
  hover_index_ = -1;
}

void ZuVerticalScrollArea::SetSelectedItem(ZuWidget* row) {
  ZuWidget* old = GetSelectedItem();
  // The new selection is stored before OnSelectChanged runs, so a row that asks the area for its
  // selection in that call gets the new one.
  selected_item_ = WeakOf(row);
  BaseListItemInterface* item = AsListItem(row);
  if (IsUniform()) {
    if (old) old->Invalidate();
    if (row) {
      row->Invalidate();
      if (item) item->OnSelectChanged();
    } else {
      ClearSelection();
    }
  } else {
    if (row) {
      if (item) item->OnSelectChanged();
    } else {
      ClearSelection();
    }
    // The taller selected row reports where it is painted.
    int begin = 0, end = 0;
    // PaintWindow gives a half-open range of child indices, begin included and end not.
    PaintWindow(&begin, &end);
    const std::vector<ZuWidget*> list(children.begin() + begin, children.begin() + end);
    for (size_t k = 0; k < list.size(); ++k) {
      // Turns the child index into a row number counted from 1. With begin 5, RowBase() 2 and k 0
      // the result is 4, and children[5] is indeed row 4.
      walk_index_ = begin + static_cast<int>(k) - RowBase() + 1;
      list[k]->NotifyItemController();
    }
    UpdateScrollRange();
    Invalidate();
  }
  if (row && area_observer_) area_observer_->OnSelectedRowChanged(row);
  pressed_on_selected_ = row != nullptr;
}

// Observers are told of the empty selection even if nothing was selected, so they must cope with
// repeated calls.
void ZuVerticalScrollArea::ClearSelection() {
  selected_item_.reset();
  selected_index_ = -1;
  if (area_observer_) area_observer_->OnSelectedRowChanged(nullptr);
  if (search_area_observer_) search_area_observer_->OnSearchSelectedRowChanged(nullptr);
}

// Hover is dropped silently, without the WM_MOUSELEAVE and repaint that ClearHoverItem causes; the
// selection goes the normal way and is reported.
void ZuVerticalScrollArea::ResetHover() {
  hover_item_.reset();
  ClearSelection();
}

void ZuVerticalScrollArea::ActivateSelected() {
  if (BaseListItemInterface* item = AsListItem(GetSelectedItem())) item->OnSelectActive();
}

void ZuVerticalScrollArea::SetEditItem(ZuWidget* row) { edit_item_ = WeakOf(row); }

// ---- Search results ----

void ZuVerticalScrollArea::SetSearchArea(ZuVerticalScrollArea* area) { search_area_ = WeakOf(area); }

ZuVerticalScrollArea* ZuVerticalScrollArea::GetSearchArea() const {
  return static_cast<ZuVerticalScrollArea*>(search_area_.get());
}

void ZuVerticalScrollArea::SetSourceArea(ZuVerticalScrollArea* area) {
  source_area_ = WeakOf(area);
  // The source must know who borrows its rows, to take them back before it deletes them.
  if (area && area != this && !area->HasSearchArea()) area->SetSearchArea(this);
}

ZuVerticalScrollArea* ZuVerticalScrollArea::GetSourceArea() const {
  return static_cast<ZuVerticalScrollArea*>(source_area_.get());
}

ScrollAreaRowStyle ZuVerticalScrollArea::GetRowStyle() const {
  ScrollAreaRowStyle s;
  s.row_height = row_height_;
  s.select_height = select_height_;
  // The overlay pointers are only lent to the caller. Ownership stays with this area if it had it.
  s.hover_item_widget = hover_overlay_.get();
  s.select_item_widget = select_overlay_.get();
  return s;
}

void ZuVerticalScrollArea::SetRowStyle(const ScrollAreaRowStyle& style) {
  // A height below 1 keeps the present row height; the select height is taken as it comes.
  if (style.row_height >= 1) row_height_ = style.row_height;
  select_height_ = style.select_height;
  // Overlays taken from another area stay that area's: they are used here, not owned.
  if (style.hover_item_widget != hover_overlay_.get()) {
    if (hover_overlay_owned_) delete hover_overlay_.get();
    hover_overlay_ = WeakOf(style.hover_item_widget);
    hover_overlay_owned_ = false;
  }
  if (style.select_item_widget != select_overlay_.get()) {
    if (select_overlay_owned_) delete select_overlay_.get();
    select_overlay_ = WeakOf(style.select_item_widget);
    select_overlay_owned_ = false;
  }
}

// ---- Settings ----

void ZuVerticalScrollArea::SetRowHeight(int height) {
  if (height < 1) return;
  // The select height follows the row height only as long as both are equal, so this test must run
  // before row_height_ changes. Setting 30 turns 20/20 into 30/30, but 20/50 into 30/50.
  if (select_height_ == row_height_) select_height_ = height;
  row_height_ = height;
}

void ZuVerticalScrollArea::SetTabColumns(int columns) {
  // A grid needs at least one column.
  if (columns < 1) return;
  grid_mode_ = true;
  grid_columns_ = columns;
}

void ZuVerticalScrollArea::SetAlwaysShowLevel(int level) {
  always_show_on_ = true;
  always_show_level_ = level;
}

void ZuVerticalScrollArea::SetContentWidth(int width) {
  if (!hbar_) return;
  const int W = GetWidth(), H = GetHeight();
  ZuScrollBar* v = GetVScrollBar();
  // A width below 1 switches horizontal scrolling off, and the vertical bar gets the full height
  // back.
  if (width < 1) {
    h_range_ = 0;
    h_offset_ = 0;
    hbar_->Hide();
    v->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H));
    return;
  }
  if (h_offset_ > width) h_offset_ = width;
  h_range_ = width;
  // The vertical bar ends above the horizontal one. In an area of 200 by 100 with bars 13 thick,
  // it sits at x 187 and is 87 high.
  v->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H - bar_width_));
  UpdateScrollRange();
}

// The area takes ownership of the widget. The previous overlay is deleted only if it was owned,
// not if SetRowStyle borrowed it. Passing the current overlay again changes nothing, so it cannot
// be deleted by mistake.
void ZuVerticalScrollArea::SetHoverItemWidget(ZuWidget* widget) {
  if (!widget || widget == hover_overlay_.get()) return;
  if (hover_overlay_owned_) delete hover_overlay_.get();
  hover_overlay_ = widget->GetWeakPtr();
  hover_overlay_owned_ = true;
  widget->SetParent(this);
}

void ZuVerticalScrollArea::SetSelectItemWidget(ZuWidget* widget) {
  if (!widget || widget == select_overlay_.get()) return;
  if (select_overlay_owned_) delete select_overlay_.get();
  select_overlay_ = widget->GetWeakPtr();
  select_overlay_owned_ = true;
  widget->SetParent(this);
}

void ZuVerticalScrollArea::SetEmptyWidget(ZuWidget* widget) {
  if (!widget || widget == empty_widget_) return;
  // The empty widget is held by a plain pointer and owned by the area. The test above keeps the
  // current one from being deleted when it is set again.
  delete empty_widget_;
  empty_widget_ = widget;
  widget->SetParent(this);
}

bool ZuVerticalScrollArea::HasHeader() { return item_controller_ ? item_controller_->HasHeader() : false; }

// Column questions go to the item controller; -1 means there is none, so callers must not use the
// result as a width unchecked.
int ZuVerticalScrollArea::GetColumnWidth(int column) {
  return item_controller_ ? item_controller_->GetColumnWidth(column) : -1;
}

int ZuVerticalScrollArea::GetColumnCount() { return item_controller_ ? item_controller_->GetColumnCount() : -1; }

int ZuVerticalScrollArea::GetTotalColumnWidth() {
  return item_controller_ ? item_controller_->GetTotalColumnWidth() : -1;
}

void ZuVerticalScrollArea::RelayoutRowCells(ZuWidget* row) {
  if (item_controller_) item_controller_->RelayoutRowCells(row);
}

// ---- Sorting ----

void ZuVerticalScrollArea::SetSortOrder(bool ascending, int column, const std::string& key) {
  // Only stores the order; rows move when SortItems runs. An empty key makes SortItems look the
  // key up from the column.
  sort_.ascending = ascending;
  sort_.column = column;
  sort_.key = key;
}

void ZuVerticalScrollArea::SortItems() {
  if (GetItemCount() < 1) return;
  if (sort_.key.empty()) {
    // The key is the data source of the first bound element in the first row's cell of the column.
    ZuWidget* first = GetRow(1);
    if (!AsListItem(first)) return;
    // The cell's element id is the column number as text, so column 2 is looked up as "2".
    ZuWidget* cell = first->FindElement(IntToWString(sort_.column));
    ZuWidget* bound = cell ? cell->FindFirstBound() : nullptr;
    if (!bound) return;
    const std::string name = bound->GetDataSource();
    if (name.empty()) return;
    // The key found is kept, so later sorts use it without looking at the first row, until
    // SetSortOrder replaces it.
    sort_.key = name;
  }
  // The selection is dropped before the rows move, because the selected index would then point at
  // a different row.
  SetSelectedIndex(-1);
  const std::string key = sort_.key;
  const bool ascending = sort_.ascending;
  bool all_rows = true;
  for (int n = 1; n <= GetItemCount(); ++n)
    if (!AsListItem(GetRow(n))) all_rows = false;
  auto before = [&](ZuWidget* a, ZuWidget* b) {
    if (!a || !b || !AsListItem(a)) return false;
    const std::string ka = a->GetGuiArg(key), kb = b->GetGuiArg(key);
    // Keys are compared as text, so "10" comes before "9". Descending order swaps the operands
    // instead of negating the result, which keeps equal keys equal.
    return ascending ? ka < kb : kb < ka;
  };
  // Sorting starts at the first row, so the children below RowBase() keep their places.
  auto begin = children.begin() + RowBase();
  if (all_rows) {
    // Each row's key is read once; the sort then moves indices. Rows with equal keys keep their
    // order, so clicking a header again never shuffles them.
    const size_t n = static_cast<size_t>(children.end() - begin);
    std::vector<std::string> keys(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
      keys[i] = begin[static_cast<std::ptrdiff_t>(i)]->GetGuiArg(key);
      order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ascending ? keys[a] < keys[b] : keys[b] < keys[a]; });
    std::vector<ZuWidget*> sorted(n);
    // order[i] is the old place of the row that now goes to i. Keys b, c, a sorted ascending give
    // the order 2, 0, 1. The rows are collected in a second list, because writing them directly
    // would overwrite rows still to be read.
    for (size_t i = 0; i < n; ++i) sorted[i] = begin[static_cast<std::ptrdiff_t>(order[i])];
    std::copy(sorted.begin(), sorted.end(), begin);
  } else {
    // Rows that are no list rows make the order partial, which an unguarded sort cannot take.
    std::stable_sort(begin, children.end(), before);
  }
  UpdateScrollRange();
  Invalidate();
}

// ---- Context menus ----

void ZuVerticalScrollArea::ShowMenuAt(ZuWidget* menu, bool with_padding) {
  // The menu's left and top padding is passed as an offset for the area's own menu; a row's menu
  // is placed without one.
  const ZuPoint nudge = with_padding ? ZuPoint(menu->GetPadding().left, menu->GetPadding().top) : ZuPoint();
  PlaceMenuAtCursor(menu, nudge, GetFrameRect());
  if (GetHoverItem()) ClearHoverItem();
  menu->ShowAsContextLayer();
}

void ZuVerticalScrollArea::ShowContextMenu() {
  if (ZuWidget* menu = GetContextMenu()) ShowMenuAt(menu, true);
}

void ZuVerticalScrollArea::ShowItemContextMenu(ZuWidget* row) {
  // The controller is called before the menu is fetched, so it can still prepare or replace the
  // menu for this row.
  if (item_controller_) item_controller_->OnBeforeMenuShow(row);
  if (ZuWidget* menu = GetContextMenu()) ShowMenuAt(menu, false);
}

void ZuVerticalScrollArea::CloseContextMenu() {
  if (!GetContextMenu()) return;
  // Emptying the root's context layer closes the menu; the area keeps it assigned and can show it
  // again.
  if (ZuWidget* root = GetRoot()) root->SetContextLayer(nullptr);
}
