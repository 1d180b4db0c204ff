// The date-time picker: three combo boxes filled from today's date.
#include "gui/special/zu_date_time_picker.h"

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_date_util.h"

namespace {

constexpr int kOldestYear = 1851;

std::u16string Numbered(int n, const char16_t* unit) { return IntToWString(n) + unit; }

// The box's text up to the unit; one character gets a leading "0" when asked.
std::u16string Part(ZuUnEidtComboBox* box, char16_t unit, bool pad) {
  std::u16string text = box->GetText();
  const size_t cut = text.find(unit);
  if (cut != std::u16string::npos) text.resize(cut);
  if (pad && text.size() == 1) text.insert(text.begin(), u'0');
  return text;
}

}  // namespace

ZuDateTimePickerWidget::ZuDateTimePickerWidget(ZuWidget* parent) : ZuWidget(parent) {
  year_ = new ZuUnEidtComboBox(this, this);
  month_ = new ZuUnEidtComboBox(this, this);
  day_ = new ZuUnEidtComboBox(this, this);
  // 25 high: the combo box draws its drop button for 25, 22 and 20 pixels only.
  year_->SetPos(ZuRect().SetXYWH(10, 5, 70, 25));
  month_->SetPos(ZuRect().SetXYWH(95, 5, 50, 25));
  day_->SetPos(ZuRect().SetXYWH(160, 5, 50, 25));
  FillCombos();
}

void ZuDateTimePickerWidget::FillDays(int year, int month) {
  const int days = MonthLength(year, month);
  for (int d = 1; d <= days; ++d) day_->AddItem(Numbered(d, u"日"));
}

void ZuDateTimePickerWidget::FillCombos() {
  const SYSTEMTIME today = GetLocalDateTime();
  // The first year added is the one shown: this year.
  for (int y = today.wYear; y >= kOldestYear; --y) year_->AddItem(Numbered(y, u"年"));
  for (int m = 1; m <= 12; ++m) month_->AddItem(Numbered(m, u"月"));
  month_->SetText(Numbered(today.wMonth, u"月"));
  FillDays(today.wYear, today.wMonth);
  day_->SetText(Numbered(today.wDay, u"日"));
}

void ZuDateTimePickerWidget::OnComboSelect(ZuUnEidtComboBox* box, ZuWidget*) {
  if (box != year_ && box != month_) return;
  const int year = StringToInt(WideToNarrow(year_->GetText(), 0));
  const int month = StringToInt(WideToNarrow(month_->GetText(), 0));
  day_->ClearItems();
  // Every change of year or month starts again on the 1st.
  if (year != 0 && month != 0) FillDays(year, month);
}

void ZuDateTimePickerWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  if (!args || name != u"Get" || !year_ || !month_ || !day_) return;
  const std::u16string date =
      Part(year_, u'年', false) + u"-" + Part(month_, u'月', true) + u"-" + Part(day_, u'日', true);
  args->SetChildString("Value", WideToNarrow(date, 0));
}

namespace {
ZuWidget* NewDateTimePicker(ZuWidget* parent) { return new ZuDateTimePickerWidget(parent); }
[[maybe_unused]] const bool kDateTimePickerRegistered = RegisterWidgetTag("DataTimePicker", &NewDateTimePicker);
}  // namespace
