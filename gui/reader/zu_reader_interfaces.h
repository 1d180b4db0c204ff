// The records and interfaces shared by the book view's widgets: what a page asks of the reader widget
// (ZuReaderPageController), what the page-image panel tells its observers (ZuPageImageObserver), the
// page style, the font record and the reading position.
#pragma once
#include <cstdint>
#include <string>

#include "common/zu_geometry.h"
#include "win32.h"

struct SkinImage;
class ZuReaderPage;
class ZuPageImageOprate;
class WidgetPainter;

// The font handle and text colour the pages compare their own copy against before painting.
struct IntQuad {
  HFONT font = nullptr;
  uint32_t color = 0xFF000000u;
  int reserved1 = 0;
  int reserved2 = 0;
};

struct PageStyle {
  bool show_page = false;
  bool color_background = false;
  bool text_shadow = true;
  bool horizontal_drag = false;
  SkinImage* rendered_background = nullptr;  // owned by the reader widget
  std::u16string image_path;
  int transparency = 255;
  int reserved = 1;
  int gap = 5;
  uint32_t page_color = 0xFFFFFFFFu;
  uint32_t frame_color = 0xFF9C9C9Cu;
  // left = L, top = U, right = L + R, bottom = U + B: left + width is L + R, top + height is U + B.
  ZuRect margins = ZuRect(50, 50, 100, 100);

  int MarginL() const { return margins.left; }
  int MarginU() const { return margins.top; }
  int MarginR() const { return margins.right - margins.left; }
  int MarginB() const { return margins.bottom - margins.top; }
  void SetMargins(int l, int u, int r, int b) { margins = ZuRect(l, u, l + r, u + b); }
};

// The page-image arrangement as nine numbers: offset x, offset y, vertical and horizontal fade, zoom
// and draw scale in ten-thousandths, then red, green, blue of the background.
struct PageImageGeometry {
  int values[9] = {0, 0, 3000, 3000, 1000, 1000, 0, 0, 0};
};

struct ReaderPosition {
  int page = -1;
  int line = -1;
  int reserved = 0;
  int position = -1;
  double top_fraction = 0;
  double line_offset = 0;
  double bottom_fraction = 0;
  int kind = 0;  // 0 top margin, 1 text, 2 bottom margin and gap
};

class ZuReaderPageController {
 public:
  virtual bool IsSameFont(HFONT font) = 0;
  virtual bool IsSameTextColor(const IntQuad& record) = 0;
  virtual const IntQuad& GetFontRecord() = 0;
  virtual uint32_t GetTextColor() = 0;
  virtual const PageStyle& GetPageStyle() = 0;
  virtual ZuRect GetPageMargins() = 0;
  // True when `rect` is where page `number` belongs; otherwise writes that place into it.
  virtual bool CheckPageLayout(int number, ZuRect* rect) = 0;
  virtual void SetSelectionPage(ZuReaderPage* page) = 0;
  virtual bool KeepsSelection(ZuReaderPage* page) = 0;
  virtual bool IsPageImageMode() = 0;
  virtual void PaintPagePreview(WidgetPainter* painter, HDC hdc, const ZuRect& bounds) = 0;
  virtual void OnPageScrollRange(int) {}
  virtual double GetZoomPercent() = 0;
  virtual int GetPageWidth() = 0;
  virtual int GetPageHeight() = 0;
  virtual HFONT GetDisplayFont() = 0;
  // The width of a text the way the reader measures its lines (not part of the page's painting).
  virtual ~ZuReaderPageController() = default;
};

class ZuPageImageObserver {
 public:
  virtual void OnPageImageChanged(ZuPageImageOprate* panel) = 0;
  virtual ~ZuPageImageObserver() = default;
};

// The reader widget as its scroll layout sees it: while a drag selection runs it takes every mouse
// message of the layout; a press outside the layout ends its press state.
class NativeMessageListenToMe {
 public:
  virtual bool WantsNativeMessages() = 0;
  virtual void OnPressOutside() {}
  virtual ~NativeMessageListenToMe() = default;
};
