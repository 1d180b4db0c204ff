// The pager ("PageWidget"): "第一页", "上一页", up to five numbered page buttons, "下一页", the page count
// "共N页, 到", a page-number input and "确定". A click only raises "PageSelect" with the wanted page;
// the strip shows another page once the application answers with "SetCurrentPage".
// "PageButton" is a lone page button without controller: it draws its label and raises "BtnClicked".
#pragma once
#include <cstdint>
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/core/zu_box_layout.h"

class ZuLableWidget;
class ZuNumberWidget;
class ZuPageButton;

// How a numbered button reaches the row that owns it.
class ZuPageButtonController {
 public:
  virtual bool IsCurrentPage(ZuPageButton* button) = 0;
  virtual void PageChosen(ZuPageButton* button) = 0;
  virtual ~ZuPageButtonController() = default;
};

class ZuPageButton : public ZuButton {
 public:
  static constexpr uint32_t kAccentColor = 0xFFF1860C;
  static constexpr uint32_t kIdleBorderColor = 0xFFCCCCCC;

  ZuPageButton(ZuWidget* parent, ZuPageButtonController* controller);

  void SetLabel(const std::u16string& label) { label_ = label; }
  const std::u16string& label() const { return label_; }
  // Pages below 1 are ignored; the width follows the number of digits (up to 99999).
  void SetPageNumber(int n);
  int GetPageNumber() const { return page_number_; }
  void SetTextColor(uint32_t color) { text_color_ = color; }
  void SetHoverTextColor(uint32_t color) { hover_text_color_ = color; }
  void SetBorderHoverColor(uint32_t color) { border_hover_color_ = color; }
  ZuPageButtonController* controller() const { return controller_; }

  // The border and text colours, the text and the weight the face is drawn with now.
  struct Face {
    uint32_t border;
    uint32_t text_color;
    std::u16string text;
    bool bold;
  };
  Face CurrentFace();

  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  std::u16string GetWidgetClass() override { return u"ZuPageButton"; }
  void Render(HDC hdc) override;

 private:
  int page_number_ = 3;
  std::u16string label_;
  uint32_t border_hover_color_ = kAccentColor;
  uint32_t text_color_ = 0xFF383838;
  uint32_t hover_text_color_ = 0xFF383838;
  ZuPageButtonController* controller_;  // not owned, may be null
};

// The row of five numbered buttons.
class ZuPageWidget : public ZuHorizontalLayout, public ZuPageButtonController {
 public:
  ZuPageWidget(ZuWidget* parent, ZuPageButtonController* outer);

  void SetTotalPage(int n);
  void SetCurrentPage(int page);
  void ShowPagesFrom(int first);
  int total_pages() const { return total_pages_; }
  ZuPageButton* current_button() const { return current_button_; }
  ZuPageButton* Button(int i) const;

  bool IsCurrentPage(ZuPageButton* button) override { return button == current_button_; }
  void PageChosen(ZuPageButton* button) override;
  std::u16string GetWidgetClass() override { return u"ZuPageWidget"; }

 private:
  int total_pages_ = 100000;
  ZuPageButton* current_button_ = nullptr;  // one of the children
  ZuPageButtonController* outer_;           // not owned
};

class ZuPageSelectWidget : public ZuHorizontalLayout, public ZuPageButtonController, public ZuButtonListener {
 public:
  explicit ZuPageSelectWidget(ZuWidget* parent);
  ~ZuPageSelectWidget() override;

  void SetTotalPage(int n);
  void SetCurrentPage(int page);
  void UpdateLayout();
  int current_page() const { return current_page_; }
  int total_pages() const { return total_pages_; }

  ZuPageButton* first_button() const { return first_; }
  ZuPageButton* previous_button() const { return previous_; }
  ZuPageWidget* page_row() const { return row_; }
  ZuPageButton* next_button() const { return next_; }
  ZuLableWidget* total_label() const { return label_; }
  ZuNumberWidget* page_input() const { return input_; }
  ZuPageButton* go_button() const { return go_; }

  // ---- ZuPageButtonController ----
  bool IsCurrentPage(ZuPageButton*) override { return false; }
  void PageChosen(ZuPageButton* button) override;
  // ---- ZuButtonListener ----
  void OnClicked(ZuButton* button, int flag) override;

  // ---- ZuWidget ----
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuPageSelectWidget"; }

 private:
  // Raises "PageSelect" with p when 0 < p <= the count and p is not the current page.
  void RaiseIfOther(int p);
  void RaisePageSelect(int p);

  ZuGuiEvent page_event_;
  ZuPageButton* first_ = nullptr;
  ZuPageButton* previous_ = nullptr;
  ZuPageWidget* row_ = nullptr;
  ZuPageButton* next_ = nullptr;
  ZuLableWidget* label_ = nullptr;
  ZuNumberWidget* input_ = nullptr;
  ZuPageButton* go_ = nullptr;
  int current_page_ = 1;
  int total_pages_ = 1;
};
