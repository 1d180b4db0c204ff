// List rows: the plain text row and the template row of list and tree views.
#include "gui/lists/zu_list_item.h"

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

constexpr uint32_t kPlainTextColor = 0xFE301C00u;
constexpr uint32_t kPlainHoverFill = 0xFE5DB01Bu;
constexpr uint32_t kPlainHoverText = 0xFEFFFFFFu;
// The hover fill leaves room for the scroll bar while the area has this many rows or more.
constexpr int kScrollBarRoom = 18;

ZuRect RectXYWH(const int32_t n[4]) { return ZuRect().SetXYWH(n[0], n[1], n[2], n[3]); }

}  // namespace

// Gives null for a null widget as well as for one of another class, so callers can pass a parent
// without checking it first.
ZuVerticalScrollArea* AsRowArea(ZuWidget* widget) { return dynamic_cast<ZuVerticalScrollArea*>(widget); }

// ---- BaseListItem ----

BaseListItem::BaseListItem(ZuWidget* parent, BaseListItemController* controller,
                           FontSizeUniqueController* font_size_source, const std::u16string& text)
    : ZuWidget(parent), item_controller_(controller), font_size_source_(font_size_source), text_(text) {}

BaseListItem::~BaseListItem() = default;

// A row stores no index of its own; it takes the area's current walk index. The result therefore
// fits this row just while the area is visiting it, and is 0 when the parent is not a row area.
int BaseListItem::ParentWalkIndex() const {
  ZuVerticalScrollArea* area = AsRowArea(parent);
  return area ? area->GetWalkIndex() : 0;
}

void BaseListItem::ReportSelectedIndex() {
  if (!list_controller_ || !parent || !item_controller_) return;
  if (item_controller_->IsSelectedItem(this)) item_controller_->SetSelectedIndex(ParentWalkIndex());
}

int BaseListItem::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (parent && item_controller_) {
    ZuRect r = bounds;
    // A false result means the place has changed and r now holds the new one. The row moves before
    // the base class paints, so it is drawn where it belongs.
    if (!item_controller_->UpdateItemRect(ParentWalkIndex(), &r)) SetPos(r);
  }
  return ZuWidget::DoPaint(hdc, dirty);
}

void BaseListItem::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  if (!rect || !parent) return;
  // Row bounds are positions in the scrolled content, so the scroll is taken off: with a vertical
  // scroll of 350, a row appears 350 px higher than its bounds say.
  rect->Offset(-parent->GetScrollX(), -parent->GetScrollY());
  // The area hands rows a place 10 px wider than they show.
  if (widget == this) rect->right -= 10;
}

int BaseListItem::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  if (!item_controller_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const ZuRect frame = GetFrameRect();
  if (frame.Contains(p.x, p.y)) {
    // The controller holds the one hovered row. Checking it first keeps each further move inside
    // the same row from setting the hover and repainting again.
    if (!item_controller_->IsHoverItem(this)) {
      item_controller_->SetHoverItem(this);
      Invalidate();
    }
  } else if (item_controller_->IsHoverItem(this) && p.x < frame.right) {
    // The hover stays: the area clears it when the mouse leaves or another row takes it.
    mouse_inside_ = 0;
    Invalidate();
  }
  return 0;
}

int BaseListItem::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (mouse_inside_ != 0) {
    mouse_inside_ = 0;
    Invalidate();
  }
  return 0;
}

int BaseListItem::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!item_controller_ || !GetFrameRect().Contains(p.x, p.y)) return 0;
  // Plain rows are selected when the button is released; template rows are selected on the press,
  // in ZuListItemBase::OnLButtonDown.
  item_controller_->SetSelectedItem(this);
  mouse_inside_ = 0;
  return 0;
}

int BaseListItem::StyledFontSize() { return font_size_source_ ? font_size_source_->GetFontSize() : 9; }

void BaseListItem::PaintRowText(HDC hdc, const std::u16string& text, const ZuRect& rect, uint32_t color, int size,
                                const std::u16string& face) {
  WidgetPainter painter(this);
  // The fixed arguments are alignment 0, line alignment 1, single line, then after the size not
  // bold, not underlined, no anti-aliasing, and trimming 3.
  painter.DrawText(hdc, text, face, rect, color, 0, 1, true, size, false, false, false, 3);
}

void BaseListItem::PaintHoverFill(HDC hdc, uint32_t fill) {
  const ZuRect& b = bounds;
  // With many rows, a row 200 px wide is filled for 182 px; otherwise the fill takes the whole
  // width.
  const int w = item_controller_ && item_controller_->HasManyRows() ? b.Width() - kScrollBarRoom : b.Width();
  WidgetPainter painter(this);
  painter.FillRect(hdc, ZuRect().SetXYWH(b.left, b.top, w, b.Height()), fill);
}

void BaseListItem::PaintPlainRow(HDC hdc, uint32_t fill, uint32_t text_color, uint32_t hover_text_color, int size) {
  const ZuRect& b = bounds;
  if (!IsHovered()) {
    PaintRowText(hdc, text_, ZuRect().SetXYWH(b.left, b.top, b.Width() - 10, b.Height()), text_color, size);
    return;
  }
  // The fill has to come before the text, or it would cover it.
  PaintHoverFill(hdc, fill);
  PaintRowText(hdc, text_, b, hover_text_color, size);
}

void BaseListItem::Render(HDC hdc) {
  if (!item_controller_) return;
  StyleStateSet* style = GetClassStyle();
  // Without a class style the row falls back to the built-in colours and size 9. With one, the
  // normal state supplies the text color and the hover state both the fill and the text color,
  // while the size comes from the font size source.
  if (!style) {
    PaintPlainRow(hdc, kPlainHoverFill, kPlainTextColor, kPlainHoverText, 9);
    return;
  }
  PaintPlainRow(hdc, style->onmouseover().bk_color, style->normal().text_color, style->onmouseover().text_color,
                StyledFontSize());
}

// ---- ZuListItemBase ----

ZuListItemBase::ZuListItemBase(ZuWidget* parent, BaseListItemController* controller)
    : BaseListItem(parent, controller, nullptr, std::u16string()) {}

ZuListItemBase::~ZuListItemBase() = default;

void ZuListItemBase::CopyDataTo(ZuGuiArgs* map) {
  if (!map) return;
  // Copies both the narrow and the wide string of each value into the caller's map, leaving keys
  // the row does not have as they are.
  for (const auto& [key, child] : GetGuiArgs()->GetChildren())
    if (child) map->SetChildStrings(key, child->GetString(), child->GetWString());
}

std::u16string ZuListItemBase::GetCopyText() {
  std::u16string out;
  for (const auto& [key, child] : GetGuiArgs()->GetChildren()) {
    if (child) out += NarrowToWide(child->GetString(), 0);
    // The space follows each value, the last and a null one included: "a" and "b" give "a b ".
    out += u" ";
  }
  return out;
}

std::u16string ZuListItemBase::GetFormattedText() {
  std::u16string out;
  for (const auto& [key, child] : GetGuiArgs()->GetChildren()) {
    // A key "name" with the value "Ann" becomes "[name] : ", a line break, "Ann" and another line
    // break. A null value leaves its line empty.
    out += u"[";
    out += NarrowToWide(key, 0);
    out += u"] : \r\n";
    if (child) out += NarrowToWide(child->GetString(), 0);
    out += u"\r\n";
  }
  return out;
}

// Handlers get the event name together with a copy of the row's data, so what they write into the
// map does not change the row.
void ZuListItemBase::RaiseRowEvent(const char* name) {
  ZuGuiArgs map;
  map.SetChildString("EventName", name);
  CopyDataTo(&map);
  row_event_.Fire(this, &map);
}

void ZuListItemBase::OnSelectChanged() { RaiseRowEvent("ListViewSelectChanged"); }
void ZuListItemBase::OnSelectActive() { RaiseRowEvent("ListViewSelectActive"); }
void ZuListItemBase::OnDoubleClicked() { RaiseRowEvent("ListViewItemDoubleClicked"); }

void ZuListItemBase::SetAttribute(const char* name_c, const char* value_c) {
  ZuWidget::SetAttribute(name_c, value_c);
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  // An unknown type value leaves the current type as it is.
  if (name == "type") {
    if (value == "sub_item")
      item_type_ = kSubItem;
    else if (value == "normal")
      item_type_ = kNormal;
  } else if (name == "hover_image") {
    // The first image that loads stays: a later hover_image attribute does not replace it, and the
    // same goes for select_image.
    if (!hover_image_ && !value.empty()) hover_image_ = GetSkinImage(NarrowToWide(value, 0));
  } else if (name == "select_image") {
    if (!select_image_ && !value.empty()) select_image_ = GetSkinImage(NarrowToWide(value, 0));
  } else if (name == "cut_line_color") {
    cut_line_color_ = ParseColorValue(value);
    // Giving a color is what turns the cut line on; padding or dash settings alone draw nothing.
    has_cut_line_ = true;
  } else if (name == "cut_line_padding") {
    ParseFourInts(value, cut_line_padding_);
  } else if (name == "img_padding") {
    ParseFourInts(value, img_padding_);
  } else if (name == "dash_cut_line") {
    if (value == "true")
      dash_cut_line_ = true;
    else if (value == "false")
      dash_cut_line_ = false;
  } else if (name == "hover_height") {
    SetHoverHeight(StringToInt(value));
  }
}

void ZuListItemBase::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  // The row has a single event list under "AllEvent"; other names bind nothing. Handlers tell the
  // events apart by the "EventName" value.
  if (name == u"AllEvent" && handler) row_event_.AddHandler(handler);
}

int ZuListItemBase::FireEvent(ZuObject* sender, ZuGuiArgs* args) {
  (void)sender;
  if (!args) return 0;
  // An event from an inner widget is passed on with the row's data added to its arguments and the
  // row as sender, so a handler sees both what happened and on which row.
  CopyDataTo(args);
  const int count = row_event_.Fire(this, args);
  // An inner widget that reports a successful change of a bound value updates the row's data.
  if (args->GetChildString("succeed") == "true") {
    const std::string source = args->GetChildString("data_source");
    if (!source.empty()) {
      if (ZuGuiArgs* child = GetGuiArgs()->GetChild(source)) child->SetString(args->GetChildString("value"));
    }
  }
  return count;
}

void ZuListItemBase::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (!list_controller_) return;
  // With a header the columns decide where the cells go, so the list places them. Without one, the
  // first child normally fills the row. Until the list controller is set, just the row itself is
  // placed.
  if (list_controller_->HasHeader()) {
    list_controller_->RelayoutRowCells(this);
  } else if (item_type_ == kSubItem && children.size() > 1 && FindElement(u"1")) {
    // A row of several cells keeps them side by side as the list placed them (stretching the
    // first cell over the row would lay it under the others).
  } else if (!children.empty() && children[0]) {
    // Child positions are relative to the row, hence 0, 0 and not the row's own corner.
    children[0]->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
  }
}

void ZuListItemBase::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  // This calls ZuWidget directly, so template rows get the scroll offset but not the 10 px that
  // BaseListItem cuts off the right.
  ZuWidget::MapRectToFrame(widget, rect);
  if (!rect || !parent) return;
  rect->Offset(-parent->GetScrollX(), -parent->GetScrollY());
}

// The controller keeps indexes beside the item pointers, and those go stale when rows move. The
// selected or hovered row corrects them from its current walk index each time it is placed for
// painting.
void ZuListItemBase::NotifyItemController() {
  if (!list_controller_ || !parent || !item_controller_) return;
  const int walk = ParentWalkIndex();
  if (item_controller_->IsSelectedItem(this)) item_controller_->SetSelectedIndex(walk);
  if (item_controller_->IsHoverItem(this)) item_controller_->SetHoverIndex(walk);
}

void ZuListItemBase::UpdateHoverVisibleChild(int walk, bool place) {
  if (!HasHoverVisible()) return;
  // The child is looked up once and then held weakly, so if it is destroyed the next call searches
  // for it again instead of using a dead pointer.
  ZuWidget* child = hover_visible_child_.get();
  if (!child) {
    child = FindElement(GetHoverVisible());
    if (!child || child == this) {
      // A "hover_visible" id that names no child is dropped.
      has_hover_visible = false;
      return;
    }
    hover_visible_child_ = child->GetWeakPtr();
  }
  if (!item_controller_) return;
  // The child's visibility simply follows the hover: it is switched only when the two disagree,
  // and changed records whether that happened.
  const bool hovered = item_controller_->IsHoverItem(this);
  bool changed = false;
  if (!hovered && child->IsVisible()) {
    child->SetVisibleQuiet(false);
    changed = true;
  } else if (hovered && !child->IsVisible()) {
    child->SetVisibleQuiet(true);
    changed = true;
  }
  // Showing or hiding the child may change the slot the list gives this row, so the row is placed
  // again, but just after a real change.
  if (place && changed) MoveToSlot(walk);
}

void ZuListItemBase::MoveToSlot(int walk) {
  if (!list_controller_) return;
  const ZuRect slot = list_controller_->GetRowRect(walk);
  // The comparison spares an unchanged row a full layout on each paint.
  if (!(BoundsForSlot(slot) == bounds)) SetPos(slot);
}

// The order matters: the indexes are reported first, the hover child is switched next, and the
// slot is asked for last, when both are up to date.
void ZuListItemBase::PlaceForPaint() {
  if (!list_controller_ || !parent) return;
  const int walk = ParentWalkIndex();
  NotifyItemController();
  UpdateHoverVisibleChild(walk, true);
  MoveToSlot(walk);
}

void ZuListItemBase::PaintRowContent(HDC hdc, const ZuRect& dirty) {
  // Visibility and overlap are tested after PlaceForPaint has moved the row; testing earlier would
  // judge it by its old place.
  if (!IsVisible() || !GetFrameRect().Intersects(dirty)) return;
  Render(hdc);
  PaintChildren(hdc, dirty);
  if (layer) Paint(hdc, dirty);
}

int ZuListItemBase::DoPaint(HDC hdc, const ZuRect& dirty) {
  PlaceForPaint();
  PaintRowContent(hdc, dirty);
  return 0;
}

ZuRect ZuListItemBase::BackgroundRect() {
  const ZuRect& b = bounds;
  // The four img_padding numbers shift x and y and are added to width and height. With 2, 1, -4,
  // -2, a 300 by 40 row gets a 296 by 38 background starting 2 px right and 1 px down. Under a
  // header whose columns total 500, the width is 496; a total of -1 means none is known and the
  // row's own width counts.
  int w = b.Width() + img_padding_[2];
  if (list_controller_ && list_controller_->HasHeader()) {
    const int total = list_controller_->GetTotalColumnWidth();
    if (total != -1) w = total + img_padding_[2];
  }
  return ZuRect().SetXYWH(b.left + img_padding_[0], b.top + img_padding_[1], w, b.Height() + img_padding_[3]);
}

void ZuListItemBase::Render(HDC hdc) {
  if (!item_controller_) return;
  WidgetPainter painter(this);
  const bool selected = item_controller_->IsSelectedItem(this);
  const bool hovered = item_controller_->IsHoverItem(this);
  StyleStateSet* style = GetClassStyle();
  auto paint_background = [&](SkinImage* image, const StyleRecord* record) {
    const ZuRect g = BackgroundRect();
    // An image wins over the style record; with neither, no background is drawn.
    if (image && image->bitmap) {
      painter.DrawNinePatch(hdc, image->bitmap, g, ZuRect(0, 0, image->width, image->height), 5, 255);
    } else if (record) {
      painter.DrawBorderedRoundRect(hdc, g, record->bk_color, record->border_color, record->radius,
                                    record->round_offset, record->border_width);
    }
  };
  // Selection wins over hover, so a selected row looks the same with the mouse on it.
  if (selected)
    paint_background(select_image_, style ? &style->onmousepress() : nullptr);
  else if (hovered)
    paint_background(hover_image_, style ? &style->onmouseover() : nullptr);
  if (has_cut_line_) {
    const ZuRect& b = bounds;
    // The padding is read as x, y, width and height. With 10, -1, -20, 0, a row from x 0 to 300
    // with its bottom at 40 gets a solid line from x 10 to 280 at y 39. The dashed line lies one
    // pixel higher, at 38.
    const ZuRect c = RectXYWH(cut_line_padding_);
    if (dash_cut_line_) {
      painter.DrawDashedLine(hdc, ZuPoint(b.left + c.left, b.bottom + c.top - 1),
                             ZuPoint(b.right + c.Width(), b.bottom + c.top - 1), 1, cut_line_color_);
    } else {
      painter.DrawLine(hdc, ZuPoint(b.left + c.left, b.bottom + c.top), ZuPoint(b.right + c.Width(), b.bottom + c.top),
                       1, cut_line_color_, true);
    }
  }
}

// Under a header the row reacts just as far as its columns reach: a frame from 0 to 800 with
// columns totalling 500 is hit from 0 to 500. narrowed tells the caller that this cut was made; it
// stays false while the total is -1.
ZuRect ZuListItemBase::HitArea(bool* narrowed) {
  ZuRect frame = GetFrameRect();
  bool cut = false;
  if (list_controller_ && list_controller_->HasHeader()) {
    const int total = list_controller_->GetTotalColumnWidth();
    if (total != -1) {
      frame.right = frame.left + total;
      cut = true;
    }
  }
  if (narrowed) *narrowed = cut;
  return frame;
}

void ZuListItemBase::SetHoverNow(bool hovered) {
  if (!item_controller_) return;
  // Ending the hover hands the controller null, and does so just when this row holds it, so a row
  // cannot clear another row's hover.
  if (hovered != item_controller_->IsHoverItem(this)) item_controller_->SetHoverItem(hovered ? this : nullptr);
  if (list_controller_ && parent) UpdateHoverVisibleChild(ParentWalkIndex(), true);
}

int ZuListItemBase::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  if (!item_controller_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitArea(nullptr).Contains(p.x, p.y)) {
    if (!item_controller_->IsHoverItem(this)) SetHoverNow(true);
  } else if (item_controller_->IsHoverItem(this)) {
    SetHoverNow(false);
  }
  return 0;
}

int ZuListItemBase::OnMouseLeave(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return ZuWidget::OnMouseLeave(h, msg, wp, lp); }

// Goes past BaseListItem, whose release handler would select the row; here the press has already
// settled the selection.
int ZuListItemBase::OnLButtonUp(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return ZuWidget::OnLButtonUp(h, msg, wp, lp); }

int ZuListItemBase::OnLButtonDown(HWND, UINT msg, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  bool narrowed = false;
  const ZuRect hit = HitArea(&narrowed);
  if (!hit.Contains(p.x, p.y)) {
    // Right of the last column: a click on the selected row deselects it.
    if (narrowed && item_controller_ && GetFrameRect().Contains(p.x, p.y) && item_controller_->IsSelectedItem(this))
      item_controller_->SetSelectedItem(nullptr);
    return 0;
  }
  // A press with no move before it (the pointer put here and pressed at once, or a row that came
  // under a still pointer) meets the row as hovered, its buttons shown, before its children get it.
  SetHoverNow(true);
  // The row may be removed by a handler of its own events; stop touching it then.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  // Windows sends this message in place of the second press. After the event it is handled like
  // any other press, so it can also activate the row.
  if (msg == WM_LBUTTONDBLCLK) {
    OnDoubleClicked();
    if (!alive.get()) return 0;
  }
  ZuWidget* target = FindWidgetAtPoint(p.x, p.y, 0);
  // Found after SetHoverNow, because a button that appears with the hover must already be visible
  // to be hit.
  const bool button_click = target && target != this && target->GetWidgetClass() == u"ZuButton";
  if (!item_controller_) return 0;
  if (!item_controller_->IsSelectedItem(this)) {
    // When the controller lets inner widgets keep the selection, a press on a button leaves the
    // selected row as it was and sets just the pressed flag. Any other press on an unselected row
    // selects it.
    if (!item_controller_->IsSubWidgetKeepingSelection() || !button_click)
      item_controller_->SetSelectedItem(this);
    else
      item_controller_->SetPressedOnSelected(true);
  } else if (list_controller_ && !narrowed) {
    // A press on the row that is already selected activates it, except under a header with a known
    // column total, where narrowed is true.
    item_controller_->ActivateSelected();
  }
  return 0;
}

int ZuListItemBase::OnRButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!item_controller_ || !GetFrameRect().Contains(p.x, p.y)) return 0;
  // Selecting runs handlers that may remove this row, so the weak pointer is checked before any
  // member is read again for the menu.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  // The row is selected before the menu opens, so the menu acts on the row under the pointer.
  // Unlike a left press, this counts over the whole frame, also right of the last column.
  if (!item_controller_->IsSelectedItem(this)) item_controller_->SetSelectedItem(this);
  if (alive.get() && item_controller_) item_controller_->ShowItemContextMenu(this);
  return 0;
}

namespace {
// The row starts with no item controller. Until one is set, Render draws nothing and mouse input
// changes neither hover nor selection.
[[maybe_unused]] const bool kListItemRegistered = RegisterWidgetTag("ListItem", [](ZuWidget*) -> ZuWidget* {
  // A row belongs to no tree until an area takes it: only a template's root builds one.
  return new ZuListItemBase(nullptr, nullptr);
});
}  // namespace
