// The button's behaviour: attributes, commands, events, mouse and keys, the click and its context
// layer. The face is in zu_button_face.cpp.
#include "gui/controls/zu_button.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "base/logging.h"
#include "base/message_loop.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {

// Turns input into button states and clicks. Mouse messages move the button between normal, hover
// and pressed, and a release while pressed runs the script event, then the url, listener, script
// calls and "BtnClicked". The shortcut keys and the "Click" command join the same sequence, and
// Enter enters it at the url step. Handlers run in the middle of it and may delete the button, so
// the code holds a weak pointer and checks it before touching members again. A popup layer may
// follow, governed for the mouse by an armed flag.
bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    // Only the text is lowered, so the prefix must be passed in lower case. Letters outside A to Z
    // are compared as they are.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A letter key compares with the shortcut's character whatever its case.
int KeyOfChar(char c) {
  // Windows virtual-key codes for letters equal the upper-case ASCII codes, so 'a' (97) becomes 65
  // and matches the A key.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // Other characters are compared by their own code. One above 127 turns negative here and so
  // equals no key code.
  return static_cast<signed char>(c);
}

}  // namespace

bool IsOpenableUrl(const std::u16string& url) {
  return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://") ||
         StartsWithNoCase(url, u"mailto:");
}

// The state numbers are those of MouseState. The result is null without a style or for a state
// outside 0 to 2, so callers must test it.
const StyleRecord* StyleRecordForState(StyleStateSet* style, int state) {
  if (!style) return nullptr;
  switch (state) {
    case 0: return &style->normal();
    case 1: return &style->onmouseover();
    case 2: return &style->onmousepress();
    default: return nullptr;
  }
}

ZuButton::ZuButton(ZuWidget* parent, const ZuRect& rect, const std::u16string& image, const std::u16string& text,
                   ZuButtonListener* listener, const std::u16string& icon)
    : ZuWidget(parent, rect), text_(text), listener_(listener) {
  if (!rect.IsEmpty()) SetBoundsRect(rect);
  nine_texture = false;
  cursor = 31;
  icon_code = 0;
  if (!image.empty()) {
    // The image sets width and height anew, so it overrides the size taken from the rectangle. The
    // icon is looked up only when an image is given as well.
    SetImage(image);
    if (!icon.empty()) icon_image_ = GetSkinImage(icon);
  }
}

ZuButton::~ZuButton() {
  ClearHovered();
  // SetTabFocus hands this pointer to the focus manager, so it has to be withdrawn before the
  // object goes away.
  GetFocusManager()->ClearWidget(this);
  click_event_.Clear();
}

// ---- Images, text and size ----

void ZuButton::SetImage(const std::u16string& name) {
  if (name.empty()) return;
  state_image_ = GetSkinImage(name);
  if (!state_image_) return;
  // The button takes the size of one frame: a 90 by 24 image with 3 frames gives 30 by 24. The
  // count is read only now, so "image_count" has to come before "image" to affect the size.
  const int count = frame_count_ > 0 ? frame_count_ : 1;
  SetWidth(state_image_->width / count);
  SetHeight(state_image_->height);
}

void ZuButton::SetIconImage(const std::u16string& name) {
  if (!name.empty()) icon_image_ = GetSkinImage(name);
}

void ZuButton::SetTextColor(uint32_t color) {
  ntext_color = color;
  htext_color = color;
  ptext_color = color;
}

void ZuButton::SetText(std::u16string text) {
  text_ = std::move(text);
  // With "auto" on, the width follows the text at each change. An empty text keeps the last width.
  if (auto_width_ && !text_.empty()) {
    WidgetPainter painter(this);
    int w = 0;
    painter.MeasureTextWidth(text_, &w, std::u16string(), font_size_, bold_);
    int extra = 0;
    if (picture_) {
      // A picture adds its width plus 6: text 40 wide beside a 24 wide picture needs 70, before
      // the padding is added.
      extra = picture_->Width() + 6;
    } else if (icon_class_style) {
      int s = 0;
      if (fit_icon_box_) s = font_awesome_padding_given ? font_awesome_padding.Width() : icon_class_style->normal().radius;
      extra = 2 * s;
    }
    int width = w + extra + padding.Width();
    // The cap comes after icon and padding are added, so it limits the whole button and not just
    // the text.
    if (max_width_given && width > max_width) width = max_width;
    SetWidth(width);
    if (parent) {
      // A new width can move the neighbours, so the parent lays out again and repaints, not only
      // this button.
      parent->Relayout();
      parent->Invalidate();
    }
  }
  Invalidate();
}

void ZuButton::AutoSize() {
  if (!auto_width_ || text_.empty()) return;
  WidgetPainter painter(this);
  int w = 0, h = 0;
  painter.MeasureTextSize(text_, &w, &h, std::u16string(), font_size_, bold_);
  int ew = 0, eh = 0;
  if (picture_) {
    ew = picture_->Width();
    eh = picture_->Height();
  } else if (icon_class_style) {
    // The icon's radius gets a fixed allowance. Text of 50 by 16 with radius 20 gives a width of
    // 50 + 43 = 93 and a height of 34, the larger of 16 and 34.
    ew = icon_class_style->normal().radius + 23;
    eh = icon_class_style->normal().radius + 14;
  }
  int width = w + ew;
  if (max_width_given && width > max_width) width = max_width;
  SetWidth(width);
  SetHeight(h > eh ? h : eh);
  if (parent) {
    parent->Relayout();
    parent->Invalidate();
  }
  Invalidate();
}

// ---- Attributes, commands, events ----

void ZuButton::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string v = value;
  if (std::strcmp(name, "image") == 0) {
    SetImage(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "ico") == 0) {
    SetIconImage(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "ico_padding") == 0) {
    int32_t n[4];
    ParseFourInts(v, n);
    icon_offset_ = ZuRect(n[0], n[1], n[2], n[3]);
  } else if (std::strcmp(name, "text") == 0) {
    SetText(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "text_color") == 0) {
    SetTextColor(ParseColorValue(v));
  } else if (std::strcmp(name, "font_size") == 0) {
    int size = StrToInt32(value);
    // Sizes below 9 are raised to 9 unless the Yahei font is in use.
    if (size < 9 && !IsFontYahei()) size = 9;
    font_size_ = size;
  } else if (std::strcmp(name, "ico_image_count") == 0) {
    // A count below one would divide the icon by nothing; it is ignored.
    const int n = StrToInt32(value);
    if (n >= 1) icon_frame_count_ = n;
  } else if (std::strcmp(name, "image_count") == 0) {
    const int n = StrToInt32(value);
    if (n >= 1) {
      frame_count_ = n;
      frame_count_given_ = true;
    }
  } else if (std::strcmp(name, "click_context_layer") == 0) {
    BuildClickContextLayer(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "url") == 0) {
    url_ = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "key_code") == 0) {
    key_code_ = v;
  } else if (std::strcmp(name, "alt_key") == 0) {
    alt_key_ = v;
  } else if (std::strcmp(name, "bold") == 0) {
    ApplyBoolValue(&bold_, value);
  } else if (std::strcmp(name, "blur_all") == 0) {
    ApplyBoolValue(&glow_, value);
  } else if (std::strcmp(name, "text_bulr") == 0) {
    ApplyBoolValue(&pressed_glow_, value);
  } else if (std::strcmp(name, "font_ico_adapt") == 0) {
    ApplyBoolValue(&fit_icon_box_, value);
  } else if (std::strcmp(name, "auto") == 0) {
    if (v == "true") {
      auto_width_ = true;
      // Covers a text that was set before "auto"; one set later is measured in SetText. Values
      // other than "true" and "false" leave the setting alone.
      if (!text_.empty()) SetWidth(MeasureCappedTextWidth(this, text_, font_size_, bold_));
    } else if (v == "false") {
      auto_width_ = false;
    }
  } else if (std::strcmp(name, "align") == 0) {
    ParseAlign(v, &alignment_);
  }
}

void ZuButton::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"SetText") {
    SetText(NarrowToWide(args->GetChildString("Text"), 0));
  } else if (name == u"Set") {
    SetText(IsUnicode() ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0));
  } else if (name == u"SetEmpty") {
    text_.clear();
    Invalidate();
  } else if (name == u"Get") {
    if (IsUnicode())
      args->SetChildWString("Value", text_);
    else
      args->SetChildString("Value", WideToNarrow(text_, 0));
  } else if (name == u"IsFocus") {
    args->SetChildString("Value", HasTabFocus() ? "true" : "false");
  } else if (name == u"Click") {
    // As a completed mouse click or the shortcut key: a page's Escape key works its cancel button so.
    FireClickedAndClick();
    // The click may have deleted the button, so nothing may touch it after this call.
    return;
  } else if (name == u"text_padding") {
    text_padding = ParseRectFormB(args->GetChildString("Value"));
  } else if (name == u"SetVisible") {
    if (args->GetChildString("Value") == "false") {
      ZuWidget* root = GetRoot();
      ZuWidget* layer = GetClickContextLayer();
      // A popup opened by this button must not stay on screen when the button is hidden. A layer
      // that belongs to another widget is left open.
      if (root && layer && root->GetContextLayer() == layer) root->HideContextLayer();
    }
  }
}

void ZuButton::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"clicked") {
    click_event_.AddHandler(handler);
  } else if (name == u"AllEvent") {
    // Clicks are raised on click_event_ and relayed layer events on all_event_handlers, so an
    // "AllEvent" handler has to be in both lists to get both.
    click_event_.AddHandler(handler);
    all_event_handlers.AddHandler(handler);
  }
}

// Events of the popup layer arrive here through RelayEvent. The button adds its own argument
// strings and its id as "CallerBtnId", so that a handler can tell which button the layer belongs
// to, and then raises the event as its own.
int ZuButton::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (args) {
    ZuGuiArgs* own = GetGuiArgs();
    for (const auto& [key, child] : own->GetChildren())
      if (child) args->SetChildString(key, child->GetString());
    args->SetChildString("CallerBtnId", WideToNarrow(element_id, 0));
    // The loop above copies strings only, so "gui_arg" is set once more as a cloned tree to keep
    // its children.
    if (ZuGuiArgs* gui_arg = own->GetChild("gui_arg")) args->SetChild("gui_arg", gui_arg->Clone());
  }
  return all_event_handlers.Fire(this, args);
}

void ZuButton::FireClickEvent(const char* event_name) {
  const std::string id = WideToNarrow(element_id, 0);
  // The bag lives on the stack, so handlers must not keep its pointer after the event returns.
  ZuGuiArgs bag(id);
  bag.SetChildString("ElementId", id);
  bag.SetChildString("EventName", event_name);
  click_event_.Fire(this, &bag);
}

// ---- The click ----

void ZuButton::OpenUrl(const std::u16string& url) {
  if (url.empty()) return;
  if (!IsOpenableUrl(url)) {
    // Anything but a web or mail address could start a program or open a file: not ours to run.
    LOG(WARNING) << "button url skipped, not an http, https or mailto address";
    return;
  }
  ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ZuButton::Click() {
  // The listener, a script call or an event handler may delete the button, so each of these steps
  // is followed by a check before members are used. listener_ is read again at the end because a
  // handler may have changed it.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  OpenUrl(url_);
  if (listener_) listener_->OnClicked(this, 0);
  if (!self) return;
  RunOnClickCalls();
  if (!self) return;
  FireClickEvent("BtnClicked");
  if (!self) return;
  if (listener_) listener_->OnReleased(this, 0);
}

bool ZuButton::FireClickedAndClick() {
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  FireScriptEvent(u"clicked");
  if (!self) return false;
  Click();
  return self.get() != nullptr;
}

void ZuButton::CompleteMouseClick() {
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // The state goes back to hover before any handler runs, so a handler that looks at the button or
  // repaints it no longer finds it pressed.
  mouse_state_ = kHover;
  SetHovered();
  Invalidate();
  if (!FireClickedAndClick()) return;
  if (popup_armed_) ShowClickContextLayer();
  if (!self) return;
  PointerHolder* holder = GetCaptureWidgetHolder();
  // A handler may have moved the mouse capture to another widget. The button then drops the hover
  // look.
  if (holder && !holder->Holds(this)) mouse_state_ = kNormal;
  // Alternates opening and not opening: the first click finds the flag true, shows the layer and
  // clears it; the next one shows nothing and sets it again. A press outside the button or a loss
  // of focus also sets it.
  popup_armed_ = !popup_armed_;
}

void ZuButton::BuildClickContextLayer(const std::u16string& layout) {
  ZuWidget* layer = LoadControlLayout(layout, GetHwnd());
  // A layout that fails to load leaves the earlier layer in place.
  if (!layer) return;
  layer->SetParent(this);
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  layer->BindEvent(u"AllEvent", handler);
  // Binding comes first, then the creator's own reference is given back, which leaves the handler
  // to the event.
  handler->Release();
  SetClickContextLayer(layer);
}

void ZuButton::ShowClickContextLayer() {
  ZuWidget* layer = GetClickContextLayer();
  ZuWidget* root = GetRoot();
  if (!layer || !root) return;
  if (root->GetContextLayer() == layer) return;
  if (layer->IsContextFix()) {
    // The anchor must be stored before the popup, because MapRectToFrame uses it to place
    // rectangles of a fixed layer.
    SetContextAnchor(GetFrameRect().TopLeft());
    SetFocused(true);
  }
  mouse_state_ = kNormal;
  layer->SetParent(this);
  layer->SetPos(layer->GetBounds());
  layer->PopupContextLayer();
}

void ZuButton::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  if (!rect) return;
  if (widget != this) {
    ZuWidget* layer = GetClickContextLayer();
    ZuWidget* root = layer ? GetRoot() : nullptr;
    if (layer && root && root->GetContextLayer() == layer && layer->IsContextFix()) {
      const ZuPoint anchor = GetContextAnchor();
      rect->Offset(anchor.x, anchor.y);
      // The anchor is already a position in the frame, so the walk up the parents ends here; going
      // on would add their offsets a second time.
      return;
    }
    // A child's rectangle is moved by the button's position before the parent continues: 5,5 in a
    // button at 100,20 becomes 105,25. For the button itself this step is left out.
    rect->Offset(GetX(), GetY());
  }
  if (parent) parent->MapRectToFrame(widget, rect);
}

void ZuButton::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // The first child is stretched over the whole button, in the button's own coordinates. Further
  // children are not touched here.
  if (!children.empty() && children[0]) children[0]->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
}

// ---- Mouse ----

void ZuButton::SetMouseState(int state, bool repaint) {
  mouse_state_ = state;
  if (repaint) Invalidate();
}

int ZuButton::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // Repeated down messages while already pressed do not call OnPressed again.
    if (mouse_state_ != kPressed) {
      SetMouseState(kPressed, true);
      if (listener_) listener_->OnPressed(this, 0);
    }
  } else {
    popup_armed_ = true;
  }
  return 0;
}

int ZuButton::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    if (wp & MK_LBUTTON) {
      // With the left button held, only a hovering button turns pressed. A drag that comes in from
      // outside finds the state normal and leaves it so.
      if (mouse_state_ == kHover) SetMouseState(kPressed, true);
    } else if (mouse_state_ != kHover) {
      mouse_state_ = kHover;
      SetHovered();
      Invalidate();
    }
  } else if (mouse_state_ != kNormal) {
    // Dragging out cancels the press: the state is normal from here on, and coming back with the
    // button still held does not restore it.
    mouse_state_ = kNormal;
    ClearHovered();
    Invalidate();
    if (listener_) listener_->OnReleased(this, 0);
  }
  return 0;
}

int ZuButton::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  // If a move outside has already reset the state, this does nothing, so the listener hears
  // OnReleased once for each exit.
  if (mouse_state_ != kNormal) {
    mouse_state_ = kNormal;
    ClearHovered();
    Invalidate();
    if (listener_) listener_->OnReleased(this, 0);
  }
  return 0;
}

int ZuButton::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y) || mouse_state_ == kHover) return 0;
  // The press began elsewhere or was cancelled by leaving, so the release only starts the hover
  // look and no click follows.
  if (mouse_state_ == kNormal) {
    mouse_state_ = kHover;
    SetHovered();
    Invalidate();
    return 0;
  }
  CompleteMouseClick();
  return 0;
}

void ZuButton::OnHoverLost(ZuWidget* next) {
  // The state is reset only when another widget takes over the hover. Without one it stays, and
  // only a repaint follows.
  if (next) mouse_state_ = kNormal;
  Invalidate();
}

void ZuButton::OnEnableChanged(bool value) {
  // Disabling drops a hover or press, so the button starts from normal when enabled again. The
  // listener is not told.
  if (!value) SetMouseState(kNormal, true);
}

// ---- Keys and focus ----

int ZuButton::OnKeyDown(HWND, UINT, WPARAM wp, LPARAM) {
  const int key = static_cast<int>(wp);
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (key == VK_TAB && HasTabFocus() && !GetTabId().empty()) {
    if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
      base::WeakPtr<ZuWidget> target = GetWeakPtr();
      // The focus moves from a later turn of the message loop, when the button may be gone, so the
      // task holds a weak pointer.
      loop->PostTask(FROM_HERE, [target] {
        if (ZuWidget* w = target.get()) w->MoveTabFocus();
      });
    }
  }
  if (key == VK_RETURN && HasTabFocus()) {
    // Enter calls Click directly, so the script event "clicked" is not raised on this path.
    Click();
    if (!self) return 0;
  }
  if (!key_code_.empty()) {
    const int shortcut = KeyOfChar(key_code_[0]);
    bool act = false;
    // An input method reports VK_PROCESSKEY in place of the real key, so the shortcut key's own
    // state is asked for; the high bit means it is down.
    if (key == VK_PROCESSKEY)
      act = (GetAsyncKeyState(shortcut) & 0x8000) != 0;
    else
      act = key == shortcut;
    if (act) FireClickedAndClick();
  }
  return 0;
}

int ZuButton::OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuWidget::OnMessage(h, msg, wp, lp, handled);
  // Alt with the button's letter works it from the keyboard as a click does, its layer included
  // (a menu button opens its menu). Held keys repeat nothing.
  const bool alt = (lp & (LPARAM{1} << 29)) != 0, repeat = (lp & (LPARAM{1} << 30)) != 0;
  if (msg != WM_SYSKEYDOWN || alt_key_.empty() || !alt || repeat || !IsEnabled()) return 0;
  if (static_cast<int>(wp) != KeyOfChar(alt_key_[0])) return 0;
  // The popup armed flag is neither read nor changed here, unlike with the mouse. If the layer is
  // already open, ShowClickContextLayer returns at once.
  if (FireClickedAndClick()) ShowClickContextLayer();
  return 0;
}

void ZuButton::SetTabFocus() {
  tab_focus = true;
  GetFocusManager()->SetWidget(this);
  Invalidate();
}

bool ZuButton::HasTabFocus() { return GetFocusManager()->Holds(this); }

void ZuButton::OnLoseFocus() {
  // The next mouse click after a loss of focus opens the layer again.
  popup_armed_ = true;
  focused = false;
  if (listener_) listener_->OnLostFocus(this, 0);
}

int ZuButton::PaintedState() {
  // Only the painting is overridden; clicks still follow mouse_state_. The controller may return a
  // value outside 0 to 2, so the painting code checks the range.
  if (drawer_controller_ && drawer_controller_->IsActive()) return drawer_controller_->GetButtonState();
  return mouse_state_;
}

namespace {
ZuWidget* NewButton(ZuWidget* parent) { return new ZuButton(parent); }
// The initialiser runs at program start for its side effect, which lets layouts create buttons by
// the tag "Button".
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Button", &NewButton);
}  // namespace
