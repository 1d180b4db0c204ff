// ZuListView ("ListView", "TreeView"): the list and tree view. It owns up to four children of its
// own making: an optional column header, the row area (a ZuVerticalScrollArea that holds and scrolls
// the rows), an optional second area that shows search results and an optional in-place editor.
// Rows are ordinary widgets built from row templates (ZuListItemBase, ZuTreeViewItem); every row
// exists while it belongs to the list, and the area paints and hit-tests only the rows in view.
//
// Sources: zu_list_view.cpp (children, attributes, placement, columns, sorting, the directory root,
// the commit of a deletion), zu_list_view_events.cpp (painting, message routing, the in-place edit's
// end, the event hub and the context-menu entries), zu_list_view_commands.cpp (the list commands,
// deferred removal, search, data binding), zu_list_view_tree.cpp (the tree commands and the
// insertion of rows under a parent), zu_list_view_rows.cpp (row templates and model documents).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_widget.h"
#include "gui/lists/zu_list_header.h"
#include "gui/lists/zu_tree_view_item.h"

class ZuVerticalScrollArea;
class ZuRichEditWrapperInterface;
class ZuListItemBase;
namespace tinyxml2 {
class XMLElement;
}

class ZuListView : public ZuWidget,
                   public ZuListHeaderObserver,
                   public ZuListViewSubItemController,
                   public ZuListViewItemController,
                   public ZuSearchWidgetListener,
                   public ZuVerticalScrollAreaObserver,
                   public ZuTreeViewItemDifferentController {
 public:
  // One drive of a directory tree: its root path and display name.
  struct Drive {
    std::string root;
    std::string name;
  };

  ZuListView(ZuWidget* parent, bool tree_view);
  ~ZuListView() override;

  // ---- Children (each made on first use) ----
  // Null unless the list has a header ("header" = "true").
  ZuListViewHeader* GetHeader();
  ZuVerticalScrollArea* GetRowArea();
  // Null unless the list has a search area.
  ZuVerticalScrollArea* GetSearchArea();
  ZuWidget* GetEditorWidget() { return edit_enabled_ ? editor_widget_ : nullptr; }
  ZuVerticalScrollArea* FindRowArea() const { return row_area_; }
  ZuVerticalScrollArea* FindSearchArea() const { return search_area_; }
  ZuListViewHeader* FindHeader() const { return header_; }

  // ---- State ----
  bool IsTreeView() const { return is_tree_view_; }
  int GetTreeViewType() const { return tree_view_type_; }
  const std::vector<int>& GetColumnWidths() const { return column_widths_; }
  const std::u16string& GetItemTemplateSrc() const { return item_template_src_; }
  const std::u16string& GetCheckBoxId() const { return check_box_id_; }
  bool IsCheckDepthSet() const { return check_depth_set_; }
  int GetCheckDepth() const { return check_depth_; }
  bool CanSort() const { return can_sort_; }
  bool HasSearchAreaFlag() const { return has_search_area_; }
  bool IsEditing() const { return editing_; }
  bool IsEditEnabled() const { return edit_enabled_; }
  const std::string& GetEditType() const { return edit_type_; }
  std::vector<ZuWidget*> GetTreeItems() const;
  ZuWidget* GetLastParentItem() const { return last_parent_item_.get(); }
  const std::string& GetLastParentPath() const { return last_parent_path_; }
  // The search area holds rows or runs a search: several commands then address it.
  bool IsSearchAreaInUse();
  // The drives of the machine, loaded once per process.
  static const std::vector<Drive>& GetDrives();
  static void ResetDrivesForTesting();

  // ---- Rows (zu_list_view_rows.cpp) ----
  // The template a bag selects: its "list_item_src" when that is a key of "item_src_list", else
  // "list_item_src" of the list.
  std::u16string ChooseTemplate(ZuGuiArgs* bag);
  // The template built (null when the factory or the document is missing), hooked to the event
  // hub, with its cells placed and the item's data copied in and bound.
  ZuWidget* BuildRow(const std::u16string& template_name, ZuGuiArgs* item, ZuWidget* parent_row, bool bind_all);
  // The two halves of BuildRow: the template built and hooked, then the tree parent, cells and data.
  ZuWidget* LoadTemplateRow(const std::u16string& template_name);
  void PrepareRow(ZuWidget* row, ZuGuiArgs* item, ZuWidget* parent_row, bool bind_all);
  // A trailing row of "append_doc" (no data), placed at the list's width and hooked to the hub.
  ZuWidget* BuildTrailingRow(const std::u16string& template_name);
  ZuWidget* CreateRowFromArgs(ZuGuiArgs* bag, ZuWidget* parent_row, bool expanded);
  void LoadModelDocument(const std::u16string& name);
  // Builds the rows of a model document held in memory (what LoadModelDocument does once it read it).
  void LoadModelData(const char* data, size_t length);
  ZuWidget* CreateRowFromElement(const tinyxml2::XMLElement* element);
  ZuWidget* CreateChildRowFromElement(ZuWidget* parent_row, const tinyxml2::XMLElement* element);
  // Binds every key of the bag (but the skipped ones) into the row's elements.
  static void BindKeysIntoRow(ZuWidget* row, ZuGuiArgs* bag, bool skip_tree_keys);

  // ---- Tree (zu_list_view_tree.cpp) ----
  virtual void ExecTreeCommand(const std::u16string& name, ZuGuiArgs* args);
  virtual void AddListItems(const std::u16string& command, ZuGuiArgs* bag, ZuWidget* parent_row, bool expanded);
  ZuWidget* FindTreeItemByPath(const std::string& path);
  ZuWidget* FindTopLevelByTreeId(const std::string& id);
  // Removes the row's descendants, then the row, and forgets it everywhere; true when the area
  // removed the row.
  bool RemoveTreeRow(ZuWidget* row);
  void ForgetTopLevelItem(ZuWidget* row);
  void RemovePendingTreeItems();
  void RemovePendingChildren();
  size_t PendingTreeRemovalCount() const { return pending_tree_removals_.size(); }

  // ---- Commands (zu_list_view_commands.cpp) ----
  void FilterRows(const std::string& key, const std::string& value);
  void RemovePendingRows();
  size_t PendingRowRemovalCount() const { return pending_row_removals_.size(); }

  // ---- Events (zu_list_view_events.cpp) ----
  void EndEdit();
  // Whether the keyboard is in the in-place editor.
  bool EditorHasKeys() const;

  // ---- ZuListHeaderObserver ----
  void OnColumnsResized() override;
  void SortByColumn(bool ascending, int column, const std::string& key) override;

  // ---- ZuListViewSubItemController ----
  bool IsColumnWidth(int column, int width) override;
  bool IsRowAreaMissing(int row, const ZuRect& rect) override;
  void RelayoutCells(ZuWidget* cell) override;

  // ---- ZuListViewItemController ----
  bool IsRowRect(int, const ZuRect&) override { return true; }
  ZuRect GetRowRect(int) override { return ZuRect(); }
  bool HasHeader() override { return has_header_; }
  int GetColumnWidth(int column) override;
  int GetColumnCount() override { return static_cast<int>(column_widths_.size()); }
  int GetTotalColumnWidth() override;
  std::string GetSortKey() override { return std::string(); }
  int GetTreeItemCount() override;
  int GetTotalTreeRowHeight() override;
  int GetRowHeight() override { return 0; }
  bool IsHoverVisibleEnabled() override { return true; }
  void RelayoutRowCells(ZuWidget* row) override;
  void OnBeforeMenuShow(ZuWidget* row) override;

  // ---- ZuSearchWidgetListener ----
  void OnSearchTextChanged(const std::u16string& text) override;

  // ---- ZuVerticalScrollAreaObserver ----
  void OnSelectedRowChanged(ZuWidget* row) override;
  void OnSearchSelectedRowChanged(ZuWidget* row) override;

  // ---- ZuTreeViewItemDifferentController ----
  int GetTopLevelPosition(ZuWidget* row) override;

  // ---- ZuWidget ----
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  // The widget under a point is found among what the list shows: the header, the editor while an
  // edit runs, and the row area or, while a search is shown, the search area (never the rows the
  // search area hides).
  ZuWidget* FindWidgetAtPoint(int x, int y, int flag) override;
  ZuWidget* FindTargetAtPoint(int x, int y) override;
  int GetScrollY() override;
  int GetScrollX() override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void ClearListData(const std::string& source, ZuGuiArgs* args) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void CommitData(ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuListView"; }

 private:
  // The shown child under a point (header, editor, the area in use), or null.
  ZuWidget* ShownChildAt(int x, int y);
  // ---- zu_list_view.cpp ----
  // Builds a widget from a layout and hooks its events into the hub; null when it cannot be built.
  ZuWidget* BuildHookedLayout(const std::string& layout);
  void HookEvents(ZuWidget* widget);
  void LoadDirectoryRoot();
  void UpdateContentWidth();
  int HeaderHeight();
  void LayoutCellsOf(ZuWidget* row, int first_column_indent);

  // ---- zu_list_view_events.cpp ----
  void HandleExpander(ZuObject* sender, ZuGuiArgs* args, bool* stop);
  void ListFolder(ZuTreeViewItem* row, const std::string& folder);
  void AddOverlayRowData(ZuGuiArgs* args);
  void HandleMenuClicked(ZuGuiArgs* args);

  // ---- zu_list_view_commands.cpp ----
  void AddItems(ZuGuiArgs* args, bool front);
  void AddItemIfNeedByKeyValue(ZuGuiArgs* args);
  void StartInsertEdit(ZuWidget* row);
  void EditHoverNow();
  void StartEditOn(ZuWidget* row, bool insert);
  void QueueRowRemoval(bool selected);
  void PostRemovalTask(void (ZuListView::*method)());
  void ListItemExcuteCommand(ZuGuiArgs* args);
  void CheckCommand(const std::u16string& name, ZuGuiArgs* args);
  void SetVisibleSubMenu(ZuGuiArgs* args);
  // The area the selection commands read: the search area while it is in use, else the row area.
  ZuVerticalScrollArea* SelectionArea();
  ZuListItemBase* SelectedListRow();
  void NotifySelection(ZuWidget* row);

  // ---- zu_list_view_tree.cpp ----
  void ForgetCacheFor(ZuWidget* row);
  ZuTreeViewItem* SelectedTreeRow();
  void TreeViewAdd(ZuGuiArgs* args);
  void QueueTreeRemoval(std::vector<base::WeakPtr<ZuWidget>>* queue, ZuWidget* row, void (ZuListView::*task)());

  bool is_tree_view_;
  int tree_view_type_ = 0;
  std::vector<int> column_widths_;
  std::u16string item_template_src_;
  std::map<std::u16string, std::u16string> item_template_map_;
  std::u16string prop_view_src_;
  std::u16string check_box_id_;
  std::string menu_button_id_;
  bool has_menu_button_ = false;
  bool has_header_ = false;
  bool has_search_area_ = false;
  bool can_sort_ = false;
  bool check_depth_set_ = false;
  int check_depth_ = 0;
  std::u16string edit_element_id_;
  bool edit_enabled_ = false;
  bool editing_ = false;
  std::string edit_type_;
  std::u16string edit_original_;  // the edited label as it was, given back by Escape
  ZuListViewHeader* header_ = nullptr;          // owned as a child
  ZuVerticalScrollArea* row_area_ = nullptr;    // owned as a child
  ZuVerticalScrollArea* search_area_ = nullptr; // owned as a child
  ZuWidget* editor_widget_ = nullptr;           // owned as a child
  ZuRichEditWrapperInterface* edit_box_ = nullptr;  // inside the editor
  std::unique_ptr<ZuWidget> context_menu_;      // the row area's context menu
  ZuGuiEvent list_view_event_;
  // Top-level rows in order; weak, so a row gone by any path drops out.
  std::vector<base::WeakPtr<ZuWidget>> tree_items_;
  base::WeakPtr<ZuWidget> last_parent_item_;
  std::string last_parent_path_;
  // Deferred removals hold each row once, weakly; the task skips rows that left the area.
  std::vector<base::WeakPtr<ZuWidget>> pending_row_removals_;
  std::vector<base::WeakPtr<ZuWidget>> pending_tree_removals_;
  std::vector<base::WeakPtr<ZuWidget>> pending_child_removals_;
  base::WeakPtrFactory<ZuListView> weak_list_{this};
};
