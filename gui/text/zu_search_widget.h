// ZuSearchWidget ("Search"): a one-line search field over a background image, with a clear button that
// shows only while there is text and a grey hint ("tip") while the field is empty. Every change of
// its text goes to one ZuSearchWidgetListener (a linked list view filters its rows by it).
#pragma once
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_interfaces.h"

struct SkinImage;

class ZuSearchWidget : public ZuWidget,
                       public ZuEidtTextListener,
                       public ZuButtonListener,
                       public ZuSearchWidgetInterface {
 public:
  explicit ZuSearchWidget(ZuWidget* parent);
  ~ZuSearchWidget() override;

  // ---- ZuSearchWidgetInterface (a linked list view) ----
  void SetSearchListener(ZuSearchWidgetListener* listener) override { listener_ = listener; }
  ZuSearchWidgetListener* GetSearchListener() const { return listener_; }
  ZuRichEditWrapper* GetEdit() const { return edit_; }
  ZuButton* GetClearButton() const { return clear_; }
  SkinImage* GetBackground() const { return background_; }
  bool IsTipSuppressed() const { return tip_suppressed_; }
  bool IsTipShown();
  const std::u16string& GetTipText() const { return tip_; }
  uint32_t GetTipColor() const { return tip_color_; }

  // ---- Widget ----
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Render(HDC hdc) override;

  // ---- ZuEidtTextListener (told by the edit box) ----
  bool OnChar(const std::u16string&) override { return true; }
  bool OnKeyDown(int, ZuWidget*) override { return true; }
  void OnTextChanged(ZuWidget* edit, const std::u16string& text) override;

  // ---- ZuButtonListener ----
  void OnClicked(ZuButton* button, int flag) override;

 private:
  SkinImage* background_ = nullptr;
  bool tip_suppressed_ = false;
  ZuRichEditWrapper* edit_ = nullptr;  // a child
  ZuButton* clear_ = nullptr;          // a child
  std::u16string tip_;
  bool has_tip_ = false;
  uint32_t tip_color_ = 0xFF383838u;
  ZuSearchWidgetListener* listener_ = nullptr;
};
