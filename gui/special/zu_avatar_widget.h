// AvatarWidget ("AvatarWidget"): a push button whose icon is the user's picture, big or small, round
// or square, with an optional text beside it. "SetAvatarValue" loads the two pictures,
// "SetAvatarSize" picks the variant, the round clip and the sizes, "SetAvatarClear" drops them; with
// no picture the button shows its icon style's glyph.
#pragma once
#include <memory>
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/draw/agg_canvas.h"

class AvatarWidget : public ZuButton {
 public:
  explicit AvatarWidget(ZuWidget* parent);
  ~AvatarWidget() override;

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetText(std::u16string text) override;
  std::u16string GetWidgetClass() override { return u"AvatarWidget"; }
  void Render(HDC hdc) override;

  // The left offset of the text box from the bounds grows by this (a: the offset before it).
  int IconAdvance(int a);
  // The size a w x h picture is drawn at on a screen of that scale.
  static ZuSize DrawnSize(int w, int h, bool high_dpi, double factor);

  AggImage* big_avatar() const { return big_.get(); }
  AggImage* small_avatar() const { return small_.get(); }
  AggImage* shown_avatar() const { return picture(); }
  bool big() const { return big_shown_; }
  bool round() const { return round_; }
  bool arrow_tip() const { return arrow_tip_; }
  int arrow_height() const { return arrow_height_; }
  int arrow_width() const { return arrow_width_; }
  int arrow_offset() const { return arrow_offset_; }
  const ZuRect& position_padding() const { return position_padding_; }
  // Where the shown picture was drawn last (bounds coordinates); empty before.
  const ZuRect& last_avatar_rect() const { return last_avatar_rect_; }

 private:
  // The text box's left offset from the bounds, as painted (class text rect, padding, icon advance).
  int TextLeftOffset();
  void ShowVariant(bool big);
  void PaintStyled(HDC hdc, int state);
  void PaintWithFaceImage(HDC hdc, int state);

  std::unique_ptr<AggImage> big_;
  std::unique_ptr<AggImage> small_;
  int arrow_offset_ = 8;
  int arrow_height_ = 5;
  int arrow_width_ = 10;
  bool arrow_tip_ = false;
  bool big_shown_ = false;
  bool round_ = true;
  ZuRect position_padding_;
  ZuRect last_avatar_rect_;
};
