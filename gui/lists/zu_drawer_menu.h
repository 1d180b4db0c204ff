// ZuDrawerMenuBase ("DrawerMenu" and its "DrawerMenuItem" entries, class "ZuDrawerMenu"): an accordion
// menu of tab buttons. Each item shows a header row and, while it is the selected item of its menu,
// the items nested under it; selecting an item collapses the previous one and expands the new one in
// 300 ms, selects the first nested item when the expansion ends, and tells a tab layout which page
// the item's "href" names.
#pragma once
#include <memory>
#include <string>

#include "gui/lists/zu_simple_tab.h"
#include "gui/lists/zu_tab_interfaces.h"

class ZuThrobAnimeTypeFunc;

class ZuDrawerMenuBase : public SimpleBaseTab, public ZuSimpleTabController, public Zu_AbstructTab {
 public:
  ZuDrawerMenuBase(ZuWidget* parent, ZuSimpleTabController* controller = nullptr);
  ~ZuDrawerMenuBase() override;

  // The factory's path for a "DrawerMenuItem" element inside this menu or item.
  ZuDrawerMenuBase* AddItem();
  // The top-level menu of this item (the widget without a tab controller), or null when a
  // controller of another kind is met on the way up.
  ZuDrawerMenuBase* GetRootMenu();

  // ---- ZuWidget ----
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  bool HitTest(int x, int y) override;
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  int GetHeight() override;
  std::u16string GetWidgetClass() override { return u"ZuDrawerMenu"; }
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

  // ---- ZuSimpleTabController ----
  void SelectTab(SimpleBaseTab* tab, bool notify) override;
  bool IsTabSelected(SimpleBaseTab* tab) override { return tab && tab == selected_.get(); }

  // ---- Zu_AbstructTab ----
  void SetTabEventListener(ZuSimpleTabEventListener* listener) override { listener_ = listener; }

  SimpleBaseTab* selected_item() const { return static_cast<SimpleBaseTab*>(selected_.get()); }
  bool IsExpandedItem();
  bool IsAnimating() const;
  int item_width() const { return item_width_; }
  int item_height() const { return item_height_; }
  int header_height() const { return header_height_; }

 private:
  ZuThrobAnimeTypeFunc* Animation();
  bool IsTopLevel() const { return GetController() == nullptr; }
  // The sum of the children's heights.
  int ChildrenHeight();
  void PaintStyledFace(HDC hdc, const ZuRect& H, const ZuRect& inset);
  void PaintIcon(HDC hdc, const ZuRect& H);
  void LayOutTop();

  int item_width_ = 176;
  int item_height_ = 50;
  int header_height_ = 37;
  bool vertical_ = true;
  bool has_items_ = false;
  bool stop_routing_ = false;
  bool select_first_ = false;
  base::WeakPtr<ZuWidget> selected_;
  base::WeakPtr<ZuWidget> pending_;
  ZuSimpleTabEventListener* listener_ = nullptr;
  std::unique_ptr<ZuThrobAnimeTypeFunc> animation_;
};
