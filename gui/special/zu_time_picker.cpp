// The time picker: the calendar in its drop-down, the chosen date, and the period texts.
#include "gui/special/zu_time_picker.h"

#include <cstring>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_date_util.h"

ZuTimePicker::ZuTimePicker(ZuWidget* parent) : ZuButton(parent) {}

ZuTimePicker::~ZuTimePicker() {
  if (ZuTimeChart* chart = calendar()) chart->SetWidgetListener(nullptr);
}

void ZuTimePicker::SetAttribute(const char* name, const char* value) {
  ZuButton::SetAttribute(name, value);
  if (!name || std::strcmp(name, "click_context_layer") != 0) return;
  ZuWidget* layer = GetClickContextLayer();
  if (!layer) return;
  auto* chart = dynamic_cast<ZuTimeChart*>(layer->FindElement(u"TIMECHART"));
  if (!chart) return;
  calendar_ = chart->GetWeakPtr();
  chart->SetWidgetListener(this);
  SetText(NarrowToWide(FormatTodayDate(), 0));
}

void ZuTimePicker::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  // The widget base's commands, not the button's.
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Get") {
    args->SetChildString("Value", WideToNarrow(GetText(), 0));
  } else if (name == u"Set") {
    const std::string v = args->GetChildString("Value");
    if (!v.empty()) SetText(NarrowToWide(v, 0));
  } else if (name == u"SetEmpty") {
    // No date (a form's record has none); "Get" then answers an empty value.
    SetText(std::u16string());
  }
  if (name == u"GetPeriod") {
    const SYSTEMTIME now = GetLocalDateTime();
    SYSTEMTIME prev{};
    if (!PreviousPeriodStart(args->GetChildString("type"), now, &prev)) return;
    args->SetChildString("now", FormatTimestamp(now));
    args->SetChildString("prev", FormatTimestamp(prev));
  }
}

void ZuTimePicker::OnLoseFocus() {
  if (ZuTimeChart* chart = calendar()) chart->ResetToToday();
  // The next click opens the drop-down again; the button listener is not told.
  popup_armed_ = true;
  mouse_state_ = kNormal;
  Invalidate();
}

void ZuTimePicker::OnDateChosen(std::u16string date) {
  SetText(date);
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (ZuWidget* root = GetRoot()) {
    ZuGuiArgs none;
    root->ExecCommand(u"HideContextLayer", &none);
  }
  if (self) FireClickEvent("TimeSelect");
}

namespace {
ZuWidget* NewTimePicker(ZuWidget* parent) { return new ZuTimePicker(parent); }
[[maybe_unused]] const bool kTimePickerRegistered = RegisterWidgetTag("TimePicker", &NewTimePicker);
}  // namespace
