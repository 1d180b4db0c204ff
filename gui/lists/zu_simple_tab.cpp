// Tab buttons and the tab bar.
#include "gui/lists/zu_simple_tab.h"

#include <cmath>

#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

constexpr char16_t kFace[] = u"微软雅黑";
// Shared by all tab buttons in the process, so the image request in the constructor happens once.
bool g_config_tab_loaded = false;

// Scaled sizes are multiplied by the screen scale and rounded up on high-DPI screens.
int ScaledSize(int value) {
  // On a high-DPI screen with a scale of 1.25, 65 becomes 81.25 and then 82. Otherwise the value
  // is returned unchanged.
  if (!ZuWidget::IsHighDpi()) return value;
  return static_cast<int>(std::ceil(value * ZuWidget::GetScaleFactor()));
}

}  // namespace

// ---- SimpleBaseTab ----

SimpleBaseTab::SimpleBaseTab(ZuWidget* parent, ZuSimpleTabController* controller, const std::u16string& text)
    : ZuWidget(parent), controller_(controller), initial_text_(text) {
  if (!g_config_tab_loaded) {
    // Set before the request, so a failed load is not tried again by later buttons.
    g_config_tab_loaded = true;
    GetSkinImage(u"pop_win/config_tab.png");
  }
}

SimpleBaseTab::~SimpleBaseTab() = default;

// The image holds three frames side by side, and the button takes the size of one: 180 by 40 gives
// a button of 60 by 40. If the image is not found, the old image and size stay.
void SimpleBaseTab::ReloadImage(const std::u16string& name) {
  SkinImage* image = GetSkinImage(name);
  if (!image) return;
  image_ = image;
  SetWidth(image->width / 3);
  SetHeight(image->height);
}

// Only the first image takes effect here; replacing one that is set needs ReloadImage.
void SimpleBaseTab::SetImage(const std::u16string& name) {
  if (image_) return;
  ReloadImage(name);
}

void SimpleBaseTab::SetSeparatorImage(const std::u16string& name) {
  // An image that is not found keeps the present separator, unlike the "seperator" attribute,
  // which stores the null.
  if (SkinImage* image = GetSkinImage(name)) separator_image_ = image;
}

// 0 is normal, 1 hovered, 2 selected. Selection wins, so a selected tab does not change its look
// under the mouse.
int SimpleBaseTab::PaintState() {
  if (controller_ && controller_->IsTabSelected(this)) return 2;
  return hover_state_ == 1 ? 1 : 0;
}

// The tab is chosen on the press, not the release, and with notify set.
int SimpleBaseTab::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y) && controller_) controller_->SelectTab(this, true);
  return 0;
}

int SimpleBaseTab::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    if (hover_state_ != 1) {
      hover_state_ = 1;
      SetHovered();
      Invalidate();
    }
  } else if (hover_state_ != 0) {
    hover_state_ = 0;
    Invalidate();
  }
  return 0;
}

int SimpleBaseTab::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (hover_state_ != 0) {
    hover_state_ = 0;
    Invalidate();
  }
  return 0;
}

void SimpleBaseTab::SetAttribute(const char* name_c, const char* value_c) {
  ZuWidget::SetAttribute(name_c, value_c);
  // A null name stops here, after the base class has seen it; a null value is read as an empty
  // string.
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  if (name == "text") {
    SetText(NarrowToWide(value, 0));
  } else if (name == "image") {
    SetImage(NarrowToWide(value, 0));
  } else if (name == "ico") {
    icon_image_ = GetSkinImage(NarrowToWide(value, 0));
  } else if (name == "seperator") {
    separator_image_ = GetSkinImage(NarrowToWide(value, 0));
  } else if (name == "ico_padding") {
    int32_t n[4];
    ParseFourInts(value, n);
    // The four numbers are an offset and a change of size, not four margins. For 4, 2, -8, -4 the
    // plain text's rectangle moves 4 right and 2 down and becomes 8 narrower and 4 lower.
    icon_padding_ = ZuRect().SetXYWH(n[0], n[1], n[2], n[3]);
  } else if (name == "href") {
    href_ = NarrowToWide(value, 0);
  } else if (name == "font_size") {
    font_size_ = StringToInt(value);
    // Sizes under 9 are kept only when IsFontYahei holds; otherwise 7 becomes 9.
    if (font_size_ < 9 && !IsFontYahei()) font_size_ = 9;
  }
}

void SimpleBaseTab::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  // The base class has handled the command by now; the flag holds back only the tab's own
  // commands.
  if (IsExecDisabled()) return;
  const std::string value = args ? args->GetChildString("Value") : std::string();
  if (name == u"SetImage") {
    // Goes through SetImage, so it has no effect on a tab that already has an image.
    if (!value.empty()) SetImage(NarrowToWide(value, 0));
  } else if (name == u"SetSepratorImage") {
    if (!value.empty()) SetSeparatorImage(NarrowToWide(value, 0));
  } else if (name == u"SetSel") {
    if (controller_) controller_->SelectTab(this, true);
  } else if (name == u"SetContent") {
    // An empty value is accepted here and clears the text, while the image commands ignore one.
    SetText(NarrowToWide(value, 0));
  }
}

void SimpleBaseTab::PaintImageFace(HDC hdc, int state) {
  if (!image_ || !image_->bitmap || !controller_) return;
  WidgetPainter painter(this);
  const int f = image_->width / 3;
  // Frames lie in the order normal, hovered, selected. In an image 180 wide they start at 0, 60
  // and 120.
  const int x = state == 2 ? 2 * f : f * hover_state_;
  const ZuRect src = ZuRect().SetXYWH(x, 0, f, image_->height);
  if (nine_texture)
    painter.DrawNinePatchMargins(hdc, image_->bitmap, bounds, src, draw_bk_corner, 255);
  else
    painter.DrawBitmap(hdc, image_->bitmap, bounds, src, 255);
  // Drawn after the face, so it lies on top, at its own size against the right edge: a tab at left
  // 100 and 60 wide puts a separator 2 wide at x = 158.
  if (separator_image_ && separator_image_->bitmap) {
    const ZuRect& b = bounds;
    const int w = separator_image_->width, h = separator_image_->height;
    painter.DrawBitmap(hdc, separator_image_->bitmap, ZuRect().SetXYWH(b.left + b.Width() - w, 0, w, h),
                       ZuRect(0, 0, w, h), 255);
  }
}

void SimpleBaseTab::PaintStyledFace(HDC hdc, int state) {
  WidgetPainter painter(this);
  const ZuRect& b = bounds;
  const ZuRect& ip = icon_padding_;
  // The text is drawn here only with a class style. Render calls PaintPlainText for tabs without
  // one, so the text is not drawn twice.
  if (StyleStateSet* style = GetClassStyle()) {
    const StyleRecord& r = state == 2 ? style->selected() : state == 1 ? style->onmouseover() : style->normal();
    ZuRect face = b;
    face.DeflateByPadding(r.padding);
    painter.FillRoundRect(hdc, face, r.bk_color, r.radius, r.round_offset);
    painter.DrawRoundRect(hdc, face, r.border_color, r.radius, r.round_offset, r.border_width);
    const ZuRect tp = GetTextPadding();
    const ZuRect text_rect =
        ZuRect().SetXYWH(b.left + tp.left, b.top + tp.top, b.Width() + tp.Width(), b.Height() + tp.Height());
    painter.DrawText(hdc, GetTabText(), kFace, text_rect, r.text_color, 1, 1, true, font_size_, false, false, false, 3);
  }
  if (icon_image_ && icon_image_->bitmap) {
    const int g = icon_image_->width / 3;
    // The icon's frames are ordered normal, selected, hovered, unlike those of the tab image. In
    // an icon image 90 wide, selected starts at 30 and hovered at 60.
    const int fx = state == 2 ? g : state == 1 ? 2 * g : 0;
    const int x = b.left + (b.Width() - icon_image_->width) / 2 + ip.left;
    const int y = b.top + (b.Height() - icon_image_->height) / 2 + 1 + ip.top;
    painter.DrawBitmap(hdc, icon_image_->bitmap, ZuRect().SetXYWH(x, y, g, icon_image_->height),
                       ZuRect().SetXYWH(fx, 0, g, icon_image_->height), 255);
  }
  if (StyleStateSet* icon = GetIconClassStyle()) {
    // For a selected tab the icon style uses its onmousepress record, where the class style above
    // uses selected().
    const StyleRecord& r = state == 2 ? icon->onmousepress() : state == 1 ? icon->onmouseover() : icon->normal();
    const ZuRect rect = ZuRect().SetXYWH(b.left + r.text_padding.left + ip.left, b.top + r.text_padding.top + ip.top,
                                         b.Width() + ip.Width(), b.Height() + ip.Height());
    // The glyph is a single UTF-16 unit, so the icon code must fit in 16 bits.
    const std::u16string glyph(1, static_cast<char16_t>(GetIconCode()));
    painter.DrawIconText(hdc, glyph, rect, r.bk_color, 0, 0, IsIcoAnti(), r.radius);
  }
}

void SimpleBaseTab::PaintPlainText(HDC hdc, int state) {
  const std::u16string text = GetTabText();
  if (text.empty() || !controller_) return;
  const ZuRect& b = bounds;
  const ZuRect& ip = icon_padding_;
  // The three colours are the selected, hovered and normal text colours. The size below is fixed
  // at 9; font_size_ counts only for text drawn with a class style.
  const uint32_t color = state == 2 ? stext_color : state == 1 ? htext_color : ntext_color;
  WidgetPainter painter(this);
  painter.DrawText(hdc, text, kFace,
                   ZuRect().SetXYWH(b.left + ip.left, b.top + ip.top, b.Width() + ip.Width(), b.Height() + ip.Height()),
                   color, 1, 1, true, 9, false, false, false, 3);
}

// An image takes precedence: such a tab draws neither styles nor text. Without a controller, no
// more than the background is painted.
void SimpleBaseTab::Render(HDC hdc) {
  const int state = PaintState();
  PaintBkImage(hdc);
  if (image_) {
    PaintImageFace(hdc, state);
    return;
  }
  if (!controller_) return;
  PaintStyledFace(hdc, state);
  if (!GetClassStyle()) PaintPlainText(hdc, state);
}

// ---- ZuSimlpleTab ----

ZuSimlpleTab::ZuSimlpleTab(ZuWidget* parent, bool vertical, int item_width, int item_height)
    : ZuWidget(parent), vertical_(vertical), item_width_(item_width), item_height_(item_height) {}

ZuSimlpleTab::~ZuSimlpleTab() = default;

// The unchecked cast holds because selected_tab_ is assigned only from SimpleBaseTab pointers. It
// gives null once the selected tab is destroyed.
SimpleBaseTab* ZuSimlpleTab::GetSelectedTab() const { return static_cast<SimpleBaseTab*>(selected_tab_.get()); }

// The test for null is needed: without it a null tab would count as selected whenever nothing is.
bool ZuSimlpleTab::IsTabSelected(SimpleBaseTab* tab) { return tab && tab == GetSelectedTab(); }

SimpleBaseTab* ZuSimlpleTab::AddTab(const std::u16string& text) {
  auto* tab = new SimpleBaseTab(this, this, text);
  // The new tab is already a child of the bar, so n counts it and serves as its index, starting
  // from 1.
  const int n = GetChildCount();
  // Stacks the tabs downwards: with items 30 high, the third starts at y = 60. A horizontal bar
  // gets its row of tabs from SetPos.
  tab->SetBoundsRect(ZuRect().SetXYWH(0, (n - 1) * item_height_, item_width_, item_height_));
  tab->SetIndex(n);
  // Because nothing is selected yet, this only records the tab; the listener is not called despite
  // the true.
  if (n == 1) SelectTab(tab, true);
  if (vertical_) SetHeight(n * item_height_);
  return tab;
}

// Counts from 1 over the bar's children, hidden ones included, and gives 0 when nothing is
// selected.
int ZuSimlpleTab::GetSelectedNumber() const {
  ZuWidget* selected = selected_tab_.get();
  if (!selected) return 0;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] == selected) return static_cast<int>(i) + 1;
  return 0;
}

// Choosing the present tab again does nothing. On a real change, href decides whether the listener
// gets a page id or a number, and notify decides between the normal and the quiet call.
void ZuSimlpleTab::SelectTab(SimpleBaseTab* tab, bool notify) {
  if (!tab || tab == GetSelectedTab()) return;
  if (!GetSelectedTab()) {
    // The first selection only records the tab.
    selected_tab_ = tab->GetWeakPtr();
    return;
  }
  const int number = tab->GetIndex();
  // Stored before the listener is called, so a listener that asks for the selection sees the new
  // tab, and one that selects the same tab again returns at once.
  selected_tab_ = tab->GetWeakPtr();
  Invalidate();
  if (ZuSimpleTabEventListener* listener = tab_event_listener_) {
    const std::u16string href = tab->GetHref();
    if (href.empty()) {
      if (notify)
        listener->SwitchToPage(tab, number);
      else
        listener->SwitchToPageQuiet(tab, number);
    } else if (notify) {
      listener->SwitchToPageById(tab, href);
    } else {
      listener->SwitchToPageQuietById(tab, href);
    }
  }
  // The observer is told after the listener, for quiet changes as well.
  if (selection_observer_) selection_observer_->OnTabSelected(this, number);
}

void ZuSimlpleTab::WidgetAnimeProgressed(ZuGuiAnimation*) {
  if (tab_event_listener_) tab_event_listener_->OnTabAnimeProgressed(GetSelectedTab());
}

void ZuSimlpleTab::WidgetAnimeEnded(ZuGuiAnimation*) {
  if (tab_event_listener_) tab_event_listener_->OnTabAnimeEnded(this);
}

void ZuSimlpleTab::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Counts visible children only, so a hidden tab leaves no gap: with items 65 wide and the second
  // of three hidden, the third starts at x = 65 before padding. Padding shifts each tab and adds
  // its width and height to the tab's size.
  int k = 0;
  for (ZuWidget* child : children) {
    if (!child || !child->IsVisible()) continue;
    const ZuRect p = child->GetPadding();
    if (vertical_)
      child->SetPos(ZuRect().SetXYWH(p.left, p.top + k * item_height_, item_width_ + p.Width(), item_height_ + p.Height()));
    else
      child->SetPos(ZuRect().SetXYWH(p.left + k * item_width_, p.top, item_width_ + p.Width(), item_height_ + p.Height()));
    ++k;
  }
}

void ZuSimlpleTab::SetAttribute(const char* name_c, const char* value_c) {
  ZuWidget::SetAttribute(name_c, value_c);
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  if (name == "item_width") {
    item_width_ = ScaledSize(StringToInt(value));
  } else if (name == "item_height") {
    item_height_ = ScaledSize(StringToInt(value));
    // Sets the bar to the height of one item. A vertical bar is stretched to fit its tabs with the
    // next AddTab.
    SetHeight(item_height_);
  } else if (name == "vertical") {
    // Values other than "true" and "false" leave the direction as it is.
    if (value == "true")
      vertical_ = true;
    else if (value == "false")
      vertical_ = false;
  }
}

void ZuSimlpleTab::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  // Commands that fill or read args need the bag, so a null one ends here, after the base class
  // has run.
  if (IsExecDisabled() || !args) return;
  if (name == u"ReloadImage") {
    int count = GetChildCount();
    int i = 0;
    // k runs over the items, i over the tabs. Empty items do not use up a tab: "a", "", "b" go to
    // the first and second tab.
    for (int k = 0; k < args->ItemCount(); ++k) {
      ZuGuiArgs* item = args->GetItem(k);
      const std::string value = item ? item->GetChildString("Value") : std::string();
      if (value.empty()) continue;
      // More images than tabs adds the missing tabs; count must then be read again for the next
      // turn.
      if (i >= count) {
        AddTab();
        count = GetChildCount();
      }
      if (auto* tab = dynamic_cast<SimpleBaseTab*>(GetChild(i))) tab->ReloadImage(NarrowToWide(value, 0));
      ++i;
    }
    // ReloadImage may have changed tab sizes, so the parent lays out its children again.
    if (parent) parent->Relayout();
    Invalidate();
  } else if (name == u"Set") {
    const int n = StringToInt(args->GetChildString("Value"));
    // Numbers start at 1; one out of range leaves the selection alone.
    if (n < 1 || n > GetChildCount()) return;
    auto* tab = dynamic_cast<SimpleBaseTab*>(GetChild(n - 1));
    // Passing false makes this the quiet form: the listener gets its Quiet calls, while the
    // selection observer is still told.
    if (tab && tab != GetSelectedTab()) SelectTab(tab, false);
  } else if (name == u"ForceSet") {
    const int n = StringToInt(args->GetChildString("Value"));
    if (n < 1 || n > GetChildCount()) return;
    auto* tab = dynamic_cast<SimpleBaseTab*>(GetChild(n - 1));
    if (!tab) return;
    // Bypasses SelectTab and its early returns, so the listener is called even for the tab already
    // selected or for the first selection. The selection observer is not called on this path.
    selected_tab_ = tab->GetWeakPtr();
    if (tab_event_listener_) {
      if (tab->GetHref().empty())
        tab_event_listener_->SwitchToPage(tab, n);
      else
        tab_event_listener_->SwitchToPageById(tab, tab->GetHref());
    }
  } else if (name == u"Get") {
    args->SetChildString("Value", IntToString(GetSelectedNumber()));
  }
}

namespace {
// The starting item size of 65 by 50 is not scaled; only sizes given as attributes pass through
// ScaledSize.
[[maybe_unused]] const bool kTabRegistered =
    RegisterWidgetTag("Tab", [](ZuWidget* parent) -> ZuWidget* { return new ZuSimlpleTab(parent, false, 65, 50); });
[[maybe_unused]] const bool kTabItemRegistered = RegisterWidgetTag("TabItem", [](ZuWidget* parent) -> ZuWidget* {
  // Only a "ZuTab" bar builds its buttons.
  auto* bar = parent && parent->GetWidgetClass() == u"ZuTab" ? dynamic_cast<ZuSimlpleTab*>(parent) : nullptr;
  // Building through AddTab gives the button its controller, index and, if it is the first, the
  // selection. With another kind of parent the result is null.
  return bar ? bar->AddTab() : nullptr;
});
}  // namespace
