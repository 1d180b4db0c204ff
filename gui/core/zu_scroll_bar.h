// The scroll bar of every scrolling container: a translucent thumb over the bar's bounds that the user
// drags or clicks beside, reporting each position change to its owner; and the eased animation that
// smooths scrolling by a distance (wheel, line steps, track clicks).
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"
#include "gui/draw/dx_easing_curve.h"
#include "gui/draw/zu_animation.h"
#include "gui/draw/zu_style_sheet.h"

struct SkinImage;

// What an eased scroll may ask of the bar it moves.
class ZuScrollAnimeDelegate {
 public:
  virtual int GetCurrentPos() = 0;
  virtual int GetMaxPos() = 0;
  virtual ~ZuScrollAnimeDelegate() = default;
};

// The owner of a bar.
class ZuScrollBarListener {
 public:
  virtual void OnScrollPosChanged(int position, ZuWidget* bar) = 0;
  // A bar at its end stays there when its range grows by at most GetScrollExtent.
  virtual bool IsScrollActive(ZuWidget* /*bar*/) { return false; }
  virtual int GetScrollExtent(ZuWidget* /*bar*/) { return 0; }
  virtual ~ZuScrollBarListener() = default;
};

// The bar as its owner drives it.
class ZuAbstructScrollbar {
 public:
  virtual void SetRange(int range) = 0;
  virtual void SetScrollPos(int position) = 0;
  virtual void LineDown() = 0;
  virtual void LineUp() = 0;
  virtual ~ZuAbstructScrollbar() = default;
};

// An out-cubic run of a bar's position over `duration` ms on the shared animation container.
class ZuScrollAnime : public ZuGuiAnimation {
 public:
  ZuScrollAnime(double duration, ZuGuiAnimationDelegate* delegate, ZuScrollAnimeDelegate* scroll_delegate);
  ~ZuScrollAnime() override;

  // Direction 0 scrolls towards 0, 1 away from it. A request during a run adds its distance to the
  // run's and starts again from `from`, so quick requests accelerate.
  void Scroll(int direction, int distance, int from);
  double GetValue() override { return static_cast<double>(current_); }
  void Step(double now) override;

  int start() const { return start_; }
  int distance() const { return distance_; }
  double progress() const { return progress_; }
  // True only while the delegate hears the end report that carries the run's final value.
  bool IsFinalReport() const { return final_report_; }
  ZuScrollAnimeDelegate* scroll_delegate() const { return scroll_delegate_; }

 private:
  ZuScrollAnimeDelegate* scroll_delegate_;
  int current_ = 0;
  int start_ = 0;
  int distance_ = 0;
  double progress_ = 0;
  bool final_report_ = false;
  DxEasingCurve curve_{DxEasing::OutCubic};
};

// The width a scroll bar takes when its owner sets none.
constexpr int kZuScrollBarWidth = 13;

class ZuScrollBar : public ZuWidget, public ZuAbstructScrollbar, public ZuScrollAnimeDelegate {
 public:
  ZuScrollBar(ZuWidget* parent, const ZuRect& bounds, ZuScrollBarListener* listener, bool horizontal);
  ~ZuScrollBar() override;

  // ZuAbstructScrollbar.
  void SetRange(int range) override;
  void SetScrollPos(int position) override;
  void LineDown() override { ScrollDownBy(20); }
  void LineUp() override { ScrollUpBy(20); }

  virtual int GetScrollPos() { return position_; }
  // Eased runs of the bar's animation.
  virtual void ScrollDownBy(int distance);
  virtual void ScrollUpBy(int distance);

  int GetRange() const { return range_; }
  bool IsHorizontal() const { return horizontal_; }
  bool IsDragging() const { return dragging_ == 1; }
  bool IsHovering() const { return hover_ == 1; }
  ZuRect GetThumbRect() const { return thumb_; }
  ZuScrollBarListener* GetListener() const { return listener_; }
  void SetListener(ZuScrollBarListener* listener) { listener_ = listener; }
  // Created on first use: 300 ms, told to this bar.
  ZuScrollAnime* GetScrollAnime();
  // The animation when one was made, without making it.
  ZuScrollAnime* FindScrollAnime() const { return anime_.get(); }
  bool IsAnimating() const { return anime_ && anime_->IsRunning(); }

  void SetThumbImage(const std::u16string& path);
  void SetChannelImage(const std::u16string& path);
  SkinImage* GetThumbImage() const { return thumb_image_; }
  SkinImage* GetChannelImage() const { return channel_image_; }
  void SetWhiteThumb();
  StyleStateSet& GetThumbLooks() { return looks_; }

  // ZuScrollAnimeDelegate.
  int GetCurrentPos() override { return position_; }
  int GetMaxPos() override { return range_; }

  // Widget.
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  bool IsWindowDragArea() override { return false; }
  std::u16string GetWidgetClass() override { return u"ZuScrollBar"; }

  // Animation reports: the bar's own scroll runs move the position; others go to the widget.
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

 private:
  void UpdateThumb();
  void DragThumbBy(int delta);
  void OnScrollAnimeTick(ZuGuiAnimation* animation);
  // The thumb as painted during a drag: following the pointer, kept inside the bar.
  ZuRect ComputeDragRect();

  int range_ = 100;
  int position_ = 0;
  int min_thumb_v_ = 30;
  int min_thumb_h_ = 30;
  bool horizontal_;
  int hover_ = 0;
  int dragging_ = 0;
  ZuRect thumb_;
  ZuScrollBarListener* listener_;
  ZuPoint drag_start_point_;
  ZuRect drag_start_thumb_;
  StyleStateSet looks_;
  std::unique_ptr<ZuScrollAnime> anime_;
  int update_interval_ = 50;
  double last_tick_ = 0;
  double last_applied_tick_ = 0;
  SkinImage* thumb_image_ = nullptr;    // the skin cache owns it
  SkinImage* channel_image_ = nullptr;  // the skin cache owns it
};
