// ZuLineChart ("LineChart"): a row of day columns (ZuChartPoint), each with two times of day on a
// vertical 24-hour scale; the chart joins the "UpTime" points and the "DownTime" points across the
// days by two lines and can let the points rise from the bottom ("AnimeShow").
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"

class ZuChartPoint;
class ZuThrobAnimeTypeFunc;
struct SkinImage;

// A time of day of one point, kept as the texts it was given.
struct ChartTime {
  bool valid = false;
  std::u16string hour_text;
  std::u16string minute_text;
  int hour = 0;
  int minute = 0;
  void Set(const std::u16string& hour_text, const std::u16string& minute_text);
  int ToMinutes() const { return hour * 60 + minute; }
  std::u16string ToString() const { return hour_text + u":" + minute_text; }
  void SetValid(bool value) { valid = value; }
};

// The chart as its columns see it.
class ZuCharPointController {
 public:
  virtual SkinImage* GetPointImage() = 0;
  virtual int GetTopMargin() = 0;
  virtual bool IsCurrent(ZuChartPoint* column) = 0;
  virtual void SetCurrent(ZuChartPoint* column) = 0;
  virtual double GetAnimationScale() = 0;
  virtual bool IsAnimating() = 0;
  virtual ~ZuCharPointController() = default;
};

class ZuChartPoint : public ZuWidget {
 public:
  ZuChartPoint(ZuWidget* parent, ZuCharPointController* controller);
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuChartPoint"; }

  // From "h:m" text; a text without ':' makes the time not valid and keeps its numbers.
  void SetUpTime(const std::u16string& text);
  void SetDownTime(const std::u16string& text);
  void Clear();
  void SetData(const std::u16string& date) {
    has_data_ = true;
    date_ = date;
  }
  // Pixels above the column's bottom edge at which a time sits.
  int TimeHeight(const ChartTime& t);
  // The line vertex of a time, chart coordinates; (0, 0) without a controller or a point image.
  ZuPoint Vertex(const ChartTime& t);
  const ChartTime& up_time() const { return up_; }
  const ChartTime& down_time() const { return down_; }
  const std::u16string& date() const { return date_; }
  bool has_data() const { return has_data_; }

 private:
  static void SetTime(ChartTime* t, const std::u16string& text);
  void PaintMarker(HDC hdc, const ChartTime& t, uint32_t color);

  bool follows_animation_ = true;
  bool has_data_ = false;
  ZuCharPointController* controller_;
  ChartTime up_;
  ChartTime down_;
  std::u16string date_;
  int minutes_per_day_ = 1440;
};

class ZuLineChart : public ZuWidget, public ZuCharPointController {
 public:
  explicit ZuLineChart(ZuWidget* parent);
  ~ZuLineChart() override;

  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  std::u16string GetWidgetClass() override { return u"ZuLineChart"; }

  // ZuCharPointController.
  SkinImage* GetPointImage() override { return point_image_; }
  int GetTopMargin() override { return top_margin_; }
  bool IsCurrent(ZuChartPoint* column) override { return column && column == current_; }
  void SetCurrent(ZuChartPoint* column) override;
  double GetAnimationScale() override;
  bool IsAnimating() override;

  ZuThrobAnimeTypeFunc* GetShowAnimation();
  ZuChartPoint* column(int i) const;
  const ZuRect& highlight_rect() const { return highlight_; }

 private:
  int point_count_ = 5;
  int top_margin_ = 35;
  ZuChartPoint* current_ = nullptr;
  SkinImage* point_image_ = nullptr;  // the skin cache owns it
  std::unique_ptr<ZuThrobAnimeTypeFunc> show_anime_;
  ZuRect highlight_;
};
