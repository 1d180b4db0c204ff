// Style sheets (named classes with a look per widget state) and colour maps (named colours), both
// process-wide and filled from a layout's "stylesheet" and "colormap" resources.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/zu_geometry.h"

struct SkinImage;

// Colour word: alpha in the top byte, then blue, green and red in the lowest byte.
using ZuColor = uint32_t;

struct StyleRecord {
  ZuColor bk_color = 0;
  ZuColor border_color = 0;
  ZuColor text_color = 0xff696969;
  ZuColor shadow_color = 0;     // meaningful with `shadow`
  ZuColor gradient_top = 0;     // meaningful with `gradient`
  ZuColor gradient_bottom = 0;
  SkinImage* image = nullptr;   // from the skin-image cache, not owned
  int reserved = 0;
  ZuRect first_rect;            // not filled by style sheets
  ZuRect text_padding;
  ZuRect padding;
  ZuRect size;                  // only width and height are used
  ZuRect shadow_padding;
  ZuRect shadow_offset;
  int radius = 0;
  int border_width = 1;
  std::string cursor;
  double round_offset = 0.5;
  bool text_bold = false;
  bool shadow = false;
  bool gradient = false;
};

struct StyleStateSet {
  enum State { kBasic = 0, kNormal, kOnMouseOver, kOnMousePress, kDisable, kSelected, kBackground, kForeground, kCount };
  StyleRecord records[kCount];
  StyleRecord& basic() { return records[kBasic]; }
  StyleRecord& normal() { return records[kNormal]; }
  StyleRecord& onmouseover() { return records[kOnMouseOver]; }
  StyleRecord& onmousepress() { return records[kOnMousePress]; }
  StyleRecord& disable() { return records[kDisable]; }
  StyleRecord& selected() { return records[kSelected]; }
  StyleRecord& background() { return records[kBackground]; }
  StyleRecord& foreground() { return records[kForeground]; }
};

class StyleSheet {
 public:
  // Null when no class of that name exists. Sets stay valid for the life of the process.
  StyleStateSet* FindClass(const std::u16string& name) const;
  // Adds the classes of a style-sheet text; false on a malformed piece (classes before it stay).
  bool Parse(const char* text);
  // Re-applies a text to the classes that exist already; adds none.
  bool Reparse(const char* text);

 private:
  std::map<std::u16string, StyleStateSet*> classes_;
  // Every set ever made, so replaced sets that widgets still hold stay alive.
  std::vector<std::unique_ptr<StyleStateSet>> all_sets_;
};

class ColorMap {
 public:
  bool Parse(const char* text);
  // 0xFFFFFFFF when absent.
  ZuColor Find(const std::string& name) const;
  void Set(const std::string& name, ZuColor color);

 private:
  std::map<std::string, ZuColor> colors_;
};

StyleSheet* GetStyleSheet();
ColorMap* GetColorMap();

// Text helpers shared by the style parsers.
std::string ExtractBetween(const std::string& text, const std::string& open, const std::string& close);
// Four decimal numbers, one separator character between them, packed alpha, red, green, blue;
// "$name" looks the colour map up.
ZuColor ParseStyleColor(const std::string& value);
ZuRect ParseRectXYWH(const std::string& value);
int ParseIntOrZero(const std::string& value);
double ParseNumberOrZero(const std::string& value);
void ParseStyleBasic(const std::string& block, StyleRecord* record);
void ParseStyleState(const std::string& block, StyleRecord* record);
