// The calendar: its content layout, the day, month and year views, the view switch and the chosen
// date.
#include "gui/special/zu_time_chart.h"

#include <cstring>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/special/zu_date_util.h"

namespace {

// Shows a calendar whose day, month and year pages come from a loaded layout and are found by
// element id. Title, arrow and today events of that content arrive in FireEvent, clicks on cells
// in OnClicked; both move year_, month_ and view_ and refill the cells. view_ has to match the
// page last sent to the view switch, because it decides what the title and the arrows do. A chosen
// day leaves as text through the listener.
std::u16string Decimal(int n) { return NarrowToWide(std::to_string(n), 0); }

std::u16string DateText(int year, int month, int day) { return NarrowToWide(FormatDate(year, month, day), 0); }

}  // namespace

ZuTimeChart::ZuTimeChart(ZuWidget* parent) : ZuVerticalLayout(parent) {}

StyleStateSet* ZuTimeChart::LookUpStyle(const char* value, StyleStateSet* current) {
  const std::u16string name = NarrowToWide(value, 0);
  SetClassName(name);
  // The first style found stays: a later value changes the class name but not the style.
  if (name.empty() || current) return current;
  StyleSheet* sheet = GetStyleSheet();
  return sheet ? sheet->FindClass(name) : nullptr;
}

void ZuTimeChart::SetAttribute(const char* name, const char* value) {
  ZuVerticalLayout::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "date_time_layout") == 0) {
    // Loading fills the day cells at once, so btnclass1 and btnclass2 must be set earlier to show
    // in that first fill.
    LoadContent(NarrowToWide(value, 0));
  } else if (std::strcmp(name, "btnclass1") == 0) {
    month_day_style_ = LookUpStyle(value, month_day_style_);
  } else if (std::strcmp(name, "btnclass2") == 0) {
    adjacent_day_style_ = LookUpStyle(value, adjacent_day_style_);
  }
}

void ZuTimeChart::LoadContent(const std::u16string& layout) {
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory) return;
  ZuWidget* content = factory->LoadLayoutDocument(layout, GetHwnd());
  if (!content) return;
  auto* handler = MakeZuEventHandler<ZuTimeChart>(this, &ZuTimeChart::OnContentEvent);
  content->BindEvent(u"AllEvent", handler);
  // Gives up the reference held since the handler was made, which must wait until the binding is
  // done.
  handler->Release();
  AddChild(content);
  content->SetParent(this);
  // Needs the content in place as a child, since the cells and the title are looked up by id.
  ResetToToday();
}

void ZuTimeChart::OnContentEvent(ZuObject* sender, ZuGuiArgs* args) { FireEvent(sender, args); }

void ZuTimeChart::SetPos(const ZuRect& rect) {
  ZuVerticalLayout::SetPos(rect);
  // Overrides the place the vertical layout gave the content, so that it covers the whole widget.
  if (GetChildCount() > 0) GetChild(0)->SetPos(ZuRect(0, 0, GetWidth(), GetHeight()));
}

ZuButton* ZuTimeChart::TitleButton() {
  if (auto* b = dynamic_cast<ZuButton*>(title_.get())) return b;
  // Looked up again at each use until it is a button.
  auto* b = dynamic_cast<ZuButton*>(FindElement(u"TITLE"));
  if (b) title_ = b->GetWeakPtr();
  return b;
}

ZuWidget* ZuTimeChart::ViewSwitch() { return FindElement(u"SELTAB"); }

void ZuTimeChart::SetTitle(const std::u16string& text) {
  if (ZuButton* title = TitleButton()) title->SetText(text);
}

// Page "1" holds the days, "2" the months and "3" the years. Callers set view_ themselves right
// after.
void ZuTimeChart::ShowPage(ZuWidget* view_switch, const char* page) {
  ZuGuiArgs args;
  args.SetChildString("Value", page);
  view_switch->ExecCommand(u"Set", &args);
}

// Null when the row is missing, too short or holds something other than a button there, so an
// incomplete layout merely leaves cells unfilled.
ZuButton* ZuTimeChart::Cell(const char16_t* row, int i) {
  ZuWidget* r = FindElement(row);
  if (!r || i < 0 || i >= r->GetChildCount()) return nullptr;
  return dynamic_cast<ZuButton*>(r->GetChild(i));
}

void ZuTimeChart::ResetToToday() {
  int day = 0;
  GetLocalDate(&year_, &month_, &day);
  FillDayView(year_, month_);
  SetTitle(MonthName(month_) + u" " + Decimal(year_));
  // Without a switch the page cannot change, so view_ keeps its value too.
  if (ZuWidget* tab = ViewSwitch()) {
    ShowPage(tab, "1");
    view_ = kDays;
  }
}

void ZuTimeChart::FillDayView(int year, int month) {
  if (month < 1 || month > 12) return;
  const int prev_year = month == 1 ? year - 1 : year, prev_month = month == 1 ? 12 : month - 1;
  const int next_year = month == 12 ? year + 1 : year, next_month = month == 12 ? 1 : month + 1;
  const int prev_length = MonthLength(prev_year, prev_month);
  const int length = MonthLength(year, month);
  // Counts the cells before day 1. A month starting on Wednesday has 2; if the previous month has
  // 31 days, they show 30 and 31.
  int leading = DayOfWeek(year, month, 1) - 1;
  if (leading == 0) leading = 7;  // a month that starts on Monday shows a whole week before it
  const char16_t* const rows[6] = {u"d1", u"d2", u"d3", u"d4", u"d5", u"d6"};
  // Six weeks of seven. At most 7 leading cells and 31 days fill 38, so the grid always ends with
  // days of the next month.
  for (int pos = 0; pos < 42; ++pos) {
    int y, m, d;
    StyleStateSet* style;
    if (pos < leading) {
      y = prev_year, m = prev_month, d = prev_length - (leading - 1 - pos);
      style = adjacent_day_style_;
    } else if (pos < leading + length) {
      y = year, m = month, d = pos - leading + 1;
      style = month_day_style_;
    } else {
      y = next_year, m = next_month, d = pos - leading - length + 1;
      style = adjacent_day_style_;
    }
    // Position 9, for example, is the cell at index 2 of row d2.
    ZuButton* cell = Cell(rows[pos / 7], pos % 7);
    if (!cell) continue;
    if (style) cell->SetClassStyle(style);
    cell->SetListener(this);
    cell->SetText(Decimal(d));
    // The face shows only the day, so the full date travels along as user text. A cell of a
    // neighbouring month thereby reports its own month and year.
    cell->SetUserText(DateText(y, m, d));
  }
}

void ZuTimeChart::FillYearView(bool reset, bool forward) {
  if (reset) {
    int y = 0, m = 0, d = 0;
    GetLocalDate(&y, &m, &d);
    // Integer division drops the last digit: 2024 gives 2020.
    decade_start_ = y / 10 * 10;
  } else {
    // Steps by ten although twelve years are shown, so neighbouring pages share two: 2020-2031 is
    // followed by 2030-2041.
    decade_start_ += forward ? 10 : -10;
  }
  const char16_t* const rows[3] = {u"y1", u"y2", u"y3"};
  for (int i = 0; i < 12; ++i) {
    if (ZuButton* cell = Cell(rows[i / 4], i % 4)) {
      cell->SetListener(this);
      cell->SetText(Decimal(decade_start_ + i));
    }
  }
  SetTitle(Decimal(decade_start_) + u"-" + Decimal(decade_start_ + 11));
}

void ZuTimeChart::StepYear(bool forward) {
  year_ += forward ? 1 : -1;
  // The month cells carry no year, so the title is all that changes.
  SetTitle(Decimal(year_));
}

void ZuTimeChart::StepMonth(bool forward) {
  if (forward) {
    if (++month_ > 12) month_ = 1, ++year_;
  } else {
    if (--month_ < 1) month_ = 12, --year_;
  }
  SetTitle(MonthName(month_) + u" " + Decimal(year_));
  FillDayView(year_, month_);
}

void ZuTimeChart::BindMonthButtons() {
  const char16_t* const rows[3] = {u"m1", u"m2", u"m3"};
  // The cells keep the texts of the layout, which OnClicked turns back into a month number.
  for (int i = 0; i < 12; ++i)
    if (ZuButton* cell = Cell(rows[i / 4], i % 4)) cell->SetListener(this);
}

int ZuTimeChart::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return 0;
  const std::u16string id = NarrowToWide(args->GetChildString("ElementId"), 0);
  if (id == u"TITLE") {
    // The title climbs from days to months to years; on the year page it returns to the decade of
    // today.
    if (view_ == kDays) {
      if (ZuWidget* tab = ViewSwitch()) {
        view_switch_ = tab->GetWeakPtr();
        SetTitle(Decimal(year_));
        BindMonthButtons();
        ShowPage(tab, "2");
        view_ = kMonths;
      }
    } else if (view_ == kMonths) {
      if (ZuWidget* tab = ViewSwitch()) {
        view_switch_ = tab->GetWeakPtr();
        // Starts from today's decade, whatever year_ holds.
        FillYearView(true, false);
        ShowPage(tab, "3");
        view_ = kYears;
      }
    } else if (view_ == kYears) {
      FillYearView(true, false);
    }
  } else if (id == u"PREV" || id == u"NEXT") {
    const bool forward = id == u"NEXT";
    if (view_ == kYears)
      FillYearView(false, forward);
    else if (view_ == kMonths)
      StepYear(forward);
    else if (view_ == kDays)
      StepMonth(forward);
  } else if (id == u"today") {
    // Reports today's date without moving the calendar to it.
    NotifyDateChosen(NarrowToWide(FormatTodayDate(), 0));
  }
  return 0;
}

void ZuTimeChart::OnClicked(ZuButton* button, int) {
  if (!button || !button->GetParent() || !button->GetParent()->GetParent()) return;
  // A cell sits in a row and the row in its page, so the grandparent's id tells which view was
  // clicked.
  const std::u16string view = button->GetParent()->GetParent()->GetElementId();
  if (view == u"DAY") {
    NotifyDateChosen(button->GetUserText());
    return;
  }
  // Held weakly, so a switch that is gone is looked up again.
  ZuWidget* tab = view_switch_.get();
  if (!tab) {
    tab = ViewSwitch();
    if (tab) view_switch_ = tab->GetWeakPtr();
  }
  if (!tab) return;
  if (view == u"MONTH") {
    const int month = MonthFromName(button->GetText());
    // A cell that names no month has no day view to show.
    if (month == 0) return;
    // A click on a cell goes the other way from the title: a month opens its days, a year opens
    // the months.
    month_ = month;
    SetTitle(button->GetText() + u" " + Decimal(year_));
    FillDayView(year_, month_);
    ShowPage(tab, "1");
    view_ = kDays;
  } else if (view == u"YEAR") {
    if (TitleButton()) {
      year_ = WStringToInt(button->GetText());
      SetTitle(button->GetText());
    }
    // The month cells already have their listener, as the year page is reached only by way of the
    // month page.
    ShowPage(tab, "2");
    view_ = kMonths;
  }
}

void ZuTimeChart::NotifyDateChosen(const std::u16string& date) {
  if (listener_) listener_->OnDateChosen(date);
}

namespace {
ZuWidget* NewTimeChart(ZuWidget* parent) { return new ZuTimeChart(parent); }
// The constant exists for the side effect of its initialization, which makes the tag known to the
// factory.
[[maybe_unused]] const bool kTimeChartRegistered = RegisterWidgetTag("TimeChart", &NewTimeChart);
}  // namespace
