// Small helpers the controls share: the text face, flag and colour values of attributes, number
// formats, and the framework services the controls reach (the layout loader and the document
// registry) behind one call each.
#pragma once
#include <cstdint>
#include <string>

#include "win32.h"

class ZuWidget;
class ZuGuiArgs;

// The face name every control passes to the painter.
extern const char16_t kControlFace[];

// The width of `text` in the widget's font at `font_size`, no wider than the widget's maximum width
// when one is given.
int MeasureCappedTextWidth(ZuWidget* widget, const std::u16string& text, int font_size, bool bold);

// "true" sets, "false" clears, anything else leaves the flag; answers whether the value was one of them.
bool ApplyBoolValue(bool* flag, const char* value);

// An alignment word: "near" 0, "center" 1, "far" 2; anything else leaves `out` and answers false.
bool ParseAlign(const std::string& value, int* out);

// strtol base 10 of the whole text (0 without digits), clamped to 32 bits.
int32_t StrToInt32(const char* value);

// A colour word read from four decimal numbers alpha, red, green, blue where each number may be
// followed by blanks and at most one other separator character (so "255,1,2,3" and "255 1 2 3" read
// the same); missing numbers read 0 and reading never passes the end.
uint32_t ParseLooseColor(const std::string& value);

// The attributes that item groups (check-box group, radio group) share: "layout" ("vertical" or
// "horizon"), "text" (the title), "item_space", "item_width", "title_color" and "text_color".
struct ItemGroupAttributes {
  bool& horizontal;
  std::u16string& title;
  int& item_space;
  int& item_width;
  uint32_t& title_color;
  uint32_t& text_color;
};
// Reads one of them into its field; false for any other name.
bool ReadItemGroupAttribute(const char* name, const std::string& value, const ItemGroupAttributes& into);

// A printf-style format is used for a number only when it holds exactly one integer conversion
// (%d %i %u %x %X, with the flags '-', '0', '#', a width, a precision and an 'l' or 'h' size) and
// otherwise only "%%"; any other conversion would read the number as something it is not.
bool IsSingleIntegerFormat(const std::u16string& format);
// The format applied to n (wvsprintfW, at most 1,024 characters), or the bare decimal number when the
// format is not a single integer conversion.
std::u16string FormatNumberText(const std::u16string& format, int n);

// Builds a separate widget tree from a layout for the owner window; null when there is no factory
// or the layout does not build.
ZuWidget* LoadControlLayout(const std::u16string& name, HWND owner);

// The document registry: hands the bag to the application's document observer (which answers in
// the same bag); false, with the bag unanswered, when there is no registry.
bool CommitToRegistry(ZuGuiArgs* bag);
// The stored document of that name, or null.
ZuGuiArgs* FindRegistryDocument(const std::string& name);
bool HasDocumentRegistry();
