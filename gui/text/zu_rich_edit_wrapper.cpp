// The edit box: construction, attributes, layout, painting, mouse and the scroll bar.
#include "gui/text/zu_rich_edit_wrapper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/zu_string_util.h"
#include "gui/controls/zu_label.h"
#include "gui/controls/zu_shadow_widget.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

namespace {

// Style words of the four layout tags.
constexpr unsigned kRichEditStyle = 0x202044;
constexpr unsigned kEditStyle = 0x80;
// Both read styles contain the ES_READONLY bit (0x800), which the constructor tests to choose the
// read-only look; the two styles above do not.
constexpr unsigned kRichEditReadStyle = 0x200844;
constexpr unsigned kEditReadStyle = 0x280880;

HWND ParentWindow(ZuWidget* parent) { return parent ? parent->GetHwnd() : nullptr; }

// The bool exists so that its initialiser runs the registration at program start. The
// constructor's last argument decides the kind of box: true gives a multi-line one with a scroll
// bar, false a single line.
[[maybe_unused]] const bool kRegRichEdit = RegisterWidgetTag("RichEdit", [](ZuWidget* p) -> ZuWidget* {
  return new ZuRichEditWrapper(p, ParentWindow(p), kRichEditStyle, true);
});
[[maybe_unused]] const bool kRegEdit = RegisterWidgetTag("Edit", [](ZuWidget* p) -> ZuWidget* {
  return new ZuRichEditWrapper(p, ParentWindow(p), kEditStyle, false);
});
[[maybe_unused]] const bool kRegRichEditRead = RegisterWidgetTag("RichEditRead", [](ZuWidget* p) -> ZuWidget* {
  return new ZuRichEditWrapper(p, ParentWindow(p), kRichEditReadStyle, true);
});
[[maybe_unused]] const bool kRegEditRead = RegisterWidgetTag("EditRead", [](ZuWidget* p) -> ZuWidget* {
  return new ZuRichEditWrapper(p, ParentWindow(p), kEditReadStyle, false);
});

// "true" / "false" setting; any other word leaves it.
void ApplyBoolBoth(bool* target, const std::string& value) {
  if (value == "true")
    *target = true;
  else if (value == "false")
    *target = false;
}

}  // namespace

// A null widget gives false, so the "parent_shadow" attribute can pass the box's parent without
// testing it first.
bool IsShadowFrame(ZuWidget* widget) { return dynamic_cast<ZuShadowWidget*>(widget) != nullptr; }

namespace {

// The line height of the box's font (the face and points ZuRichEdit::SetFont makes it from).
int LineHeightOf(const std::u16string& face, int points) {
  LOGFONTW lf = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfHeight = -MulDiv(points, 96, 72);
  if (ZuWidget::IsHighDpi())
    lf.lfHeight = static_cast<LONG>(static_cast<double>(lf.lfHeight) * ZuWidget::GetScaleFactor());
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1)) * sizeof(WCHAR));
  lf.lfCharSet = DEFAULT_CHARSET;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm = {};
  const int height = GetTextMetricsW(dc, &tm) ? tm.tmHeight : 0;
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return height;
}

}  // namespace

ZuRichEditWrapper::ZuRichEditWrapper(ZuWidget* parent, HWND window, unsigned style, bool multi_line)
    : ZuVerticalScrollArea(parent, ZuRect(), 20, false), multi_line_(multi_line) {
  // Only the look is decided here; the edit gets the style word itself and takes its own read-only
  // state from that.
  readonly_look_ = (style & ES_READONLY) != 0;
  // Created with an empty rectangle: SetPos() gives it its real place. ES_NOHIDESEL keeps the
  // selection visible while the edit is without focus.
  rich_edit_ = new ZuRichEdit(this, window, 0, 0, 0, 0, style | ES_NOHIDESEL, 1);
  rich_edit_->SetEditListener(this);
  rich_edit_->SetController(this);
  rich_edit_->SetTextColor(0xfe301c00u);
  if (IsFontYahei()) {
    rich_edit_->SetFont(u"微软雅黑", 10, false, false, false);
    line_height_ = LineHeightOf(u"微软雅黑", 10);
  } else {
    rich_edit_->SetFont(u"宋体", 12, false, false, false);
    line_height_ = LineHeightOf(u"宋体", 12);
  }
  editable_bk_ = GetSkinImage(u"pop_win/input2.png");
  readonly_bk_ = GetSkinImage(u"pop_win/input.png");
  if (multi_line_) {
    UpdateScrollRange();
  } else {
    ZuScrollBar* bar = GetVScrollBar();
    bar->SetScrollPos(0);
    bar->Hide();
  }
  // Connected last: the notifications use the scroll bar and the edit, and both are set up by now.
  rich_edit_->SetTextHostListener(this);
}

ZuRichEditWrapper::~ZuRichEditWrapper() {
  // The menu may be shown as the root's context layer: it is held there weakly.
  delete context_menu_tree_;
  context_menu_tree_ = nullptr;
  key_event_.Clear();
  text_change_event_.Clear();
}

// ---- Public operations ----

std::u16string ZuRichEditWrapper::GetText() { return rich_edit_ ? rich_edit_->GetText() : std::u16string(); }

void ZuRichEditWrapper::SetText(const std::u16string& text) {
  // Recorded before the edit gets the text, so a change notice raised during that call already
  // finds the new value. Setting the text from code also takes the focus away from the edit.
  current_text_ = text;
  if (!rich_edit_) return;
  rich_edit_->SetText(text);
  rich_edit_->KillFocus();
}

void ZuRichEditWrapper::SelectAll() {
  if (rich_edit_) rich_edit_->SelectAll();
  active_look_ = true;
}

void ZuRichEditWrapper::SetReadOnly(bool on) {
  if (rich_edit_) rich_edit_->SetReadOnly(on);
}

void ZuRichEditWrapper::SetTextColor(uint32_t color) {
  if (rich_edit_) rich_edit_->SetTextColor(color);
}

void ZuRichEditWrapper::SetNumberMax(int n) {
  // A negative limit is ignored rather than stored, and an unchanged one costs no repaint.
  if (n < 0 || n == number_max_) return;
  number_max_ = n;
  Invalidate();
}

void ZuRichEditWrapper::SetNumberMin(int n) {
  if (n < 0 || n == number_min_) return;
  number_min_ = n;
  Invalidate();
}

void ZuRichEditWrapper::CompleteComposition() {
  if (rich_edit_) rich_edit_->CompleteComposition();
}

void ZuRichEditWrapper::ShowActiveLook() {
  // With a shadow frame around the box, the frame carries the active mark and is the one
  // repainted. The pointer is weak, so a frame that has gone leaves the box to repaint itself.
  if (ZuWidget* shadow = shadow_parent_.get()) {
    shadow->SetActiveMark(1);
    shadow->Invalidate();
  } else {
    Invalidate();
  }
}

void ZuRichEditWrapper::SetActiveLookOff() {
  active_look_ = false;
  ZuWidget* shadow = shadow_parent_.get();
  // A frame whose mark is already 0 needs no repaint, so this case falls through to repainting the
  // box, whose own active_look_ has just been cleared.
  if (shadow && shadow->GetActiveMark() != 0) {
    shadow->SetActiveMark(0);
    shadow->Invalidate();
  } else {
    Invalidate();
  }
}

// The unchecked cast holds because SetPos() stores only a widget that passed a dynamic_cast to
// this type. The result is null when there is no label or it has been destroyed.
ZuLableWidget* ZuRichEditWrapper::GetLimitLabel() const { return static_cast<ZuLableWidget*>(limit_label_.get()); }

SkinImage* ZuRichEditWrapper::BackgroundImage() { return readonly_look_ ? readonly_bk_ : editable_bk_; }

// ---- Attributes ----

void ZuRichEditWrapper::SetAttribute(const char* name, const char* value_cstr) {
  // The base class sees every attribute first, including those handled below, and is the only one
  // to act on names this chain does not know.
  ZuVerticalScrollArea::SetAttribute(name, value_cstr);
  if (!name || !value_cstr) return;
  const std::string n = name;
  const std::string value = value_cstr;
  if (n == "pass_word") {
    // One way only: "false" does not bring the plain text back.
    if (value == "true" && rich_edit_) rich_edit_->SetPasswordMode();
  } else if (n == "default_bk") {
    // Unlike the attributes that go through ApplyBoolBoth(), any word other than "true" turns this
    // off.
    default_bk_ = value == "true";
  } else if (n == "parent_shadow") {
    parent_shadow_ = value == "true";
    // Only a direct parent that is a shadow frame is taken, and it is held weakly, since the box
    // does not own it.
    if (parent_shadow_ && IsShadowFrame(parent)) shadow_parent_ = parent->GetWeakPtr();
  } else if (n == "number") {
    ApplyBoolBoth(&number_mode_, value);
  } else if (n == "align") {
    if (value == "center" && rich_edit_) rich_edit_->SetAlignCenter(true);
  } else if (n == "read_only") {
    if (value == "true") {
      if (rich_edit_) rich_edit_->SetReadOnly(true);
      readonly_look_ = true;
    } else if (value == "false") {
      // The look stays as it was.
      if (rich_edit_) rich_edit_->SetReadOnly(false);
    }
  } else if (n == "auto_height") {
    ApplyBoolBoth(&auto_height_, value);
  } else if (n == "disable_tab") {
    ApplyBoolBoth(&disable_tab_, value);
  } else if (n == "limit") {
    limit_ = std::atoi(value.c_str());
  } else if (n == "number_max") {
    // atoi gives 0 for a word that is not a number, and 0 passes the test below, so such a word
    // sets the limit to 0.
    const int v = std::atoi(value.c_str());
    if (v >= 0) number_max_ = v;
  } else if (n == "text") {
    // Goes straight to the edit: unlike SetText(), it changes neither current_text_ nor the focus.
    if (rich_edit_) rich_edit_->SetText(NarrowToWide(value, 0));
  } else if (n == "text_color") {
    if (rich_edit_) rich_edit_->SetTextColor(ParseColorValue(value));
  } else if (n == "caret_color") {
    if (rich_edit_) rich_edit_->SetCaretColor(ParseColorValue(value));
  } else if (n == "sel_color") {
    // The top byte is cut off because GetSysColor() returns this value as a COLORREF, where that
    // byte must be zero: 0xFF336699 becomes 0x00336699.
    sel_color_ = ParseColorValue(value) & 0x00FFFFFFu;
  } else if (n == "sel_color_text") {
    sel_text_color_ = ParseColorValue(value) & 0x00FFFFFFu;
  } else if (n == "tooltip_color") {
    placeholder_color_ = ParseColorValue(value);
  } else if (n == "tooltip_text") {
    placeholder_ = NarrowToWide(value, 0);
    if (!placeholder_.empty()) has_placeholder_ = true;
  } else if (n == "tooltip_text_padding") {
    int32_t v[4];
    ParseFourInts(value, v);
    // Packs the four numbers so that Width() is v[0] + v[2] and Height() is v[1] + v[3]. "4,2,6,8"
    // is stored as (4, 2, 14, 12), which is 10 wide and 10 high.
    placeholder_padding_ = ZuRect(v[0], v[1], 2 * v[0] + v[2], 2 * v[1] + v[3]);
  } else if (n == "context_menu") {
    AbstractWidgetFactory* factory = GetWidgetFactory();
    ZuWidget* menu = factory ? factory->LoadLayoutDocument(NarrowToWide(value, 0), GetHwnd()) : nullptr;
    // The old menu is replaced only once the new layout has loaded; a failed load keeps it. Keep
    // the delete and the two lines after it together, since the old tree is gone before
    // SetContextMenu() gets the new one.
    if (menu) {
      ZuGuiEventHandler* handler = MakeZuEventHandler(this, &ZuRichEditWrapper::OnMenuEvent);
      menu->BindEvent(u"AllEvent", handler);
      handler->Release();
      delete context_menu_tree_;
      context_menu_tree_ = menu;
      SetContextMenu(menu);
    }
  } else if (n == "font_size") {
    const int points = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    if (rich_edit_) rich_edit_->SetFont(IsFontYahei() ? u"微软雅黑" : u"宋体", points, false, false, false);
    // Must use the same face and points as the edit's font. The relayout then centres a single
    // line by the new height.
    line_height_ = LineHeightOf(IsFontYahei() ? u"微软雅黑" : u"宋体", points);
    Relayout();
  }
}

// ---- Layout ----

void ZuRichEditWrapper::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Looked up again at each layout. An element of that name but of another type counts as no
  // label.
  ZuWidget* label = parent ? parent->GetElement(u"LableLimit") : nullptr;
  limit_label_ = dynamic_cast<ZuLableWidget*>(label) ? label->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  const int W = GetWidth(), H = GetHeight();
  if (!rich_edit_) return;
  if (inset_) {
    if (multi_line_) {
      // Leaves 3 pixels on the left and 13 on the right for the bar: at W = 200 the edit runs from
      // 3 to 187.
      rich_edit_->SetPos(ZuRect().SetXYWH(3, 3, W - 16, H - 6));
    } else {
      // One line, in the middle of the box: the text and the caret do not sit at its top edge.
      const int lift = line_height_ > 0 && H - 6 > line_height_ ? (H - 6 - line_height_) / 2 : 0;
      // The lift is taken off the height as well, so the bottom margin stays at 3. With H = 30 and
      // a line height of 16, the lift is (24 - 16) / 2 = 4, the edit starts at 7 and is 20 high.
      rich_edit_->SetPos(ZuRect().SetXYWH(3, 3 + lift, W - 6, H - 6 - lift));
    }
    if (multi_line_) {
      GetVScrollBar()->SetPos(ZuRect().SetXYWH(W - scroll_bar_width_ - 2, 3, scroll_bar_width_, H - 6));
      // Needs the edit's new height, so it comes after the edit has been placed.
      UpdateScrollRange();
    }
  } else {
    rich_edit_->SetPos(ZuRect().SetXYWH(0, 0, W, H));
  }
}

void ZuRichEditWrapper::UpdateScrollRange() {
  // Single-line boxes keep their bar hidden; the area's own row rule never applies here.
  if (!multi_line_ || !rich_edit_) return;
  ZuScrollBar* bar = GetVScrollBar();
  if (!host_bar_on_) {
    bar->Hide();
    return;
  }
  // The range is the part of the content that does not fit: 500 pixels of text in an edit 120 high
  // scroll by 380. Content that fits gives 0 or less and hides the bar.
  const int range = content_height_ - rich_edit_->GetHeight();
  if (range < 1) {
    bar->Hide();
    return;
  }
  // The box grows with its content in this mode, so the bar is given no range and is not shown
  // from here.
  if (auto_height_) return;
  bar->SetRange(range);
  bar->Show();
}

// ---- Text host notifications ----

void ZuRichEditWrapper::OnScrollRange(int range) {
  content_height_ = range;
  if (auto_height_) {
    // A height above 10000 is not applied to the box, though content_height_ already holds it.
    if (range > 10000) return;
    SetHeight(range);
    if (parent && parent->GetWidth() > 0) {
      parent->SetHeight(range);
      if (ZuWidget* grand = parent->GetParent()) {
        // The zero width leaves the grandparent's layout to set a new one. Until it does, a
        // notification that comes back in here fails the width test above and starts no second
        // relayout.
        parent->SetWidth(0);
        grand->Relayout();
      }
    }
  }
  if (rich_edit_) UpdateScrollRange();
}

void ZuRichEditWrapper::OnScrollPos(int position) {
  // The engine moved: the bar follows without sending the engine its own position back.
  syncing_bar_ = true;
  GetVScrollBar()->SetScrollPos(position);
  syncing_bar_ = false;
}

void ZuRichEditWrapper::OnScrollBarVisible(bool show) {
  // Remembered because UpdateScrollRange() runs again at each layout and must not show a bar the
  // host has turned off.
  host_bar_on_ = show;
  if (show)
    GetVScrollBar()->Show();
  else
    GetVScrollBar()->Hide();
}

void ZuRichEditWrapper::OnScrollPosChanged(int position, ZuWidget*) {
  // Only a move that began at the bar reaches the engine; one set by OnScrollPos() stops here.
  if (rich_edit_ && !syncing_bar_) rich_edit_->ScrollVerticalTo(position, 0);
}

COLORREF ZuRichEditWrapper::GetSysColor(int index) {
  if (index == COLOR_WINDOW || index == COLOR_HIGHLIGHT) return sel_color_;
  if (index == COLOR_WINDOWTEXT || index == COLOR_HIGHLIGHTTEXT) return sel_text_color_;
  // The leading :: reaches the Windows function; without it the method would call itself.
  return ::GetSysColor(index);
}

// ---- Painting ----

ZuRect ZuRichEditWrapper::PlaceholderRect() {
  // The padding's width and height are added to the box's, so negative numbers narrow the area.
  // With the 4, 2, 10, 10 from the example above, a box of 200 by 30 gives 210 by 40, shifted by
  // (4, 2).
  const ZuRect b = GetBounds();
  return ZuRect().SetXYWH(b.left + placeholder_padding_.left, b.top + placeholder_padding_.top,
                          b.Width() + placeholder_padding_.Width(), b.Height() + placeholder_padding_.Height());
}

bool ZuRichEditWrapper::IsPlaceholderShown() {
  // Both the flag and the string are tested, because an empty "tooltip_text" replaces the string
  // without clearing the flag.
  return has_placeholder_ && !placeholder_.empty() && GetText().empty() && !(rich_edit_ && rich_edit_->IsFocused());
}

int ZuRichEditWrapper::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  const ZuRect frame = GetFrameRect();
  if (!frame.Intersects(dirty)) return 0;
  const ZuRect clip = frame.Intersect(dirty);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  Render(hdc);
  // The hint takes the children's place: while it shows, the empty edit is not painted at all, and
  // once the edit is focused the children are painted again.
  if (IsPlaceholderShown()) {
    WidgetPainter painter(this);
    painter.DrawText(hdc, placeholder_, u"微软雅黑", PlaceholderRect(), placeholder_color_, 0, 1, false, 9, false,
                     false, false, 3);
  } else {
    PaintChildren(hdc, clip);
  }
  RestoreDC(hdc, saved);
  return 0;
}

void ZuRichEditWrapper::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (ZuScrollBar* bar = FindVScrollBar()) bar->DoPaint(hdc, dirty);
  if (rich_edit_) rich_edit_->DoPaint(hdc, dirty);
}

void ZuRichEditWrapper::Render(HDC hdc) {
  if (!default_bk_) return;
  SkinImage* image = BackgroundImage();
  if (!image || image->width <= 0 || image->height <= 0) return;
  const int w = image->width, h = image->height;
  // The image holds two looks side by side, the plain one on the left and the active one on the
  // right, so each source rectangle starts at x0.
  const int half = w / 2;
  const int x0 = active_look_ ? half : 0;
  const ZuRect b = GetBounds();
  WidgetPainter painter(this);
  // A box taller than the image is stretched as a nine-patch with 3-pixel borders, which keeps the
  // frame's corners in shape.
  if (b.Height() > h) {
    painter.DrawNinePatch(hdc, image->bitmap, b, ZuRect().SetXYWH(x0, 0, half, h), 3, 255);
    return;
  }
  // Otherwise three slices: ends 7 pixels wide that are not stretched sideways, and a middle that
  // is. An active image 60 wide has x0 = 30 and slices from 30, 37 and 53; in a box 200 wide they
  // land at 0, 7 and 193.
  painter.DrawBitmap(hdc, image, ZuRect().SetXYWH(b.left, b.top, 7, b.Height()), ZuRect().SetXYWH(x0, 0, 7, h), 255);
  painter.DrawBitmap(hdc, image, ZuRect().SetXYWH(b.left + 7, b.top, b.Width() - 14, b.Height()),
                     ZuRect().SetXYWH(x0 + 7, 0, half - 14, h), 255);
  painter.DrawBitmap(hdc, image, ZuRect().SetXYWH(b.right - 7, b.top, 7, b.Height()),
                     ZuRect().SetXYWH(x0 + half - 7, 0, 7, h), 255);
}

// ---- Mouse ----

ZuWidget* ZuRichEditWrapper::FindTargetAtPoint(int, int) { return this; }

int ZuRichEditWrapper::ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  // Calls the ZuWidget version directly, past the scroll area's. Its return value is dropped, so
  // only `handled` can tell the caller that the message was taken.
  ZuWidget::ForwardMessage(hwnd, msg, wp, lp, handled);
  return 0;
}

int ZuRichEditWrapper::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    if (!(rich_edit_ && rich_edit_->IsFocused())) {
      active_look_ = true;
      ShowActiveLook();
    }
  } else {
    // Presses outside the box arrive here too, and they are what turns the active look off.
    SetActiveLookOff();
  }
  return 0;
}

int ZuRichEditWrapper::OnRButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  ZuWidget* menu = GetContextMenu();
  if (!HitTest(p.x, p.y) || !menu) return 0;
  if (!active_look_) {
    active_look_ = true;
    Invalidate();
  }
  // A password never goes to the clipboard: cut and copy stay off for it.
  const bool password = rich_edit_ && rich_edit_->IsPasswordMode();
  const bool has_selection = rich_edit_ && rich_edit_->HasSelection() && !password;
  // Read each time the menu opens, so the entries match the clipboard, selection and text of that
  // moment.
  const bool can_paste = rich_edit_ && !GetClipboardText().empty();
  const bool has_text = rich_edit_ && !rich_edit_->GetText().empty();
  menu->MarkAsContextMenu();
  ZuWidget* root = GetRoot();
  ZuPoint at = GetCursorClientPos();
  const int mw = menu->GetFixedWidth(), mh = menu->GetFixedHeight();
  if (root) {
    // A menu that would cross the root's edge opens on the other side of the cursor: in a root 800
    // wide, a menu 120 wide at x = 750 moves to 630.
    if (at.x + mw > root->GetWidth()) at.x -= mw;
    if (at.y + mh > root->GetHeight()) at.y -= mh;
  }
  const struct {
    const char16_t* id;
    bool on;
  } items[] = {{u"CUT", has_selection}, {u"COPY", has_selection}, {u"PASTE", can_paste}, {u"SELECTALL", has_text}};
  for (const auto& item : items) {
    // A layout may leave out any of the four entries; a missing one is skipped.
    if (ZuWidget* w = menu->GetElement(item.id)) {
      ZuGuiArgs args;
      args.SetChildString("Value", item.on ? "true" : "false");
      w->ExecCommand(u"Enable", &args);
    }
  }
  const ZuRect frame = GetFrameRect();
  // The menu becomes the box's child before it is placed, so its position is the client point less
  // the frame's corner.
  menu->SetParent(this);
  menu->SetPos(ZuRect().SetXYWH(at.x - frame.left, at.y - frame.top, mw, mh));
  menu->ShowAsContextLayer();
  return 0;
}
