/*
 * Couples a number edit box with two step buttons, a repeat timer and a bound document. A click
 * steps the box and announces the new text to script, event handlers and listener, while a held
 * button starts the timer, whose ticks step the box and call the listener directly. Text changes
 * reported by the box take the same announcing path as clicks. For data binding, a commit sends
 * the value through the document registry and, on success, stores it in the local document, from
 * which a reload shows it again. Script and handlers may destroy the widget, so weak pointers are
 * checked before members are used again.
 */
#include "gui/text/zu_number_widget.h"

#include <cmath>
#include <cstdlib>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_widget_factory.h"

namespace {

[[maybe_unused]] const bool kRegNumber =
    RegisterWidgetTag("Number", [](ZuWidget* p) -> ZuWidget* { return new ZuNumberWidget(p); });

// A size of the layout, scaled up on high-DPI screens.
int Scaled(int n) {
  if (!ZuWidget::IsHighDpi()) return n;
  // Rounds up, so a fraction never costs a pixel: 5 at a factor of 1.25 is 6.25 and becomes 7.
  return static_cast<int>(std::ceil(static_cast<double>(n) * ZuWidget::GetScaleFactor()));
}

}  // namespace

ZuNumberWidget::ZuNumberWidget(ZuWidget* parent) : ZuWidget(parent) {
  // Without a parent no child is made, and edit_, up_ and down_ stay null; this is why the methods
  // below test them.
  if (!parent) return;
  edit_ = new ZuRichEditWrapper(this, parent->GetHwnd(), 0x2081, false);
  edit_->DisableDefaultBackground();
  edit_->SetNumberOnly();
  edit_->SetEditListener(this);
  if (ZuRichEdit* field = edit_->GetRichEdit()) {
    if (IsFontYahei())
      field->SetFont(u"微软雅黑", 10, false, false, false);
    else
      field->SetFont(u"宋体", 12, false, false, false);
  }
  up_ = new ZuButton(this, ZuRect(), u"pop_win/btn_up.png", u"", this);
  down_ = new ZuButton(this, ZuRect(), u"pop_win/btn_down.png", u"", this);
  // The extra 5 pixels match SetPos at normal DPI: 2 above the up button, 1 between the buttons
  // and 2 below the down button.
  SetHeight(up_->GetFixedHeight() + down_->GetFixedHeight() + Scaled(5));
  SetWidth(up_->GetFixedWidth() + Scaled(32));
}

ZuNumberWidget::~ZuNumberWidget() {
  // The timer is bound to this object, so the ticks have to end before the members they use are
  // destroyed.
  repeat_timer_.Stop();
  number_changed_.Clear();
}

// ---- Operations ----

void ZuNumberWidget::DropFieldFocus() {
  if (edit_ && edit_->GetRichEdit()) edit_->GetRichEdit()->KillFocus();
}

void ZuNumberWidget::SetMaxNumber(int n) {
  if (edit_) edit_->SetNumberMax(n);
}

void ZuNumberWidget::SetNumber(int n) { SetText(IntToWString(n)); }

int ZuNumberWidget::GetNumber() { return edit_ ? StringToInt(WideToNarrow(edit_->GetText(), 0)) : 0; }

void ZuNumberWidget::SetText(const std::u16string& text) {
  if (!edit_) return;
  edit_->SetText(text);
  DropFieldFocus();
}

void ZuNumberWidget::SetAlternateButtonImages() {
  if (up_) up_->SetImage(u"pop_win/btn_up2.png");
  if (down_) down_->SetImage(u"pop_win/btn_down2.png");
}

void ZuNumberWidget::AnnounceChange(const std::u16string& text) {
  // Both the script event and the handlers can end this widget's life, so the pointer is tested
  // after each of them. The bag does not depend on the widget and is released in either case.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  FireScriptEvent(u"textchange");
  if (!alive.get()) return;
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs* bag = new ZuGuiArgs(id);
  bag->SetChildString("ElementId", id);
  bag->SetChildString("EventName", "NumberChanged");
  bag->SetChildString("Number", WideToNarrow(text, 0));
  number_changed_.Fire(this, bag);
  bag->Release();
  // The handlers got the text as it stands; the listener gets it parsed, "7" as the number 7.
  if (alive.get() && listener_) listener_->OnNumberChanged(this, StringToInt(WideToNarrow(text, 0)));
}

// ---- Attributes, events, commands ----

void ZuNumberWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value || !edit_) return;
  const std::string n = name;
  if (n == "max_number")
    edit_->SetNumberMax(std::atoi(value));
  else if (n == "min_number")
    edit_->SetNumberMin(std::atoi(value));
}

void ZuNumberWidget::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  // "AllEvent" is the only name that connects a handler; others, "NumberChanged" included, are
  // ignored here.
  if (handler && name == u"AllEvent") number_changed_.AddHandler(handler);
}

void ZuNumberWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (IsExecDisabled()) return;
  ZuGuiArgs local;
  // With a null args the commands still run, and their answers go into the local bag and are lost.
  if (!args) args = &local;
  if (name == u"SetNumber") {
    SetText(NarrowToWide(args->GetChildString("Number"), 0));
  } else if (name == u"Set") {
    SetText(NarrowToWide(args->GetChildString("Value"), 0));
  } else if (name == u"Get") {
    args->SetChildString("Value", edit_ ? WideToNarrow(edit_->GetText(), 0) : std::string(kControlError));
  } else if (name == u"uiCommitData") {
    if (!edit_) {
      args->SetChildString("Value", kControlError);
      return;
    }
    // The commit works on a bag of its own, from which only "succeed" is copied back. The widget
    // may be gone when CommitData returns, so the lines after it touch just args and tree, no
    // members.
    ZuGuiArgs* tree = new ZuGuiArgs();
    tree->SetChildString("Value", WideToNarrow(edit_->GetText(), 0));
    CommitData(tree);
    args->SetChildString("succeed", tree->GetChildString("succeed"));
    tree->Release();
  } else if (name == u"uiReloadDocData") {
    ReloadDocData();
  }
}

void ZuNumberWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int W = GetWidth();
  // At normal DPI a width of 100 puts the box at 3 to 80, and the buttons end 3 pixels before the
  // right edge.
  if (edit_) edit_->SetPos(ZuRect().SetXYWH(3, 0, W - Scaled(23), Scaled(25)));
  if (up_ && down_) {
    up_->SetPos(ZuRect().SetXYWH(W - up_->GetFixedWidth() - 3, 2, up_->GetFixedWidth(), up_->GetFixedHeight()));
    down_->SetPos(ZuRect().SetXYWH(W - down_->GetFixedWidth() - 3, up_->GetFixedHeight() + 3, down_->GetFixedWidth(),
                                   down_->GetFixedHeight()));
  }
}

void ZuNumberWidget::SetTabFocus() {
  if (!edit_) return;
  edit_->SetTabFocus();
  if (edit_->GetRichEdit()) edit_->GetRichEdit()->SelectAll();
}

void ZuNumberWidget::OnEnableChanged(bool enabled) {
  if (!edit_) return;
  edit_->SetReadOnly(!enabled);
  edit_->SetTextColor(enabled ? 0xfe3a1c00u : 0xff9d9da1u);
}

// ---- Buttons ----

void ZuNumberWidget::OnClicked(ZuButton* button, int) {
  if (!edit_ || (button != up_ && button != down_)) return;
  if (button == up_)
    edit_->IncrementNumber();
  else
    edit_->DecrementNumber();
  DropFieldFocus();
  // Announcing comes last because it can destroy the widget; the focus is dropped before it for
  // the same reason.
  AnnounceChange(edit_->GetText());
}

void ZuNumberWidget::OnPressed(ZuButton* button, int) {
  // At most one button counts as held, so pressing one cancels the other.
  if (button == up_) {
    up_held_ = true;
    down_held_ = false;
  } else if (button == down_) {
    down_held_ = true;
    up_held_ = false;
  } else {
    return;
  }
  // Each press starts the waiting ticks anew, even if the timer is still running from an earlier
  // one.
  tick_count_ = 0;
  if (!repeat_timer_.IsRunning())
    repeat_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kRepeatMs), this, &ZuNumberWidget::OnRepeatTick);
}

void ZuNumberWidget::OnReleased(ZuButton* button, int) {
  if (button == up_) up_held_ = false;
  // Stopping the timer is what ends the repeat for both buttons; the next press sets both flags
  // afresh.
  repeat_timer_.Stop();
}

void ZuNumberWidget::OnRepeatTick() {
  if (!up_held_ && !down_held_) return;
  ++tick_count_;
  // Ticks 1 to 3 only count, so a short click does not repeat. The first step comes with tick 4,
  // about 400 ms after the press, and then one follows every 100 ms.
  if (tick_count_ <= 3 || !edit_) return;
  if (up_held_)
    edit_->IncrementNumber();
  else
    edit_->DecrementNumber();
  DropFieldFocus();
  // The listener hears the value the field shows, the bounds included.
  if (listener_) listener_->OnNumberChanged(this, GetNumber());
}

// ---- Typing ----

bool ZuNumberWidget::OnKeyDown(int vk, ZuWidget*) {
  if (vk == VK_TAB && edit_ && !GetTabId().empty()) {
    if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
      base::WeakPtr<ZuWidget> self = GetWeakPtr();
      // The tab id is copied at the key press, so a later change of it does not affect the posted
      // move; the weak pointer covers a widget destroyed in between.
      const std::u16string target = GetTabId();
      loop->PostTask(FROM_HERE, [self, target] {
        auto* widget = static_cast<ZuNumberWidget*>(self.get());
        if (widget && widget->edit_) widget->edit_->SetTabTargetAndMove(target);
      });
    }
  }
  return true;
}

void ZuNumberWidget::OnTextChanged(ZuWidget*, const std::u16string& text) { AnnounceChange(text); }

// ---- Data binding ----

void ZuNumberWidget::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuWidget::BindDocument(key, args);
  if (!args || !edit_) return;
  const std::string value = args->GetChildString("value");
  // A non-empty "value" child wins over the bag's own string. The text passes through an int, so
  // "007" shows as 7 and a "value" without leading digits as 0.
  const int n = !value.empty() ? std::atoi(value.c_str()) : WStringToInt(NarrowToWide(args->GetString(), 0));
  edit_->SetText(IntToWString(n));
}

void ZuNumberWidget::CommitData(ZuGuiArgs* args) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  // Returning here leaves "succeed" unset, so the caller sees neither "true" nor "false" when
  // nothing is bound.
  if (!GetDocumentBoundFlag() || !registry) return;
  ZuGuiArgs local;
  if (!args) args = &local;
  const std::string document = GetBoundDocument();
  const std::string data_key = GetBoundDataKey();
  const std::string data_source = GetBoundDataSource();
  const std::string value = args->GetChildString("Value");
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildString("document", document);
  request->SetChildString("data_key", data_key);
  request->SetChildString("data_source", data_source);
  request->SetChildString("data_type", "value");
  request->SetChildString("Value", value);
  request->SetChildString("value", value);
  request->SetChild("SavedArg", GetGuiArgs()->Clone());
  // The commit may destroy the widget. The result is read and the request released before the
  // test, so the early return leaks nothing.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  registry->CommitToRemoteDocument(request);
  const bool succeeded = request->GetChildString("succeed") == "true";
  request->Release();
  if (!alive.get()) return;
  if (succeeded) {
    args->SetChildString("succeed", "true");
    // The local document is brought up to date so that ReloadDocData shows the committed value.
    // Only an existing entry is changed; a missing key or source is not created.
    if (ZuGuiArgs* doc = registry->FindDocument(document)) {
      if (!data_key.empty())
        if (ZuGuiArgs* keyed = doc->GetChild(data_key))
          if (ZuGuiArgs* source = keyed->GetChild(data_source)) source->SetChildString("value", value);
    }
    FireScriptEvent(u"commit_succeed");
  } else {
    args->SetChildString("succeed", "false");
    // The field keeps the rejected number and the local document its old value, so ReloadDocData
    // can bring the old one back.
    FireScriptEvent(u"commit_error");
  }
}

void ZuNumberWidget::ReloadDocData() {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!GetDocumentBoundFlag() || !registry || !edit_) return;
  const std::string data_key = GetBoundDataKey();
  ZuGuiArgs* doc = registry->FindDocument(GetBoundDocument());
  // A gap anywhere on the way from document through key and source to "value" leaves the field as
  // it is. The stored text is shown unchanged, without the pass through an int that BindDocument
  // makes.
  if (!doc || data_key.empty()) return;
  ZuGuiArgs* keyed = doc->GetChild(data_key);
  ZuGuiArgs* source = keyed ? keyed->GetChild(GetBoundDataSource()) : nullptr;
  const ZuGuiArgs* value = source ? source->FindChild("value") : nullptr;
  if (!value) return;
  edit_->SetText(NarrowToWide(value->GetString(), 0));
  DropFieldFocus();
}
