// ZuProgressBar ("Progress"): a value between 0 and a range as a horizontal bar that fills from the
// left, painted from a two-row skin image (track and fill, each in three slices) or from the
// background and foreground records of its style class.
#pragma once
#include "gui/core/zu_widget.h"

class ZuProgressBar : public ZuWidget {
 public:
  ZuProgressBar(ZuWidget* parent, const ZuRect& rect = ZuRect(), int range = 100);

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;

  // Clamped to 0..range; repaints on a change.
  void SetValue(int value);
  int value() const { return value_; }
  int range() const { return range_; }
  SkinImage* image() const { return image_; }
  // The fill width on a bar of the given width.
  int FillWidth(int width) const;

 private:
  int Clamp(int v) const;

  SkinImage* image_ = nullptr;
  int range_;
  int cap_ = 5;
  int value_ = 0;
};
