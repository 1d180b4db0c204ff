/*
 * Builds an accordion in which one class plays both parts: a widget is a tab button for its
 * controller and itself the controller of the items nested in it. SelectTab changes the selection
 * and starts the slide animations, whose delegate is the root menu, so their ticks arrive there
 * and lay out the tree again. Heights are not stored for the slide: GetHeight computes them from
 * the animation's current value, and SetPos stacks the children by them. When a slide ends,
 * AnimationEnded uses the root's pending_ to select the first nested item. Messages and painting
 * reach nested items according to the same selection state.
 */
#include "gui/lists/zu_drawer_menu.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {
constexpr double kSlideMs = 300;
constexpr int kEasing = 34;
}  // namespace

ZuDrawerMenuBase::ZuDrawerMenuBase(ZuWidget* parent, ZuSimpleTabController* controller)
    : SimpleBaseTab(parent, controller, std::u16string()) {}

// The animation may hold this widget as its delegate, so it goes first, while the object is still
// whole.
ZuDrawerMenuBase::~ZuDrawerMenuBase() { animation_.reset(); }

ZuDrawerMenuBase* ZuDrawerMenuBase::GetRootMenu() {
  ZuDrawerMenuBase* menu = this;
  while (ZuSimpleTabController* c = menu->GetController()) {
    auto* up = dynamic_cast<ZuDrawerMenuBase*>(c);
    // Callers must cope with null: LayOutTop then only repaints this widget, and Animation makes
    // the item its own delegate.
    if (!up) return nullptr;
    menu = up;
  }
  return menu;
}

// Created on first use, and the delegate is chosen only then, so the item must already hang in its
// menu. IsAnimating does not create it, which keeps plain height queries cheap.
ZuThrobAnimeTypeFunc* ZuDrawerMenuBase::Animation() {
  if (!animation_) {
    animation_ = std::make_unique<ZuThrobAnimeTypeFunc>(kSlideMs, kEasing);
    ZuDrawerMenuBase* top = GetRootMenu();
    animation_->SetDelegate(top ? static_cast<ZuGuiAnimationDelegate*>(top) : this);
  }
  return animation_.get();
}

bool ZuDrawerMenuBase::IsAnimating() const { return animation_ && animation_->IsRunning(); }

// True for a selected item even if nothing is nested in it; a top-level menu has no controller and
// gets false.
bool ZuDrawerMenuBase::IsExpandedItem() {
  auto* owner = dynamic_cast<ZuDrawerMenuBase*>(GetController());
  return owner && owner->IsTabSelected(this);
}

ZuDrawerMenuBase* ZuDrawerMenuBase::AddItem() {
  auto* item = new ZuDrawerMenuBase(this, this);
  has_items_ = true;
  // Read after the constructor has run with this menu as parent, so the first item counts as 1 and
  // indices start at 1. The position below is provisional: SetPos stacks the items anew.
  const int n = GetChildCount();
  item->SetBoundsRect(ZuRect().SetXYWH(0, n * item_height_, item_width_, item_height_));
  item->SetIndex(n);
  // A menu starts with its first item selected. With no previous selection SelectTab does not
  // animate.
  if (n == 1) SelectTab(item, true);
  SetHeight(GetHeight());
  return item;
}

// ---- Selection ----

void ZuDrawerMenuBase::LayOutTop() {
  ZuDrawerMenuBase* top = GetRootMenu();
  if (!top) {
    Invalidate();
    return;
  }
  // The menu's own height changes with its items, so its parent has to lay out again and move
  // whatever stands around it.
  if (ZuWidget* p = top->GetParent()) {
    p->Relayout();
    p->Invalidate();
  } else {
    top->Relayout();
    top->Invalidate();
  }
}

// Handles three cases: the same tab again only repeats the page switch, a first selection takes
// effect without a slide, and a real change collapses the old item and expands the new one. The
// flag argument is ignored.
void ZuDrawerMenuBase::SelectTab(SimpleBaseTab* tab, bool) {
  if (!tab) return;
  ZuDrawerMenuBase* top = GetRootMenu();
  auto* drawer = dynamic_cast<ZuDrawerMenuBase*>(tab);
  // Pages are switched through the root's listener, whatever the depth of the item; items without
  // an "href" switch nothing.
  auto tell = [&] {
    if (top && drawer && !drawer->GetHref().empty() && top->listener_)
      top->listener_->SwitchToPageById(top, drawer->GetHref());
  };
  SimpleBaseTab* previous = selected_item();
  if (tab == previous) {
    tell();
    return;
  }
  if (!previous) {
    selected_ = tab->GetWeakPtr();
    tell();
    if (top) LayOutTop();
    return;
  }
  if (auto* prev = dynamic_cast<ZuDrawerMenuBase*>(previous); prev && prev->GetChildCount() > 0) {
    // Forgetting the nested selection lets the item start again from its first entry when it is
    // next expanded.
    prev->selected_.reset();
    prev->Animation()->Hide();
  }
  selected_ = tab->GetWeakPtr();
  if (drawer && drawer->GetChildCount() > 0 && dynamic_cast<ZuDrawerMenuBase*>(drawer->GetChild(0))) {
    // Kept at the root because the root receives AnimationEnded; a later selection with nested
    // items replaces it.
    if (top) top->pending_ = drawer->GetWeakPtr();
    drawer->select_first_ = true;
    drawer->Animation()->Show();
  }
  // The layout is about to move the siblings. The flag makes ForwardMessage end its loop, so the
  // message that caused the selection does not also hit an item that has slid under the pointer.
  stop_routing_ = true;
  tell();
  LayOutTop();
}

void ZuDrawerMenuBase::AnimationProgressed(ZuGuiAnimation* animation) {
  // Only the slide is handled here; other kinds of animation belong to the base class.
  if (!animation || dynamic_cast<ZuThrobAnimeTypeFunc*>(animation) == nullptr) {
    SimpleBaseTab::AnimationProgressed(animation);
    return;
  }
  LayOutTop();
}

void ZuDrawerMenuBase::AnimationEnded(ZuGuiAnimation* animation) {
  if (!animation || dynamic_cast<ZuThrobAnimeTypeFunc*>(animation) == nullptr) {
    SimpleBaseTab::AnimationEnded(animation);
    return;
  }
  // The new layout runs code outside this class, so the menu checks that it still exists before
  // touching its members.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  LayOutTop();
  if (!self) return;
  // When the expansion is over, the expanded item selects its first nested item.
  auto* pending = static_cast<ZuDrawerMenuBase*>(pending_.get());
  // The root hears the end of the collapse as well as of the expansion. If the collapse ends
  // first, the pending item is still running and stays pending for the next call.
  if (!pending || pending->IsAnimating()) return;
  pending_.reset();
  if (pending->select_first_) {
    pending->select_first_ = false;
    // If the first item is already selected, as AddItem leaves it, this call only switches the
    // page; otherwise it also selects it.
    if (auto* first = dynamic_cast<SimpleBaseTab*>(pending->GetChild(0))) pending->SelectTab(first, true);
  }
}

// ---- Geometry ----

int ZuDrawerMenuBase::ChildrenHeight() {
  int T = 0;
  for (ZuWidget* c : children)
    if (c) T += c->GetHeight();
  return T;
}

// Header plus the visible share of the nested items. With a header of 40 and three nested rows of
// 40, the height is 160 when expanded, 100 at an animation value of 0.5 and 40 when collapsed. An
// item that is collapsing is no longer selected, so the second animating branch shrinks it.
int ZuDrawerMenuBase::GetHeight() {
  if (IsTopLevel()) return ChildrenHeight();
  const bool animating = IsAnimating();
  const double v = animating ? animation_->GetValue() : 1.0;
  if (IsExpandedItem()) {
    const int T = ChildrenHeight();
    return header_height_ + (animating ? static_cast<int>(T * v) : T);
  }
  if (animating) return header_height_ + static_cast<int>(ChildrenHeight() * v);
  return header_height_;
}

void ZuDrawerMenuBase::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // A top-level menu has no header of its own, so its items start at 0; nested ones start below
  // their owner's header.
  const int top = IsTopLevel() ? 0 : header_height_;
  int y = top;
  int j = 0;
  std::vector<ZuWidget*> list = children;
  for (ZuWidget* c : list) {
    if (!c) continue;
    if (vertical_) {
      // The height is asked afresh on every layout, which makes the following items slide along
      // while this one grows or shrinks.
      const int h = c->GetHeight();
      c->SetPos(ZuRect().SetXYWH(0, y, item_width_, h));
      y += h;
    } else {
      c->SetPos(ZuRect().SetXYWH(j * item_width_, 0, item_width_, item_height_));
    }
    ++j;
  }
}

// Only the header strip counts as the item itself; the nested rows below it answer for themselves.
bool ZuDrawerMenuBase::HitTest(int x, int y) {
  ZuRect f = GetFrameRect();
  f.bottom = f.top + header_height_;
  return f.Contains(x, y);
}

void ZuDrawerMenuBase::SetAttribute(const char* name, const char* value) {
  SimpleBaseTab::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "item_width") == 0) {
    item_width_ = StrToInt32(value);
  } else if (std::strcmp(name, "item_height") == 0) {
    item_height_ = StrToInt32(value);
    // The header keeps its own default until "item_height" is given, then both are equal. Nested
    // items do not inherit these sizes: each lays out its children by its own values.
    header_height_ = item_height_;
    SetHeight(item_height_);
  }
}

// ---- Messages ----

int ZuDrawerMenuBase::RouteMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  if (!IsVisible() || !IsEnabled()) return *handled;
  // Children see the message first, and their handlers may delete this menu, hence the check
  // before OnMessage.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  ForwardMessage(h, msg, wp, lp, handled);
  if (!self) return *handled;
  OnMessage(h, msg, wp, lp, handled);
  return *handled;
}

int ZuDrawerMenuBase::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  // Goes by selection alone: an item that is still sliding shut paints its nested rows but no
  // longer passes them messages.
  if (!IsTopLevel() && !IsExpandedItem()) return *handled;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // Iterates over a copy, since a handler may add or remove children; the search below skips those
  // removed meanwhile.
  std::vector<ZuWidget*> list = children;
  for (ZuWidget* c : list) {
    if (!c || std::find(children.begin(), children.end(), c) == children.end()) continue;
    c->RouteMessage(h, msg, wp, lp, handled);
    if (!self) return *handled;
    if (stop_routing_) {
      stop_routing_ = false;
      break;
    }
  }
  return *handled;
}

// ---- Painting ----

void ZuDrawerMenuBase::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (IsTopLevel() || IsExpandedItem() || IsAnimating()) ZuWidget::PaintChildren(hdc, dirty);
}

int ZuDrawerMenuBase::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!IsVisible()) return 0;
  if (!IsTopLevel() && (IsExpandedItem() || IsAnimating())) {
    // During a slide the nested rows reach beyond the current height, so they are clipped to the
    // frame and do not paint over the next item.
    const ZuRect clip = dirty.Intersect(GetFrameRect());
    if (clip.IsEmpty()) return 0;
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
    Render(hdc);
    PaintChildren(hdc, dirty);
    RestoreDC(hdc, saved);
    return 0;
  }
  return ZuWidget::DoPaint(hdc, dirty);
}

// Selected wins over hover, and a hover state other than 0 or 1 paints nothing. The inset works as
// offsets: left 10 with width -10 moves the left edge by 10 and keeps the right one.
void ZuDrawerMenuBase::PaintStyledFace(HDC hdc, const ZuRect& H, const ZuRect& inset) {
  StyleStateSet* style = GetClassStyle();
  if (!style) return;
  const bool selected = GetController() && GetController()->IsTabSelected(this);
  const StyleRecord* R = nullptr;
  if (selected)
    R = &style->selected();
  else if (GetHoverState() == 0)
    R = &style->normal();
  else if (GetHoverState() == 1)
    R = &style->onmouseover();
  if (!R) return;
  WidgetPainter painter(this);
  painter.DrawBorderedRoundRect(hdc, H, R->bk_color, R->border_color, R->radius, R->round_offset, 1);
  const std::u16string text = GetText();
  if (!text.empty())
    painter.DrawText(hdc, text, kControlFace,
                     ZuRect().SetXYWH(H.left + inset.left, H.top + inset.top, H.Width() + inset.Width(),
                                      H.Height() + inset.Height()),
                     R->text_color, 1, 1, false, 9, false, false, false, 3);
}

void ZuDrawerMenuBase::PaintIcon(HDC hdc, const ZuRect& H) {
  SkinImage* icon = GetIconImage();
  if (!icon) return;
  WidgetPainter painter(this);
  const ZuRect& p = GetIconPadding();
  // Centred, then shifted by the padding and one pixel down: a 16-pixel icon in a 176 by 37 header
  // with no padding lands at (80, 11).
  painter.DrawBitmap(hdc, icon,
                     ZuRect().SetXYWH(H.left + (H.Width() - icon->width) / 2 + p.left,
                                      H.top + (H.Height() - icon->height) / 2 + p.top + 1, icon->width, icon->height),
                     ZuRect(0, 0, icon->width, icon->height), 255);
}

void ZuDrawerMenuBase::Render(HDC hdc) {
  ZuRect H = GetBounds();
  // The bounds also cover the nested rows; the face belongs to the header only.
  if (has_items_) H.bottom = H.top + header_height_;
  if (!GetController()) return;
  WidgetPainter painter(this);
  const bool selected = GetController()->IsTabSelected(this);
  StyleStateSet* style = GetClassStyle();
  if (SkinImage* image = GetImage()) {
    // The image holds three frames side by side: normal, hover, selected. A strip 528 wide gives
    // frames of 176.
    const int fw = image->width / 3;
    const int frame = selected ? 2 : GetHoverState();
    painter.DrawBitmap(hdc, image, H, ZuRect().SetXYWH(fw * frame, 0, fw, image->height), 255);
    if (SkinImage* sep = GetSeparatorImage())
      painter.DrawBitmap(hdc, sep, ZuRect().SetXYWH(H.right - sep->width, 0, sep->width, sep->height),
                         ZuRect(0, 0, sep->width, sep->height), 255);
    if (style) {
      const StyleRecord* R = selected ? &style->selected() : GetHoverState() == 1 ? &style->onmouseover() : &style->normal();
      PaintStyledFace(hdc, H, R->text_padding);
      PaintIcon(hdc, H);
    }
  } else if (style) {
    PaintStyledFace(hdc, H, text_padding);
    PaintIcon(hdc, H);
  }
  const std::u16string text = GetText();
  // With a style, PaintStyledFace has already drawn the text.
  if (!style && !text.empty()) {
    const uint32_t color = selected ? stext_color : GetHoverState() == 1 ? htext_color : ntext_color;
    painter.DrawText(hdc, text, kControlFace,
                     ZuRect().SetXYWH(H.left + text_padding.left, H.top + text_padding.top,
                                      H.Width() + text_padding.Width(), H.Height() + text_padding.Height()),
                     color, 1, 1, false, 9, false, false, false, 3);
  }
}

namespace {
ZuWidget* NewDrawerMenu(ZuWidget* parent) { return new ZuDrawerMenuBase(parent, nullptr); }
ZuWidget* NewDrawerItem(ZuWidget* parent) {
  // Items report the same class name as the menu, so an item element may be nested in another item
  // to any depth.
  if (!parent || parent->GetWidgetClass() != u"ZuDrawerMenu") return nullptr;
  auto* menu = dynamic_cast<ZuDrawerMenuBase*>(parent);
  return menu ? menu->AddItem() : nullptr;
}
[[maybe_unused]] const bool kMenu = RegisterWidgetTag("DrawerMenu", &NewDrawerMenu);
[[maybe_unused]] const bool kItem = RegisterWidgetTag("DrawerMenuItem", &NewDrawerItem);
}  // namespace
