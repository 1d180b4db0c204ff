// ZuTimeChart ("TimeChart"): the month calendar of the history search. Its face is a sub-layout (the
// "date_time_layout") that it drives by element id: a title button, PREV and NEXT, "today", a view
// switch "SELTAB" and the day, month and year cells. It shows six weeks of days, twelve months or
// twelve years, and hands a chosen date ("%04d-%02d-%02d") to one listener.
//
// The content's ids: "TITLE" (a button), "PREV", "NEXT", "today", "SELTAB" (takes "Set" with "Value"
// "1" days, "2" months, "3" years), "DAY" holding rows "d1".."d6" of seven button cells (Monday
// first), "MONTH" holding "m1".."m3" of four cells named "一月".."十二月", "YEAR" holding "y1".."y3" of
// four cells. Missing pieces are skipped.
#pragma once
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/core/zu_box_layout.h"

struct StyleStateSet;

class ZuTimeChartEvnetListener {
 public:
  virtual void OnDateChosen(std::u16string date) = 0;

 protected:
  virtual ~ZuTimeChartEvnetListener() = default;
};

class ZuTimeChart : public ZuVerticalLayout, public ZuButtonListener {
 public:
  enum View { kDays = 2, kMonths = 3, kYears = 4 };

  explicit ZuTimeChart(ZuWidget* parent);

  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void Render(HDC) override {}
  std::u16string GetWidgetClass() override { return u"ZuTimeChart"; }

  // ZuButtonListener: a day, month or year cell was clicked.
  void OnClicked(ZuButton* button, int flag) override;

  void SetWidgetListener(ZuTimeChartEvnetListener* listener) { listener_ = listener; }
  void ResetToToday();
  void FillDayView(int year, int month);
  void FillYearView(bool reset, bool forward);
  void StepYear(bool forward);
  void StepMonth(bool forward);
  void BindMonthButtons();

  int view() const { return view_; }
  int year() const { return year_; }
  int month() const { return month_; }
  int decade_start() const { return decade_start_; }
  // Cell i (0-based) of row `row` ("d1".."d6", "m1".., "y1"..) when it is a button.
  ZuButton* Cell(const char16_t* row, int i);

 private:
  void LoadContent(const std::u16string& layout);
  ZuButton* TitleButton();
  ZuWidget* ViewSwitch();
  void SetTitle(const std::u16string& text);
  void ShowPage(ZuWidget* view_switch, const char* page);
  void NotifyDateChosen(const std::u16string& date);
  void OnContentEvent(ZuObject* sender, ZuGuiArgs* args);
  StyleStateSet* LookUpStyle(const char* value, StyleStateSet* current);

  int decade_start_ = 0;
  int year_ = 0;
  int month_ = 0;
  base::WeakPtr<ZuWidget> title_;
  base::WeakPtr<ZuWidget> view_switch_;
  int view_ = kDays;
  StyleStateSet* month_day_style_ = nullptr;     // the style sheet's
  StyleStateSet* adjacent_day_style_ = nullptr;  // the style sheet's
  ZuTimeChartEvnetListener* listener_ = nullptr;
};
