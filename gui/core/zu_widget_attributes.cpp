// The base vocabulary of layout attributes: every widget class hands each attribute here first.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/zu_style_sheet.h"

// ---- Value forms ----

namespace {

// strtol from each position, the next read one character after where the last one stopped; a
// position without digits yields 0 and does not move. Reads never pass the end of the value.
void ReadFourLongs(const std::string& value, long out[4]) {
  const char* begin = value.c_str();
  const size_t len = value.size();
  // After a number the position steps over the character that stopped strtol, so it can land one
  // past the length. The test against len keeps strtol from starting beyond the terminator, and
  // the slots left over become 0.
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    long v = 0;
    if (pos < len) {
      char* end = nullptr;
      errno = 0;
      v = std::strtol(begin + pos, &end, 10);
      size_t stop = static_cast<size_t>(end - begin);
      // Both branches move forward, so an unreadable character uses up one of the four slots
      // instead of blocking the rest. "10,,30" reads 10 (pos becomes 3), 0 at the second comma
      // (pos 4), 30 (pos 7), then 0 because the text is used up. strtol skips blanks before a
      // number but not after it, so "10 ,20" gives 10, 0, 20, 0.
      pos = stop > pos ? stop + 1 : pos + 1;
    }
    out[i] = v;
  }
}

}  // namespace

// Each long goes through ClampLayoutCoord on its way to 32 bits instead of being cut off by a
// plain cast. The output array is filled completely, whatever the text holds.
void ParseFourInts(const std::string& value, int32_t out[4]) {
  long raw[4];
  ReadFourLongs(value, raw);
  for (int i = 0; i < 4; ++i) out[i] = ClampLayoutCoord(raw[i]);
}

// Hands the four numbers to SetXYWH as they stand: "10,20,30,40" becomes SetXYWH(10, 20, 30, 40).
ZuRect ParseRectFormA(const std::string& value) {
  int32_t n[4];
  ParseFourInts(value, n);
  return ZuRect().SetXYWH(n[0], n[1], n[2], n[3]);
}

// Adds the first pair to the second before the call, so "10,20,30,40" becomes SetXYWH(10, 20, 40,
// 60). The two forms are not interchangeable: each attribute below is tied to one of them, and
// swapping them shifts existing layouts.
ZuRect ParseRectFormB(const std::string& value) {
  int32_t n[4];
  ParseFourInts(value, n);
  return ZuRect().SetXYWH(n[0], n[1], n[0] + n[2], n[1] + n[3]);
}

// Reads the raw longs, not the clamped ones, because only the low byte matters here: 256 counts as
// 0 and -1 as 255.
uint32_t ParseColorValue(const std::string& value) {
  long n[4];
  ReadFourLongs(value, n);
  // Only the low eight bits of each number count.
  auto b = [](long v) { return static_cast<uint32_t>(static_cast<unsigned long>(v) & 0xFFu); };
  // The first number in the text goes to the top byte and the second to the lowest, so "255,1,2,3"
  // packs to 0xFF030201. With only three numbers the first still fills the top byte, and the third
  // byte becomes 0.
  return b(n[1]) | (b(n[2]) << 8) | (b(n[3]) << 16) | (b(n[0]) << 24);
}

namespace {

// A new attribute needs an enumerator, an entry in AttrTable and a case in SetAttribute. The
// numeric values carry no meaning of their own.
enum Attr {
  kWidth, kHeight, kBkImage, kBorder, kId, kTooltip, kClass, kIcoClass, kDrawBkCorner, kCursor, kBkColor,
  kBorderColor, kRoundRadius, kNTextColor, kHTextColor, kPTextColor, kDTextColor, kSTextColor, kShadowColor,
  kPadding, kMaskPadding, kTextPadding, kShadowPadding, kDataSource, kNineTexture, kVisible, kUnicode, kEnable,
  kBounds, kAnimeType, kRenderType, kLayerBkColor, kFocusLineColor, kInitBounds, kFinalBounds, kAnimeInterval,
  kOnClick, kTabId, kListAutoCenter, kListUpCenter, kMinWidth, kMaxWidth, kHoverVisible, kCacheParent,
  kEventTraget, kDataLoadRule, kRemoteDoc, kResizeLoadRemoteDoc, kLoadData, kLoadingDoc, kAutoBindLayer, kGuiArg,
  kTabFocus, kBorderWidth, kFontAwesome, kIcoAnti, kDesoryPadding, kFontAwesomPadding, kContextFix, kRealTime,
  kDashline3, kAutoWidth, kAllUpdate, kAttrCount
};

const std::unordered_map<std::string_view, int>& AttrTable() {
  // Built on the first call and shared afterwards. The keys are views of string literals, which
  // live as long as the program, so no key can dangle. Lookup is exact and case-sensitive, and the
  // spellings, odd ones included, are what documents must use.
  static const std::unordered_map<std::string_view, int> table = {
      {"width", kWidth}, {"height", kHeight}, {"bkimage", kBkImage}, {"border", kBorder}, {"id", kId},
      {"tooltip", kTooltip}, {"class", kClass}, {"ico_class", kIcoClass}, {"draw_bk_corner", kDrawBkCorner},
      {"cursor", kCursor}, {"bk_color", kBkColor}, {"border_color", kBorderColor}, {"round_radius", kRoundRadius},
      {"ntext_color", kNTextColor}, {"htext_color", kHTextColor}, {"ptext_color", kPTextColor},
      {"dtext_color", kDTextColor}, {"stext_color", kSTextColor}, {"shadow_color", kShadowColor},
      {"padding", kPadding}, {"mask_padding", kMaskPadding}, {"text_padding", kTextPadding},
      {"shadow_padding", kShadowPadding}, {"data_source", kDataSource}, {"nine_texture", kNineTexture},
      {"visible", kVisible}, {"unicode", kUnicode}, {"enable", kEnable}, {"bounds", kBounds},
      {"anime_type", kAnimeType}, {"render_type", kRenderType}, {"layer_bk_color", kLayerBkColor},
      {"focus_line_color", kFocusLineColor}, {"init_bounds", kInitBounds}, {"final_bounds", kFinalBounds},
      {"anime_interval", kAnimeInterval}, {"onclick", kOnClick}, {"tab_id", kTabId},
      {"list_auto_center", kListAutoCenter}, {"list_up_center", kListUpCenter}, {"min_width", kMinWidth},
      {"max_width", kMaxWidth}, {"hover_visible", kHoverVisible}, {"cache_parent", kCacheParent},
      {"event_traget", kEventTraget}, {"data_load_rule", kDataLoadRule}, {"remote_doc", kRemoteDoc},
      {"resize_load_remote_doc", kResizeLoadRemoteDoc}, {"load_data", kLoadData}, {"loading_doc", kLoadingDoc},
      {"auto_bind_layer", kAutoBindLayer}, {"gui_arg", kGuiArg}, {"tab_focus", kTabFocus},
      {"border_width", kBorderWidth}, {"font_awesome", kFontAwesome}, {"ico_anti", kIcoAnti},
      {"desory_padding", kDesoryPadding}, {"font_awesom_padding", kFontAwesomPadding},
      {"context_fix", kContextFix}, {"real_time", kRealTime}, {"dashline3", kDashline3},
      {"auto_width", kAutoWidth}, {"all_update", kAllUpdate},
  };
  return table;
}

// "true" sets, "false" clears, anything else leaves the flag.
bool BoolValue(bool current, const std::string& v) {
  if (v == "true") return true;
  if (v == "false") return false;
  return current;
}

}  // namespace

// Applies one attribute, and ignores an unknown name without telling the caller. A null value is
// treated as an empty one, which is still applied: flags keep their state, while rectangles and
// colours are parsed to zeros.
void ZuWidget::SetAttribute(const char* name_c, const char* value_c) {
  if (!name_c) return;
  const std::string value = value_c ? value_c : "";
  auto it = AttrTable().find(std::string_view(name_c));
  if (it == AttrTable().end()) return;
  switch (it->second) {
    case kWidth: SetWidth(ClampLayoutCoord(StringToInt(value))); break;
    case kHeight: SetHeight(ClampLayoutCoord(StringToInt(value))); break;
    case kBkImage: SetBackgroundImage(NarrowToWide(value, 0)); break;
    case kBorder: border = BoolValue(border, value); break;
    case kId: element_id = NarrowToWide(value, 0); break;
    case kTooltip: SetTooltip(NarrowToWide(value, 0)); break;
    case kClass: {
      std::u16string w = NarrowToWide(value, 0);
      SetClassName(w);
      // The style is looked up only while none is held, so a later "class" value reaches
      // SetClassName but does not replace a style already found. A lookup that found nothing
      // leaves the way open for the next one.
      if (!w.empty() && !class_style) class_style = GetStyleSheet()->FindClass(w);
      break;
    }
    case kIcoClass: {
      std::u16string w = NarrowToWide(value, 0);
      SetClassName(w);
      if (!w.empty() && !icon_class_style) icon_class_style = GetStyleSheet()->FindClass(w);
      break;
    }
    case kDrawBkCorner: draw_bk_corner = ParseRectFormA(value); break;
    case kCursor:
      if (value == "hand")
        cursor = 31;
      else if (value == "normal")
        cursor = 0;
      break;
    case kBkColor:
      SetBkColor(ParseColorValue(value));
      // The flag is kept beside the colour because 0 is itself a possible colour value and cannot
      // stand for "not given".
      has_bk_color = true;
      break;
    case kBorderColor:
      border_color = ParseColorValue(value);
      // Giving a border colour also switches the border on, so the order of attributes matters:
      // "border" set to "false" has to come after "border_color" to win.
      border = true;
      break;
    case kRoundRadius: round_radius = ClampLayoutCoord(StringToInt(value)); break;
    case kNTextColor: ntext_color = ParseColorValue(value); break;
    case kHTextColor: htext_color = ParseColorValue(value); break;
    case kPTextColor: ptext_color = ParseColorValue(value); break;
    case kDTextColor: dtext_color = ParseColorValue(value); break;
    case kSTextColor: stext_color = ParseColorValue(value); break;
    case kShadowColor: shadow_color = ParseColorValue(value); break;
    case kPadding: padding = ParseRectFormA(value); break;
    case kMaskPadding: layers().mask_padding = ParseRectFormA(value); break;
    case kTextPadding: text_padding = ParseRectFormB(value); break;
    case kShadowPadding: layers().shadow_padding = ParseRectFormA(value); break;
    case kDataSource: SetDataSource(value); break;
    case kNineTexture: nine_texture = BoolValue(nine_texture, value); break;
    case kVisible: visible = BoolValue(visible, value); break;
    case kUnicode: unicode = BoolValue(unicode, value); break;
    // BoolValue is not used here, so that SetEnabled runs only for the two known words and not for
    // an unrecognised value.
    case kEnable:
      if (value == "true")
        SetEnabled(true);
      else if (value == "false")
        SetEnabled(false);
      break;
    case kBounds: SetBoundsRect(ParseRectFormA(value)); break;
    // A word outside this list leaves the current type in place, as with "cursor" and
    // "render_type".
    case kAnimeType:
      if (value == "default")
        anime_type = 0;
      else if (value == "no_size")
        anime_type = 1;
      else if (value == "visible")
        anime_type = 2;
      else if (value == "custom")
        anime_type = 3;
      break;
    case kRenderType:
      if (value == "normal")
        render_type = 0;
      else if (value == "alpha")
        render_type = 1;
      break;
    case kLayerBkColor:
      layer_bk_color = ParseColorValue(value);
      has_layer_bk_color = true;
      break;
    case kFocusLineColor: focus_line_color = ParseColorValue(value); break;
    case kInitBounds: SetInitBounds(ParseRectFormA(value)); break;
    case kFinalBounds: SetFinalBounds(ParseRectFormA(value)); break;
    // The text passes through an int, so the double never receives a fraction.
    case kAnimeInterval: anime_interval = static_cast<double>(StringToInt(value)); break;
    // Calls are added to those already held, so giving "onclick" twice runs both sets in the order
    // given.
    case kOnClick: AppendClickCalls(value); break;
    case kTabId: texts().tab_id = NarrowToWide(value, 0); break;
    case kListAutoCenter: list_auto_center = BoolValue(list_auto_center, value); break;
    case kListUpCenter: list_up_center = BoolValue(list_up_center, value); break;
    case kMinWidth: SetMinWidth(ClampLayoutCoord(StringToInt(value))); break;
    case kMaxWidth: SetMaxWidth(ClampLayoutCoord(StringToInt(value))); break;
    case kHoverVisible: {
      std::u16string w = NarrowToWide(value, 0);
      // An empty value overwrites an earlier text, but is skipped when texts_ is null, as there is
      // nothing to clear. The flag on the next line is only raised here; an empty value does not
      // lower it.
      if (!w.empty() || texts_) texts().hover_visible = w;
      if (!w.empty()) has_hover_visible = true;
      break;
    }
    case kCacheParent: cache_parent = BoolValue(cache_parent, value); break;
    case kEventTraget: {
      std::vector<std::string> pieces;
      if (!SplitString(value, ";", &pieces)) break;
      // Each piece stands alone: one that cannot be parsed is skipped and the others are still
      // added. A parsed piece without an event name is turned away by AddEventTarget.
      for (const std::string& piece : pieces)
        if (auto target = ParseEventTarget(piece)) GetEventTargets()->AddEventTarget(std::move(target));
      break;
    }
    case kDataLoadRule:
      if (!value.empty()) data().data_load_rule = value;
      break;
    case kRemoteDoc:
      if (!value.empty()) {
        data().remote_doc = value;
        remote_doc_pending = true;
      }
      break;
    // Shares the address field with "remote_doc", so the later of the two decides the document.
    // The resize flag stays set even when "remote_doc" comes afterwards.
    case kResizeLoadRemoteDoc:
      if (!value.empty()) {
        data().remote_doc = value;
        remote_doc_pending = true;
        resize_load_remote_doc = true;
      }
      break;
    case kLoadData: load_data = BoolValue(load_data, value); break;
    case kLoadingDoc:
      if (!value.empty()) data().loading_doc = value;
      break;
    case kAutoBindLayer: auto_bind_layer = BoolValue(auto_bind_layer, value); break;
    // Text that cannot be parsed leaves the stored arguments as they were, since ParseGuiArgs
    // touches the bag only after the whole text has been read.
    case kGuiArg: ParseGuiArgs(value, GetGuiArgs()); break;
    // "true" also hands this widget to the focus manager at once, while "false" only clears the
    // flag.
    case kTabFocus:
      if (value == "true") {
        tab_focus = true;
        GetFocusManager()->SetWidget(this);
      } else if (value == "false") {
        tab_focus = false;
      }
      break;
    case kBorderWidth: border_width = ClampLayoutCoord(StringToInt(value)); break;
    case kFontAwesome: {
      IconNameTable* table = GetIconFontNameTable();
      // Without a table, or with an empty one, the earlier icon code is kept; otherwise the result
      // of the lookup replaces it.
      if (table && table->size() > 0) icon_code = table->Find(value);
      break;
    }
    case kIcoAnti:
      // The font setting is checked when the attribute is applied, so the value is dropped, not
      // remembered, if that setting is off at this moment.
      if (IsFontYahei()) ico_anti = BoolValue(ico_anti, value);
      break;
    case kDesoryPadding: layers().desory_padding = ParseRectFormB(value); break;
    case kFontAwesomPadding:
      font_awesome_padding = ParseRectFormB(value);
      // Set for an empty value too, so a padding of zeros still counts as given.
      font_awesome_padding_given = true;
      break;
    case kContextFix: context_fix = BoolValue(context_fix, value); break;
    case kRealTime: real_time = BoolValue(real_time, value); break;
    case kDashline3: dashline3 = BoolValue(dashline3, value); break;
    case kAutoWidth: auto_width = BoolValue(auto_width, value); break;
    case kAllUpdate: all_update = BoolValue(all_update, value); break;
    default: break;
  }
}
