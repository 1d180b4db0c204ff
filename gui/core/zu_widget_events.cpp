// Events and script calls: binding handlers, firing events outward through binding containers, the
// call strings of "onclick", the event targets of "event_traget", and their parsers.
#include <cstdlib>

#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"

// ---- Parsers ----

bool StrReplaceAll(std::string* text, const std::string& pattern, const std::string& replacement) {
  // The result is true in every case, a null text included, so it does not tell whether something
  // was replaced.
  if (text) ReplaceAll(text, pattern, replacement);
  return true;
}

namespace {

std::string RemoveChar(std::string s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s)
    if (ch != c) out.push_back(ch);
  return out;
}

// Blanks go from everywhere, inside quotes too: 'a b' becomes 'ab'.
std::string RemoveBlanks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s)
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') out.push_back(ch);
  return out;
}

}  // namespace

// Quotes are dropped first, wherever they stand, so 'size':'10' gives size and 10. A lone word is
// a key with an empty value, while a:b:c has three pieces and fails, which means a value cannot
// contain a colon. Either output may be null, and both stay untouched on failure.
bool ParseKeyValue(const std::string& item, std::string* key, std::string* value) {
  std::string text = RemoveChar(item, '\'');
  std::vector<std::string> pieces;
  if (!SplitString(text, ":", &pieces)) return false;
  if (pieces.size() == 2 && !pieces[0].empty() && !pieces[1].empty()) {
    if (key) *key = pieces[0];
    if (value) *value = pieces[1];
    return true;
  }
  if (pieces.size() == 1 && !pieces[0].empty()) {
    if (key) *key = pieces[0];
    if (value) value->clear();
    return true;
  }
  return false;
}

// Accepts exactly two non-empty parts: main#ok gives main and ok, while a plain id fails, which
// ParseCall takes to mean that no frame was named.
bool ParseIdPair(const std::string& text, std::string* first, std::string* second) {
  std::vector<std::string> pieces;
  if (!SplitString(RemoveChar(text, '\''), "#", &pieces)) return false;
  if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) return false;
  if (first) *first = pieces[0];
  if (second) *second = pieces[1];
  return true;
}

// Cuts a statement apart by position. In $('#main#ok').SetWidth('Value':'120'); the id runs from 4
// to 11 and splits into frame main and element ok, the function starts at 14, and the arguments
// open at 22, giving Value = 120. Returns null when the head, the id or the function name is
// missing.
std::unique_ptr<ZuScriptCall> ParseCall(const std::string& statement) {
  static const std::string kHead = "$('#";
  static const std::string kIdEnd = "').";
  if (statement.compare(0, kHead.size(), kHead) != 0) return nullptr;
  const size_t id_end = statement.find(kIdEnd);
  // An end at or before the length of the head means an empty id, as in $('#').
  if (id_end == std::string::npos || id_end <= kHead.size()) return nullptr;
  const std::string id = statement.substr(kHead.size(), id_end - kHead.size());
  auto call = std::make_unique<ZuScriptCall>();
  std::string frame, element;
  if (ParseIdPair(id, &frame, &element)) {
    call->frame_id = NarrowToWide(frame, 0);
    call->element_id = NarrowToWide(element, 0);
  } else {
    call->element_id = NarrowToWide(id, 0);
  }
  call->args = std::make_unique<ZuGuiArgs>();
  const size_t fn_start = id_end + kIdEnd.size();
  const size_t open = statement.find("('", id_end);
  if (open == std::string::npos || open == fn_start) {
    // No quoted arguments: the statement must end in "();" after a function name.
    const size_t empty = statement.find("();", fn_start);
    if (empty == std::string::npos || empty == fn_start) return nullptr;
    call->function = NarrowToWide(statement.substr(fn_start, empty - fn_start), 0);
    return call;
  }
  const std::string function = statement.substr(fn_start, open - fn_start);
  if (function.empty()) return nullptr;
  if (open + 1 >= statement.size()) return nullptr;
  call->function = NarrowToWide(function, 0);
  // Skips the bracket but keeps the quote, which ParseKeyValue removes together with the others.
  std::string arg_text = statement.substr(open + 1);
  arg_text = RemoveChar(RemoveChar(arg_text, ')'), ';');
  std::vector<std::string> pieces;
  // Commas split inside quotes as well: 'Value':'1,2' becomes Value = 1 and a second key named 2
  // with an empty value. A piece that cannot be read is left out without giving up the call.
  SplitString(arg_text, ",", &pieces);
  for (const std::string& piece : pieces) {
    std::string key, value;
    if (ParseKeyValue(piece, &key, &value)) call->args->SetChildString(key, value);
  }
  return call;
}

void ParseCallList(const std::string& text, std::vector<std::unique_ptr<ZuScriptCall>>* out) {
  if (!out) return;
  std::vector<std::string> pieces;
  if (!SplitString(RemoveBlanks(text), ";", &pieces)) return;
  // The split removed the semicolon, and ParseCall needs it to recognise the closing "();" of a
  // call without arguments. Statements that do not parse are skipped, and the results are added
  // behind whatever the list already holds.
  for (const std::string& piece : pieces)
    if (auto call = ParseCall(piece + ";")) out->push_back(std::move(call));
}

namespace {

template <class Store>
bool ParseBraceMapInto(const std::string& text, Store store) {
  std::string s = RemoveChar(RemoveChar(RemoveBlanks(text), '{'), '}');
  std::vector<std::string> pieces;
  if (!SplitString(s, ",", &pieces) || pieces.empty()) return false;
  for (const std::string& piece : pieces) {
    std::string key, value;
    // One bad pair fails the whole text, but the pairs before it have already been stored. A
    // caller must therefore ignore its map on failure; ParseEventTarget and ParseGuiArgs parse
    // into a local one for that purpose.
    if (!ParseKeyValue(piece, &key, &value)) return false;
    store(key, value);
  }
  return true;
}

}  // namespace

bool ParseBraceMap(const std::string& text, std::map<std::string, std::string>* out) {
  if (!out) return false;
  // A key given twice keeps its last value.
  return ParseBraceMapInto(text, [out](const std::string& k, const std::string& v) { (*out)[k] = v; });
}

bool ParseBraceMapWide(const std::string& text, std::map<std::u16string, std::u16string>* out) {
  if (!out) return false;
  return ParseBraceMapInto(
      text, [out](const std::string& k, const std::string& v) { (*out)[NarrowToWide(k, 0)] = NarrowToWide(v, 0); });
}

bool ParseBraceMapWide(const std::u16string& text, std::map<std::u16string, std::u16string>* out) {
  return ParseBraceMapWide(WideToNarrow(text, 0), out);
}

// Four keys are reserved for the target itself, and every other pair becomes an argument of the
// call. {event:click,id:ok,func:SetWidth,Value:120} calls SetWidth on ok with Value = 120. Without
// "find_depth" the default of ZuEventTarget stays.
std::unique_ptr<ZuEventTarget> ParseEventTarget(const std::string& piece) {
  std::map<std::string, std::string> pairs;
  if (!ParseBraceMap(piece, &pairs)) return nullptr;
  auto target = std::make_unique<ZuEventTarget>();
  target->call.args = std::make_unique<ZuGuiArgs>();
  for (const auto& [key, value] : pairs) {
    if (key == "event")
      target->event = NarrowToWide(value, 0);
    else if (key == "find_depth")
      target->find_depth = StringToInt(value);
    else if (key == "id")
      target->call.element_id = NarrowToWide(value, 0);
    else if (key == "func")
      target->call.function = NarrowToWide(value, 0);
    else
      target->call.args->SetChildString(key, value);
  }
  target->valid = true;
  return target;
}

bool ParseGuiArgs(const std::string& text, ZuGuiArgs* widget_bag) {
  std::map<std::string, std::string> pairs;
  if (!widget_bag || !ParseBraceMap(text, &pairs)) return false;
  auto* node = new ZuGuiArgs(std::string("gui_arg"));
  for (const auto& [key, value] : pairs) node->SetChildString(key, value);
  // A fresh node is stored instead of adding to the old one, so keys from an earlier "gui_arg" do
  // not carry over.
  widget_bag->SetChild("gui_arg", node);
  return true;
}

// ---- Event targets ----

bool ZuEventTargetTable::AddEventTarget(std::unique_ptr<ZuEventTarget> target) {
  if (!target || target->event.empty()) return false;
  // The name is copied out first because the target is moved into the list in the next statement.
  std::u16string name = target->event;
  targets_[name].push_back(std::move(target));
  return true;
}

void ZuEventTargetTable::FireEventTargets(const std::u16string& name) {
  if (!owner_) return;
  auto it = targets_.find(name);
  if (it == targets_.end()) return;
  // A command run here may add targets to this very list; walk what was there when the event came.
  std::vector<ZuEventTarget*> list;
  // Growing the list moves the unique_ptrs but not the targets they own, so these raw pointers
  // survive additions. They rely on no target being removed during the walk.
  for (auto& t : it->second) list.push_back(t.get());
  for (ZuEventTarget* t : list) {
    if (!t->valid) continue;
    // The receiver is searched for at every firing, so it may be created or replaced after the
    // target was added; if it is not found, that target is passed over. The command gets the
    // stored bag itself, not a copy.
    ZuWidget* target = owner_->FindElementInAncestor(t->call.element_id, t->find_depth);
    if (target && t->call.args) target->ExecCommand(t->call.function, t->call.args.get());
  }
}

size_t ZuEventTargetTable::CountFor(const std::u16string& name) const {
  // Uses find because indexing would add an empty list for an unknown name.
  auto it = targets_.find(name);
  return it == targets_.end() ? 0 : it->second.size();
}

const std::vector<std::unique_ptr<ZuEventTarget>>* ZuEventTargetTable::TargetsFor(const std::u16string& name) const {
  auto it = targets_.find(name);
  return it == targets_.end() ? nullptr : &it->second;
}

// ---- Widget events ----

void ZuWidget::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  // "AllEvent" joins both lists and "DocumentEvent" only the second; other names are ignored
  // without a report.
  if (name == u"AllEvent") {
    all_event_handlers.AddHandler(handler);
    document_event_handlers.AddHandler(handler);
  } else if (name == u"DocumentEvent") {
    document_event_handlers.AddHandler(handler);
  }
}

// Puts one handler, leading to this widget's RelayEvent, on every descendant present now. Children
// added later are not covered by this call.
void ZuWidget::BindAllEvent() {
  auto* handler = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  BindAllEventTree(this, handler);
  handler->Release();  // the lists it joined keep it
}

void ZuWidget::BindAllEventTree(ZuWidget* source, ZuGuiEventHandler* handler) {
  // The source is left out so that it does not receive its own events through its own handler.
  // Only children are walked, so a layer, which is not one of them, is not reached.
  if (this != source) BindEvent(u"AllEvent", handler);
  for (size_t i = 0; i < children.size(); ++i)
    if (ZuWidget* c = children[i]) c->BindAllEventTree(source, handler);
}

void ZuWidget::BindAllEventSelf(ZuWidget* source, ZuGuiEventHandler* handler) {
  if (this != source) BindEvent(u"AllEvent", handler);
}

int ZuWidget::FireEvent(ZuObject* sender, ZuGuiArgs* args) {
  if (args) {
    if (data_) {
      for (const auto& [key, child] : data_->gui_args.GetChildren())
        if (child) args->SetChildStrings(key, child->GetString(), child->GetWString());
    }
    // Written after the stored arguments, so none of them can replace it. When the same bag is
    // fired again by an outer container, that container's id takes the place of this one.
    args->SetChildString("ContainerId", WideToNarrow(element_id, 0));
  }
  return all_event_handlers.Fire(sender, args);
}

void ZuWidget::FireScriptEvent(const std::u16string& name) {
  if (data_ && data_->event_targets) data_->event_targets->FireEventTargets(name);
}

void ZuWidget::AppendClickCalls(const std::string& text) { ParseCallList(text, &data().click_calls); }

void ZuWidget::RunOnClickCalls() {
  if (!data_ || data_->click_calls.empty()) return;
  ZuWidgetWindow* window = GetWidgetWindow();
  if (!window) return;
  // A call may replace this widget's calls (an "onclick" applied again); run a snapshot of them.
  std::vector<std::unique_ptr<ZuScriptCall>> calls;
  for (const auto& c : data_->click_calls) {
    auto copy = std::make_unique<ZuScriptCall>();
    copy->frame_id = c->frame_id;
    copy->element_id = c->element_id;
    copy->function = c->function;
    // A call without arguments gets an empty bag, so the loop below can clone without a test.
    copy->args.reset(c->args ? c->args->Clone() : new ZuGuiArgs());
    calls.push_back(std::move(copy));
  }
  for (auto& c : calls) {
    // From here on the loop reads only locals and none of this widget's members, so it does not
    // depend on the state a call leaves the widget in.
    std::unique_ptr<ZuGuiArgs> args(c->args->Clone());
    window->ExecCmd(c->frame_id.empty() ? nullptr : c->frame_id.c_str(), c->element_id.c_str(),
                    c->function.c_str(), args.get());
  }
}

std::string ZuWidget::GetGuiArg(const std::string& key) {
  return data_ ? data_->gui_args.GetChildString(key) : std::string();
}

bool ZuWidget::GuiArgEquals(const std::string& key, const std::string& value) {
  if (!data_) return false;
  // FindChild tells a missing key from an empty one: a key that is not there does not equal an
  // empty text.
  const ZuGuiArgs* child = data_->gui_args.FindChild(key);
  return child && child->GetString() == value;
}

bool ZuWidget::GuiArgsContain(const std::string& text) {
  if (!data_) return false;
  // Tests the strings of the direct children, values only and not their keys. An empty search text
  // matches as soon as one child exists.
  for (const auto& [key, child] : data_->gui_args.GetChildren())
    if (child && child->GetString().find(text) != std::string::npos) return true;
  return false;
}
