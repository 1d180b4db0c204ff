/*
 * Keeps one choice among a row or column of items. A press on an item calls the group's
 * SelectItem, which either stores the choice and tells the handlers or, when the group is bound to
 * a document, commits the item's id and waits for BindDocument to deliver the value. The choice is
 * a weak pointer, so a deleted item simply stops being selected. Items hold no selected flag of
 * their own and ask the controller each time they paint.
 */
#include "gui/controls/zu_radio_button.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

SkinImage* GetRadioImage() {
  // Looked up once, on the first call. A null result is kept as well, and items then paint
  // nothing.
  static SkinImage* image = GetSkinImage(u"pop_win/radio.png");
  return image;
}

// ---- Item ----

ZuBaseRadioButton::ZuBaseRadioButton(ZuWidget* parent, ZuRadioButtonController* controller,
                                     const std::u16string& text)
    : ZuWidget(parent), text_(text), controller_(controller) {
  GetRadioImage();
}

// States are 0 for away, 1 for over and 2 for pressed. Moves and releases both come here, so a
// press lasts only until the next of either.
void ZuBaseRadioButton::TrackPoint(LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const int state = HitTest(p.x, p.y) ? 1 : 0;
  if (state != mouse_state_) {
    mouse_state_ = state;
    Invalidate();
  }
}

int ZuBaseRadioButton::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y) && mouse_state_ != 2) {
    mouse_state_ = 2;
    // The choice is made on the press, not on the release, and state 2 keeps a second press from
    // repeating it. Selecting runs handlers that may delete this item, so no member is used
    // afterwards.
    if (controller_) controller_->SelectItem(this);
  }
  return 0;
}

int ZuBaseRadioButton::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  TrackPoint(lp);
  return 0;
}

int ZuBaseRadioButton::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  TrackPoint(lp);
  return 0;
}

int ZuBaseRadioButton::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (mouse_state_ != 0) {
    mouse_state_ = 0;
    Invalidate();
  }
  return 0;
}

void ZuBaseRadioButton::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (name && value && std::strcmp(name, "text") == 0) text_ = NarrowToWide(value, 0);
}

void ZuBaseRadioButton::Render(HDC hdc) {
  SkinImage* image = GetRadioImage();
  if (!image || !controller_) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  // The image is a strip of six frames: three mouse states unselected, then the same three
  // selected. At 96 wide a frame is 16, so a selected item under the pointer takes x = 48 + 16 =
  // 64.
  const int fw = image->width / 6, ih = image->height;
  const bool selected = controller_->IsSelected(this);
  auto text = [&] {
    if (text_.empty()) return;
    painter.DrawText(hdc, text_, kControlFace, ZuRect().SetXYWH(b.left + fw, b.top + 1, b.Width() - fw, b.Height()),
                     text_color_, 0, 1, false, 9, false, false, false, 3, false);
  };
  // A disabled item loses its picture, and its text is shown only if it is the selected one.
  if (IsEnabled()) {
    const int x = (selected ? image->width / 2 : 0) + fw * mouse_state_;
    painter.DrawBitmap(hdc, image, ZuRect().SetXYWH(b.left, b.top, fw, ih), ZuRect().SetXYWH(x, 0, fw, ih), 255);
    text();
  } else if (selected) {
    text();
  }
}

// ---- Group ----

ZuRadioButton::ZuRadioButton(ZuWidget* parent, bool horizontal) : ZuWidget(parent), horizontal_(horizontal) {}

ZuRadioButton::~ZuRadioButton() { selection_event_.Clear(); }

ZuBaseRadioButton* ZuRadioButton::selected() const {
  // The cast holds because the code here stores only radio items in selected_; anything added must
  // keep to that.
  return static_cast<ZuBaseRadioButton*>(selected_.get());
}

ZuBaseRadioButton* ZuRadioButton::AddRadioButton() {
  auto* item = new ZuBaseRadioButton(this, this);
  item->SetTextColor(text_color_);
  // The count includes the item just made, hence n - 1 below: with width 80 and space 10, the
  // third item starts at 2 * 90 = 180.
  const int n = GetChildCount();
  item->set_position(n);
  if (horizontal_)
    item->SetBoundsRect(ZuRect().SetXYWH((n - 1) * (item_width_ + item_space_), 0, item_width_, 15));
  else
    item->SetBoundsRect(ZuRect().SetXYWH(0, (n - 1) * (item_space_ + 15), item_width_, 15));
  // The first item becomes the choice at once. This goes through SelectItem, so handlers already
  // bound hear of it.
  if (n == 1) SelectItem(item);
  return item;
}

// The caller owns the bag and can read the handlers' answers from it afterwards.
void ZuRadioButton::FireSelection(ZuBaseRadioButton* item, ZuGuiArgs* bag) {
  const std::string id = WideToNarrow(element_id, 0);
  bag->SetString(id);
  bag->SetChildString("ElementId", id);
  bag->SetChildString("RadioText", WideToNarrow(item->GetText(), 0));
  bag->SetChildString("RadioId", WideToNarrow(item->GetElementId(), 0));
  bag->SetChildString("EventName", "RadioSelected");
  selection_event_.Fire(this, bag);
}

void ZuRadioButton::SelectItem(ZuBaseRadioButton* item) {
  if (item == selected()) return;
  // Commits and handlers may delete the group; this pointer is tested before members are used
  // again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (GetDocumentBoundFlag() && HasDocumentRegistry()) {
    if (!item) return;
    ZuGuiArgs commit;
    commit.SetChildString("Value", WideToNarrow(item->GetElementId(), 0));
    CommitData(&commit);
    if (!self) return;
    if (commit.GetChildString("succeed") == "true") {
      // The document decides what is shown: the selection follows when it delivers the value.
      ZuGuiArgs bag;
      FireSelection(item, &bag);
      if (self) Invalidate();
    }
    // A commit that was not confirmed keeps the item shown now; "commit_error" has run.
    return;
  }
  base::WeakPtr<ZuWidget> previous = selected_;
  // Stored before the handlers run, so they see the new choice. A handler can refuse it by setting
  // "succeed" to "false", which brings back the previous one; that is held weakly too, so it may
  // have become null meanwhile.
  selected_ = item ? item->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  if (item) {
    ZuGuiArgs bag;
    FireSelection(item, &bag);
    if (!self) return;
    if (bag.GetChildString("succeed") == "false") selected_ = previous;
  }
  Invalidate();
}

void ZuRadioButton::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  ReadItemGroupAttribute(name, value, {horizontal_, title_, item_space_, item_width_, title_color_, text_color_});
}

void ZuRadioButton::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  // Handlers are bound as "RadioSelect", while the event they receive carries the name
  // "RadioSelected". Other names are ignored.
  if (name == u"RadioSelect" || name == u"AllEvent") selection_event_.AddHandler(handler);
}

// Selects quietly: no handler runs and nothing is committed, unlike SelectItem. An element that
// exists but is no radio item also counts as "NotFound", and an empty id leaves no answer at all.
// args must not be null.
void ZuRadioButton::SelectById(const std::string& id, ZuGuiArgs* args) {
  if (id.empty()) return;
  auto* item = dynamic_cast<ZuBaseRadioButton*>(FindElement(NarrowToWide(id, 0)));
  if (!item) {
    args->SetChildString("ReturnValue", "NotFound");
    return;
  }
  selected_ = item->GetWeakPtr();
  Invalidate();
  args->SetChildString("ReturnValue", "Ok");
}

void ZuRadioButton::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  if (!args) return;
  if (name == u"Select") {
    SelectById(args->GetChildString("id"), args);
  } else if (name == u"Set") {
    SelectById(args->GetChildString("Value"), args);
  } else if (name == u"Get") {
    if (ZuBaseRadioButton* item = selected())
      args->SetChildString("Value", WideToNarrow(item->GetElementId(), 0));
    else
      args->SetChildString("Error", "NotFound");
  }
}

void ZuRadioButton::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // Only a column leaves room for the title. With a title and a space of 5, top is 25 and the
  // third item lands at 20 * 2 + 25 = 65.
  const int top = (title_.empty() ? 0 : 20) + item_space_;
  // Works on a copy, so a child that changes the list while being placed does not upset the loop.
  // A null entry still takes up its place, as positions follow the index.
  std::vector<ZuWidget*> list = children;
  for (size_t i = 0; i < list.size(); ++i) {
    ZuWidget* c = list[i];
    if (!c) continue;
    const int k = static_cast<int>(i);
    if (horizontal_)
      c->SetPos(ZuRect().SetXYWH((item_width_ + item_space_) * k, 0, item_width_, 15));
    else
      c->SetPos(ZuRect().SetXYWH(0, (item_space_ + 15) * k + top, item_width_, 15));
  }
}

void ZuRadioButton::OnEnableChanged(bool value) {
  // Items test their own enabled state when painting, so the group's has to be handed down to
  // them.
  std::vector<ZuWidget*> list = children;
  for (ZuWidget* c : list)
    if (c) c->SetEnabled(value);
}

void ZuRadioButton::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuWidget::BindDocument(key, args);
  if (!args) return;
  const std::string v = args->GetChildString("value");
  if (v.empty()) return;
  auto* item = dynamic_cast<ZuBaseRadioButton*>(FindElement(NarrowToWide(v, 0)));
  if (!item) {
    args->SetChildString("ReturnValue", "NotFound");
    return;
  }
  // Stored directly because SelectItem would commit the delivered value straight back to the
  // document. Handlers are still told, but a "succeed" of "false" from them is not read here.
  selected_ = item->GetWeakPtr();
  args->SetChildString("ReturnValue", "Ok");
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  ZuGuiArgs bag;
  FireSelection(item, &bag);
  if (self) Invalidate();
}

void ZuRadioButton::CommitData(ZuGuiArgs* args) {
  if (!args || !GetDocumentBoundFlag() || !HasDocumentRegistry()) return;
  ZuGuiArgs a;
  a.SetChildString("document", GetBoundDocument());
  a.SetChildString("data_key", GetBoundDataKey());
  a.SetChildString("data_source", GetBoundDataSource());
  a.SetChildString("data_type", "value");
  const std::string value = args->GetChildString("Value");
  // The value goes out under both spellings; BindDocument reads the lower-case one.
  a.SetChildString("Value", value);
  a.SetChildString("value", value);
  // A clone, so the commit carries its own copy of the group's arguments.
  a.SetChild("SavedArg", GetGuiArgs()->Clone());
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  CommitToRegistry(&a);
  if (!self) return;
  // Anything but "true" is a failure, a missing answer included. The result is written for the
  // caller before the script event, which may delete the group.
  if (a.GetChildString("succeed") == "true") {
    args->SetChildString("succeed", "true");
    FireScriptEvent(u"commit_succeed");
  } else {
    args->SetChildString("succeed", "false");
    FireScriptEvent(u"commit_error");
  }
}

void ZuRadioButton::Render(HDC hdc) {
  // The group paints its title alone; the items paint themselves.
  if (title_.empty()) return;
  WidgetPainter painter(this);
  painter.DrawText(hdc, title_, kControlFace, GetBounds(), title_color_, 0, 0, false, 9, false, false, false, 3,
                   false);
}

namespace {
ZuWidget* NewRadioGroup(ZuWidget* parent) { return new ZuRadioButton(parent, true); }
ZuWidget* NewRadioItem(ZuWidget* parent) {
  // An item needs a group as its direct parent, otherwise none is made. The group creates it, so
  // that controller, position and text colour are set.
  auto* group = dynamic_cast<ZuRadioButton*>(parent);
  return group ? group->AddRadioButton() : nullptr;
}
[[maybe_unused]] const bool kGroup = RegisterWidgetTag("RadioButtonGroup", &NewRadioGroup);
[[maybe_unused]] const bool kItem = RegisterWidgetTag("RadioButton", &NewRadioItem);
}  // namespace
