// The edit box: what it does with each typed character, key and text change of its inner edit, what
// it tells the widget that embeds it, its commands and events, the context-menu actions, the tab
// focus move and its data binding.
#include <cstdlib>
#include <memory>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_label.h"
#include "gui/core/zu_document_registry.h"
#include "gui/draw/skin_image.h"
#include "gui/text/zu_rich_edit_wrapper.h"

namespace {

// The first unit of a narrow conversion; 0 for an empty text.
char FirstAnsiByte(const std::u16string& ch) {
  const std::string narrow = WideToNarrow(ch, 0);
  return narrow.empty() ? '\0' : narrow[0];
}

// The size of a file, or -1 when it cannot be opened.
long long FileSize(const std::u16string& path) {
  // Sharing both read and write lets the size be read while another program has the file open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  size.QuadPart = 0;
  const BOOL ok = GetFileSizeEx(file, &size);
  CloseHandle(file);
  // A failed size query also answers -1, so the caller's size >= 0 test covers both failures.
  return ok ? static_cast<long long>(size.QuadPart) : -1;
}

}  // namespace

// ---- Helpers ----

std::u16string ZuRichEditWrapper::ArgText(ZuGuiArgs* args, const char* key) {
  // A missing bag reads as empty text. Unicode widgets take the wide child as it is; the others
  // convert the narrow child with code page 0.
  if (!args) return std::u16string();
  return IsUnicode() ? args->GetChildWString(key) : NarrowToWide(args->GetChildString(key), 0);
}

// Shows limit_ minus length and goes below zero when the text is too long: limit 128 and length
// 130 show -2. Both operands are cast to a signed type first, because an unsigned subtraction
// would wrap to a huge number. Without a label nothing happens.
void ZuRichEditWrapper::UpdateLimitLabel(size_t length) {
  if (ZuLableWidget* label = GetLimitLabel())
    label->SetText(IntToWString(static_cast<long long>(limit_) - static_cast<long long>(length)));
}

// A null value leaves the "Value" child out of the bag. Handlers run inside Fire and may delete
// the box, so only the local bag is touched afterwards; OnKeyDown and OnTextChanged check a weak
// pointer before they use the box again.
void ZuRichEditWrapper::FireOn(ZuGuiEvent& list, const char* event_name, const std::string* value) {
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs* bag = new ZuGuiArgs(id);
  bag->SetChildString("ElementId", id);
  bag->SetChildString("EventName", event_name);
  if (value) bag->SetChildString("Value", *value);
  list.Fire(this, bag);
  bag->Release();
}

// ---- Events ----

void ZuRichEditWrapper::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"KeyEvent") {
    key_event_.AddHandler(handler);
  } else if (name == u"TextChanged") {
    text_change_event_.AddHandler(handler);
  } else if (name == u"AllEvent") {
    // The same handler joins both lists and tells the events apart by the "EventName" child. A
    // name that matches no branch binds nothing.
    text_change_event_.AddHandler(handler);
    key_event_.AddHandler(handler);
  }
}

// ---- Typing (the inner edit's reports) ----

bool ZuRichEditWrapper::OnChar(const std::u16string& ch) {
  // True lets the character through, false drops it. In number mode digits pass without the outer
  // listener being told, and a refused character is reported to it instead: "5" passes, "." calls
  // OnDotTyped and then OnImeComposition, "a" calls OnImeComposition alone. A minus sign is
  // refused too, so negative numbers cannot be typed.
  if (number_mode_) {
    if (ch.empty()) return true;
    const char c = FirstAnsiByte(ch);
    if (c >= '0' && c <= '9') return true;
    if (outer_listener_) {
      if (c == '.') outer_listener_->OnDotTyped(this);
      outer_listener_->OnImeComposition(this);
    }
    return false;
  }
  // A disabled tab is dropped before the outer listener hears of it. For other characters the
  // listener's answer is ignored, so it can watch typing here but not block it.
  if (disable_tab_ && ch == u"\t") return false;
  if (outer_listener_) outer_listener_->OnChar(ch);
  return true;
}

// Each path answers true, so no key is held back here. Outer listeners and event handlers may
// delete the box while they run; the weak pointer is checked before members are used again.
bool ZuRichEditWrapper::OnKeyDown(int vk, ZuWidget*) {
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  if (vk == VK_RETURN) {
    if (rich_edit_) rich_edit_->ReleaseCaptureHolder();
    const std::string ret = "Return";
    FireOn(key_event_, "KeyEvent", &ret);
    if (!alive.get()) return true;
    if (outer_listener_) outer_listener_->OnKeyDown(VK_RETURN, this);
  } else if (vk == VK_ESCAPE) {
    // The box's owner may close what the box belongs to (the reader's find bar does).
    if (outer_listener_) outer_listener_->OnKeyDown(VK_ESCAPE, this);
  } else if (vk == VK_BACK || vk == VK_LEFT || vk == VK_RIGHT) {
    // Equal start and end mean a plain caret, and 0, 0 is a caret at the very front. That lets an
    // embedding widget recognise a Backspace or Left that has nothing before it.
    if (outer_listener_ && rich_edit_) {
      int start = 0, end = 0;
      rich_edit_->GetSelection(&start, &end);
      if (vk == VK_BACK)
        outer_listener_->OnBackspaceKey(this, start, end);
      else if (vk == VK_LEFT)
        outer_listener_->OnLeftKey(this, start, end);
      else
        outer_listener_->OnRightKey(this, start, end);
    }
  } else if (vk == VK_TAB) {
    if (outer_listener_ && rich_edit_ && rich_edit_->IsFocused()) outer_listener_->OnKeyDown(VK_TAB, nullptr);
    if (!GetTabId().empty()) {
      // The move runs after this key: the inner edit may have lost the focus by then.
      if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
        // The task holds only a weak pointer, so a box deleted before the task runs is skipped.
        base::WeakPtr<ZuWidget> self = GetWeakPtr();
        loop->PostTask(FROM_HERE, [self] {
          if (auto* box = static_cast<ZuRichEditWrapper*>(self.get())) box->MoveFocusToTabTarget();
        });
      }
    }
  }
  // Any of the calls above may have deleted the box, and the label and the event below need its
  // members.
  if (!alive.get()) return true;
  UpdateLimitLabel(GetText().size());
  // Raised for each key reported here, cursor keys included, and without a "Value". The event that
  // carries the text comes from OnTextChanged.
  FireOn(text_change_event_, "TextChangeEvent", nullptr);
  return true;
}

// Text equal to current_text_ raises nothing. In number mode the length is checked first, then the
// range, and just the in-range path updates current_text_. The text restored after an overflow is
// therefore the last one that was set or accepted.
void ZuRichEditWrapper::OnTextChanged(ZuWidget*, const std::u16string& text) {
  if (text == current_text_) return;
  UpdateLimitLabel(text.size());
  if (number_mode_) {
    if (!text.empty() && static_cast<int>(text.size()) > max_length_) {
      // Too long: the kept text comes back and the digit typed last goes to the outer listener.
      if (rich_edit_) rich_edit_->SetText(current_text_);
      // With max_length_ 5 and "12345" kept, typing 6 gives six units: the field returns to
      // "12345" and the listener gets "12345" and "6". With max_length_ 1 the extra text is empty.
      if (outer_listener_)
        outer_listener_->OnTextOverflow(this, current_text_,
                                        max_length_ <= 1 ? std::u16string() : text.substr(text.size() - 1));
      FireScriptEvent(u"textchange");
      return;
    }
    const int n = StringToInt(WideToNarrow(text, 0));
    if (n > number_max_ || n <= number_min_) {
      // Out of range (or the minimum itself): the bound shows, the current text stays.
      const int shown = n > number_max_ ? number_max_ : number_min_;
      // With the default bounds 0 and 999, "1000" shows 999 and "0" shows 0. The listener hears
      // the bound that is shown, not the text that was typed.
      const std::u16string shown_text = IntToWString(shown);
      if (rich_edit_) rich_edit_->SetText(shown_text);
      if (outer_listener_) outer_listener_->OnTextChanged(this, shown_text);
      FireScriptEvent(u"textchange");
      return;
    }
    // In range: leading zeros go from the field, the listener hears the text as typed.
    if (rich_edit_) rich_edit_->SetText(IntToWString(n));
    // For a typed "007" the field shows 7, while the listener and current_text_ receive "007".
    if (outer_listener_) outer_listener_->OnTextChanged(this, text);
    FireScriptEvent(u"textchange");
    current_text_ = text;
    return;
  }
  // The outer listener, the script event and the bound handlers can each delete the box, so the
  // pointer is checked after each of them.
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  if (outer_listener_) outer_listener_->OnTextChanged(this, text);
  if (!alive.get()) return;
  FireScriptEvent(u"textchange");
  if (!alive.get()) return;
  // The narrow copy of a long text costs more than the edit itself; it is made only for listeners.
  if (!text_change_event_.Empty()) {
    const std::string value = WideToNarrow(text, 0);
    FireOn(text_change_event_, "TextChangeEvent", &value);
  }
  // Stored last, so during the calls above GetCurrentText still answers the previous text.
  if (alive.get()) current_text_ = text;
}

void ZuRichEditWrapper::OnImeComposition(ZuWidget*) {
  if (outer_listener_) outer_listener_->OnImeComposition(this);
}

// ---- Number stepping ----

void ZuRichEditWrapper::StepNumber(int delta, int* stepped) {
  *stepped = -1;
  // The callers then answer -1.
  if (!rich_edit_) return;
  // The value is reported before clamping, which shows the caller that a bound was passed: a step
  // up from 999 with maximum 999 reports 1000 while the field stays at 999.
  const int value = StringToInt(WideToNarrow(GetText(), 0)) + delta;
  *stepped = value;
  int shown = value;
  if (value > number_max_)
    shown = number_max_;
  else if (value < number_min_)
    shown = number_min_;
  // Goes straight to the inner edit and not through the box's SetText, so this method leaves
  // current_text_ as it was.
  rich_edit_->SetText(IntToWString(shown));
}

int ZuRichEditWrapper::IncrementNumber() {
  int stepped = -1;
  StepNumber(1, &stepped);
  return stepped;
}

// A step down from 0 also answers -1, the same value as for a box without an inner edit.
int ZuRichEditWrapper::DecrementNumber() {
  int stepped = -1;
  StepNumber(-1, &stepped);
  return stepped;
}

// ---- Commands ----

void ZuRichEditWrapper::ShowLoadedBytes(bool utf8) {
  // The text ends at the first null byte; when there is none, find answers npos and the whole
  // buffer is taken. loaded_bytes_ itself stays untouched, so "ANSI" and "UTF8" can decode the
  // same bytes again without reading the file.
  std::string bytes = loaded_bytes_.substr(0, loaded_bytes_.find('\0'));
  // Text that says it is UTF-8 may start with its byte-order mark.
  if (utf8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  SetText(NarrowToWide(bytes, utf8 ? CP_UTF8 : 0));
}

// The base class handles the command first, and a disabled widget stops after that. Commands
// answer by writing into args.
void ZuRichEditWrapper::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuVerticalScrollArea::ExecCommand(name, args);
  if (IsExecDisabled()) return;
  // Stands in for a missing bag, so the branches below can read and write args without testing it;
  // the answers are then lost with it.
  ZuGuiArgs local;
  if (!args) args = &local;
  if (name == u"GetText") {
    args->SetChildWString("EditText", GetText());
  } else if (name == u"Get") {
    const std::u16string text = GetText();
    args->SetChildString("Value", WideToNarrow(text, 0));
    args->SetChildWString("ValueW", text);
  } else if (name == u"Set") {
    if (!rich_edit_) return;
    SetText(ArgText(args, "Value"));
    // With automatic height, the engine's range for the new text is handed to OnScrollRange here,
    // enlarged by 100: a range of 0 to 240 arrives as 340.
    if (IsUnicode() && auto_height_) {
      LONG min = 0, max = 0, pos = 0, page = 0;
      BOOL enabled = FALSE;
      rich_edit_->GetVScrollInfo(&min, &max, &pos, &page, &enabled);
      OnScrollRange(static_cast<int>(max - min + 100));
    }
    rich_edit_->ScrollVerticalTo(0, 0);
  } else if (name == u"AppendText") {
    // This command reads the narrow child even in a Unicode widget, unlike "Set". The false keeps
    // the insertion out of undo.
    if (rich_edit_) rich_edit_->AppendText(NarrowToWide(args->GetChildString("Value"), 0), false);
  } else if (name == u"LoadFile") {
    if (!rich_edit_) return;
    const std::u16string path = ArgText(args, "Value");
    // A file too big to show is refused like one that cannot be read: nothing changes.
    const long long size = FileSize(path);
    // The size is tested before reading, so a huge file is never pulled into memory. The sign test
    // comes first, because -1 cast to unsigned would be a huge value.
    if (size >= 0 && static_cast<unsigned long long>(size) <= kMaxLoadFileBytes) {
      size_t length = 0;
      uint8_t* data = ReadWholeFileW(path.c_str(), u"rb", &length);
      // The length is tested again because the file may have grown since it was measured. An empty
      // or unreadable file leaves the shown text and loaded_bytes_ as they were.
      if (data && length > 0 && length <= kMaxLoadFileBytes) {
        loaded_bytes_.assign(reinterpret_cast<const char*>(data), length);
        ShowLoadedBytes(false);
      }
      delete[] data;
    }
    rich_edit_->ScrollVerticalTo(0, 0);
  } else if (name == u"ANSI" || name == u"UTF8") {
    // Before any file was loaded loaded_bytes_ is empty, so both commands then clear the box.
    if (!rich_edit_) return;
    ShowLoadedBytes(name == u"UTF8");
    rich_edit_->ScrollVerticalTo(0, 0);
  } else if (name == u"CheckLimit") {
    // Only reports, never cuts the text: with limit 128, a length of 128 leaves 0 and answers
    // "true", 129 leaves -1 and answers "false".
    const long long remaining = static_cast<long long>(limit_) - static_cast<long long>(GetText().size());
    if (ZuLableWidget* label = GetLimitLabel()) label->SetText(IntToWString(remaining));
    args->SetChildString("Value", remaining >= 0 ? "true" : "false");
  } else if (name == u"SetFocus") {
    if (!rich_edit_) return;
    active_look_ = true;
    rich_edit_->SetFocus();
    ShowActiveLook();
  } else if (name == u"SetSelAll") {
    if (!rich_edit_) return;
    active_look_ = true;
    rich_edit_->SelectAll();
    ShowActiveLook();
  }
}

// ---- Context menu ----

int ZuRichEditWrapper::FireEvent(ZuObject* sender, ZuGuiArgs* args) {
  OnMenuEvent(sender, args);
  return 0;
}

void ZuRichEditWrapper::OnMenuEvent(ZuObject* sender, ZuGuiArgs* args) {
  if (!args || args->GetChildString("EventName") != "BtnClicked") return;
  const std::string id = args->GetChildString("ElementId");
  const bool known = id == "COPY" || id == "CUT" || id == "PASTE" || id == "SELECTALL";
  if (known && rich_edit_) {
    if (id == "COPY")
      rich_edit_->Copy();
    else if (id == "CUT")
      rich_edit_->Cut();
    else if (id == "PASTE")
      rich_edit_->Paste();
    else
      rich_edit_->SelectAll();
  }
  // The context layer is taken down after the action, even when there is no inner edit. The sender
  // need not be a button, hence the checked cast.
  if (known) {
    if (ZuWidget* root = GetRoot()) root->SetContextLayer(nullptr);
    if (auto* button = dynamic_cast<ZuButton*>(sender)) button->ResetMouseState();
  }
  // A menu cut or paste sends no WM_CHAR, the message after which typed changes are reported, so
  // the events are raised here by hand.
  if (id == "CUT" || id == "PASTE") {
    FireScriptEvent(u"textchange");
    FireOn(text_change_event_, "TextChangeEvent", nullptr);
  }
  UpdateLimitLabel(GetText().size());
}

// ---- Tab focus ----

void ZuRichEditWrapper::SetTabFocus() {
  if (!rich_edit_) return;
  rich_edit_->SetFocus();
  ShowActiveLook();
}

void ZuRichEditWrapper::MoveFocusToTabTarget() {
  const std::u16string tab_id = GetTabId();
  // Checked when the move runs, not when Tab was pressed: if the focus has gone elsewhere in
  // between, it is not pulled away from there.
  if (tab_id.empty() || !rich_edit_ || !rich_edit_->IsFocused()) return;
  ZuWidget* root = GetRoot();
  ZuWidget* target = root ? root->FindElement(tab_id) : nullptr;
  if (!target) return;
  SetActiveLookOff();
  // Another edit box is focused through its inner edit, after this one has given up the focus, so
  // the two are not focused together. Other widgets choose in SetTabFocus what to do.
  if (auto* box = dynamic_cast<ZuRichEditWrapper*>(target)) {
    box->ShowActiveLook();
    rich_edit_->ClearSelection();
    rich_edit_->KillFocus();
    if (box->GetRichEdit()) box->GetRichEdit()->SetFocus();
    return;
  }
  rich_edit_->KillFocus();
  target->SetTabFocus();
}

void ZuRichEditWrapper::SetTabTargetAndMove(const std::u16string& id) {
  texts().tab_id = id;
  MoveFocusToTabTarget();
  // Runs whether or not the move found a target, so this box gives up its focus even for an
  // unknown id.
  if (!rich_edit_) return;
  rich_edit_->ClearSelection();
  rich_edit_->KillFocus();
}

// ---- Data binding ----

void ZuRichEditWrapper::BindDocument(const std::string& key, ZuGuiArgs* args) {
  ZuVerticalScrollArea::BindDocument(key, args);
  // Binding without args empties the box.
  SetText(NarrowToWide(args ? args->GetChildString("Value") : std::string(), 0));
}

void ZuRichEditWrapper::CommitData(ZuGuiArgs*) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!GetDocumentBoundFlag() || !registry) return;
  // Copied before the commit, because they are used again after it: a rebinding during the call
  // cannot change which field is looked up.
  const std::string document = GetBoundDocument();
  const std::string data_key = GetBoundDataKey();
  const std::string data_source = GetBoundDataSource();
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildString("document", document);
  request->SetChildString("data_key", data_key);
  request->SetChildString("data_source", data_source);
  request->SetChildString("data_type", "text");
  request->SetChildString("Value", WideToNarrow(GetText(), 0));
  base::WeakPtr<ZuWidget> alive = GetWeakPtr();
  registry->CommitToRemoteDocument(request);
  const bool succeeded = request->GetChildString("succeed") == "true";
  // The answer is read and the request released before the box is checked, so the bag does not
  // leak when the commit deleted the box.
  request->Release();
  if (!alive.get()) return;
  // The stored value of the field: document -> data_key -> data_source -> "Value".
  ZuGuiArgs* value_node = nullptr;
  // Each level may be absent. An empty data_key or a missing level leaves value_node null; then
  // nothing is stored or restored, and only the script event tells the outcome.
  if (ZuGuiArgs* doc = registry->FindDocument(document)) {
    if (!data_key.empty())
      if (ZuGuiArgs* keyed = doc->GetChild(data_key))
        if (ZuGuiArgs* source = keyed->GetChild(data_source)) value_node = source->GetChild("Value");
  }
  if (succeeded) {
    if (value_node) value_node->SetString(WideToNarrow(GetText(), 0));
    FireScriptEvent(u"commit_succeed");
  } else {
    // Refused: the stored text comes back.
    if (value_node) SetText(NarrowToWide(value_node->GetString(), 0));
    FireScriptEvent(u"commit_error");
  }
}
