/*
 * Parses style-sheet and colour-map text into records and named colours that are looked up by
 * name. Prepared text is split at "#" into classes, each class body into state blocks, and each
 * block is searched key by key to fill one StyleRecord. StyleSheet::Parse makes new sets, while
 * Reparse writes into existing ones, so pointers already handed out see the new values. Colour
 * names resolve during parsing, so the colour map must be filled before any style text that uses
 * "$name".
 */
#include "gui/draw/zu_style_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "common/zu_string_util.h"
#include "gui/draw/skin_image.h"

namespace {

// Cuts after the last "}" and removes every space, as both parsers begin.
std::string Prepare(const char* text) {
  // Null text acts like empty text, and text without "}" becomes empty. Spaces inside quoted
  // values go too, while tabs and line breaks stay, which is why KeyValue accepts them before a
  // key.
  std::string s = text ? text : "";
  size_t last = s.rfind('}');
  s = last == std::string::npos ? std::string() : s.substr(0, last + 1);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

// Each number may be followed by one separator of any kind. "5,6" gives 5, 6, 0, 0, and "5,,6"
// gives 5, 0, 6, 0, because an empty field reads as 0 and still consumes its separator.
void ReadFourNumbers(const std::string& value, long out[4]) {
  const char* p = value.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    out[i] = std::strtol(p, &end, 10);
    // Missing numbers read as 0: stop at the end of the text.
    p = *end ? end + 1 : end;
  }
}

// Sizes and insets are saturated to a range no screen comes near, so that the rectangle maths
// on them (x + width, bounds minus padding) cannot overflow.
constexpr long kMaxStyleNumber = 1L << 24;
int32_t ClampStyleNumber(long v) { return static_cast<int32_t>(std::clamp(v, -kMaxStyleNumber, kMaxStyleNumber)); }
int32_t ParseStyleSize(const std::string& v) { return ClampStyleNumber(std::strtol(v.c_str(), nullptr, 10)); }

// Input order is alpha, red, green, blue: 255,16,32,48 packs to 0xFF302010. Only the low 8 bits of
// each number count, so 256 becomes 0 rather than 255.
ZuColor PackColor(const long n[4]) {
  return (static_cast<uint32_t>(n[1]) & 0xFF) | ((static_cast<uint32_t>(n[2]) & 0xFF) << 8) |
         ((static_cast<uint32_t>(n[3]) & 0xFF) << 16) | ((static_cast<uint32_t>(n[0]) & 0xFF) << 24);
}

// Finds a key only where a key can start (the block start or after "{", ";" or a line break), so
// "padding:'" is not found inside "textpadding:'" or "shadow-padding:'".
std::string KeyValue(const std::string& block, const std::string& key) {
  size_t pos = 0;
  while ((pos = block.find(key, pos)) != std::string::npos) {
    char before = pos == 0 ? '{' : block[pos - 1];
    if (before == '{' || before == ';' || before == '\n' || before == '\r' || before == '\t') break;
    // A hit inside a longer key is passed over and the search goes on, so a later genuine key is
    // still found.
    ++pos;
  }
  if (pos == std::string::npos) return std::string();
  // The value must be closed by "';". If no such ending follows, the result is empty and callers
  // treat the key as absent.
  return ExtractBetween(block.substr(pos), key, "';");
}

// The class name and body of one "#" piece; false when the piece is malformed.
bool SplitPiece(const std::string& piece, std::string* name, std::string* body) {
  size_t brace = piece.find('{');
  if (brace == std::string::npos) return false;
  *name = piece.substr(0, brace);
  if (name->empty()) return false;
  // Two closing characters are cut: "a:{k:'v';};}" leaves "a:{k:'v';}". With two characters or
  // fewer after the brace the body is empty, which Parse reports as a failure.
  std::string after = piece.substr(brace + 1);
  *body = after.size() > 2 ? after.substr(0, after.size() - 2) : std::string();
  return true;
}

void ParseBody(const std::string& body, StyleStateSet* set) {
  // The order must match StyleStateSet::State from kNormal on, because the index found here is
  // added to kNormal.
  static const char* const kStates[] = {"normal", "onmouseover", "onmousepress", "disable",
                                        "selected", "background", "foreground"};
  std::vector<std::string> blocks;
  if (!SplitString(body, "};", &blocks)) return;
  for (const std::string& block : blocks) {
    // A block without ":{" gets an empty state name, matches nothing and is ignored. Names are
    // matched as substrings, so line breaks or tabs in front of them do no harm.
    size_t colon = block.find(":{");
    std::string state = colon == std::string::npos ? std::string() : block.substr(0, colon);
    if (state.find("basic") != std::string::npos) ParseStyleBasic(block, &set->basic());
    for (int i = 0; i < 7; ++i) {
      if (state.find(kStates[i]) != std::string::npos) {
        ParseStyleState(block, &set->records[StyleStateSet::kNormal + i]);
        break;
      }
    }
  }
}

}  // namespace

std::string ExtractBetween(const std::string& text, const std::string& open, const std::string& close) {
  size_t a = text.find(open);
  if (a == std::string::npos) return std::string();
  size_t b = text.find(close, a + 1);
  if (b == std::string::npos) return std::string();
  size_t start = a + open.size();
  // The closing text can be found inside the opening text itself; start would then lie beyond b
  // and the unsigned length would wrap.
  if (b < start) return std::string();
  return text.substr(start, b - start);
}

ZuColor ParseStyleColor(const std::string& value) {
  if (!value.empty() && value[0] == '$') return GetColorMap()->Find(value.substr(1));
  long n[4];
  ReadFourNumbers(value, n);
  return PackColor(n);
}

ZuRect ParseRectXYWH(const std::string& value) {
  long n[4];
  ReadFourNumbers(value, n);
  return ZuRect().SetXYWH(ClampStyleNumber(n[0]), ClampStyleNumber(n[1]), ClampStyleNumber(n[2]),
                          ClampStyleNumber(n[3]));
}

int ParseIntOrZero(const std::string& value) { return value.empty() ? 0 : std::atoi(value.c_str()); }

double ParseNumberOrZero(const std::string& value) {
  if (value.empty()) return 0;
  double v = std::atof(value.c_str());
  // Only the integer part is kept (a round offset of 0.5 stores 0).
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  // Truncates toward zero: "2.9" gives 2 and "-1.5" gives -1. The range test comes first because
  // converting NaN or an out-of-range double to int is undefined.
  return static_cast<double>(static_cast<int>(v));
}

// Absent keys leave the record as it was, so a reparse can change the width alone.
void ParseStyleBasic(const std::string& block, StyleRecord* r) {
  std::string v = KeyValue(block, "width:'");
  if (!v.empty()) r->size.right = r->size.left + ParseStyleSize(v);
  v = KeyValue(block, "height:'");
  if (!v.empty()) r->size.bottom = r->size.top + ParseStyleSize(v);
  v = KeyValue(block, "cursor:'");
  if (!v.empty()) r->cursor = v;
}

// Four-number values need at least 7 characters, the length of "0,0,0,0"; shorter ones leave the
// field unchanged. The same length test applies to "$name" colours, counting the "$".
void ParseStyleState(const std::string& block, StyleRecord* r) {
  std::string v;
  if ((v = KeyValue(block, "bkcolor:'")).size() >= 7) r->bk_color = ParseStyleColor(v);
  if ((v = KeyValue(block, "bordercolor:'")).size() >= 7) r->border_color = ParseStyleColor(v);
  if ((v = KeyValue(block, "textcolor:'")).size() >= 7) r->text_color = ParseStyleColor(v);
  if ((v = KeyValue(block, "shadow-color:'")).size() >= 7) {
    // Naming a shadow colour is what turns the shadow on. Neither this flag nor the gradient flag
    // is cleared by these parsers, so a reparse without the key keeps it.
    r->shadow = true;
    r->shadow_color = ParseStyleColor(v);
  }
  if ((v = KeyValue(block, "shadow-padding:'")).size() >= 7) r->shadow_padding = ParseRectXYWH(v);
  if ((v = KeyValue(block, "shadow-offset:'")).size() >= 7) r->shadow_offset = ParseRectXYWH(v);
  if ((v = KeyValue(block, "gradient-top:'")).size() >= 7) r->gradient_top = ParseStyleColor(v);
  if ((v = KeyValue(block, "gradient-bottom:'")).size() >= 7) {
    r->gradient_bottom = ParseStyleColor(v);
    // The bottom colour alone switches the gradient on; a top colour by itself is just stored.
    r->gradient = true;
  }
  if ((v = KeyValue(block, "padding:'")).size() >= 7) r->padding = ParseRectXYWH(v);
  if ((v = KeyValue(block, "textpadding:'")).size() >= 7) r->text_padding = ParseRectXYWH(v);
  // Unlike the other keys, an absent radius is written as 0, so every parsed state block resets
  // it.
  r->radius = ParseIntOrZero(KeyValue(block, "radius:'"));
  if (!(v = KeyValue(block, "round_offset:'")).empty()) r->round_offset = ParseNumberOrZero(v);
  if (!(v = KeyValue(block, "textbold:'")).empty()) {
    if (v == "true") r->text_bold = true;
    else if (v == "false") r->text_bold = false;
  }
  if (!(v = KeyValue(block, "image:'")).empty()) r->image = GetSkinImage(NarrowToWide(v, 0));
  if (!(v = KeyValue(block, "border-width:'")).empty()) r->border_width = ParseIntOrZero(v);
}

StyleStateSet* StyleSheet::FindClass(const std::u16string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

bool StyleSheet::Parse(const char* text) {
  std::string s = Prepare(text);
  std::vector<std::string> pieces;
  if (!SplitString(s, "#", &pieces) || pieces.empty()) return false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    std::string name, body;
    if (!SplitPiece(piece, &name, &body) || body.empty()) return false;
    auto set = std::make_unique<StyleStateSet>();
    ParseBody(body, set.get());
    // A repeated class name redirects the lookup to the newest set. The raw pointer stays good
    // after the move below, since moving a unique_ptr does not move the object.
    classes_[NarrowToWide(name, 0)] = set.get();
    all_sets_.push_back(std::move(set));
  }
  return true;
}

bool StyleSheet::Reparse(const char* text) {
  std::string s = Prepare(text);
  std::vector<std::string> pieces;
  if (!SplitString(s, "#", &pieces) || pieces.empty()) return false;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    std::string name, body;
    if (!SplitPiece(piece, &name, &body)) return false;
    StyleStateSet* set = FindClass(NarrowToWide(name, 0));
    // Tested before the body, so an unknown class with an empty body is skipped while a known one
    // makes the call fail.
    if (!set) continue;
    if (body.empty()) return false;
    ParseBody(body, set);
  }
  return true;
}

bool ColorMap::Parse(const char* text) {
  std::string s = Prepare(text);
  std::vector<std::string> entries;
  if (!SplitString(s, "#", &entries)) return true;
  for (const std::string& entry : entries) {
    std::vector<std::string> parts;
    // An entry looks like "name{:'255,1,2,3'}" and must split into exactly two non-empty parts;
    // others are skipped without failing the parse.
    if (!SplitString(entry, "{:'", &parts) || parts.size() != 2 || parts[0].empty() || parts[1].empty()) continue;
    std::string value = parts[1];
    size_t pos;
    while ((pos = value.find("'}")) != std::string::npos) {
      // The number is stored only after a closing "'}" has been found, so an unterminated entry
      // adds no colour.
      value.erase(pos, 2);
      long n[4];
      ReadFourNumbers(value, n);
      colors_[parts[0]] = PackColor(n);
    }
  }
  return true;
}

ZuColor ColorMap::Find(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? 0xFFFFFFFFu : it->second;
}

void ColorMap::Set(const std::string& name, ZuColor color) { colors_[name] = color; }

// Both stores live until the process ends: widgets keep pointers into the style sheet.
StyleSheet* GetStyleSheet() {
  static StyleSheet* sheet = new StyleSheet();
  return sheet;
}

ColorMap* GetColorMap() {
  static ColorMap* map = new ColorMap();
  return map;
}
