// The avatar display: pictures, variant commands and the face with the picture in the icon's place.
#include "gui/special/zu_avatar_widget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"
#include "win32.h"

namespace {

// A wide argument, or the narrow one widened when the caller sent that.
std::u16string WideArg(ZuGuiArgs* args, const char* key) {
  std::u16string v = args->GetChildWString(key);
  if (v.empty()) v = NarrowToWide(args->GetChildString(key), 0);
  return v;
}

// Replaces the picture from the file when the path names one; otherwise the old picture stays.
void LoadVariant(const std::u16string& path, std::unique_ptr<AggImage>* slot) {
  if (path.empty() || !PathFileExistsW(path.c_str())) return;
  auto image = std::make_unique<AggImage>();
  image->LoadFile(path);
  *slot = std::move(image);
}

}  // namespace

AvatarWidget::AvatarWidget(ZuWidget* parent) : ZuButton(parent) {}

// The base button holds a plain pointer into big_ or small_, which are destroyed before the base
// is. Clearing it here keeps the base destructor from seeing a freed picture.
AvatarWidget::~AvatarWidget() { SetPicture(nullptr); }

void AvatarWidget::SetAttribute(const char* name, const char* value) {
  ZuButton::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "arrow_tip") == 0) {
    // Any value other than "true" or "false" leaves the flag as it was.
    if (std::strcmp(value, "true") == 0)
      arrow_tip_ = true;
    else if (std::strcmp(value, "false") == 0)
      arrow_tip_ = false;
  } else if (std::strcmp(name, "arrow_h") == 0) {
    arrow_height_ = std::atoi(value);
  } else if (std::strcmp(name, "arrow_w") == 0) {
    arrow_width_ = std::atoi(value);
  } else if (std::strcmp(name, "arrow_offset") == 0) {
    arrow_offset_ = std::atoi(value);
  } else if (std::strcmp(name, "pos_padding") == 0) {
    // Four numbers, one separator character between them.
    long n[4] = {0, 0, 0, 0};
    const char* p = value;
    // strtol stops at the separator and the next pass starts one character after it. Missing
    // trailing numbers stay 0, so "4,2" gives 4, 2, 0, 0; an empty field also counts as 0, so
    // "4,,2" gives 4, 0, 2, 0.
    for (int i = 0; i < 4; ++i) {
      char* end = nullptr;
      n[i] = std::strtol(p, &end, 10);
      if (!end || *end == '\0') break;
      p = end + 1;
    }
    position_padding_ = ZuRect().SetXYWH(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                                         static_cast<int>(n[3]));
  }
}

void AvatarWidget::ShowVariant(bool big) {
  big_shown_ = big;
  // The chosen variant may never have been loaded. The button then has no picture and PaintStyled
  // falls back to the icon glyph.
  SetPicture(big ? big_.get() : small_.get());
}

void AvatarWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuButton::ExecCommand(name, args);
  // Handled before the check on args because clearing needs none. The button's pointer is dropped
  // first, then the pictures it could point at.
  if (name == u"SetAvatarClear") {
    SetPicture(nullptr);
    small_.reset();
    big_.reset();
    Invalidate();
    return;
  }
  if (!args) return;
  if (name == u"SetAvatarValue") {
    // Nothing points at a picture while it is replaced.
    SetPicture(nullptr);
    LoadVariant(WideArg(args, "ValueBig"), &big_);
    LoadVariant(WideArg(args, "ValueSmall"), &small_);
    ShowVariant(WideArg(args, "Size") == u"Big");
    Invalidate();
  } else if (name == u"SetAvatarSize") {
    font_size_ = StringToInt(args->GetChildString("font_size"));
    // This tests the picture shown before the command, since ShowVariant runs further down. The
    // radius matters for layout too: IconAdvance uses it as the glyph's width when no icon padding
    // is given.
    if (!picture() && icon_class_style) {
      const int size = StringToInt(args->GetChildString("size_value"));
      icon_class_style->normal().radius = size;
      icon_class_style->onmouseover().radius = size;
      icon_class_style->onmousepress().radius = size;
    }
    ShowVariant(WideArg(args, "Size") == u"Big");
    AutoSize();
    // Anything but "true" switches to the square picture, although a new widget starts out round.
    round_ = args->GetChildString("circle") == "true";
    Invalidate();
  }
}

int AvatarWidget::IconAdvance(int a) {
  if (AggImage* avatar = picture()) {
    const int w = avatar->Width();
    const int b = w + icon_offset_.Width();
    // The text must start at least 3 pixels right of the picture's width, even when icon_offset_
    // has a negative width. With w = 40 and a = 5, an offset width of 0 gives 40 + 3 = 43; an
    // offset width of -10 gives b = 30, and as 35 < 40 the result is 35 + 3 = 38, so the text
    // starts at 43.
    return (a + b >= w ? b : w - a) + 3;
  }
  if (!icon_class_style || !fit_icon_box_) return 0;
  return 3 + (font_awesome_padding_given ? font_awesome_padding.Width() : icon_class_style->normal().radius);
}

int AvatarWidget::TextLeftOffset() {
  int a = text_padding.left;
  if (class_style) a += class_style->normal().text_padding.left;
  // IconAdvance needs the whole offset before it, so both paddings are summed first. PaintStyled
  // adds the same parts, and the two must stay in step or the measured width no longer fits the
  // painted text.
  return a + IconAdvance(a);
}

void AvatarWidget::SetText(std::u16string text) {
  text_ = std::move(text);
  if (!auto_width_ || text_.empty()) {
    Invalidate();
    return;
  }
  WidgetPainter painter(this);
  int w = 0;
  painter.MeasureTextWidth(text_, &w, std::u16string(), font_size_, bold_);
  // With a text offset of 48 and a measured text of 60 the button becomes 48 + 60 + 3 = 111 wide,
  // unless the maximum is lower.
  int width = TextLeftOffset() + w + 3;
  if (max_width_given && width > max_width) width = max_width;
  SetWidth(width);
  // The new width can move the neighbours, so the parent lays its children out again.
  if (parent) parent->Relayout();
  Invalidate();
}

ZuSize AvatarWidget::DrawnSize(int w, int h, bool high_dpi, double factor) {
  if (!high_dpi) return ZuSize(w, h);
  // The casts cut off fractions: 33 x 33 at a factor of 1.5 is drawn at 49 x 49.
  return ZuSize(static_cast<int>(w * factor), static_cast<int>(h * factor));
}

void AvatarWidget::Render(HDC hdc) {
  const int s = PaintedState();
  if (state_image_)
    PaintWithFaceImage(hdc, s);
  else
    PaintStyled(hdc, s);
}

void AvatarWidget::PaintWithFaceImage(HDC hdc, int s) {
  // The face and text as the button draws them; the "ico" image whole and centred over them.
  SkinImage* const icon = icon_image_;
  icon_image_ = nullptr;
  PaintImageFace(hdc, s);
  // Put back before the early return below, so the image is not lost when the button is disabled.
  icon_image_ = icon;
  if (!icon || !IsEnabled() || s < 0 || s > 2) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const ZuRect dest = ZuRect().SetXYWH(b.left + (b.Width() - icon->width) / 2, b.top + (b.Height() - icon->height) / 2,
                                       icon->width, icon->height);
  painter.DrawBitmap(hdc, icon, dest, ZuRect(0, 0, icon->width, icon->height), 255);
}

namespace {
// Pixels kept free between a shrunk picture and the bottom of the bar holding it.
constexpr int kAvatarMargin = 3;
}  // namespace

void AvatarWidget::PaintStyled(HDC hdc, int s) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const ZuRect tp = text_padding;
  const bool enabled = IsEnabled();
  const bool valid_state = s >= 0 && s <= 2;
  // The text and the "ico" image move down one pixel while pressed; the user's picture stays where
  // it is.
  const int pressed_shift = s == kPressed ? 1 : 0;
  const FaceRecords records = RecordsForState(s);
  const StyleRecord* R = records.face;

  if (R && (valid_state || !enabled)) {
    // A plain bordered face: no shadow, no gradient.
    painter.DrawBorderedRoundRect(hdc, b, R->bk_color, R->border_color, R->radius, R->round_offset, R->border_width);
    if (!text_.empty()) {
      const ZuRect& tr = R->text_padding;
      // Padding sides are signed offsets added to the bounds' edges, so a right padding must be
      // negative to shrink the box. For a 100 wide button, left 10 and right -10 give a start at
      // 10 and a width of 100 - 20 = 80.
      const ZuRect base = ZuRect().SetXYWH(b.left + tr.left, b.top + tr.top + pressed_shift, b.Width() + tr.Width(),
                                           b.Height() + tr.Height());
      ZuRect r = ZuRect().SetXYWH(base.left + tp.left, base.top + tp.top, base.Width() + tp.Width(),
                                  base.Height() + tp.Height());
      // Only the left edge moves, so the icon's room is taken out of the text box and alignment
      // works within what is left.
      r.left += IconAdvance(tr.left + tp.left);
      if (r.right > b.right) r.right = b.right;
      // The blurred copy goes first so that the sharp text lies on top of it. A disabled button
      // gets no glow.
      if (enabled && ((s == kPressed) ? pressed_glow_ : glow_))
        painter.DrawBlurredText(hdc, text_, kControlFace, r, R->text_color, alignment_, 1, true, font_size_,
                                R->text_bold, false, false, 3);
      painter.DrawText(hdc, text_, kControlFace, r, R->text_color, alignment_, 1, true, font_size_, R->text_bold,
                       false, false, 3);
    }
  }

  if (icon_image_ && enabled && valid_state) {
    const int iw = icon_image_->width, ih = icon_image_->height;
    const ZuRect dest = ZuRect().SetXYWH(b.left + (b.Width() - iw) / 2 + icon_offset_.left,
                                         b.top + (b.Height() - ih) / 2 + icon_offset_.top + pressed_shift, iw, ih);
    painter.DrawBitmap(hdc, icon_image_, dest, ZuRect(0, 0, iw, ih), 255);
  }

  // The icon style is required even for a picture: without it neither the picture nor the glyph is
  // painted. Unlike the "ico" image, this part is also drawn when disabled.
  if (icon_class_style && (valid_state || !enabled)) {
    if (AggImage* avatar = picture()) {
      ZuSize size = DrawnSize(avatar->Width(), avatar->Height(), IsHighDpi(), GetScaleFactor());
      // A bar lower than the button and its picture (the big card's with a book open) would cut
      // the picture: it is drawn smaller, whole, in the room the bar leaves below its top.
      const int room = parent ? parent->GetHeight() - (b.top + icon_offset_.top) - kAvatarMargin : size.height;
      if (room > 0 && size.height > room) {
        // The width is scaled while size.height still holds the old value. With a parent 50 high
        // and the picture's top at 6, room is 50 - 6 - 3 = 41, so 60 x 60 becomes 41 x 41. A very
        // narrow picture keeps at least one pixel of width.
        size.width = std::max(1, size.width * room / size.height);
        size.height = room;
      }
      const ZuRect dest =
          ZuRect().SetXYWH(b.left + icon_offset_.left, b.top + icon_offset_.top, size.width, size.height);
      PaintPicture(hdc, painter, avatar, dest, s, round_);
      // Records the rectangle after any shrinking. It keeps its last value while the glyph is
      // shown instead.
      last_avatar_rect_ = dest;
    } else {
      PaintIconGlyph(hdc, painter, b, records);
    }
  }

  if (enabled && HasTabFocus()) {
    const ZuRect f(b.left + 2, b.top + 2, b.right - 2, b.bottom - 3);
    painter.DrawDashedRect(hdc, f, focus_line_color, 1);
  }
}

namespace {
ZuWidget* NewAvatarWidget(ZuWidget* parent) { return new AvatarWidget(parent); }
// Exists for its initializer, which registers the tag during static initialization; the value
// itself is not read.
[[maybe_unused]] const bool kAvatarWidgetRegistered = RegisterWidgetTag("AvatarWidget", &NewAvatarWidget);
}  // namespace
