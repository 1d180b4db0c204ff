// Font rows and world rows of the combo box's drop-down list.
#include "gui/lists/zu_list_font_world_items.h"

#include "gui/core/widget_painter.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

constexpr char16_t kFace[] = u"微软雅黑";
constexpr int kFontTypeTrueType = 4;
constexpr int kFontTypeOpenType = 2;

// The two marks are loaded once, when the first font row is made, and kept by the skin cache.
SkinImage* g_true_type_mark = nullptr;
SkinImage* g_open_type_mark = nullptr;
bool g_marks_loaded = false;

void LoadMarks() {
  if (g_marks_loaded) return;
  // Set before loading, so a picture that cannot be found is not looked up again for every row.
  g_marks_loaded = true;
  g_true_type_mark = GetSkinImage(u"pop_win/true_type.png");
  g_open_type_mark = GetSkinImage(u"pop_win/open_type.png");
}

}  // namespace

// ---- ZuListFontItem ----

ZuListFontItem::ZuListFontItem(ZuWidget* parent, BaseListItemController* controller)
    : BaseListItem(parent, controller, nullptr, std::u16string()) {
  LoadMarks();
}

void ZuListFontItem::SetFontInfo(const ZuFontRecord& record, const std::u16string& sample_text) {
  text_ = record.face_name;
  font_kind_ = record.font_type;
  sample_text_ = sample_text;
  WidgetPainter painter(this);
  int width = 0;
  // Measured at size 10, the size Render uses for the name; the two must change together, or the
  // sample would overlap the name or drift away from it.
  painter.MeasureTextWidth(text_, &width, kFace, 10, false);
  name_width_ = width;
}

void ZuListFontItem::PaintMark(HDC hdc) {
  SkinImage* mark = nullptr;
  if (font_kind_ == kFontTypeTrueType)
    mark = g_true_type_mark;
  else if (font_kind_ == kFontTypeOpenType && g_true_type_mark)
    mark = g_open_type_mark;
  // A row without a usable mark keeps the empty space, so names stay aligned.
  if (!mark || !mark->bitmap) return;
  const ZuRect& b = bounds;
  WidgetPainter painter(this);
  // The 16-pixel mark is centred and set one pixel lower: in a row 20 high it starts 3 pixels from
  // the top.
  painter.DrawBitmap(hdc, mark->bitmap, ZuRect().SetXYWH(b.left + 2, b.top + 1 + (b.Height() - 16) / 2, 16, 16),
                     ZuRect(0, 0, 16, 16), 255);
}

void ZuListFontItem::Render(HDC hdc) {
  // A row without a controller paints nothing, and one without a style falls back to the plain row
  // of the base class.
  if (!item_controller_) return;
  StyleStateSet* style = GetClassStyle();
  if (!style) {
    BaseListItem::Render(hdc);
    return;
  }
  const ZuRect& b = bounds;
  const bool hovered = IsHovered();
  const StyleRecord& record = hovered ? style->onmouseover() : style->normal();
  if (hovered) PaintHoverFill(hdc, style->onmouseover().bk_color);
  PaintMark(hdc);
  // The 18 pixels on the left are the mark's 2-pixel margin and its width of 16.
  PaintRowText(hdc, text_, ZuRect().SetXYWH(b.left + 18, b.top, b.Width() - 18, b.Height()), record.text_color, 10);
  WidgetPainter painter(this);
  // The painter draws every face name with the interface face: the sample shows the characters of
  // the font's character set, not its glyph shapes.
  painter.DrawTextWithFont(hdc, sample_text_, hovered ? std::u16string() : text_,
                           ZuRect().SetXYWH(b.left + 21 + name_width_, b.top, b.Width() - 10, b.Height()),
                           record.text_color, 0, 1, true, 10, false, false, false, 3);
}

// ---- ZuListWorldItem ----

ZuListWorldItem::ZuListWorldItem(ZuWidget* parent, BaseListItemController* controller)
    : BaseListItem(parent, controller, nullptr, std::u16string()) {}

void ZuListWorldItem::SetInfo(const ListItemInfo& info) {
  info_ = info;
  // The base row works with text_, so the name is kept there as well as in info_; both are set
  // together here.
  text_ = info.text;
}

void ZuListWorldItem::Render(HDC hdc) {
  StyleStateSet* style = GetClassStyle();
  // Unlike the font row, there is no fallback to the base class: without a style nothing is drawn.
  if (!item_controller_ || !style) return;
  const ZuRect& b = bounds;
  const ZuRect& a = info_.source_rect;
  const ZuRect& p = info_.padding_rect;
  // The padding's left is the space before the flag and its width the gap after it. With left 5,
  // width 8 and a flag 24 wide, the flag covers 5 to 29 and the text starts at 37.
  const int offset = p.left + p.Width() + a.Width();
  const int dy = (b.Height() - a.Height()) / 2;
  const bool hovered = IsHovered();
  if (hovered) PaintHoverFill(hdc, style->onmouseover().bk_color);
  // An entry with no flag skips the picture only; the name is still drawn, and an empty source
  // rectangle adds no width to its indent.
  if (info_.image && info_.image->bitmap && a.Width() > 0 && a.Height() > 0) {
    WidgetPainter painter(this);
    painter.DrawBitmap(hdc, info_.image->bitmap, ZuRect().SetXYWH(b.left + p.left, b.top + dy, a.Width(), a.Height()),
                       a, 255);
  }
  const uint32_t color = hovered ? style->onmouseover().text_color : style->normal().text_color;
  PaintRowText(hdc, text_, ZuRect().SetXYWH(b.left + offset, b.top, b.Width() - offset, b.Height()), color, 10);
}
