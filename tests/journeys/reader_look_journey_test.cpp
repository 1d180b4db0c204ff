// The reader's look as a person sets it: font, size, bold, zoom, text colour and shadow from the
// option bar and its pop-ups, page colour and built-in page pictures with their preview, and what of
// it comes back at the next start. Only the mouse acts; the screen, module.ini and the shipped files
// are read back.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "journeys/support/desktop.h"

namespace journey {
namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Where things are in the shipped layout (client coordinates of the main window) -------------

// Widths from the package's layout (ReaderViewer.xml): the chapter panel "BookMark" with its
// separator line at the left, the option bar "ReaderOptionBar" at the right.
constexpr int kChapterPanel = 180 + 1;
constexpr int kOptionBarWidth = 180;

// The option bar is the window's right column: rows from the window's top, places across from the
// bar's left edge (its controls stand 12 pixels in).
struct OptionBar {
  explicit OptionBar(const Rect& w) : win(w), left(w.right() - kOptionBarWidth) {}
  Rect win;
  int left;
  // The three combo boxes (25 high, 12 pixels in from either side) and their drop buttons at the
  // right end.
  int combo_x() const { return left + 80; }
  int combo_right() const { return win.right() - 12; }
  int font_y() const { return win.y + 180; }
  int size_y() const { return win.y + 226; }
  int zoom_y() const { return win.y + 273; }
  // The check boxes' square, at the left of each row.
  int check_x() const { return left + 18; }
  int bold_y() const { return win.y + 305; }
  int page_view_y() const { return win.y + 381; }
  int shadow_y() const { return win.y + 407; }
  int hdrag_y() const { return win.y + 433; }
  int button_x() const { return left + 80; }
  int text_color_y() const { return win.y + 478; }
  int text_shadow_y() const { return win.y + 511; }
  int page_option_y() const { return win.y + 544; }
};

// The page begins right of the chapter panel (a page narrower than the view stands at its left).
int PageLeft(const Rect& w) { return w.x + kChapterPanel; }
// The first lines of the first page, from inside its left margin.
Rect FirstLines(const Rect& w) { return {PageLeft(w) + 20, w.y + 120, 380, 300}; }
// The chapter list of the left panel.
Rect ChapterList(const Rect& w) { return {w.x + 8, w.y + 140, kChapterPanel - 20, 345}; }

// A pop-up layer of the given size, centred on the window.
struct Popup {
  Popup(const Rect& w, int width, int height)
      : left(w.x + w.w / 2 - width / 2), top(w.y + w.h / 2 - height / 2), width(width), height(height) {}
  int left, top, width, height;
  int X(int dx) const { return left + dx; }
  int Y(int dy) const { return top + dy; }
  Rect rect() const { return {left, top, width, height}; }
};

// ---- Helpers ---------------------------------------------------------------------------------------

// Moves the pointer a little (pop-ups show at the next input) and waits for the window to be still.
void Settle(Reader& r) {
  Desktop& d = Desktop::Get();
  const Rect w = r.Window();
  d.MoveTo(w.x + 60, w.bottom() - 20);
  Desktop::Sleep(80);
  d.MoveTo(w.x + 64, w.bottom() - 24);
  r.WaitStill(350, 6000);
}

// The program paints when it gets to it (a busy machine may take a while): waits until `check`
// holds; true when it did.
bool Eventually(const std::function<bool()>& check, int timeout_ms = 8000) {
  return Desktop::WaitFor(check, timeout_ms, 100);
}

void ClickAndSettle(Reader& r, int x, int y) {
  Desktop::Get().Click(x, y);
  Settle(r);
}

bool WaitIni(Reader& r, const std::string& section, const std::string& key, const std::string& value,
             int timeout_ms = 4000) {
  return Desktop::WaitFor([&] { return r.IniValue(section, key) == value; }, timeout_ms);
}

// A picture of part of the screen with its own origin at (0, 0), so that pictures taken while the
// window stood elsewhere (another run) compare over Local(r).
Shot Grab(const Rect& r) {
  Shot s = Desktop::Get().Capture(r);
  s.x0 -= r.x;
  s.y0 -= r.y;
  return s;
}
Rect Local(const Rect& r) { return {0, 0, r.w, r.h}; }

// Pixels clearly darker than the page around them.
int TextInk(const Shot& s, const Rect& r) { return s.Darker(r, 3 * 150); }

// The first line of text inside an area: where its ink starts, how tall it is and how much ink
// it holds.
struct TextLine {
  int top = -1, height = 0, ink = 0;
};
TextLine FirstTextLine(const Shot& s, const Rect& area) {
  TextLine line;
  for (int y = area.y; y < area.bottom(); ++y) {
    const int ink = TextInk(s, {area.x, y, area.w, 1});
    if (ink >= 2) {
      if (line.top < 0) line.top = y;
      line.ink += ink;
    } else if (line.top >= 0) {
      line.height = y - line.top;
      break;
    }
  }
  return line;
}

// The mean brightness (0-255) of a PNG file, as its pixels are drawn on white.
double PngBrightness(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
  double sum = 0;
  for (uint8_t b : pixels) sum += b;
  return pixels.empty() ? -1 : sum / double(pixels.size());
}

// The mean colour of a PNG file (red, green, blue) and of an area of the screen.
struct Rgb {
  double r = -1, g = -1, b = -1;
};
Rgb PngMeanColour(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgb out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) || px.size() < 3) return out;
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i + 2 < px.size(); i += 3)
    for (int k = 0; k < 3; ++k) sum[k] += px[i + k];
  const double n = double(px.size() / 3);
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}
Rgb MeanColour(const Rect& r) {
  const Shot s = Desktop::Get().Capture(r);
  double sum[3] = {0, 0, 0};
  for (uint32_t p : s.rgb) {
    sum[0] += (p >> 16) & 0xFF;
    sum[1] += (p >> 8) & 0xFF;
    sum[2] += p & 0xFF;
  }
  const double n = s.rgb.empty() ? 1 : double(s.rgb.size());
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}
bool SameColour(const Rgb& a, const Rgb& b, double tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The leftmost column with text ink inside a band (the screen's x), or -1.
int LeftmostInk(const Shot& s, const Rect& band) {
  for (int x = band.x; x < band.right(); ++x) {
    int dark = 0;
    for (int y = band.y; y < band.bottom(); ++y) {
      const uint32_t p = s.At(x, y);
      dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 120 ? 1 : 0;
    }
    if (dark >= 2) return x;
  }
  return -1;
}

// Opens a combo box's list and clicks its row `row` (0 = the first visible); with `to_end` the
// list is first scrolled to its end by its scroll bar.
void ChooseComboRow(Reader& r, int combo_x, int combo_y, int combo_right, int row, bool to_end) {
  Desktop& d = Desktop::Get();
  d.Click(combo_x, combo_y);
  Settle(r);
  const int first = combo_y + 27;  // rows 20 high below the 25-high box
  if (to_end) {
    // The list's scroll bar runs along its right edge: find its thumb and drag it down.
    const int bar_x = combo_right - 7;
    const Shot s = d.Capture({bar_x - 2, first - 10, 5, 130});
    int thumb = -1;
    for (int y = first - 10; y < first + 120 && thumb < 0; ++y) {
      const uint32_t p = s.At(bar_x, y);
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (red > 120 && red < 215 && std::abs(red - green) < 8 && std::abs(green - blue) < 8) thumb = y + 4;
    }
    if (thumb > 0) {
      d.Drag(bar_x, thumb, bar_x, thumb + 300, 16);
      Settle(r);
    }
  }
  ClickAndSettle(r, combo_x - 20, first + 20 * row);
}

// Chooses a font from the option bar's list by trying its rows, as a person looking for a name
// would; true when module.ini then names one of `names`.
bool ChooseFont(Reader& r, const std::set<std::string>& names, bool from_end) {
  const OptionBar bar(r.Window());
  for (bool to_end : {from_end, !from_end})
    for (int row = 0; row < 6; ++row) {
      ChooseComboRow(r, bar.combo_x(), bar.font_y(), bar.combo_right(), to_end ? 5 - row : row, to_end);
      if (Desktop::WaitFor([&] { return names.count(r.IniValue("VIEW", "FONT")) > 0; }, 1200)) return true;
    }
  return false;
}

const std::set<std::string> kHei = {"WenQuanYi Micro Hei", "文泉驿微米黑", "文泉驛微米黑"};
const std::set<std::string> kHeiMono = {"WenQuanYi Micro Hei Mono", "文泉驿等宽微米黑", "文泉驛等寬微米黑"};

// A reader of the shipped sample (a real book of poems in CR LF lines) at the window's first size.
struct Session {
  explicit Session(const std::string& name) : reader(name) {
    book = reader.WriteBook("sample.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  }
  bool Start() {
    if (!reader.Start(book.string())) return false;
    // The first page carries the book's text.
    const bool shown = Desktop::WaitFor(
        [&] {
          const Rect area = FirstLines(reader.Window());
          return TextInk(Desktop::Get().Capture(area), area) > 400;
        },
        15000);
    // Once the book is open the window takes its place (the first-run size, or the place kept):
    // everything after reads the window where it stays.
    reader.WaitForPlacementAfterOpen(10000);
    Settle(reader);
    return shown;
  }
  Reader reader;
  fs::path book;
};

// The page-option pop-up (560 x 525) is up while its blue "应用" shows beside the white "取消" (a
// blue page alone would show both blue).
bool PageOptionsUp(const Popup& pop) {
  const Rgb apply = MeanColour({pop.X(480), pop.Y(492), 40, 12});
  const Rgb cancel = MeanColour({pop.X(385), pop.Y(492), 30, 12});
  return apply.b > apply.r + 60 && cancel.r > 170 && cancel.g > 170 && cancel.b > 170;
}

// Opens the page options from the option bar and waits until the pop-up shows (a busy machine
// shows it late; what is clicked before lands on the page).
bool OpenPageOptions(Reader& r) {
  const Rect w = r.Window();
  const OptionBar bar(w);
  ClickAndSettle(r, bar.button_x(), bar.page_option_y());
  const bool up = Eventually([&] { return PageOptionsUp(Popup(r.Window(), 560, 525)); });
  Settle(r);
  return up;
}

// "应用", then waits until the pop-up has gone (it fades out; a click meanwhile would be lost).
bool ApplyPageOptions(Reader& r) {
  const Popup pop(r.Window(), 560, 525);
  ClickAndSettle(r, pop.X(500), pop.Y(498));
  const bool gone = Eventually([&] { return !PageOptionsUp(pop); });
  Settle(r);
  return gone;
}

// ---- Journeys ----------------------------------------------------------------------------------------

TEST(ReaderLookJourney, ComboBoxesOfTheOptionBarShowTheirDropButtons) {
  Session s("look_combos");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const OptionBar bar(s.reader.Window());
  const Shot shot = s.reader.Capture();
  s.reader.KeepShot("option_bar");
  for (int y : {bar.font_y(), bar.size_y(), bar.zoom_y()}) {
    // The arrow of the drop button stands in the box's right end; the middle of the box holds only
    // the text's start or nothing, the same way for each.
    const Rect arrow{bar.combo_right() - 20, y - 6, 14, 12};
    EXPECT_GT(shot.Ink(arrow, 0xFFFFFF, 60), 6) << "no drop arrow at y " << y - s.reader.Window().y;
  }
}

TEST(ReaderLookJourney, ChosenFontsDrawTheirOwnChineseGlyphs) {
  Session s("look_font");
  // Set as a person editing the settings file: the Ming face to start with.
  s.reader.SetIni("VIEW", "FONT", "AR PL UMing CN");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect lines = Local(FirstLines(s.reader.Window()));
  const Shot ming = Grab(FirstLines(s.reader.Window()));
  s.reader.KeepShot("font_ming");

  const int ming_ink = TextInk(ming, lines);
  ASSERT_GT(ming_ink, 400);
  // The same characters, drawn three times: the glyphs differ from face to face (a face that kept
  // the Ming glyphs would leave the Chinese lines as they were).
  auto redrawn = [&](Shot* out) {
    return Eventually([&] {
      *out = Grab(FirstLines(s.reader.Window()));
      return ming.Diff(*out, lines, 80) > ming_ink / 3;
    });
  };
  ASSERT_TRUE(ChooseFont(s.reader, kHei, true)) << "WenQuanYi Micro Hei is not among the fonts offered";
  Shot hei;
  EXPECT_TRUE(redrawn(&hei)) << "the Chinese glyphs stayed in the Ming face";
  s.reader.KeepShot("font_hei");
  ASSERT_TRUE(ChooseFont(s.reader, kHeiMono, true));
  Shot mono;
  EXPECT_TRUE(redrawn(&mono)) << "the Chinese glyphs stayed in the Ming face";
  s.reader.KeepShot("font_hei_mono");
  const int hei_ink = TextInk(hei, lines);
  ASSERT_GT(hei_ink, 400);
  // The Hei faces draw heavier strokes than the Ming face's thin ones.
  EXPECT_GT(hei_ink, ming_ink);

  // The choice comes back at the next start, in the same glyphs.
  ASSERT_TRUE(s.Start());
  EXPECT_TRUE(Eventually([&] { return mono.Diff(Grab(FirstLines(s.reader.Window())), lines, 80) < ming_ink / 20; }))
      << "the face chosen did not come back";
}

TEST(ReaderLookJourney, SizeBoldAndZoomChangeThePage) {
  Session s("look_size");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect w = s.reader.Window();
  const OptionBar bar(w);
  const Rect lines = FirstLines(w);
  TextLine base;
  ASSERT_TRUE(Eventually([&] { return (base = FirstTextLine(Desktop::Get().Capture(lines), lines)).height > 8; }));

  // Size: the list holds 10, 11, 12, 14, 16, 18 first; 18 is the sixth row (16 is in use).
  ChooseComboRow(s.reader, bar.combo_x(), bar.size_y(), bar.combo_right(), 5, false);
  ASSERT_TRUE(WaitIni(s.reader, "VIEW", "FONTSIZE", "18"));
  Settle(s.reader);
  s.reader.KeepShot("size_18");
  TextLine big;
  EXPECT_TRUE(Eventually([&] { return (big = FirstTextLine(Desktop::Get().Capture(lines), lines)).height > base.height; }))
      << "the text did not grow";
  Settle(s.reader);
  big = FirstTextLine(Desktop::Get().Capture(lines), lines);

  // Bold: the same line, heavier strokes.
  ClickAndSettle(s.reader, bar.check_x(), bar.bold_y());
  ASSERT_TRUE(WaitIni(s.reader, "VIEW", "BOLD", "1"));
  s.reader.KeepShot("bold");
  TextLine bold;
  EXPECT_TRUE(Eventually([&] { return (bold = FirstTextLine(Desktop::Get().Capture(lines), lines)).ink > big.ink * 12 / 10; }))
      << "the text is not bold";
  Settle(s.reader);
  bold = FirstTextLine(Desktop::Get().Capture(lines), lines);

  // Zoom 150 % (the fifth row: 50, 75, 100, 125, 150).
  ChooseComboRow(s.reader, bar.combo_x(), bar.zoom_y(), bar.combo_right(), 4, false);
  ASSERT_TRUE(WaitIni(s.reader, "VIEW", "ZOOM", "150"));
  Settle(s.reader);
  s.reader.KeepShot("zoom_150");
  EXPECT_TRUE(Eventually([&] { return FirstTextLine(Desktop::Get().Capture(lines), lines).height >= bold.height * 13 / 10; }))
      << "the zoom did not enlarge the text";
}

// A book whose pages a person checks for their last line: 34 short lines, then one long one.
std::string LastLineBook(int pages) {
  std::string book;
  for (int p = 1; p <= pages; ++p)
    for (int line = 1; line <= 35; ++line) {
      if (line < 35)
        book += "山中" + std::to_string(p) + "页";
      else
        for (int i = 0; i < 8; ++i) book += "末行末行末";
      if (!(p == pages && line == 35)) book += "\r\n";
    }
  return book;
}

// Scrolls the view from the book's top through `notches` wheel notches (100 pixels each) and
// counts the long rows (the pages' last lines) it shows whole: bands of ink as tall as a line's
// characters, in a column past the short lines' end and aside from the page number in the middle.
int LongRowsSeen(Reader& r, int zoom, int notches) {
  Desktop& d = Desktop::Get();
  const Rect w = r.Window();
  const Rect view{PageLeft(w) + 1, w.y + 113, w.w - kChapterPanel - kOptionBarWidth - 22 - 14, w.h - 113 - 15};
  d.MoveTo(view.x + view.w / 2, view.y + view.h / 2);
  d.Wheel(view.x + view.w / 2, view.y + view.h / 2, 60);  // the top
  Settle(r);
  // The long line (40 characters of 21 pixels at 100 %) after the left margin (40 at 100 %); its
  // characters stand at least 60 % of the 21-pixel em high.
  const int left = view.x + (40 + 21 * 24) * zoom / 100;
  const int right = std::min(view.right(), view.x + (40 + 21 * 38) * zoom / 100);
  const int whole = 21 * 6 * zoom / 1000;
  std::vector<int> seen;  // positions in the book, in pixels from its top
  // Steps of 600 pixels: a view (above 700 high) sees every row whole once at least.
  for (int step = 0; step <= notches; step += 6) {
    d.MoveTo(view.x + view.w / 2, view.y + view.h / 2);
    if (step > 0) d.Wheel(view.x + view.w / 2, view.y + view.h / 2, -6);
    Settle(r);
    const Rect column{left, view.y, right - left, view.h};
    const Shot s = d.Capture(column);
    const uint32_t paper = s.Dominant(column);
    int top = -1;
    for (int y = column.y; y <= column.bottom(); ++y) {
      const bool ink = y < column.bottom() && s.Ink({column.x, y, column.w, 1}, paper) >= 3;
      if (ink && top < 0) top = y;
      if (ink || top < 0) continue;
      // A band that touches the view's edges may go on beyond them.
      const int at = top - view.y + step * 100;
      if (top > column.y && y < column.bottom() && y - top >= whole &&
          std::none_of(seen.begin(), seen.end(), [&](int other) { return std::abs(other - at) < 200; }))
        seen.push_back(at);
      top = -1;
    }
  }
  return static_cast<int>(seen.size());
}

// At every zoom every line of a page stands on it: the last line of each page too, in the face
// drawn when no face is chosen (the settings as shipped).
TEST(ReaderLookJourney, EveryPageShowsItsLastLineAtEveryZoom) {
  Reader reader("look_zoom_lines");
  const fs::path book = reader.WriteBook("末行.txt", LastLineBook(3));
  ASSERT_EQ(reader.IniValue("VIEW", "FONT"), "");
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  const Rect first = FirstLines(reader.Window());
  ASSERT_TRUE(Eventually([&] { return TextInk(Desktop::Get().Capture(first), first) > 200; }, 15000));
  Settle(reader);
  const OptionBar bar(reader.Window());
  // The zoom list: 50, 75, 100, 125, 150.
  for (auto [row, zoom] : {std::pair{4, 150}, std::pair{1, 75}}) {
    ChooseComboRow(reader, bar.combo_x(), bar.zoom_y(), bar.combo_right(), row, false);
    ASSERT_TRUE(WaitIni(reader, "VIEW", "ZOOM", std::to_string(zoom)));
    Settle(reader);
    // Two pages: the last lines of pages 1 and 2 come by (a line of 24 pixels at 100 %).
    const int pitch = (36 * 24 + 60) * zoom / 100 + 5;
    const int notches = pitch * 2 / 100;
    const int seen = LongRowsSeen(reader, zoom, notches);
    reader.KeepShot("zoom_" + std::to_string(zoom));
    EXPECT_GE(seen, 2) << "at " << zoom << " % the pages' last lines are not drawn";
  }
}

// With no face chosen (the settings as shipped) the font box names a face: started again with that
// face chosen by name, the box reads the same and the page is drawn the same, to the pixel.
TEST(ReaderLookJourney, FontBoxNamesTheFaceThePageIsDrawnIn) {
  Session s("look_font_box");
  ASSERT_EQ(s.reader.IniValue("VIEW", "FONT"), "");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  // The box's text, left of its drop button.
  auto box = [&] {
    const OptionBar bar(s.reader.Window());
    return Rect{bar.left + 14, bar.font_y() - 10, kOptionBarWidth - 24 - 28, 20};
  };
  const Shot default_box = Grab(box());
  const Shot default_page = Grab(FirstLines(s.reader.Window()));
  s.reader.KeepShot("font_box_default");
  const Rect page = Local(FirstLines(s.reader.Window()));
  ASSERT_GT(TextInk(default_page, page), 400);
  ASSERT_GT(default_box.Ink(Local(box()), 0xFFFFFF, 80), 40) << "the font box is empty";

  int named = 0;
  for (const char* face : {"AR PL UMing CN", "DejaVu Sans", "WenQuanYi Micro Hei", "DejaVu Serif"}) {
    s.reader.SetIni("VIEW", "FONT", face);
    ASSERT_TRUE(s.Start()) << s.reader.Output();
    const Shot chosen_box = Grab(box());
    if (chosen_box.Diff(default_box, Local(box()), 24) > 0) continue;
    ++named;
    s.reader.KeepShot(std::string("font_box_") + face);
    EXPECT_EQ(Grab(FirstLines(s.reader.Window())).Diff(default_page, page, 24), 0)
        << "the box names " << face << " but the page is drawn in another face";
  }
  EXPECT_EQ(named, 1) << "the box names none of the faces tried, or several";
}

// Pixels of the area clearly more red than green and blue.
int ReddishPixels(const Rect& area) {
  const Shot shot = Desktop::Get().Capture(area);
  int reddish = 0;
  for (int y = area.y; y < area.bottom(); ++y)
    for (int x = area.x; x < area.right(); ++x) {
      const uint32_t p = shot.At(x, y);
      reddish += ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 60 && ((p >> 16) & 0xFF) > (p & 0xFF) + 60 ? 1 : 0;
    }
  return reddish;
}

TEST(ReaderLookJourney, TextColourFromItsPicker) {
  Session s("look_colour");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect w = s.reader.Window();
  const OptionBar bar(w);
  ClickAndSettle(s.reader, bar.button_x(), bar.text_color_y());
  const Popup pop(w, 404, 388);
  s.reader.KeepShot("text_colour_popup");
  // The text is grey (51, 51, 51): the picker still shows colours to pick, not a grey field.
  const Rect field{pop.X(22), pop.Y(54), 360, 200};
  const Shot opened = Desktop::Get().Capture(field);
  int coloured = 0;
  for (int y = field.y; y < field.bottom(); y += 4)
    for (int x = field.x; x < field.right(); x += 4) {
      const uint32_t p = opened.At(x, y);
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      coloured += std::max({red, green, blue}) - std::min({red, green, blue}) > 60 ? 1 : 0;
    }
  EXPECT_GT(coloured, 500) << "the picker opened grey";
  // A click in the field at a red hue, darker than the middle: the text turns red at once.
  ClickAndSettle(s.reader, pop.X(22 + 4), pop.Y(54 + 130));
  const Rect visible{PageLeft(w) + 20, pop.top + pop.height + 8, 200, w.bottom() - pop.top - pop.height - 16};
  EXPECT_GT(ReddishPixels(visible), 100) << "the text did not take the colour";
  // "确定" keeps it.
  ClickAndSettle(s.reader, pop.X(344), pop.Y(359));
  s.reader.KeepShot("text_colour_kept");
  const std::string kept = s.reader.IniValue("VIEW", "TEXTCLR");
  EXPECT_NE(kept, "255,51,51,51");
  int argb[4] = {0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(kept.c_str(), "%d,%d,%d,%d", &argb[0], &argb[1], &argb[2], &argb[3]), 4);
  EXPECT_GT(argb[1], argb[2] + 60);
  EXPECT_GT(argb[1], argb[3] + 60);
}

// Escape is "取消": the colour previewed on the page goes back and nothing is stored.
TEST(ReaderLookJourney, EscapeTakesBackTheTextColourPreviewed) {
  Session s("look_colour_escape");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect w = s.reader.Window();
  const OptionBar bar(w);
  const std::string stored = s.reader.IniValue("VIEW", "TEXTCLR");
  ClickAndSettle(s.reader, bar.button_x(), bar.text_color_y());
  const Popup pop(w, 404, 388);
  ClickAndSettle(s.reader, pop.X(22 + 4), pop.Y(54 + 130));
  const Rect visible{PageLeft(w) + 20, pop.top + pop.height + 8, 200, w.bottom() - pop.top - pop.height - 16};
  ASSERT_GT(ReddishPixels(visible), 100) << "the text did not take the colour";
  Desktop::Get().Key("Escape");
  s.reader.WaitStill();
  s.reader.KeepShot("text_colour_escaped");
  // The pop-up is gone (its palette no longer on the screen) and the whole page is in its old colour.
  EXPECT_EQ(ReddishPixels(Rect{pop.X(22), pop.Y(54), 360, 200}), 0) << "the pop-up stayed";
  EXPECT_EQ(ReddishPixels(visible), 0) << "the previewed colour stayed on the page";
  EXPECT_EQ(s.reader.IniValue("VIEW", "TEXTCLR"), stored);
}

// Pixels the shadow darkened (against the same page without it) further from any text than the
// shadow's reach: a shadow drawn in another font or cut square leaves them.
int ShadowStrays(const Shot& plain, const Shot& shaded, const Rect& area, int reach) {
  const int W = area.w, H = area.h;
  std::vector<uint8_t> near(static_cast<size_t>(W) * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t p = plain.At(area.x + x, area.y + y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 3 * 170) continue;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < W && yy < H) near[static_cast<size_t>(yy) * W + xx] = 1;
        }
    }
  int strays = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (near[static_cast<size_t>(y) * W + x]) continue;
      const uint32_t a = plain.At(area.x + x, area.y + y), b = shaded.At(area.x + x, area.y + y);
      const int before = ((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF);
      const int after = ((b >> 16) & 0xFF) + ((b >> 8) & 0xFF) + (b & 0xFF);
      strays += before - after > 3 * 40 ? 1 : 0;
    }
  return strays;
}

TEST(ReaderLookJourney, ShadowKeptFromItsPopupAtEveryZoom) {
  Session s("look_shadow");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect w = s.reader.Window();
  const OptionBar bar(w);
  const Rect lines = FirstLines(w);
  const Shot plain100 = Desktop::Get().Capture(lines);

  ClickAndSettle(s.reader, bar.button_x(), bar.text_shadow_y());
  const Popup pop(w, 404, 466);
  s.reader.KeepShot("shadow_popup");
  // "确定": the shadow stays on after the pop-up has gone, the box ticked, the setting stored.
  ClickAndSettle(s.reader, pop.X(344), pop.Y(437));
  ASSERT_TRUE(WaitIni(s.reader, "VIEW", "TEXTSHADOW", "1"));
  s.reader.KeepShot("shadow_kept");
  Shot shaded100;
  EXPECT_TRUE(Eventually([&] { return plain100.Diff(shaded100 = Desktop::Get().Capture(lines), lines, 30) > 2000; }))
      << "no shadow after 确定";
  Settle(s.reader);
  shaded100 = Desktop::Get().Capture(lines);
  EXPECT_LT(ShadowStrays(plain100, shaded100, lines, 7), 40);

  // At 150 % and 75 % the shadow hugs the text as at 100 %: compared with the same zoom without it
  // (the box switches it off and on).
  for (const auto& [row, zoom] : {std::pair<int, const char*>{4, "150"}, {1, "75"}}) {
    const Shot before = Desktop::Get().Capture(lines);
    ChooseComboRow(s.reader, bar.combo_x(), bar.zoom_y(), bar.combo_right(), row, false);
    ASSERT_TRUE(WaitIni(s.reader, "VIEW", "ZOOM", zoom));
    EXPECT_TRUE(Eventually([&] { return Desktop::Get().Capture(lines).Diff(before, lines, 30) > 1000; }));
    Settle(s.reader);
    const Shot shaded = Desktop::Get().Capture(lines);
    s.reader.KeepShot(std::string("shadow_zoom_") + zoom);
    ClickAndSettle(s.reader, bar.check_x(), bar.shadow_y());
    ASSERT_TRUE(WaitIni(s.reader, "VIEW", "TEXTSHADOW", "0"));
    Shot plain;
    EXPECT_TRUE(Eventually([&] { return (plain = Desktop::Get().Capture(lines)).Diff(shaded, lines, 30) > 1000; }))
        << "the shadow did not go at " << zoom << " %";
    Settle(s.reader);
    plain = Desktop::Get().Capture(lines);
    ClickAndSettle(s.reader, bar.check_x(), bar.shadow_y());
    ASSERT_TRUE(WaitIni(s.reader, "VIEW", "TEXTSHADOW", "1"));
    EXPECT_LT(ShadowStrays(plain, shaded, lines, 7), 40) << "dark blocks beside the text at " << zoom << " %";
  }
}

// The page's own left margin, beside the text (the narrowest margin the journeys set is about 30):
// only the background shows there.
Rect PageMargin(const Rect& w) { return {PageLeft(w) + 6, w.y + 130, 18, w.h - 150}; }
double MarginBrightness(Reader& r) {
  const Rect m = PageMargin(r.Window());
  return Desktop::Get().Capture(m).Brightness(m);
}

TEST(ReaderLookJourney, PageColourAndEveryBuiltInPicture) {
  Session s("look_pages");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  Rect w = s.reader.Window();
  for (int n = 1; n <= 6; ++n) {
    const OptionBar bar(w);
    const Popup pop(w, 560, 525);
    ASSERT_TRUE(OpenPageOptions(s.reader)) << "no page options for picture " << n;
    ClickAndSettle(s.reader, pop.X(63), pop.Y(57));    // "背景图片"
    ClickAndSettle(s.reader, pop.X(61), pop.Y(100));   // "内置图片"
    ClickAndSettle(s.reader, pop.X(52 + 72 * (n - 1)), pop.Y(173));
    s.reader.KeepShot("picture_" + std::to_string(n) + "_preview");
    const double want = PngBrightness(s.reader.install() / "pageres" / "page" / (std::to_string(n) + ".png"));
    ASSERT_GT(want, 0);
    // The preview already shows the picture beside the pop-up.
    double shown = -1;
    EXPECT_TRUE(Eventually([&] { return std::abs((shown = MarginBrightness(s.reader)) - want) <= 24; }))
        << "preview of picture " << n << ": brightness " << shown << " for " << want;
    EXPECT_TRUE(ApplyPageOptions(s.reader)) << "the page options stayed after 应用";
    ASSERT_TRUE(Desktop::WaitFor(
        [&] { return s.reader.IniValue("PAGE", "IMAGEPATH").find("pageres/page/" + std::to_string(n) + ".png") !=
                     std::string::npos; },
        4000));
    s.reader.KeepShot("picture_" + std::to_string(n));
    // The page shows the picture as a whole (its thumbnail's brightness), not black with a patch.
    double seen = -1;
    EXPECT_TRUE(Eventually([&] { return std::abs((seen = MarginBrightness(s.reader)) - want) <= 24; }))
        << "picture " << n << ": brightness " << seen << " for " << want;
    if (want > 128) {
      EXPECT_GT(seen, 128) << "picture " << n << " turned the page dark";
    }
  }
  // At the next start the last picture is there again.
  const double last = MarginBrightness(s.reader);
  ASSERT_TRUE(s.Start());
  s.reader.KeepShot("picture_after_restart");
  double again = -1;
  EXPECT_TRUE(Eventually([&] { return std::abs((again = MarginBrightness(s.reader)) - last) <= 12; }))
      << "brightness " << again << " after the restart, " << last << " before";

  // A page colour from the colour tab's palette.
  w = s.reader.Window();
  const OptionBar bar(w);
  const Popup pop(w, 560, 525);
  ASSERT_TRUE(OpenPageOptions(s.reader));
  ClickAndSettle(s.reader, pop.X(162), pop.Y(57));  // "背景颜色"
  s.reader.KeepShot("page_colour_popup");
  ClickAndSettle(s.reader, pop.X(16 + 220), pop.Y(131 + 40));
  EXPECT_TRUE(ApplyPageOptions(s.reader)) << "the page options stayed after 应用";
  ASSERT_TRUE(WaitIni(s.reader, "PAGE", "COLOR", "true"));
  s.reader.KeepShot("page_colour");
  int argb[4] = {0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(s.reader.IniValue("PAGE", "PAGECOLOR").c_str(), "%d,%d,%d,%d", &argb[0], &argb[1], &argb[2],
                        &argb[3]),
            4);
  const Rect margin = PageMargin(w);
  const uint32_t want = (uint32_t(argb[1]) << 16) | (uint32_t(argb[2]) << 8) | uint32_t(argb[3]);
  EXPECT_TRUE(Eventually([&] {
    return Desktop::Get().Capture(margin).Count(margin, want, 10) > margin.w * margin.h / 2;
  })) << "the page does not show its colour";
}

// The program unpacked into a folder named in GBK ("中文"), as Chinese archives keep names: the built-in
// picture chosen is shown, kept in the settings relative to the program, and shown again at the next start.
TEST(ReaderLookJourney, APictureBesideAProgramInAFolderNamedInGbkComesBack) {
  Session s("look_\xD6\xD0\xCE\xC4");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  const Rect w = s.reader.Window();
  const Popup pop(w, 560, 525);
  ASSERT_TRUE(OpenPageOptions(s.reader));
  ClickAndSettle(s.reader, pop.X(63), pop.Y(57));         // "背景图片"
  ClickAndSettle(s.reader, pop.X(61), pop.Y(100));        // "内置图片"
  ClickAndSettle(s.reader, pop.X(52 + 72 * 2), pop.Y(173));  // the third picture
  EXPECT_TRUE(ApplyPageOptions(s.reader)) << "the page options stayed after 应用";
  // Kept relative to the program's folder, whatever that folder's name.
  const std::string want_path = (s.reader.install() / "pageres" / "page" / "3.png").string();
  ASSERT_TRUE(Desktop::WaitFor([&] { return s.reader.IniValue("PAGE", "IMAGEPATH") == "pageres/page/3.png"; }, 4000))
      << "IMAGEPATH=" << s.reader.IniValue("PAGE", "IMAGEPATH");
  const double want = PngBrightness(want_path);
  ASSERT_GT(want, 0);
  double seen = -1;
  EXPECT_TRUE(Eventually([&] { return std::abs((seen = MarginBrightness(s.reader)) - want) <= 24; }))
      << "brightness " << seen << " for " << want;
  s.reader.KeepShot("gbk_folder_picture");

  ASSERT_TRUE(s.Start()) << s.reader.Output();
  double again = -1;
  EXPECT_TRUE(Eventually([&] { return std::abs((again = MarginBrightness(s.reader)) - want) <= 24; }))
      << "brightness " << again << " after the restart, " << want << " for the picture";
  s.reader.KeepShot("gbk_folder_picture_after_restart");
}

TEST(ReaderLookJourney, PagePreviewKeepsTheSavedMarginsAcrossARestart) {
  Session s("look_preview");
  s.reader.SetIni("PAGE", "L", "70");
  s.reader.SetIni("PAGE", "R", "70");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  // Below the pop-up the text shows where it begins on its page; beside it the page's margin.
  auto band_of = [](const Rect& w) {
    const Popup pop(w, 560, 525);
    return Rect{PageLeft(w) + 2, pop.top + pop.height + 6, 220, w.bottom() - pop.top - pop.height - 12};
  };
  auto beside_of = [](const Rect& w) { return PageMargin(w); };
  auto left_of_text = [&] {
    const Rect band = band_of(s.reader.Window());
    const int x = LeftmostInk(Desktop::Get().Capture(band), band);
    return x < 0 ? x : x - s.reader.Window().x;
  };
  auto beside_brightness = [&] {
    const Rect beside = beside_of(s.reader.Window());
    return Desktop::Get().Capture(beside).Brightness(beside);
  };
  const fs::path pictures = s.reader.install() / "pageres" / "page";
  const Rgb green = PngMeanColour(pictures / "2.png");
  ASSERT_GT(green.g, green.r + 5);
  Rect w = s.reader.Window();
  const int applied = left_of_text();
  ASSERT_GT(applied, 0);

  const OptionBar bar(w);
  const Popup pop(w, 560, 525);
  ASSERT_TRUE(OpenPageOptions(s.reader));
  s.reader.KeepShot("preview_colour_tab");
  // The colour in use: the colour tab, its sliders at the saved margins, so the preview keeps them.
  // (The page-option frame shows its preview pages from its first paint on.)
  EXPECT_TRUE(Eventually([&] { return left_of_text() == applied; })) << "the preview lost the margins";
  // The built-in pictures: the preview shows the one chosen, with the same margins.
  ClickAndSettle(s.reader, pop.X(63), pop.Y(57));
  ClickAndSettle(s.reader, pop.X(52 + 72 * 4), pop.Y(173));  // the dark one, easy to see
  s.reader.KeepShot("preview_picture_5");
  EXPECT_TRUE(Eventually([&] { return beside_brightness() < 90; })) << "the preview does not show the picture";
  // The green one, with the same margins; then narrower margins from the left slider (its track
  // runs from 76 to 376 for 0-100): about 30.
  ClickAndSettle(s.reader, pop.X(52 + 72 * 1), pop.Y(173));
  s.reader.KeepShot("preview_picture_2");
  EXPECT_TRUE(Eventually([&] { return SameColour(MeanColour(beside_of(s.reader.Window())), green, 14); }))
      << "the preview shows another picture";
  EXPECT_EQ(left_of_text(), applied);
  ClickAndSettle(s.reader, pop.X(76 + 3 * 30 - 1), pop.Y(278));
  int moved = applied;
  EXPECT_TRUE(Eventually([&] { return (moved = left_of_text()) < applied - 25; }))
      << "the preview does not follow the slider";
  EXPECT_TRUE(ApplyPageOptions(s.reader)) << "the page options stayed after 应用";
  ASSERT_TRUE(WaitIni(s.reader, "PAGE", "COLOR", "false"));
  EXPECT_NE(s.reader.IniValue("PAGE", "L"), "70");
  EXPECT_TRUE(Eventually([&] { return std::abs(left_of_text() - moved) <= 2; }));

  // Next start: the sliders show the margins kept and the picture in use is the one chosen, so the
  // preview keeps the page as it is.
  ASSERT_TRUE(s.Start());
  w = s.reader.Window();
  int after = -1;
  EXPECT_TRUE(Eventually([&] { return std::abs((after = left_of_text()) - moved) <= 2; }));
  ASSERT_TRUE(OpenPageOptions(s.reader));
  EXPECT_TRUE(Eventually([&] {
    return left_of_text() == after && SameColour(MeanColour(beside_of(s.reader.Window())), green, 14);
  })) << "the preview does not keep the page: the sliders or the picture are not the ones saved";
  s.reader.KeepShot("preview_after_restart");
}

TEST(ReaderLookJourney, HorizontalDragComesBackWithThePageColour) {
  Session s("look_hdrag");
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  ASSERT_EQ(s.reader.IniValue("PAGE", "COLOR"), "true");  // the shipped default
  const OptionBar bar(s.reader.Window());
  const Rect box{bar.check_x() - 8, bar.hdrag_y() - 8, 16, 16};
  const Shot unticked = Desktop::Get().Capture(box);
  ClickAndSettle(s.reader, bar.check_x(), bar.hdrag_y());
  ASSERT_TRUE(WaitIni(s.reader, "VIEW", "HDRAG", "1"));
  const Shot ticked = Desktop::Get().Capture(box);
  ASSERT_GT(unticked.Diff(ticked, box), 10);
  ASSERT_TRUE(s.Start());
  s.reader.KeepShot("hdrag_after_restart");
  const OptionBar again(s.reader.Window());
  const Rect box2{again.check_x() - 8, again.hdrag_y() - 8, 16, 16};
  Shot now = Desktop::Get().Capture(box2);
  now.x0 = box.x;  // the same box, compared pixel for pixel
  now.y0 = box.y;
  EXPECT_LT(ticked.Diff(now, box), 4) << "the box is not ticked again";
}

// A book of chapters in the given line ends.
std::string ChapterBook(const std::string& end) {
  std::string text;
  for (int c = 1; c <= 12; ++c) {
    text += "第" + std::to_string(c) + "章 山水" + end;
    for (int k = 0; k < 20; ++k) text += "山高水长，云淡风轻，行人过桥看花。" + end;
    text += end;
  }
  return text;
}

TEST(ReaderLookJourney, ABookWithLineFeedsAloneHasItsChapters) {
  Session s("look_lf");
  const fs::path crlf = s.reader.WriteBook("chapters_crlf.txt", ChapterBook("\r\n"));
  const fs::path lf = s.reader.WriteBook("chapters_lf.txt", ChapterBook("\n"));
  // The chapter list of a book, as the window shows it.
  auto chapters_of = [&](const fs::path& book) {
    EXPECT_TRUE(s.reader.Start(book.string()));
    Settle(s.reader);
    const Rect list = ChapterList(s.reader.Window());
    Shot shot = Desktop::Get().Capture(list);
    shot.x0 -= list.x;  // relative to the list, so two runs compare wherever the window stood
    shot.y0 -= list.y;
    return shot;
  };
  const Shot with_crlf = chapters_of(crlf);
  const Rect list{0, 0, ChapterList(s.reader.Window()).w, ChapterList(s.reader.Window()).h};
  ASSERT_GT(with_crlf.Ink(list, with_crlf.Dominant(list)), 800) << "no chapters for the book with CR LF";
  const Shot with_lf = chapters_of(lf);
  s.reader.KeepShot("chapters_lf");
  EXPECT_GT(with_lf.Ink(list, with_lf.Dominant(list)), 800) << "no chapters for the book with line feeds";
  // Row for row the chapters of the same book with CR LF.
  EXPECT_LT(with_crlf.Diff(with_lf, list), 30) << "the chapters differ from the same book with CR LF";
  if (!s.reader.shots().empty()) {
    with_crlf.SavePng(s.reader.shots() / "chapter_list_crlf.png");
    with_lf.SavePng(s.reader.shots() / "chapter_list_lf.png");
  }
}

}  // namespace
}  // namespace journey
