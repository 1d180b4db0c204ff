// ZuDateTimePickerWidget ("DataTimePicker"): a date picked with three combo boxes side by side: year
// (this year back to 1851), month and day. It starts on today; a change of year or month refills the
// days (and shows the 1st). "Get" answers the date as "year-MM-DD".
#pragma once
#include <string>

#include "gui/core/zu_widget.h"
#include "gui/lists/zu_combo_box.h"

class ZuDateTimePickerWidget : public ZuWidget, public ZuComboBoxObserver {
 public:
  explicit ZuDateTimePickerWidget(ZuWidget* parent);

  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuDateTimePickerWidget"; }

  // ZuComboBoxObserver: a row was picked in one of the boxes.
  void OnComboSelect(ZuUnEidtComboBox* box, ZuWidget* row) override;

  ZuUnEidtComboBox* year_box() const { return year_; }
  ZuUnEidtComboBox* month_box() const { return month_; }
  ZuUnEidtComboBox* day_box() const { return day_; }

 private:
  void FillCombos();
  void FillDays(int year, int month);

  ZuUnEidtComboBox* year_ = nullptr;   // children
  ZuUnEidtComboBox* month_ = nullptr;
  ZuUnEidtComboBox* day_ = nullptr;
};
