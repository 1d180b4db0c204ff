// ZuTimePicker ("TimePicker"): a push button that shows a date and opens a drop-down calendar (the
// element "TIMECHART" of its click context layer). A chosen day becomes its text, closes the
// drop-down and raises "TimeSelect". "Get", "Set" and "GetPeriod" ("now" and the start of the last
// hour, day, week or month as timestamps) serve the application.
#pragma once
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/special/zu_time_chart.h"

class ZuTimePicker : public ZuButton, public ZuTimeChartEvnetListener {
 public:
  explicit ZuTimePicker(ZuWidget* parent);
  ~ZuTimePicker() override;

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void OnLoseFocus() override;
  std::u16string GetWidgetClass() override { return u"ZuTimePicker"; }

  // ZuTimeChartEvnetListener.
  void OnDateChosen(std::u16string date) override;

  ZuTimeChart* calendar() const { return dynamic_cast<ZuTimeChart*>(calendar_.get()); }

 private:
  base::WeakPtr<ZuWidget> calendar_;
};
