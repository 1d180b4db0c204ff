// Small fixtures for the container tests: a root that answers the parent-chain questions without a
// window, and stand-ins for the widgets of other parts that the containers drive (list and tree
// rows, arcs, the in-place edit, check boxes, tab layouts), each implementing its interface.
#pragma once
#include <string>
#include <vector>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_arc_container.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget.h"
#include "gui/support/widget_test_host.h"

namespace containers_test {

using velm::testing::MemoryPixel;

// Each coordinate is cut to its low 16 bits, so a negative one survives only where the reader
// sign-extends it: (-1, 5) packs as 0x0005FFFF.
inline LPARAM Lp(int x, int y) { return MAKELPARAM(x, y); }
// The wheel delta sits in the high word and the low word, the key state, is zero. Going through
// short to WORD keeps a negative delta's bits: -120 becomes 0xFF88, giving 0xFF880000.
inline WPARAM WheelWp(int delta) { return MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))); }

// Routes a message into the tree as the native root does; answers the handled flag.
inline int Send(ZuWidget* w, UINT msg, int x, int y, WPARAM wp = 0) {
  // Cleared for each message, so a result left by an earlier one cannot leak into this answer.
  ZuHandledFlag handled = FALSE;
  w->RouteMessage(nullptr, msg, wp, Lp(x, y), &handled);
  return handled;
}

// A root without a window: the cursor and the capture are what the test says.
class TestRoot : public ZuWidget {
 public:
  TestRoot(int w, int h) : ZuWidget(nullptr) { SetBoundsRect(ZuRect(0, 0, w, h)); }
  ZuPoint GetCursorClientPos() override { return cursor; }
  bool HasCapture() override { return capture; }
  // The count rises on each call, even when the capture is already held, and ReleaseMouse leaves
  // it alone; a test can thus tell one capture from repeated ones after the release.
  void CaptureMouse() override {
    capture = true;
    ++captures;
  }
  void ReleaseMouse() override { capture = false; }
  // Rectangles are kept as passed, unmerged and in call order, and are not handed to the base. The
  // list grows until the test clears it.
  void InvalidateChildRect(ZuWidget*, const ZuRect& r) override { invalidations.push_back(r); }

  ZuPoint cursor;
  bool capture = false;
  int captures = 0;
  std::vector<ZuRect> invalidations;
};

// A widget that records what reaches it.
class Probe : public ZuWidget {
 public:
  explicit Probe(ZuWidget* parent = nullptr, const std::u16string& id = u"") : ZuWidget(parent) { element_id = id; }
  // The mouse handlers count without a hit test and without calling the base, so a message routed
  // here counts even when its point lies outside the widget.
  int OnLButtonDown(HWND, UINT, WPARAM, LPARAM) override {
    ++downs;
    return 0;
  }
  int OnMouseMove(HWND, UINT, WPARAM, LPARAM) override {
    ++moves;
    return 0;
  }
  int OnLButtonUp(HWND, UINT, WPARAM, LPARAM) override {
    ++ups;
    return 0;
  }
  int OnMouseLeave(HWND, UINT, WPARAM, LPARAM) override {
    ++leaves;
    return 0;
  }
  // The base still gets the rectangle, so the probe really moves; placing it twice at the same
  // spot counts twice.
  void SetPos(const ZuRect& r) override {
    ++placed;
    ZuWidget::SetPos(r);
  }
  int DoPaint(HDC hdc, const ZuRect& dirty) override {
    ++paints;
    return ZuWidget::DoPaint(hdc, dirty);
  }
  int downs = 0, moves = 0, ups = 0, leaves = 0, placed = 0, paints = 0;
};

// A list row as the list widgets build it: it asks the area for its place when painted, reports hover
// and selection, and maps its rectangle scrolled and 10 px narrower.
class FixtureRow : public ZuWidget, public BaseListItemInterface {
 public:
  explicit FixtureRow(uint32_t color = 0, ZuWidget* parent = nullptr) : ZuWidget(parent), color(color) {}
  ~FixtureRow() override {
    // The counter belongs to the test and must outlive the row; null means nobody is counting.
    if (destroyed) ++*destroyed;
  }
  void SetItemController(BaseListItemController* c) override { controller = c; }
  void SetListArea(ZuListViewItemController* l) override { list = l; }
  void OnSelectChanged() override { ++select_changed; }
  void OnSelectActive() override { ++select_active; }
  bool HasHoverHeight() override { return hover_height > 0; }
  int GetHoverHeight() override { return hover_height; }
  // The index is the area's current walk position, so the call is meaningful only while the area
  // is visiting this row. Under another kind of parent, or without a controller, nothing is
  // reported.
  void ReportSelectedIndex() override {
    auto* area = dynamic_cast<ZuVerticalScrollArea*>(parent);
    if (area && controller && controller->IsSelectedItem(this)) controller->SetSelectedIndex(area->GetWalkIndex());
  }
  // Selection and hover are tested separately, so one call may report both.
  void NotifyItemController() override {
    auto* area = dynamic_cast<ZuVerticalScrollArea*>(parent);
    if (!area || !controller) return;
    if (controller->IsSelectedItem(this)) controller->SetSelectedIndex(area->GetWalkIndex());
    if (controller->IsHoverItem(this)) controller->SetHoverIndex(area->GetWalkIndex());
  }
  // The order matters: the walk index is read while the area stands on this row, the controller
  // hears of it, and then UpdateItemRect may alter a copy of the bounds. A false answer moves the
  // row to that rectangle before the base paints, so this same paint uses the new place. Outside a
  // scroll area the row paints without being counted.
  int DoPaint(HDC hdc, const ZuRect& dirty) override {
    if (auto* area = dynamic_cast<ZuVerticalScrollArea*>(parent)) {
      ++paints;
      last_walk = area->GetWalkIndex();
      NotifyItemController();
      ZuRect r = bounds;
      if (controller && !controller->UpdateItemRect(last_walk, &r)) SetPos(r);
    }
    return ZuWidget::DoPaint(hdc, dirty);
  }
  // The parent's scroll offset is taken off after the base mapping. If the base yields (0, 100,
  // 200, 130) and the parent is scrolled down by 40, the result is (0, 60, 200, 90), and right
  // drops to 190 when the row itself is mapped. A rectangle mapped for another widget is shifted
  // but not narrowed.
  void MapRectToFrame(ZuWidget* w, ZuRect* r) override {
    ZuWidget::MapRectToFrame(w, r);
    if (!parent || !r) return;
    r->Offset(-parent->GetScrollX(), -parent->GetScrollY());
    if (w == this) r->right -= 10;
  }
  void Render(HDC hdc) override {
    // Colour 0 means the row draws nothing of its own.
    if (!color) return;
    WidgetPainter painter(this);
    ZuRect r = bounds;
    // Matches the 10 px that MapRectToFrame takes off, so the fill and the mapped rectangle have
    // the same width.
    r.right -= 10;
    painter.FillRect(hdc, r, color);
  }
  int OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) override {
    ++moves;
    const ZuPoint p = ZuPoint::FromLParam(lp);
    // The hover check keeps further moves inside the row from setting the same hover item again.
    if (controller && HitTest(p.x, p.y) && !controller->IsHoverItem(this)) controller->SetHoverItem(this);
    return 0;
  }
  int OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) override {
    // Counted and logged before the hit test, so presses outside the row show up too; this is how
    // a test sees which rows heard a press.
    ++downs;
    if (order) order->push_back(this);
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (!controller || !HitTest(p.x, p.y)) return 0;
    // The first press selects the row; a press on the row already selected activates it instead.
    if (!controller->IsSelectedItem(this))
      controller->SetSelectedItem(this);
    else
      controller->ActivateSelected();
    return 0;
  }
  int OnRButtonUp(HWND, UINT, WPARAM, LPARAM lp) override {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    // The menu is requested without changing the selection first.
    if (controller && HitTest(p.x, p.y)) controller->ShowItemContextMenu(this);
    return 0;
  }
  int OnMouseLeave(HWND, UINT, WPARAM, LPARAM) override {
    ++leaves;
    return 0;
  }
  // The row's data, as the list's templates fill it.
  FixtureRow* With(const std::string& key, const std::string& value) {
    GetGuiArgs()->SetChildString(key, value);
    // Returning the row lets calls be chained while it is being built.
    return this;
  }

  uint32_t color;
  // Both controller pointers are borrowed: the row never deletes them, and they must stay valid
  // while it handles messages or paints.
  BaseListItemController* controller = nullptr;
  ZuListViewItemController* list = nullptr;
  int hover_height = 0;
  int select_changed = 0, select_active = 0, paints = 0, last_walk = 0, moves = 0, downs = 0, leaves = 0;
  int* destroyed = nullptr;
  std::vector<ZuWidget*>* order = nullptr;  // presses, in the order rows heard them
};

// A widget that is no list row.
class PlainRow : public ZuWidget {
 public:
  // Lacks BaseListItemInterface, so a dynamic_cast to it gives null.
  PlainRow() : ZuWidget(nullptr) {}
};

// The tree shape is whatever the test sets: level, parent_item, has_children and last_descendant
// are independent fields and nothing keeps them in agreement. parent_item is the tree link, not
// the widget parent, which starts as null.
class FixtureTreeRow : public FixtureRow, public ZuTreeItemBase, public ZuTreeViewItemInterface {
 public:
  FixtureTreeRow(int level, FixtureTreeRow* parent_item) : level(level), parent_item(parent_item) {}
  bool IsExpanded() override { return expanded; }
  bool HasChildren() override { return has_children; }
  int GetLevel() override { return level; }
  bool IsAlwaysShow() override { return always_show; }
  bool HasItemHeight() override { return item_height > 0; }
  int GetItemHeight() override { return item_height; }
  ZuWidget* GetParentItem() override { return parent_item; }
  // A row with no descendant set answers itself, so its subtree ends at the row and the result is
  // never null.
  ZuWidget* GetLastDescendant() override { return last_descendant ? last_descendant : this; }
  void PaintItemForeground(HDC, const ZuRect&) override { ++foreground; }
  void PaintItemBackground(HDC, const ZuRect&) override { ++background; }

  int level;
  FixtureTreeRow* parent_item;
  bool expanded = true, has_children = false, always_show = false;
  int item_height = 0;
  ZuWidget* last_descendant = nullptr;
  int foreground = 0, background = 0;
};

// The angles and radius start at -1, so a test can tell an arc that was never laid out from one
// given 0. SetAngles leaves percent alone, so the share the arc asks for stays as the test set it.
class FixtureArc : public ZuWidget, public ZuArcWidgetInterface {
 public:
  explicit FixtureArc(ZuWidget* parent, int percent = 0) : ZuWidget(parent), percent(percent) { text = u"label"; }
  int GetAnglePercent() override { return percent; }
  void SetAngles(double s, double w) override {
    start = s;
    sweep = w;
  }
  void SetArcRadius(int r) override { radius = r; }
  void SetText(const std::u16string& t) override { text = t; }
  void EnableLoadingAnime() override {}
  int percent;
  double start = -1, sweep = -1;
  int radius = -1;
  std::u16string text;
};

class FixtureEdit : public Probe, public ZuRichEditWrapperInterface {
 public:
  FixtureEdit(ZuWidget* parent, const std::u16string& id) : Probe(parent, id) {}
  void SetText(const std::u16string& t) override { text = t; }
  std::u16string GetText() override { return text; }
  // Only counts; the text stays as last set.
  void CompleteComposition() override { ++completed; }
  std::u16string text;
  int completed = 0;
};

class FixtureCheckBox : public ZuWidget, public ZuCheckBoxInterface {
 public:
  FixtureCheckBox(ZuWidget* parent, const std::u16string& id) : ZuWidget(parent) { element_id = id; }
  bool IsChecked() override { return checked; }
  // Counts each call, even when the state does not change, while SetCheckNoNotify leaves the count
  // alone. A test can thus tell which of the two was used.
  void SetCheck(bool c) override {
    checked = c;
    ++notified;
  }
  void SetCheckNoNotify(bool c) override { checked = c; }
  bool checked = false;
  int notified = 0;
};

class FixtureTabs : public ZuWidget, public ZuTablLayoutInterface {
 public:
  FixtureTabs(ZuWidget* parent, const std::u16string& id, const std::u16string& link, int page)
      : ZuWidget(parent), link(link), page(page) {
    element_id = id;
  }
  bool IsDelayLoad() override { return false; }
  std::u16string GetLinkTabId() override { return link; }
  int GetCurrentPageNumber() override { return page; }
  // The number is stored without a range check, and no other tab layout is told.
  void SelectPageNumber(int n) override { page = n; }
  std::u16string link;
  int page;
};

// Rows are logged in call order as plain pointers, null included if one is passed. They are not
// owned, so compare them but do not follow them once the rows are destroyed.
class RecordingObserver : public ZuVerticalScrollAreaObserver {
 public:
  void OnSelectedRowChanged(ZuWidget* row) override { selected.push_back(row); }
  void OnSearchSelectedRowChanged(ZuWidget* row) override { search_selected.push_back(row); }
  std::vector<ZuWidget*> selected;
  std::vector<ZuWidget*> search_selected;
};

}  // namespace containers_test
