// ZuVerticalScrollArea: the scrolling container of rows. Rows are ordinary children stacked in child
// order; the area never lays them out in bulk but answers, for any row index, the rectangle that row
// must take, and each row asks for it when it is painted. Painting, message routing and hit tests
// touch only the rows of the paint window (the visible rows and one or two more), so a list of
// thousands of rows costs what a screenful costs.
//
// The vertical bar, once it exists, is child 0 and the rows follow it; it is made when the area first
// needs it (a thousand empty areas cost no bars). Rows are numbered from 1.
//
// Sources: zu_scroll_area.cpp (geometry, scrolling, painting, routing), zu_scroll_area_rows.cpp (rows,
// hover, selection, search results, sorting, context menus).
#pragma once
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"

// Row height, select height and the two overlays, as one record copied between a list's areas.
struct ScrollAreaRowStyle {
  int row_height = 20;
  int select_height = 20;
  ZuWidget* hover_item_widget = nullptr;
  ZuWidget* select_item_widget = nullptr;
};

class ZuVerticalScrollArea : public ZuWidget,
                             public BaseListItemController,
                             public ZuScrollBarListener,
                             public ZuListViewItemController,
                             public ExpandCorrector {
 public:
  // The face flag paints a translucent white face over the bounds.
  ZuVerticalScrollArea(ZuWidget* parent, const ZuRect& rect, int row_height, bool face);
  ~ZuVerticalScrollArea() override;

  // ---- Geometry and scrolling ----
  // The bar's range and visibility from the rows (a shown bar is made when missing).
  virtual void UpdateScrollRange();
  virtual void ComputeVisibleRowCount();
  // Rows of the paint window.
  virtual int GetRowBudget();
  // The rectangle of row n (from 1) in the area's coordinates.
  ZuRect GetItemRect(int n);
  // Made on first use, as child 0.
  ZuScrollBar* GetVScrollBar();
  ZuScrollBar* FindVScrollBar() const { return vbar_; }
  // Null unless horizontal scrolling is on; made on first use, no child.
  ZuScrollBar* GetHScrollBar();
  void FitHeightToItemCount();
  void FitHeightToMinCount();
  void ScrollToTop();
  void ScrollToTopIfOverflowing();
  int GetVisibleRowCount() const { return visible_row_count_; }
  int GetFirstRow() const { return first_row_; }
  int GetSkippedVisibleRows() const { return skipped_visible_rows_; }
  int GetExtraHeight() const { return extra_height_; }
  // The row (from 1) being painted or routed to now; rows read it through their parent.
  int GetWalkIndex() const { return walk_index_; }

  // ---- Rows ----
  void AddItem(ZuWidget* row, ZuWidget* anchor = nullptr);
  void AddItemsAfter(const std::vector<ZuWidget*>& rows, ZuWidget* anchor);
  void AddItemFront(ZuWidget* row);
  void ResetItems(const std::vector<ZuWidget*>& rows);
  // The rows of the drop-down lists, and the hovered or selected row read as a list-view row, are
  // the lists' own (gui/lists/zu_scroll_area_items.h).
  bool RemoveItem(ZuWidget* row);
  bool RemoveItemByKeyValue(const std::string& key, const std::string& value);
  void RemoveAllItems();
  int GetItemCount() const { return static_cast<int>(children.size()) - RowBase(); }
  bool HasItems() const { return GetItemCount() > empty_count_; }
  bool ShouldShowEmptyWidget() const { return empty_widget_ && GetItemCount() <= empty_count_; }
  // Row n, from 1; null outside.
  ZuWidget* GetRow(int n) const;
  ZuWidget* FindItemByKeyValue(const std::string& key, const std::string& value);
  // Refills the match list and answers it.
  std::vector<ZuWidget*> FindItemsByKeyValue(const std::string& key, const std::string& value);
  // The match list as it stands, without the rows gone since.
  std::vector<ZuWidget*> GetMatchList() const;
  void CollectItemData(ZuGuiArgs* list);
  void CollectItemValues(const std::string& key, ZuGuiArgs* result);
  void ExecCommandOnAllItems(const std::string& element_id, const std::string& command, ZuGuiArgs* args);
  void CheckAllItems(const std::u16string& element_id);
  void UncheckAllItems(const std::u16string& element_id);
  void ToggleAllItems(const std::u16string& element_id);
  void CollectCheckStatesByKey(const std::u16string& element_id, const std::string& key, ZuGuiArgs* result);

  // ---- Hover, selection, edit ----
  ZuWidget* GetHoverItem() const { return hover_item_.get(); }
  ZuWidget* GetSelectedItem() const { return selected_item_.get(); }
  int GetHoverIndex() const { return hover_index_; }
  int GetSelectedIndex() const { return selected_index_; }
  bool IsPressedOnSelected() const { return pressed_on_selected_; }
  void ClearHoverItem();
  void ClearSelection();
  void ResetHover();
  void SetEditItem(ZuWidget* row);
  ZuWidget* GetEditItem() const { return edit_item_.get(); }

  // ---- Search results ----
  void SetSearchArea(ZuVerticalScrollArea* area);
  bool HasSearchArea() const { return search_area_.get() != nullptr; }
  ZuVerticalScrollArea* GetSearchArea() const;
  void SetSourceArea(ZuVerticalScrollArea* area);
  bool HasSourceArea() const { return source_area_.get() != nullptr; }
  ZuVerticalScrollArea* GetSourceArea() const;
  void BeginSearch() { search_active_ = true; }
  void EndSearch() { search_active_ = false; }
  bool IsSearchActive() const { return search_active_; }
  // Empties the row list (the bar stays) and gives borrowed rows back to the source area.
  void RestoreSourceItems();
  ScrollAreaRowStyle GetRowStyle() const;
  void SetRowStyle(const ScrollAreaRowStyle& style);

  // ---- Sorting and context menus ----
  void SetSortOrder(bool ascending, int column, const std::string& key);
  ScrollAreaSortSpec GetSortOrder() const { return sort_; }
  void SortItems();
  void ShowContextMenu();
  void CloseContextMenu();

  // ---- Settings ----
  void SetRowHeight(int height);
  void SetSelectHeight(int height) { select_height_ = height; }
  int GetSelectHeight() const { return select_height_; }
  void SetTabColumns(int columns);
  bool IsGridMode() const { return grid_mode_; }
  int GetTabColumns() const { return grid_columns_; }
  void SetTabItemPadding(const ZuRect& padding) { cell_padding_ = padding; }
  void SetAlwaysShowLevel(int level);
  void EnableVariousHeight() { various_height_ = true; }
  void EnableMultiHeight() { multi_height_ = true; }
  void EnableHScroll() { hscroll_ = true; }
  void DisableHScroll() { hscroll_ = false; }
  bool HasHScroll() const { return hscroll_; }
  void SetContentWidth(int width);
  void SetItemCount(int count) { item_count_ = count; }
  void SetMinCount(int count) { min_count_ = count; }
  int GetValueOrMinCount() const { return min_count_; }
  void SetNumberOrEmptyCount(int count) { empty_count_ = count; }
  // Owned from now on; null is ignored. The area becomes the widget's parent.
  void SetHoverItemWidget(ZuWidget* widget);
  void SetSelectItemWidget(ZuWidget* widget);
  void SetEmptyWidget(ZuWidget* widget);
  ZuWidget* GetHoverItemWidget() const { return hover_overlay_.get(); }
  ZuWidget* GetSelectItemWidget() const { return select_overlay_.get(); }
  ZuWidget* GetEmptyWidget() const { return empty_widget_; }
  bool HasHoverItemWidget() const { return hover_overlay_.get() != nullptr; }
  bool HasSelectItemWidget() const { return select_overlay_.get() != nullptr; }
  void SetSubWidgetNotSel(bool on) { sub_widget_not_sel_ = on; }
  void SetOnlyCanView(bool on) { view_only_ = on; }
  bool IsOnlyCanView() const { return view_only_; }
  void EnableHoverVisible(bool on) { hover_visible_ = on; }
  void SetItemController(ZuListViewItemController* controller) { item_controller_ = controller; }
  void SetAreaObserver(ZuVerticalScrollAreaObserver* observer) { area_observer_ = observer; }
  void SetSearchAreaObserver(ZuVerticalScrollAreaObserver* observer) { search_area_observer_ = observer; }
  void SetTreeMode(bool on) { tree_mode_ = on; }
  bool IsTreeMode() const { return tree_mode_; }
  int GetScrollBarWidth() const { return bar_width_; }
  // The width reserved for the vertical bar ("scroll_width" of a list); below 1 is ignored.
  void SetScrollBarWidth(int width) {
    if (width >= 1) bar_width_ = width;
  }
  ExpandCorrector* AsExpandCorrector() { return this; }

  // ---- BaseListItemController ----
  void SetHoverItem(ZuWidget* row) override;
  bool IsHoverItem(ZuWidget* row) override { return row && row == hover_item_.get(); }
  void SetSelectedItem(ZuWidget* row) override;
  bool IsSelectedItem(ZuWidget* row) override { return row && row == selected_item_.get(); }
  bool UpdateItemRect(int index, ZuRect* rect) override;
  bool HasManyRows() override { return GetItemCount() + 1 > 7; }
  void SetSelectedIndex(int index) override { selected_index_ = index; }
  void SetHoverIndex(int index) override { hover_index_ = index; }
  void ShowItemContextMenu(ZuWidget* row) override;
  bool IsSubWidgetKeepingSelection() override { return sub_widget_not_sel_; }
  void SetPressedOnSelected(bool pressed) override { pressed_on_selected_ = pressed; }
  void ActivateSelected() override;

  // ---- ZuScrollBarListener ----
  void OnScrollPosChanged(int position, ZuWidget* bar) override;
  bool IsScrollActive(ZuWidget* bar) override;
  int GetScrollExtent(ZuWidget* bar) override;

  // ---- ZuListViewItemController ----
  bool IsRowRect(int index, const ZuRect& rect) override { return GetItemRect(index) == rect; }
  ZuRect GetRowRect(int index) override { return GetItemRect(index); }
  bool HasHeader() override;
  int GetColumnWidth(int column) override;
  int GetColumnCount() override;
  int GetTotalColumnWidth() override;
  std::string GetSortKey() override { return sort_.key; }
  int GetTreeItemCount() override { return 0; }
  int GetTotalTreeRowHeight() override { return 0; }
  int GetRowHeight() override { return row_height_; }
  bool IsHoverVisibleEnabled() override { return hover_visible_; }
  void RelayoutRowCells(ZuWidget* row) override;
  void OnBeforeMenuShow(ZuWidget*) override {}

  // ---- ExpandCorrector ----
  void OnHeightChanged(int kind, ZuWidget* row, int delta) override;
  void ApplyExpand(int) override {}

  // ---- Widget ----
  int GetScrollY() override { return v_offset_; }
  int GetScrollX() override { return h_offset_; }
  void SetPos(const ZuRect& rect) override;
  void RemoveChild(ZuWidget* child) override;
  void RemoveContentChild(ZuWidget* child) override;
  ZuWidget* FindWheelTargetAt(const ZuPoint& point) override;
  ZuWidget* FindElement(const std::u16string& id) override;
  ZuWidget* FindWidgetAtPoint(int x, int y, int flag) override;
  ZuWidget* FindTargetAtPoint(int x, int y) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  void Render(HDC hdc) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // Children before the first row: 1 once the vertical bar exists.
  int RowBase() const { return vbar_ ? 1 : 0; }
  bool IsUniform() const { return row_height_ == select_height_; }
  bool IsVBarVisible() const { return vbar_ && vbar_->IsVisible(); }
  // Where the vertical bar is (or would be), in the area's parent's coordinates.
  ZuRect ComputeVBarBounds();
  bool HitsVBarStrip(int x, int y);
  // Makes the row a row of this area: parent, controller, list interface.
  void WireRow(ZuWidget* row, int position);
  void InsertRowAt(ZuWidget* row, int child_index);
  int ChildIndexOf(const ZuWidget* widget) const;
  // The child indexes [begin, end) of the paint window.
  void PaintWindow(int* begin, int* end);
  // The pinned group row of the tree window's first row (candidate A or B), or null; `is_first` says
  // that it is the first row itself.
  ZuWidget* FindGroupRow(bool require_various, bool take_last_descendant, bool* is_first);
  void PlaceOverlay(ZuWidget* overlay, ZuWidget* row);
  ZuRect EmptyWidgetRect(bool for_routing);
  ZuWidget* FindRowAtPoint(int x, int y, bool target_search);
  // Forgets the row as hover or selection and takes it out of the row list, without deleting it.
  void ForgetBorrowedRow(ZuWidget* row);
  bool RemoveRow(ZuWidget* row, bool clear_edit);
  // A results area borrows its rows from a live source area and never deletes them.
  bool BorrowsRows() const;
  void HandBack(ZuWidget* row);
  void ClearSearchAreaRows();
  void ShowMenuAt(ZuWidget* menu, bool with_padding);

  int row_height_;
  int select_height_;
  int selected_index_ = -1;
  int hover_index_ = -1;
  int v_offset_ = 0;
  int h_offset_ = 0;
  int first_row_ = 0;
  int skipped_visible_rows_ = 0;
  int visible_row_count_ = 0;
  int extra_height_ = 0;
  int bar_width_ = kZuScrollBarWidth;
  int h_range_ = 0;
  int grid_columns_ = 0;
  int item_count_ = 6;
  int min_count_ = 6;
  int always_show_level_ = 0;
  int empty_count_ = 0;
  int walk_index_ = 0;
  ZuRect cell_padding_;
  bool face_;
  bool grid_mode_ = false;
  bool tree_mode_ = false;
  bool various_height_ = false;
  bool multi_height_ = false;
  bool always_show_on_ = false;
  bool hscroll_ = false;
  bool view_only_ = false;
  bool hover_visible_ = true;
  bool sub_widget_not_sel_ = false;
  bool pressed_on_selected_ = false;
  bool search_active_ = false;
  bool hover_overlay_owned_ = false;
  bool select_overlay_owned_ = false;
  // Rows and overlays held elsewhere are held weakly.
  base::WeakPtr<ZuWidget> hover_item_;
  base::WeakPtr<ZuWidget> selected_item_;
  base::WeakPtr<ZuWidget> edit_item_;
  base::WeakPtr<ZuWidget> hover_overlay_;
  base::WeakPtr<ZuWidget> select_overlay_;
  ZuWidget* empty_widget_ = nullptr;  // owned
  ZuVerticalScrollAreaObserver* area_observer_ = nullptr;
  ZuVerticalScrollAreaObserver* search_area_observer_ = nullptr;
  ZuListViewItemController* item_controller_ = nullptr;
  base::WeakPtr<ZuWidget> search_area_;
  base::WeakPtr<ZuWidget> source_area_;
  std::vector<base::WeakPtr<ZuWidget>> match_list_;
  ScrollAreaSortSpec sort_;
  ZuScrollBar* vbar_ = nullptr;  // owned as child 0
  ZuScrollBar* hbar_ = nullptr;  // owned, no child
};
