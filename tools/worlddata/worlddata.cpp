// Writes the world data of the resource package from Debian's iso-codes and iso-flags packages:
//   world/worldname.js   countries (zh_CN names in Chinese collation order, lower-case keys)
//   world/citydata.js    first-level subdivisions of each country as its cities (upper-case keys)
//   world/image.css      each country's cell in the flag sprite (lower-case keys)
//   world/timezone.data  the standard UTC offsets of the world's time zones
//   default/pop_win/flags.png  the flag sprite: 14 x 18 cells of 24 x 16, in the countries' order
// The text files are UTF-16LE with a byte-order mark, in the formats the framework's readers take.
//
//   worlddata --iso-codes DIR --locale DIR --flags DIR --out DIR
#include <json/json.h>
#include <png.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The grid has 14 * 18 = 252 cells and the sprite is 336 x 288 pixels. WriteSprite and the
// image.css loop both compute cell positions from these constants, so the two stay in step.
constexpr int kCellWidth = 24;
constexpr int kCellHeight = 16;
constexpr int kColumns = 14;
constexpr int kRows = 18;

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes beside the target and renames, so a reader finds either the old file or the new one. A
// failure to create the folder shows up when the stream does not open.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::path temp = path;
  temp += ".tmp";
  {
    // The stream lives in a block of its own so that it is flushed and closed before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::rename(temp, path, ec);
  return !ec;
}

// A gettext catalogue (.mo): original text -> translation. Context and plural entries are not used.
class MoCatalog {
 public:
  // The size test covers the 20 header bytes read without further checks: magic at 0, count at 8,
  // the two table offsets at 12 and 16. A string that lies outside the file fails the whole load.
  bool Load(const std::string& path) {
    std::string d;
    if (!ReadFile(path, &d) || d.size() < 20) return false;
    auto u32 = [&](size_t at, bool swap) -> uint32_t {
      uint32_t v;
      std::memcpy(&v, d.data() + at, 4);
      return swap ? __builtin_bswap32(v) : v;
    };
    bool swap;
    // The magic number tells the byte order: if it only matches after swapping, every later number
    // in the file is swapped as well.
    if (u32(0, false) == 0x950412deu) swap = false;
    else if (u32(0, true) == 0x950412deu) swap = true;
    else return false;
    uint32_t count = u32(8, swap), originals = u32(12, swap), translations = u32(16, swap);
    auto text = [&](uint32_t table, uint32_t i, std::string* out) {
      // A table row is 8 bytes, length then offset, so row 2 of a table at 28 starts at 44. The
      // sums are made in size_t, because 32-bit ones could wrap and slip past the bounds tests.
      size_t at = size_t{table} + size_t{i} * 8;
      if (at + 8 > d.size()) return false;
      uint32_t len = u32(at, swap), off = u32(at + 4, swap);
      if (size_t{off} + len > d.size()) return false;
      *out = d.substr(off, len);
      return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
      std::string from, to;
      if (!text(originals, i, &from) || !text(translations, i, &to)) return false;
      // The empty original is the catalogue's header and an empty translation means untranslated.
      // A NUL separates plural forms, and the byte 4 separates a context from its text.
      if (from.empty() || to.empty() || from.find('\0') != std::string::npos || from.find('\x04') != std::string::npos)
        continue;
      map_[from] = to;
    }
    return true;
  }
  // Text without a translation comes back unchanged, so a country or subdivision missing from the
  // catalogue keeps the name given in the JSON.
  std::string Translate(const std::string& text) const {
    auto it = map_.find(text);
    return it == map_.end() ? text : it->second;
  }

 private:
  std::map<std::string, std::string> map_;
};

bool ReadJson(const std::string& path, Json::Value* root) {
  std::string text;
  if (!ReadFile(path, &text)) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// UTF-8 text as UTF-16LE bytes, after the byte-order mark FF FE.
std::string Utf16Le(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::string out = "\xFF\xFE";
  out.reserve(2 + size_t(u.length()) * 2);
  // The loop goes over UTF-16 code units, not characters, so a character beyond the BMP is written
  // as its two surrogates. The low byte goes first: U+4E2D becomes 2D 4E.
  for (int32_t i = 0; i < u.length(); ++i) {
    char16_t c = u.charAt(i);
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

bool Holds(const std::string& text, std::initializer_list<const char*> separators) {
  for (const char* s : separators)
    if (text.find(s) != std::string::npos) return true;
  return false;
}

struct Country {
  std::string key;  // upper-case alpha-2
  std::string name;
};

struct City {
  // The whole subdivision code with its country prefix, such as "CN-BJ"; it is also the
  // tie-breaker when two names collate alike.
  std::string code;
  std::string name;
};

class ChineseOrder {
 public:
  ChineseOrder() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
    if (U_FAILURE(status)) collator_.reset();
  }
  // Must be checked before Less is used, which calls the collator without a test of its own.
  bool ok() const { return collator_ != nullptr; }
  // Collation order, then the tie-breaker, so the order never depends on the input's order.
  bool Less(const std::string& a, const std::string& b, const std::string& tie_a, const std::string& tie_b) const {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = collator_->compareUTF8(a, b, status);
    if (r != UCOL_EQUAL) return r == UCOL_LESS;
    return tie_a < tie_b;
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
};

// --- flags ---

struct Rgba {
  // Rows follow each other without padding, so pixel (x, y) starts at (y * width + x) * 4 and its
  // alpha is the fourth byte.
  std::vector<uint8_t> px;  // RGBA, non-premultiplied
  int width = 0;
  int height = 0;
};

bool ReadPng(const std::string& path, Rgba* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for RGBA makes libpng convert whatever the file holds, and PNG_IMAGE_SIZE depends on
  // it, so it is set before the buffer is sized.
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->px.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->px.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// The flag files draw each flag on a larger transparent canvas with a soft drop shadow; the flag
// itself is the box of (nearly) opaque pixels.
bool OpaqueBox(const Rgba& img, int* x0, int* y0, int* x1, int* y1) {
  *x0 = img.width; *y0 = img.height; *x1 = -1; *y1 = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.px[(size_t(y) * img.width + x) * 4 + 3] >= 224) {
        *x0 = std::min(*x0, x); *y0 = std::min(*y0, y);
        *x1 = std::max(*x1, x); *y1 = std::max(*y1, y);
      }
  // No pixel reached the threshold, so x1 still has its starting value of -1 and there is no flag
  // to scale.
  if (*x1 < 0) return false;
  // Turns the last opaque column and row into exclusive ends: columns 4 to 67 give x0 = 4 and x1 =
  // 68, a width of 64.
  ++*x1; ++*y1;
  return true;
}

// Area-averaged scaling of the source box into a w x h cell written at (cx, cy) of the sprite.
void ScaleInto(const Rgba& src, int sx0, int sy0, int sx1, int sy1, Rgba* sprite, int cx, int cy, int w, int h) {
  // Source pixels per cell pixel. A box 64 wide scaled to 24 gives 2.667, so cell pixel 1 spans
  // 2.667 to 5.333: a third of pixel 2, all of 3 and 4, and a third of 5.
  double fx = double(sx1 - sx0) / w, fy = double(sy1 - sy0) / h;
  for (int dy = 0; dy < h; ++dy) {
    double ya = sy0 + dy * fy, yb = ya + fy;
    for (int dx = 0; dx < w; ++dx) {
      double xa = sx0 + dx * fx, xb = xa + fx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      // The second bound matters for the last row: rounding may put yb a hair past the box, and
      // the loop must not step outside it. The column loop does the same.
      for (int y = int(ya); y < yb && y < sy1; ++y) {
        double wy = std::min<double>(y + 1, yb) - std::max<double>(y, ya);
        for (int x = int(xa); x < xb && x < sx1; ++x) {
          double wx = std::min<double>(x + 1, xb) - std::max<double>(x, xa);
          const uint8_t* p = &src.px[(size_t(y) * src.width + x) * 4];
          double a = p[3] / 255.0, wgt = wx * wy;
          // Colours are weighted by alpha as well as by area, so transparent pixels do not tint
          // the flag's edge with whatever colour they store.
          acc[0] += p[0] * a * wgt; acc[1] += p[1] * a * wgt; acc[2] += p[2] * a * wgt;
          acc[3] += a * wgt;
          area += wgt;
        }
      }
      uint8_t* o = &sprite->px[(size_t(cy + dy) * sprite->width + cx + dx) * 4];
      double alpha = area > 0 ? acc[3] / area : 0;
      // Dividing by the summed alpha undoes that weighting. Half a pixel of opaque red 200 and
      // half transparent gives red 200 with alpha 128, not a darkened red. Adding 0.5 rounds, and
      // the clamp keeps the cast within a byte.
      for (int c = 0; c < 3; ++c) o[c] = alpha > 0 ? uint8_t(std::min(255.0, acc[c] / acc[3] + 0.5)) : 0;
      o[3] = uint8_t(std::min(255.0, alpha * 255 + 0.5));
    }
  }
}

// The caller must have made sure that the countries fit the grid, because ScaleInto writes its
// cell without checking bounds. A flag that is absent, unreadable or without opaque pixels does
// not fail the run.
bool WriteSprite(const std::vector<Country>& countries, const std::string& flag_dir, const fs::path& out) {
  Rgba sprite;
  sprite.width = kColumns * kCellWidth;
  sprite.height = kRows * kCellHeight;
  sprite.px.assign(size_t(sprite.width) * sprite.height * 4, 0);
  int missing = 0;
  for (size_t i = 0; i < countries.size(); ++i) {
    Rgba flag;
    int x0, y0, x1, y1;
    if (!ReadPng(flag_dir + "/" + Lower(countries[i].key) + ".png", &flag) || !OpaqueBox(flag, &x0, &y0, &x1, &y1)) {
      ++missing;  // its cell stays empty
      continue;
    }
    // Cells fill row by row: country 30 goes to column 2, row 2, that is to x = 48, y = 32. The
    // flag's box is stretched to the whole cell, whatever its proportions.
    ScaleInto(flag, x0, y0, x1, y1, &sprite, int(i % kColumns) * kCellWidth, int(i / kColumns) * kCellHeight,
              kCellWidth, kCellHeight);
  }
  if (missing) std::cerr << "worlddata: " << missing << " flags missing, their cells stay empty\n";
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(sprite.width);
  image.height = static_cast<png_uint_32>(sprite.height);
  image.format = PNG_FORMAT_RGBA;
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  fs::path temp = out;
  temp += ".tmp";
  if (!png_image_write_to_file(&image, temp.c_str(), 0, sprite.px.data(), 0, nullptr)) return false;
  fs::rename(temp, out, ec);
  return !ec;
}

// --- time zones ---

std::string TimeZoneList() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(
      icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
  // Many zones share an offset; the set keeps each once and sorts them from west to east.
  std::set<int> offsets;
  if (U_SUCCESS(status) && ids) {
    while (const icu::UnicodeString* id = ids->snext(status)) {
      if (U_FAILURE(status)) break;
      std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(*id));
      // The raw offset is in milliseconds and leaves out daylight saving time; dividing by 60000
      // gives minutes.
      offsets.insert(zone->getRawOffset() / 60000);
    }
  }
  std::string text;
  for (int minutes : offsets) {
    char buf[16];
    // The sign is taken off first, since division and remainder would otherwise both be negative.
    // -210 minutes becomes 210, then 3 and 30, and prints as GMT-03:30.
    int m = minutes < 0 ? -minutes : minutes;
    std::snprintf(buf, sizeof buf, "GMT%c%02d:%02d", minutes < 0 ? '-' : '+', m / 60, m % 60);
    if (!text.empty()) text += "@";
    text += buf;
  }
  // Ends with a line break, which the reader's cut of the last record drops.
  return text.empty() ? text : text + "\r\n";
}

int Run(int argc, char** argv) {
  std::string iso_dir, locale_dir, flag_dir, out_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--iso-codes") iso_dir = argv[i + 1];
    else if (arg == "--locale") locale_dir = argv[i + 1];
    else if (arg == "--flags") flag_dir = argv[i + 1];
    else if (arg == "--out") out_dir = argv[i + 1];
    else {
      std::cerr << "worlddata: unknown argument " << arg << "\n";
      return 2;
    }
  }
  // Options come in pairs after the program name, so a complete command line has an odd argc. The
  // loop above stops before a lone last argument, and the parity test here catches it.
  if (iso_dir.empty() || locale_dir.empty() || flag_dir.empty() || out_dir.empty() || argc % 2 == 0) {
    std::cerr << "usage: worlddata --iso-codes DIR --locale DIR --flags DIR --out DIR\n";
    return 2;
  }

  Json::Value countries_json, subdivisions_json;
  if (!ReadJson(iso_dir + "/iso_3166-1.json", &countries_json) ||
      !ReadJson(iso_dir + "/iso_3166-2.json", &subdivisions_json)) {
    std::cerr << "worlddata: cannot read the iso-codes JSON files in " << iso_dir << "\n";
    return 1;
  }
  MoCatalog country_names, subdivision_names;
  std::string mo = locale_dir + "/zh_CN/LC_MESSAGES/";
  if (!country_names.Load(mo + "iso_3166-1.mo") || !subdivision_names.Load(mo + "iso_3166-2.mo")) {
    std::cerr << "worlddata: cannot read the zh_CN catalogues in " << mo << "\n";
    return 1;
  }
  ChineseOrder order;
  if (!order.ok()) {
    std::cerr << "worlddata: no Chinese collation in ICU\n";
    return 1;
  }

  // Names that would break a record of the files' formats are left out.
  std::vector<Country> countries;
  for (const Json::Value& c : countries_json["3166-1"]) {
    Country country{c["alpha_2"].asString(), country_names.Translate(c["name"].asString())};
    // The name is put between quotes without escaping, so it must not contain the text that
    // separates records or fields in worldname.js. A missing code or name reads as an empty string
    // and is dropped here too.
    if (country.key.size() != 2 || country.name.empty() || Holds(country.name, {"},{", "\",i:"})) {
      std::cerr << "worlddata: country left out: " << country.key << "\n";
      continue;
    }
    countries.push_back(country);
  }
  // This order numbers the flag cells. The names, the sprite and image.css all walk the same
  // vector, so nothing may reorder or remove countries after this point.
  std::stable_sort(countries.begin(), countries.end(), [&](const Country& a, const Country& b) {
    return order.Less(a.name, b.name, a.key, b.key);
  });
  if (countries.size() > size_t{kColumns} * kRows) {
    std::cerr << "worlddata: " << countries.size() << " countries do not fit the flag grid\n";
    return 1;
  }

  std::map<std::string, std::vector<City>> cities;
  for (const Json::Value& s : subdivisions_json["3166-2"]) {
    if (s.isMember("parent")) continue;  // first level only
    std::string code = s["code"].asString();
    size_t dash = code.find('-');
    // The country part must be two letters long, as in "CN-BJ", because it is the key matched
    // against the alpha-2 codes. A code without a dash gives npos and is skipped as well.
    if (dash != 2) continue;
    City city{code, subdivision_names.Translate(s["name"].asString())};
    // "~" stands between name and code and "|" after each city, while the other two strings
    // delimit the arrays of citydata.js.
    if (city.name.empty() || Holds(city.name, {"|", "~", "\",\"", "],"})) continue;
    cities[code.substr(0, 2)].push_back(city);
  }
  for (auto& [key, list] : cities)
    std::stable_sort(list.begin(), list.end(), [&](const City& a, const City& b) {
      return order.Less(a.name, b.name, a.code, b.code);
    });

  // worldname.js: the last record ends at its closing quote, which the reader's alias rule needs.
  std::string names = "[";
  for (size_t i = 0; i < countries.size(); ++i) {
    // The closing brace is written only when another record follows, so two countries give
    // [{n:"A",i:"aa"},{n:"B",i:"bb" and the text stops there.
    if (i) names += "},";
    names += "{n:\"" + countries[i].name + "\",i:\"" + Lower(countries[i].key) + "\"";
  }

  std::string city_text = "[";
  bool first = true;
  for (const Country& c : countries) {
    auto it = cities.find(c.key);
    if (it == cities.end() || it->second.empty()) continue;  // no list: the country has no cities
    // Countries without cities are skipped, so the index cannot tell whether a comma is due; the
    // flag marks the first one really written.
    if (!first) city_text += ",";
    first = false;
    city_text += "[\"" + Lower(c.key) + "\",\"" + c.key + "\",\"";
    // Every city ends with "|", the last one included, so a list reads "name~CN-BJ|name~CN-TJ|".
    for (const City& city : it->second) city_text += city.name + "~" + city.code + "|";
    city_text += "\"]";
  }
  city_text += "]";

  std::string css;
  for (size_t i = 0; i < countries.size(); ++i) {
    int x = int(i % kColumns) * kCellWidth, y = int(i / kColumns) * kCellHeight;
    // Offsets are negative because the sprite is shifted left and up to bring the cell into view;
    // country 30 gets "-48px -32px". Zero is written without a sign.
    auto px = [](int v) { return v ? "-" + std::to_string(v) + "px" : std::string("0px"); };
    css += "." + Lower(countries[i].key) + "{" + px(x) + " " + px(y) + "}\n";
  }

  fs::path out(out_dir);
  // The chain stops at the first failure. Files written before it stay in place, so a failed run
  // can leave new and old ones side by side.
  bool ok = WriteFile(out / "world/worldname.js", Utf16Le(names)) &&
            WriteFile(out / "world/citydata.js", Utf16Le(city_text)) &&
            WriteFile(out / "world/image.css", Utf16Le(css)) &&
            WriteFile(out / "world/timezone.data", Utf16Le(TimeZoneList())) &&
            WriteSprite(countries, flag_dir, out / "default/pop_win/flags.png");
  if (!ok) {
    std::cerr << "worlddata: cannot write into " << out_dir << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// ICU keeps some process-long caches by design; they are not this tool's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libicuuc\nleak:libicui18n\n"; }

int main(int argc, char** argv) {
  int rc = Run(argc, argv);
  // ICU allows this only when none of its objects are in use any more. The collator and the zones
  // belong to Run and the functions it calls, so they are gone once it has returned.
  u_cleanup();
  return rc;
}
