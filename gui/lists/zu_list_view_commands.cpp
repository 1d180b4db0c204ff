// The list view's commands: adding, removing (now and deferred), in-place editing, selection data,
// commands on the rows' elements, check boxes, the search filter, data collection, the context
// menu's entries; the data-binding entries and the selection notifications.
#include <algorithm>
#include <cmath>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_scroll_area_items.h"

namespace {

constexpr char kRemoved[] = "删除成功";
constexpr char kNotFound[] = "找不到元素";

// The result goes back through the caller's own bag: whoever sent the command reads either the
// "提示" or the "Error" entry from the same arguments it passed in.
void ReplyRemoval(ZuGuiArgs* args, bool removed) {
  if (removed)
    args->SetChildString("提示", kRemoved);
  else
    args->SetChildString("Error", kNotFound);
}

// The area's child list also holds its vertical scroll bar, so being a child is not enough to
// count as a row. Only the pointer is compared, and the row itself is not read.
bool IsRowOf(ZuVerticalScrollArea* area, ZuWidget* row) {
  if (!area || !row) return false;
  const std::vector<ZuWidget*>& kids = area->GetChildren();
  return std::find(kids.begin(), kids.end(), row) != kids.end() && row != area->FindVScrollBar();
}

// The check box of that id in a row, as the controls build it.
ZuCheckBoxInterface* CheckBoxIn(ZuWidget* row, const std::u16string& id) {
  return row ? dynamic_cast<ZuCheckBoxInterface*>(row->FindElement(id)) : nullptr;
}

std::vector<ZuWidget*> RowsOf(ZuVerticalScrollArea* area) {
  std::vector<ZuWidget*> rows;
  // Rows are numbered from 1, and the bar is not among them. A null area ends the loop at once and
  // gives an empty list. Callers walk this copy, not the area's live child list.
  for (int n = 1; area && n <= area->GetItemCount(); ++n) rows.push_back(area->GetRow(n));
  return rows;
}

}  // namespace

// ---- Dispatch ----

void ZuListView::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  // The base class sees each command first, even one without arguments. The list's own commands
  // need a bag, and in tree mode they all go to ExecTreeCommand, so nothing below that branch runs
  // for a tree.
  ZuWidget::ExecCommand(name, args);
  if (IsExecDisabled() || !args) return;
  if (is_tree_view_) {
    ExecTreeCommand(name, args);
    return;
  }
  if (name == u"AddItem") {
    AddItems(args, false);
  } else if (name == u"AddItemIfNeedByKeyValue") {
    AddItemIfNeedByKeyValue(args);
  } else if (name == u"AddItemFront") {
    AddItems(args, true);
  } else if (name == u"RemoveItem") {
    if (!args->HasChildren() || !row_area_) return;
    // The bag's first entry picks the row: a bag holding id = 7 removes a row whose data has id 7.
    // Both strings are copied out before the reply is written into the same bag.
    const auto& first = *args->GetChildren().begin();
    const std::string key = first.first;
    const std::string value = first.second ? first.second->GetString() : std::string();
    ReplyRemoval(args, row_area_->RemoveItemByKeyValue(key, value));
  } else if (name == u"RemoveSelect") {
    // The selection is read from the row area itself. With no row selected the bag is left without
    // any reply, so callers cannot wait for one.
    ZuListItemBase* row = row_area_ ? GetSelectedListItem(row_area_) : nullptr;
    if (row) ReplyRemoval(args, row_area_->RemoveItem(row));
  } else if (name == u"RemoveSelectDelay") {
    QueueRowRemoval(true);
  } else if (name == u"RemoveHoverDelay") {
    QueueRowRemoval(false);
  } else if (name == u"EditHoverNow") {
    EditHoverNow();
  } else if (name == u"GetSelectData" || name == u"ModifySelectData" || name == u"SetSelectData" ||
             name == u"SetItemData") {
    // These four commands share one test: a list without rows answers "no_child" before any
    // selection or key is looked at.
    if (!row_area_ || row_area_->GetItemCount() < 1) {
      args->SetChildString("error", "no_child");
      return;
    }
    // This only binds the bag's keys into the row's elements, whereas ModifySelectData below also
    // copies the bag into the row's data bag.
    if (name == u"SetSelectData") {
      if (ZuWidget* row = row_area_->GetSelectedItem()) BindKeysIntoRow(row, args, false);
      return;
    }
    if (name == u"SetItemData") {
      ZuWidget* row = row_area_->FindItemByKeyValue(args->GetChildString("Key"), args->GetChildString("Value"));
      if (row) BindKeysIntoRow(row, args, false);
      return;
    }
    // Reading and modifying use the area on show, so during a search they work on the selected
    // hit.
    ZuWidget* row = SelectionArea() ? SelectionArea()->GetSelectedItem() : nullptr;
    if (!row) {
      args->SetChildString("error", "not_fond");
      return;
    }
    ZuGuiArgs* data = row->GetGuiArgs();
    if (name == u"GetSelectData") {
      if (!data->HasChildren()) {
        args->SetChildString("error", "no_data");
        return;
      }
      // Each value is copied in both its narrow and its wide form. Entries already in the caller's
      // bag under other keys stay there beside the row's data.
      for (const auto& [key, child] : data->GetChildren())
        if (child) args->SetChildStrings(key, child->GetString(), child->GetWString());
      return;
    }
    if (args->HasChildren()) {
      // The data bag is updated before the elements are bound, so a later GetSelectData returns
      // the new values as well as the row showing them.
      args->CopyTo(data);
      BindKeysIntoRow(row, args, false);
    }
  } else if (name == u"RemoveAll") {
    if (row_area_) row_area_->RemoveAllItems();
  } else if (name == u"ListItemExcuteCommand") {
    ListItemExcuteCommand(args);
  } else if (name == u"AllListItemExeCmd") {
    if (args->HasChildren() && row_area_)
      row_area_->ExecCommandOnAllItems(args->GetChildString("id"), args->GetChildString("func_name"), args);
  } else if (name == u"CheckItemCheckBox" || name == u"CheckAllItemCheckBox" || name == u"ExecCheckItemCheckBox" ||
             name == u"SelectAll" || name == u"ClearSelect" || name == u"ReverseSelect" || name == u"GetSelectByKey") {
    CheckCommand(name, args);
  } else if (name == u"Find") {
    FilterRows(args->GetChildString("Key"), args->GetChildString("Value"));
  } else if (name == u"GetSavedValueByKey") {
    if (row_area_) row_area_->CollectItemValues(args->GetChildString("Key"), args);
  } else if (name == u"GetAllData") {
    if (row_area_) row_area_->CollectItemData(args);
  } else if (name == u"GetAllDataCurrentShow") {
    // During a search this collects from the search area, while GetAllData above reads the row
    // area whether or not a filter is on.
    if (ZuVerticalScrollArea* area = SelectionArea()) area->CollectItemData(args);
  } else if (name == u"SetVisibleSubMenu") {
    SetVisibleSubMenu(args);
  }
}

// Commands that follow what the user sees must ask here and not use row_area_ directly. The result
// can be null when the chosen area has not been made, so callers test it.
ZuVerticalScrollArea* ZuListView::SelectionArea() { return IsSearchAreaInUse() ? search_area_ : row_area_; }

ZuListItemBase* ZuListView::SelectedListRow() {
  ZuVerticalScrollArea* area = SelectionArea();
  return area ? GetSelectedListItem(area) : nullptr;
}

// ---- Adding rows ----

void ZuListView::AddItems(ZuGuiArgs* args, bool front) {
  if (!GetWidgetFactory()) return;
  ZuVerticalScrollArea* area = GetRowArea();
  // One template is chosen from the outer bag and serves every row of the call. The bag is either
  // a list of items, each becoming a row, or is itself the data of a single row.
  const std::u16string name = ChooseTemplate(args);
  ZuWidget* last = nullptr;
  auto add = [&](ZuGuiArgs* item) {
    ZuWidget* row = BuildRow(name, item, nullptr, true);
    if (!row) return;
    if (front)
      area->AddItemFront(row);
    else
      area->AddItem(row);
    // Only a row that was really built is remembered; after a failed build there is nothing to
    // start an edit on.
    last = row;
  };
  if (args->HasItems()) {
    for (int i = 0; i < args->ItemCount(); ++i)
      if (ZuGuiArgs* item = args->GetItem(i)) add(item);
  } else {
    add(args);
  }
  if (!front) {
    // An appended batch can end with one extra row from the template named by "append_doc". An
    // empty or unknown name adds none, and the row comes once per call, not once per item.
    const std::string append = args->GetChildString("append_doc");
    auto it = append.empty() ? item_template_map_.end() : item_template_map_.find(NarrowToWide(append, 0));
    if (it != item_template_map_.end())
      if (ZuWidget* trailing = BuildTrailingRow(it->second)) area->AddItem(trailing);
  } else if (!args->HasItems() && last && edit_enabled_) {
    // A single row added in front opens for typing at once, provided editing is enabled. A bag
    // with items never starts an edit, even if it holds just one.
    StartInsertEdit(last);
  }
}

void ZuListView::AddItemIfNeedByKeyValue(ZuGuiArgs* args) {
  if (!GetWidgetFactory() || !args->HasItems()) return;
  const std::string key = args->GetChildString("Key");
  if (key.empty()) return;
  ZuVerticalScrollArea* area = GetRowArea();
  for (int i = 0; i < args->ItemCount(); ++i) {
    ZuGuiArgs* item = args->GetItem(i);
    if (!item) continue;
    // Updates a matching row or adds a new one. With Key "id", a row of id 1 present and items of
    // id 1 and 2, the first item is copied into the existing row and the second becomes a new row.
    // An item without a value under the key is skipped, as it could not be matched.
    const std::string value = item->GetChildString(key);
    if (value.empty()) continue;
    if (ZuWidget* row = area->FindItemByKeyValue(key, value)) {
      if (item->HasChildren()) {
        item->CopyTo(row->GetGuiArgs());
        BindKeysIntoRow(row, item, false);
      }
    } else {
      // The item goes through the normal command path as its own bag, so its own entries choose
      // the template and a disabled list refuses it.
      ExecCommand(u"AddItem", item);
    }
  }
}

// ---- In-place editing ----

void ZuListView::StartEditOn(ZuWidget* row, bool insert) {
  // The text to edit is asked from the row's element bound to edit_element_id_, through its "Get"
  // command. A row without such an element starts no edit.
  ZuWidget* target = row->FindByDataSource(WideToNarrow(edit_element_id_, 0));
  if (!target) return;
  ZuGuiArgs get;
  target->ExecCommand(u"Get", &get);
  const std::u16string value =
      target->IsUnicode() ? get.GetChildWString("Value") : NarrowToWide(get.GetChildString("Value"), 0);
  if (editor_widget_) {
    // An inserted row is edited at the top of the area, so the area's own y is enough. For any
    // other row its y within the content is added and the scroll offset taken off: area at 30, row
    // at 240, scrolled by 100 gives 30 + 240 - 100 = 170.
    int y = row_area_->GetY();
    if (!insert) {
      ZuScrollBar* bar = row_area_->FindVScrollBar();
      const int offset = bar && bar->IsVisible() ? bar->GetScrollPos() : 0;
      y += row->GetY() - offset;
    }
    editor_widget_->SetPos(ZuRect().SetXYWH(0, y, GetWidth(), row_area_->GetRowHeight()));
    if (edit_box_) {
      edit_box_->SetText(value);
      edit_box_->SelectAll();
    }
    // The starting text is kept for Escape, which puts it back into the box before the edit ends.
    // The editing flag is set only when an editor exists, since painting and message routing
    // switch over to it.
    edit_original_ = value;
    editing_ = true;
    Invalidate();
  }
}

void ZuListView::StartInsertEdit(ZuWidget* row) {
  // The row is recorded first because EndEdit finds it again through the area's edit item.
  // Scrolling to the top must come before StartEditOn, which places an insert editor at the area's
  // top edge without looking at the scroll position.
  row_area_->SetEditItem(row);
  edit_type_ = "insert";
  row_area_->ScrollToTopIfOverflowing();
  row_area_->ResetHover();
  StartEditOn(row, true);
}

void ZuListView::EditHoverNow() {
  ZuVerticalScrollArea* area = SelectionArea();
  ZuWidget* row = area ? GetHoverListItem(area) : nullptr;
  if (!row || !row_area_) return;
  // The row and the edit type are recorded even when in-place editing is disabled; only the editor
  // stays closed then.
  row_area_->SetEditItem(row);
  edit_type_ = "update";
  if (!edit_enabled_) return;
  // The row area makes its (hidden) bar on first use: a list too short to scroll edits in place too.
  if (!row_area_->GetVScrollBar()) return;
  StartEditOn(row, false);
}

// ---- Deferred removal ----

void ZuListView::PostRemovalTask(void (ZuListView::*method)()) {
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  if (!loop) return;
  // The task holds a weak pointer, so if the list is destroyed before the loop reaches it, the
  // task does nothing. Without a UI loop no task is posted.
  base::WeakPtr<ZuListView> self = weak_list_.GetWeakPtr();
  loop->PostTask(FROM_HERE, [self, method] {
    if (ZuListView* list = self.get()) (list->*method)();
  });
}

void ZuListView::QueueRowRemoval(bool selected) {
  ZuVerticalScrollArea* area = SelectionArea();
  // Picks the selected or the hovered row of the area on show, but removal later goes through the
  // row area. The row stays in place until the task runs, so code of that row which is still on
  // the stack can finish.
  ZuWidget* row = area ? (selected ? area->GetSelectedItem() : area->GetHoverItem()) : nullptr;
  if (!row || !row_area_) return;
  // A row is queued once.
  for (const auto& w : pending_row_removals_)
    if (w.get() == row) return;
  // A weak pointer is queued because the row may be deleted by other means before its turn.
  pending_row_removals_.push_back(row->GetWeakPtr());
  PostRemovalTask(&ZuListView::RemovePendingRows);
}

void ZuListView::RemovePendingRows() {
  if (!row_area_) return;
  // One task empties the whole queue: after two rows are queued, the first task removes both and
  // the second finds nothing. Each entry is taken out before its row is removed, and the queue is
  // read afresh on each pass, so entries added meanwhile do not upset the loop.
  while (!pending_row_removals_.empty()) {
    ZuWidget* row = pending_row_removals_.front().get();
    pending_row_removals_.erase(pending_row_removals_.begin());
    // Rows gone meanwhile, or no longer in the area, are skipped.
    if (row && IsRowOf(row_area_, row)) row_area_->RemoveItem(row);
  }
}

// ---- Commands on the rows' elements ----

void ZuListView::ListItemExcuteCommand(ZuGuiArgs* args) {
  if (!args->HasChildren() || !row_area_) return;
  const std::u16string id = NarrowToWide(args->GetChildString("id"), 0);
  const std::u16string func = NarrowToWide(args->GetChildString("func_name"), 0);
  std::string key, value;
  // The target row can be given in two ways: by the first entry of the first item, such as id = 7,
  // or by "key" = id and "key_value" = 7 in the bag itself.
  if (args->HasItems()) {
    ZuGuiArgs* item = args->GetItem(0);
    if (!item) return;
    if (item->HasChildren()) {
      const auto& first = *item->GetChildren().begin();
      key = first.first;
      value = first.second ? first.second->GetString() : std::string();
    }
    // The pair "null" and "null" is a marker for all rows, so it is not looked up as a key and
    // value.
    if (key == "null" && value == "null") {
      row_area_->ExecCommandOnAllItems(args->GetChildString("id"), args->GetChildString("func_name"), args);
      return;
    }
  } else {
    key = args->GetChildString("key");
    value = args->GetChildString("key_value");
  }
  ZuWidget* row = row_area_->FindItemByKeyValue(key, value);
  if (!row) {
    args->SetChildString("Error", kNotFound);
    return;
  }
  // The element gets the caller's whole bag, so it can read further arguments from it and leave
  // its answer there. A row that lacks the element is passed over without an error.
  if (ZuWidget* element = row->FindElement(id)) element->ExecCommand(func, args);
}

// ---- Check boxes ----

void ZuListView::CheckCommand(const std::u16string& name, ZuGuiArgs* args) {
  // A list without a header refuses all of these commands, including those that touch only the
  // rows.
  if (!row_area_ || !header_) return;
  ZuVerticalScrollArea* area = SelectionArea();
  if (name == u"CheckItemCheckBox") {
    if (!args->HasChildren()) return;
    const std::u16string id = NarrowToWide(args->GetChildString("check_id"), 0);
    // The header box sums up the rows: 3 checked and 2 unchecked make it half checked, 5 and 0
    // make it checked. Rows without such a box count on neither side.
    int on = 0, off = 0;
    for (ZuWidget* row : RowsOf(area))
      if (ZuCheckBoxInterface* box = CheckBoxIn(row, id)) ++(box->IsChecked() ? on : off);
    ZuWidget* header_box = header_->FindElement(NarrowToWide(args->GetChildString("heaer_check_id"), 0));
    auto* box = dynamic_cast<ZuCheckBoxInterface*>(header_box);
    if (!box) return;
    if (off == 0) {
      box->SetCheck(true);
    } else if (on == 0) {
      box->SetCheck(false);
    } else {
      box->SetHalfCheck();
    }
  } else if (name == u"CheckAllItemCheckBox" || name == u"ExecCheckItemCheckBox") {
    if (!args->HasChildren()) return;
    const std::string v = args->GetChildString("Value");
    // The Exec form also takes "1" and "0" and sets the boxes by plain SetCheck. The other form
    // accepts only "true" and "false". Any further value leaves all boxes as they are.
    const bool exec = name == u"ExecCheckItemCheckBox";
    bool checked;
    if (v == "true" || (exec && v == "1"))
      checked = true;
    else if (v == "false" || (exec && v == "0"))
      checked = false;
    else
      return;
    const std::u16string id = NarrowToWide(args->GetChildString("check_id"), 0);
    for (ZuWidget* row : RowsOf(area)) {
      ZuCheckBoxInterface* box = CheckBoxIn(row, id);
      if (!box) continue;
      if (exec) {
        box->SetCheck(checked);
      } else {
        // The box raises its change event itself when its state changes.
        box->SetCheckFireEvent(checked);
      }
    }
    if (!exec) Invalidate();
  } else if (name == u"SelectAll" || name == u"ClearSelect" || name == u"ReverseSelect") {
    // These three use the list's own check_box_id_ and the row area, unlike the commands above,
    // which take the id from the bag and work on the area on show.
    if (check_box_id_.empty()) return;
    if (name == u"SelectAll")
      row_area_->CheckAllItems(check_box_id_);
    else if (name == u"ClearSelect")
      row_area_->UncheckAllItems(check_box_id_);
    else
      row_area_->ToggleAllItems(check_box_id_);
  } else if (name == u"GetSelectByKey") {
    const std::string key = args->GetChildString("Key");
    if (check_box_id_.empty() || key.empty()) return;
    row_area_->CollectCheckStatesByKey(check_box_id_, key, args);
  }
}

// ---- Search ----

void ZuListView::FilterRows(const std::string& key, const std::string& value) {
  ZuVerticalScrollArea* search = GetSearchArea();
  if (!row_area_ || !search) return;
  // Both areas must know each other before a search; the links are renewed only when they differ
  // from the current pair.
  if (search->GetSourceArea() != row_area_) search->SetSourceArea(row_area_);
  if (!row_area_->HasSearchArea() || row_area_->GetSearchArea() != search) row_area_->SetSearchArea(search);
  // The previous search is ended first, and matches are then looked up in the row area, not among
  // the earlier hits. Shortening the text from "ab" to "a" can therefore bring rows back.
  search->EndSearch();
  if (value.empty()) {
    search->RestoreSourceItems();
    row_area_->Invalidate();
    return;
  }
  const std::vector<ZuWidget*> matches = row_area_->FindItemsByKeyValue(key, value);
  // Finding nothing is not the same as an empty filter: the search is begun explicitly here, with
  // no hits put into its area.
  if (matches.empty()) {
    search->RestoreSourceItems();
    search->BeginSearch();
    search->UpdateScrollRange();
    search->Invalidate();
    return;
  }
  // Scroll position and hover belong to the earlier hits, so they are reset before the new rows go
  // in.
  search->ScrollToTop();
  search->ResetHover();
  search->ResetItems(matches);
  search->SetRowStyle(row_area_->GetRowStyle());
  Invalidate();
}

// Typing filters with an empty key, and clearing the text takes the empty-value path above, which
// ends the search.
void ZuListView::OnSearchTextChanged(const std::u16string& text) { FilterRows(std::string(), WideToNarrow(text, 0)); }

// ---- The context menu's entries ----

void ZuListView::SetVisibleSubMenu(ZuGuiArgs* args) {
  const bool show = args->GetChildString("Value") == "true";
  const std::u16string id1 = NarrowToWide(args->GetChildString("menuid1"), 0);
  const std::u16string id2 = NarrowToWide(args->GetChildString("menuid2"), 0);
  int height = StringToInt(args->GetChildString("newheight"));
  int width = StringToInt(args->GetChildString("newwidth"));
  // Sizes arrive unscaled and are cut to whole pixels: at a factor of 1.5, 120 becomes 180 and 125
  // becomes 187. If either is zero, neither the entries nor the menu size change.
  if (IsHighDpi()) {
    height = static_cast<int>(height * GetScaleFactor());
    width = static_cast<int>(width * GetScaleFactor());
  }
  if (!row_area_ || height == 0 || width == 0) return;
  ZuWidget* menu = row_area_->GetContextMenu();
  if (!menu) return;
  for (const std::u16string& id : {id1, id2})
    if (ZuWidget* entry = id.empty() ? nullptr : menu->FindElement(id)) entry->SetVisible(show);
  menu->SetHeight(height);
  menu->SetWidth(width);
}

// ---- Data binding ----

void ZuListView::BindDocument(const std::string& name, ZuGuiArgs* args) {
  if (!GetWidgetFactory() || !args || !args->HasItems()) return;
  ZuVerticalScrollArea* area = GetRowArea();
  const std::u16string template_name = ChooseTemplate(args);
  for (int i = 0; i < args->ItemCount(); ++i) {
    ZuGuiArgs* item = args->GetItem(i);
    if (!item) continue;
    // Loading and preparing are done as separate steps, unlike in AddItems, to leave room for the
    // binding in between. A template that fails to load skips its item only.
    ZuWidget* row = LoadTemplateRow(template_name);
    if (!row) continue;
    // The row takes over the binding attributes of the bag before its data.
    row->BindDocument(name, args);
    PrepareRow(row, item, nullptr, true);
    area->AddItem(row);
  }
}

void ZuListView::ClearListData(const std::string&, ZuGuiArgs*) {
  if (!row_area_) return;
  // The tree's records and the remembered last parent are cleared together with the rows, so later
  // additions do not build on a parent that was removed.
  tree_items_.clear();
  row_area_->RemoveAllItems();
  last_parent_item_.reset();
  last_parent_path_.clear();
}

// ---- Selection notifications ----

void ZuListView::NotifySelection(ZuWidget* row) {
  // A row whose data bag is empty counts as a cleared selection for scripts. Only a missing row
  // also sends ListViewSelectClear to the list's event listeners.
  if (row) {
    FireScriptEvent(row->GetGuiArgs()->HasChildren() ? u"selectchange" : u"selectclear");
    return;
  }
  // The script handler may destroy the list, so the pointer is tested before any member is used
  // again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  FireScriptEvent(u"selectclear");
  if (!self.get()) return;
  ZuGuiArgs map;
  map.SetChildString("ListView", WideToNarrow(element_id, 0));
  map.SetChildString("EventName", "ListViewSelectClear");
  list_view_event_.Fire(this, &map);
}

// Both areas report here, so a selection made among search hits raises the same events as one in
// the full list.
void ZuListView::OnSelectedRowChanged(ZuWidget* row) { NotifySelection(row); }

void ZuListView::OnSearchSelectedRowChanged(ZuWidget* row) { NotifySelection(row); }
