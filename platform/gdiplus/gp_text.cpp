// GDI+ text: font families and collections, fonts (also from a LOGFONT or an HFONT), string
// formats, and DrawString/MeasureString over one layout, so what is measured is what is drawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiplus/gp_internal.h"
#include "win/font_gdi.h"
#include "win/codec_image.h"
#include "win/font_text.h"

namespace Gdiplus {

using velm::fonts::ClipRect;
using velm::fonts::Surface;

// ---- Families and collections --------------------------------------------------------------

FontFamily::FontFamily() : status_(InvalidParameter) {}

// The name is stored as given, even when the collection does not contain it, so GetFamilyName can
// still report it together with the failed status.
FontFamily::FontFamily(const WCHAR* name, const FontCollection* collection) {
  if (!name || !name[0]) {
    status_ = InvalidParameter;
    return;
  }
  for (size_t i = 0; name[i]; ++i) name_.push_back(name[i]);
  if (collection) {
    // Family names are compared without regard to case, by lowering both sides.
    const auto lower = velm::fonts::Lower(name_);
    bool found = false;
    for (const auto& n : collection->names())
      if (velm::fonts::Lower(n) == lower) found = true;
    if (!found) status_ = FontFamilyNotFound;
  }
  // Without a collection every name resolves: the face mapping sends unknown names to the
  // default sans face.
}

// Copies at most LF_FACESIZE - 1 characters, which is 31, and then terminates; longer names are
// cut. The name is written before the status is returned, so a family that was not found still
// fills the buffer.
Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID) const {
  if (!name) return InvalidParameter;
  size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
  std::memcpy(name, name_.data(), n * sizeof(WCHAR));
  name[n] = 0;
  return status_;
}

// Created on first use and kept for the life of the process, so the pointer may be held without
// limit. Callers must not delete it.
const FontFamily* FontFamily::GenericSansSerif() {
  static const FontFamily* f = new FontFamily(u"DejaVu Sans");
  return f;
}

const FontFamily* FontFamily::GenericSerif() {
  static const FontFamily* f = new FontFamily(u"DejaVu Serif");
  return f;
}

const std::vector<std::u16string>& FontCollection::names() const { return names_; }

FontCollection::~FontCollection() = default;
InstalledFontCollection::~InstalledFontCollection() = default;
PrivateFontCollection::~PrivateFontCollection() = default;

INT FontCollection::GetFamilyCount() const { return static_cast<INT>(names_.size()); }

// families must point to at least `sought` constructed objects. Fewer are filled if the collection
// is smaller, and *found tells how many; an empty collection gives 0 with Ok.
Status FontCollection::GetFamilies(INT sought, FontFamily* families, INT* found) const {
  if (!families || !found || sought <= 0) return status_ = InvalidParameter;
  INT n = std::min<INT>(sought, static_cast<INT>(names_.size()));
  for (INT i = 0; i < n; ++i) {
    families[i] = FontFamily();
    families[i].name_ = names_[i];
    // The default constructor marks a family as invalid, so the status has to be set back once the
    // name is in place.
    families[i].status_ = Ok;
  }
  *found = n;
  return Ok;
}

// Takes a snapshot of the family names; fonts added later do not show up in an existing
// collection.
InstalledFontCollection::InstalledFontCollection() {
  installed_ = true;
  for (const auto& f : *velm::fonts::Families()) names_.push_back(f.name);
}

// Registers the file with the font service and lists the families it brought in, which a
// FontFamily can then look up by passing this collection.
Status PrivateFontCollection::AddFontFile(const WCHAR* filename) {
  if (!filename) return status_ = InvalidParameter;
  std::u16string name;
  for (size_t i = 0; filename[i]; ++i) name.push_back(filename[i]);
  const std::string path = velm::fonts::PathFromWide(name.c_str());
  // The contents are only read to see that the file is readable and are then dropped. An
  // unreadable file and one that yields no family both give FileNotFound.
  std::vector<uint8_t> probe;
  if (!velm::codec::ReadFileBytes(path, &probe)) return status_ = FileNotFound;
  auto added = velm::fonts::AddFontFile(path);
  if (added.empty()) return status_ = FileNotFound;
  for (auto& n : added)
    if (std::find(names_.begin(), names_.end(), n) == names_.end()) names_.push_back(n);
  return Ok;
}

// ---- Fonts ---------------------------------------------------------------------------------

namespace {

double ToPixels(REAL size, Unit unit) {
  switch (unit) {
    case UnitPoint: return size * 96.0 / 72.0;
    case UnitInch: return size * 96.0;
    case UnitDocument: return size * 96.0 / 300.0;
    case UnitMillimeter: return size * 96.0 / 25.4;
    default: return size;  // world, display and pixel units are device pixels here
  }
}

}  // namespace

// Common part of the constructors that take a family name. The fields are stored before the
// checks, so a failed font still remembers what was asked for, with font_ left empty.
void Font::Init(const std::u16string& family, REAL size, INT style, Unit unit) {
  family_ = family;
  size_ = size;
  style_ = style;
  unit_ = unit;
  // Written as !(size > 0) so that NaN is rejected along with zero and negative sizes; the second
  // test catches infinity.
  if (!(size > 0) || !std::isfinite(size) || unit == UnitDisplay) {
    status_ = InvalidParameter;
    return;
  }
  velm::fonts::FontRequest req;
  req.face = family;
  req.size = ToPixels(size, unit);
  // The style bits know only bold or not, so the weight is one of two values.
  req.weight = (style & FontStyleBold) ? 700 : 400;
  req.italic = (style & FontStyleItalic) != 0;
  req.underline = (style & FontStyleUnderline) != 0;
  req.strikeout = (style & FontStyleStrikeout) != 0;
  font_ = velm::fonts::GetFont(req);
  if (!font_) status_ = FontFamilyNotFound;
}

// A family that failed passes its own status on, so the caller sees the original reason and not a
// general error.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
  if (!family || family->GetLastStatus() != Ok) {
    status_ = family ? family->GetLastStatus() : InvalidParameter;
    return;
  }
  Init(family->name(), emSize, style, unit);
}

// The family object is only needed to check the name against the collection; Init copies the name,
// so it may go away at the end.
Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const FontCollection* collection) {
  FontFamily family(familyName, collection);
  if (family.GetLastStatus() != Ok) {
    status_ = family.GetLastStatus();
    return;
  }
  Init(family.name(), emSize, style, unit);
}

// Here the size comes from the font that was found and not from the request: size_ is its em in
// pixels. The unit is therefore UnitWorld, which ToPixels leaves unscaled. The device context is
// not used.
Font::Font(HDC, const LOGFONTW* logfont) {
  if (!logfont) {
    status_ = InvalidParameter;
    return;
  }
  const auto req = velm::fonts::RequestFromLogFont(*logfont);
  font_ = velm::fonts::GetFont(req);
  if (!font_) {
    status_ = NotTrueTypeFont;
    return;
  }
  family_ = req.face;
  size_ = static_cast<REAL>(font_->metrics().em);
  // Weights from 600 up count as bold, so a semibold LOGFONT comes back from GetLogFontW with
  // weight 700.
  style_ = (req.weight >= 600 ? FontStyleBold : 0) | (req.italic ? FontStyleItalic : 0) |
           (req.underline ? FontStyleUnderline : 0) | (req.strikeout ? FontStyleStrikeout : 0);
  unit_ = UnitWorld;
}

// Reads the LOGFONT behind the handle, builds a temporary font from it and takes over all its
// fields, including a failed status. The HFONT is not kept.
Font::Font(HDC hdc, HFONT hfont) {
  LOGFONTW lf;
  if (!velm::fonts::LogFontOfHandle(hfont, &lf)) {
    status_ = InvalidParameter;
    return;
  }
  Font tmp(hdc, &lf);
  font_ = tmp.font_;
  family_ = tmp.family_;
  size_ = tmp.size_;
  style_ = tmp.style_;
  unit_ = tmp.unit_;
  status_ = tmp.status_;
}

Font::~Font() = default;

// Copies font_ instead of asking the font service again, so the clone has the same face and
// metrics. The status is copied too; the caller deletes the clone.
Font* Font::Clone() const {
  auto* f = new Font();
  f->font_ = font_;
  f->family_ = family_;
  f->size_ = size_;
  f->style_ = style_;
  f->unit_ = unit_;
  f->status_ = status_;
  return f;
}

// The resolution argument is ignored because the metrics are already in device pixels. A font that
// failed to load has height 0.
REAL Font::GetHeight(REAL) const { return font_ ? static_cast<REAL>(font_->metrics().height) : 0; }
REAL Font::GetHeight(const Graphics*) const { return GetHeight(96.0f); }

Status Font::GetFamily(FontFamily* family) const {
  // FontFamily refuses an empty name, so a generic one takes its place. No collection is passed,
  // which means the name itself is not checked.
  if (!family) return InvalidParameter;
  *family = FontFamily(family_.empty() ? u"sans-serif" : family_.c_str());
  return Ok;
}

Status Font::GetLogFontW(const Graphics*, LOGFONTW* lf) const {
  if (!lf || !font_) return InvalidParameter;
  std::memset(lf, 0, sizeof *lf);
  // A negative lfHeight means the em height without internal leading, so an em of 16 pixels is
  // given as -16. A positive value would be read as the cell height and select a smaller font.
  lf->lfHeight = -static_cast<LONG>(std::lround(font_->metrics().em));
  lf->lfWeight = (style_ & FontStyleBold) ? 700 : 400;
  lf->lfItalic = (style_ & FontStyleItalic) ? 1 : 0;
  lf->lfUnderline = (style_ & FontStyleUnderline) ? 1 : 0;
  lf->lfStrikeOut = (style_ & FontStyleStrikeout) ? 1 : 0;
  lf->lfCharSet = DEFAULT_CHARSET;
  // At most 31 characters are copied, and the memset above has already supplied the terminator.
  size_t n = std::min<size_t>(family_.size(), LF_FACESIZE - 1);
  std::memcpy(lf->lfFaceName, family_.data(), n * sizeof(WCHAR));
  return Ok;
}

// ---- String formats ------------------------------------------------------------------------

StringFormat::StringFormat(INT flags, LANGID) : flags_(flags) {}

// The check relies on the trimming values being consecutive between these two. An invalid value
// leaves the current mode in place.
Status StringFormat::SetTrimming(StringTrimming t) {
  if (t < StringTrimmingNone || t > StringTrimmingEllipsisPath) return status_ = InvalidParameter;
  trimming_ = t;
  return Ok;
}

// Shared by callers that pass no format; it lives as long as the process and must not be deleted.
const StringFormat* StringFormat::GenericDefault() {
  static const StringFormat* f = new StringFormat();
  return f;
}

// The lambda sets up the shared object once, before it becomes visible as const. With these flags
// only whole lines are laid out, drawing is not clipped to the rectangle, and text is not
// shortened.
const StringFormat* StringFormat::GenericTypographic() {
  static const StringFormat* f = [] {
    auto* s = new StringFormat(StringFormatFlagsNoClip | StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit);
    s->SetTrimming(StringTrimmingNone);
    return s;
  }();
  return f;
}

// ---- Layout --------------------------------------------------------------------------------

namespace {

// Decides two things: where a line may break, and which characters at its end do not count towards
// its width. 0x3000 is the wide space of East Asian text.
bool IsSpace(char32_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0; }

// Such text is written without spaces, so CanBreakBefore allows a break on either side of one of
// these characters.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters that never start a line, and ones that never end one.
bool NoLineStart(char32_t c) {
  // Closing brackets, sentence marks, small kana and the like. They stay with the character before
  // them, even where the CJK rule would allow a break.
  static const char16_t kList[] = u"!%),.:;?]}¢°·’”‰′″℃、。〉》」』】〕〗〙〛︰︱︳︴︵︶︹︺︽︾﹀﹄﹏！＂％＇），．：；？］｝～｠｡｣､ー…‥ゝゞヽヾ";
  for (const char16_t* p = kList; *p; ++p)
    if (*p == c) return true;
  return false;
}

// Opening brackets, opening quotes and currency signs, which stay with the character that follows.
bool NoLineEnd(char32_t c) {
  static const char16_t kList[] = u"([{£¥‘“〈《「『【〔〖〘〚（［｛｟｢￡￥";
  for (const char16_t* p = kList; *p; ++p)
    if (*p == c) return true;
  return false;
}

// One code point of the source. start and len count UTF-16 units, so a surrogate pair is one
// cluster of len 2; adv is its advance in pixels.
struct Cluster {
  size_t start;
  size_t len;
  char32_t cp;
  int adv;
};

// One line ready to draw. src_end refers to the source text and not to `text`, which may be
// shorter or end in an ellipsis.
struct Line {
  std::u16string text;  // what is drawn (trimmed, maybe with an ellipsis)
  size_t src_end = 0;   // units of the source consumed up to the end of this line
  int width = 0;
};

// The result of Layouter::Run. consumed is the src_end of the last line shown, and MeasureString
// hands it out as the number of characters fitted.
struct Layout {
  std::vector<Line> lines;
  int line_height = 0;
  int ascent = 0;
  size_t consumed = 0;
};

// Splits text into lines for one font, size and format. The constructor measures the text once,
// and wrapping and trimming then work on cluster indices alone. It keeps a pointer to the text and
// references to the font and format, so these must outlive it. A width or height of 0 means no
// limit in that direction.
class Layouter {
 public:
  Layouter(velm::fonts::Font& font, const char16_t* text, size_t n, double width, double height, const StringFormat& fmt)
      : font_(font), text_(text), n_(n), W_(width), H_(height), fmt_(fmt) {
    size_t i = 0;
    while (i < n) {
      size_t s = i;
      // Moves i past the code point it decodes, which is what advances the loop and yields the
      // length i - s.
      char32_t cp = velm::fonts::NextCodePoint(text, n, i);
      // Line breaks get no width, so they cannot push a line over the limit.
      clusters_.push_back({s, i - s, cp, (cp == u'\r' || cp == u'\n') ? 0 : font.Advance(cp)});
    }
    ellipsis_ = font.Advance(0x2026);
  }

  // Works in three stages: split the text into paragraphs and lines, work out how many lines the
  // height allows, then build the text of each visible line, trimming where it does not fit.
  Layout Run() {
    Layout out;
    const auto& m = font_.metrics();
    out.line_height = m.height;
    out.ascent = m.ascent;
    const bool wrap = !(fmt_.GetFormatFlags() & StringFormatFlagsNoWrap) && W_ > 0;
    // Paragraphs, then lines within them (cluster index ranges).
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t c = 0, para = 0;
    // The condition includes the end position, so that the end of the text closes the last
    // paragraph just as a line break would.
    while (c <= clusters_.size()) {
      if (c == clusters_.size() || clusters_[c].cp == u'\n' || clusters_[c].cp == u'\r') {
        if (wrap) Wrap(para, c, &ranges);
        else ranges.push_back({para, c});
        if (c == clusters_.size()) break;
        size_t next = c + 1;
        // A carriage return followed by a line feed is one break: in "a\r\nb" the second paragraph
        // starts at cluster 3, and no empty line appears between the two.
        if (clusters_[c].cp == u'\r' && next < clusters_.size() && clusters_[next].cp == u'\n') ++next;
        para = next;
        c = next;
        if (c == clusters_.size()) break;  // a final line break adds no empty line
        continue;
      }
      ++c;
    }
    // For an empty text the loop has still recorded one empty range; it is dropped, so nothing is
    // drawn and the line count is 0.
    if (clusters_.empty()) ranges.clear();
    // How many lines show.
    size_t visible = ranges.size();
    if (H_ > 0 && out.line_height > 0) {
      const bool limit = (fmt_.GetFormatFlags() & StringFormatFlagsLineLimit) != 0;
      // A height of 50 with lines of 20 gives 2.5: two lines under the line limit flag, otherwise
      // three, the last of them cut off by the clip. The small tolerances keep rounding from
      // changing exact fits, so a height of 40 gives two lines either way.
      const double fit = (H_ + 1e-4) / out.line_height;
      size_t can = limit ? static_cast<size_t>(std::floor(fit)) : static_cast<size_t>(std::ceil(fit - 1e-4));
      visible = std::min(visible, can);
    }
    const StringTrimming trim = fmt_.GetTrimming();
    for (size_t li = 0; li < visible; ++li) {
      auto [a, b] = ranges[li];
      // True only when lines are left out below this one; if everything is visible, the last line
      // is treated like the others.
      const bool last_shown = li + 1 == visible && visible < ranges.size();
      Line line;
      // Clusters at b are either the line break or the start of the next wrapped line, so the
      // break itself is not counted as consumed.
      line.src_end = b < clusters_.size() ? clusters_[b].start : n_;
      if (last_shown && trim != StringTrimmingNone && W_ > 0) {
        // The last shown line stands for everything after it, up to the paragraph's end.
        size_t end = a;
        while (end < clusters_.size() && clusters_[end].cp != u'\r' && clusters_[end].cp != u'\n') ++end;
        // The whole rest of the paragraph is passed in, not just this line's share, so that
        // trimming can fill the width beyond the place where wrapping broke the line.
        TrimInto(a, end, true, trim, &line);
      } else if (!wrap && W_ > 0 && trim != StringTrimmingNone && Width(a, b, true) > W_ + 1e-4) {
        TrimInto(a, b, false, trim, &line);
      } else {
        // The text keeps its trailing spaces while the width leaves them out, so they do not shift
        // a centred or right-aligned line.
        line.text = Text(a, b);
        line.width = Width(a, b, false);
      }
      out.lines.push_back(line);
      out.consumed = line.src_end;
    }
    return out;
  }

 private:
  // Needs i between 1 and the last cluster, since it looks at the one before. The order of the
  // tests matters: a space stays on the line it follows, a break after a space is allowed before
  // punctuation is considered, and the punctuation lists overrule the CJK rule. Otherwise only a
  // hyphen allows a break after it, as in "well-known".
  bool CanBreakBefore(size_t i) const {
    const char32_t prev = clusters_[i - 1].cp, cur = clusters_[i].cp;
    if (IsSpace(cur)) return false;
    if (IsSpace(prev)) return true;
    if (NoLineStart(cur) || NoLineEnd(prev)) return false;
    if (IsCjk(prev) || IsCjk(cur)) return true;
    return prev == u'-' && !IsSpace(cur);
  }

  // Width of clusters [a, b); trailing spaces count only when asked (or by the format flag).
  int Width(size_t a, size_t b, bool with_trailing) const {
    // Moves only the local end back; the clusters and the text range are left alone.
    if (!with_trailing && !(fmt_.GetFormatFlags() & StringFormatFlagsMeasureTrailingSpaces))
      while (b > a && IsSpace(clusters_[b - 1].cp)) --b;
    int w = 0;
    for (size_t i = a; i < b; ++i) w += clusters_[i].adv;
    return w;
  }

  std::u16string Text(size_t a, size_t b) const {
    if (a >= b) return {};
    // Clusters follow each other in the source without gaps, so the first start and the last end
    // bound the whole piece.
    size_t s = clusters_[a].start, e = clusters_[b - 1].start + clusters_[b - 1].len;
    return std::u16string(text_ + s, text_ + e);
  }

  // Fills lines greedily. With a width of 50 and advances of 10, "aaa bbb" overflows at the second
  // b; the last break lies before the first b, so the lines are "aaa " and "bbb".
  void Wrap(size_t a, size_t b, std::vector<std::pair<size_t, size_t>>* out) const {
    if (a == b) {
      // An empty paragraph still takes up a line, so the blank line in "a\n\nb" is kept.
      out->push_back({a, b});
      return;
    }
    size_t start = a;
    while (start < b) {
      int w = 0;
      size_t last_break = start;
      size_t i = start;
      size_t end = b;
      for (; i < b; ++i) {
        if (i > start && CanBreakBefore(i)) last_break = i;
        const int next = w + clusters_[i].adv;
        // Spaces may hang over the edge without causing a break. The test i > start leaves at
        // least one cluster on a line, however narrow the width, and so the outer loop makes
        // progress.
        if (!IsSpace(clusters_[i].cp) && next > W_ + 1e-4 && i > start) {
          // A word longer than the line has no break to fall back on and is cut at the cluster
          // that overflows.
          end = last_break > start ? last_break : i;
          break;
        }
        w = next;
      }
      if (i == b) end = b;
      out->push_back({start, end});
      start = end;
    }
  }

  // Fills `line` with clusters [a, b) trimmed to the width; `more` means text follows the range.
  void TrimInto(size_t a, size_t b, bool more, StringTrimming trim, Line* line) const {
    // Decided without trailing spaces, so a line is not shortened merely because of spaces at its
    // end.
    const bool fits = Width(a, b, false) <= W_ + 1e-4;
    const bool ellipsis = trim == StringTrimmingEllipsisCharacter || trim == StringTrimmingEllipsisWord ||
                          trim == StringTrimmingEllipsisPath;
    if (fits && !more) {
      line->text = Text(a, b);
      line->width = Width(a, b, false);
      return;
    }
    // The ellipsis is paid for in advance. In a very narrow box this goes negative; no text fits
    // then and the ellipsis stands alone.
    const double room = W_ - (ellipsis ? ellipsis_ : 0);
    if (trim == StringTrimmingEllipsisPath) {
      // Keep the last path segment whole and shorten what comes before it.
      size_t sep = b;
      // Searches backwards for the last separator of either kind; sep stays at b if there is none,
      // and the path is then trimmed like ordinary text.
      for (size_t i = b; i > a; --i)
        if (clusters_[i - 1].cp == u'\\' || clusters_[i - 1].cp == u'/') {
          sep = i - 1;
          break;
        }
      if (sep < b) {
        const int tail = Width(sep, b, true);
        size_t k = a;
        int w = 0;
        while (k < sep && w + clusters_[k].adv + tail <= room + 1e-4) w += clusters_[k++].adv;
        // If the last segment is too wide by itself, this fails even with nothing in front of it,
        // and the plain prefix below is used. Otherwise a path such as C:\dir\file.txt may become
        // "C:\d…\file.txt".
        if (w + tail <= room + 1e-4) {
          line->text = Text(a, k) + u"\u2026" + Text(sep, b);
          line->width = w + ellipsis_ + tail;
          // The end of the range is on show, so the text skipped in the middle counts as consumed
          // too.
          line->src_end = b < clusters_.size() ? clusters_[b].start : n_;
          return;
        }
      }
    }
    // The longest prefix that fits (at a word boundary for the word modes).
    size_t k = a;
    int w = 0;
    while (k < b && w + clusters_[k].adv <= room + 1e-4) w += clusters_[k++].adv;
    if (trim == StringTrimmingWord || trim == StringTrimmingEllipsisWord) {
      // Walks back from the cut to a word boundary: "hello world" cut after 8 characters goes back
      // to 6, and the space is then stripped, leaving "hello". If the first word does not fit
      // whole, no boundary is found and the cut inside the word stays.
      size_t wb = k;
      if (k < b)
        while (wb > a && !(CanBreakBefore(wb) || IsSpace(clusters_[wb].cp))) --wb;
      if (wb > a) k = wb;
    }
    while (k > a && IsSpace(clusters_[k - 1].cp)) --k;
    // Set after the spaces were stripped, so neither they nor the ellipsis count as consumed text.
    line->src_end = k < clusters_.size() ? clusters_[k].start : n_;
    line->text = Text(a, k);
    line->width = Width(a, k, true);
    if (ellipsis) {
      line->text += u"\u2026";
      line->width += ellipsis_;
    }
  }

  velm::fonts::Font& font_;
  const char16_t* text_;
  size_t n_;
  double W_, H_;
  const StringFormat& fmt_;
  std::vector<Cluster> clusters_;
  int ellipsis_ = 0;
};

// A negative length means the text is terminated by a zero. Otherwise the length is taken as
// given, and the text needs no terminator.
size_t Length(const WCHAR* text, INT length) {
  if (!text) return 0;
  if (length >= 0) return static_cast<size_t>(length);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// With 100 pixels of room and 40 used, centring gives 30 and far alignment 60. For text placed at
// a point the room is 0 and the offsets become -20 and -40, so the text is centred on the point or
// ends there.
double AlignOffset(StringAlignment a, double room, double used) {
  switch (a) {
    case StringAlignmentCenter: return (room - used) / 2;
    case StringAlignmentFar: return room - used;
    default: return 0;
  }
}

// A layout with its position. xs runs parallel to layout.lines, and the coordinates are those of
// the layout rectangle, without the target's offset.
struct Placed {
  Layout layout;
  std::vector<double> xs;
  double top = 0;
  RectF box;
};

// Used by both DrawString and MeasureString, which is what keeps the two in agreement. Negative
// sizes are treated as 0, that is, as unlimited.
Placed Place(velm::fonts::Font& font, const WCHAR* text, size_t n, const RectF& r, const StringFormat& fmt) {
  Placed p;
  Layouter lay(font, text, n, std::max<REAL>(0, r.Width), std::max<REAL>(0, r.Height), fmt);
  p.layout = lay.Run();
  // Only the visible lines count, so vertical alignment works with what is actually drawn.
  const double total = static_cast<double>(p.layout.lines.size()) * p.layout.line_height;
  p.top = r.Y + AlignOffset(fmt.GetLineAlignment(), std::max<REAL>(0, r.Height), total);
  double minx = 1e300, maxw = 0;
  for (const Line& line : p.layout.lines) {
    double x = r.X + AlignOffset(fmt.GetAlignment(), std::max<REAL>(0, r.Width), line.width);
    p.xs.push_back(x);
    minx = std::min(minx, x);
    // The widest line is also the one that starts furthest left under each alignment, so the
    // smallest x and the largest width together enclose all the lines.
    maxw = std::max(maxw, static_cast<double>(line.width));
  }
  // Without lines minx still holds its huge start value, so the box falls back to the left edge of
  // the rectangle.
  if (p.layout.lines.empty()) minx = r.X;
  p.box = RectF(static_cast<REAL>(minx), static_cast<REAL>(p.top), static_cast<REAL>(maxw), static_cast<REAL>(total));
  return p;
}

}  // namespace

// Lays the text out first, because the colour of a gradient brush depends on the resulting box,
// and then draws all lines once for each clip rectangle of the target.
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  if (!target_ || !target_->impl || !text || !font || !brush || !font->impl()) return Fail(InvalidParameter);
  if (!std::isfinite(layout.X) || !std::isfinite(layout.Y) || !std::isfinite(layout.Width) ||
      !std::isfinite(layout.Height))
    return Fail(InvalidParameter);
  const StringFormat& fmt = format ? *format : *StringFormat::GenericDefault();
  const size_t n = Length(text, length);
  velm::fonts::Font& f = *font->impl();
  Placed p = Place(f, text, n, layout, fmt);
  ARGB argb = 0;
  // Text is drawn in one colour: for a gradient it is the colour at the centre of the text's box.
  // Other kinds of brush are refused.
  if (const auto* s = dynamic_cast<const SolidBrush*>(brush)) argb = s->argb();
  else if (const auto* g = dynamic_cast<const LinearGradientBrush*>(brush))
    argb = g->ColorAt(p.box.X + p.box.Width / 2, p.box.Y + p.box.Height / 2);
  else return Fail(InvalidParameter);
  const bool clip = !(fmt.GetFormatFlags() & StringFormatFlagsNoClip);
  detail::DrawTarget* t = target_->impl.get();
  bool ok = t->Draw([&](const Surface& s, const std::vector<ClipRect>& clips) {
    // c is a copy, narrowed afresh for each rectangle, first by the clip of the Graphics and then
    // by the layout rectangle.
    for (ClipRect c : clips) {
      if (has_clip_) {
        // Edges are rounded so that a pixel belongs to the clip when its centre does: 10.5 gives
        // 10 and 10.6 gives 11. All four edges follow the same rule, so neighbouring clips that
        // share an edge round it to the same place.
        c.left = std::max(c.left, static_cast<int>(std::ceil(clip_.X + t->ox - 0.5)));
        c.top = std::max(c.top, static_cast<int>(std::ceil(clip_.Y + t->oy - 0.5)));
        c.right = std::min(c.right, static_cast<int>(std::ceil(clip_.X + clip_.Width + t->ox - 0.5)));
        c.bottom = std::min(c.bottom, static_cast<int>(std::ceil(clip_.Y + clip_.Height + t->oy - 0.5)));
      }
      if (clip) {
        // The layout rectangle is rounded outwards instead, so a partly covered pixel at its edge
        // is still drawn. A size of 0 means no limit and must not clip.
        if (layout.Width > 0) {
          c.left = std::max(c.left, static_cast<int>(std::floor(layout.X + t->ox)));
          c.right = std::min(c.right, static_cast<int>(std::ceil(layout.X + layout.Width + t->ox)));
        }
        if (layout.Height > 0) {
          c.top = std::max(c.top, static_cast<int>(std::floor(layout.Y + t->oy)));
          c.bottom = std::min(c.bottom, static_cast<int>(std::ceil(layout.Y + layout.Height + t->oy)));
        }
      }
      if (c.Empty()) continue;
      for (size_t i = 0; i < p.layout.lines.size(); ++i) {
        const Line& line = p.layout.lines[i];
        // Lines are spaced by the font's height, and the ascent leads from the top of a line to
        // its baseline. The target's offset is added only here and in the clips.
        const double baseline = p.top + static_cast<double>(i) * p.layout.line_height + p.layout.ascent + t->oy;
        velm::fonts::DrawRunAt(f, s, c, p.xs[i] + t->ox, baseline, line.text.data(), line.text.size(), argb);
      }
    }
  });
  return ok ? Ok : Fail(Win32Error);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
  // An empty rectangle at the point means no wrapping, no limit on the lines and no clipping to
  // the layout.
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

// Needs no drawing target. The fitted count is in UTF-16 units of the source text, and both counts
// may be null if the caller does not want them.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* box, INT* fitted, INT* lines) const {
  if (!text || !font || !box || !font->impl()) return Fail(InvalidParameter);
  const StringFormat& fmt = format ? *format : *StringFormat::GenericDefault();
  const size_t n = Length(text, length);
  Placed p = Place(*font->impl(), text, n, layout, fmt);
  *box = p.box;
  if (fitted) *fitted = static_cast<INT>(p.layout.consumed);
  if (lines) *lines = static_cast<INT>(p.layout.lines.size());
  return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* box) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               RectF* box) const {
  return MeasureString(text, length, font, layout, nullptr, box);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               RectF* box) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, box);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const SizeF& size,
                               const StringFormat* format, SizeF* out, INT* fitted, INT* lines) const {
  if (!out) return Fail(InvalidParameter);
  RectF box;
  // Measured at the origin, since only the size of the box is of interest; *out is left alone when
  // measuring fails.
  Status st = MeasureString(text, length, font, RectF(0, 0, size.Width, size.Height), format, &box, fitted, lines);
  if (st == Ok) *out = SizeF(box.Width, box.Height);
  return st;
}

}  // namespace Gdiplus

extern "C" {

Gdiplus::Status GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font) {
  if (!font || !logfont) return Gdiplus::InvalidParameter;
  *font = nullptr;
  auto* f = new Gdiplus::Font(hdc, logfont);
  if (f->GetLastStatus() != Gdiplus::Ok) {
    // The status is saved before the object that holds it is deleted; *font is still null at this
    // point.
    Gdiplus::Status st = f->GetLastStatus();
    delete f;
    return st;
  }
  *font = f;
  return Gdiplus::Ok;
}

// Releases a font made by GdipCreateFontFromLogfontW, which allocates it with new.
Gdiplus::Status GdipDeleteFont(GpFont* font) {
  if (!font) return Gdiplus::InvalidParameter;
  delete font;
  return Gdiplus::Ok;
}
}
