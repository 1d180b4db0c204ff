// ZuTreeViewItem ("TreeViewItem"): the row of a tree view. All rows of a tree, at every level, are
// children of one row area in display order; the tree lives in the rows: each knows its parent row,
// its child rows and its level. A row indents by 20 px per level, shows and hides its children when
// it expands and collapses, keeps the area's content height right through ExpandCorrector, shares
// its "CHECK" box state with its children, shows a child-count caption and raises "ChildEmpty" and
// "TreeItemRemoved".
#pragma once
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/lists/zu_list_item.h"

// The list view, as top-level tree rows ask it for their place among the top-level rows.
class ZuTreeViewItemDifferentController {
 public:
  // 1-based position among the top-level rows; 0 when absent.
  virtual int GetTopLevelPosition(ZuWidget* row) = 0;
  virtual ~ZuTreeViewItemDifferentController() = default;
};

class ZuTreeViewItem : public ZuListItemBase,
                       public ZuTreeItemBase,
                       public ExpandCorrector,
                       public ZuTreeViewItemInterface {
 public:
  static constexpr int kIndent = 20;

  // The layout factory passes null for both.
  ZuTreeViewItem(ZuWidget* parent, BaseListItemController* controller);
  ~ZuTreeViewItem() override;

  // ---- Children ----
  // Appends a child: one level deeper, the caption refreshed, with "init_check" all counted checked.
  void AttachChild(ZuWidget* row);
  // Appends a child, one level deeper; nothing else.
  void AddChildItem(ZuWidget* row);
  // Takes the rows as the children when there are none yet, else appends them.
  void AddChildItems(const std::vector<ZuWidget*>& rows);
  // A tree child leaves the row (heights, caption, "ChildEmpty", check count, "TreeItemRemoved");
  // any other widget is removed as the widget base removes children.
  void RemoveChild(ZuWidget* child) override;
  // Detaches the row from its parent row, then removes every descendant row from the area.
  void RemoveSubtree();
  // Removes every descendant row from the area; the row stays where it is.
  void RemoveChildren();
  // The children that still exist, in order.
  std::vector<ZuWidget*> GetChildItems() const;
  // Number of direct children.
  int GetChildCount() const;
  bool HasChildItems() const { return has_children_; }
  ZuWidget* FindChildByTreeId(const std::string& id);
  bool HasTreeId(const std::string& id) { return GetGuiArg("TREEID") == id; }
  int GetChildData(ZuGuiArgs* map);
  int GetCheckedChildData(ZuGuiArgs* map);

  // ---- Expanding ----
  void Expand();
  void Collapse();
  void SetExpandedFlag(bool expanded) { expanded_ = expanded; }

  // ---- Check state ----
  bool IsItemChecked();
  void ClearCheck();
  void CheckWithChildren();
  void OnChildCheckChanged(bool checked);
  int GetCheckCount() const { return checked_count_; }

  // ---- Tree fields ----
  void SetParentItem(ZuTreeViewItem* parent_item);
  void SetLevel(int level) { level_ = level; }
  int GetIndent() const { return level_ * kIndent; }
  void SetExpandCorrector(ExpandCorrector* corrector) { container_corrector_ = corrector; }
  void SetDifferentController(ZuTreeViewItemDifferentController* controller) { different_controller_ = controller; }
  bool IsCheckChildren() const { return check_children_; }
  bool IsInitCheck() const { return init_check_; }
  bool IsStandardTree() const { return standard_tree_; }
  int GetVisibleHeight() const { return visible_height_; }
  int GetFullHeight() const { return full_height_; }
  bool IsCollapseReported() const { return collapse_reported_; }
  const std::u16string& GetChildInfoFormat() const { return child_info_format_; }
  // How far the row is pushed down from its slot: the sum, over the shown rows above it, of the
  // difference between their own height and the area's row height.
  int GetRowSpan();

  // ---- ZuTreeItemBase ----
  bool IsExpanded() override { return expanded_; }
  bool HasChildren() override { return !GetChildItems().empty(); }

  // ---- ExpandCorrector ----
  void OnHeightChanged(int kind, ZuWidget* row, int delta) override;
  void ApplyExpand(int rows) override;

  // ---- ZuTreeViewItemInterface ----
  int GetLevel() override { return level_; }
  bool IsAlwaysShow() override { return always_show_; }
  bool HasItemHeight() override { return has_item_height_; }
  int GetItemHeight() override { return item_height_; }
  ZuWidget* GetParentItem() override;
  ZuWidget* GetLastDescendant() override;
  ZuTreeViewItem* GetParentTreeItem() const;

  // ---- ZuWidget ----
  void SetAttribute(const char* name, const char* value) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  bool IsVisible() override;
  void PaintItemForeground(HDC hdc, const ZuRect& dirty) override;
  void PaintItemBackground(HDC hdc, const ZuRect& dirty) override;
  std::u16string GetWidgetClass() override { return u"ZuTreeViewItem"; }

 protected:
  ZuRect BoundsForSlot(const ZuRect& slot) override;

 private:
  // The area's row height through the list controller; 0 without one.
  int RowHeight() const;
  // Where height changes go: the parent row, else the area.
  ExpandCorrector* NextCorrector();
  void RefreshHeightsAfterRemoval();
  // After one child left during a subtree removal.
  void AdjustHeightsAfterChildLeft();
  void RefreshChildInfo();
  void TakeOutChild(ZuWidget* child);
  // The check box "CHECK" of the row itself, or null.
  ZuWidget* FindCheckBox();
  void RaiseOwnEvent(ZuGuiArgs* map);

  bool expanded_ = false;
  bool collapse_reported_ = false;
  bool has_children_ = false;
  bool has_child_info_ = false;
  bool check_children_ = false;
  bool init_check_ = false;
  bool has_item_height_ = false;
  bool standard_tree_ = false;
  bool always_show_ = false;
  std::u16string child_info_format_;
  std::u16string child_info_id_;
  int level_ = 0;
  int visible_height_ = 0;
  int full_height_ = 0;
  int checked_count_ = 0;
  int item_height_ = 0;
  // Rows are held weakly: a row removed by any path drops out.
  std::vector<base::WeakPtr<ZuWidget>> child_items_;
  base::WeakPtr<ZuWidget> parent_item_;
  ExpandCorrector* container_corrector_ = nullptr;
  ZuTreeViewItemDifferentController* different_controller_ = nullptr;
};

// The count caption: the format with the number as its one integer conversion. A format with no
// integer conversion, or with any other conversion, gives the bare number.
std::u16string FormatChildCount(const std::u16string& format, int count);
