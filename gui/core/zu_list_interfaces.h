// The contracts between the row area (ZuVerticalScrollArea), its rows and the list that owns it, and
// the operations the area needs of widgets that other parts of the framework build: list rows
// (BaseListItem), tree rows (ZuTreeViewItem, ZuTreeItemBase), tab layouts (ZuTablLayout) and check
// boxes (ZuCheckBox). Each of those classes implements its interface here; the area finds them with a
// run-time type test on the widget.
#pragma once
#include <string>

#include "common/zu_geometry.h"

class ZuWidget;

// What rows call on the area that holds them.
class BaseListItemController {
 public:
  virtual void SetHoverItem(ZuWidget* row) = 0;
  virtual bool IsHoverItem(ZuWidget* row) = 0;
  virtual void SetSelectedItem(ZuWidget* row) = 0;
  virtual void Reserved() {}
  virtual bool IsSelectedItem(ZuWidget* row) = 0;
  // The row's place (1-based row index), 10 px wider than the row's rectangle: true when `rect` is
  // it already, else it is written into `rect`.
  virtual bool UpdateItemRect(int index, ZuRect* rect) = 0;
  // 7 rows or more.
  virtual bool HasManyRows() = 0;
  virtual void SetSelectedIndex(int index) = 0;
  virtual void SetHoverIndex(int index) = 0;
  virtual void ShowItemContextMenu(ZuWidget* row) = 0;
  virtual bool IsSubWidgetKeepingSelection() = 0;
  virtual void SetPressedOnSelected(bool pressed) = 0;
  virtual void ActivateSelected() = 0;
  virtual ~BaseListItemController() = default;
};

// Layout and column questions of rows, answered by the area (which passes the column questions on
// to the list view that owns it) and by the list view.
class ZuListViewItemController {
 public:
  virtual bool IsRowRect(int index, const ZuRect& rect) = 0;
  virtual ZuRect GetRowRect(int index) = 0;
  virtual bool HasHeader() = 0;
  // 1-based column; -1 outside the columns.
  virtual int GetColumnWidth(int column) = 0;
  virtual int GetColumnCount() = 0;
  virtual int GetTotalColumnWidth() = 0;
  virtual std::string GetSortKey() = 0;
  virtual int GetTreeItemCount() = 0;
  virtual int GetTotalTreeRowHeight() = 0;
  virtual int GetRowHeight() = 0;
  virtual bool IsHoverVisibleEnabled() = 0;
  // Places the row's column cells by the column widths.
  virtual void RelayoutRowCells(ZuWidget* row) = 0;
  virtual void OnBeforeMenuShow(ZuWidget* row) = 0;
  virtual ~ZuListViewItemController() = default;
};

// The owner of an area: told the newly selected row (null when the selection is cleared).
class ZuVerticalScrollAreaObserver {
 public:
  virtual void OnSelectedRowChanged(ZuWidget* row) = 0;
  virtual void Reserved(ZuWidget* /*row*/) {}
  // Told (with null) on a search-results area's observer when its selection is cleared.
  virtual void OnSearchSelectedRowChanged(ZuWidget* /*row*/) {}
  virtual ~ZuVerticalScrollAreaObserver() = default;
};

// Height corrections of expanding and collapsing tree rows.
class ExpandCorrector {
 public:
  // Kind 0: rows added under an expanded row; 1: a row expanded; 2: collapsed; 3: rows added under a
  // collapsed row; 4: a row removed under a collapsed row that reported kind 3.
  virtual void OnHeightChanged(int kind, ZuWidget* row, int delta) = 0;
  virtual void ApplyExpand(int rows) = 0;
  virtual ~ExpandCorrector() = default;
};

struct ScrollAreaSortSpec {
  bool ascending = true;
  int column = 1;
  std::string key;  // narrow; empty: taken from the first row
};

// ---- Widgets of other parts that the area drives ----

// A list row (implemented by BaseListItem).
class BaseListItemInterface {
 public:
  // The area the row reports hover and selection to and asks for its rectangle.
  virtual void SetItemController(BaseListItemController* controller) = 0;
  // The list interface of the area that holds the row.
  virtual void SetListArea(ZuListViewItemController* list) = 0;
  // The row became the selected row.
  virtual void OnSelectChanged() = 0;
  // The selected row was activated.
  virtual void OnSelectActive() = 0;
  // The "hover_height" attribute was given, and its value.
  virtual bool HasHoverHeight() = 0;
  virtual int GetHoverHeight() = 0;
  // Passes the parent's walk index to the controller when the row is its selected row (the row's
  // answer to ZuWidget::NotifyItemController).
  virtual void ReportSelectedIndex() = 0;
  virtual ~BaseListItemInterface() = default;
};

// The tree row's node questions (implemented by ZuTreeViewItem; the tree row adds its own hooks).
class ZuTreeItemBase {
 public:
  virtual bool IsExpanded() = 0;
  // The item has child items.
  virtual bool HasChildren() = 0;
  virtual ~ZuTreeItemBase() = default;
};

// A tree row (implemented by ZuTreeViewItem).
class ZuTreeViewItemInterface {
 public:
  // Depth in the tree: children are one deeper than their parent.
  virtual int GetLevel() = 0;
  virtual bool IsAlwaysShow() = 0;
  // The "height" attribute was given, and its value.
  virtual bool HasItemHeight() = 0;
  virtual int GetItemHeight() = 0;
  // The parent tree row, or null.
  virtual ZuWidget* GetParentItem() = 0;
  // The last child's last child, recursively; the row itself without children.
  virtual ZuWidget* GetLastDescendant() = 0;
  virtual ~ZuTreeViewItemInterface() = default;
};

// A tab layout's pages (implemented by ZuTablLayout).
class ZuTablLayoutInterface {
 public:
  virtual bool IsDelayLoad() = 0;
  virtual std::u16string GetLinkTabId() = 0;
  // Current page index + 1.
  virtual int GetCurrentPageNumber() = 0;
  // Shows page n (1-based); nothing when n is current, below 1 or beyond the page count.
  virtual void SelectPageNumber(int n) = 0;
  virtual ~ZuTablLayoutInterface() = default;
};

// A check box (implemented by ZuCheckBox).
class ZuCheckBoxInterface {
 public:
  virtual bool IsChecked() = 0;
  // Sets the state, clears the half-checked state, repaints and tells the box's listener.
  virtual void SetCheck(bool checked) = 0;
  virtual void SetCheckNoNotify(bool checked) = 0;
  // Sets the state and, when it changed, raises "CheckBoxChanged" (ZuCheckBox::SetCheckFireEvent).
  virtual void SetCheckFireEvent(bool checked) { SetCheck(checked); }
  // The mixed state; the checked flag stays (ZuCheckBox::SetHalfCheck).
  virtual void SetHalfCheck() {}
  virtual ~ZuCheckBoxInterface() = default;
};

// Told by a search box (ZuSearchWidget) whenever its text changes; a list view linked to it by
// "search_link_id" filters its rows.
class ZuSearchWidgetListener {
 public:
  virtual void OnSearchTextChanged(const std::u16string& text) = 0;
  virtual ~ZuSearchWidgetListener() = default;
};

// The search box as a list view links itself to it (implemented by ZuSearchWidget).
class ZuSearchWidgetInterface {
 public:
  // The one listener; null unlinks.
  virtual void SetSearchListener(ZuSearchWidgetListener* listener) = 0;
  virtual ~ZuSearchWidgetInterface() = default;
};
