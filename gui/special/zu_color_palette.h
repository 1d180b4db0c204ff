// ZuColorPalette ("ZuColorSel"): an HSL colour picker. A field chooses hue (across) and lightness
// (down), a bar under it chooses the saturation. The palette keeps a colour swatch ("ColorDisplay"),
// red, green and blue sliders ("SliderR", "SliderG", "SliderB") and number boxes ("TextR", "TextG",
// "TextB") of the layout in step and tells one listener of every change. Its pixels live in a 400 x 250
// off-screen bitmap: the field in rows 0-199 (360 columns), the bar from row 210 (200 columns).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/controls/zu_slider_widget.h"
#include "gui/core/zu_widget.h"
#include "gui/text/zu_text_interfaces.h"

class ZuColorPalette;

// Single-precision conversions between a colour word (red in the low byte) and hue, saturation and
// lightness in 0-1. The palette's integers are hue / 360, saturation / 200 and lightness / 200.
void ZuRgbToHsl(uint32_t color, float* h, float* s, float* l);
uint32_t ZuHslToRgb(float h, float s, float l);

class ZuColorPaletteListener {
 public:
  virtual void OnPaletteColorChanged(const std::u16string& palette_id, ZuColorPalette* palette, uint32_t color) = 0;

 protected:
  virtual ~ZuColorPaletteListener() = default;
};

class ZuColorPalette : public ZuWidget, public ZuSliderWidgetObserver, public ZuNumberWidgetListener {
 public:
  static constexpr int kBitmapWidth = 400;
  static constexpr int kBitmapHeight = 250;
  static constexpr int kBarTop = 210;
  // The rows below the bar's top that the bitmap holds.
  static constexpr int kMaxBarHeight = kBitmapHeight - kBarTop;

  explicit ZuColorPalette(ZuWidget* parent);
  ~ZuColorPalette() override;

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Render(HDC) override {}
  std::u16string GetWidgetClass() override { return u"ZuColorPalette"; }

  virtual void PaintPalette(HDC hdc);

  // The swatch's colour when there is a swatch, else the current colour; 0xFF in the top byte.
  uint32_t GetColor();
  // Takes hue, saturation and lightness from the colour and places the marker there.
  void SetColor(uint32_t color);
  void SetListener(ZuColorPaletteListener* listener) { listener_ = listener; }
  // A red, green and blue colour from the sliders: taken over without telling the siblings again.
  void ApplyRgb(uint32_t color);

  // ZuSliderWidgetObserver: a sibling slider moved.
  void OnSliderMoved(ZuSliderWidget* slider, int position) override;
  // ZuNumberWidgetListener: a sibling number box changed.
  void OnNumberChanged(ZuNumberWidget* box, int value) override;

  // Fills of the off-screen bitmap; `propagate` also tells the swatch and the listener.
  void FillField(bool propagate);
  void FillBar(bool propagate);

  int hue() const { return hue_; }
  int saturation() const { return saturation_; }
  bool FieldShowsFullSaturation() const { return field_full_; }
  int lightness() const { return lightness_; }
  int palette_height() const { return palette_height_; }
  int bar_height() const { return bar_height_; }
  int marker_x() const { return marker_x_; }
  int marker_y() const { return marker_y_; }
  ZuWidget* swatch() const { return swatch_.get(); }
  // 0 red, 1 green, 2 blue; null when not found or gone.
  ZuSliderWidget* slider(int i) const;
  // 0 red, 1 green, 2 blue; null when not found or gone.
  ZuNumberWidget* number_box(int i) const;
  // The colour word of bitmap pixel (x, y), red in the low byte; 0 before the bitmap exists.
  uint32_t BitmapPixel(int x, int y) const;

 private:
  uint32_t CurrentColor() const;
  // Hue, saturation and lightness from the colour, and the marker placed at them.
  void TakeColor(uint32_t color);
  void Propagate();
  void CreateBitmap();
  void FindSiblings();
  void PutPixel(int x, int y, uint32_t color);
  // Field and bar rectangles on screen (root-client coordinates).
  ZuRect FieldRect();
  ZuRect BarRect();
  void PickInField(int x, int y, const ZuRect& frame);

  HDC memory_dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  BITMAP bitmap_info_{};
  std::vector<uint8_t> pixels_;
  bool dragging_bar_ = false;
  bool dragging_field_ = false;
  bool initialised_ = false;
  int hue_ = 180;
  int saturation_ = 200;
  int lightness_ = 100;
  // A colour without saturation (a grey) would leave the field grey all over, with nothing to
  // pick: the field then shows full saturation, and a pick in it takes that saturation. Using the
  // bar ends this.
  bool field_full_ = false;
  int palette_height_ = 0;
  int bar_height_ = 0;
  int marker_x_ = 0;
  int marker_y_ = 0;
  // A widget of the layout: it may go away before the palette.
  base::WeakPtr<ZuWidget> swatch_;
  base::WeakPtr<ZuWidget> sliders_[3];
  base::WeakPtr<ZuWidget> number_boxes_[3];
  ZuColorPaletteListener* listener_ = nullptr;
};
