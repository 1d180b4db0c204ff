// The colour palette: single-precision HSL conversions, the off-screen field and bar, mouse picking,
// the swatch and the listener.
#include "gui/special/zu_color_palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/text/zu_number_widget.h"

namespace {

// Kept in single precision on purpose: the palette's round trips depend on it.
constexpr float kOneThird = 0.33333334f;
constexpr float kTwoThirds = 0.6666667f;

// Gives one channel from its place t on the hue circle: rising from m1 to m2 over the first sixth,
// flat at m2 up to a half, falling back until two thirds, then flat at m1. With m1 = 0, m2 = 1 and
// t = 1/12 the result is 0.5. The wrap is applied once, which is enough for a hue of 0-1 shifted
// by a third either way.
float HueToChannel(float m1, float m2, float t) {
  if (t < 0) t += 1.0f;
  if (t > 1) t -= 1.0f;
  if (6.0f * t < 1.0f) return m1 + (m2 - m1) * 6.0f * t;
  if (2.0f * t < 1.0f) return m2;
  if (3.0f * t < 2.0f) return m1 + (m2 - m1) * (kTwoThirds - t) * 6.0f;
  return m1;
}

// Truncates instead of rounding: 0.5 becomes 127, and only a full 1.0 reaches 255.
uint32_t ChannelByte(float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFFu; }

}  // namespace

void ZuRgbToHsl(uint32_t color, float* h, float* s, float* l) {
  const float r = static_cast<float>(color & 0xFF) / 255.0f;
  const float g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  const float max = std::max(r, std::max(g, b));
  const float min = std::min(r, std::min(g, b));
  const float d = max - min;
  const float lightness = (max + min) / 2.0f;
  float hue = 0, sat = 0;
  // A grey has no spread between its channels. Skipping this block avoids dividing by zero and
  // leaves hue and saturation at 0.
  if (d != 0) {
    sat = lightness < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // Each of these is a channel's distance from the maximum, scaled to a sixth of the circle,
    // plus a half. The halves cancel in the subtractions below. For pure green dr and db are
    // equal, so the hue is one third.
    const float dr = ((max - r) / 6.0f + d / 2.0f) / d;
    const float dg = ((max - g) / 6.0f + d / 2.0f) / d;
    const float db = ((max - b) / 6.0f + d / 2.0f) / d;
    if (r == max)
      hue = db - dg;
    else if (g == max)
      hue = kOneThird + dr - db;
    else
      hue = kTwoThirds + dg - dr;
    // Magenta (red and blue full) takes the red case and gives 0.5 - 0.667 = -0.167, which wraps
    // to 0.833, or 300 degrees.
    if (hue < 0) hue += 1.0f;
    if (hue > 1) hue -= 1.0f;
  }
  // A caller may pass null for a part it does not need.
  if (h) *h = hue;
  if (s) *s = sat;
  if (l) *l = lightness;
}

uint32_t ZuHslToRgb(float h, float s, float l) {
  if (s == 0) {
    const uint32_t v = ChannelByte(l);
    // Copies the byte into all three channels, so 0x7F gives 0x7F7F7F. The top byte stays 0 in
    // both returns; callers that need it set add 0xFF000000.
    return v * 0x010101u;
  }
  // m2 is the highest and m1 the lowest channel value, with the lightness halfway between. For l =
  // 0.25 and s = 0.5 they are 0.375 and 0.125.
  const float m2 = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
  const float m1 = 2.0f * l - m2;
  const float red = HueToChannel(m1, m2, h + kOneThird);
  const float green = HueToChannel(m1, m2, h);
  const float blue = HueToChannel(m1, m2, h - kOneThird);
  return ChannelByte(red) | ChannelByte(green) << 8 | ChannelByte(blue) << 16;
}

ZuColorPalette::ZuColorPalette(ZuWidget* parent) : ZuWidget(parent) {}

ZuColorPalette::~ZuColorPalette() {
  // The sliders outlive no palette that they would still tell.
  for (int i = 0; i < 3; ++i) {
    if (ZuSliderWidget* s = slider(i)) s->SetObserver(nullptr);
    if (ZuNumberWidget* box = number_box(i)) box->SetListener(nullptr);
  }
  if (memory_dc_) {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    if (old_bitmap_) SelectObject(memory_dc_, old_bitmap_);
    DeleteDC(memory_dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

void ZuColorPalette::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const bool pallet = std::strcmp(name, "palletheight") == 0;
  const bool bar = std::strcmp(name, "barheight") == 0;
  if (!pallet && !bar) return;  // "thumbimage" and the rest: nothing of the palette's own
  int v = std::atoi(value);
  // Scaling comes before the limits, so these apply to real pixels: a bar height of 30 at a factor
  // of 1.5 becomes 45 and is then cut to 40.
  if (IsHighDpi()) v = static_cast<int>(v * GetScaleFactor());
  if (pallet) {
    palette_height_ = std::max(0, v);
  } else {
    // The bitmap has room for this many bar rows; a taller bar would write past it.
    bar_height_ = std::clamp(v, 0, kMaxBarHeight);
  }
}

void ZuColorPalette::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  // The palette answers its own commands only.
  if (!args) return;
  if (name == u"Set") {
    (void)args->GetChildString("color");
  } else if (name == u"GetColor") {
    // Computed from the stored hue, saturation and lightness, so it can differ slightly from an
    // RGB colour set before. The GetColor method prefers the swatch's exact colour.
    const uint32_t c = CurrentColor();
    args->SetChildString("RValue", std::to_string(c & 0xFF));
    args->SetChildString("GValue", std::to_string((c >> 8) & 0xFF));
    args->SetChildString("BValue", std::to_string((c >> 16) & 0xFF));
  } else if (name == u"SetBkColor") {
    const uint32_t r = static_cast<uint32_t>(std::atoi(args->GetChildString("RValue").c_str())) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(std::atoi(args->GetChildString("GValue").c_str())) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(std::atoi(args->GetChildString("BValue").c_str())) & 0xFF;
    // Each part was cut to its low byte above, so the sums cannot carry into the next channel.
    // SetColor does not repaint the palette itself, hence the Invalidate after it.
    SetColor(r + g * 256 + b * 65536 + 0xFF000000u);
    Invalidate();
  }
}

uint32_t ZuColorPalette::CurrentColor() const {
  return ZuHslToRgb(static_cast<float>(hue_) / 360.0f, static_cast<float>(saturation_) / 200.0f,
                    static_cast<float>(lightness_) / 200.0f);
}

uint32_t ZuColorPalette::GetColor() {
  if (ZuWidget* s = swatch_.get()) return s->GetBkColor();
  return CurrentColor() | 0xFF000000u;
}

void ZuColorPalette::TakeColor(uint32_t color) {
  float h = 0, s = 0, l = 0;
  ZuRgbToHsl(color, &h, &s, &l);
  // The three integers are truncated and coarser than RGB, so converting them back need not give
  // the same bytes. Code that has the exact colour passes that on instead of CurrentColor.
  hue_ = static_cast<int>(h * 360.0f);
  // The colour's own saturation: a grey stays grey (the field shows colours all the same).
  saturation_ = static_cast<int>(s * 200.0f);
  // Tests the truncated integer, so a near-grey with a saturation below 1/200 counts as grey too.
  field_full_ = saturation_ == 0;
  lightness_ = static_cast<int>(l * 200.0f);
  marker_x_ = static_cast<int>(GetWidth() * h);
  marker_y_ = static_cast<int>((1.0f - l) * GetHeight());
}

void ZuColorPalette::SetColor(uint32_t color) {
  TakeColor(color);
  // The field shows the saturation, so it follows it.
  FillField(false);
  // Only the second fill propagates, so the siblings and the listener hear of the colour once,
  // after both parts of the bitmap are up to date.
  FillBar(true);
}

// Does not propagate: that would write the truncated colour back into the sliders and boxes and
// shift the values just entered. The two callers update the swatch, the matching control and the
// listener with the exact colour.
void ZuColorPalette::ApplyRgb(uint32_t color) {
  TakeColor(color);
  FillField(false);
  FillBar(false);
  Invalidate();
}

ZuSliderWidget* ZuColorPalette::slider(int i) const {
  // The weak pointer gives null once the widget is gone, and the cast passes null through, so
  // callers need one check for missing, gone or wrong type.
  return i >= 0 && i < 3 ? dynamic_cast<ZuSliderWidget*>(sliders_[i].get()) : nullptr;
}

ZuNumberWidget* ZuColorPalette::number_box(int i) const {
  return i >= 0 && i < 3 ? dynamic_cast<ZuNumberWidget*>(number_boxes_[i].get()) : nullptr;
}

void ZuColorPalette::OnNumberChanged(ZuNumberWidget* changed, int value) {
  ZuNumberWidget* box[3] = {number_box(0), number_box(1), number_box(2)};
  // One missing box disables this path, since a colour needs all three bytes.
  if (!box[0] || !box[1] || !box[2] || value < 0 || value > 255) return;
  // The other two bytes come from the boxes themselves: the sliders may be missing.
  uint32_t color = 0xFF000000u;
  int moved = -1;
  for (int i = 0; i < 3; ++i) {
    const int v = box[i] == changed ? value : box[i]->GetNumber();
    if (box[i] == changed) moved = i;
    color |= (static_cast<uint32_t>(v) & 0xFF) << (8 * i);
  }
  // A box that is not one of the three changes nothing.
  if (moved < 0) return;
  ApplyRgb(color);
  if (ZuWidget* sw = swatch_.get()) {
    sw->SetBkColor(color);
    sw->Invalidate();
  }
  // Moved without notice, as a notice would come back through OnSliderMoved and apply the colour a
  // second time.
  if (ZuSliderWidget* s = slider(moved)) s->SetPositionNoNotify(value);
  if (listener_) listener_->OnPaletteColorChanged(element_id, this, color);
}

void ZuColorPalette::OnSliderMoved(ZuSliderWidget* moved, int position) {
  ZuSliderWidget* s[3] = {slider(0), slider(1), slider(2)};
  if (!s[0] || !s[1] || !s[2]) return;
  uint32_t color = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    // The moved slider's value is taken from the reported position, the other two from the sliders
    // themselves.
    const int v = s[i] == moved ? position : s[i]->GetValue();
    color |= (static_cast<uint32_t>(v) & 0xFF) << (8 * i);
  }
  ApplyRgb(color);
  for (int i = 0; i < 3; ++i)
    if (s[i] == moved)
      if (ZuNumberWidget* box = number_box(i)) box->SetText(IntToWString(position));
  if (ZuWidget* sw = swatch_.get()) {
    sw->SetBkColor(color);
    sw->Invalidate();
  }
  if (listener_) listener_->OnPaletteColorChanged(element_id, this, color);
}

void ZuColorPalette::PutPixel(int x, int y, uint32_t color) {
  const int bpp = bitmap_info_.bmBitsPixel / 8;
  if (bpp < 3 || x < 0 || y < 0 || x >= bitmap_info_.bmWidth || y >= bitmap_info_.bmHeight) return;
  // Rows are bmWidthBytes apart, which includes any padding, so the offset must not be computed
  // from the width in pixels.
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(bitmap_info_.bmWidthBytes) +
                    static_cast<size_t>(x) * static_cast<size_t>(bpp);
  if (at + 3 > pixels_.size()) return;
  // The buffer holds blue, green, red, the reverse of the colour word. This changes only pixels_;
  // the bitmap follows at the next SetBitmapBits.
  pixels_[at] = static_cast<uint8_t>((color >> 16) & 0xFF);
  pixels_[at + 1] = static_cast<uint8_t>((color >> 8) & 0xFF);
  pixels_[at + 2] = static_cast<uint8_t>(color & 0xFF);
}

// Reads the pixels_ copy, not the GDI bitmap, and turns the byte order back so that red is in the
// low byte.
uint32_t ZuColorPalette::BitmapPixel(int x, int y) const {
  const int bpp = bitmap_info_.bmBitsPixel / 8;
  if (bpp < 3 || x < 0 || y < 0 || x >= bitmap_info_.bmWidth || y >= bitmap_info_.bmHeight) return 0;
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(bitmap_info_.bmWidthBytes) +
                    static_cast<size_t>(x) * static_cast<size_t>(bpp);
  if (at + 3 > pixels_.size()) return 0;
  return pixels_[at + 2] | pixels_[at + 1] << 8 | pixels_[at] << 16;
}

namespace {

// How a channel of one field column depends on the row: HueToChannel's branch and argument for the
// column's hue, fixed for the whole column, so that each pixel costs what ZuHslToRgb's arithmetic
// costs after its branches (and gives the very same bytes).
struct FieldColumn {
  uint8_t kind[3];  // 0: m1 + (m2 - m1) * 6 * t, 1: m2, 2: m1 + (m2 - m1) * (2/3 - t) * 6, 3: m1
  float arg[3];     // t for kind 0, 2/3 - t for kind 2
};

// Built on the first call and kept for the life of the process, as it depends on no palette's
// state.
const FieldColumn* FieldColumns() {
  static const FieldColumn* columns = [] {
    auto* c = new FieldColumn[360];
    for (int j = 0; j < 360; ++j) {
      const float h = static_cast<float>(j) / 360.0f;
      // Must stay the same single-precision expressions as in ZuHslToRgb; another order of
      // rounding could choose a different branch or byte.
      const float ts[3] = {h + kOneThird, h, h - kOneThird};
      for (int k = 0; k < 3; ++k) {
        float t = ts[k];
        if (t < 0) t += 1.0f;
        if (t > 1) t -= 1.0f;
        if (6.0f * t < 1.0f) {
          c[j].kind[k] = 0;
          c[j].arg[k] = t;
        } else if (2.0f * t < 1.0f) {
          c[j].kind[k] = 1;
          c[j].arg[k] = 0;
        } else if (3.0f * t < 2.0f) {
          c[j].kind[k] = 2;
          c[j].arg[k] = kTwoThirds - t;
        } else {
          c[j].kind[k] = 3;
          c[j].arg[k] = 0;
        }
      }
    }
    return c;
  }();
  return columns;
}

}  // namespace

void ZuColorPalette::FillField(bool propagate) {
  if (!bitmap_ || pixels_.empty()) return;
  const int bpp = bitmap_info_.bmBitsPixel / 8;
  const size_t stride = static_cast<size_t>(bitmap_info_.bmWidthBytes);
  // One check for the whole field replaces PutPixel's check per pixel, because the loops below
  // write through raw pointers. The last byte touched is in row 199, column 359: with 4 bytes per
  // pixel and a stride of 1600 that needs 319839 bytes.
  if (bpp < 3 || bitmap_info_.bmWidth < 360 || bitmap_info_.bmHeight < 200 ||
      stride * 199 + static_cast<size_t>(359 * bpp) + 3 > pixels_.size())
    return;
  const float s = field_full_ ? 1.0f : static_cast<float>(saturation_) / 200.0f;
  const FieldColumn* columns = FieldColumns();
  for (int i = 0; i < 200; ++i) {
    const float l = static_cast<float>(i) / 200.0f;
    // Lightness grows upwards: black goes to row 199 and the lightest row, 0.995, to row 0.
    // PickInField relies on the same direction.
    uint8_t* row = pixels_.data() + static_cast<size_t>(199 - i) * stride;
    // Reached when the bar was dragged down to 0: this clears field_full_, so the field really
    // turns grey. The table below describes hues and is not needed for it.
    if (s == 0) {
      const uint8_t v = static_cast<uint8_t>(ChannelByte(l));
      for (int j = 0; j < 360; ++j) row[j * bpp] = row[j * bpp + 1] = row[j * bpp + 2] = v;
      continue;
    }
    const float m2 = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
    const float m1 = 2.0f * l - m2;
    const float d = m2 - m1;
    // The factors are multiplied in the same order as in HueToChannel, here and in case 2, which
    // keeps the rounding and so the bytes identical.
    const float d6 = d * 6.0f;
    for (int j = 0; j < 360; ++j) {
      const FieldColumn& c = columns[j];
      uint8_t* p = row + j * bpp;
      for (int k = 0; k < 3; ++k) {
        float v;
        switch (c.kind[k]) {
          case 0: v = m1 + d6 * c.arg[k]; break;
          case 1: v = m2; break;
          case 2: v = m1 + d * c.arg[k] * 6.0f; break;
          default: v = m1; break;
        }
        // Red (k 0) goes to the third byte of the pixel, blue to the first, as PutPixel writes.
        p[2 - k] = static_cast<uint8_t>(ChannelByte(v));
      }
    }
  }
  // Copies the whole buffer into the bitmap that memory_dc_ holds; painting reads from there, so a
  // fill is not visible before this.
  SetBitmapBits(bitmap_, static_cast<DWORD>(pixels_.size()), pixels_.data());
  if (propagate) Propagate();
}

void ZuColorPalette::FillBar(bool propagate) {
  // Without a bitmap this returns before Propagate, so the siblings and the listener are not told
  // either. FillField does the same.
  if (!bitmap_ || pixels_.empty()) return;
  const float h = static_cast<float>(hue_) / 360.0f;
  const float l = static_cast<float>(lightness_) / 200.0f;
  for (int j = 0; j < 200; ++j) {
    // Column j shows saturation j at the current hue and lightness. The bar therefore needs a
    // refill when one of those two changes, but not when the saturation does.
    const uint32_t c = ZuHslToRgb(h, static_cast<float>(j) / 200.0f, l);
    for (int row = 0; row < bar_height_; ++row) PutPixel(j, kBarTop + row, c);
  }
  SetBitmapBits(bitmap_, static_cast<DWORD>(pixels_.size()), pixels_.data());
  if (propagate) Propagate();
}

void ZuColorPalette::Propagate() {
  const uint32_t c = CurrentColor();
  if (ZuWidget* s = swatch_.get()) {
    s->SetBkColor(c | 0xFF000000u);
    s->Invalidate();
  }
  for (int i = 0; i < 3; ++i)
    if (ZuSliderWidget* s = slider(i)) s->SetPositionNoNotify(static_cast<int>((c >> (8 * i)) & 0xFF));
  for (int i = 0; i < 3; ++i)
    if (ZuNumberWidget* box = number_box(i)) box->SetText(IntToWString((c >> (8 * i)) & 0xFF));
  // Told last, so a listener that looks at the swatch, sliders or boxes finds them already
  // updated.
  if (listener_) listener_->OnPaletteColorChanged(element_id, this, c | 0xFF000000u);
}

void ZuColorPalette::CreateBitmap() {
  HDC display = CreateDCW(u"display", nullptr, nullptr, nullptr);
  memory_dc_ = CreateCompatibleDC(display);
  // Made for the display, not for the new memory context: that one starts with a monochrome
  // bitmap, and a compatible bitmap would have one bit per pixel.
  bitmap_ = CreateCompatibleBitmap(display, kBitmapWidth, kBitmapHeight);
  if (memory_dc_ && bitmap_) old_bitmap_ = SelectObject(memory_dc_, bitmap_);
  if (bitmap_ && GetObjectW(bitmap_, sizeof(bitmap_info_), &bitmap_info_) > 0 && bitmap_info_.bmWidthBytes > 0 &&
      bitmap_info_.bmHeight > 0) {
    // If the bitmap could not be made or described, pixels_ stays empty, and the fills, PutPixel
    // and BitmapPixel all give up early.
    pixels_.assign(static_cast<size_t>(bitmap_info_.bmWidthBytes) * static_cast<size_t>(bitmap_info_.bmHeight), 0);
    GetBitmapBits(bitmap_, static_cast<LONG>(pixels_.size()), pixels_.data());
  }
  if (display) DeleteDC(display);
}

void ZuColorPalette::FindSiblings() {
  if (!parent) return;
  // The swatch stands beside the palette's own container in the layout.
  ZuWidget* scope = parent->GetParent() ? parent->GetParent() : parent;
  if (ZuWidget* s = scope->FindElement(u"ColorDisplay")) swatch_ = s->GetWeakPtr();
  const char16_t* const ids[3] = {u"SliderR", u"SliderG", u"SliderB"};
  for (int i = 0; i < 3; ++i) {
    // An element with the right id but another type is skipped, and slider(i) then stays null.
    if (auto* s = dynamic_cast<ZuSliderWidget*>(scope->FindElement(ids[i]))) {
      sliders_[i] = s->GetWeakPtr();
      s->SetObserver(this);
    }
  }
  const char16_t* const boxes[3] = {u"TextR", u"TextG", u"TextB"};
  for (int i = 0; i < 3; ++i) {
    ZuWidget* found = scope->FindElement(boxes[i]);
    // Only the blue box has a second id to fall back on.
    if (!found && i == 2) found = scope->GetElement(u"TextBlue");
    if (auto* box = dynamic_cast<ZuNumberWidget*>(found)) {
      number_boxes_[i] = box->GetWeakPtr();
      box->SetAlternateButtonImages();
      box->SetListener(this);
    }
  }
}

void ZuColorPalette::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (initialised_) return;
  // Setup runs on the first layout only, so the siblings must exist by then and the bar height
  // must be known for the bar to be filled. The fills come before FindSiblings, so what they
  // propagate reaches only a listener.
  initialised_ = true;
  CreateBitmap();
  FillField(true);
  FillBar(true);
  FindSiblings();
}

ZuRect ZuColorPalette::FieldRect() {
  const ZuRect r = GetFrameRect();
  return ZuRect(r.left, r.top, r.right, r.top + palette_height_);
}

ZuRect ZuColorPalette::BarRect() {
  const ZuRect r = GetFrameRect();
  // The bar hangs from the bottom edge while the field starts at the top; any height left over
  // becomes the gap between them.
  return ZuRect(r.left, r.bottom - bar_height_, r.right, r.bottom);
}

void ZuColorPalette::PickInField(int x, int y, const ZuRect& r) {
  const int w = r.Width();
  if (w <= 0 || palette_height_ <= 0) return;
  // Scales the offset to 0-360: 45 pixels into a field 180 wide is hue 90. Lightness counts from
  // the bottom, so 25 pixels down a field 100 high gives 200 - 50 = 150.
  hue_ = std::clamp((x - r.left) * 360 / w, 0, 360);
  const int l = std::clamp((y - r.top) * 200 / palette_height_, 0, 200);
  lightness_ = 200 - l;
  marker_x_ = x - r.left;
  marker_y_ = y - r.top;
  if (field_full_) {
    // The field showed full saturation: what was picked is the colour shown there.
    saturation_ = 200;
    field_full_ = false;
  }
  // The field depends on the saturation alone and needs no refill, even after the change above,
  // since it was already drawn at full saturation.
  FillBar(true);
}

int ZuColorPalette::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  // The casts keep the sign, because positions left of or above the client area are negative.
  const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
  const ZuRect r = GetFrameRect();
  const int w = r.Width();
  if (x >= r.left && x < r.right && y >= r.top && y < r.top + palette_height_) {
    dragging_field_ = true;
    PickInField(x, y, r);
  }
  if (x >= r.left && x < r.right && y >= r.bottom - bar_height_ && y < r.bottom && w > 0) {
    // x is inside the bar here, so this gives at most 199; a drag, which clamps, can reach 200.
    saturation_ = (x - r.left) * 200 / w;
    dragging_bar_ = true;
    field_full_ = false;
    FillField(true);
  }
  Invalidate();
  return 0;
}

int ZuColorPalette::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  // Also ends a drag whose button release never arrived here.
  if (!(wp & MK_LBUTTON)) {
    dragging_bar_ = dragging_field_ = false;
    return 0;
  }
  const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
  const ZuRect r = GetFrameRect();
  if (dragging_field_) {
    // A drag that leaves the field keeps the last pick, whereas a drag on the bar goes on with the
    // position clamped to its ends.
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.top + palette_height_) PickInField(x, y, r);
    Invalidate();
  } else if (dragging_bar_) {
    if (r.Width() > 0) saturation_ = std::clamp((x - r.left) * 200 / r.Width(), 0, 200);
    FillField(true);
    Invalidate();
  }
  return 0;
}

int ZuColorPalette::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) {
  dragging_bar_ = dragging_field_ = false;
  Invalidate();
  return 0;
}

int ZuColorPalette::OnSetCursor(HWND h, UINT, WPARAM, LPARAM) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  ScreenToClient(h ? h : GetHwnd(), &pt);
  const ZuRect f = FieldRect();
  if (pt.x < f.left || pt.x > f.right || pt.y < f.top || pt.y > f.bottom) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_CROSS));
  // 1 tells that the cursor was set here, 0 that the pointer is outside the field.
  return 1;
}

int ZuColorPalette::DoPaint(HDC hdc, const ZuRect&) {
  PaintPalette(hdc);
  return 0;
}

void ZuColorPalette::PaintPalette(HDC hdc) {
  if (!hdc) return;
  const int saved = SaveDC(hdc);
  WidgetPainter painter(this);
  painter.SetOrigin(0, 0);
  const ZuRect r = GetFrameRect();
  const ZuRect field = FieldRect();
  const ZuRect bar = BarRect();
  HRGN clip = CreateRectRgn(field.left, field.top, field.right, field.bottom);
  HRGN bar_rgn = CreateRectRgn(bar.left, bar.top, bar.right, bar.bottom);
  CombineRgn(clip, clip, bar_rgn, RGN_OR);
  // Combines with the clipping already in force instead of replacing it. Windows takes a copy of
  // the region, so both can be deleted at once.
  ExtSelectClipRgn(hdc, clip, RGN_AND);
  DeleteObject(bar_rgn);
  DeleteObject(clip);
  if (memory_dc_) {
    SetStretchBltMode(hdc, HALFTONE);
    StretchBlt(hdc, field.left, field.top, field.Width(), field.Height(), memory_dc_, 0, 0, 360, 199, SRCCOPY);
    if (bar_height_ > 0)
      StretchBlt(hdc, bar.left, bar.top, bar.Width(), bar.Height(), memory_dc_, 0, kBarTop, 200, bar_height_,
                 SRCCOPY);
  }
  const int mx = r.left + marker_x_, my = r.top + marker_y_;
  painter.DrawBorderedRoundRect(hdc, ZuRect(mx - 4, my - 4, mx + 4, my + 4), 0xFFFFFFFF, 0xFF000000, 4, 0.5, 1);
  const int tx = r.left + r.Width() * saturation_ / 200, ty = r.bottom - bar_height_ / 2;
  ZuRect thumb(tx - 4, ty - 4, tx + 4, ty + 4);
  // Near full saturation the thumb would be cut off by the clip. With the right edge at 200 and tx
  // = 200 it is drawn from 192 to 200.
  if (tx + 4 > r.right) thumb = ZuRect(r.right - 8, ty - 4, r.right, ty + 4);
  painter.DrawBorderedRoundRect(hdc, thumb, 0xFFFFFFFF, 0xFF000000, 4, 0.5, 1);
  RestoreDC(hdc, saved);
}

namespace {
ZuWidget* NewColorPalette(ZuWidget* parent) { return new ZuColorPalette(parent); }
[[maybe_unused]] const bool kPaletteRegistered = RegisterWidgetTag("ZuColorSel", &NewColorPalette);
}  // namespace
