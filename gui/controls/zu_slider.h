// ZuSlider ("Slider"): a vertical slider painted from two skin images whose resting places are evenly
// spaced scale marks. On release the thumb glides in 300 ms to the nearest mark and the slider raises
// its scale event. Scale numbers seen from outside count from the bottom (1 is the lowest mark).
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"

class Zu_AbstractAnime;

class ZuSlider : public ZuWidget {
 public:
  ZuSlider(ZuWidget* parent, const ZuRect& rect = ZuRect(), int range = 100);
  ~ZuSlider() override;

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  bool IsWindowDragArea() override { return false; }
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

  void SetPosition(int position);
  // Internal scale: 1 at the top (position 0) to the scale count at the bottom.
  void SetScale(int scale);
  void FireScaleChanged();

  int position() const { return position_; }
  int range() const { return range_; }
  int scale_count() const { return scale_count_; }
  int current_scale() const { return current_scale_; }
  // The number commands and events speak: counted from the bottom.
  int ExternalScale() const { return scale_count_ - current_scale_ + 1; }
  int thumb_state() const { return thumb_state_; }
  const ZuRect& thumb_rect() const { return thumb_; }
  bool dragging() const { return dragging_ != 0; }
  Zu_AbstractAnime* snap_animation() const { return snap_.get(); }

 private:
  void PlaceThumb();
  ZuRect ThumbFrame() { return ClientRectToFrame(thumb_); }
  void InvalidateThumb();
  // Glides to the mark nearest to r (0 top, 1 bottom of the travel).
  void Snap(double r);
  void StartGlide(double from, double to);

  ZuRect thumb_;
  ZuPoint press_;
  ZuRect thumb_at_press_;
  SkinImage* track_image_ = nullptr;
  SkinImage* thumb_image_ = nullptr;
  std::unique_ptr<Zu_AbstractAnime> snap_;
  bool restarting_ = false;
  int dragging_ = 0;
  int thumb_state_ = 0;
  ZuGuiEvent scale_event_;
  int cap_ = 5;
  int scale_count_ = 4;
  int current_scale_ = 1;
  int range_;
  int position_ = 0;
};
