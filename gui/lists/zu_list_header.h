// The column header of a list view and the cells of its rows. ZuListViewHeader ("ListHeader") is a
// horizontal layout of ZuListHeaderItem columns ("HeaderItem", zu_list_header_item.h) whose widths
// are the column widths; dragging an item's right edge resizes its column and clicking it asks for a
// sort. ZuListViewSubItem ("SubListItem") is one cell of a row: its id is its column number, it keeps
// itself aligned with its column and lays out its own content left to right.
#pragma once
#include <string>
#include <vector>

#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_widget.h"

class ZuListHeaderItem;

// The list view as its header reports to it.
class ZuListHeaderObserver {
 public:
  virtual void OnColumnsResized() = 0;
  // Header clicks pass an empty key: the row area takes it from the first row.
  virtual void SortByColumn(bool ascending, int column, const std::string& key) = 0;
  virtual ~ZuListHeaderObserver() = default;
};

// The header as its items report to it.
class ZuListHeaderItemObserver {
 public:
  virtual void OnItemResized() = 0;
  virtual void OnSortRequested(bool ascending, int column, const std::string& key) = 0;
  virtual ~ZuListHeaderItemObserver() = default;
};

// The list view as cells ask it about their column.
class ZuListViewSubItemController {
 public:
  // True when the column is outside 1..count or its width equals `width`.
  virtual bool IsColumnWidth(int column, int width) = 0;
  // True only when the list has no row area; nothing calls it.
  virtual bool IsRowAreaMissing(int /*row*/, const ZuRect& /*rect*/) { return false; }
  // Lays out every cell of the cell's row.
  virtual void RelayoutCells(ZuWidget* cell) = 0;
  virtual ~ZuListViewSubItemController() = default;
};

class ZuListViewHeader : public ZuHorizontalLayout, public ZuListHeaderItemObserver {
 public:
  // Made only by the list view, with the list as parent.
  explicit ZuListViewHeader(ZuWidget* parent);
  ~ZuListViewHeader() override;

  // A new column item (its column is the header's child count after it joined).
  ZuListHeaderItem* AddHeaderItem();
  std::vector<int> GetColumnWidths() const;
  void SetHeaderObserver(ZuListHeaderObserver* observer) { header_observer_ = observer; }
  ZuListHeaderObserver* GetHeaderObserver() const { return header_observer_; }
  ZuListHeaderItemObserver* AsItemObserver() { return this; }

  // ---- ZuListHeaderItemObserver ----
  void OnItemResized() override;
  void OnSortRequested(bool ascending, int column, const std::string& key) override;

  // ---- ZuWidget ----
  void SetPos(const ZuRect& rect) override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  std::u16string GetWidgetClass() override { return u"ListViewHeader"; }
  // The header takes its presses (sorting, resizing): they never move the window.
  bool IsWindowDragArea() override { return false; }

 private:
  bool first_layout_ = true;
  ZuListHeaderObserver* header_observer_ = nullptr;
};

class ZuListViewSubItem : public ZuWidget {
 public:
  explicit ZuListViewSubItem(ZuWidget* parent);
  ~ZuListViewSubItem() override;

  void SetCellController(ZuListViewSubItemController* controller) { cell_controller_ = controller; }
  ZuListViewSubItemController* GetCellController() const { return cell_controller_; }
  int GetColumnNumber() const { return column_number_; }

  // ---- ZuWidget ----
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  std::u16string GetWidgetClass() override { return u"ListViewSubItem"; }

 private:
  int column_number_ = 0;
  ZuListViewSubItemController* cell_controller_ = nullptr;
};
