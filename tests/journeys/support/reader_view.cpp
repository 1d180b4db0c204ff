#include "journeys/support/reader_view.h"

#include <algorithm>
#include <functional>

namespace journey {

namespace {

// Heights and widths from the package's layout (ReaderViewer.xml).
constexpr int kSystemBar = 35;      // "SystemBar"
constexpr int kToolBar = 40;        // "MainToolBar"
constexpr int kTitleBar = 36;       // "TitleFuncBar"
constexpr int kFindBar = 36;        // "FindTextBar"
constexpr uint32_t kFindBarColour = 0xFFFCEB;
constexpr int kChapterPanel = 180;  // "BookMark"
constexpr int kOptionBar = 180;     // "ReaderOptionBar"
constexpr int kFoldTab = 22;        // "PageShowHideTab"
constexpr int kScrollBar = 13;      // the reading view's bars
// With a book shown the first cut line is hidden: the tool bar follows the system bar directly.
constexpr int kReadingTop = kSystemBar + kToolBar + 1 + kTitleBar + 1;

}  // namespace

bool MessageBoxShown(const Reader& reader, Desktop::Window* out) {
  for (const auto& w : reader.OtherWindows())
    if (w.viewable && w.title == "提示" && w.client.w >= 300) {
      if (out) *out = w;
      return true;
    }
  return false;
}

bool FileDialogShown(Desktop::Window* out) {
  for (const auto& w : Desktop::Get().ManagedWindows())
    if (w.viewable && w.title == "打开文件") {
      if (out) *out = w;
      return true;
    }
  return false;
}

std::string CountingBook(int pages) {
  std::string book;
  for (int p = 1; p <= pages; ++p) {
    for (int line = 1; line <= 35; ++line) {
      if (line == 1)
        book += "第" + std::to_string(p) + "章 山中第" + std::to_string(p) + "页";
      else if (line <= p)
        book += "　　云起时看月色入户，山高水长，第" + std::to_string(p) + "页第" + std::to_string(line) + "行。";
      // Every line ends, the empty ones too: a page is exactly 35 lines.
      if (!(p == pages && line == 35)) book += "\r\n";
    }
  }
  return book;
}

std::string NumberedBook(int pages) {
  std::string book;
  for (int p = 1; p <= pages; ++p) {
    const int first = p / 10 + 1, second = p % 10 + 1;  // rows of the two runs
    for (int line = 1; line <= 35; ++line) {
      const std::string at = "第" + std::to_string(p) + "页第" + std::to_string(line) + "行。";
      if (line == 1)
        book += "第" + std::to_string(p) + "章 山中第" + std::to_string(p) + "页";
      else if (line <= first || (line > first + 1 && line <= first + 1 + second))
        book += "　　云起时看月色入户，山高水长，" + at;
      if (!(p == pages && line == 35)) book += "\r\n";
    }
  }
  return book;
}

Rect ReaderView::View(bool find_bar) const {
  const Rect w = Window();
  const int top = kReadingTop + (find_bar ? kFindBar : 0);
  const int right = w.w - kOptionBar - kFoldTab - kScrollBar;
  return {w.x + kChapterPanel + 1, w.y + top, right - kChapterPanel - 1, w.h - top - kScrollBar - 1};
}

Point ReaderView::OpenBookButton() const {
  // Start page: the centre column (560 wide) below its title, notice and gap.
  const Rect w = Window();
  return {w.x + (w.w - 560) / 2 + 70, w.y + kSystemBar + 1 + kToolBar + 1 + 40 + 44 + 30 + 16 + 18};
}

Point ReaderView::RecentBook(int index) const {
  // Below the open button: the error line (36), the list's head (34) and its line (1); rows of 52
  // whose name (24 high) stands 5 below the row's top, at the row's left.
  const Rect w = Window();
  const int list_top = w.y + kSystemBar + 1 + kToolBar + 1 + 40 + 44 + 30 + 16 + 40 + 36 + 34 + 1;
  return {w.x + (w.w - 560) / 2 + 24, list_top + 52 * index + 5 + 12};
}

Point ReaderView::MainOpenButton() const {
  const Rect w = Window();
  return {w.x + 10 + 42, w.y + kSystemBar + kToolBar / 2};
}

Point ReaderView::ViewMenuButton() const {
  const Rect w = Window();
  return {w.x + 10 + 84 + 10 + 32, w.y + kSystemBar + kToolBar / 2};
}

// The title bar's buttons stand at its right end: back 32, forward 32, page number 90, find 50,
// drag 50, select 50, the side-bar box 90 and 8 pixels of margin.
static Point TitleBarButton(const Rect& w, int from_right) {
  return {w.x + w.w - from_right, w.y + kSystemBar + kToolBar + 1 + kTitleBar / 2};
}

Point ReaderView::BackButton() const { return TitleBarButton(Window(), 8 + 90 + 150 + 90 + 32 + 16); }
Point ReaderView::ForwardButton() const { return TitleBarButton(Window(), 8 + 90 + 150 + 90 + 16); }
Point ReaderView::PageNumberButton() const { return TitleBarButton(Window(), 8 + 90 + 150 + 45); }
Point ReaderView::FindButton() const { return TitleBarButton(Window(), 8 + 90 + 100 + 25); }
Point ReaderView::DragButton() const { return TitleBarButton(Window(), 8 + 90 + 50 + 25); }
Point ReaderView::SelectButton() const { return TitleBarButton(Window(), 8 + 90 + 25); }

Point ReaderView::CloseBox() const {
  const Rect w = Window();
  return {w.x + w.w - 22, w.y + kSystemBar / 2};
}

Point ReaderView::ChapterRow(int index) const {
  const Rect w = Window();
  return {w.x + 80, w.y + kReadingTop + 34 + 30 * index + 15};
}

// The find bar stands over the reading view: its box 10 pixels in (220 wide), "上一个" and "下一个"
// (60 each) after it, and its "×" (36) at its right end.
Point ReaderView::FindEdit() const {
  const Rect w = Window();
  return {w.x + kChapterPanel + 1 + 10 + 110, w.y + kReadingTop + kFindBar / 2};
}

Point ReaderView::FindNextButton() const {
  const Rect w = Window();
  return {w.x + kChapterPanel + 1 + 10 + 220 + 60 + 30, w.y + kReadingTop + kFindBar / 2};
}

Point ReaderView::FindPreviousButton() const {
  const Rect w = Window();
  return {w.x + kChapterPanel + 1 + 10 + 220 + 30, w.y + kReadingTop + kFindBar / 2};
}

Rect ReaderView::FindEditBox() const {
  const Rect w = Window();
  return {w.x + kChapterPanel + 1 + 10, w.y + kReadingTop + 5, 220, 26};
}

Rect ReaderView::NotFoundLabel() const {
  const Rect w = Window();
  return {w.x + kChapterPanel + 1 + 10 + 200 + 2 * 56, w.y + kReadingTop, 160, kFindBar};
}

Point ReaderView::FindBarClose() const {
  const Rect w = Window();
  return {w.x + w.w - kOptionBar - kFoldTab - 18, w.y + kReadingTop + kFindBar / 2};
}

Point ReaderView::HorizontalDragBox() const {
  // The option bar's rows: title 34, three labelled boxes (22 + 26 each), a gap of 10, then the
  // check boxes of 26: bold, underline, pictures, page view, shadow, horizontal drag.
  const Rect w = Window();
  return {w.x + w.w - kOptionBar + 20, w.y + kReadingTop + 34 + 3 * (22 + 26) + 10 + 5 * 26 + 13};
}

Point ReaderView::ZoomBox() const {
  // The option bar's boxes (25 high) for the face, the size and the zoom, the third 273 down.
  const Rect w = Window();
  return {w.x + w.w - kOptionBar + 80, w.y + 273};
}

Point ReaderView::PictureButton() const {
  // Below the check boxes and a gap of 10: four option buttons (28 high, 6 apart), then this one.
  const Rect w = Window();
  return {w.x + w.w - kOptionBar + 84, w.y + kReadingTop + 34 + 3 * (22 + 26) + 10 + 6 * 26 + 10 + 4 * (28 + 6) + 14};
}

Point ReaderView::BoxListRow(const Point& box, int index) {
  // Rows 20 high from just under the box.
  return {box.x - 20, box.y + 27 + 20 * index};
}

Rect ReaderView::HorizontalBar() const {
  const Rect v = View();
  return {v.x, v.bottom() + 1, v.w, kScrollBar};
}

std::vector<Band> ReaderView::Bands(bool find_bar) const {
  const Rect v = View(find_bar);
  // The text column of the page: from its left margin on, as wide as a short line.
  const Rect column{v.x + 30, v.y, std::min(520, v.w - 30), v.h};
  const Shot s = Desktop::Get().Capture(column);
  const uint32_t paper = s.Dominant(column);
  std::vector<Band> bands;
  bool in = false;
  for (int y = column.y; y < column.bottom(); ++y) {
    const bool ink = s.Ink({column.x, y, column.w, 1}, paper) > 2;
    if (ink && !in) bands.push_back({y, y + 1});
    if (ink) bands.back().bottom = y + 1;
    in = ink;
  }
  // A band that is too thin to be text (a cut-off glyph tip, a page edge) does not count.
  bands.erase(std::remove_if(bands.begin(), bands.end(), [](const Band& b) { return b.bottom - b.top < 6; }),
              bands.end());
  return bands;
}

int ReaderView::LeadingRows(bool find_bar) const {
  const std::vector<Band> bands = Bands(find_bar);
  if (bands.empty()) return 0;
  int rows = 1;
  const int height = bands[0].bottom - bands[0].top;
  for (size_t i = 1; i < bands.size(); ++i) {
    // Rows of one run follow at the line pitch; a blank line leaves a gap of a row's height.
    if (bands[i].top - bands[i - 1].bottom > std::max(12, height * 2 / 3)) break;
    ++rows;
  }
  return rows;
}

namespace {

// The bands in runs of rows: a blank line (a gap of a row's height) ends a run.
std::vector<std::vector<Band>> RowRuns(const std::vector<Band>& bands) {
  std::vector<std::vector<Band>> runs;
  for (size_t i = 0; i < bands.size(); ++i) {
    const int height = bands[i].bottom - bands[i].top;
    if (i == 0 || bands[i].top - bands[i - 1].bottom > std::max(12, height * 2 / 3)) runs.emplace_back();
    runs.back().push_back(bands[i]);
  }
  return runs;
}

}  // namespace

int ReaderView::NumberedPage(bool find_bar) const {
  const Rect view = View(find_bar);
  const std::vector<std::vector<Band>> runs = RowRuns(Bands(find_bar));
  // The first run starts with the page's first row, not one cut by the view's top; the second is
  // whole only when something follows it, or the view goes on a row beyond it.
  if (runs.size() < 2 || runs[0].front().top <= view.y + 1) return -1;
  const Band& last = runs[1].back();
  if (runs.size() == 2 && view.bottom() - last.bottom < 2 * (last.bottom - last.top)) return -1;
  if (runs[1].size() > 10) return -1;
  return static_cast<int>(runs[0].size() - 1) * 10 + static_cast<int>(runs[1].size() - 1);
}

namespace {

// Waits until `look` answers `want` three looks in a row (the view has stopped moving).
bool WaitForSteady(const std::function<int()>& look, int want, int timeout_ms) {
  int seen = 0;
  return Desktop::WaitFor(
      [&] {
        if (look() != want) {
          seen = 0;
          return false;
        }
        return ++seen >= 3;
      },
      timeout_ms, 100);
}

}  // namespace

bool ReaderView::WaitForNumberedPage(int page, int timeout_ms, bool find_bar) const {
  return WaitForSteady([&] { return NumberedPage(find_bar); }, page, timeout_ms);
}

int ReaderView::FirstRowTop(bool find_bar) const {
  const std::vector<Band> bands = Bands(find_bar);
  return bands.empty() ? -1 : bands[0].top;
}

namespace {

// The first screen column with ink in the view's first row of text, walking from its left edge or
// from its right; -1 when there is no row or no ink.
int FirstInkColumn(const ReaderView& view, bool from_left) {
  const std::vector<Band> bands = view.Bands();
  if (bands.empty()) return -1;
  const Rect v = view.View();
  const Rect row{v.x, bands[0].top, v.w, bands[0].bottom - bands[0].top};
  const Shot s = Desktop::Get().Capture(row);
  const uint32_t paper = s.Dominant(row);
  for (int i = 0; i < row.w; ++i) {
    const int x = from_left ? row.x + i : row.right() - 1 - i;
    if (s.Ink({x, row.y, 1, row.h}, paper) > 0) return x;
  }
  return -1;
}

}  // namespace

int ReaderView::FirstRowLeft() const { return FirstInkColumn(*this, true); }

int ReaderView::FirstRowRight() const { return FirstInkColumn(*this, false); }

bool ReaderView::WaitForRows(int rows, int timeout_ms, bool find_bar) const {
  return WaitForSteady([&] { return LeadingRows(find_bar); }, rows, timeout_ms);
}

Rect ReaderView::Window() const {
  if (!window_) return reader_.Window();
  for (const auto& w : Desktop::Get().ManagedWindows())
    if (w.id == window_) return w.client;
  return {};
}

bool ReaderView::BookOpen() const {
  const Rect w = Window();
  const Rect strip{w.x + 150, w.y, 300, kSystemBar - 1};
  const Shot s = Desktop::Get().Capture(strip);
  return s.Ink(strip, s.Dominant(strip)) > 40;
}

bool ReaderView::WaitForText(int timeout_ms) const {
  if (!Desktop::WaitFor([&] { return BookOpen() && !Bands().empty(); }, timeout_ms, 100)) return false;
  if (!window_) reader_.WaitForPlacementAfterOpen();
  return true;
}

bool ReaderView::FindBarOpen() const {
  // The strip left of the find box has the bar's own colour only while the bar is shown.
  const Rect w = Window();
  const Rect lead{w.x + kChapterPanel + 1, w.y + kReadingTop + 2, 8, kFindBar - 4};
  return Desktop::Get().Capture(lead).Count(lead, kFindBarColour, 3) > lead.w * lead.h * 3 / 4;
}

Point ReaderView::AccentIn(const Rect& area, uint32_t color, int tolerance) {
  const Shot s = Desktop::Get().Capture(area);
  long sx = 0, sy = 0, n = 0;
  for (int y = area.y; y < area.bottom(); ++y)
    for (int x = area.x; x < area.right(); ++x) {
      const uint32_t p = s.At(x, y);
      bool near = true;
      for (int k = 0; k < 24; k += 8)
        near = near && std::abs(static_cast<int>((p >> k) & 0xFF) - static_cast<int>((color >> k) & 0xFF)) <= tolerance;
      if (near) sx += x, sy += y, ++n;
    }
  if (n < 20) return {-1, -1};
  return {static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

}  // namespace journey
