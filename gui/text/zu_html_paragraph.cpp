/*
 * Shows a text as a column of one-line child widgets and lets a mouse drag select across them. The
 * text, from the attribute or a "Set" command, is cut into lines with character widths from one
 * shared table, which also serves hit testing. A press on a line makes it the anchor and points
 * the process-wide rubber band at its paragraph. As the band changes, the paragraph passes the
 * cursor to the lines it covers and clears the others. Each line then works out its own
 * highlighted part and paints it.
 */
#include "gui/text/zu_html_paragraph.h"

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

namespace {

[[maybe_unused]] const bool kRegHtml =
    RegisterWidgetTag("ZuHtml", [](ZuWidget* p) -> ZuWidget* { return new ZuHtmlParagraph(p); });

// The one rubber band of the process, re-targeted to the paragraph pressed last.
RectSelectWidget* g_selector = nullptr;

}  // namespace

// ---- CharWidthTable ----

CharWidthTable* GetCharWidthTable() { return CharWidthTable::Get(); }

// The table is built on the first call and kept. A failed build is remembered as null and not
// tried again, so callers must check the result.
CharWidthTable* CharWidthTable::Get() {
  static CharWidthTable* table = [] {
    auto* t = new CharWidthTable();
    if (!t->Build()) {
      delete t;
      return static_cast<CharWidthTable*>(nullptr);
    }
    return t;
  }();
  return table;
}

bool CharWidthTable::Build() {
  display_dc_ = CreateDCA("display", nullptr, nullptr, nullptr);
  if (!display_dc_) return false;
  measure_dc_ = CreateCompatibleDC(display_dc_);
  if (!measure_dc_) return false;
  // Turns 10 points into pixels: at 96 dpi, 10 * 96 / 72 rounds to 13. The negative height passed
  // below asks for character height rather than cell height. Face and size must match those Render
  // draws with, or the highlight drifts from the glyphs.
  font_size_ = MulDiv(10, GetDeviceCaps(display_dc_, LOGPIXELSY), 72);
  HFONT font = CreateFontW(-font_size_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"微软雅黑");
  if (!font) return false;
  SetMapMode(measure_dc_, MM_TEXT);
  SelectObject(measure_dc_, font);
  SIZE size = {0, 0};
  GetTextExtentPointA(measure_dc_, " ", 1, &size);
  space_width_ = size.cx;
  // One entry for each UTF-16 code unit, as the range asked for below includes 0xFFFF.
  widths_.assign(0x10000, 0);
  GetCharWidthW(measure_dc_, 0, 0xFFFF, widths_.data());
  // One CJK character (命), measured with the wide call.
  size = SIZE{0, 0};
  GetTextExtentPoint32W(measure_dc_, u"\u547D", 1, &size);
  cjk_width_ = size.cx;
  DeleteObject(font);  // it stays selected for the measuring DC
  return true;
}

int CharWidthTable::GetTextWidth(const std::u16string& text) const {
  int width = 0;
  // Code units above 0x7E count as one CJK character each, so an accented letter gets the full CJK
  // width and a surrogate pair gets it twice.
  for (char16_t u : text) width += u <= 0x7E ? widths_[u] : cjk_width_;
  return width;
}

int CharWidthTable::GetAverageCharWidth() const {
  TEXTMETRICW tm = {};
  GetTextMetricsW(measure_dc_, &tm);
  return tm.tmAveCharWidth;
}

int CharWidthTable::GetLineHeight() const {
  TEXTMETRICW tm = {};
  GetTextMetricsW(measure_dc_, &tm);
  return tm.tmHeight;
}

// ---- ZuEditElement ----

ZuEditElement::ZuEditElement(ZuWidget* parent, const ZuRect& rect, const std::u16string& text,
                             ZuEditElementController* controller, int line)
    : ZuWidget(parent), text_(text), line_(line), controller_(controller) {
  CharWidthTable* table = GetCharWidthTable();
  // The width comes from the text, not from the rectangle passed in; without a table it is 0.
  SetBoundsRect(ZuRect().SetXYWH(rect.left, rect.top, table ? table->GetTextWidth(text) : 0, rect.Height()));
}

// A newline that ended the line stays in text_, so indices and widths count it, but it is not
// drawn.
std::u16string ZuEditElement::Shown() const {
  if (!text_.empty() && CharWidthTable::IsNewline(text_.back())) return text_.substr(0, text_.size() - 1);
  return text_;
}

// Adds up widths until the sum reaches the point, then answers that character's right edge, with
// the index just after it. With three characters 7 wide, offset 10 gives index 2 and pixel 14;
// beyond the end, the full length and width.
int ZuEditElement::HitTestChar(const ZuPoint& point, int* index) {
  CharWidthTable* table = GetCharWidthTable();
  const int px = point.x - GetFrameRect().left;
  int dummy = 0;
  if (!index) index = &dummy;
  if (!table || px < 1) {
    *index = 0;
    return 0;
  }
  int s = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    s += table->GetCharWidth(text_[i]);
    if (s > px) {
      // Only the first character has a left half that selects nothing: at width 7, offset 2 gives
      // index 0, while offset 3 gives index 1.
      if (i == 0 && px < s / 2) {
        *index = 0;
        return 0;
      }
      *index = static_cast<int>(i) + 1;
      return s;
    }
    if (s == px) {
      *index = static_cast<int>(i) + 1;
      return s;
    }
  }
  *index = static_cast<int>(text_.size());
  return s;
}

void ZuEditElement::UpdateSelection(const ZuPoint& p) {
  const ZuRect f = GetFrameRect();
  const int length = static_cast<int>(text_.size());
  if (controller_ && controller_->IsAnchor(this)) {
    // Beside the line counts as on it: the edge nearest the cursor, or the line's end.
    if (f.top <= p.y && p.y < f.bottom) {
      const int before = current_pixel_;
      current_pixel_ = HitTestChar(p, &end_index_);
      if (current_pixel_ != before) has_selection_ = true;
    } else if (f.bottom < p.y) {
      // The cursor is below the anchor line, so the selection runs from the pressed character to
      // the end of the line; the last branch runs it back to the start.
      end_index_ = length;
      current_pixel_ = GetWidth();
      has_selection_ = true;
    } else {
      end_index_ = 0;
      current_pixel_ = 0;
      has_selection_ = true;
    }
  } else if (f.Contains(p.x, p.y)) {
    whole_line_ = false;
    const int before = current_pixel_;
    current_pixel_ = HitTestChar(p, &end_index_);
    if (current_pixel_ != before) has_selection_ = true;
    const int anchor_line = controller_ ? controller_->GetAnchorLine() : -1;
    if (anchor_line < line_) {
      start_index_ = 0;
      start_pixel_ = 0;
    } else {
      start_index_ = length;
      start_pixel_ = GetWidth();
    }
  } else {
    // Neither the anchor nor under the cursor, yet reached by the band: the line is selected
    // whole.
    whole_line_ = true;
  }
  Invalidate();
}

void ZuEditElement::ClearSelection() {
  // The pixel offsets keep their old values; with this flag off Render does not use them.
  has_selection_ = false;
  whole_line_ = false;
  start_index_ = end_index_ = 0;
  Invalidate();
}

int ZuEditElement::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTestRowBand(p.x, p.y)) return 0;
  // Must come before the start is set, because the controller clears every line, this one
  // included.
  if (controller_) controller_->OnElementPressed(this);
  start_index_ = end_index_ = 0;
  pressed_ = true;
  has_selection_ = false;
  const int before = start_pixel_;
  start_pixel_ = HitTestChar(p, &start_index_);
  if (start_pixel_ != before) Invalidate();
  return 0;
}

int ZuEditElement::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return 1;
}

void ZuEditElement::Render(HDC hdc) {
  const std::u16string shown = Shown();
  if (shown.empty()) return;
  const ZuRect b = GetBounds();
  WidgetPainter painter(this);
  if (whole_line_) {
    painter.FillRect(hdc, b, kSelectionColor);
    painter.DrawTextGdi(hdc, shown, b, u"微软雅黑", 0xFFFFFFFFu, 10);
    return;
  }
  painter.DrawTextGdi(hdc, shown, b, u"微软雅黑", 0xFF000000u, 10);
  if (start_index_ == end_index_ || !has_selection_) return;
  // A backward drag leaves the end before the start. Index and pixel are swapped together, so the
  // band's width stays positive.
  const bool start_first = start_index_ < end_index_;
  const int a = start_first ? start_index_ : end_index_;
  const int e = start_first ? end_index_ : start_index_;
  const int ax = start_first ? start_pixel_ : current_pixel_;
  const int ex = start_first ? current_pixel_ : start_pixel_;
  const ZuRect band = ZuRect().SetXYWH(b.left + ax, b.top, ex - ax, b.Height());
  painter.FillRect(hdc, band, kSelectionColor);
  // The end index may count the undrawn newline: for "ab" plus a newline fully selected, it is 3
  // and is cut to 2.
  const int to = std::min<int>(e, static_cast<int>(shown.size()));
  if (to > a) painter.DrawTextGdi(hdc, shown.substr(static_cast<size_t>(a), static_cast<size_t>(to - a)), band,
                                  u"微软雅黑", 0xFFFFFFFFu, 10);
}

// ---- ZuHtmlParagraph ----

ZuHtmlParagraph::ZuHtmlParagraph(ZuWidget* parent) : ZuWidget(parent) {}

ZuHtmlParagraph::~ZuHtmlParagraph() {
  // The band outlives the paragraph, so it must not keep pointing here. If another paragraph has
  // taken it since, it is left alone.
  if (g_selector && g_selector->GetParent() == this) {
    g_selector->SetParent(nullptr);
    g_selector->SetObserver(nullptr);
  }
}

RectSelectWidget* ZuHtmlParagraph::GetSelector() { return g_selector; }

ZuEditElement* ZuHtmlParagraph::GetLine(int i) const { return dynamic_cast<ZuEditElement*>(GetChild(i)); }

// The cast holds because only OnElementPressed sets anchor_, and always from a ZuEditElement. The
// weak pointer gives null once that line is deleted.
ZuEditElement* ZuHtmlParagraph::GetAnchor() const { return static_cast<ZuEditElement*>(anchor_.get()); }

int ZuHtmlParagraph::GetAnchorLine() {
  ZuEditElement* anchor = GetAnchor();
  return anchor ? anchor->line() : -1;
}

void ZuHtmlParagraph::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (name && value && std::string(name) == "text") text_ = NarrowToWide(value, 0);
}

void ZuHtmlParagraph::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Layout waits for the first position because wrapping needs the width. Later calls move the
  // paragraph without wrapping the text again.
  if (laid_out_) return;
  laid_out_ = true;
  LayoutText(text_);
}

void ZuHtmlParagraph::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name == u"Set" && args && !IsExecDisabled()) LayoutText(NarrowToWide(args->GetChildString("Value"), 0));
}

void ZuHtmlParagraph::LayoutText(const std::u16string& text) {
  // The lines of an earlier text go: a new text replaces them.
  anchor_.reset();
  DeleteChildren();
  CharWidthTable* table = GetCharWidthTable();
  if (!table) {
    Invalidate();
    return;
  }
  const int W = GetWidth();
  const int h = table->GetLineHeight();
  int sum = 0;
  size_t line_start = 0;
  int line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    sum += table->GetCharWidth(text[i]);
    // The character that crosses the width stays on the line: with W = 100 and characters 30 wide,
    // the fourth brings the sum to 120 and ends the line, which is then 120 wide.
    if (sum > W || CharWidthTable::IsNewline(text[i])) {
      new ZuEditElement(this, ZuRect().SetXYWH(0, line * h, W, h), text.substr(line_start, i + 1 - line_start), this,
                        line);
      sum = 0;
      line_start = i + 1;
      ++line;
    }
  }
  // The rest without a closing newline. A text that ends in a newline gets no empty last line, and
  // an empty text gets no lines.
  if (line_start < text.size())
    new ZuEditElement(this, ZuRect().SetXYWH(0, line * h, W, h), text.substr(line_start), this, line);
  Invalidate();
}

int ZuHtmlParagraph::ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  // The band sees the message before the child lines do.
  if (g_selector) g_selector->RouteMessage(hwnd, msg, wp, lp, handled);
  return ZuWidget::ForwardMessage(hwnd, msg, wp, lp, handled);
}

void ZuHtmlParagraph::OnElementPressed(ZuEditElement* element) {
  for (int i = 0; i < GetChildCount(); ++i)
    if (ZuEditElement* line = GetLine(i)) line->ClearSelection();
  Invalidate();
  anchor_ = element ? element->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  if (!g_selector) {
    g_selector = new RectSelectWidget(nullptr, this, false);
  } else {
    g_selector->SetObserver(this);
  }
  g_selector->SetParent(this);
  // Started last, once the band has its new parent and observer, so that its changes are reported
  // to this paragraph.
  g_selector->BeginSelect(GetCursorClientPos());
}

void ZuHtmlParagraph::OnSelectChanged(ZuRect rect) {
  const ZuPoint p = GetCursorClientPos();
  for (int i = 0; i < GetChildCount(); ++i) {
    ZuEditElement* line = GetLine(i);
    if (!line) continue;
    const ZuRect f = line->GetFrameRect();
    // The second test catches lines too short to touch the band sideways: with a band from y 5 to
    // 45 to the right of a line whose top is 20, that line still counts.
    if (f.Intersects(rect) || (rect.top < f.top && f.top < rect.bottom))
      line->UpdateSelection(p);
    else
      line->ClearSelection();
  }
}

void ZuHtmlParagraph::OnSelectEnded(ZuRect) { Invalidate(); }
