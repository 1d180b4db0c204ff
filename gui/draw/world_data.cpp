/*
 * Turns the three world documents into lookups by country key. Load hands each file's bytes to its
 * parser, which decodes them with TakeUtf16Le, cuts the text into records with Split and skips any
 * record without the expected shape, so one odd record does not cost the rest. Names go to
 * countries_ and names_, city lists to cities_, flag positions to flags_. The getters only search
 * what the parsers stored.
 */
#include "gui/draw/world_data.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/draw/skin_image.h"

namespace {

const char16_t kNameMarker[] = u"n:\"";
const char16_t kAliasMarker[] = u"\",i:";

// The buffer's bytes as UTF-16LE code units, as many as fit, from the given unit on; empty unless
// the buffer starts with the mark FF FE.
bool TakeUtf16Le(const uint8_t* data, size_t length, size_t first_unit, std::u16string* out) {
  out->clear();
  if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xFE) return false;
  // An odd last byte is dropped: 7 bytes give 3 units, and a first_unit of 1 then skips the mark
  // and leaves 2.
  size_t units = length / 2;
  out->reserve(units > first_unit ? units - first_unit : 0);
  for (size_t i = first_unit; i < units; ++i)
    out->push_back(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
  return true;
}

// Every piece between separators, empty ones and the tail included.
std::vector<std::u16string> Split(const std::u16string& text, const std::u16string& separator) {
  // Cutting "a|b|" at "|" gives "a", "b" and an empty piece; text without a separator comes back
  // whole. The separator must not be empty, because the scan advances by its length.
  std::vector<std::u16string> pieces;
  size_t start = 0, at;
  while ((at = text.find(separator, start)) != std::u16string::npos) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

WorldData::WorldData() = default;
WorldData::~WorldData() = default;

bool WorldData::Load() { return Load(ReadResourceDocument); }

bool WorldData::Load(const ResourceDocumentReader& reader) {
  if (loaded_) return true;
  struct File {
    const char16_t* name;
    void (WorldData::*parse)(const uint8_t*, size_t);
  };
  const File files[] = {{u"world/worldname.js", &WorldData::ParseWorldNames},
                        {u"world/citydata.js", &WorldData::ParseCityData},
                        {u"world/image.css", &WorldData::ParseImageCss}};
  for (const File& f : files) {
    size_t length = 0;
    // The array form of unique_ptr matches the reader's delete[] contract. An empty reader or a
    // null buffer skips just this file.
    std::unique_ptr<uint8_t[]> data(reader ? reader(f.name, &length) : nullptr);
    if (data) (this->*f.parse)(data.get(), length);
  }
  // Set whatever the files held: missing data is not looked for again.
  loaded_ = true;
  return true;
}

// The quotes around the name belong to the markers. In the record n:"Peru",i:"PE" the name starts
// at 3 and the alias marker is found at 7, giving "Peru"; the alias then runs from 7 + 4 + 1 = 12
// up to 14, giving "PE".
void WorldData::ParseWorldNames(const uint8_t* data, size_t length) {
  std::u16string text;
  // This file's text keeps the mark as its first character.
  if (!TakeUtf16Le(data, length, 0, &text)) return;
  const std::u16string name_marker(kNameMarker), alias_marker(kAliasMarker);
  for (const std::u16string& record : Split(text, u"},{")) {
    size_t name_at = record.find(name_marker);
    if (name_at == std::u16string::npos) continue;
    size_t name_start = name_at + name_marker.size();
    size_t alias_at = record.find(alias_marker, name_start);
    if (alias_at == std::u16string::npos) continue;
    std::u16string name = record.substr(name_start, alias_at - name_start);
    // The alias skips its opening quote and ends before the record's last character.
    size_t alias_start = alias_at + alias_marker.size() + 1;
    size_t alias_end = record.size() - 1;
    std::u16string alias = alias_start < alias_end ? record.substr(alias_start, alias_end - alias_start) : u"";
    ZuGuiArgs* country = new ZuGuiArgs();
    country->SetChildWString("name", name);
    country->SetChildWString("alias", alias);
    countries_.AddItem(country);
    // A repeated alias overwrites the earlier name here, while countries_ receives an item for
    // both records.
    names_[WideToNarrow(alias, 0)] = name;
  }
}

// A record such as x["0","PE","Lima~1|Cusco~2|" splits into three fields: the middle one is the
// key and the last the city list. The quote left at the end of the list does no harm, since
// ParseCityList ignores what follows the last "|".
void WorldData::ParseCityData(const uint8_t* data, size_t length) {
  std::u16string text;
  if (!TakeUtf16Le(data, length, 1, &text)) return;
  for (const std::u16string& record : Split(text, u"],")) {
    std::vector<std::u16string> fields = Split(record, u"\",\"");
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty()) continue;
    ZuGuiArgs* list = new ZuGuiArgs();
    ParseCityList(fields[2], u"|", list);
    cities_.SetChild(WideToNarrow(fields[1], 0), list);
  }
}

// Cutting at "." leaves each class name at the front of its rule, so PE{-24px -36px} is stored
// under "PE" as (24, 36). The minus signs go because a sheet is shifted by negative offsets, while
// the map holds positive positions inside it.
void WorldData::ParseImageCss(const uint8_t* data, size_t length) {
  std::u16string text;
  if (!TakeUtf16Le(data, length, 1, &text)) return;
  for (const std::u16string& rule : Split(text, u".")) {
    size_t open = rule.find(u'{'), close = rule.find(u'}');
    if (open == std::u16string::npos || close == std::u16string::npos || close < open) continue;
    std::u16string key = rule.substr(0, open);
    std::u16string body = rule.substr(open + 1, close - open - 1);
    size_t space = body.find(u' ');
    if (space == std::u16string::npos) continue;
    std::u16string x = body.substr(0, space), y = body.substr(space + 1);
    for (std::u16string* v : {&x, &y}) {
      ReplaceAllW(v, u"px", u"");
      ReplaceAllW(v, u"-", u"");
    }
    if (!key.empty()) flags_[WideToNarrow(key, 0)] = ZuSize(WStringToInt(x), WStringToInt(y));
  }
}

std::u16string WorldData::GetCountryName(const std::string& key) const {
  auto it = names_.find(key);
  return it == names_.end() ? std::u16string() : it->second;
}

ZuGuiArgs* WorldData::GetCities(const std::string& key) { return cities_.GetChild(key); }

ZuSize WorldData::GetFlagOffset(const std::string& key) const {
  auto it = flags_.find(key);
  return it == flags_.end() ? ZuSize(-1, -1) : it->second;
}

// Inserted text is not searched again, so a replacement that contains the pattern still ends.
// Replacing "aa" with "a" in "aaa" gives "aa" and a count of 1.
int ReplaceAllW(std::u16string* text, const std::u16string& pattern, const std::u16string& replacement) {
  if (!text || pattern.empty()) return 0;
  int count = 0;
  size_t at = 0;
  while ((at = text->find(pattern, at)) != std::u16string::npos) {
    text->replace(at, pattern.size(), replacement);
    at += replacement.size();
    ++count;
  }
  return count;
}

// From "Lima~1|~2|Cusco|Ica~3" only Lima is added: the second item has no name, the third no
// tilde, and the last no closing separator.
void ParseCityList(const std::u16string& list, const std::u16string& separator, ZuGuiArgs* target) {
  if (!target || separator.empty()) return;
  size_t start = 0, at;
  while ((at = list.find(separator, start)) != std::u16string::npos) {
    std::u16string item = list.substr(start, at - start);
    size_t tilde = item.find(u'~');
    if (tilde != std::u16string::npos && tilde > 0) {
      ZuGuiArgs* city = new ZuGuiArgs();
      city->SetChildWString("city", item.substr(0, tilde));
      target->AddItem(city);
    }
    start = at + separator.size();
  }
}
