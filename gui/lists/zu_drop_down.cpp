/*
 * Places and closes the pop-up list and passes its events on to an observer. Rows live in a scroll
 * area owned as a child, which reports a choice through OnSelectedRowChanged. Open picks a side
 * and a height from the row counts and then makes the list the root's context layer. Leaving that
 * layer leads to OnLoseFocus, where closing_ decides whether the observer hears of it.
 */
#include "gui/lists/zu_drop_down.h"

#include <algorithm>

#include "gui/lists/zu_list_font_world_items.h"
#include "gui/lists/zu_scroll_area_items.h"

ZuDropDownWidget::ZuDropDownWidget(ZuWidget* parent) : ZuWidget(parent) {
  area_ = new ZuVerticalScrollArea(this, ZuRect(), 20, false);
  area_->SetAreaObserver(this);
  area_->SetScrollBarWidth(10);
  SetBackgroundImage(u"pop_win/ComboBoxList_bkg.png");
  nine_texture = true;
  draw_bk_corner = ParseRectFormA("10,10,10,10");
}

ZuDropDownWidget::~ZuDropDownWidget() { observer_ = nullptr; }

// Rows are given the style held at this moment, so SetItemClass has to come before the rows are
// added.
void ZuDropDownWidget::AddTextRow(const std::u16string& text, FontSizeUniqueController* user_value) {
  if (area_) AddTextItem(area_, text, row_style_, user_value);
}

void ZuDropDownWidget::AddFontRow(const ZuFontRecord& font, const std::u16string& sample_text) {
  if (area_) AddFontItem(area_, font, sample_text, row_style_);
}

ZuListWorldItem* ZuDropDownWidget::AddWorldRow(const ListItemInfo& info) {
  return area_ ? AddWorldItem(area_, info, row_style_) : nullptr;
}

void ZuDropDownWidget::RemoveAllRows() {
  if (area_) area_->RemoveAllItems();
}

void ZuDropDownWidget::SetItemCount(int count) {
  item_count_ = count;
  // The area fits itself to its own copy of the count while GetListHeight uses item_count_, so
  // both must agree.
  if (area_) area_->SetItemCount(count);
}

void ZuDropDownWidget::SetMinCount(int count) {
  min_count_ = count;
  if (area_) area_->SetMinCount(count);
}

void ZuDropDownWidget::SetRowHeight(int height) {
  if (area_) area_->SetRowHeight(height);
}

int ZuDropDownWidget::RowCount() const { return area_ ? area_->GetItemCount() : 0; }

int ZuDropDownWidget::GetListHeight() const {
  const int rows = RowCount();
  if (!area_ || rows == 0) return 20;
  // Ten rows of 20 with a count of 6 give 126; three rows give 66.
  return std::min(rows, item_count_) * area_->GetRowHeight() + 6;
}

int ZuDropDownWidget::GetMinListHeight() const {
  const int rows = RowCount();
  if (!area_ || rows == 0) return 20;
  return std::min(rows, min_count_) * area_->GetRowHeight() + 6;
}

void ZuDropDownWidget::Open() {
  ZuWidget* root = GetRoot();
  if (!root || root == this || !parent) return;
  const ZuRect frame = parent->GetFrameRect();
  const int H = root->GetScreenRect().Height();
  const int L = GetListHeight();
  const int w = parent->GetWidth(), h = parent->GetHeight();
  const ZuRect o = observer_ ? observer_->GetListOffset() : ZuRect();
  // Every opening starts without a selected row.
  if (area_) area_->ClearSelection();
  // With a box 30 high at 500 and a list of 126, a window of 700 has room below (656). In a window
  // of 600 the list goes above, as 500 - 126 is not negative; if neither side fits, it opens below
  // with the minimum count.
  if (frame.top + L + h < H) {
    SetPos(ZuRect().SetXYWH(o.left, h + o.top, w + o.Width(), L));
    if (area_) area_->FitHeightToItemCount();
  } else if (frame.top - L < 0) {
    SetPos(ZuRect().SetXYWH(o.left, h + o.top, w + o.Width(), GetMinListHeight()));
    if (area_) area_->FitHeightToMinCount();
  } else {
    SetPos(ZuRect().SetXYWH(o.left, o.top - L, w + o.Width(), L));
    if (area_) area_->FitHeightToItemCount();
  }
  if (area_) area_->ScrollToTop();
  // Comes after ClearSelection, because a cleared selection may be reported as a null row and
  // OnSelectedRowChanged takes the list off the layer.
  root->SetContextLayer(this);
}

void ZuDropDownWidget::Close() {
  ZuWidget* root = GetRoot();
  if (root && root != this && root->GetContextLayer() == this) root->HideContextLayer();
}

bool ZuDropDownWidget::ClosePopup() {
  // Consumed by the next OnLoseFocus, which then stays silent once.
  closing_ = true;
  Close();
  return true;
}

void ZuDropDownWidget::OnLoseFocus() {
  if (closing_) {
    closing_ = false;
    return;
  }
  if (observer_) observer_->OnListClosed();
}

// A wheel turn does not scroll an open list: the list closes, as for a press outside it.
int ZuDropDownWidget::OnMouseWheel(HWND, UINT, WPARAM, LPARAM) {
  Close();
  return 0;
}

void ZuDropDownWidget::OnSelectedRowChanged(ZuWidget* row) {
  ZuWidget* root = GetRoot();
  if (!root || root == this) return;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // The list leaves the layer before the observer is told, so a handler finds it closed. The
  // handler may also delete it, hence the weak pointer.
  if (root->GetContextLayer() == this) root->SetContextLayer(nullptr);
  if (observer_) observer_->OnItemChosen(row);
  if (self && area_) area_->ScrollToTop();
}
