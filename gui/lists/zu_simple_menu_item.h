// ZuSimpleMenuItem ("MenuItem"): a flat menu row with a text, a hover fill and an id, which raises
// "MenuClicked" with its "MenuId" when the button is released over it.
#pragma once
#include <string>

#include "gui/lists/zu_list_item.h"

class ZuSimpleMenuItem : public BaseListItem {
 public:
  ZuSimpleMenuItem(ZuWidget* parent, BaseListItemController* controller = nullptr,
                   const std::u16string& text = std::u16string());
  ~ZuSimpleMenuItem() override;

  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuSimpleMenuItem"; }

  int text_start() const { return text_start_; }
  const std::u16string& menu_id() const { return menu_id_; }
  uint32_t text_color() const { return text_color_; }
  uint32_t hover_text_color() const { return hover_text_color_; }
  uint32_t hover_fill_color() const { return hover_fill_color_; }
  bool hovered() const { return GetMouseInside() == 1; }

 private:
  int text_start_ = 35;
  std::u16string menu_id_;
  uint32_t text_color_ = 0xFF301C00;
  uint32_t hover_text_color_ = 0xFF301C00;
  uint32_t hover_fill_color_ = 0;  // no fill unless a layout gives one
  ZuGuiEvent click_event_;
};
