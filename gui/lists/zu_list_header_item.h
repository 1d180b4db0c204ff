// ZuListHeaderItem ("HeaderItem"): one column of a list header. Its width is the column's width:
// dragging the 3-pixel strip at its right edge resizes the column, a click asks the header for a sort
// by its column (ascending first, then alternating). It draws a two-frame background (hover, pressed),
// its caption and the column separator at its right edge.
#pragma once
#include <string>

#include "gui/controls/zu_label.h"

struct SkinImage;
class ZuListHeaderItemObserver;

class ZuListHeaderItem : public ZuLableWidget {
 public:
  static constexpr int kResizeEdge = 3;

  explicit ZuListHeaderItem(ZuWidget* parent);
  ~ZuListHeaderItem() override;

  void SetObserver(ZuListHeaderItemObserver* observer) { item_observer_ = observer; }
  void SetColumnNumber(int column) { column_number_ = column; }
  int GetColumnNumber() const { return column_number_; }
  bool IsResizing() const { return resizing_; }
  bool IsSortAscending() const { return sort_ascending_; }
  // 0 normal, 1 hover, 2 pressed.
  int GetItemState() const { return item_state_; }
  // The resize strip in window coordinates.
  ZuRect ResizeEdgeRect();

  // ---- ZuWidget ----
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  bool IsWindowDragArea() override { return false; }
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ListHeaderItem"; }

 private:
  bool OnFirstChild(int x, int y);
  void SetItemState(int state);

  bool resizing_ = false;
  SkinImage* title_line_image_ = nullptr;  // the skin cache owns it
  ZuPoint drag_start_;
  ZuRect drag_start_bounds_;
  int drag_delta_ = 0;
  int column_number_ = 0;
  bool sort_ascending_ = true;
  int item_state_ = 0;
  ZuListHeaderItemObserver* item_observer_ = nullptr;
};
