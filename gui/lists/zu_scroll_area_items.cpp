// The row area's rows of other kinds: the plain text, font and world rows of drop-down lists, and
// the hovered or selected row read as a list-view row. They live here, beside the row classes.
#include "gui/core/zu_scroll_area.h"
#include "gui/lists/zu_list_font_world_items.h"
#include "gui/lists/zu_list_item.h"

namespace {

// A row made with the area as its parent is already its last child: wire and place it.
void PlaceNewRow(ZuVerticalScrollArea* area, BaseListItem* row, StyleStateSet* style) {
  row->SetItemController(area);
  row->SetListArea(area);
  const int before = area->GetItemCount() - 1;
  const int width = area->GetParent() ? area->GetParent()->GetWidth() + 4 : area->GetWidth();
  row->SetPos(ZuRect().SetXYWH(0, before * area->GetRowHeight(), width, area->GetRowHeight()));
  if (style) row->SetClassStyle(style);
}

}  // namespace

void ZuVerticalScrollArea::AddTextItem(const std::u16string& text, StyleStateSet* style,
                                       FontSizeUniqueController* font_size_source) {
  if (!parent) return;
  auto* row = new BaseListItem(this, this, font_size_source, text);
  PlaceNewRow(this, row, style);
  FitHeightToItemCount();
  UpdateScrollRange();
  Invalidate();
}

void ZuVerticalScrollArea::AddFontItem(const ZuFontRecord& font, const std::u16string& sample_text,
                                       StyleStateSet* style) {
  if (!parent) return;
  auto* row = new ZuListFontItem(this, this);
  row->SetFontInfo(font, sample_text);
  PlaceNewRow(this, row, style);
  FitHeightToItemCount();
  UpdateScrollRange();
  Invalidate();
}

ZuListWorldItem* ZuVerticalScrollArea::AddWorldItem(const ListItemInfo& info, StyleStateSet* style) {
  if (!parent) return nullptr;
  auto* row = new ZuListWorldItem(this, this);
  row->SetInfo(info);
  PlaceNewRow(this, row, style);
  FitHeightToItemCount();
  UpdateScrollRange();
  Invalidate();
  return row;
}

ZuListItemBase* ZuVerticalScrollArea::GetHoverListItem() const {
  return dynamic_cast<ZuListItemBase*>(hover_item_.get());
}

ZuListItemBase* ZuVerticalScrollArea::GetSelectedListItem() const {
  return dynamic_cast<ZuListItemBase*>(selected_item_.get());
}
