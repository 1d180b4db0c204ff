// The scrolling vertical layout.
#include "gui/core/zu_scroll_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"

// The parent goes to the ZuWidget constructor, which adds the layout to the parent's children;
// from then on the parent deletes it.
ZuScrollVerticalLayout::ZuScrollVerticalLayout(ZuWidget* parent) : ZuWidget(parent) {
  // An inner scroll area under the pointer takes the wheel; a scroll layout never does.
  SetWheelTarget(false);
}

// The bars are not in children, so the DeleteChildren call in the base destructor would miss them;
// they have to go here.
ZuScrollVerticalLayout::~ZuScrollVerticalLayout() {
  delete vbar_;
  vbar_ = nullptr;
  delete hbar_;
  hbar_ = nullptr;
}

ZuScrollBar* ZuScrollVerticalLayout::GetVScrollBar() {
  if (!vbar_) {
    const int w = GetWidth(), h = GetHeight();
    // The parent argument is null on purpose. A ZuWidget built with a parent enters that parent's
    // children, and SetPos would then stack the bar like content; SetParent afterwards sets the
    // link without the listing.
    vbar_ = new ZuScrollBar(nullptr, ZuRect().SetXYWH(w - bar_width_, 0, bar_width_, h), this, false);
    vbar_->SetParent(this);
  }
  return vbar_;
}

ZuScrollBar* ZuScrollVerticalLayout::GetHScrollBar() {
  if (!hbar_) {
    const int w = GetWidth(), h = GetHeight();
    hbar_ = new ZuScrollBar(nullptr, ZuRect().SetXYWH(0, h - bar_width_, w, bar_width_), this, true);
    hbar_->SetParent(this);
  }
  return hbar_;
}

void ZuScrollVerticalLayout::OnScrollPosChanged(int position, ZuWidget* bar) {
  // A null bar would compare equal to a bar that has not been made yet, so it is turned away
  // before the comparisons.
  if (!bar) return;
  if (bar == vbar_) {
    v_offset_ = position;
    Invalidate();
  } else if (bar == hbar_) {
    h_offset_ = position;
    if (parent)
      parent->Invalidate();
    else
      Invalidate();
  }
}

void ZuScrollVerticalLayout::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  // Content moves against the scroll position while the layout and its bars stay put. With
  // v_offset_ at 100, a child rectangle the base maps to top 250 ends up at 150.
  if (!rect || widget == this || widget == vbar_ || widget == hbar_) return;
  rect->Offset(-h_offset_, -v_offset_);
}

void ZuScrollVerticalLayout::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "scrooll") == 0) {
    if (std::strcmp(value, "white") == 0) {
      // Reading attributes may make both bars before the layout has its final size; SetPos gives
      // them their real place later.
      GetVScrollBar()->SetWhiteThumb();
      GetHScrollBar()->SetWhiteThumb();
    }
  } else if (std::strcmp(name, "scroll_width") == 0) {
    // Bars that already exist keep their old thickness until the next SetPos, which reads the new
    // width.
    bar_width_ = StringToInt(value);
  }
}

void ZuScrollVerticalLayout::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name != u"ScrollTo" || !args) return;
  // A hidden bar means the content fits, so there is nowhere to scroll to.
  if (!vbar_ || !vbar_->IsVisible()) return;
  std::u16string id = args->GetChildWString("Value");
  if (id.empty()) id = NarrowToWide(args->GetChildString("Value"), 0);
  int y = 0;
  // Every child counts, shown or not, and the walk goes on past a match.
  std::vector<ZuWidget*> list = children;
  // y is the summed height of the children before the match: with heights 40, 60 and 80 and the id
  // inside the third, the position is 100. The walk uses a copy, so a change to children on the
  // way cannot break the iteration.
  for (ZuWidget* c : list) {
    if (!c) continue;
    if (c->FindElement(id))
      vbar_->SetScrollPos(y);
    else
      y += c->GetHeight();
  }
}

// Two passes: the first adds up the fixed heights and counts the children without one, the second
// stacks the visible children with the leftover height shared out. Only then is the content size
// known, which the bars depend on.
void ZuScrollVerticalLayout::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int W = GetWidth(), H = GetHeight();
  int fixed = 0, flexible = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    if (c->GetFixedHeight() != 0)
      fixed += c->GetFixedHeight();
    else
      ++flexible;
  }
  const int rest = H - fixed;
  // For a height of 500 with fixed children of 120 and 80 and two flexible ones, 300 is left and
  // each gets 150. When the fixed heights already fill the layout the share is 0, not negative.
  const int share = (flexible > 0 && rest > 0) ? rest / flexible : 0;
  int y = 0, widest = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int h = c->GetFixedHeight();
    if (h != 0) {
      const int w = c->GetFixedWidth();
      const int width = p.Width() + (w != 0 ? w : W);
      if (PlacesChild(c)) c->SetPos(ZuRect().SetXYWH(p.left, y + p.top, width, p.Height() + h));
      // Read after the placing, so a height the child settled on in its own SetPos counts; a
      // flexible child moves y by its share instead.
      y += c->GetHeight();
    } else {
      if (PlacesChild(c)) c->SetPos(ZuRect().SetXYWH(p.left, y + p.top, p.Width() + W, p.Height() + share));
      y += share;
    }
    widest = std::max(widest, c->GetLayoutWidth());
  }
  content_size_ = ZuSize(widest, y);
  UpdateScrollBars();
  // Each bar stops one bar width short of the corner, so the two cannot overlap. At 300 by 200
  // with a bar width of 10, the vertical one is 190 tall at x 290 and the horizontal one 290 wide
  // at y 190.
  GetVScrollBar()->SetPos(ZuRect().SetXYWH(W - bar_width_, 0, bar_width_, H - bar_width_));
  GetHScrollBar()->SetPos(ZuRect().SetXYWH(0, H - bar_width_, W - bar_width_, bar_width_));
}

void ZuScrollVerticalLayout::FitBar(ZuScrollBar* bar, int content, int view) {
  // Content of 800 in a view of 500 gives a range of 300; content exactly as large as the view
  // hides the bar.
  if (content > view) {
    bar->SetRange(content - view);
    bar->Show();
  } else {
    bar->Hide();
    bar->SetScrollPos(0);
  }
}

void ZuScrollVerticalLayout::UpdateScrollBars() {
  // The view is the layout's full size, with nothing taken off for a visible bar, so one bar
  // showing up cannot bring out the other.
  FitBar(GetHScrollBar(), content_size_.width, GetWidth());
  FitBar(GetVScrollBar(), content_size_.height, GetHeight());
}

int ZuScrollVerticalLayout::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  const ZuRect clip = frame.Intersect(dirty);
  // The saved state is restored at the end, which takes the clip off again for the next widget
  // painted. The bars are drawn after the children and so lie on top of them.
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  Render(hdc);
  PaintChildren(hdc, clip);
  if (vbar_) vbar_->DoPaint(hdc, clip);
  if (hbar_) hbar_->DoPaint(hdc, clip);
  if (layer) Paint(hdc, clip);
  PaintOverChildren(hdc, clip);
  RestoreDC(hdc, saved);
  return 0;
}

void ZuScrollVerticalLayout::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  const ZuRect shown = rect.Intersect(GetFrameRect());
  // A child scrolled wholly out of view leaves an empty intersection and causes no repaint.
  if (shown.IsEmpty()) return;
  ZuWidget::InvalidateChildRect(child, shown);
}

bool ZuScrollVerticalLayout::RouteToBars(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  if (vbar_ && vbar_->IsDragging()) {
    vbar_->RouteMessage(h, msg, wp, lp, handled);
    return true;
  }
  if (hbar_ && hbar_->IsDragging()) {
    hbar_->RouteMessage(h, msg, wp, lp, handled);
    return true;
  }
  if (vbar_) vbar_->RouteMessage(h, msg, wp, lp, handled);
  if (hbar_) hbar_->RouteMessage(h, msg, wp, lp, handled);
  return false;
}

int ZuScrollVerticalLayout::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  // A caller may pass no flag; the local one gives the bars and the base class something to write
  // to.
  if (!handled) handled = &local;
  if (InputLayer()) return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  if (RouteToBars(h, msg, wp, lp, handled)) return 0;
  if (msg == WM_SETCURSOR || msg == WM_MOUSEMOVE) {
    // The cursor position is asked for because the lParam of WM_SETCURSOR holds a hit-test code
    // and a message id, not coordinates.
    const ZuPoint c = GetCursorClientPos();
    if (!HitTest(c.x, c.y)) return 0;
  }
  // With the capture held, a button release skips the hit test, so a press begun in the layout is
  // still finished when the pointer has left it.
  if (msg == WM_LBUTTONDOWN || (msg == WM_LBUTTONUP && !HasCapture())) {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (!HitTest(p.x, p.y)) return 0;
    // A hidden bar keeps its strip.
    const bool on_bar = (vbar_ && vbar_->HitTest(p.x, p.y)) || (hbar_ && hbar_->HitTest(p.x, p.y));
    const bool animating = (vbar_ && vbar_->IsAnimating()) || (hbar_ && hbar_->IsAnimating());
    if (animating) Invalidate();
    // A click on a bar ends here, so the child beneath does not get it as well. The exception is a
    // press while a bar is animating, which goes on to the children.
    if (on_bar && !(animating && msg == WM_LBUTTONDOWN)) {
      Invalidate();
      return 0;
    }
  }
  return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
}

int ZuScrollVerticalLayout::OnMouseWheel(HWND, UINT, WPARAM wp, LPARAM) {
  // HIWORD is unsigned: one notch down arrives as 65416, and the cast to short turns it back into
  // -120.
  const int delta = static_cast<short>(HIWORD(wp));
  if (!vbar_ || !vbar_->IsVisible()) {
    // The bar is gone but an offset is left over; it is set back to 0 so the content is not stuck
    // out of place.
    if (v_offset_ != 0) OnScrollPosChanged(0, vbar_);
    return 0;
  }
  const ZuPoint c = GetCursorClientPos();
  if (!HitTest(c.x, c.y)) return 0;
  // A scroll area under the pointer scrolls instead.
  if (ZuWidget::FindWheelTargetAt(c)) return 0;
  // One notch is 120, so a delta of -240 is two notches and scrolls down by 200 at the default
  // step.
  const int notches = std::abs(delta / 120);
  if (delta < 0)
    vbar_->ScrollDownBy(notches * wheel_step_);
  else if (delta > 0)
    vbar_->ScrollUpBy(notches * wheel_step_);
  return 0;
}

namespace {
ZuWidget* NewScrollVerticalLayout(ZuWidget* parent) { return new ZuScrollVerticalLayout(parent); }
// The variable exists only so that its initialiser runs at program start and ties the tag to the
// factory function.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("VScrollLayout", &NewScrollVerticalLayout);
}  // namespace
