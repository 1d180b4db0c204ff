// The tree view's commands, rows addressed by their TREEID paths, the insertion of rows under a
// parent row, the cached parent of "TreeViewAdd", and removal (now and deferred) with descendants.
#include <algorithm>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tree_view_item.h"

namespace {

// A null pointer casts to null, so callers can pass the result of a failed search straight in.
ZuTreeViewItem* AsTreeRow(ZuWidget* w) { return dynamic_cast<ZuTreeViewItem*>(w); }

// A path names one row per level, with backslashes between: "1\7" gives "1" and "7".
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> segments;
  SplitString(path, "\\", &segments);
  return segments;
}

// Compares pointers only and does not look into the row. The scroll bar is also a child of the
// area, so it has to be ruled out by name.
bool InArea(ZuVerticalScrollArea* area, ZuWidget* row) {
  if (!area || !row) return false;
  const std::vector<ZuWidget*>& kids = area->GetChildren();
  return std::find(kids.begin(), kids.end(), row) != kids.end() && row != area->FindVScrollBar();
}

}  // namespace

// ---- Paths and top-level rows ----

ZuWidget* ZuListView::FindTopLevelByTreeId(const std::string& id) {
  for (ZuWidget* row : GetTreeItems()) {
    ZuTreeViewItem* t = AsTreeRow(row);
    // The first top-level row that is not a tree row ends the whole search, not just its own turn.
    if (!t) return nullptr;
    if (t->HasTreeId(id)) return t;
  }
  return nullptr;
}

// The first segment is sought among the top-level rows, each later one among the children of the
// row just found. For "3\12\5" a missing "12" makes row null, which ends the loop and gives null.
ZuWidget* ZuListView::FindTreeItemByPath(const std::string& path) {
  const std::vector<std::string> segments = SplitPath(path);
  if (segments.empty()) return nullptr;
  ZuWidget* row = FindTopLevelByTreeId(segments[0]);
  for (size_t i = 1; row && i < segments.size(); ++i) {
    ZuTreeViewItem* t = AsTreeRow(row);
    row = t ? t->FindChildByTreeId(segments[i]) : nullptr;
  }
  return row;
}

// Positions count from 1, so the third top-level row gives 3, and 0 means null or not top-level.
int ZuListView::GetTopLevelPosition(ZuWidget* row) {
  if (!row) return 0;
  int n = 0;
  for (ZuWidget* top : GetTreeItems()) {
    ++n;
    if (top == row) return n;
  }
  return 0;
}

// Dead entries are swept out along with the given row. Passing null therefore does the sweep
// alone, which RemoveTreeRow relies on.
void ZuListView::ForgetTopLevelItem(ZuWidget* row) {
  tree_items_.erase(std::remove_if(tree_items_.begin(), tree_items_.end(),
                                   [row](const base::WeakPtr<ZuWidget>& w) { return !w.get() || w.get() == row; }),
                    tree_items_.end());
}

// Climbs from the cached parent towards the root and drops the cache if row is met on the way.
// With the cache at A\B, removing A or A\B clears it, while removing A\C leaves it.
void ZuListView::ForgetCacheFor(ZuWidget* row) {
  for (ZuWidget* w = last_parent_item_.get(); w;) {
    if (w == row) {
      // Pointer and path describe the same row and must be reset together.
      last_parent_item_.reset();
      last_parent_path_.clear();
      return;
    }
    ZuTreeViewItem* t = AsTreeRow(w);
    w = t ? t->GetParentItem() : nullptr;
  }
}

ZuTreeViewItem* ZuListView::SelectedTreeRow() { return row_area_ ? AsTreeRow(row_area_->GetSelectedItem()) : nullptr; }

// ---- Adding rows under a parent ----

void ZuListView::AddListItems(const std::u16string& command, ZuGuiArgs* bag, ZuWidget* parent_row, bool expanded) {
  // A bag without items is itself the data of one row; a bag with items gives one row per item,
  // all from the template chosen by the outer bag.
  if (command != u"AddItem" || !bag || !GetWidgetFactory()) return;
  ZuVerticalScrollArea* area = GetRowArea();
  const std::u16string name = ChooseTemplate(bag);
  // A parent_row that is not a tree row counts as no parent here, and the new rows become
  // top-level.
  ZuTreeViewItem* parent = AsTreeRow(parent_row);
  // Read before a row is attached, since attaching changes the answer. It later decides whether
  // rows are attached one by one or all together.
  const bool had_children = parent && parent->HasChildren();
  // Also fixed up front: if P's last child A has a child A1, the batch goes after A1. A parent
  // without children is its own anchor.
  ZuWidget* anchor = had_children ? parent->GetLastDescendant() : parent;
  auto add_top_level = [&](ZuWidget* row) {
    area->AddItem(row);
    tree_items_.push_back(row->GetWeakPtr());
    if (ZuTreeViewItem* t = AsTreeRow(row)) {
      t->SetDifferentController(this);
      t->SetExpandCorrector(area->AsExpandCorrector());
    }
  };
  if (!bag->HasItems()) {
    ZuWidget* row = BuildRow(name, bag, parent, false);
    if (!row) return;
    if (!parent) {
      add_top_level(row);
      return;
    }
    // The anchor is asked for before AttachChild, while it still names the old end of the subtree.
    area->AddItem(row, parent->GetLastDescendant());
    parent->AttachChild(row);
    if (expanded) {
      parent->SetExpandedFlag(true);
    } else {
      row->SetVisible(false);
      parent->SetExpandedFlag(false);
    }
    parent->ApplyExpand(1);
    return;
  }
  // Rows under a parent are collected here and enter the area in one insertion at the end;
  // top-level rows are added inside the loop.
  std::vector<ZuWidget*> batch;
  for (int i = 0; i < bag->ItemCount(); ++i) {
    ZuGuiArgs* item = bag->GetItem(i);
    if (!item) continue;
    ZuWidget* row = BuildRow(name, item, parent, false);
    if (!row) continue;
    if (!parent) {
      add_top_level(row);
    } else {
      // A parent that had no children gets the whole batch through AddChildItems below. Attaching
      // here in that case too would add each row twice.
      if (had_children) parent->AddChildItem(row);
      if (!expanded) row->SetVisible(false);
    }
    batch.push_back(row);
  }
  // "append_doc" is a key into the template map. An empty or unknown key means no trailing row.
  const std::string append = bag->GetChildString("append_doc");
  auto it = append.empty() ? item_template_map_.end() : item_template_map_.find(NarrowToWide(append, 0));
  if (it != item_template_map_.end()) {
    if (ZuWidget* trailing = BuildTrailingRow(it->second)) {
      if (parent) {
        if (ZuTreeViewItem* t = AsTreeRow(trailing)) t->SetParentItem(parent);
        // A click on it can ask for more children of the same parent.
        trailing->GetGuiArgs()->SetChildString("AddAfter", parent->GetGuiArg("TREEID"));
        if (!expanded) trailing->SetVisible(false);
        if (had_children) parent->AddChildItem(trailing);
        batch.push_back(trailing);
      } else {
        // Without a parent the trailing row is not entered in tree_items_, so path lookups and
        // top-level positions pass it by.
        area->AddItem(trailing);
      }
    }
  }
  if (parent) {
    if (!had_children) parent->AddChildItems(batch);
    area->AddItemsAfter(batch, anchor);
    parent->SetExpandedFlag(expanded);
    // The count includes the trailing row: three items and a trailing row give 4.
    parent->ApplyExpand(static_cast<int>(batch.size()));
  }
}

// "AddAfter" holds the path of the parent, not of a sibling. An empty one asks for a top-level
// row.
void ZuListView::TreeViewAdd(ZuGuiArgs* args) {
  const std::string parent_path = args->GetChildString("AddAfter");
  const std::string id = args->GetChildString("TREEID");
  const bool depth_check = check_depth_set_ && check_depth_ > 0;
  if (parent_path.empty()) {
    // A repeated top-level id is dropped only while the depth check is on; otherwise it adds a
    // second row.
    if (depth_check && !id.empty() && FindTopLevelByTreeId(id)) return;
    AddListItems(u"AddItem", args, nullptr, true);
    return;
  }
  ZuWidget* parent = nullptr;
  if (depth_check) {
    parent = FindTreeItemByPath(parent_path);
    if (!parent) return;
    // Depth of the row to be added: the parent path "1\7" has 2 segments, so the new row is at
    // depth 3. Only when that equals check_depth_ is an id the parent already has refused.
    const int depth = static_cast<int>(SplitPath(parent_path).size()) + 1;
    ZuTreeViewItem* t = AsTreeRow(parent);
    if (depth == check_depth_ && !id.empty() && t && t->FindChildByTreeId(id)) return;
  } else if (parent_path == last_parent_path_ && last_parent_item_.get()) {
    // Repeated adds under one parent skip the path walk. The weak pointer must be tested as well
    // as the path, because the row may have been destroyed since.
    parent = last_parent_item_.get();
  } else {
    parent = FindTreeItemByPath(parent_path);
    // A path that leads nowhere returns before the cache is touched, so the earlier pair stays
    // valid.
    if (!parent) return;
    last_parent_item_ = parent->GetWeakPtr();
    last_parent_path_ = parent_path;
  }
  ZuTreeViewItem* t = AsTreeRow(parent);
  // New children show only if the parent is both expanded and visible itself. An expanded parent
  // inside a collapsed branch gets hidden children, and AddListItems then marks it as not
  // expanded.
  const bool expanded = t && t->IsExpanded() && t->IsVisible();
  AddListItems(u"AddItem", args, parent, expanded);
}

// ---- Removal ----

bool ZuListView::RemoveTreeRow(ZuWidget* row) {
  if (!row || !row_area_) return false;
  // Must run while the parent links are intact, since it climbs through them to see whether the
  // cached parent lies in this subtree.
  ForgetCacheFor(row);
  // RemoveSubtree may destroy the row itself. The weak pointer tells, without touching row,
  // whether it may still be used.
  base::WeakPtr<ZuWidget> alive = row->GetWeakPtr();
  if (ZuTreeViewItem* t = AsTreeRow(row)) t->RemoveSubtree();
  if (!alive.get()) {
    ForgetTopLevelItem(nullptr);
    return false;
  }
  ForgetTopLevelItem(row);
  return row_area_->RemoveItem(row);
}

// A row already waiting is not queued again and posts no second task. The queue holds weak
// pointers because the row can go away before the task runs.
void ZuListView::QueueTreeRemoval(std::vector<base::WeakPtr<ZuWidget>>* queue, ZuWidget* row,
                                  void (ZuListView::*task)()) {
  if (!row) return;
  for (const auto& w : *queue)
    if (w.get() == row) return;
  queue->push_back(row->GetWeakPtr());
  PostRemovalTask(task);
}

// One run drains the whole queue, so tasks posted for later entries find it empty and do nothing.
void ZuListView::RemovePendingTreeItems() {
  if (!row_area_) return;
  while (!pending_tree_removals_.empty()) {
    ZuWidget* row = pending_tree_removals_.front().get();
    // The entry leaves the queue before the row is removed, and the front is read anew on each
    // turn, so changes to the queue during a removal do no harm.
    pending_tree_removals_.erase(pending_tree_removals_.begin());
    // With A and A\B both queued, removing A can take B along. B's entry is then dead or outside
    // the area and is skipped.
    if (row && InArea(row_area_, row)) RemoveTreeRow(row);
  }
}

void ZuListView::RemovePendingChildren() {
  if (!row_area_) return;
  while (!pending_child_removals_.empty()) {
    ZuWidget* row = pending_child_removals_.front().get();
    pending_child_removals_.erase(pending_child_removals_.begin());
    // The row itself stays, and stays findable by its path.
    if (ZuTreeViewItem* t = AsTreeRow(row); t && InArea(row_area_, row)) t->RemoveChildren();
  }
}

// ---- Commands ----

void ZuListView::ExecTreeCommand(const std::u16string& name, ZuGuiArgs* args) {
  // args carries both the request and the reply: "GetChildCount", for one, reads "TREEID" and
  // writes "Value" into the same bag.
  if (!args) return;
  // Runs the path lookup only in the branches that call it. It gives null for an unknown path, and
  // those commands then leave args as it was.
  auto resolved = [&]() -> ZuTreeViewItem* { return AsTreeRow(FindTreeItemByPath(args->GetChildString("TREEID"))); };
  if (name == u"TreeViewAdd") {
    TreeViewAdd(args);
  } else if (name == u"LoadFromModel") {
    // Nothing: the model is loaded by the "model" attribute.
  } else if (name == u"TreeViewRemove") {
    if (ZuWidget* row = FindTreeItemByPath(args->GetChildString("TREEID"))) RemoveTreeRow(row);
  } else if (name == u"TreeViewRemoveChildDelay") {
    QueueTreeRemoval(&pending_child_removals_, FindTreeItemByPath(args->GetChildString("TREEID")),
                     &ZuListView::RemovePendingChildren);
  } else if (name == u"TreeViewRemoveDelay") {
    QueueTreeRemoval(&pending_tree_removals_, FindTreeItemByPath(args->GetChildString("TREEID")),
                     &ZuListView::RemovePendingTreeItems);
  } else if (name == u"GetTreeItemChildData") {
    if (ZuTreeViewItem* row = resolved()) row->GetChildData(args);
  } else if (name == u"ClearItemCheck") {
    if (ZuTreeViewItem* row = resolved()) row->ClearCheck();
  } else if (name == u"SetChildItemCheck") {
    if (ZuTreeViewItem* row = resolved()) row->CheckWithChildren();
  } else if (name == u"GetChildCount") {
    if (ZuTreeViewItem* row = resolved()) args->SetChildString("Value", IntToString(row->GetChildCount()));
  } else if (name == u"GetTreeItemCheckedChildData") {
    if (ZuTreeViewItem* row = resolved()) row->GetCheckedChildData(args);
  } else if (name == u"GetTreeItemCheckCount") {
    if (ZuTreeViewItem* row = resolved()) args->SetChildString("Value", IntToString(row->GetCheckCount()));
  } else if (name == u"RemoveAll") {
    if (!row_area_) return;
    // The pending queues are not emptied here; their tasks skip rows that are dead or no longer in
    // the area.
    tree_items_.clear();
    row_area_->RemoveAllItems();
    last_parent_item_.reset();
    last_parent_path_.clear();
  } else if (name == u"RemoveSelect") {
    // With no tree row selected, neither reply key is written.
    if (ZuTreeViewItem* row = SelectedTreeRow()) {
      if (RemoveTreeRow(row))
        args->SetChildString("提示", "删除成功");
      else
        args->SetChildString("Error", "找不到元素");
    }
  } else if (name == u"RemoveSelectDelay") {
    QueueTreeRemoval(&pending_tree_removals_, SelectedTreeRow(), &ZuListView::RemovePendingTreeItems);
  } else if (name == u"CopySelectChildrenArg") {
    if (ZuTreeViewItem* row = SelectedTreeRow()) row->GetChildData(args);
  } else if (name == u"GetSelectData") {
    ZuTreeViewItem* row = SelectedTreeRow();
    // Falls back to the row selected in the search area when the main area has no selected tree
    // row.
    if (!row && search_area_) row = AsTreeRow(search_area_->GetSelectedItem());
    if (row) row->GetGuiArgs()->CopyTo(args);
  } else if (name == u"SetSelectData") {
    // Passing false binds the two tree keys as well. PrepareRow's copy into the row's own args is
    // not made here.
    if (ZuTreeViewItem* row = SelectedTreeRow()) BindKeysIntoRow(row, args, false);
  } else if (name == u"SetOnlyCanView") {
    // Exactly "true" switches it on; other values, an absent one included, switch it off.
    if (row_area_) row_area_->SetOnlyCanView(args->GetChildString("Value") == "true");
  } else if (name == u"EnableHoverVisible") {
    if (row_area_) row_area_->EnableHoverVisible(args->GetChildString("Value") == "true");
  } else if (name == u"TreeViewExecCmd") {
    ZuWidget* row = FindTreeItemByPath(args->GetChildString("TREEID"));
    ZuWidget* element = row ? row->FindElement(NarrowToWide(args->GetChildString("element_id"), 0)) : nullptr;
    // The target element receives the whole bag, routing keys included, and can write its reply
    // into it.
    if (element) element->ExecCommand(NarrowToWide(args->GetChildString("func"), 0), args);
  }
}
