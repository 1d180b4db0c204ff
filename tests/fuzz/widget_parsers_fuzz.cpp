// The widget base's readers of layout text: every base attribute applied with the same value, the
// four-number and colour forms, call strings, brace maps and event targets. Nothing is run: commands
// named by the input are parsed, never executed. The first byte picks the reader; the rest is text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/zu_widget.h"

namespace {

const char* const kAttributes[] = {
    "width", "height", "bkimage", "border", "id", "tooltip", "class", "ico_class", "draw_bk_corner", "cursor",
    "bk_color", "border_color", "round_radius", "ntext_color", "htext_color", "ptext_color", "dtext_color",
    "stext_color", "shadow_color", "padding", "mask_padding", "text_padding", "shadow_padding", "data_source",
    "nine_texture", "visible", "unicode", "enable", "bounds", "anime_type", "render_type", "layer_bk_color",
    "focus_line_color", "init_bounds", "final_bounds", "anime_interval", "onclick", "tab_id", "list_auto_center",
    "list_up_center", "min_width", "max_width", "hover_visible", "cache_parent", "event_traget", "data_load_rule",
    "remote_doc", "resize_load_remote_doc", "load_data", "loading_doc", "auto_bind_layer", "gui_arg", "tab_focus",
    "border_width", "font_awesome", "ico_anti", "desory_padding", "font_awesom_padding", "context_fix",
    "real_time", "dashline3", "auto_width", "all_update"};

void ApplyEveryAttribute(const std::string& value) {
  ZuWidget root(nullptr);
  auto* w = new ZuWidget(&root);
  for (const char* name : kAttributes) w->SetAttribute(name, value.c_str());
  // What was stored must be usable: lay out, look up, fire an event, ask for the gui_arg pairs.
  w->SetPos(w->GetBounds());
  root.FindElement(w->GetElementId());
  ZuGuiArgs event;
  w->FireEvent(w, &event);
  w->GetGuiArg("gui_arg");
  w->GuiArgsContain(value);
  w->GetEventTargets()->CountFor(u"losefocus");
}

void ValueForms(const std::string& value) {
  int32_t n[4];
  ParseFourInts(value, n);
  ParseRectFormA(value);
  ParseRectFormB(value);
  ParseColorValue(value);
}

void CallStrings(const std::string& text) {
  ParseCall(text);
  std::vector<std::unique_ptr<ZuScriptCall>> calls;
  ParseCallList(text, &calls);
  for (const auto& c : calls)
    if (c->args) c->args->GetChildren();
}

void BraceMaps(const std::string& text) {
  std::map<std::string, std::string> narrow;
  ParseBraceMap(text, &narrow);
  std::map<std::u16string, std::u16string> wide;
  ParseBraceMapWide(text, &wide);
  ParseBraceMapWide(NarrowToWide(text, 0), &wide);
  ZuGuiArgs bag;
  ParseGuiArgs(text, &bag);
  std::string key, value;
  ParseKeyValue(text, &key, &value);
  ParseIdPair(text, &key, &value);
}

void EventTargets(const std::string& text) {
  ZuEventTargetTable table(nullptr);
  std::vector<std::string> pieces;
  SplitString(text, ";", &pieces);
  for (const std::string& piece : pieces)
    if (auto t = ParseEventTarget(piece)) table.AddEventTarget(std::move(t));
  // Without an owner, firing finds no element and runs nothing.
  table.FireEventTargets(u"losefocus");
}

void Replace(const std::string& text) {
  // text = pattern '\n' replacement '\n' subject
  size_t a = text.find('\n');
  if (a == std::string::npos || a == 0) return;
  size_t b = text.find('\n', a + 1);
  if (b == std::string::npos) return;
  std::string subject = text.substr(b + 1);
  StrReplaceAll(&subject, text.substr(0, a), text.substr(a + 1, b - a - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: ApplyEveryAttribute(text); break;
    case 1: ValueForms(text); break;
    case 2: CallStrings(text); break;
    case 3: BraceMaps(text); break;
    case 4: EventTargets(text); break;
    default: Replace(text); break;
  }
  return 0;
}
