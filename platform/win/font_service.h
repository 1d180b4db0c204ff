// The one font service behind GDI text, GDI+ text and the painter: family names resolve through
// fontconfig (with our face mapping), faces load with FreeType at 96 dpi, and every caller measures
// and draws with the same integer advances, so measured and drawn widths agree to the pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm::fonts {

// What a caller asks for. `size` is in pixels: the em (character) height, or the cell height
// (ascent + descent) when `cell_height` is set, as a positive LOGFONT height means.
struct FontRequest {
  std::u16string face;
  double size = 0;
  bool cell_height = false;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

// Metrics in whole pixels, laid out as GDI reports them. Positions below the baseline are positive.
struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;            // ascent + descent
  int internal_leading = 0;  // height - em
  int external_leading = 0;
  int ave_char_width = 0;
  int max_char_width = 0;
  int underline_position = 0;  // below the baseline
  int underline_thickness = 1;
  int strikeout_position = 0;  // above the baseline
  int strikeout_thickness = 1;
  int units_per_em = 0;
  double em = 0;  // em size in pixels
  bool fixed_pitch = false;
  uint32_t code_page_range1 = 0;  // OS/2 ulCodePageRange1
  uint32_t code_page_range2 = 0;
  uint8_t charset = 1;            // the GDI character set the face covers first
};

// A surface of 32-bit premultiplied BGRA pixels. `pitch` is in bytes and may be negative
// (a bottom-up DIB: `row0` is then the top row's address and rows go down in memory).
struct Surface {
  uint8_t* row0 = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(row0 + pitch * y); }
};

struct ClipRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// A rendered glyph: grey coverage (0-255), `left`/`top` relative to the pen on the baseline
// (top is upwards, as FreeType gives it).
struct Glyph {
  int width = 0, rows = 0, left = 0, top = 0;
  std::vector<uint8_t> coverage;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual const FontMetrics& metrics() const = 0;
  // The family that was actually used (for GetObject/GetTextFace-style answers).
  virtual const std::u16string& family() const = 0;
  virtual const FontRequest& request() const = 0;
  virtual int weight() const = 0;  // the asked weight (400 if 0)
  virtual bool italic() const = 0;
  virtual bool underline() const = 0;
  virtual bool strikeout() const = 0;

  // Advance of one code point in pixels. Code points the face and its fallbacks lack measure as
  // the face's missing-glyph box.
  virtual int Advance(char32_t cp) = 0;
  // Advance of one UTF-16 unit as GDI's per-character width functions give it; a lone surrogate
  // has the missing-glyph width.
  int UnitAdvance(char16_t u) { return Advance(u); }
  // Width of a UTF-16 run: a surrogate pair counts as one character.
  int MeasureRun(const char16_t* s, size_t n);
  // Per-unit advances of a run, summing to MeasureRun: a pair's width sits on its first unit.
  void RunAdvances(const char16_t* s, size_t n, int* out);

  // The rendered glyph of a code point (cached), never null.
  virtual const Glyph& GetGlyph(char32_t cp) = 0;
  // True when the face or a fallback has the code point.
  virtual bool HasGlyph(char32_t cp) = 0;
};

// How drawn pixels combine with the surface: premultiplied source-over (GDI+, the painter), or
// GDI's way, which mixes the colour channels by coverage and leaves alpha 0 where it paints.
enum class Blend { kOver, kGdi };

// Draws a UTF-16 run with its pen starting at (x, baseline). `advances` holds one pen step per
// unit (null: the font's own). `argb` is straight (not premultiplied) alpha in the top byte.
// Underline and strike-out follow the font. Returns the pen x after the run.
int DrawRun(Font& font, const Surface& surface, const ClipRect& clip, int x, int baseline,
            const char16_t* text, size_t n, const int* advances, uint32_t argb, Blend blend = Blend::kOver);
// Same, with a floating pen start, for GDI+ (glyphs still advance by whole pixels).
int DrawRunAt(Font& font, const Surface& surface, const ClipRect& clip, double x, double baseline,
              const char16_t* text, size_t n, uint32_t argb);

// Fills a rectangle with a straight ARGB colour, premultiplied source-over (alpha 255 copies).
void FillRect(const Surface& surface, const ClipRect& clip, const ClipRect& rect, uint32_t argb,
              Blend blend = Blend::kOver);

// Returns the font for a request (cached; the same request gives the same object). Never null:
// a name that resolves to nothing uses the default sans face; null only when no face loads at all.
std::shared_ptr<Font> GetFont(const FontRequest& request);

// The face mapping: the family fontconfig is asked for, for a name the system uses.
std::u16string MapFamilyName(const std::u16string& face);

// Registers a font file for this process (GDI+ private collections, tests). Returns the family
// names it holds (UTF-16), empty when the file is not a font.
std::vector<std::u16string> AddFontFile(const std::string& path);

// An installed family, its GDI character sets and what font enumeration reports of it.
struct FamilyInfo {
  std::u16string name;
  std::vector<uint8_t> charsets;
  bool fixed_pitch = false;
  bool serif = false;
  // Metrics of the family's regular face at a 12-pixel em, as GetFont({name, 12}) gives them
  // (none when no face of it loads).
  bool has_metrics = false;
  FontMetrics metrics;
};
// Installed and registered families, sorted by name. The installed part is worked out once per
// process (on the preparing thread when it runs; the caller waits for it), registered files are
// merged in as they are added.
std::shared_ptr<const std::vector<FamilyInfo>> Families();

// Starts loading the fontconfig configuration and working out the installed families on a thread
// of their own, so that both are ready when first needed. Called once the process knows it will
// draw text (GdiplusStartup); later calls do nothing.
void PrepareInBackground();

// GDI character sets named by OS/2 code-page bits, in Windows' order.
std::vector<uint8_t> CharsetsFromCodePageBits(uint32_t range1);

// Decodes the code point at s[i], advancing i past it (a pair takes two units).
inline char32_t NextCodePoint(const char16_t* s, size_t n, size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c < 0xDC00 && i < n && s[i] >= 0xDC00 && s[i] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (s[i] - 0xDC00);
    ++i;
  }
  return c;
}

}  // namespace velm::fonts

VELM_PLATFORM_API_END
