// The world data behind the combo box's country, city and flag lists: read once per store from
// three UTF-16LE resource documents ("world/worldname.js", "world/citydata.js", "world/image.css")
// and answered by country key. The store itself is `GetWorldData` (gui/controls).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/zu_geometry.h"
#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"  // WStringToInt
#include "gui/draw/skin_image.h"      // ReadResourceDocument

// Reads a named resource document whole, as ReadResourceDocument does; the caller frees the buffer
// with delete[]; null (length 0) when nothing was read.
using ResourceDocumentReader = std::function<uint8_t*(const std::u16string& name, size_t* out_length)>;

class WorldData {
 public:
  WorldData();
  ~WorldData();
  WorldData(const WorldData&) = delete;
  WorldData& operator=(const WorldData&) = delete;

  // Reads the three files the first time; every later call returns true at once, whatever they held.
  bool Load();
  bool Load(const ResourceDocumentReader& reader);
  bool loaded() const { return loaded_; }

  // The parsers of the three formats, over the raw bytes of a file (FF FE first, else ignored).
  void ParseWorldNames(const uint8_t* data, size_t length);
  void ParseCityData(const uint8_t* data, size_t length);
  void ParseImageCss(const uint8_t* data, size_t length);

  // Empty for a key that no file defined.
  std::u16string GetCountryName(const std::string& key) const;
  // The country's city list (items with the wide child "city"), or null.
  ZuGuiArgs* GetCities(const std::string& key);
  // Top-left pixel of the country's cell in "pop_win/flags.png". A key without a cell answers
  // (0, 0), the same as the first cell: ask HasFlagOffset to tell them apart.
  ZuSize GetFlagOffset(const std::string& key) const;
  bool HasFlagOffset(const std::string& key) const { return flags_.count(key) != 0; }
  // The countries in file order, each item with the wide children "name" and "alias".
  ZuGuiArgs* countries() { return &countries_; }

 private:
  // Destroyed in reverse order: flag positions, names, cities, countries.
  ZuGuiArgs countries_;
  ZuGuiArgs cities_;
  std::map<std::string, std::u16string> names_;
  std::map<std::string, ZuSize> flags_;
  bool loaded_ = false;
};

// WStringToInt (atoi of the text in the ANSI code page) comes from common/zu_string_util.h.
// Replaces every occurrence from the start, resuming after each inserted replacement; returns the count.
int ReplaceAllW(std::u16string* text, const std::u16string& pattern, const std::u16string& replacement);
// Appends a node with "city" for each "|"-terminated item of the list that has a non-empty name
// before its first "~"; text after the last "|" is ignored.
void ParseCityList(const std::u16string& list, const std::u16string& separator, ZuGuiArgs* target);
