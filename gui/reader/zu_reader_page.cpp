// The reader page view.
#include "gui/reader/zu_reader_page.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_ui_context.h"
#include "gui/draw/clip_region_scope.h"
#include "gui/draw/skin_image.h"
#include "gui/text/zu_text_element.h"

namespace {
constexpr uint32_t kNoHideSel = 0x100;  // ES_NOHIDESEL
constexpr int kCaretRoom = 2;
constexpr int kCornerRadius = 2;
}  // namespace

ZuReaderPage::ZuReaderPage(ZuWidget* parent, const IntQuad& font, ZuReaderPageController* controller, HWND window,
                           uint32_t style, bool scroll_bar, ZuTextElementController* text_controller)
    : ZuWidget(parent),
      controller_(controller),
      text_controller_(text_controller),
      window_(window),
      style_(style),
      font_(font),
      scroll_bar_(scroll_bar) {}

ZuReaderPage::~ZuReaderPage() = default;

// ---- Loading -------------------------------------------------------------------------------------

bool ZuReaderPage::EnsureLoaded() {
  if (element_) return element_->GetHost() != nullptr;
  // A page found before it was ever painted takes its place first, so the engine lays the text out
  // at the page's real width.
  if (controller_) {
    ZuRect b = GetBounds();
    if (!controller_->CheckPageLayout(page_number_, &b)) ZuWidget::SetPos(b);
  }
  // With the bar on, the host reports the text's scroll range (only while it has something to
  // scroll, so a page whose text fits hears nothing).
  const uint32_t bars = scroll_bar_ ? static_cast<uint32_t>(WS_VSCROLL) : 0u;
  // Made empty and without a place: what the host reports before the text is in and placed says
  // nothing about the page.
  loading_ = true;
  element_ = new ZuTextElement(this, window_, 0, 0, 0, 0, style_ | kNoHideSel | bars, 1, text_controller_);
  element_->SetEditListener(this);
  element_->SetTextHostListener(this);
  element_->SetTextColor(font_.color);
  if (font_.font) element_->SetFontHandle(font_.font);
  PlaceElement();
  if (own_text_)
    element_->ReplaceSelection(kept_text_);
  else if (!page_text_.empty())
    element_->ReplaceSelection(std::u16string(page_text_));
  element_->SetSelection(0, 0);
  loading_ = false;
  UpdateScrollBar();
  return element_->GetHost() != nullptr;
}

void ZuReaderPage::Unload() {
  if (!element_) return;
  ZuTextElement* e = element_;
  element_ = nullptr;
  DestroyChild(e);
  content_height_ = 0;
  UpdateScrollBar();
}

// ---- Text as the engine holds it -------------------------------------------------------------------

namespace {
// The text as the engine stores it, with the start of every row: CR LF, a lone LF and the paragraph
// separator become one CR, the line separator a vertical tab, and CR CR LF (a soft line break) a
// space within its row; a vertical tab and a form feed break their row too.
std::u16string ToEngine(std::u16string_view text, std::vector<size_t>* row_starts) {
  std::u16string out;
  out.reserve(text.size());
  if (row_starts) row_starts->assign(1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 2 < text.size() && text[i + 1] == u'\r' && text[i + 2] == u'\n') {
      out.push_back(u' ');
      i += 2;
      continue;
    } else if (c == u'\r') {
      out.push_back(u'\r');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n' || c == 0x2029) {
      out.push_back(u'\r');
    } else if (c == 0x0B || c == 0x0C) {
      // A vertical tab or a form feed stays in the text and breaks its row.
      out.push_back(c);
    } else if (c == 0x2028) {
      // The line separator is kept as a vertical tab.
      out.push_back(0x0B);
    } else {
      out.push_back(c);
      continue;
    }
    if (row_starts) row_starts->push_back(out.size());
  }
  return out;
}
}  // namespace

std::u16string ZuReaderPage::EngineText(std::u16string_view text) { return ToEngine(text, nullptr); }

int ZuReaderPage::CountRows(std::u16string_view text) {
  std::vector<size_t> rows;
  ToEngine(text, &rows);
  return static_cast<int>(rows.size());
}

std::u16string ZuReaderPage::GetText() {
  if (element_) return element_->GetText();
  return EngineText(own_text_ ? std::u16string_view(kept_text_) : page_text_);
}

std::u16string ZuReaderPage::GetLine(int index) {
  if (element_) return element_->GetLine(index);
  if (index < 0) return std::u16string();
  std::vector<size_t> rows;
  const std::u16string text = ToEngine(own_text_ ? std::u16string_view(kept_text_) : page_text_, &rows);
  if (static_cast<size_t>(index) >= rows.size()) return std::u16string();
  const size_t start = rows[static_cast<size_t>(index)];
  const bool last = static_cast<size_t>(index) + 1 == rows.size();
  std::u16string line = text.substr(start, last ? std::u16string::npos : rows[static_cast<size_t>(index) + 1] - start);
  // The engine ends its text with a paragraph mark of its own: the last row carries it too.
  if (last) line.push_back(u'\r');
  if (line.size() > 2048) line.resize(2048);
  return line;
}

int ZuReaderPage::GetLineCount() {
  if (element_) return element_->GetLineCount();
  return CountRows(own_text_ ? std::u16string_view(kept_text_) : page_text_);
}

std::u16string ZuReaderPage::GetSelectedText() { return element_ ? element_->GetSelectedText() : std::u16string(); }

void ZuReaderPage::GetSelection(int* start, int* end) {
  if (element_) {
    element_->GetSelection(start, end);
    return;
  }
  if (start) *start = 0;
  if (end) *end = 0;
}

bool ZuReaderPage::HasSelection() {
  int s = 0, e = 0;
  GetSelection(&s, &e);
  return s != e;
}

void ZuReaderPage::ClearSelection() {
  if (!element_) return;
  int s = 0, e = 0;
  element_->GetSelection(&s, &e);
  if (s != e) element_->SetSelection(s, s);
}

bool ZuReaderPage::FindText(int line, int* position, const std::u16string& text, bool forward) {
  if (!EnsureLoaded()) return false;
  return element_->FindText(line, position, text, forward);
}

void ZuReaderPage::SetText(const std::u16string& text) {
  kept_text_ = text;
  own_text_ = true;
  if (element_) {
    element_->SetText(text);
    element_->KillFocus();
  }
}

void ZuReaderPage::ExtendSelection(int x, int y, bool downward, int anchor) {
  if (!EnsureLoaded()) return;
  const ZuRect page = GetFrameRect();
  const ZuRect text = element_->GetFrameRect();
  const int length = element_->GetTextLength();
  if (downward) {
    if (anchor) {
      if (y >= page.top && y <= page.bottom)
        element_->SelectToPoint(x, y, true, anchor);
      else if (y > page.bottom)
        element_->SetSelection(anchor, length);
      else
        element_->SetSelection(0, anchor);
    } else {
      if (y > text.top && y < page.bottom)
        element_->SelectToPoint(x, y, true, 0);
      else if (y >= page.bottom)
        element_->SetSelection(0, length);
      else
        element_->SetSelection(0, 0);
    }
  } else {
    if (anchor) {
      if (page.Contains(x, y))
        element_->SelectToPoint(x, y, false, anchor);
      else if (y < page.top)
        element_->SetSelection(0, anchor);
    } else {
      if (y > page.top && y < page.bottom)
        element_->SelectToPoint(x, y, false, 0);
      else if (y <= text.top)
        element_->SetSelection(0, length);
      else
        element_->SetSelection(0, 0);
    }
  }
}

// ---- Listeners -------------------------------------------------------------------------------------

bool ZuReaderPage::OnChar(const std::u16string& ch) {
  if (ch.empty() || !number_mode_) return true;
  return ch[0] >= u'0' && ch[0] <= u'9';
}

bool ZuReaderPage::OnKeyDown(int vk, ZuWidget*) {
  if (vk == VK_RETURN) {
    // Enter ends a press the text element still holds.
    PointerHolder* holder = GetCaptureWidgetHolder();
    if (element_ && holder->Holds(element_)) holder->ReleaseWidget(nullptr);
    ZuGuiArgs* bag = new ZuGuiArgs(WideToNarrow(element_id, 0));
    bag->SetChildString("ElementId", WideToNarrow(element_id, 0));
    bag->SetChildString("EventName", "KeyEvent");
    bag->SetChildString("Value", "Return");
    key_handlers_.Fire(this, bag);
    bag->Release();
  } else if (vk == VK_TAB && !GetTabId().empty()) {
    // The move runs after this key is done with; the page may be gone by then.
    if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
      base::WeakPtr<ZuWidget> self = GetWeakPtr();
      loop->PostTask(FROM_HERE, [self] {
        if (auto* page = static_cast<ZuReaderPage*>(self.get())) page->MoveFocusToTabTarget();
      });
    }
  }
  return true;
}

void ZuReaderPage::MoveFocusToTabTarget() {
  const std::u16string id = GetTabId();
  if (id.empty() || !element_ || !element_->HasFocus()) return;
  ZuWidget* root = GetRoot();
  ZuWidget* target = root ? root->FindElement(id) : nullptr;
  if (!target || target == this) return;
  element_->KillFocus();
  if (auto* page = dynamic_cast<ZuReaderPage*>(target)) {
    if (page->EnsureLoaded()) page->element_->SelectAll();
  } else {
    target->SetTabFocus();
  }
}

void ZuReaderPage::OnTextChanged(ZuWidget*, const std::u16string& text) {
  if (text == kept_text_) return;
  if (number_mode_) {
    long long value = 0;
    for (char16_t c : text) value = value * 10 + ((c >= u'0' && c <= u'9') ? c - u'0' : 0), value = std::min(value, 1LL << 40);
    std::u16string replacement;
    bool replace = false;
    if (!text.empty() && text.size() > 5) {
      replacement = kept_text_;
      replace = true;
    } else if (value > number_max_) {
      replacement = NarrowToWide(std::to_string(number_max_), 0);
      replace = true;
    } else if (value < number_min_) {
      replacement = NarrowToWide(std::to_string(number_min_), 0);
      replace = true;
    }
    FireScriptEvent(u"textchange");
    if (replace) {
      if (element_) element_->SetText(replacement);
      return;
    }
    kept_text_ = text;
    own_text_ = true;
    return;
  }
  FireScriptEvent(u"textchange");
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs* bag = new ZuGuiArgs(id);
  bag->SetChildString("ElementId", id);
  bag->SetChildString("EventName", "TextChangeEvent");
  bag->SetChildString("Value", WideToNarrow(text, 0));
  text_changed_handlers_.Fire(this, bag);
  bag->Release();
  kept_text_ = text;
  own_text_ = true;
}

void ZuReaderPage::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"KeyEvent") {
    key_handlers_.AddHandler(handler);
  } else if (name == u"TextChanged") {
    text_changed_handlers_.AddHandler(handler);
  } else if (name == u"AllEvent") {
    text_changed_handlers_.AddHandler(handler);
    key_handlers_.AddHandler(handler);
  }
}

void ZuReaderPage::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string n = name, v = value;
  if (n == "default_bk") {
    default_bk_ = v == "true";
  } else if (n == "number") {
    if (v == "true") number_mode_ = true;
    else if (v == "false") number_mode_ = false;
  } else if (n == "auto_height") {
    if (v == "true") auto_height_ = true;
    else if (v == "false") auto_height_ = false;
  } else if (n == "number_max") {
    const int m = std::atoi(value);
    if (m >= 0) number_max_ = m;
  } else if (n == "context_menu") {
    ZuWidget* menu = ZuLoadLayoutDocument(NarrowToWide(v, 0), GetHwnd());
    if (!menu) return;
    // The menu's events go out as the page's own.
    auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
    menu->BindEvent(u"AllEvent", handler);
    handler->Release();
    SetContextMenu(menu);
    context_menu_owned_.reset(menu);
  } else if (n == "pass_word" || n == "align" || n == "read_only" || n == "text" || n == "text_color" ||
             n == "caret_color" || n == "font_size") {
    // These act on the text element: a page placed by a layout makes it now.
    if (!EnsureLoaded()) return;
    if (n == "pass_word" && v == "true") element_->SetPasswordMode();
    else if (n == "align" && v == "center") element_->SetAlignCenter(true);
    else if (n == "read_only" && (v == "true" || v == "false")) element_->SetReadOnly(v == "true");
    else if (n == "text") SetText(NarrowToWide(v, 0));
    else if (n == "text_color") element_->SetTextColor(ParseColorValue(v));
    else if (n == "caret_color") element_->SetCaretColor(ParseColorValue(v));
    else if (n == "font_size")
      element_->SetFont(IsFontYahei() ? u"微软雅黑" : u"宋体", static_cast<int>(std::strtol(value, nullptr, 10)), false,
                        false, false);
  }
}

void ZuReaderPage::OnLButtonDown(ZuWidget*, int x, int y) {
  if (controller_ && HitTest(x, y)) controller_->SetSelectionPage(this);
}

void ZuReaderPage::OnScrollRange(int range) {
  content_height_ = range;
  if (controller_) controller_->OnPageScrollRange(range);
  UpdateScrollBar();
}

void ZuReaderPage::OnScrollBarVisible(bool show) {
  // The host gives its range only while there is something to scroll: its "nothing to scroll" is
  // the one word that the text fits again (after a smaller font, say), so the bar goes too.
  if (show) return;
  content_height_ = 0;
  UpdateScrollBar();
}

// ---- The page's own scroll bar ---------------------------------------------------------------------

void ZuReaderPage::UpdateScrollBar() {
  if (!scroll_bar_ || loading_) return;
  // In the reader a new font or zoom reaches a page before its new place does (both at its next
  // paint, the place right after the font): the text is measured against the place it is about to
  // leave, so the bar waits for the place, which comes back here.
  if (controller_) {
    ZuRect b = GetBounds();
    if (!controller_->CheckPageLayout(page_number_, &b)) return;
  }
  const int d = element_ ? content_height_ - element_->GetHeight() : 0;
  if (d > 0) {
    if (auto_height_) return;
    if (!vbar_) {
      auto* bar = new ZuScrollBar(nullptr, ZuRect(), this, false);
      bar->visible = false;
      bar->SetParent(this);
      InsertChild(bar, 0);
      vbar_ = bar;
    }
    vbar_->visible = true;
    PlaceScrollBar();
    vbar_->SetRange(d);
    vbar_->Show();
    Invalidate();
    return;
  }
  if (!vbar_ || !vbar_->IsVisible()) return;
  vbar_->SetScrollPos(0);
  vbar_->Hide();
  Invalidate();
}

void ZuReaderPage::PlaceScrollBar() {
  if (!vbar_ || !element_) return;
  // Beside the text, over the right margin; it spans the text element's height.
  const ZuRect e = element_->GetBounds();
  vbar_->SetPos(ZuRect().SetXYWH(GetWidth() - kZuScrollBarWidth, e.top, kZuScrollBarWidth, e.Height()));
}

void ZuReaderPage::OnScrollPosChanged(int position, ZuWidget* bar) {
  if (bar && bar == vbar_ && element_) element_->ScrollVerticalTo(position, 0);
}

// ---- Layout and painting ---------------------------------------------------------------------------

void ZuReaderPage::PlaceElement() {
  if (!element_) return;
  if (!controller_) {
    // A page placed by a layout, outside the reader: its text fills it.
    element_->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
    return;
  }
  const PageStyle& style = controller_->GetPageStyle();
  const double zoom = controller_->GetZoomPercent();
  const ZuRect b = GetBounds();
  if (zoom == 100.0) {
    // The engine keeps a pixel of a line for the caret: the widest line gets that room (in the right
    // margin), so it never wraps.
    element_->SetPos(ZuRect().SetXYWH(style.MarginL(), style.MarginU(),
                                      b.Width() - style.MarginL() - style.MarginR() + kCaretRoom,
                                      b.Height() - style.MarginU() - style.MarginB()));
  } else {
    const int l = static_cast<int>(style.margins.left * zoom / 100.0);
    const int t = static_cast<int>(style.margins.top * zoom / 100.0);
    const int w = controller_->GetPageWidth();
    int h = controller_->GetPageHeight();
    if (zoom > 100.0) h = static_cast<int>(h * zoom / 100.0);
    element_->SetPos(ZuRect().SetXYWH(l, t, w, h));
  }
  // The engine lays the text out again at the new width now, not only at its next drawing, so a
  // page that was found but never painted answers its lines as a painted one does.
  if (IQuorTextServices* services = element_->GetTextServices())
    services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE,
                                     TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE);
  // The text's height against the element's new one.
  UpdateScrollBar();
}

void ZuReaderPage::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  PlaceElement();
}

void ZuReaderPage::RefreshFromController() {
  if (!controller_) return;
  if (!controller_->IsSameFont(font_.font)) {
    font_.font = controller_->GetFontRecord().font;
    if (element_ && font_.font) element_->SetFontHandle(font_.font);
  }
  if (!controller_->IsSameTextColor(font_)) {
    font_.color = controller_->GetTextColor();
    if (element_) element_->SetTextColor(font_.color);
  }
  ZuRect b = GetBounds();
  if (!controller_->CheckPageLayout(page_number_, &b)) SetPos(b);
  if (element_ && !controller_->KeepsSelection(this)) ClearSelection();
}

int ZuReaderPage::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  RefreshFromController();
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  EnsureLoaded();
  // A font the page took before it was loaded reaches the new element too.
  const ZuRect clip = dirty.Intersect(frame);
  const int saved = SaveDC(hdc);
  {
    // The page's corners are rounded off.
    ClipRegionScope rounded(hdc, frame, true, kCornerRadius);
    Render(hdc);
    PaintChildren(hdc, clip);
  }
  RestoreDC(hdc, saved);
  return 0;
}

void ZuReaderPage::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  if (loading_) return;
  ZuWidget::InvalidateChildRect(child, rect);
}

void ZuReaderPage::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (vbar_) vbar_->DoPaint(hdc, dirty);
  if (element_) element_->DoPaint(hdc, dirty);
}

int ZuReaderPage::PageNumberPoints(double zoom) { return static_cast<int>(std::ceil(10.0 * zoom / 100.0)); }

ZuRect ZuReaderPage::PageNumberBand() {
  const double zoom = controller_ ? controller_->GetZoomPercent() : 100.0;
  const ZuRect m = controller_ ? controller_->GetPageStyle().margins : ZuRect();
  const int mh = static_cast<int>(m.Height() * zoom / 100.0);
  (void)m;
  const ZuRect b = GetBounds();
  return ZuRect().SetXYWH(b.left, b.bottom - mh, b.Width(), mh);
}

void ZuReaderPage::Render(HDC hdc) {
  if (!controller_) return;
  const PageStyle& style = controller_->GetPageStyle();
  const double zoom = controller_->GetZoomPercent();
  const uint32_t color = controller_->GetTextColor();
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  if (style.show_page) {
    if (controller_->IsPageImageMode()) {
      controller_->PaintPagePreview(&painter, hdc, b);
    } else if (style.color_background) {
      painter.FillRect(hdc, b, style.page_color);
    } else if (style.rendered_background) {
      painter.DrawBitmapExtendEdges(
          hdc, style.rendered_background, b,
          ZuRect().SetXYWH(0, 0, style.rendered_background->width, style.rendered_background->height),
          style.transparency);
    }
  }
  char16_t text[32];
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "- %d -", page_number_);
  size_t n = 0;
  for (; narrow[n] && n < 31; ++n) text[n] = static_cast<char16_t>(narrow[n]);
  text[n] = 0;
  painter.DrawText(hdc, std::u16string(text), u"微软雅黑", PageNumberBand(), color, 1, 1, IsIcoAnti(),
                   PageNumberPoints(zoom), false, false, true, 3, false);
}

int ZuReaderPage::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  if (msg == WM_MOUSEMOVE) {
    // The text element never hears moves (the reader selects across pages); a shown bar does, or
    // it could neither be dragged nor light up.
    if (vbar_ && vbar_->IsVisible()) vbar_->RouteMessage(h, msg, wp, lp, handled);
    return 0;
  }
  ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  return 0;
}

int ZuReaderPage::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool hit = HitTest(p.x, p.y);
  if (hit != active_) {
    active_ = hit;
    Invalidate();
  }
  return 0;
}

int ZuReaderPage::OnRButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  ZuWidget* menu = GetContextMenu();
  ZuWidget* root = GetRoot();
  if (!menu || !root || !HitTest(p.x, p.y)) return 0;
  PlaceMenuAtCursor(menu, ZuPoint(), GetFrameRect());
  menu->ShowAsContextLayer();
  return 0;
}

// ---- Data binding ----------------------------------------------------------------------------------

void ZuReaderPage::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuWidget::BindDocument(key, args);
  SetText(NarrowToWide(args ? args->GetChildString("Value") : std::string(), 0));
}

void ZuReaderPage::CommitData(ZuGuiArgs*) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!GetDocumentBoundFlag() || !registry) return;
  const std::string document = GetBoundDocument();
  const std::string data_key = GetBoundDataKey();
  const std::string data_source = GetBoundDataSource();
  const std::string text = WideToNarrow(GetText(), 0);
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildString("document", document);
  request->SetChildString("data_key", data_key);
  request->SetChildString("data_source", data_source);
  request->SetChildString("data_type", "text");
  request->SetChildString("Value", text);
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  registry->CommitToRemoteDocument(request);
  const bool succeeded = request->GetChildString("succeed") == "true";
  request->Release();
  if (!alive.get()) return;
  // The stored value: document -> data_key -> data_source -> "Value".
  ZuGuiArgs* stored = nullptr;
  if (ZuGuiArgs* doc = registry->FindDocument(document))
    if (!data_key.empty())
      if (ZuGuiArgs* keyed = doc->GetChild(data_key))
        if (ZuGuiArgs* source = keyed->GetChild(data_source)) stored = source->GetChild("Value");
  if (succeeded) {
    if (stored) stored->SetString(text);
    FireScriptEvent(u"commit_succeed");
  } else {
    // Refused: the stored text comes back.
    if (stored) SetText(NarrowToWide(stored->GetString(), 0));
    FireScriptEvent(u"commit_error");
  }
}

void ZuReaderPage::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"GetText") {
    args->SetChildString("EditText", WideToNarrow(GetText(), 0));
  } else if (name == u"Get") {
    args->SetChildString("Value", WideToNarrow(GetText(), 0));
  } else if (name == u"Set") {
    const bool unicode = IsUnicode();
    SetText(unicode ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0));
    if (element_ && unicode && auto_height_) {
      LONG min = 0, max = 0, pos = 0, page = 0;
      BOOL enabled = FALSE;
      element_->GetVScrollInfo(&min, &max, &pos, &page, &enabled);
      OnScrollRange(static_cast<int>(max - min + 100));
    }
    if (element_) element_->ScrollVerticalTo(0);
  } else if (name == u"AppendText") {
    if (EnsureLoaded()) element_->AppendText(NarrowToWide(args->GetChildString("Value"), 0), false);
  } else if (name == u"LoadFile") {
    size_t length = 0;
    const std::u16string path = args->GetChildWString("Value");
    uint8_t* data = ReadWholeFileW(path.c_str(), u"rb", &length);
    if (data && length > 0) {
      const char* bytes = reinterpret_cast<const char*>(data);
      size_t n = 0;
      while (n < length && bytes[n] != 0) ++n;
      file_bytes_.assign(bytes, n);
      SetText(NarrowToWide(file_bytes_, 0));
    }
    delete[] data;
    if (element_) element_->ScrollVerticalTo(0);
  } else if (name == u"UTF8" || name == u"ANSI") {
    // The ANSI code page is UTF-8 here, so both read the kept bytes as UTF-8.
    SetText(NarrowToWide(file_bytes_, 0));
    if (element_) element_->ScrollVerticalTo(0);
  }
}
