// The bookmark panel's rows in the real reader window (the shipped package, headless SDL, the pinned
// font): a bookmark's name and its page number side by side, never over each other; a name that fits
// whole, a longer one cut with "…" before the number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/controls/zu_label.h"
#include "gui/core/widget_painter.h"
#include "support/reader_window_fixture.h"

using namespace factory_test;

namespace {

void Walk(ZuWidget* w, const std::function<void(ZuWidget*)>& f) {
  if (!w) return;
  f(w);
  for (ZuWidget* c : w->children) Walk(c, f);
}

using BookmarkRows = RealReaderWindowTest;

// Where a colour's ink lies across a band of the window: the first and last column holding a pixel
// that `is_ink` takes, or {-1, -1}.
std::pair<int, int> InkColumns(const std::vector<uint32_t>& px, int width, const ZuRect& band,
                               const std::function<bool(int r, int g, int b)>& is_ink) {
  std::pair<int, int> cols{-1, -1};
  // Only rows the picture has: a band below a window drawn smaller than its layout holds no ink.
  const int height = width > 0 ? static_cast<int>(px.size() / static_cast<size_t>(width)) : 0;
  for (int y = std::max(0, band.top); y < std::min(height, band.bottom); ++y)
    for (int x = std::max(0, band.left); x < std::min(width, band.right); ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      if (!is_ink(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)))
        continue;
      if (cols.first < 0 || x < cols.first) cols.first = x;
      cols.second = std::max(cols.second, x);
    }
  return cols;
}

TEST_F(BookmarkRows, NameAndPageNeverOverlapAndANameThatFitsStandsWhole) {
  ZuGuiArgs tab;
  tab.SetChildString("Value", "2");  // the reading page, with the panel
  ZuWidget* work = root_->FindElement(u"WorkTab");
  ASSERT_NE(work, nullptr);
  work->ExecCommand(u"Set", &tab);
  struct Row {
    std::u16string name;
    std::string page;
    bool whole;  // the name fits beside its number
  };
  const Row rows[] = {
      {u"busy mark", "93", true},
      {u"mark1 重要", "5", true},
      {u"书签", "12345", true},
      {u"a bookmark name far too long for the panel", "12345", false},
      {u"重要的地方重要的地方重要的地方", "7", false},
  };
  ZuGuiArgs marks;
  int id = 1;
  for (const Row& r : rows) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("id", std::to_string(id++));
    item->SetChildWString("name", r.name);
    item->SetChildString("page", r.page);
    item->SetChildString("line", "1");
    marks.AddItem(item);
  }
  reader_.Exec(u"contentView", u"ListBookMark", u"AddItem", &marks);
  Settle();

  ZuWidget* list = root_->FindElement(u"ListBookMark");
  ASSERT_NE(list, nullptr);
  std::vector<ZuLableWidget*> names, pages;
  Walk(list, [&](ZuWidget* w) {
    if (w->element_id == u"BookMarkName") names.push_back(dynamic_cast<ZuLableWidget*>(w));
    if (w->element_id == u"BookMarkPage") pages.push_back(dynamic_cast<ZuLableWidget*>(w));
  });
  ASSERT_EQ(names.size(), std::size(rows));
  ASSERT_EQ(pages.size(), std::size(rows));
  // The name in red and the number in blue (colour words hold red in their low byte), to tell
  // their ink apart where they might meet.
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(names[i] && pages[i]);
    names[i]->SetTextColor(0xFF0000FFu);
    pages[i]->SetTextColor(0xFFFF0000u);
  }
  Settle(100);
  int width = 0, height = 0;
  const std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd_, &width, &height);
  ASSERT_FALSE(px.empty());
  const char* folder = std::getenv("VELM_ROWS_PNG");
  if (folder && *folder) velm::testing::SavePng(hwnd_, std::string(folder) + "/bookmark-rows.png");

  auto red = [](int r, int g, int b) { return r - std::max(g, b) > 60; };
  auto blue = [](int r, int g, int b) { return b - std::max(r, g) > 60; };
  const ZuRect panel = list->GetFrameRect();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(WideToNarrow(r.name, 0) + " / " + r.page);
    EXPECT_EQ(names[i]->GetText(), r.name);
    EXPECT_EQ(pages[i]->GetText(), NarrowToWide(r.page, 0));
    // The text layout: the name's text rectangle (its bounds moved and widened by its text
    // padding) ends before the number's.
    const ZuRect nb = names[i]->GetFrameRect(), pb = pages[i]->GetFrameRect();
    const ZuRect& tp = names[i]->text_padding;
    EXPECT_LE(nb.left + tp.left + nb.Width() + tp.Width(), pb.left);
    WidgetPainter painter(names[i]);
    int name_w = 0, page_w = 0;
    painter.MeasureTextWidth(r.name, &name_w, u"", names[i]->font_size(), false);
    painter.MeasureTextWidth(NarrowToWide(r.page, 0), &page_w, u"", pages[i]->font_size(), false);
    if (r.whole) {
      EXPECT_GE(nb.Width() + tp.Width(), name_w);
    }
    EXPECT_GE(pb.Width(), page_w);

    // The pixels: the row's band across the panel.
    const ZuRect band(panel.left, nb.top, panel.right, nb.bottom);
    const auto name_ink = InkColumns(px, width, band, red);
    const auto page_ink = InkColumns(px, width, band, blue);
    ASSERT_GE(name_ink.first, 0);
    ASSERT_GE(page_ink.first, 0);
    EXPECT_LT(name_ink.second + 2, page_ink.first) << "the name runs into its page number";
    EXPECT_LE(page_ink.second, panel.right - 68 - 13) << "the number reaches into the buttons' room";
    const int name_ink_w = name_ink.second - name_ink.first + 1;
    if (r.whole) {
      EXPECT_GE(name_ink_w, name_w - 4) << "a name that fits is cut";
    } else {
      // Cut short of the number, with the room before it used.
      EXPECT_LT(name_ink_w, name_w - 20);
      EXPECT_GE(name_ink.second, page_ink.first - 20);
    }
  }
}

}  // namespace
