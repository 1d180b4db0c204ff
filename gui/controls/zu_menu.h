// Menus: MenuWidgetItem ("ZuMenuItem"), a button that owns a sub menu built from a layout and opens
// it beside itself while the pointer is over it; MenuWidgetContainer ("ZuMenuContainer"), the panel
// of a sub menu, which the open-menu holder points at while it is shown.
#pragma once
#include <memory>
#include <string>

#include "gui/controls/zu_button.h"

class AbstractMenuWidget {
 public:
  virtual void MenuSpare() {}
  virtual void SetMenuValue(int value) = 0;
  virtual ~AbstractMenuWidget() = default;
};

class MenuWidgetContainer : public ZuWidget, public AbstractMenuWidget {
 public:
  explicit MenuWidgetContainer(ZuWidget* parent);
  ~MenuWidgetContainer() override;

  // Stores the bounds and places the first child inside them.
  void SetPos(const ZuRect& rect) override;
  void CloseSubMenus() override;
  void OnLoseFocus() override;
  // Up and Down move the Tab focus between the enabled button rows (Enter then clicks the focused
  // row, as a button does); Escape closes the menu.
  int OnKeyDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

  void SetMenuValue(int value) override { menu_value_ = value; }
  int menu_value() const { return menu_value_; }
  bool shown() const { return shown_; }
  void set_shown(bool shown) { shown_ = shown; }

 private:
  bool shown_ = false;
  int menu_value_ = 0;
};

class MenuWidgetItem : public ZuButton {
 public:
  explicit MenuWidgetItem(ZuWidget* parent);
  ~MenuWidgetItem() override;

  ZuWidget* FindElement(const std::u16string& id) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void CloseSubMenus() override;

  bool has_sub_menu() const { return has_sub_menu_; }
  MenuWidgetContainer* sub_menu() const { return sub_menu_; }
  bool IsSubMenuShown() const { return sub_menu_ && sub_menu_->shown(); }

 private:
  void BuildSubMenu(const std::u16string& layout);
  void ShowSubMenu();
  void HideSubMenu();

  bool has_sub_menu_ = false;
  MenuWidgetContainer* sub_menu_ = nullptr;  // the root of `sub_tree_` when it is a menu container
  // The tree built for "submenu", owned whatever its root is.
  std::unique_ptr<ZuWidget> sub_tree_;
};
