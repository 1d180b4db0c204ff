// ZuSliderWidget ("ZuSliderWidget"): a horizontal slider drawn with vector shapes (a pill track, a
// darker filled part and a round ball with a soft shadow). Its position runs from 0 to a range and
// its value is a minimum plus the position; clicks on the track and ball drags change it, every
// change is told to one observer and written into an optional linked label.
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"

class PixelBuffer;
class ZuLableWidget;
class ZuSliderWidget;

class ZuSliderWidgetObserver {
 public:
  // The new position (not the value).
  virtual void OnSliderMoved(ZuSliderWidget* slider, int position) = 0;
  virtual ~ZuSliderWidgetObserver() = default;
};

class ZuSliderWidget : public ZuWidget {
 public:
  ZuSliderWidget(ZuWidget* parent, ZuSliderWidgetObserver* observer = nullptr, const ZuRect& rect = ZuRect(),
                 int range = 255);
  ~ZuSliderWidget() override;

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  // The slider sets no cursor of its own.
  int OnSetCursor(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  // The slider takes its presses: a press on it in a window's caption strip never moves the window.
  bool IsWindowDragArea() override { return false; }
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;

  void SetPosition(int position);
  void SetPositionNoNotify(int position);
  int GetValue() const { return minimum_ + position_; }
  int GetPosition() const { return position_; }
  void SetObserver(ZuSliderWidgetObserver* observer) { observer_ = observer; }

  int range() const { return range_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int ball_size() const { return ball_size_; }
  int line_height() const { return line_height_; }
  int ball_state() const { return ball_state_; }
  bool dragging() const { return dragging_ != 0; }
  const ZuRect& ball_rect() const { return ball_; }
  ZuLableWidget* linked_label() const;
  PixelBuffer* shadow_cache() const { return shadow_.get(); }

 private:
  void ApplyPosition(int position, bool notify);
  // The ball's left edge for the current position.
  int BallLeft();
  ZuRect BallFrame() { return ClientRectToFrame(ball_); }
  void InvalidateBall();
  void ResolveLink();

  ZuRect ball_;
  ZuPoint press_;
  ZuRect ball_at_press_;
  int ball_size_ = 18;
  int dragging_ = 0;
  int ball_state_ = 0;
  bool link_pending_ = false;
  std::u16string link_id_;
  int range_;
  int position_ = 0;
  int minimum_ = 0;
  int maximum_ = 0;
  int initial_position_ = 0;
  int line_height_ = 6;
  base::WeakPtr<ZuWidget> label_;
  ZuSliderWidgetObserver* observer_;
  std::unique_ptr<PixelBuffer> shadow_;
};
