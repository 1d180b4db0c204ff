// ZuxisChart ("AxisChart"): a live chart over a fixed 15 x 10 grid with up to two series of
// percentages, newest on the right (the first filled with a line on top, the second dashed). On a
// timer it raises "ChartRequestData"; the application answers with "Set". ZuTimerRequestData
// ("TimerAotoRequest") is the same timer without a face, raising "AutoRequestData".
#pragma once
#include <deque>
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"

class ZuRepeatingAnimation;

class ZuxisChart : public ZuWidget {
 public:
  static constexpr int kColumns = 15;
  static constexpr int kRows = 10;
  static constexpr int kValuesPerColumn = 2;

  explicit ZuxisChart(ZuWidget* parent);
  ~ZuxisChart() override;

  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  std::u16string GetWidgetClass() override { return u"ZuxisChart"; }

  virtual void RequestData();
  void StartAutoUpdate();
  void StopAutoUpdate();

  const std::deque<int>& first_series() const { return first_; }
  const std::deque<int>& second_series() const { return second_; }
  bool auto_update() const { return auto_update_; }
  int time_interval() const { return time_interval_; }
  const std::u16string& top_text() const { return top_text_; }
  const std::u16string& bottom_text() const { return bottom_text_; }
  bool IsRequesting() const;

 protected:
  // Raises a bag {own value = id, ElementId, EventName} on the chart's own list.
  void RaiseEvent(const char* event_name);
  bool auto_update_ = false;

 private:
  static void Append(std::deque<int>* series, int value);
  // "Value" or "Value2" of a "Set": clears on an empty value, appends a number of 0 or more.
  void ApplyValue(std::deque<int>* series, const std::string& value);
  ZuRepeatingAnimation* RequestAnimation();

  uint32_t grid_color_ = 0xFFF4EAD9;
  uint32_t frame_color_ = 0xFFBB7D11;
  uint32_t text_color_ = 0xFF969696;
  std::unique_ptr<ZuRepeatingAnimation> request_anime_;
  std::deque<int> first_;
  std::deque<int> second_;
  std::u16string top_text_ = u"%100";
  std::u16string bottom_text_ = u"%0";
  ZuGuiEvent handlers_;
  int time_interval_ = 3000;
  double start_time_ = 0;
  double clock_now_ = 0;
  double last_request_ = 0;
};

class ZuTimerRequestData : public ZuxisChart {
 public:
  explicit ZuTimerRequestData(ZuWidget* parent);
  void RequestData() override;
  void Render(HDC) override {}
  std::u16string GetWidgetClass() override { return u"ZuTimerRequestData"; }
};
