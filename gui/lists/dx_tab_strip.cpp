// The document tab strip, its tabs, close buttons, drag controller and invisible scroll bar.
#include "gui/lists/dx_tab_strip.h"

#include <cmath>
#include <cstdlib>

#include "base/message_loop.h"
#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

constexpr char16_t kFace[] = u"微软雅黑";
constexpr char16_t kUntitled[] = u"无标题";

// Halves round up: 2.5 gives 3 and -2.5 gives -2.
int Nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// ---- DxTabCloseButton ----

DxTabCloseButton::DxTabCloseButton(ZuWidget* parent, const std::u16string&, const ZuRect&)
    : ZuButton(parent, ZuRect(), std::u16string(), std::u16string()) {
  // What the button attributes would set; the style classes only while the button has none.
  ZuWidget::SetAttribute("font_awesome", "remove");
  ZuWidget::SetAttribute("class", "title_btn");
  ZuWidget::SetAttribute("ico_class", "ico_main2");
  ZuWidget::SetAttribute("font_awesom_padding", "0,0,10,10");
}

// ---- DxBaseTab ----

DxBaseTab::DxBaseTab(ZuWidget* parent, DxTabController* controller) : ZuWidget(parent), controller_(controller) {
  close_button_ = new DxTabCloseButton(this, std::u16string(), ZuRect());
  close_button_->SetListener(this);
}

// A tab destroyed while it holds the mouse capture would otherwise leave the holder pointing at a
// dead widget.
DxBaseTab::~DxBaseTab() { GetCaptureWidgetHolder()->ClearWidget(this); }

void DxBaseTab::OnClicked(ZuButton* button, int) {
  if (button == close_button_ && controller_) controller_->CloseTab(this);
}

// Selection comes before the drag is prepared, so the pressed tab is already the selected one when
// it starts to move.
bool DxBaseTab::OnMousePressed(ZuPoint point) {
  if (!controller_) return false;
  if (!controller_->IsTabSelected(this)) controller_->SelectTab(this);
  controller_->MaybeStartDrag(this, point);
  return true;
}

void DxBaseTab::OnMouseReleased(ZuPoint point) {
  if (controller_) controller_->EndDrag(point);
}

void DxBaseTab::SetAnchorPoint(ZuPoint p) {
  anchor_ = ZuPoint(p.x + (parent ? parent->GetScrollX() : 0), p.y);
  Invalidate();
}

void DxBaseTab::OnMouseDragged(ZuPoint point) {
  if (controller_) controller_->ContinueDrag(point);
}

ZuRect DxBaseTab::MapRectToStrip(ZuRect rect) {
  rect.Offset(GetX(), GetY());
  return rect;
}

// Only a change from 0 to 0 is silent. Setting the same non-zero value again still calls
// DataChanged.
void DxBaseTab::SetData(int value) {
  if (data_ == 0 && value == 0) return;
  const int old = data_;
  data_ = value;
  DataChanged(old, value);
}

int DxBaseTab::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // A press on the close button is left to that button; taking it here would capture the mouse and
  // prepare a drag.
  if (close_button_ && close_button_->HitTest(p.x, p.y)) return 0;
  pressed_ = true;
  // Moves with the button held go to the pressed tab, wherever the pointer is.
  GetCaptureWidgetHolder()->SetWidget(this);
  OnMousePressed(p);
  return 0;
}

// A pressed tab keeps dragging even when the pointer is outside it, so that case is tested before
// the hit test.
int DxBaseTab::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool held = (wp & MK_LBUTTON) != 0;
  if (pressed_ && held) {
    OnMouseDragged(p);
  } else if (!HitTest(p.x, p.y)) {
    OnMouseExited(p);
  } else if (held) {
    OnMouseDragged(p);
  } else {
    OnMouseMoved(p);
  }
  return 0;
}

int DxBaseTab::OnMouseLeave(HWND, UINT, WPARAM, LPARAM lp) {
  OnMouseMoved(ZuPoint::FromLParam(lp));
  return 0;
}

int DxBaseTab::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  // Releases whose press this tab did not accept, such as one over the close button, must not end
  // a drag or clear the capture.
  if (!pressed_) return 0;
  pressed_ = false;
  GetCaptureWidgetHolder()->ClearWidget(this);
  OnMouseReleased(ZuPoint::FromLParam(lp));
  return 0;
}

// Keeps the button in the top right corner. Both bounds setters call this, since the corner moves
// with each width change, animation steps included.
void DxBaseTab::PlaceCloseButton() {
  if (close_button_) close_button_->SetPos(ZuRect().SetXYWH(GetWidth() - kCloseSize, 0, kCloseSize, kCloseSize));
}

void DxBaseTab::SetBoundsRect(const ZuRect& rect) {
  ZuWidget::SetBoundsRect(rect);
  PlaceCloseButton();
}

void DxBaseTab::SetAnimatedBounds(const ZuRect& rect) {
  ZuWidget::SetAnimatedBounds(rect);
  PlaceCloseButton();
}

void DxBaseTab::Render(HDC hdc) {
  if (GetWidth() < kMinPaintWidth) return;
  WidgetPainter painter(this);
  const ZuRect b = bounds;
  uint32_t text_color = 0xFF000000;
  if (StyleStateSet* style = GetClassStyle()) {
    const bool selected = controller_ && controller_->IsTabSelected(this);
    // The selected tab is painted from the onmouseover record, so that is where a style sheet sets
    // its look. Without a class style no box is drawn and the title is opaque black.
    const StyleRecord& r = selected ? style->onmouseover() : style->normal();
    painter.DrawBorderedRoundRect(hdc, b, r.bk_color, r.border_color, r.radius, r.round_offset, r.border_width);
    text_color = r.text_color;
  }
  // The title beside the close button.
  if (!title_.empty()) {
    // The title starts 8 in from the left and stops 2 short of the close button. On a narrow tab
    // the width falls to zero or below and the title is left out.
    const ZuRect text_rect = ZuRect(b.left + 8, b.top, b.right - kCloseSize - 2, b.bottom);
    if (text_rect.Width() > 0)
      painter.DrawText(hdc, title_, kFace, text_rect, text_color, 0, 1, true, 9, false, false, true, 3);
  }
}

// ---- DxUnvisibleTabScrollBar ----

DxUnvisibleTabScrollBar::DxUnvisibleTabScrollBar(DxScrollBarListener* listener) : listener_(listener) {}

DxUnvisibleTabScrollBar::~DxUnvisibleTabScrollBar() = default;

void DxUnvisibleTabScrollBar::SetRange(int range) {
  if (range == range_) return;
  range_ = range < 0 ? 0 : range;
  if (position_ > range_) position_ = range_;
}

// Clamps to 0..range_ and tells the listener. The early return compares the request before
// clamping: with range and position both 300, a request for 350 reports 300 again.
void DxUnvisibleTabScrollBar::SetPosition(int position) {
  if (position == position_) return;
  position_ = position < 0 ? 0 : position > range_ ? range_ : position;
  if (listener_) listener_->OnScrollPositionChanged(position_);
}

// Scrolls by d from the present position; from 100 with d = 50 the target is 150. The target is
// kept so that a finished run lands exactly there instead of on a truncated animation value.
void DxUnvisibleTabScrollBar::ScrollBy(int d) {
  if (!anime_) {
    anime_ = std::make_unique<ZuScrollAnime>(kScrollMs, nullptr, nullptr);
    anime_->SetDelegate(this);
  }
  const int from = position_;
  target_ = from + d;
  anime_->Scroll(1, d, from);
}

bool DxUnvisibleTabScrollBar::IsAnimating() const { return anime_ && anime_->IsRunning(); }

void DxUnvisibleTabScrollBar::AnimationEnded(ZuGuiAnimation* animation) {
  // A run cut short by a new request ends where it got to; a finished run at its target.
  if (anime_ && anime_->IsFinalReport())
    SetPosition(target_);
  else if (animation)
    SetPosition(static_cast<int>(animation->GetValue()));
}

void DxUnvisibleTabScrollBar::AnimationProgressed(ZuGuiAnimation* animation) {
  if (animation) SetPosition(static_cast<int>(animation->GetValue()));
}

// ---- DxBaseTabStrip ----

DxBaseTabStrip::DxBaseTabStrip(ZuWidget* parent) : ZuWidget(parent), animator_(this) {}

DxBaseTabStrip::~DxBaseTabStrip() {
  // The scroll animation may still report; it goes before the tabs.
  scroll_bar_.reset();
  // Tabs are child widgets and can outlive this body, so they must no longer call back into a
  // strip that is being torn down.
  for (DxBaseTab* tab : tabs_) tab->DropController();
}

DxUnvisibleTabScrollBar* DxBaseTabStrip::GetScrollBar() {
  if (!scroll_bar_) scroll_bar_ = std::make_unique<DxUnvisibleTabScrollBar>(this);
  return scroll_bar_.get();
}

int DxBaseTabStrip::IndexOf(DxBaseTab* tab) const {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i] == tab) return static_cast<int>(i);
  return -1;
}

// Exclusive end of the tabs to paint and hit-test, capped at the tab count. With first_visible_ 2,
// a width of 500 and slots of 200, 2 + 2.5 + 1 is cut to 5, giving tabs 2 to 4.
int DxBaseTabStrip::VisibleEnd() {
  const int count = static_cast<int>(tabs_.size());
  const int end = static_cast<int>(first_visible_ + GetWidth() / static_cast<double>(kSlotWidth) + 1);
  return end < count ? end : count;
}

// Tabs keep the preferred width while they fit and share the strip equally afterwards. If the
// preferred width were 200 in a strip of 1000, four tabs would get 200 each and eight would get
// 125. The product is widened to 64 bits so a large count cannot overflow.
double DxBaseTabStrip::IdealWidth(int count) {
  const int w = GetWidth();
  if (count <= 0) return kPreferredWidth;
  if (static_cast<long long>(count) * kPreferredWidth < w) return kPreferredWidth;
  return static_cast<double>(w) / count;
}

void DxBaseTabStrip::SelectTab(DxBaseTab* tab) {
  if (!tab) return;
  selected_ = tab;
  Repaint();
}

void DxBaseTabStrip::SelectTabAt(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  SelectTab(tabs_[index]);
}

// The index to is the final position: moving 0 to 2 in A B C D gives B C A D. ideal_bounds_
// belongs to positions, not tabs, so it is not reordered here and the caller lays out afterwards.
void DxBaseTabStrip::MoveTab(int from, int to) {
  const int count = static_cast<int>(tabs_.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  DxBaseTab* tab = tabs_[from];
  tabs_.erase(tabs_.begin() + from);
  tabs_.insert(tabs_.begin() + to, tab);
}

ZuWidget* DxBaseTabStrip::TabAtPoint(ZuPoint point) {
  const int end = VisibleEnd();
  for (int i = first_visible_; i < end; ++i) {
    DxBaseTab* tab = tabs_[i];
    if (!tab->IsVisible()) continue;
    // Tabs are placed in unscrolled strip coordinates, so the scroll offset is added before the
    // tab's own origin is taken away: point 50 with scroll 320 and a tab at 200 gives 170 inside
    // the tab. The result may be a widget within the tab, such as its close button.
    const ZuPoint q(point.x + scroll_offset_ - tab->GetX(), point.y - tab->GetY());
    if (tab->HitTest(q.x, q.y)) return tab->FindWidgetAtPoint(q.x, q.y, 0);
  }
  return this;
}

ZuWidget* DxBaseTabStrip::NeedsScroll() {
  return static_cast<long long>(tabs_.size()) * kSlotWidth > GetWidth() ? this : nullptr;
}

// The full pass only computes ideal_bounds_; the tabs reach them through animation or
// LayoutImmediately. With last_only just the last tab is placed, in a fixed-width slot.
// ideal_bounds_ must have as many entries as tabs_.
void DxBaseTabStrip::LayoutTabs(bool grow_new, bool last_only) {
  const int count = static_cast<int>(tabs_.size());
  if (count == 0) return;
  if (last_only) {
    const ZuRect r = ZuRect().SetXYWH(count * kSlotWidth - kSlotWidth, 0, kSlotWidth, kTabHeight);
    tabs_.back()->SetBoundsRect(r);
    ideal_bounds_.back() = r;
    return;
  }
  const double w = IdealWidth(count);
  double x = 0.0;
  for (int i = 0; i < count; ++i) {
    // Both edges are rounded from the running sum, so neighbours share an edge and errors do not
    // add up: three tabs across 100 get edges 0, 33, 67, 100 and widths 33, 34, 33.
    const int left = Nearest(x), right = Nearest(x + w);
    ideal_bounds_[i] = ZuRect().SetXYWH(left, 0, right - left, kTabHeight);
    // The new tab starts with zero height at the bottom edge, and the animation that follows makes
    // it grow up into its place.
    if (i == count - 1 && grow_new) tabs_[i]->SetBoundsRect(ZuRect().SetXYWH(left, kTabHeight, right - left, 0));
    x += w;
  }
}

int DxBaseTabStrip::AnimateToIdealBounds() {
  for (size_t i = 0; i < tabs_.size(); ++i) animator_.AnimateViewTo(tabs_[i], ideal_bounds_[i]);
  return static_cast<int>(tabs_.size());
}

void DxBaseTabStrip::LayoutImmediately() {
  if (UpdateScrollRange()) return;
  LayoutTabs(false, false);
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->SetAnimatedBounds(ideal_bounds_[i]);
  Repaint();
}

// Returns true when the tabs overflow. Eight slots of 200 in a width of 1000 give a range of 600.
// When they fit, the position returns to 0, and through the listener so does scroll_offset_.
bool DxBaseTabStrip::UpdateScrollRange() {
  const long long total = static_cast<long long>(tabs_.size()) * kSlotWidth;
  const int w = GetWidth();
  if (w >= total) {
    GetScrollBar()->SetPosition(0);
    return false;
  }
  GetScrollBar()->SetRange(static_cast<int>(total - w));
  return true;
}

DxBaseTab* DxBaseTabStrip::AddTab(const std::u16string& title) {
  auto* tab = new DxBaseTab(this, this);
  tab->SetClassStyle(GetClassStyle());
  tab->SetTitle(title.empty() ? std::u16string(kUntitled) : title);
  tabs_.push_back(tab);
  // Adds the matching entry, since layout and animation index both lists together.
  ideal_bounds_.emplace_back();
  SelectTab(tab);
  // A single tab has no neighbours to make room, so it is placed without animation.
  if (tabs_.size() == 1) {
    LayoutImmediately();
  } else if (UpdateScrollRange()) {
    // The new tab goes straight to its slot; the strip scrolls to the end.
    LayoutTabs(true, true);
    DxUnvisibleTabScrollBar* bar = GetScrollBar();
    // Uses the range UpdateScrollRange has just set: range 600 at position 200 scrolls by 400.
    bar->ScrollBy(bar->GetRange() - bar->GetPosition());
  } else {
    LayoutTabs(true, false);
    AnimateToIdealBounds();
    Repaint();
  }
  return tab;
}

// The last remaining tab cannot be closed, so a selected neighbour can always be found below.
void DxBaseTabStrip::CloseTab(DxBaseTab* tab) {
  if (tabs_.size() <= 1) return;
  const int index = IndexOf(tab);
  if (index < 0) return;
  if (tab == selected_) {
    // The neighbour by list index, wherever the view is scrolled.
    SelectTabAt(index == 0 ? 1 : index - 1);
  }
  tabs_.erase(tabs_.begin() + index);
  ideal_bounds_.erase(ideal_bounds_.begin() + index);
  if (drag_ && drag_->tab == tab) {
    // The drag state survives between drags, and its pointer would dangle once the tab is
    // destroyed.
    drag_->tab = nullptr;
    drag_->active = false;
    drag_->dragged_index = -1;
  }
  // The closed tab stops taking input now and is destroyed after the current message.
  tab->DropController();
  tab->SetVisible(false);
  // Destruction waits because this call can come from the tab's own close button, whose click
  // handler is still on the stack. The weak pointer turns null if the tab dies some other way
  // first.
  closed_.push_back(tab->GetWeakPtr());
  // Without a UI loop the hidden tab stays a child until the strip goes.
  if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
    // The task can run after the strip is gone; the weak pointer then makes it do nothing.
    base::WeakPtr<DxBaseTabStrip> self = weak_strip_.GetWeakPtr();
    loop->PostTask(FROM_HERE, [self] {
      if (DxBaseTabStrip* strip = self.get()) strip->DestroyClosedTabs();
    });
  }
  RelayoutAfterRemoval();
}

void DxBaseTabStrip::DestroyClosedTabs() {
  std::vector<base::WeakPtr<ZuWidget>> closed;
  // Emptying the member first means tabs closed during destruction go into a fresh list, and a
  // second queued task finds nothing left to destroy.
  closed.swap(closed_);
  for (const auto& weak : closed)
    if (ZuWidget* tab = weak.get()) {
      // Animation and capture let go of the tab before it is destroyed, so neither can touch it
      // afterwards.
      animator_.StopAnimating(tab);
      GetCaptureWidgetHolder()->ClearWidget(tab);
      DestroyChild(tab);
    }
  Repaint();
}

void DxBaseTabStrip::RelayoutAfterRemoval() {
  if (UpdateScrollRange()) {
    LayoutTabs(false, true);
    return;
  }
  LayoutTabs(false, false);
  AnimateToIdealBounds();
  Repaint();
}

void DxBaseTabStrip::OnScrollPositionChanged(int position) {
  scroll_offset_ = position;
  const int f = static_cast<int>(static_cast<float>(position / static_cast<double>(kSlotWidth)));
  // With slots of 200, position 450 makes tab 2 the first visible one. Tabs are placed again only
  // when this index changes; smaller moves need just a repaint, because MapRectToFrame applies the
  // offset.
  if (f != first_visible_) {
    first_visible_ = f;
    const int span = static_cast<int>(GetWidth() / static_cast<double>(kSlotWidth));
    for (int i = f; i < f + span && i < static_cast<int>(tabs_.size()); ++i)
      tabs_[i]->SetBoundsRect(ZuRect().SetXYWH(i * kSlotWidth, 0, kSlotWidth, kTabHeight));
  }
  Repaint();
}

// Only records the starting state; no tab moves until ContinueDrag sees enough travel. Nothing is
// recorded during an animation, when tab bounds are still in transit.
void DxBaseTabStrip::MaybeStartDrag(DxBaseTab* tab, ZuPoint point) {
  if (animator_.IsAnimating()) return;
  if (!drag_) drag_ = std::make_unique<DxDraggedTabController>();
  DxDraggedTabController& d = *drag_;
  d.press_point = point;
  d.tab = tab;
  d.strip = this;
  d.dragged_index = IndexOf(tab);
  d.start_bounds = tab ? tab->GetBounds() : ZuRect();
  d.tab_width = d.start_bounds.Width();
  d.tab_height = d.start_bounds.Height();
  // Distance from the tab's left edge to the pointer: pressed at 130 on a tab at 100 it is 30, so
  // a pointer at 180 later means a left edge of 150.
  d.grab_offset = point.x - d.start_bounds.left;
  d.tabs = &tabs_;
  d.ideal_bounds = &ideal_bounds_;
}

void DxBaseTabStrip::ContinueDrag(ZuPoint point) {
  if (!drag_) return;
  DxDraggedTabController& d = *drag_;
  if (point == d.last_point) return;
  const int dx = point.x - d.press_point.x;
  // Travel below the threshold does not start a drag, so a click with a slightly unsteady hand
  // stays a click.
  if (std::abs(dx) < kDragThreshold) return;
  if (!d.ideal_bounds || !d.tab) return;
  d.active = true;
  d.last_point = point;
  const int w = d.tab_width, h = d.tab_height;
  const int new_left = point.x - d.grab_offset;
  const int new_right = new_left + w;
  const int strip_w = GetWidth();
  int x = d.start_bounds.left + dx;
  if (x < 0) x = 0;
  // The right limit is the visible edge in scrolled coordinates: width 1000, scroll 200 and a tab
  // of 160 allow x up to 1040.
  if (d.start_bounds.left + dx + w > strip_w + scroll_offset_) x = strip_w + scroll_offset_ - w;
  d.tab->SetAnimatedBounds(ZuRect().SetXYWH(x, 0, w, h));
  Repaint();
  const int count = static_cast<int>(tabs_.size());
  for (int i = first_visible_; i < count; ++i) {
    if (i == d.dragged_index || tabs_[i] == d.tab) continue;
    const ZuRect& r = ideal_bounds_[i];
    ZuRect target = ZuRect().SetXYWH(r.left, r.top, w, h);
    // A neighbour gives way once the dragged tab's leading edge passes its middle. With width 100
    // and tab 2 dragged to left edge 140, tab 1 at 100 moves to 200 because 140 < 150. Its ideal
    // bounds stay unchanged, so dragging back sends it home.
    if (i < d.dragged_index) {
      if (new_left < r.left + w / 2) target = ZuRect().SetXYWH(r.left + w, r.top, w, h);
    } else if (new_right > r.left + w / 2) {
      target = ZuRect().SetXYWH(r.left - w, r.top, w, h);
    }
    animator_.AnimateViewTo(tabs_[i], target);
  }
}

void DxBaseTabStrip::EndDrag(ZuPoint point) {
  // A press that never became a drag ends here without changing the order.
  if (!drag_ || !drag_->active) return;
  DxDraggedTabController& d = *drag_;
  int drop = -1;
  if (d.ideal_bounds && !ideal_bounds_.empty()) {
    const int w = d.tab_width;
    const int left = point.x - d.grab_offset;
    const int end = left + w;
    if (left < ideal_bounds_[0].left + w / 2) {
      drop = 0;
    } else {
      drop = static_cast<int>(ideal_bounds_.size()) - 1;
      for (size_t k = 0; k < ideal_bounds_.size(); ++k) {
        const int l = ideal_bounds_[k].left, wk = ideal_bounds_[k].Width();
        // A slot matches when the left edge lies in its left half or the right edge in its right
        // half. With slots of 100, edges 140 and 240 match slot 1, while 160 and 260 match slot 2.
        if ((l < left && left < l + wk / 2) || (l + wk / 2 <= end && end < l + wk)) {
          drop = static_cast<int>(k);
          break;
        }
      }
    }
  }
  if (drop != -1 && d.dragged_index >= 0) {
    MoveTab(d.dragged_index, drop);
    // Runs even if the index is unchanged, so that when all tabs fit, the dragged one glides back
    // into its place.
    RelayoutAfterRemoval();
  }
  d.active = false;
}

// Paints from the tab list rather than the child list, so closed tabs awaiting destruction are
// left out.
void DxBaseTabStrip::PaintChildren(HDC hdc, const ZuRect& dirty) {
  const int end = VisibleEnd();
  for (int i = first_visible_; i < end; ++i) tabs_[i]->DoPaint(hdc, dirty);
}

void DxBaseTabStrip::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (IsExecDisabled()) return;
  if (name == u"AddTab") {
    // Without arguments the title stays empty and AddTab substitutes the default one.
    std::u16string title;
    if (args) title = IsUnicode() ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0);
    AddTab(title);
  }
}

void DxBaseTabStrip::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // The first sizing creates an initial tab. The base call must come before it, since layout
  // depends on the strip's width.
  if (GetChildCount() == 0) AddTab();
  LayoutImmediately();
}

void DxBaseTabStrip::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  // Child rectangles are in unscrolled coordinates, so a tab at 400 with scroll 320 maps to 80
  // before the frame offset. The strip itself does not scroll.
  if (rect && widget != this) rect->Offset(-scroll_offset_, 0);
}

namespace {
// The variable exists for its initializer, which registers the tag during static initialization,
// so a layout naming "DocTab" gets a tab strip.
[[maybe_unused]] const bool kDocTabRegistered =
    RegisterWidgetTag("DocTab", [](ZuWidget* parent) -> ZuWidget* { return new DxBaseTabStrip(parent); });
}  // namespace
