// ZuCheckBoxGroup ("CheckBoxGroup"): check boxes made from the "CheckBox" elements inside it, placed
// in a column or in rows that wrap at the group's width, with an optional title. Every box's
// "CheckBoxChanged" reaches the group's handlers with "CheckBoxGroup" added; "on_full_check" and
// "on_half_check" run when a box changes; "Set" checks or clears all, "GetCheck" lists the checked.
#pragma once
#include <string>

#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_widget.h"

class ZuCheckBox;

class ZuCheckBoxGroup : public ZuWidget, public ZuCheckBoxListener {
 public:
  explicit ZuCheckBoxGroup(ZuWidget* parent);
  ~ZuCheckBoxGroup() override;

  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;

  // ZuCheckBoxListener: a box of the group changed (runs the hooks); clicks are not used.
  void OnCheckBoxChanged(ZuWidget* box, bool checked) override;
  void OnCheckBoxClicked(ZuWidget*) override {}

  // The factory's path for each "CheckBox" element inside the group.
  ZuCheckBox* AddCheckBox();

  bool horizontal() const { return horizontal_; }
  int item_space() const { return item_space_; }
  int item_width() const { return item_width_; }
  bool hooks_on() const { return hooks_on_; }

 private:
  bool horizontal_ = false;
  int item_space_ = 18;
  int item_width_ = 15;
  std::u16string title_;
  bool hooks_on_ = true;
  uint32_t title_color_ = 0xFF301C00;
  uint32_t text_color_ = 0xFF301C00;
  ZuGuiEvent change_event_;
};
