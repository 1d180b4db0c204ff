/*
 * Builds the rows of drop-down lists and adds them to a row area. Each add function creates a row
 * with the area as both parent and controller, fills and places it, then refits the area. The
 * order matters: creating the row makes it a child, and placing it relies on that count. The two
 * getters cast the area's hovered or selected widget and give null when it is another kind of row.
 */
#include "gui/lists/zu_scroll_area_items.h"

#include "gui/lists/zu_list_font_world_items.h"
#include "gui/lists/zu_list_item.h"

namespace {

// A row made with the area as its parent is already its last child: wire and place it.
void PlaceNewRow(ZuVerticalScrollArea* area, BaseListItem* row, StyleStateSet* style) {
  row->SetItemController(area);
  row->SetListArea(area);
  // The new row is already counted: the third row has before = 2 and, with rows 20 high, sits at y
  // = 40.
  const int before = area->GetItemCount() - 1;
  const int width = area->GetParent() ? area->GetParent()->GetWidth() + 4 : area->GetWidth();
  row->SetPos(ZuRect().SetXYWH(0, before * area->GetRowHeight(), width, area->GetRowHeight()));
  if (style) row->SetClassStyle(style);
}

// The area fits its height to its rows and shows the new one.
void Settle(ZuVerticalScrollArea* area) {
  area->FitHeightToItemCount();
  area->UpdateScrollRange();
  area->Invalidate();
}

}  // namespace

void AddTextItem(ZuVerticalScrollArea* area, const std::u16string& text, StyleStateSet* style,
                 FontSizeUniqueController* font_size_source) {
  if (!area->parent) return;
  auto* row = new BaseListItem(area, area, font_size_source, text);
  PlaceNewRow(area, row, style);
  Settle(area);
}

void AddFontItem(ZuVerticalScrollArea* area, const ZuFontRecord& font, const std::u16string& sample_text,
                 StyleStateSet* style) {
  if (!area->parent) return;
  auto* row = new ZuListFontItem(area, area);
  row->SetFontInfo(font, sample_text);
  PlaceNewRow(area, row, style);
  Settle(area);
}

ZuListWorldItem* AddWorldItem(ZuVerticalScrollArea* area, const ListItemInfo& info, StyleStateSet* style) {
  if (!area->parent) return nullptr;
  auto* row = new ZuListWorldItem(area, area);
  row->SetInfo(info);
  PlaceNewRow(area, row, style);
  Settle(area);
  return row;
}

ZuListItemBase* GetHoverListItem(const ZuVerticalScrollArea* area) {
  return dynamic_cast<ZuListItemBase*>(area->GetHoverItem());
}

ZuListItemBase* GetSelectedListItem(const ZuVerticalScrollArea* area) {
  return dynamic_cast<ZuListItemBase*>(area->GetSelectedItem());
}
