// The rows of a row area (ZuVerticalScrollArea). BaseListItem is the plain text row of drop-down
// lists and the base of every other row (font and world rows, the menu row, ZuListItemBase).
// ZuListItemBase ("ListItem") is the row of list and tree views: built from a row template, it
// paints only its hover and selected background and a cut line, lets its children paint the content,
// keeps its data in the widget's own argument bag and raises the row events.
//
// Rows never decide where they stand or which row is hovered or selected: they ask the area that
// holds them (BaseListItemController, ZuListViewItemController) while they are painted, and report
// the mouse to it.
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_widget.h"

struct SkinImage;

// Answers the text size, in points, of the rows of a styled drop-down list (the combo box).
class FontSizeUniqueController {
 public:
  virtual int GetFontSize() = 0;
  virtual ~FontSizeUniqueController() = default;
};

class BaseListItem : public ZuWidget, public BaseListItemInterface {
 public:
  BaseListItem(ZuWidget* parent, BaseListItemController* controller, FontSizeUniqueController* font_size_source,
               const std::u16string& text);
  ~BaseListItem() override;

  // ---- BaseListItemInterface ----
  void SetItemController(BaseListItemController* controller) override { item_controller_ = controller; }
  void SetListArea(ZuListViewItemController* list) override { list_controller_ = list; }
  // Told by the area when the row became its selected row, and when the selected row is activated.
  void OnSelectChanged() override {}
  void OnSelectActive() override {}
  bool HasHoverHeight() override { return has_hover_height_; }
  int GetHoverHeight() override { return hover_height_; }
  void ReportSelectedIndex() override;

  // ---- Own operations ----
  virtual void SetText(const std::u16string& text) { text_ = text; }
  const std::u16string& GetText() const { return text_; }
  BaseListItemController* GetItemController() const { return item_controller_; }
  ZuListViewItemController* GetListArea() const { return list_controller_; }
  FontSizeUniqueController* GetFontSizeSource() const { return font_size_source_; }
  void SetHoverHeight(int height) {
    hover_height_ = height;
    has_hover_height_ = true;
  }
  // 1 while the mouse is over the row; only derived rows (the menu row) set it.
  int GetMouseInside() const { return mouse_inside_; }
  void SetMouseInside(int inside) { mouse_inside_ = inside; }
  bool IsHovered() { return item_controller_ && item_controller_->IsHoverItem(this); }
  bool IsSelected() { return item_controller_ && item_controller_->IsSelectedItem(this); }

  // ---- ZuWidget ----
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"BaseListItem"; }

 protected:
  // The index (from 1) of the row the parent area is painting or routing to now; 0 without an area.
  int ParentWalkIndex() const;
  // The text size of styled rows: the font-size source's answer, 9 points without one.
  int StyledFontSize();
  // The plain row: the hover fill (narrower while the area has many rows) and the one-line text.
  void PaintPlainRow(HDC hdc, uint32_t fill, uint32_t text_color, uint32_t hover_text_color, int size);
  // The hover fill alone, in the given colour.
  void PaintHoverFill(HDC hdc, uint32_t fill);
  // One line of text, left aligned, vertically centred, cut with an ellipsis, ClearType.
  void PaintRowText(HDC hdc, const std::u16string& text, const ZuRect& rect, uint32_t color, int size,
                    const std::u16string& face = u"微软雅黑");

  BaseListItemController* item_controller_;
  ZuListViewItemController* list_controller_ = nullptr;
  FontSizeUniqueController* font_size_source_;
  int mouse_inside_ = 0;
  std::u16string text_;
  int hover_height_ = 0;
  bool has_hover_height_ = false;
};

class ZuListItemBase : public BaseListItem {
 public:
  enum ItemType { kNormal = 0, kSubItem = 1 };

  // The layout factory passes null for both; the area wires the row when it is inserted.
  ZuListItemBase(ZuWidget* parent, BaseListItemController* controller);
  ~ZuListItemBase() override;

  // ---- Row events ----
  void OnSelectChanged() override;
  void OnSelectActive() override;
  virtual void OnDoubleClicked();

  int GetItemType() const { return item_type_; }
  // Every entry of the row's data under the same key, with its narrow and wide value.
  void CopyDataTo(ZuGuiArgs* map);
  // Every value of the row's data in key order, each followed by a blank.
  std::u16string GetCopyText();
  // "[key] : \r\n" value "\r\n" for every entry in key order.
  std::u16string GetFormattedText();
  ZuGuiEvent& GetRowEvent() { return row_event_; }
  bool HasCutLine() const { return has_cut_line_; }
  bool IsDashCutLine() const { return dash_cut_line_; }
  uint32_t GetCutLineColor() const { return cut_line_color_; }
  SkinImage* GetHoverImage() const { return hover_image_; }
  SkinImage* GetSelectImage() const { return select_image_; }
  // The background of the hovered or selected row (bounds moved and grown by the image padding).
  ZuRect BackgroundRect();
  // The part of the row that takes clicks (root-client coordinates); `narrowed` tells that the
  // header's total column width cut it.
  ZuRect HitArea(bool* narrowed);

  // ---- ZuWidget ----
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void NotifyItemController() override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnRButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void SetPos(const ZuRect& rect) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuListItemBase"; }

 protected:
  // A new map of the event name and the row's data, fired on the row event.
  void RaiseRowEvent(const char* name);
  // The "hover_visible" child: found once; hidden while the row is not hovered, shown while it is.
  // With `place` the row also moves to its row rectangle when the child changes.
  void UpdateHoverVisibleChild(int walk, bool place);
  // Makes the row the hovered one (or no longer, with `hovered` false) and shows or hides its hover
  // child at once, not at the next paint: a press that follows a move at once, or comes with no
  // move at all, finds the row's buttons as the pointer sees them.
  void SetHoverNow(bool hovered);
  // The row's place when painted: the selected and hovered index reported, the hover child, the rect.
  void PlaceForPaint();
  // The bounds the row takes for a row slot of its area (tree rows indent).
  virtual ZuRect BoundsForSlot(const ZuRect& slot) { return slot; }
  // Moves the row to the slot of its walk index unless it is there already.
  void MoveToSlot(int walk);
  // Render, the children and the layer, when the row is visible and meets the dirty rectangle.
  void PaintRowContent(HDC hdc, const ZuRect& dirty);

  int item_type_ = kSubItem;
  ZuGuiEvent row_event_;
  bool has_cut_line_ = false;
  bool dash_cut_line_ = false;
  uint32_t cut_line_color_ = 0xFF666666;
  int32_t cut_line_padding_[4] = {0, 0, 0, 0};  // x, y, w, h
  int32_t img_padding_[4] = {0, 0, 0, 0};       // x, y, w, h
  SkinImage* hover_image_ = nullptr;             // the skin cache owns them
  SkinImage* select_image_ = nullptr;
  base::WeakPtr<ZuWidget> hover_visible_child_;
};

// The row area painting a row now, or null when the row's parent is none.
class ZuVerticalScrollArea;
ZuVerticalScrollArea* AsRowArea(ZuWidget* widget);
