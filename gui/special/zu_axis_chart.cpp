// The axis chart and the timed requester: series, timer on the animation clock, the grid face.
#include "gui/special/zu_axis_chart.h"

#include <cstring>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_animation.h"
#include "gui/special/zu_special_util.h"

// Draws two bounded series of numbers over a grid and keeps asking for new ones. A repeating
// animation serves only as a clock: SetPos starts it once the chart is shown with auto_update_ on,
// and each tick compares the time since last_request_ with time_interval_ before RequestData
// raises an event. The answer comes back through ExecCommand as "Set", which appends to the series
// and invalidates. A tick that finds the chart hidden stops the clock, so it takes another SetPos
// to start it again. The requester at the end reuses this clock and changes only the event raised.
ZuxisChart::ZuxisChart(ZuWidget* parent) : ZuWidget(parent) {}

ZuxisChart::~ZuxisChart() { StopAutoUpdate(); }

void ZuxisChart::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "auto_update") == 0) {
    if (std::strcmp(value, "true") == 0)
      auto_update_ = true;
    else if (std::strcmp(value, "false") == 0)
      auto_update_ = false;
  } else if (std::strcmp(name, "time_interval") == 0) {
    const int ms = StringToInt(value);
    // Zero is ignored here, while the "SetTimeInterval" command accepts it.
    if (ms > 0) time_interval_ = ms;
  } else if (std::strcmp(name, "up_text") == 0) {
    top_text_ = NarrowToWide(value, 0);
  } else if (std::strcmp(name, "low_text") == 0) {
    bottom_text_ = NarrowToWide(value, 0);
  }
}

// Other event names are dropped here and do not reach the base class.
void ZuxisChart::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (name == u"AllEvent" && handler) handlers_.AddHandler(handler);
}

void ZuxisChart::Append(std::deque<int>* series, int value) {
  if (series->empty()) {
    // Twice, so that the first value already draws a line.
    series->push_back(value);
  } else if (series->size() > static_cast<size_t>(kColumns * kValuesPerColumn)) {
    // Dropping at 31 values before the push keeps the length at 31. Those points span 30 steps, so
    // the last one (index 30) lands exactly on the right edge.
    series->pop_front();
  }
  series->push_back(value);
}

void ZuxisChart::ApplyValue(std::deque<int>* series, const std::string& value) {
  if (value.empty()) {
    series->clear();
    Invalidate();
    return;
  }
  const int n = StringToInt(value);
  // A negative number leaves the series as it is, without a repaint.
  if (n < 0) return;
  Append(series, n);
  Invalidate();
}

void ZuxisChart::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  if (name == u"Set") {
    if (!args) return;
    ApplyValue(&first_, args->GetChildString("Value"));
    ApplyValue(&second_, args->GetChildString("Value2"));
  } else if (name == u"SetTimeInterval") {
    if (!args) return;
    const std::string v = args->GetChildString("Value");
    if (v.empty()) return;
    const int ms = StringToInt(v);
    // With 0, each tick on which the clock has moved on raises a request.
    if (ms >= 0) time_interval_ = ms;
  } else {
    // Visibility, size and the other general commands still reach the chart.
    ZuWidget::ExecCommand(name, args);
  }
}

void ZuxisChart::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Layout may run often; StartAutoUpdate returns early while the clock runs, so a repeated SetPos
  // does not restart the interval.
  if (auto_update_ && zu_special::IsShownNow(this)) StartAutoUpdate();
}

ZuRepeatingAnimation* ZuxisChart::RequestAnimation() {
  if (!request_anime_) request_anime_ = std::make_unique<ZuRepeatingAnimation>(5000.0, this);
  return request_anime_.get();
}

bool ZuxisChart::IsRequesting() const { return request_anime_ && request_anime_->IsRunning(); }

void ZuxisChart::StartAutoUpdate() {
  ZuRepeatingAnimation* anime = RequestAnimation();
  if (anime->IsRunning()) return;
  anime->Stop();
  // The interval counts from here, and the RequestData below fetches the first values without
  // waiting for it.
  start_time_ = clock_now_ = last_request_ = AnimationClockNow();
  anime->Start();
  RequestData();
}

void ZuxisChart::StopAutoUpdate() {
  if (request_anime_ && request_anime_->IsRunning()) request_anime_->Stop();
}

void ZuxisChart::AnimationProgressed(ZuGuiAnimation* animation) {
  // Animations other than the request clock belong to the base class and must be passed on.
  if (!request_anime_ || animation != request_anime_.get()) {
    ZuWidget::AnimationProgressed(animation);
    return;
  }
  if (!auto_update_) return;
  if (!zu_special::IsShownNow(this)) {
    StopAutoUpdate();
    return;
  }
  clock_now_ = AnimationClockNow();
  if (clock_now_ - last_request_ > time_interval_) {
    // The next interval counts from this tick, not from when the request was due. With 3000 and a
    // tick at 3006, the next request comes after 6006.
    last_request_ = clock_now_;
    RequestData();
  }
}

void ZuxisChart::AnimationEnded(ZuGuiAnimation* animation) {
  if (request_anime_ && animation == request_anime_.get()) {
    if (parent && parent->GetParent()) parent->GetParent()->Invalidate();
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

void ZuxisChart::RaiseEvent(const char* event_name) {
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs bag{std::string(id)};
  bag.SetChildString("ElementId", id);
  bag.SetChildString("EventName", event_name);
  handlers_.Fire(this, &bag);
}

void ZuxisChart::RequestData() { RaiseEvent("ChartRequestData"); }

void ZuxisChart::Render(HDC hdc) {
  if (!hdc) return;
  const ZuRect b = GetBounds();
  const int W = b.Width(), H = b.Height();
  // One step is the distance between two values. For W = 300 and H = 201 a step is 10, a column 20
  // and a row 20, giving a grid of 300 by 200.
  const double step = static_cast<double>(W) / (kColumns * kValuesPerColumn);
  const double column_width = kValuesPerColumn * step;
  const double row_height = static_cast<double>(H - 1) / kRows;
  const int grid_width = static_cast<int>(column_width * kColumns);
  const int grid_height = static_cast<int>(row_height * kRows);
  const int left = b.left, top = b.top;

  const ZuRect frame = GetFrameRect();
  const int saved = SaveDC(hdc);
  // The right and bottom of a clip rectangle are exclusive; the extra 1 keeps the frame's last
  // lines visible.
  IntersectClipRect(hdc, frame.left, frame.top, frame.left + grid_width + 1, frame.top + grid_height + 1);

  WidgetPainter painter(this);
  for (int i = 1; i < kColumns; ++i) {
    const int x = left + static_cast<int>(i * column_width);
    painter.DrawLine(hdc, ZuPoint(x, top), ZuPoint(x, top + grid_height), 1, grid_color_, true);
  }
  for (int j = 1; j < kRows; ++j) {
    const int y = top + static_cast<int>(j * row_height);
    painter.DrawLine(hdc, ZuPoint(left, y), ZuPoint(left + grid_width, y), 1, grid_color_, true);
  }
  painter.DrawRect(hdc, ZuRect().SetXYWH(left, top, grid_width, grid_height), frame_color_, 1);
  painter.DrawText(hdc, bottom_text_, u"微软雅黑", ZuRect().SetXYWH(left, top + grid_height - 25, 200, 25),
                   text_color_, 0, 2, true, 9, false, false, false, 3);
  painter.DrawText(hdc, top_text_, u"微软雅黑", ZuRect().SetXYWH(left, top, 200, 25), text_color_, 0, 0, true, 9,
                   false, false, false, 3);

  // The oldest value sits at the left edge and y grows downwards. With H = 201, a value of 50 lies
  // 100 pixels above the one for 0.
  auto points_of = [&](const std::deque<int>& series) {
    std::vector<ZuPoint> pts;
    for (size_t k = 0; k < series.size(); ++k)
      pts.emplace_back(left + static_cast<int>(k * step),
                       top + grid_height - 1 - static_cast<int>(series[k] * static_cast<double>(H - 1) / 100));
    return pts;
  };
  if (first_.size() >= 2) {
    std::vector<ZuPoint> pts = points_of(first_);
    std::vector<ZuPoint> area;
    area.emplace_back(left, top + grid_height);
    area.insert(area.end(), pts.begin(), pts.end());
    // Together with the first corner this closes the area along the grid's bottom, while the line
    // drawn later uses only the points themselves.
    area.emplace_back(pts.back().x, top + grid_height);
    painter.FillPolygon(hdc, area, 0x1EF1860C);
    painter.DrawPolygon(hdc, pts, 0xFFBB7D11);
  }
  if (second_.size() >= 2) painter.DrawDashedPolygon(hdc, points_of(second_), 0xFFBB7D11);
  RestoreDC(hdc, saved);
}

// On from the start, so the first SetPos while shown begins requesting without an "auto_update"
// attribute.
ZuTimerRequestData::ZuTimerRequestData(ZuWidget* parent) : ZuxisChart(parent) { auto_update_ = true; }

void ZuTimerRequestData::RequestData() { RaiseEvent("AutoRequestData"); }

namespace {
ZuWidget* NewAxisChart(ZuWidget* parent) { return new ZuxisChart(parent); }
ZuWidget* NewTimerRequest(ZuWidget* parent) { return new ZuTimerRequestData(parent); }
// The constant exists so that the tag is registered during static initialisation; layouts must use
// the tag exactly as spelt.
[[maybe_unused]] const bool kAxisRegistered = RegisterWidgetTag("AxisChart", &NewAxisChart);
[[maybe_unused]] const bool kTimerRegistered = RegisterWidgetTag("TimerAotoRequest", &NewTimerRequest);
}  // namespace
