// The button's face: a state image cut into frames by the mouse state, or the records of its style
// class and icon class; the caption and the dashed Tab-focus frame on both.
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

// Draws the button from its current state, by one of two routes. A state image, when set, is cut
// into equal frames side by side, and the state picks the frame. Otherwise the style records for
// the state give the face, the caption and the icon glyph. Both routes paint from back to front,
// so the order of the steps decides what covers what, and both read the painted state, which a
// drawer controller may replace. Nothing here changes the button.
void ZuButton::Render(HDC hdc) {
  const int s = PaintedState();
  if (state_image_)
    PaintImageFace(hdc, s);
  else
    PaintStyledFace(hdc, s);
}

void ZuButton::PaintImageFace(HDC hdc, int s) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int iw = state_image_->width, ih = state_image_->height;
  // A drawer controller can supply a state without a frame. An enabled button then paints no face,
  // icon or caption, only the focus frame if it holds the focus.
  const bool valid_state = s >= 0 && s <= 2;
  const ZuRect tp = text_padding;
  if (IsEnabled()) {
    if (valid_state) {
      const int count = frame_count_given_ ? frame_count_ : 3;
      if (count > 0) {
        const int fw = iw / count;
        // The state is the frame number: a 90 wide image with 3 frames has frames of 30, and
        // pressed (2) starts at 60.
        const ZuRect src = ZuRect().SetXYWH(fw * s, 0, fw, ih);
        if (nine_texture)
          painter.DrawNinePatchMargins(hdc, state_image_->bitmap, b, src, draw_bk_corner, 255);
        else
          painter.DrawBitmap(hdc, state_image_, b, src, 255);
      }
      if (icon_image_) {
        const int count_for_icon = frame_count_given_ ? frame_count_ : 3;
        const int icw = icon_image_->width / (count_for_icon > 0 ? count_for_icon : 1);
        const int ich = icon_image_->height;
        const ZuRect dest = ZuRect().SetXYWH(b.left + (b.Width() - icw) / 2, b.top + (b.Height() - ich) / 2,
                                             icon_image_->width, icon_image_->height);
        painter.DrawBitmap(hdc, icon_image_, dest, ZuRect(0, 0, icon_image_->width, icon_image_->height), 255);
      }
      if (!text_.empty()) {
        // The padding shifts the text box by its left and top and changes its size by its Width()
        // and Height(). A left of 10 and a Width() of -20 on a 100 wide button leave 10 to 90.
        // Pressing moves the caption down one pixel.
        const ZuRect r = ZuRect().SetXYWH(b.left + tp.left, b.top + tp.top + (s == kPressed ? 1 : 0),
                                          b.Width() + tp.Width(), b.Height() + tp.Height());
        const uint32_t color = s == kNormal ? ntext_color : s == kHover ? htext_color : ptext_color;
        painter.DrawText(hdc, text_, kControlFace, r, color, alignment_, 1, false, font_size_, false, false, false, 3);
      }
    }
    if (HasTabFocus()) {
      const ZuRect f(b.left + 5, b.top + 5, b.right - 5, b.bottom - 7);
      painter.DrawDashedRect(hdc, f, 0xFF8A8D90, 1);
    }
    // The rest is for disabled buttons, which show no focus frame here.
    return;
  }
  // Disabled: an image without a given count shows its first frame faded; a given count shows the
  // fourth (disabled) frame at full strength.
  if (!frame_count_given_) {
    const int fw = iw / 3;
    if (nine_texture) {
      if (valid_state)
        painter.DrawNinePatchMargins(hdc, state_image_->bitmap, b, ZuRect().SetXYWH(fw * s, 0, fw, ih),
                                     draw_bk_corner, 150);
    } else {
      painter.DrawBitmap(hdc, state_image_, b, ZuRect().SetXYWH(0, 0, fw, ih), 150);
    }
  } else if (frame_count_ > 0) {
    const int fw = iw / frame_count_;
    if (nine_texture) {
      if (valid_state)
        painter.DrawNinePatchMargins(hdc, state_image_->bitmap, b, ZuRect().SetXYWH(fw * s, 0, fw, ih),
                                     draw_bk_corner, 255);
    } else {
      // With a given count of 4 and an image 120 wide, a frame is 30 wide and the disabled one
      // covers 90 to 120.
      painter.DrawBitmap(hdc, state_image_, b, ZuRect().SetXYWH(fw * 3, 0, fw, ih), 255);
    }
  }
  if (!text_.empty()) {
    const ZuRect r = ZuRect().SetXYWH(b.left + tp.left, b.top + tp.top, b.Width() + tp.Width(), b.Height() + tp.Height());
    painter.DrawText(hdc, text_, kControlFace, r, dtext_color, alignment_, 1, false, font_size_, false, false, false, 3);
  }
}

void ZuButton::PaintStyledFace(HDC hdc, int s) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const ZuRect tp = text_padding;
  const bool enabled = IsEnabled();
  const bool valid_state = s >= 0 && s <= 2;
  const int pressed_shift = s == kPressed ? 1 : 0;
  StyleStateSet* cls = class_style;
  StyleStateSet* ico = icon_class_style;
  const FaceRecords records = RecordsForState(s);
  const StyleRecord* R = records.face;
  const StyleRecord* N = records.icon_normal;

  // Caption (and the face under it).
  if (R && (valid_state || !enabled)) {
    PaintStyleFace(hdc, *R, b);
    if (!text_.empty()) {
      ZuRect base = ZuRect().SetXYWH(b.left + R->text_padding.left, b.top + R->text_padding.top + pressed_shift,
                                     b.Width() + R->text_padding.Width(), b.Height() + R->text_padding.Height());
      int x = 0;
      // Makes room for the icon at the left of the caption. N is not null here, since
      // RecordsForState fills it whenever there is an icon class.
      if (ico && fit_icon_box_) x = font_awesome_padding_given ? font_awesome_padding.Width() : N->radius;
      ZuRect r = ZuRect().SetXYWH(base.left + tp.left + x, base.top + tp.top, base.Width() + tp.Width(),
                                  base.Height() + tp.Height());
      // PaintStyleFace shrinks a shadowed face by the same offsets, so the caption moves along and
      // stays in place on the visible face.
      if (R->shadow) {
        const ZuRect& o = R->shadow_offset;
        r = ZuRect(r.left + o.left, r.top + o.top, r.right - o.Width(), r.bottom - o.Height());
      }
      if (enabled) {
        // Pressed has its own switch, on by default; normal and hover share the other, off by
        // default. The glow goes first so that the sharp text lies over it.
        const bool want_glow = (s == kPressed) ? pressed_glow_ : glow_;
        if (want_glow)
          painter.DrawBlurredText(hdc, text_, kControlFace, r, R->text_color, alignment_, 1, true, font_size_,
                                  R->text_bold, false, false, 3);
      }
      painter.DrawText(hdc, text_, kControlFace, r, R->text_color, alignment_, 1, true, font_size_, R->text_bold,
                       false, false, 3);
    }
  }

  // Icon image.
  if (icon_image_ && (enabled ? valid_state : icon_frame_count_ != 1)) {
    const int count = icon_frame_count_ > 0 ? icon_frame_count_ : 1;
    const int shift = enabled ? pressed_shift : 0;
    // A single-frame icon is drawn whole in each state, centred, then moved by the icon offset and
    // one pixel down when pressed.
    if (enabled && count == 1) {
      const int iw = icon_image_->width, ih = icon_image_->height;
      const ZuRect dest = ZuRect().SetXYWH(b.left + (b.Width() - iw) / 2 + icon_offset_.left,
                                           b.top + (b.Height() - ih) / 2 + icon_offset_.top + shift, iw, ih);
      painter.DrawBitmap(hdc, icon_image_, dest, ZuRect(0, 0, iw, ih), 255);
    } else {
      const int frame = enabled ? s : 3;
      const int fw = icon_image_->width / count;
      const int ih = icon_image_->height;
      // Multiplying before dividing keeps the start close to the true edge when the width does not
      // divide evenly: 130 wide with 4 frames puts frame 3 at 97, where 3 times the frame width of
      // 32 would give 96.
      const ZuRect src = ZuRect().SetXYWH(icon_image_->width * frame / count, 0, fw, ih);
      const ZuRect dest = ZuRect().SetXYWH(b.left + (b.Width() - fw) / 2 + icon_offset_.left,
                                           b.top + (b.Height() - ih) / 2 + icon_offset_.top + shift, fw, ih);
      painter.DrawBitmap(hdc, icon_image_, dest, src, 255);
    }
  }

  // Glyph of the icon class, or the picture in its place.
  if (ico && (valid_state || !enabled)) {
    // The picture replaces the glyph but still needs an icon class to be shown. It is placed from
    // the button's top left corner at its own size, not centred.
    if (picture_) {
      const ZuRect dest = ZuRect().SetXYWH(b.left + icon_offset_.left, b.top + icon_offset_.top, picture_->Width(),
                                           picture_->Height());
      PaintPicture(hdc, painter, picture_, dest, s, true);
    } else {
      PaintIconGlyph(hdc, painter, b, records);
    }
  }

  // Tab focus.
  if (enabled && HasTabFocus()) {
    ZuRect f(b.left + 2, b.top + 2, b.right - 2, b.bottom - 3);
    // The normal record is used in every state, so the focus frame does not jump when the mouse
    // moves over the button.
    if (cls && cls->normal().shadow) {
      const ZuRect& o = cls->normal().shadow_offset;
      f = ZuRect(f.left + o.left, f.top + o.top, f.right - o.Width(), f.bottom - o.Height());
    }
    painter.DrawDashedRect(hdc, f, focus_line_color, 1);
  }
}

ZuButton::FaceRecords ZuButton::RecordsForState(int s) const {
  const bool enabled = IsEnabled();
  StyleStateSet* cls = class_style;
  StyleStateSet* ico = icon_class_style;
  FaceRecords r;
  // Disabled goes before the state. An enabled button with a state outside 0 to 2 gets null, as
  // one without a class does, so users of the records must test them.
  r.face = enabled ? StyleRecordForState(cls, s) : (cls ? &cls->disable() : nullptr);
  r.icon = enabled ? StyleRecordForState(ico, s) : (ico ? &ico->disable() : nullptr);
  r.icon_normal = ico ? &ico->normal() : nullptr;
  return r;
}

void ZuButton::PaintPicture(HDC hdc, WidgetPainter& painter, AggImage* picture, const ZuRect& dest, int s,
                            bool round) {
  // An enabled button at rest shows its picture slightly see-through (235 of 255). Hover and press
  // bring it to full strength, and a disabled button has full strength too.
  const int alpha = IsEnabled() && s == kNormal ? 235 : 255;
  painter.DrawAggImage(hdc, picture, dest, ZuRect(0, 0, picture->Width(), picture->Height()), alpha, round);
}

void ZuButton::PaintIconGlyph(HDC hdc, WidgetPainter& painter, const ZuRect& b, const FaceRecords& records) {
  const StyleRecord* I = records.icon;
  const StyleRecord* N = records.icon_normal;
  // The icon record is missing for an enabled button in an unknown state; no glyph is drawn then.
  if (!I || !N) return;
  // The glyph size comes from the given icon padding or else from the normal record's radius, so
  // it stays the same in all states.
  const int pixel_size = font_awesome_padding_given ? font_awesome_padding.Width() : N->radius;
  // With "font_ico_adapt" on, the box is just wide enough for the icon, 30 for a radius of 20,
  // which leaves the rest to the caption. Otherwise the box spans the button.
  const int box_width = fit_icon_box_ ? I->radius + 10 : b.Width();
  const ZuRect box = ZuRect().SetXYWH(b.left + I->text_padding.left + icon_offset_.left,
                                      b.top + I->text_padding.top + icon_offset_.top, box_width, b.Height());
  std::u16string glyph;
  // A code of 0 means no glyph, so the text stays empty.
  if (icon_code) glyph.push_back(static_cast<char16_t>(icon_code));
  // The glyph takes its colour from the icon record's bk_color, not its text_color.
  painter.DrawIconText(hdc, glyph, box, I->bk_color, 0, 0, false, pixel_size);
}

void ZuButton::PaintStyleFace(HDC hdc, const StyleRecord& R, const ZuRect& r) {
  WidgetPainter painter(this);
  const ZuRect& o = R.shadow_offset;
  // With a shadow, the shadow gets the full rectangle and the face this smaller one, so the shadow
  // has room to show inside the button's bounds.
  const ZuRect inner(r.left + o.left, r.top + o.top, r.right - o.Width(), r.bottom - o.Height());
  if (R.gradient && R.shadow) {
    painter.DrawShadowRoundRect(hdc, r, R.shadow_padding, R.shadow_color, R.radius, 0.5, 1);
    painter.DrawGradientRoundRect(hdc, inner, R.gradient_top, R.gradient_bottom, R.radius, R.round_offset,
                                  R.border_width);
    // The gradient call is followed by a separate outline, which must come second to lie on top.
    // The plain faces below pass fill and border colour in one call.
    painter.DrawRoundRect(hdc, inner, R.border_color, R.radius, R.round_offset, R.border_width);
  } else if (R.gradient) {
    painter.DrawGradientRoundRect(hdc, r, R.gradient_top, R.gradient_bottom, R.radius, R.round_offset,
                                  R.border_width);
    painter.DrawRoundRect(hdc, r, R.border_color, R.radius, R.round_offset, R.border_width);
  } else if (R.shadow) {
    painter.DrawShadowRoundRect(hdc, r, R.shadow_padding, R.shadow_color, R.radius, 0.5, 1);
    painter.DrawBorderedRoundRect(hdc, inner, R.bk_color, R.border_color, R.radius, R.round_offset, R.border_width);
  } else {
    painter.DrawBorderedRoundRect(hdc, r, R.bk_color, R.border_color, R.radius, R.round_offset, R.border_width);
  }
}
