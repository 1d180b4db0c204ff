// The list header and the row cells.
#include "gui/lists/zu_list_header.h"

#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_list_header_item.h"

// ---- ZuListViewHeader ----

ZuListViewHeader::ZuListViewHeader(ZuWidget* parent) : ZuHorizontalLayout(parent) {}

ZuListViewHeader::~ZuListViewHeader() = default;

ZuListHeaderItem* ZuListViewHeader::AddHeaderItem() {
  auto* item = new ZuListHeaderItem(this);
  // AddChild runs just when the constructor has not already given the item a parent, so the item
  // never joins twice. It must have joined before the next line reads the child count: the first
  // item then gets column 1, not 0.
  if (!item->GetParent()) AddChild(item);
  item->SetColumnNumber(GetChildCount());
  item->SetObserver(this);
  return item;
}

std::vector<int> ZuListViewHeader::GetColumnWidths() const {
  std::vector<int> out;
  out.reserve(children.size());
  // A null child still yields a 0, so entry i stays the width of column i + 1.
  for (ZuWidget* c : children) out.push_back(c ? c->GetWidth() : 0);
  return out;
}

void ZuListViewHeader::OnItemResized() {
  Relayout();
  if (header_observer_) header_observer_->OnColumnsResized();
}

void ZuListViewHeader::OnSortRequested(bool ascending, int column, const std::string& key) {
  if (header_observer_) header_observer_->SortByColumn(ascending, column, key);
}

void ZuListViewHeader::SetPos(const ZuRect& rect) {
  // This runs on the first SetPos alone, whatever the child count, so a later layout does not undo
  // widths the user has dragged.
  if (first_layout_) {
    first_layout_ = false;
    // One column spreads over the whole header; of two, the second takes what the first leaves.
    const int count = GetChildCount();
    ZuWidget* spread = nullptr;
    int width = rect.Width();
    if (count == 1) {
      spread = GetChild(0);
    } else if (count == 2) {
      spread = GetChild(1);
      // In a header 500 px wide whose first column is fixed at 120, the second gets 380.
      width = rect.Width() - GetChild(0)->GetFixedWidth();
    }
    if (spread) {
      spread->SetWidth(width);
      spread->SetMaxWidth(3000);
      // The starting width is also the minimum, so dragging can widen this column up to 3000 but
      // not shrink it below its first size.
      spread->SetMinWidth(width);
    }
  }
  ZuHorizontalLayout::SetPos(rect);
}

void ZuListViewHeader::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuHorizontalLayout::MapRectToFrame(widget, rect);
  // Just the horizontal scroll is applied: the header follows its columns sideways and stays put
  // when the rows scroll down.
  if (rect && parent) rect->Offset(-parent->GetScrollX(), 0);
}

// ---- ZuListViewSubItem ----

ZuListViewSubItem::ZuListViewSubItem(ZuWidget* parent) : ZuWidget(parent) {}

ZuListViewSubItem::~ZuListViewSubItem() = default;

void ZuListViewSubItem::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (name && std::string(name) == "id") column_number_ = StringToInt(value ? value : "");
}

void ZuListViewSubItem::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Every child counts for the share, shown or not; the visible ones are placed left to right.
  int fixed = 0, flexible = 0;
  for (ZuWidget* c : children) {
    if (!c) continue;
    if (c->GetFixedWidth() != 0)
      fixed += c->GetFixedWidth();
    else
      ++flexible;
  }
  const int rest = GetWidth() - fixed;
  // A 200 px cell with one fixed child of 50 and two flexible ones leaves 150, so each flexible
  // child gets 75. When the fixed widths use up the cell, the share is 0 rather than negative.
  const int share = flexible > 0 && rest > 0 ? rest / flexible : 0;
  int offset = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int fw = c->GetFixedWidth();
    const int fh = c->GetFixedHeight();
    // Padding width is right minus left, so left 5 and right -5 turn a share of 75 into 65 px,
    // starting 5 px in.
    const int w = (fw != 0 ? fw : share) + p.Width();
    const int h = (fh != 0 ? fh : GetHeight()) + p.Height();
    c->SetPos(ZuRect().SetXYWH(offset + p.left, p.top, w, h));
    // A flexible child moves the offset by its full share, so its padding does not shift the next
    // child.
    offset += fw != 0 ? c->GetWidth() : share;
  }
}

int ZuListViewSubItem::DoPaint(HDC hdc, const ZuRect& dirty) {
  // A column resize reaches the cells here, at paint time. The frame is read after the relayout
  // because the cell may have moved. A cell without a valid column number counts as matching and
  // asks for nothing.
  if (cell_controller_ && !cell_controller_->IsColumnWidth(column_number_, GetWidth()))
    cell_controller_->RelayoutCells(this);
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty) || !IsVisible()) return 0;
  const int saved = SaveDC(hdc);
  // The clip keeps content wider than the column out of the neighbouring cells; RestoreDC lifts it
  // again.
  IntersectClipRect(hdc, frame.left, frame.top, frame.right, frame.bottom);
  PaintChildren(hdc, dirty);
  RestoreDC(hdc, saved);
  return 0;
}

namespace {
// Header items exist only inside a list header.
ZuWidget* NewHeaderItem(ZuWidget* parent) {
  auto* header = dynamic_cast<ZuListViewHeader*>(parent);
  return header ? header->AddHeaderItem() : nullptr;
}
[[maybe_unused]] const bool kHeaderItemRegistered = RegisterWidgetTag("HeaderItem", &NewHeaderItem);
[[maybe_unused]] const bool kSubItemRegistered =
    RegisterWidgetTag("SubListItem", [](ZuWidget* parent) -> ZuWidget* { return new ZuListViewSubItem(parent); });
}  // namespace
