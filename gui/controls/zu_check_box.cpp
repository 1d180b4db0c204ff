/*
 * Implements a check box and an expander built on the button class. State lives in checked_ and
 * half_checked_, and the two Paint methods read it afresh at each paint, so a change shows once
 * Invalidate has asked for a repaint. A click runs a fixed chain: toggle, listener, change event,
 * document commit, script event, slide. A refusal or an unconfirmed commit puts the earlier state
 * back. Setters, commands and document binding enter the chain at narrower points, so that loading
 * a value does not write it back. Callbacks may destroy the box, which is why the mouse handlers
 * hold a weak pointer to it.
 */
#include "gui/controls/zu_check_box.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_image.h"
#include "gui/draw/zu_style_sheet.h"

namespace {
constexpr char16_t kCheckImage[] = u"pop_win/check_box.png";
// Nine frames in a row: three unchecked, three checked, three half-checked. The six-frame image
// has the first two groups alone. PaintClassic and the width divisions by 9 and 6 depend on this
// layout.
constexpr char16_t kHalfImage[] = u"pop_win/check_half.png";
constexpr double kSlideMs = 300;
}  // namespace

ZuCheckBox::ZuCheckBox(ZuWidget* parent, ZuCheckBoxListener* listener, const ZuRect& rect, const std::u16string&)
    : ZuButton(parent), check_listener_(listener) {
  state_image_ = GetSkinImage(kCheckImage);
  if (state_image_) {
    // The box is as large as one frame, whatever the right and bottom of rect say: a 96x16 image
    // gives a 16x16 box. Without an image the bounds stay as the base class left them.
    const int w = state_image_->width / 6, h = state_image_->height;
    SetBoundsRect(ZuRect().SetXYWH(rect.left, rect.top, w, h));
    SetWidth(w);
    SetHeight(h);
  }
}

ZuCheckBox::~ZuCheckBox() {
  // The slide was built with a pointer to this box, so it goes first, while the box is still
  // whole.
  slide_.reset();
  knob_shadow_.reset();
  change_event_.Clear();
}

// ---- State ----

void ZuCheckBox::NotifyListener() {
  if (check_listener_) check_listener_->OnCheckBoxChanged(this, checked_);
}

// Listener only: neither the change event nor a commit follows, which lets ExecCommand and
// BindDocument set a value without writing it back. The listener is told even when the value is
// the same as before.
void ZuCheckBox::SetCheck(bool value) {
  checked_ = value;
  half_checked_ = false;
  Invalidate();
  NotifyListener();
}

void ZuCheckBox::SetCheckNoNotify(bool value) {
  checked_ = value;
  half_checked_ = false;
  Invalidate();
}

// An equal value returns early, so no event is raised for it. The answer of FireChange is dropped
// here, so a handler cannot refuse this change.
void ZuCheckBox::SetCheckFireEvent(bool value) {
  if (value == checked_) return;
  checked_ = value;
  FireChange();
}

void ZuCheckBox::SetHalfCheck() {
  half_checked_ = true;
  Invalidate();
}

// Setting a label resets the height to that of the image and leaves the width alone, so room for
// the label has to come from the layout.
void ZuCheckBox::SetText(std::u16string text) {
  label_ = std::move(text);
  if (state_image_) SetHeight(state_image_->height);
}

// An empty name keeps the present image. A name that yields no image leaves state_image_ null, and
// PaintClassic then draws nothing. The divisor follows half_look_: a 144 pixel wide image gives a
// width of 16 with it and 24 without.
void ZuCheckBox::SetCheckImage(const std::u16string& name) {
  if (name.empty()) return;
  state_image_ = GetSkinImage(name);
  if (!state_image_) return;
  SetWidth(state_image_->width / (half_look_ ? 9 : 6));
  SetHeight(state_image_->height);
}

// With a window of its own the box marks just its frame rectangle, and FALSE leaves the background
// unerased. Without one the base class handles the request.
void ZuCheckBox::Invalidate() {
  if (hwnd) {
    RECT rc = GetFrameRect().ToRECT();
    InvalidateRect(hwnd, &rc, FALSE);
    return;
  }
  ZuWidget::Invalidate();
}

// ---- Events ----

void ZuCheckBox::FillChangeBag(ZuGuiArgs* bag) {
  const std::string id = WideToNarrow(element_id, 0);
  bag->SetString(id);
  bag->SetChildString("ElementId", id);
  if (!IsExpanderBag()) {
    const std::string source = GetDataSource();
    if (!source.empty()) bag->SetChildString("data_source", source);
  }
  // The state travels as words under "Value" and as digits under "value", so a handler must
  // compare against the form that belongs to the key it reads.
  bag->SetChildString("CheckValue", checked_ ? "true" : "false");
  bag->SetChildString("Value", checked_ ? "true" : "false");
  if (!IsExpanderBag()) bag->SetChildString("value", checked_ ? "1" : "0");
  bag->SetChildString("EventName", "CheckBoxChanged");
  if (!label_.empty()) bag->SetChildString("Text", WideToNarrow(label_, 0));
}

// Handlers answer by writing "succeed" into the bag. Only the exact text "false" is a refusal, so
// a handler that writes nothing accepts the change. The answer is read from the local bag, not
// from the box, which a handler may have destroyed.
bool ZuCheckBox::FireChange() {
  ZuGuiArgs bag;
  FillChangeBag(&bag);
  change_event_.Fire(this, &bag);
  return bag.GetChildString("succeed") == "false";
}

void ZuCheckBox::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"CheckBoxChanged" || name == u"AllEvent") change_event_.AddHandler(handler);
}

// ---- The click ----

bool ZuCheckBox::IsSlideRunning() {
  if (!slide_) slide_ = std::make_unique<Zu_AbstractAnime>(kSlideMs, this);
  return slide_->IsRunning();
}

void ZuCheckBox::StartSlide() {
  if (!slide_) slide_ = std::make_unique<Zu_AbstractAnime>(kSlideMs, this);
  slide_->AnimateValue(0, 255);
}

// Works out a completed click. Script handlers, listeners and the commit can each run foreign
// code, hence the repeated tests of self before members are touched again. Example: an unchecked
// box is clicked and a handler refuses. The listener hears true, checked_ returns to false, the
// listener hears false, nothing is committed, and "on_false" runs because the script event reports
// the state after the rollback.
int ZuCheckBox::OnLButtonUp(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Taken before the base handler runs, because the test below needs the mouse state from before
  // this message.
  const int before = mouse_state_;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  ZuButton::OnLButtonUp(h, msg, wp, lp);
  if (!self) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // The click counts only if the button was pressed on this box and released over it. While the
  // knob is still gliding, for up to 300 ms, further clicks are ignored.
  if (!HitTest(p.x, p.y) || IsSlideRunning() || before != kPressed) return 0;

  const bool old_checked = checked_, old_half = half_checked_;
  // A half-checked box always goes to fully checked, whatever checked_ held underneath. Both flags
  // were saved above, so a rollback can bring the half state back.
  if (half_checked_) {
    half_checked_ = false;
    checked_ = true;
  } else {
    checked_ = !checked_;
  }
  NotifyListener();
  if (!self) return 0;
  // A refusal is read before anything is committed: the box goes back, the listener hears the
  // state it shows again, and the document is left alone.
  const bool refused = FireChange();
  if (!self) return 0;
  if (refused) {
    checked_ = old_checked;
    half_checked_ = old_half;
    NotifyListener();
    if (!self) return 0;
  } else {
    bool attempted = false;
    if (!CommitState(&attempted)) {
      // The document did not take the value: the box shows what it held before the click.
      checked_ = old_checked;
      half_checked_ = old_half;
      Invalidate();
      NotifyListener();
      if (!self) return 0;
      FireScriptEvent(u"commit_error");
      if (!self) return 0;
    }
  }
  FireScriptEvent(checked_ ? u"on_true" : u"on_false");
  if (!self) return 0;
  Invalidate();
  if (class_style) StartSlide();
  return 0;
}

// An unbound box, or one without a registry, returns true at once: having nothing to commit counts
// as success. Otherwise the state goes out in a bag and the reply is read from the same bag.
bool ZuCheckBox::CommitState(bool* attempted) {
  if (attempted) *attempted = false;
  if (!GetDocumentBoundFlag() || !HasDocumentRegistry()) return true;
  if (attempted) *attempted = true;
  ZuGuiArgs bag;
  const std::string document = GetBoundDocument();
  const std::string data_key = GetBoundDataKey();
  const std::string data_source = GetBoundDataSource();
  bag.SetChildString("document", document);
  bag.SetChildString("data_key", data_key);
  bag.SetChildString("data_source", data_source);
  bag.SetChildString("data_type", "bool");
  bag.SetChildString("bool", checked_ ? "1" : "0");
  bag.SetChildString("Value", checked_ ? "true" : "false");
  // A clone goes into the bag, so the commit works on a copy and not on the box's own arguments.
  bag.SetChild("SavedArg", GetGuiArgs()->Clone());
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  CommitToRegistry(&bag);
  if (!self) return true;
  // The rule is stricter than in FireChange: here silence is failure, and only the exact text
  // "true" confirms.
  if (bag.GetChildString("succeed") != "true") return false;
  ZuGuiArgs* doc = FindRegistryDocument(document);
  // After a confirmed commit the value is also written to the node at document, data_key,
  // data_source. If a step of that path is missing, the write is skipped and the commit still
  // counts as done.
  ZuGuiArgs* key_node = doc && !data_key.empty() ? doc->GetChild(data_key) : nullptr;
  if (ZuGuiArgs* node = key_node ? key_node->GetChild(data_source) : nullptr) node->SetString(checked_ ? "1" : "0");
  FireScriptEvent(u"commit_succeed");
  return true;
}

void ZuCheckBox::CommitData(ZuGuiArgs*) {
  bool attempted = false;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // The box keeps what it shows; the script hears that the document did not take it.
  if (!CommitState(&attempted) && self) FireScriptEvent(u"commit_error");
}

// ---- Attributes, commands, binding ----

void ZuCheckBox::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  // The base class sees the call even with null arguments. The test must come before the string
  // below is built, since std::string cannot be made from a null pointer.
  if (!name || !value) return;
  const std::string v = value;
  if (std::strcmp(name, "text") == 0) {
    SetText(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "image") == 0) {
    SetCheckImage(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "true_text") == 0) {
    true_text_ = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "false_text") == 0) {
    false_text_ = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "check") == 0) {
    if (v == "true")
      SetCheck(true);
    else if (v == "false")
      SetCheck(false);
  } else if (std::strcmp(name, "value") == 0) {
    if (v == "true")
      SetCheck(true);
    else if (v == "false")
      SetCheck(false);
    else if (v == "half")
      half_checked_ = true;
  } else if (std::strcmp(name, "text_color") == 0) {
    SetTextColor(ParseColorValue(v));
  } else if (std::strcmp(name, "text_padding_t") == 0) {
    int32_t n[4];
    ParseFourInts(v, n);
    true_padding_ = ZuRect(n[0], n[1], n[2], n[3]);
  } else if (std::strcmp(name, "text_padding_f") == 0) {
    int32_t n[4];
    ParseFourInts(v, n);
    false_padding_ = ZuRect(n[0], n[1], n[2], n[3]);
  } else if (std::strcmp(name, "assign_visible") == 0) {
    ApplyBoolValue(&assign_visible_, value);
  } else if (std::strcmp(name, "class") == 0) {
    if (class_style) {
      // The class style is read after the base class has handled the attribute. Its size is
      // applied only if both sides are positive, so a style that gives just one side changes
      // neither.
      const StyleRecord& basic = class_style->basic();
      if (basic.size.Width() > 0 && basic.size.Height() > 0) {
        SetWidth(basic.size.Width());
        SetHeight(basic.size.Height());
      }
      if (basic.cursor == "hand") cursor = 31;
    }
  } else if (std::strcmp(name, "half_check") == 0) {
    // Order matters in a layout: this replaces an image set earlier with the standard half-check
    // image, while an "image" attribute that comes later is kept and measured as nine frames.
    if (v == "true") {
      half_look_ = true;
      state_image_ = GetSkinImage(kHalfImage);
      if (state_image_) {
        SetWidth(state_image_->width / 9);
        SetHeight(state_image_->height);
      }
    } else if (v == "false") {
      half_look_ = false;
    }
  } else if (std::strcmp(name, "max_restore") == 0) {
    if (v == "true") {
      ZuWidget* root = GetRoot();
      // Applies only if the root implements the listener interface. The root then takes the place
      // of the listener given at construction.
      if (auto* listener = dynamic_cast<ZuCheckBoxListener*>(root)) {
        SetListener(listener);
        root->AttachCheckBox(this);
      }
    }
  }
}

void ZuCheckBox::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  // Every command needs args, even "SetHalf", which reads nothing from it.
  if (!args) return;
  if (name == u"SetCheck") {
    const std::string v = args->GetChildString("CheckValue");
    if (v == "true")
      SetCheck(true);
    else if (v == "false")
      SetCheck(false);
  } else if (name == u"GetCheck") {
    args->SetChildString("CheckValue", checked_ ? "true" : "false");
  } else if (name == u"Set") {
    const std::string v = args->GetChildString("Value");
    const bool on = v == "true" || v == "1";
    const bool off = v == "false" || v == "0";
    if (on || off) {
      // The slide may start before SetCheck changes the state, because it carries no direction:
      // PaintSwitch derives that from checked_ at each paint.
      if (assign_visible_) {
        SetVisible(true);
        if (parent) parent->Relayout();
        StartSlide();
      }
      SetCheck(on);
    } else if (v == "half") {
      SetHalfCheck();
    }
  } else if (name == u"SetHalf") {
    SetHalfCheck();
  } else if (name == u"Get") {
    args->SetChildString("Value", checked_ ? "true" : "false");
    args->SetChildString("value", checked_ ? "1" : "0");
  }
}

// The node's own text is tried first, as a word or a digit, then its child "bool", as a digit
// only. A node holding "1" checks the box without a look at "bool". If neither fits, the state
// stays as it was. SetCheck tells the listener but raises no change event.
void ZuCheckBox::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuWidget::BindDocument(key, args);
  if (!args) return;
  args->CopyTo(GetGuiArgs());
  const std::string v = args->GetString();
  if (v == "true" || v == "1") {
    SetCheck(true);
  } else if (v == "false" || v == "0") {
    SetCheck(false);
  } else {
    const std::string b = args->GetChildString("bool");
    if (b == "1")
      SetCheck(true);
    else if (b == "0")
      SetCheck(false);
  }
}

// ---- Animation ----

void ZuCheckBox::AnimationEnded(ZuGuiAnimation* animation) {
  // Only the box's own slide is handled here; other animations belong to the button. The last
  // repaint lets PaintSwitch place the knob at its resting edge once the slide has stopped.
  if (slide_ && animation == slide_.get()) {
    Invalidate();
    return;
  }
  ZuButton::AnimationEnded(animation);
}

void ZuCheckBox::AnimationProgressed(ZuGuiAnimation* animation) {
  if (slide_ && animation == slide_.get()) {
    Invalidate();
    return;
  }
  ZuButton::AnimationProgressed(animation);
}

// ---- Faces ----

void ZuCheckBox::Render(HDC hdc) {
  // switch_look_ starts out true, so having a class style is what normally selects the switch.
  if (class_style && switch_look_)
    PaintSwitch(hdc);
  else
    PaintClassic(hdc);
}

void ZuCheckBox::PaintClassic(HDC hdc) {
  if (!state_image_) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  // The mouse state serves directly as the frame index within a group of three, so its values must
  // match the order of frames in the image.
  const int s = mouse_state_;
  const int iw = state_image_->width, ih = state_image_->height;
  const int alpha = IsEnabled() ? 255 : 50;
  auto text = [&](const std::u16string& t, const ZuRect& r, int halign) {
    painter.DrawText(hdc, t, kControlFace, r, text_color_, halign, 1, false, 9, false, false, false, 3);
  };
  if (half_look_) {
    const int fw = iw / 9;
    // With a 144 pixel wide image a frame is 16 wide, and the groups start at 0 (unchecked), 48
    // (checked) and 96 (half). In mouse state 1 a half-checked box is cut from x = 112. Half is
    // tested first and so wins over checked_.
    int x = fw * s;
    if (half_checked_)
      x = iw * 2 / 3 + fw * s;
    else if (checked_)
      x = iw / 3 + fw * s;
    painter.DrawBitmap(hdc, state_image_, ZuRect().SetXYWH(b.left, b.top, fw, ih), ZuRect().SetXYWH(x, 0, fw, ih),
                       alpha);
    if (!label_.empty()) text(label_, ZuRect().SetXYWH(b.left + fw, b.top + 1, b.Width() - fw, b.Height()), 0);
  } else {
    const int fw = iw / 6;
    const int x = checked_ ? iw / 2 + fw * s : fw * s;
    painter.DrawBitmap(hdc, state_image_, ZuRect().SetXYWH(b.left, b.top, fw, ih), ZuRect().SetXYWH(x, 0, fw, ih),
                       alpha);
    if (!label_.empty()) {
      // The label gets a row 30 high, centred on the image: for a 16 pixel high image it starts
      // (30 - 16) / 2 = 7 pixels above the box. The padding's right and bottom are added to width
      // and height, so negative values shrink the row.
      const ZuRect& P = true_padding_;
      text(label_,
           ZuRect().SetXYWH(b.left + P.left + fw, b.top + P.top - (30 - ih) / 2, b.Width() - fw + P.right,
                            P.bottom + 30),
           0);
    }
  }
  if (checked_ && !true_text_.empty()) {
    const ZuRect& P = true_padding_;
    text(true_text_, ZuRect().SetXYWH(b.left + P.left, b.top + P.top, b.Width() + P.right, b.Height() + P.bottom), 1);
  } else if (!checked_ && !false_text_.empty()) {
    const ZuRect& P = false_padding_;
    text(false_text_, ZuRect().SetXYWH(b.left + P.left, b.top + P.top, b.Width() + P.right, b.Height() + P.bottom),
         1);
  }
}

void ZuCheckBox::PaintSwitch(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const int H = b.Height(), W = b.Width();
  const StyleRecord& S = class_style->selected();
  const StyleRecord& N = class_style->normal();
  const uint32_t track_color = checked_ ? S.bk_color : N.bk_color;
  // The track is inset by half a knob at both ends, so the knob's centre travels exactly its
  // length. For a 50x26 box the track starts at 13, is 24 long and, being 12 thick, sits 7 below
  // the top.
  const ZuRect track = ZuRect().SetXYWH(b.left + H / 2, b.top + (H - track_thickness_) / 2, W - H, track_thickness_);
  painter.DrawBorderedRoundRect(hdc, track, track_color, track_color, H / 2, 0.5, 1);

  int knob_left = checked_ ? b.right - H : b.left;
  if (slide_ && slide_->IsRunning()) {
    const double v = slide_->GetEasedProgress();
    // The progress runs forward in both directions, so it is mirrored when switching off. With 24
    // pixels of travel and v at 0.25, the knob is 6 pixels from the left going on and 18 going
    // off.
    knob_left = b.left + static_cast<int>((W - H) * (checked_ ? v : 1.0 - v));
  }
  const ZuRect knob = ZuRect().SetXYWH(knob_left, b.top, H, H);

  ZuRect shadow = knob;
  shadow.Offset(0, 1);
  // The shadow is rendered again only when its size changes. While the knob glides, the same
  // pixels are drawn at a new place.
  if (!knob_shadow_ || knob_shadow_->Width() != shadow.Width() || knob_shadow_->Height() != shadow.Height()) {
    knob_shadow_ = std::make_unique<PixelBuffer>();
    painter.DrawShadowRoundRect(hdc, shadow, ZuRect().SetXYWH(2, 2, 2, 2), S.text_color, H / 2, 0.5, 1,
                                knob_shadow_.get());
  }
  if (knob_shadow_ && knob_shadow_->Pixels())
    painter.DrawPixels(hdc, knob_shadow_->Pixels(), shadow,
                       ZuRect(0, 0, knob_shadow_->Width(), knob_shadow_->Height()), 255);

  ZuRect body = knob;
  body.Deflate(3, 3, 3, 3);
  painter.FillRoundRect(hdc, body, checked_ ? S.border_color : N.border_color, body.Height() / 2, 0.5);
}

// ---- Expander ----

ZuExpander::ZuExpander(ZuWidget* parent, ZuCheckBoxListener* listener) : ZuCheckBox(parent, listener) {}

// Toggles on the press, without waiting for the release, and neither commits to a document nor
// starts a slide. The answer to the change event is dropped, so a handler cannot undo the toggle.
int ZuExpander::OnLButtonDown(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  ZuButton::OnLButtonDown(h, msg, wp, lp);
  if (!self) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  checked_ = !checked_;
  Invalidate();
  NotifyListener();
  if (!self) return 0;
  FireChange();
  return 0;
}

// Goes straight to the button and past ZuCheckBox::OnLButtonUp, which would toggle a second time
// and undo the press.
int ZuExpander::OnLButtonUp(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return ZuButton::OnLButtonUp(h, msg, wp, lp); }

namespace {
// Inside a check-box group the group builds its boxes; the group's source registers the tag then.
ZuWidget* NewExpander(ZuWidget* parent) { return new ZuExpander(parent); }
// The constant exists for its initializer, which registers the tag during static initialization.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Expander", &NewExpander);
}  // namespace
