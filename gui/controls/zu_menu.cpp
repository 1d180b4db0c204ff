/*
 * Opens a sub menu beside its item when the pointer enters the item and hides it once the pointer
 * is over neither. The item owns the loaded tree, and the container's shown flag decides whether
 * painting and messages are passed on to it. A shared holder points at the open container, so code
 * here that hides or destroys a container also clears the holder. Inside a container, arrow keys
 * move the focus over the rows and Escape closes it.
 */
#include "gui/controls/zu_menu.h"

#include <cstring>
#include <vector>

#include "gui/controls/zu_control_util.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"

// ---- Container ----

MenuWidgetContainer::MenuWidgetContainer(ZuWidget* parent) : ZuWidget(parent) {}

MenuWidgetContainer::~MenuWidgetContainer() { GetOpenMenuHolder()->ClearWidget(this); }

void MenuWidgetContainer::SetPos(const ZuRect& rect) {
  SetBoundsRect(rect);
  ZuWidget* first = GetChild(0);
  if (!first) return;
  const ZuRect p = first->GetPadding();
  // The padding's Width() and Height() are added to the size, so insets need negative ones: with
  // left 5 and Width() -10, a menu 100 wide gives the child x 5 and width 90.
  first->SetPos(ZuRect().SetXYWH(p.left, p.top, GetWidth() + p.Width(), GetHeight() + p.Height()));
}

void MenuWidgetContainer::CloseSubMenus() {
  shown_ = false;
  GetOpenMenuHolder()->ClearWidget(this);
  ZuWidget::CloseSubMenus();
}

void MenuWidgetContainer::OnLoseFocus() {
  focused = false;
  // A row chosen with the keys is not chosen when the menu opens again.
  PointerHolder* keys = GetFocusManager();
  // Walks up from the widget with the key focus and releases it only if this menu is among its
  // ancestors; focus held elsewhere stays.
  for (ZuWidget* w = keys->GetWidget(); w; w = w->GetParent())
    if (w == this) {
      keys->ReleaseWidget(nullptr);
      break;
    }
  if (ZuVisibleAnime* anime = FindVisibleAnime())
    if (anime->IsRunning()) anime->Stop();
  // The script may delete the menu, so closing happens only if it is still alive.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  FireScriptEvent(u"losefocus");
  if (self) CloseSubMenus();
}

namespace {

// The rows a key can reach: enabled, visible buttons, in tree order.
void CollectRows(ZuWidget* w, std::vector<ZuButton*>* rows) {
  // Panels that are not buttons are searched in depth, while a button's own children are not. A
  // hidden or disabled panel drops all rows inside it.
  for (ZuWidget* c : w->children) {
    if (!c || !c->IsVisible() || !c->IsEnabled()) continue;
    if (auto* b = dynamic_cast<ZuButton*>(c))
      rows->push_back(b);
    else
      CollectRows(c, rows);
  }
}

}  // namespace

int MenuWidgetContainer::OnKeyDown(HWND, UINT, WPARAM wp, LPARAM) {
  if (wp == VK_ESCAPE) {
    ZuWidget* root = GetRoot();
    // A menu can be open as the root's context layer, which the root must hide, or as a sub menu,
    // which closes itself. Escape counts as handled even if neither applies.
    if (root && root->GetContextLayer() == this) {
      root->HideContextLayer();
    } else if (shown_) {
      CloseSubMenus();
      if (root) root->Invalidate();
    }
    return 1;
  }
  if (wp != VK_UP && wp != VK_DOWN) return 0;
  std::vector<ZuButton*> rows;
  CollectRows(this, &rows);
  if (rows.empty()) return 0;
  const int n = static_cast<int>(rows.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (rows[i]->HasTabFocus()) at = i;
  // Wraps at both ends. With 3 rows and none focused, Down picks 0 and Up picks 2; from row 2 Down
  // gives 3 % 3 = 0, and from row 0 Up gives 2 % 3 = 2. Adding n - 1 instead of subtracting 1
  // keeps the operand from going negative.
  const int next = at < 0 ? (wp == VK_DOWN ? 0 : n - 1) : (at + (wp == VK_DOWN ? 1 : n - 1)) % n;
  rows[next]->SetTabFocus();
  Invalidate();
  return 1;
}

// ---- Item ----

MenuWidgetItem::MenuWidgetItem(ZuWidget* parent) : ZuButton(parent) { cursor = 0; }

MenuWidgetItem::~MenuWidgetItem() {
  // This must precede the reset below, because sub_menu_ points into sub_tree_.
  if (sub_menu_) GetOpenMenuHolder()->ClearWidget(sub_menu_);
  sub_menu_ = nullptr;
  sub_tree_.reset();
}

void MenuWidgetItem::BuildSubMenu(const std::u16string& layout) {
  ZuWidget* tree = LoadControlLayout(layout, GetHwnd());
  // A layout that fails to load leaves the previous sub menu in place.
  if (!tree) return;
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  tree->BindEvent(u"AllEvent", handler);
  handler->Release();
  // The old container leaves the holder before the reset deletes its tree. A new root that is not
  // a menu container is still owned, but sub_menu_ is then null and hovering opens nothing.
  if (sub_menu_) GetOpenMenuHolder()->ClearWidget(sub_menu_);
  sub_tree_.reset(tree);
  sub_menu_ = dynamic_cast<MenuWidgetContainer*>(tree);
  if (sub_menu_) sub_menu_->SetParent(this);
  has_sub_menu_ = true;
}

void MenuWidgetItem::SetAttribute(const char* name, const char* value) {
  ZuButton::SetAttribute(name, value);
  if (name && value && std::strcmp(name, "submenu") == 0) BuildSubMenu(NarrowToWide(value, 0));
}

ZuWidget* MenuWidgetItem::FindElement(const std::u16string& id) {
  // The item's own tree is searched first, so it wins when an id occurs in both.
  if (ZuWidget* w = ZuButton::FindElement(id)) return w;
  return sub_menu_ ? sub_menu_->FindElement(id) : nullptr;
}

void MenuWidgetItem::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (IsSubMenuShown()) sub_menu_->DoPaint(hdc, dirty);
}

int MenuWidgetItem::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  if (IsSubMenuShown()) sub_menu_->RouteMessage(h, msg, wp, lp, handled);
  return *handled;
}

// Needs a non-null sub_menu_, which OnMouseMove checks. In a root 300 wide, an item ending at 250
// with a sub menu 100 wide needs 350, so the menu opens to the left. In a root 500 high, an item
// at y 400, 30 high, with a menu 200 high moves y to 230, and both end at 430.
void MenuWidgetItem::ShowSubMenu() {
  MenuWidgetContainer* sub = sub_menu_;
  ZuWidget* root = GetRoot();
  const int w = sub->GetFixedWidth(), h = sub->GetFixedHeight();
  const ZuRect F = GetFrameRect();
  int x = F.right, y = F.top;
  bool left = false;
  if (root && root->GetWidth() < x + w) {
    left = true;
    x = -w;
  }
  // Too low: the sub menu's bottom lines up with the item's.
  if (root && root->GetHeight() < y + h) y -= h - F.Height();
  const ZuRect P = sub->GetPadding();
  const int P_right = P.Width(), P_bottom = P.Height();
  // The sub menu's parent is this item, so the position is an offset from the item: F.top is taken
  // off again.
  const ZuRect r = ZuRect().SetXYWH(left ? P.left - w : P.left + F.Width(), P.top + (y - F.top),
                                    w + P_right - P.left, h + P_bottom - P.top);
  sub->SetParent(this);
  sub->SetPos(r);
  sub->set_shown(true);
  GetOpenMenuHolder()->Set(sub);
  if (root) root->Invalidate();
}

void MenuWidgetItem::HideSubMenu() {
  sub_menu_->set_shown(false);
  GetOpenMenuHolder()->ClearWidget(sub_menu_);
  if (ZuWidget* root = GetRoot()) root->Invalidate();
}

int MenuWidgetItem::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const int before = mouse_state_;
  const bool over = HitTest(p.x, p.y);
  if (over) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // A held button turns hover into pressed, but a pointer dragged in with the button already
    // down stays normal, so that is not taken for a press.
    if (wp & MK_LBUTTON) {
      if (mouse_state_ == kHover) mouse_state_ = kPressed;
    } else if (mouse_state_ != kHover) {
      mouse_state_ = kHover;
      SetHovered();
    }
  } else if (mouse_state_ != kNormal) {
    mouse_state_ = kNormal;
    ClearHovered();
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    if (listener_) listener_->OnReleased(this, 0);
    // The listener may have deleted the item.
    if (!self) return 0;
  }
  // The menu stays open while the pointer is over the item or the menu itself, so the pointer can
  // cross from one to the other. Both branches return early because showing and hiding already
  // repaint the root.
  if (sub_menu_) {
    if (over && !sub_menu_->shown()) {
      ShowSubMenu();
      return 0;
    }
    if (sub_menu_->shown() && !over && !sub_menu_->HitTest(p.x, p.y)) {
      HideSubMenu();
      return 0;
    }
  }
  if (before != mouse_state_) Invalidate();
  return 0;
}

void MenuWidgetItem::CloseSubMenus() {
  if (sub_menu_) sub_menu_->CloseSubMenus();
  ZuWidget::CloseSubMenus();
}

namespace {
ZuWidget* NewMenuItem(ZuWidget* parent) { return new MenuWidgetItem(parent); }
ZuWidget* NewMenuContainer(ZuWidget* parent) { return new MenuWidgetContainer(parent); }
[[maybe_unused]] const bool kItem = RegisterWidgetTag("ZuMenuItem", &NewMenuItem);
[[maybe_unused]] const bool kContainer = RegisterWidgetTag("ZuMenuContainer", &NewMenuContainer);
}  // namespace
