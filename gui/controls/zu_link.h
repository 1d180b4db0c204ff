// ZuLinkWidget ("Link"): a clickable text, plain in its normal colour and underlined in its hover
// colour while the pointer is over it. A completed click raises "LinkClicked", runs its "clicked"
// script and opens its address.
#pragma once
#include <string>

#include "gui/controls/zu_button.h"

class ZuLinkWidget : public ZuButton {
 public:
  ZuLinkWidget(ZuWidget* parent, const ZuRect& rect = ZuRect(), const std::u16string& text = std::u16string(),
               bool underline = true, bool bold = false, uint32_t normal_color = 0xFF301C00,
               uint32_t hover_color = 0xFF301C00);

  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;
  void SetText(std::u16string text) override;

  std::u16string link_text() const { return link_text_; }
  const std::u16string& link_url() const { return link_url_; }
  uint32_t normal_color() const { return normal_color_; }
  uint32_t hover_color() const { return hover_color_; }
  bool underline() const { return underline_; }
  bool single_line() const { return link_single_line_; }

 private:
  std::u16string link_text_;
  std::u16string link_url_;
  std::u16string format_;
  bool underline_;
  bool link_bold_;
  bool link_auto_width_ = false;
  bool link_single_line_ = false;
  uint32_t normal_color_;
  uint32_t hover_color_;
  int link_align_ = 1;
  int link_line_align_ = 1;
};
