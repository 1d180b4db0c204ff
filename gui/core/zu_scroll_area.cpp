// The vertical scroll area: geometry of the rows, scrolling, painting and message routing.
#include "gui/core/zu_scroll_area.h"

#include <algorithm>
#include <cstdlib>

#include "gui/core/widget_painter.h"

namespace {

// Lays out a column, grid or tree of rows and passes paint calls, hit tests and messages to the
// few rows near the visible part. UpdateScrollRange turns the content height into a bar range; the
// bar reports its position to OnScrollPosChanged, which stores v_offset_ and first_row_.
// PaintWindow turns first_row_ into a range of children, and painting, hit tests and
// ForwardMessage start from that range. Rows begin at RowBase() in children, and walk_index_ holds
// the 1-based position of the row being painted or sent a message. Changes of size or row height
// must be followed by UpdateScrollRange.
BaseListItemInterface* AsListItem(ZuWidget* w) { return dynamic_cast<BaseListItemInterface*>(w); }
ZuTreeViewItemInterface* AsTreeItem(ZuWidget* w) { return dynamic_cast<ZuTreeViewItemInterface*>(w); }

// ForwardMessage applies its position tests to these messages alone. Others, WM_RBUTTONDOWN for
// instance, go on to the rows wherever the pointer is.
bool IsMouseMessage(UINT msg) {
  return msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONUP ||
         msg == WM_LBUTTONDBLCLK;
}

}  // namespace

// row_height_ is a divisor in the row count and scroll computations, so a height below 1 becomes
// 1.
ZuVerticalScrollArea::ZuVerticalScrollArea(ZuWidget* parent, const ZuRect& rect, int row_height, bool face)
    : ZuWidget(parent, rect), row_height_(row_height < 1 ? 1 : row_height), select_height_(row_height_), face_(face) {
  SetWheelTarget(true);
  SetBoundsRect(rect);
  ComputeVisibleRowCount();
  UpdateScrollRange();
}

ZuVerticalScrollArea::~ZuVerticalScrollArea() {
  // Borrowed rows go back to their source area; our own rows leave any results list first. Nobody
  // is told: the owners may be going away as well.
  ZuVerticalScrollArea* search = GetSearchArea();
  if (search && search != this) {
    search->hover_item_.reset();
    search->selected_item_.reset();
    search->hover_index_ = search->selected_index_ = -1;
    // The results list only borrows these rows, so its pointers are dropped without deleting the
    // rows.
    search->children.resize(static_cast<size_t>(search->RowBase()));
  }
  hover_item_.reset();
  selected_item_.reset();
  edit_item_.reset();
  if (BorrowsRows()) {
    // Borrowed rows must leave children before DeleteChildren runs, or they would be deleted here
    // while their source area still needs them.
    std::vector<ZuWidget*> rows(children.begin() + RowBase(), children.end());
    children.resize(static_cast<size_t>(RowBase()));
    for (ZuWidget* row : rows) HandBack(row);
  }
  // The horizontal bar is not put into children, so it is deleted by hand. The vertical bar was
  // inserted there and goes with DeleteChildren.
  delete hbar_;
  hbar_ = nullptr;
  if (hover_overlay_owned_) delete hover_overlay_.get();
  if (select_overlay_owned_) delete select_overlay_.get();
  delete empty_widget_;
  empty_widget_ = nullptr;
  // The bar outlives this line by a little; without a listener it cannot call back into an area
  // that is being taken apart.
  if (vbar_) vbar_->SetListener(nullptr);
  // The rows go while this is still an area they may talk to.
  DeleteChildren();
  vbar_ = nullptr;
}

// ---- Bars ----

ZuRect ZuVerticalScrollArea::ComputeVBarBounds() {
  const int W = GetWidth(), H = GetHeight();
  if (vbar_) return vbar_->GetBounds();
  // The corner is left to the horizontal bar when the columns are too wide. In an area of 200 by
  // 100 with bars 10 wide, the vertical bar sits at 190,0 and is 90 high instead of 100.
  if (hbar_ && item_controller_ && W < item_controller_->GetTotalColumnWidth())
    return ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H - bar_width_);
  return ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H);
}

bool ZuVerticalScrollArea::HitsVBarStrip(int x, int y) {
  if (vbar_) return vbar_->HitTest(x, y);
  // The strip where the bar will be takes its clicks already, as a hidden bar's does.
  ZuRect strip = ComputeVBarBounds();
  // The computed strip is relative to the area, while x and y are in the frame's coordinates, so
  // it is shifted by the frame's origin first.
  const ZuRect frame = GetFrameRect();
  strip.Offset(frame.left, frame.top);
  return strip.Contains(x, y);
}

ZuScrollBar* ZuVerticalScrollArea::GetVScrollBar() {
  if (!vbar_) {
    const ZuRect r = ComputeVBarBounds();
    auto* bar = new ZuScrollBar(nullptr, r, this, false);
    // Made hidden, as the area left it while it had nothing to scroll.
    bar->visible = false;
    bar->SetParent(this);
    // Inserting at index 0 moves the rows up by one, so an index into children taken before the
    // first call is stale after it. first_row_ is counted from RowBase() and is not affected.
    InsertChild(bar, 0);
    vbar_ = bar;
  }
  return vbar_;
}

// Returns null unless horizontal scrolling is on. The bar is kept outside children, so painting,
// routing, hit tests and deletion each handle it separately.
ZuScrollBar* ZuVerticalScrollArea::GetHScrollBar() {
  if (!hscroll_) return nullptr;
  if (!hbar_) {
    const int W = GetWidth(), H = GetHeight();
    hbar_ = new ZuScrollBar(nullptr, ZuRect().SetXYWH(0, H - bar_width_, W, bar_width_), this, true);
    hbar_->SetParent(this);
  }
  return hbar_;
}

// ---- Geometry ----

void ZuVerticalScrollArea::ComputeVisibleRowCount() {
  // Whole rows that fit, plus the rows a tall selected row could cover, plus two spare for rows
  // cut at the edges. Height 100, rows of 20 and a selected height of 60 give 5 + 3 + 2 = 10.
  visible_row_count_ = GetHeight() / row_height_ + select_height_ / row_height_ + 2;
}

int ZuVerticalScrollArea::GetRowBudget() {
  // visible_row_count_ counts lines in a grid, so 10 lines of 3 columns allow 30 children.
  if (grid_mode_) return visible_row_count_ * grid_columns_;
  if (IsUniform()) return visible_row_count_;
  return visible_row_count_ + 1;
}

// n counts from 1, and the result is in content coordinates, before scrolling.
ZuRect ZuVerticalScrollArea::GetItemRect(int n) {
  if (grid_mode_) {
    const int c = (n - 1) % grid_columns_, r = (n - 1) / grid_columns_;
    const int cw = GetWidth() / grid_columns_;
    return ZuRect().SetXYWH(c * cw + cell_padding_.left, r * row_height_ + cell_padding_.top,
                            cw + cell_padding_.Width(), row_height_ + cell_padding_.Height());
  }
  // Rows start at x 0, so they grow by the horizontal offset to keep reaching the right edge once
  // scrolled.
  const int W = GetWidth() + (hscroll_ ? h_offset_ : 0);
  // At most two rows differ from the row height: the selected one and, with various heights, the
  // hovered one (whose hover height wins).
  int sel = -1, hov = -1, hover_height = 0;
  if (GetSelectedItem() && selected_index_ != -1) sel = selected_index_;
  if (various_height_ && hover_index_ != -1) {
    if (BaseListItemInterface* item = AsListItem(GetHoverItem())) {
      if (item->HasHoverHeight()) {
        hov = hover_index_;
        hover_height = item->GetHoverHeight();
      }
    }
  }
  auto height_of = [&](int k) {
    if (k == hov) return hover_height;
    if (k == sel) return select_height_;
    return row_height_;
  };
  // Start from equal rows, then add the difference of a taller row above. With rows of 20 and row
  // 2 selected at 50, row 4 starts at 60 + 30 = 90. A row that is both selected and hovered adds
  // only its hover difference.
  int y = (n - 1) * row_height_;
  if (sel != -1 && sel < n && sel != hov) y += select_height_ - row_height_;
  if (hov != -1 && hov < n) y += hover_height - row_height_;
  return ZuRect().SetXYWH(0, y, W, height_of(n));
}

// True means the caller's rectangle was already current. False means it has been replaced, or that
// no rectangle was passed. The stored rectangle is 10 wider than the one from GetItemRect.
bool ZuVerticalScrollArea::UpdateItemRect(int index, ZuRect* rect) {
  ZuRect r = GetItemRect(index);
  r.right += 10;
  if (!rect) return false;
  if (r == *rect) return true;
  *rect = r;
  return false;
}

void ZuVerticalScrollArea::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int W = GetWidth(), H = GetHeight();
  // Existing bars must be moved here, because ComputeVBarBounds returns a bar's present bounds
  // once there is one. When both are needed, each stops short of the shared corner.
  if (hbar_ && item_controller_ && W < item_controller_->GetTotalColumnWidth()) {
    if (vbar_) vbar_->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H - bar_width_));
    hbar_->SetPos(ZuRect().SetXYWH(0, H - bar_width_, W - bar_width_, bar_width_));
  } else if (vbar_) {
    vbar_->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H));
  }
  ComputeVisibleRowCount();
  UpdateScrollRange();
}

// The content height follows the first mode that applies, in the order various heights, grid,
// multiple heights, uniform, and then the plain rule with one selected height. Sums are kept in
// long long and cut to INT32_MAX, since many rows could overflow an int.
void ZuVerticalScrollArea::UpdateScrollRange() {
  const int rows = GetItemCount();
  const int H = GetHeight();
  ZuWidget* hover = GetHoverItem();
  ZuWidget* selected = GetSelectedItem();
  auto show = [this](int range) {
    ZuScrollBar* bar = GetVScrollBar();
    bar->SetRange(range);
    bar->Show();
  };
  auto hide = [this]() {
    if (!vbar_) return;  // never shown: nothing to take back
    vbar_->SetScrollPos(0);
    vbar_->Hide();
  };
  auto free_height = [&]() {
    long long c = static_cast<long long>(rows) * row_height_ + extra_height_;
    // The tree's real total replaces the part that was counted at the plain row height: 10 tree
    // rows of 20 whose real total is 260 add 60.
    if (multi_height_ && item_controller_)
      c += item_controller_->GetTotalTreeRowHeight() -
           static_cast<long long>(item_controller_->GetTreeItemCount()) * row_height_;
    BaseListItemInterface* h = AsListItem(hover);
    // Only the difference is added, as the row is already in the sum: 10 rows of 20 with one
    // hovered at 50 make 230.
    if (h && h->HasHoverHeight()) c += h->GetHoverHeight() - row_height_;
    if (selected && selected != hover) c += select_height_ - row_height_;
    return c;
  };
  bool uniform_rule = false;
  long long content = 0;
  if (various_height_) {
    content = free_height();
  } else if (grid_mode_) {
    // Rounds up, so a part-filled last line counts: 7 items in 3 columns take 3 lines.
    content = static_cast<long long>((rows + grid_columns_ - 1) / grid_columns_) * row_height_;
  } else if (multi_height_) {
    content = free_height();
  } else if (IsUniform()) {
    uniform_rule = true;
    // Here extra_height_ lengthens the range but does not decide whether the bar appears. Six rows
    // of 20 in a height of 100 with 30 extra give a range of 50; five rows show no bar.
    const long long all = static_cast<long long>(rows) * row_height_;
    if (H < all)
      show(static_cast<int>(std::min<long long>(all + extra_height_ - H, INT32_MAX)));
    else
      hide();
  } else {
    content = static_cast<long long>(rows) * row_height_ + extra_height_;
    if (selected) content += select_height_ - row_height_;
  }
  if (!uniform_rule) {
    if (H < content)
      show(static_cast<int>(std::min<long long>(content - H, INT32_MAX)));
    else
      hide();
  }
  if (hscroll_ && hbar_) {
    if (h_range_ > 0) {
      hbar_->SetRange(h_range_);
      hbar_->SetPos(ZuRect().SetXYWH(0, H - bar_width_, GetWidth() - bar_width_, bar_width_));
      hbar_->Show();
    } else {
      hbar_->Hide();
    }
  }
}

// The height follows the rows up to item_count_: 12 rows of 20 with a limit of 8 give 160. An
// empty list keeps the height of one row. SetPos then brings the bars and the scroll range up to
// date.
void ZuVerticalScrollArea::FitHeightToItemCount() {
  ResetHover();
  if (!parent) return;
  const int P = parent->GetWidth();
  const int rows = GetItemCount();
  const int h = rows == 0 ? row_height_ : std::min(rows, item_count_) * row_height_;
  SetPos(ZuRect().SetXYWH(3, 3, P - 6, h));
}

// min_count_ acts as an upper limit: 3 rows with a min_count_ of 5 get the height of 3 rows, and 9
// rows get the height of 5.
void ZuVerticalScrollArea::FitHeightToMinCount() {
  ResetHover();
  if (!parent) return;
  const int P = parent->GetWidth();
  const int rows = GetItemCount();
  const int h = rows == 0 ? row_height_ : std::min(rows, min_count_) * row_height_;
  SetPos(ZuRect().SetXYWH(3, 3, P - 6, h));
}

void ZuVerticalScrollArea::ScrollToTop() {
  if (vbar_) vbar_->SetScrollPos(0);
}

void ZuVerticalScrollArea::ScrollToTopIfOverflowing() {
  // Compares plain row heights only, so a tall hovered or selected row does not by itself cause
  // the jump.
  if (GetHeight() < GetItemCount() * row_height_) ScrollToTop();
}

void ZuVerticalScrollArea::OnHeightChanged(int kind, ZuWidget*, int delta) {
  if (kind == 0) return;
  // Changes add up, so a row that closes again must report the negative of what it reported when
  // it opened.
  extra_height_ += delta;
  UpdateScrollRange();
  // The pinned group row follows the rows that moved.
  if (always_show_on_) OnScrollPosChanged(v_offset_, vbar_);
}

// ---- Scrolling ----

void ZuVerticalScrollArea::OnScrollPosChanged(int p, ZuWidget* bar) {
  // Without this test a null bar would compare equal to a vbar_ that has not been made yet.
  if (!bar) return;
  if (bar == vbar_) {
    v_offset_ = p;
    const int q = p / row_height_;
    if (grid_mode_ && !various_height_) {
      first_row_ = q * grid_columns_;
    } else if (!tree_mode_) {
      // A tall selected row above pushes later rows down, so the walk has to start earlier than
      // the plain division says. With a selected height of 60, rows of 20 and q = 10, it starts at
      // row 6.
      first_row_ = IsUniform() ? q : std::max(0, q - select_height_ / row_height_ - 1);
    } else if (IsUniform()) {
      // Hidden tree rows take a place in children but no height, so two counts are kept. If the
      // rows are shown, hidden, shown, shown and q is 2, first_row_ becomes 3 and
      // skipped_visible_rows_ becomes 2.
      const int base = RowBase(), count = GetChildCount();
      int i = base, seen = 0;
      if (!multi_height_) {
        while (i < count && seen < q) {
          if (children[static_cast<size_t>(i)]->IsVisible()) ++seen;
          ++i;
        }
      } else {
        // Stops at the row that contains offset p. With heights 20, 40 and 20, an offset of 50
        // stops at the second row, and an offset of 60 at the third.
        long long sum = 0;
        for (; i < count; ++i) {
          ZuWidget* row = children[static_cast<size_t>(i)];
          if (!row->IsVisible()) continue;
          int h = 0;
          if (ZuTreeViewItemInterface* t = AsTreeItem(row)) h = t->HasItemHeight() ? t->GetItemHeight() : row_height_;
          if (sum + h > p) break;
          sum += h;
          ++seen;
        }
      }
      first_row_ = i - base;
      skipped_visible_rows_ = seen;
    }
    Invalidate();
  } else if (bar == hbar_) {
    h_offset_ = p;
    if (parent)
      parent->Invalidate();
    else
      Invalidate();
  }
}

bool ZuVerticalScrollArea::IsScrollActive(ZuWidget* bar) { return bar && bar == vbar_ && various_height_; }

// The hovered row's height beyond a plain row, 30 for a hover height of 50 over rows of 20. It is
// 0 for the horizontal bar and outside the various-height mode.
int ZuVerticalScrollArea::GetScrollExtent(ZuWidget* bar) {
  if (!bar || bar != vbar_ || !various_height_) return 0;
  BaseListItemInterface* h = AsListItem(GetHoverItem());
  if (h && h->HasHoverHeight()) return h->GetHoverHeight() - row_height_;
  return 0;
}

// ---- Painting ----

void ZuVerticalScrollArea::PaintWindow(int* begin, int* end) {
  // The result is a half-open range of child indexes, cut to the children there are. With
  // RowBase() 1, first_row_ 4, a budget of 7 and 9 children it is 5 to 9. Tree walks use only the
  // start, because hidden rows must not use up the budget.
  const int count = GetChildCount();
  *begin = std::min(count, RowBase() + std::max(0, first_row_));
  const long long last = static_cast<long long>(*begin) + std::max(0, GetRowBudget());
  *end = static_cast<int>(std::min<long long>(count, last));
}

// Finds the group row to pin at the top, or null. When that row is itself the first in the window,
// is_first is set so that callers can leave it out of their ordinary walk.
ZuWidget* ZuVerticalScrollArea::FindGroupRow(bool require_various, bool take_last_descendant, bool* is_first) {
  *is_first = false;
  if (!tree_mode_ || !multi_height_ || !always_show_on_) return nullptr;
  if (require_various && !various_height_) return nullptr;
  // The very first row never needs pinning.
  if (first_row_ < 1) return nullptr;
  ZuWidget* row = GetRow(first_row_ + 1);
  ZuTreeViewItemInterface* t = AsTreeItem(row);
  if (!t) return nullptr;
  const int level = t->GetLevel();
  auto* node = dynamic_cast<ZuTreeItemBase*>(row);
  if (level == always_show_level_ && t->IsAlwaysShow() && node && node->HasChildren() && node->IsExpanded()) {
    *is_first = true;
    return row;
  }
  if (level == always_show_level_ + 1) {
    ZuWidget* group = t->GetParentItem();
    if (!group) return nullptr;
    ZuTreeViewItemInterface* g = AsTreeItem(group);
    // Unless take_last_descendant is set, the pin lets go once the group's last descendant is the
    // top row.
    if (take_last_descendant || !g || g->GetLastDescendant() != row) return group;
  }
  return nullptr;
}

// One overlay serves whichever row is hovered or selected, so it has to be moved onto that row
// before it paints or hears a message.
void ZuVerticalScrollArea::PlaceOverlay(ZuWidget* overlay, ZuWidget* row) {
  overlay->SetPos(row->GetBounds());
  // A tab overlay shows the page that the row's own tab layout shows.
  auto* tabs = dynamic_cast<ZuTablLayoutInterface*>(overlay);
  if (!tabs) return;
  ZuWidget* inner = row->FindElement(tabs->GetLinkTabId());
  if (auto* inner_tabs = dynamic_cast<ZuTablLayoutInterface*>(inner))
    tabs->SelectPageNumber(inner_tabs->GetCurrentPageNumber());
}

// Needs a non-null empty_widget_; callers test ShouldShowEmptyWidget() first. Routing passes over
// the top-centred case. A fixed width of 100 in an area of 300 is centred at x 100.
ZuRect ZuVerticalScrollArea::EmptyWidgetRect(bool for_routing) {
  ZuWidget* e = empty_widget_;
  const int fw = e->GetFixedWidth(), fh = e->GetFixedHeight();
  const int W = GetWidth(), H = GetHeight();
  if (!for_routing && e->IsListUpCenter())
    return fw != 0 ? ZuRect().SetXYWH((W - fw) / 2, 0, fw, fh) : ZuRect().SetXYWH(0, 0, W, fh);
  if (e->IsListAutoCenter()) return ZuRect().SetXYWH((W - fw) / 2, (H - fh) / 2, fw, fh);
  return e->GetBounds();
}

int ZuVerticalScrollArea::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  const ZuRect clip = frame.Intersect(dirty);
  // The saved state is restored after the children, so the narrower clip does not reach whatever
  // is painted next.
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  Render(hdc);
  PaintChildren(hdc, clip);
  RestoreDC(hdc, saved);
  return 0;
}

void ZuVerticalScrollArea::Render(HDC hdc) {
  if (!face_) return;
  WidgetPainter painter(this);
  painter.FillRect(hdc, bounds, 0x96ffffffu);
}

// Later layers cover earlier ones: rows, pinned group, hover overlay, selection overlay, empty
// widget, then the bars.
void ZuVerticalScrollArea::PaintChildren(HDC hdc, const ZuRect& dirty) {
  int begin = 0, end = 0;
  PaintWindow(&begin, &end);
  const int base = RowBase();
  const int budget = GetRowBudget();
  const int count = GetChildCount();
  if (!tree_mode_) {
    if (various_height_) {
      for (int i = begin; i < end; ++i) {
        walk_index_ = i - base + 1;
        children[static_cast<size_t>(i)]->NotifyItemController();
      }
    }
    // The child count is read again at each step, because end was fixed before the rows were
    // notified and painted, and children may have shrunk since.
    for (int i = begin; i < end && i < GetChildCount(); ++i) {
      walk_index_ = i - base + 1;
      children[static_cast<size_t>(i)]->DoPaint(hdc, dirty);
    }
  } else {
    // Tree rows: only visible rows count, and the walk index is the row's visible position.
    std::vector<ZuWidget*> window;
    // The budget is spent on visible rows only, so the walk may pass many hidden children: 7
    // visible rows with 3 hidden among them span 10.
    for (int i = begin; i < count && static_cast<int>(window.size()) < budget; ++i)
      if (children[static_cast<size_t>(i)]->IsVisible()) window.push_back(children[static_cast<size_t>(i)]);
    const int first_walk = std::max(1, skipped_visible_rows_ + 1);
    if (!multi_height_) {
      int walk = first_walk;
      for (ZuWidget* row : window) {
        walk_index_ = walk++;
        row->DoPaint(hdc, dirty);
      }
    } else {
      if (various_height_) {
        int walk = first_walk;
        for (ZuWidget* row : window) {
          walk_index_ = walk++;
          row->NotifyItemController();
        }
      }
      bool first_is_group = false;
      ZuWidget* group = FindGroupRow(true, false, &first_is_group);
      ZuWidget* first = begin < count ? children[static_cast<size_t>(begin)] : nullptr;
      int walk = first_walk;
      for (ZuWidget* row : window) {
        walk_index_ = walk++;
        if (first_is_group && row == first) continue;
        row->PaintItemForeground(hdc, dirty);
      }
      // The pinned row comes after the loop so that it covers the rows scrolling under it. A
      // parent group that is not marked always-show is not pinned.
      ZuTreeViewItemInterface* g = AsTreeItem(group);
      if (g && g->IsAlwaysShow()) {
        // The group row stays at the top edge while its children scroll beneath it.
        group->SetPos(ZuRect().SetXYWH(0, v_offset_, GetWidth(), row_height_));
        group->PaintItemBackground(hdc, dirty);
      }
    }
  }
  ZuWidget* hover = GetHoverItem();
  if (ZuWidget* overlay = hover_overlay_.get(); overlay && hover) {
    PlaceOverlay(overlay, hover);
    overlay->DoPaint(hdc, dirty);
  }
  ZuWidget* selected = GetSelectedItem();
  if (ZuWidget* overlay = select_overlay_.get(); overlay && selected) {
    PlaceOverlay(overlay, selected);
    overlay->DoPaint(hdc, dirty);
  }
  if (ShouldShowEmptyWidget()) {
    empty_widget_->SetPos(EmptyWidgetRect(false));
    empty_widget_->DoPaint(hdc, dirty);
  }
  // The vertical bar is in children too, but the row walks start at RowBase(), so it is painted
  // here, above the rows.
  if (vbar_) vbar_->DoPaint(hdc, dirty);
  if (hbar_) hbar_->DoPaint(hdc, dirty);
}

// ---- Hit tests ----

ZuWidget* ZuVerticalScrollArea::FindRowAtPoint(int x, int y, bool target_search) {
  int begin = 0, end = 0;
  PaintWindow(&begin, &end);
  // Hidden tree rows do not count towards the budget, so the end is opened up and seen bounds the
  // walk instead.
  if (tree_mode_) end = GetChildCount();
  const int budget = GetRowBudget();
  int seen = 0;
  for (int i = begin; i < end && seen < budget; ++i) {
    ZuWidget* row = children[static_cast<size_t>(i)];
    if (!row->IsVisible()) continue;
    ++seen;
    if (!row->HitTest(x, y)) continue;
    return target_search ? row->FindTargetAtPoint(x, y) : row->FindWidgetAtPoint(x, y, 0);
  }
  return nullptr;
}

ZuWidget* ZuVerticalScrollArea::FindWidgetAtPoint(int x, int y, int flag) {
  if (!enabled) return this;
  if (ZuWidget* l = InputLayer()) return (forward_mode == 1 || forward_mode == 2) ? l->FindWidgetAtPoint(x, y, 0) : nullptr;
  ZuWidget* hover = GetHoverItem();
  ZuWidget* overlay = hover_overlay_.get();
  if (overlay && hover) {
    overlay->SetPos(hover->GetBounds());
    if (overlay->HitTest(x, y)) {
      // With flag set, an overlay widget counts only if it has a tooltip; otherwise the row
      // beneath answers. With flag 0 the overlay's own answer is final.
      if (!flag) return overlay->FindWidgetAtPoint(x, y, 0);
      if (ZuWidget* w = overlay->FindWidgetAtPoint(x, y, 0)) {
        if (!w->GetTooltip().empty()) return w;
        ZuWidget* row = FindRowAtPoint(x, y, false);
        return row ? row : this;
      }
    }
  }
  ZuWidget* row = FindRowAtPoint(x, y, false);
  return row ? row : this;
}

ZuWidget* ZuVerticalScrollArea::FindTargetAtPoint(int x, int y) {
  if (!enabled) return this;
  if (ZuWidget* l = InputLayer()) return forward_mode == 0 ? nullptr : l->FindTargetAtPoint(x, y);
  // Bars are tested before the rows, as they lie on top of them.
  if (IsVBarVisible() && vbar_->HitTest(x, y)) return vbar_;
  if (hbar_ && hbar_->IsVisible() && hbar_->HitTest(x, y)) return hbar_;
  ZuWidget* row = FindRowAtPoint(x, y, true);
  return row ? row : this;
}

ZuWidget* ZuVerticalScrollArea::FindWheelTargetAt(const ZuPoint&) {
  return enabled && IsVBarVisible() ? this : nullptr;
}

ZuWidget* ZuVerticalScrollArea::FindElement(const std::u16string& id) {
  // While the empty widget is showing, the search covers it alone; ids elsewhere in the area are
  // not found.
  if (ShouldShowEmptyWidget()) return empty_widget_->FindElement(id);
  return ZuWidget::FindElement(id);
}

// ---- Messages ----

int ZuVerticalScrollArea::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  // A bar being dragged gets the messages to itself, even with the pointer far outside, so rows do
  // not react during the drag.
  if (vbar_ && vbar_->IsDragging()) {
    vbar_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (hbar_ && hbar_->IsDragging()) {
    hbar_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  if (vbar_) vbar_->RouteMessage(h, msg, wp, lp, handled);
  if (hbar_) hbar_->RouteMessage(h, msg, wp, lp, handled);
  const ZuPoint p = ZuPoint::FromLParam(lp);
  bool on_bar = false;
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)
    on_bar = HitsVBarStrip(p.x, p.y) || (hbar_ && hbar_->HitTest(p.x, p.y));
  if (IsMouseMessage(msg) && !HasCapture()) {
    if (!HitTest(p.x, p.y)) {
      if (GetSelectedItem() && msg == WM_MOUSEMOVE) {
        ClearHoverItem();
        Invalidate();
      }
      return 0;
    }
    // Noted before the rows hear the press, because their handlers may change the selection. The
    // check after the rows uses it to tell whether the press missed the selected row.
    if (msg == WM_LBUTTONDOWN)
      if (ZuWidget* selected = GetSelectedItem()) pressed_on_selected_ = selected->HitTest(p.x, p.y);
    if (HitsVBarStrip(p.x, p.y) || (hbar_ && hbar_->IsVisible() && hbar_->HitTest(p.x, p.y))) {
      on_bar = true;
      if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) {
        ClearHoverItem();
        Invalidate();
      }
    }
    // Rows slide under the pointer while a bar animates, so moves are held back from them and no
    // row stays hovered.
    const bool animating = (vbar_ && vbar_->IsAnimating()) || (hbar_ && hbar_->IsAnimating());
    if (animating && msg == WM_MOUSEMOVE) {
      ClearHoverItem();
      Invalidate();
      return 0;
    }
  }
  if (on_bar) return 0;
  // A view-only area still lets rows follow the pointer, but presses, releases and other messages
  // stop here.
  if (view_only_ && msg != WM_MOUSEMOVE && msg != WM_MOUSELEAVE) return 0;

  // The rows of the paint window, and in a tree the pinned group row.
  int begin = 0, end = 0;
  PaintWindow(&begin, &end);
  const int base = RowBase();
  const int budget = GetRowBudget();
  // Rows and their positions are copied before any handler runs, since a handler may change
  // children or the scroll position during the walk.
  std::vector<ZuWidget*> window;
  std::vector<int> walks;
  if (!tree_mode_) {
    for (int i = begin; i < end; ++i) {
      window.push_back(children[static_cast<size_t>(i)]);
      walks.push_back(i - base + 1);
    }
  } else {
    int walk = std::max(1, skipped_visible_rows_ + 1);
    for (int i = begin; i < GetChildCount() && static_cast<int>(window.size()) < budget; ++i) {
      ZuWidget* row = children[static_cast<size_t>(i)];
      if (!row->IsVisible()) continue;
      window.push_back(row);
      walks.push_back(walk++);
    }
  }
  bool first_is_group = false;
  ZuWidget* group = FindGroupRow(false, hbar_ != nullptr, &first_is_group);
  ZuTreeViewItemInterface* g = AsTreeItem(group);
  if (!g || !g->IsAlwaysShow()) {
    group = nullptr;
    first_is_group = false;
  }
  ZuWidget* first = begin < GetChildCount() ? children[static_cast<size_t>(begin)] : nullptr;
  bool rows_blocked = false;
  // With a horizontal bar the pinned row hears the message first and, when the pointer is on it,
  // keeps moves and left clicks from the rows beneath. Without one it hears the message after the
  // rows.
  if (group && hbar_) {
    group->RouteMessage(h, msg, wp, lp, handled);
    if ((msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) &&
        group->HitTest(p.x, p.y))
      rows_blocked = true;
  }
  if (!rows_blocked) {
    for (size_t k = 0; k < window.size(); ++k) {
      ZuWidget* row = window[k];
      if (first_is_group && row == first) continue;
      // A handler may take rows away; only rows still here hear the message.
      const size_t at = static_cast<size_t>(begin) + k;
      // Looks at the old place first and searches only if the row has moved. Only pointers are
      // compared, so a row deleted by an earlier handler is not touched.
      const bool still_here = (at < children.size() && children[at] == row) || ChildIndexOf(row) >= 0;
      if (!still_here) continue;
      walk_index_ = walks[k];
      row->RouteMessage(h, msg, wp, lp, handled);
    }
  }
  if (group && !hbar_ && ChildIndexOf(group) >= 0) group->RouteMessage(h, msg, wp, lp, handled);

  if (msg == WM_LBUTTONDOWN && GetSelectedItem() && !pressed_on_selected_) {
    // The press missed the selected row and no row took it.
    ClearSelection();
    ClearHoverItem();
    Invalidate();
  }
  ZuWidget* hover = GetHoverItem();
  if (ZuWidget* overlay = hover_overlay_.get(); overlay && hover) {
    PlaceOverlay(overlay, hover);
    overlay->RouteMessage(h, msg, wp, lp, handled);
  }
  ZuWidget* selected = GetSelectedItem();
  if (ZuWidget* overlay = select_overlay_.get(); overlay && selected) {
    // The band is the visible part in content coordinates: position 200 and height 100 cover 200
    // to 300. A selected row scrolled out of it gets no overlay messages.
    const ZuRect band = ZuRect().SetXYWH(0, vbar_ ? vbar_->GetScrollPos() : 0, GetWidth(), GetHeight());
    if (selected->GetBounds().Intersects(band)) {
      PlaceOverlay(overlay, selected);
      overlay->RouteMessage(h, msg, wp, lp, handled);
    }
  }
  if (ShouldShowEmptyWidget()) {
    if (empty_widget_->IsListAutoCenter()) empty_widget_->SetPos(EmptyWidgetRect(true));
    empty_widget_->RouteMessage(h, msg, wp, lp, handled);
  }
  return *handled;
}

int ZuVerticalScrollArea::OnMouseWheel(HWND, UINT, WPARAM wp, LPARAM) {
  // The cast to short keeps the sign, which gives the direction. One notch of 120 moves five rows,
  // 100 for rows of 20.
  const int delta = static_cast<short>(HIWORD(wp));
  if (!IsVBarVisible()) {
    // The bar may have gone while the content was still scrolled; this brings the rows back to the
    // top.
    if (v_offset_ != 0) OnScrollPosChanged(0, vbar_);
    return 0;
  }
  // The position in a wheel message is in screen coordinates, so the cursor's client position is
  // used for the hit test.
  const ZuPoint c = GetCursorClientPos();
  if (!HitTest(c.x, c.y)) return 0;
  const int notches = std::abs(delta / 120);
  if (delta < 0)
    vbar_->ScrollDownBy(notches * row_height_ * 5);
  else if (delta > 0)
    vbar_->ScrollUpBy(notches * row_height_ * 5);
  return 0;
}

int ZuVerticalScrollArea::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  ZuRect inner = GetFrameRect();
  // The bar's strip along the right edge counts as outside.
  inner.right -= 10;
  if (!inner.Contains(p.x, p.y) && GetHoverItem()) ClearHoverItem();
  return 0;
}

int ZuVerticalScrollArea::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (GetHoverItem()) ClearHoverItem();
  return 0;
}
