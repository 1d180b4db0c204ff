// List rows in a row area on a real (headless) window: the plain row's hover fill, the template row's
// data texts, events, clicks with and without header columns, inner buttons and the hover child; the
// font and world rows' faces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/draw/zu_style_sheet.h"
#include "gui/lists/zu_list_font_world_items.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_scroll_area_items.h"
#include "gui/support/widget_test_host.h"
#include "lists_fixture.h"
#include "test_support/test_clock.h"
#include "test_support/window_test_support.h"

namespace {

using namespace lists_test;

// Row and style colours are written 0xAABBGGRR while PixelAt gives 0xRRGGBB, so 0xFE5DB01B (blue
// 5D, green B0, red 1B) reads back as 0x1BB05D.
constexpr uint32_t kHoverRgb = 0x1BB05D;  // the plain row's hover fill 0xFE5DB01B as the window shows it

// Colours within a step or two per channel (an alpha of 0xFE lets a trace of the white through).
bool Near(uint32_t a, uint32_t b) {
  // Shifts of 0, 8 and 16 visit the three colour channels; the top byte is not compared. A
  // difference of 3 still passes: 0x1B is near 0x1E but not near 0x1F.
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 3 || d < -3) return false;
  }
  return true;
}

class RowAreaTest : public ::testing::Test {
 protected:
  // The white background makes an unpainted pixel read as 0xFFFFFF. Rows are 20 px high from y =
  // 0, so y = 10 is in row 1, y = 30 in row 2 and y = 50 in row 3, unless a test changes the row
  // height or the area's place.
  RowAreaTest() : host_(260, 260) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    area_ = new ZuVerticalScrollArea(&host_, ZuRect(), 20, false);
    area_->SetPos(ZuRect().SetXYWH(0, 0, 200, 200));
  }
  BaseListItem* AddPlainRow() {
    auto* row = new BaseListItem(nullptr, nullptr, nullptr, u"");
    area_->AddItem(row);
    return row;
  }
  // The data goes in before the row joins the area, so the row is complete when the area first
  // sees it.
  ZuListItemBase* AddTemplateRow(std::initializer_list<std::pair<const char*, const char*>> data = {}) {
    auto* row = new ZuListItemBase(nullptr, nullptr);
    for (const auto& [k, v] : data) row->GetGuiArgs()->SetChildString(k, v);
    area_->AddItem(row);
    return row;
  }
  // Pumps the loop so that the mouse move is handled, then repaints, because PixelAt would
  // otherwise show the picture from before the move.
  void Hover(int x, int y) {
    velm::testing::MouseMove(host_.window(), x, y);
    velm::testing::PumpUntilIdle();
    host_.RepaintAll();
  }

  // Members are destroyed in reverse order, so the host goes before the loop and the loop before
  // the clock.
  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuVerticalScrollArea* area_;
};

TEST_F(RowAreaTest, PlainHoverFillLeavesRoomForTheBarFromSevenRows) {
  struct Case {
    int rows;
    bool filled_at_195;
  };
  // Six rows take 120 px and seven take 140, both less than the area's 200. The narrower fill
  // therefore depends on the number of rows, not on whether they overflow.
  for (const Case& c : {Case{6, true}, Case{7, false}}) {
    area_->RemoveAllItems();
    for (int i = 0; i < c.rows; ++i) AddPlainRow();
    host_.RepaintAll();
    Hover(50, 10);
    ASSERT_TRUE(area_->IsHoverItem(area_->GetRow(1))) << c.rows;
    // The row is the area's width plus 10; with many rows the fill is 18 px narrower than the row.
    EXPECT_TRUE(Near(host_.PixelAt(185, 15), kHoverRgb)) << c.rows;
    // The row is 210 px wide. With seven rows the fill is 192 px wide and ends before x = 195,
    // while x = 185 lies inside it in both cases.
    EXPECT_EQ(Near(host_.PixelAt(195, 15), kHoverRgb), c.filled_at_195) << c.rows;
    EXPECT_EQ(host_.PixelAt(50, 30), 0xFFFFFFu) << "row 2 is not hovered";
    // This point is outside the 200 by 200 area, so the hover of one case does not carry over into
    // the next.
    Hover(250, 250);
  }
  // With VELM_SAVE_PNG set to a directory, the last picture is saved there for viewing; no check
  // depends on it.
  if (const char* dir = std::getenv("VELM_SAVE_PNG")) host_.SavePng(std::string(dir) + "/plain_rows.png");
}

// Counts how often a row asks for the size and answers with a fixed 12, so a test can tell whether
// the source was used at all.
class FontSizeSpy : public FontSizeUniqueController {
 public:
  int GetFontSize() override {
    ++asked;
    return 12;
  }
  int asked = 0;
};

TEST_F(RowAreaTest, OnlyStyledRowsAskTheFontSizeSource) {
  FontSizeSpy spy;
  StyleStateSet style;
  auto* plain = new BaseListItem(nullptr, nullptr, &spy, u"plain");
  area_->AddItem(plain);
  host_.RepaintAll();
  EXPECT_EQ(spy.asked, 0);
  // The same row is painted again and the class style is the one thing that changed, so the
  // requests counted below come from having a style.
  plain->SetClassStyle(&style);
  host_.RepaintAll();
  EXPECT_GT(spy.asked, 0);
}

TEST(ListItemBaseTest, CopyAndFormattedTexts) {
  ZuListItemBase row(nullptr, nullptr);
  // "b" is set before "a", yet both texts below start with the value of "a": the data is walked in
  // key order, not in the order of insertion.
  row.GetGuiArgs()->SetChildString("b", "2");
  row.GetGuiArgs()->SetChildString("a", "1");
  EXPECT_EQ(row.GetCopyText(), u"1 2 ");
  EXPECT_EQ(row.GetFormattedText(), u"[a] : \r\n1\r\n[b] : \r\n2\r\n");
  ZuGuiArgs copy;
  row.CopyDataTo(&copy);
  EXPECT_EQ(copy.GetChildString("a"), "1");
  EXPECT_EQ(copy.GetChildWString("b"), u"");  // the row's own wide values travel as they are
}

TEST(ListItemBaseTest, AttributesKeepTheirFieldsOnUnknownValues) {
  ZuListItemBase row(nullptr, nullptr);
  EXPECT_EQ(row.GetItemType(), ZuListItemBase::kSubItem);
  row.SetAttribute("type", "normal");
  EXPECT_EQ(row.GetItemType(), ZuListItemBase::kNormal);
  row.SetAttribute("type", "weird");
  EXPECT_EQ(row.GetItemType(), ZuListItemBase::kNormal);
  row.SetAttribute("dash_cut_line", "true");
  // Values are compared with their case, so "TRUE" is an unknown word here and leaves the flag as
  // the line before set it.
  row.SetAttribute("dash_cut_line", "TRUE");
  EXPECT_TRUE(row.IsDashCutLine());
  row.SetAttribute("cut_line_color", "255,1,2,3");
  EXPECT_TRUE(row.HasCutLine());
  // The attribute lists alpha, red, green, blue, and the number is packed 0xAABBGGRR. So 255,1,2,3
  // becomes FF 03 02 01.
  EXPECT_EQ(row.GetCutLineColor(), 0xFF030201u);
  row.SetAttribute("hover_height", "44");
  EXPECT_TRUE(row.HasHoverHeight());
  EXPECT_EQ(row.GetHoverHeight(), 44);
}

TEST(ListItemBaseTest, InnerEventsCarryTheDataAndWriteBackASucceededValue) {
  ZuListItemBase row(nullptr, nullptr);
  RecorderHandle rec;
  rec.BindTo(&row);
  {
    // A row without data raises events that hold only the event name.
    ZuGuiArgs bag;
    row.OnSelectChanged();
    ASSERT_NE(rec->Last(), nullptr);
    EXPECT_EQ(rec->Last()->GetChildren().size(), 1u);
    EXPECT_EQ(rec->Last()->GetChildString("EventName"), "ListViewSelectChanged");
  }
  row.GetGuiArgs()->SetChildString("name", "old");
  struct Case {
    const char* succeed;
    const char* source;
    const char* expected;
  };
  // A value is written back when "succeed" is "true" and "data_source" names a key that the row
  // already has. The case that does change the data comes last, so the three before it still find
  // "old".
  for (const Case& c : {Case{"false", "name", "old"}, Case{"true", "", "old"}, Case{"true", "missing", "old"},
                        Case{"true", "name", "new"}}) {
    ZuGuiArgs bag;
    bag.SetChildString("EventName", "EditChanged");
    bag.SetChildString("succeed", c.succeed);
    bag.SetChildString("data_source", c.source);
    bag.SetChildString("value", "new");
    row.FireEvent(&row, &bag);
    // The row's data is put into the event before the write-back, so even in the last case the
    // recorder sees "old" while the row already holds "new".
    EXPECT_EQ(rec->Last()->GetChildString("name"), "old") << "the event carries the data as it was";
    EXPECT_EQ(row.GetGuiArg("name"), c.expected) << c.succeed << " " << c.source;
  }
  // A write-back to an unknown key must not create that key in the row's data.
  EXPECT_FALSE(row.GetGuiArgs()->FindChild("missing"));
}

TEST_F(RowAreaTest, DoubleClickRaisesDoubleClickedThenSelectChanged) {
  ZuListItemBase* row = AddTemplateRow({{"id", "7"}});
  AddTemplateRow();
  host_.RepaintAll();
  RecorderHandle rec;
  rec.BindTo(row);
  // The message goes straight to the area, not through the host window as Click does. The order of
  // the two names below is part of the check.
  Send(area_, WM_LBUTTONDBLCLK, 40, 10);
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"ListViewItemDoubleClicked", "ListViewSelectChanged"}));
  EXPECT_EQ(rec->Find("ListViewItemDoubleClicked")->GetChildString("id"), "7");
  EXPECT_EQ(area_->GetSelectedItem(), row);
}

TEST_F(RowAreaTest, ClickingTheSelectedRowActivatesItOnlyWithoutHeader) {
  ZuListItemBase* row = AddTemplateRow();
  AddTemplateRow();
  host_.RepaintAll();
  RecorderHandle rec;
  rec.BindTo(row);
  velm::testing::Click(host_.window(), 40, 10);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"ListViewSelectChanged"}));
  // The same click as before, but the row is now selected, so it raises the activation instead of
  // another selection change.
  velm::testing::Click(host_.window(), 40, 10);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(rec->Count("ListViewSelectActive"), 1);

  // With header columns of 60 and 40 px the hit area ends at 100: a click there raises nothing, a
  // click right of it deselects the row.
  FakeColumns columns;
  columns.widths = {60, 40};
  area_->SetItemController(&columns);
  rec->Clear();
  Send(area_, WM_LBUTTONDOWN, 40, 10);
  EXPECT_TRUE(rec->Names().empty());
  EXPECT_EQ(area_->GetSelectedItem(), row);
  // x = 150 is right of the 60 + 40 = 100 px of columns but still inside the row, so it is the
  // column widths that make this click miss.
  Send(area_, WM_LBUTTONDOWN, 150, 10);
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
  // columns is a local and is gone before the fixture's area is, so the area has to let go of it
  // here.
  area_->SetItemController(nullptr);
}

TEST_F(RowAreaTest, AButtonInARowKeepsTheSelectionWhenSubWidgetsDoNotSelect) {
  ZuListItemBase* first = AddTemplateRow();
  // The button is a child of the first row. The click at y = 10 lands on it, whereas y = 30 hits
  // the second row, which has no button.
  new FakeButton(first);
  ZuListItemBase* second = AddTemplateRow();
  host_.RepaintAll();
  area_->SetSubWidgetNotSel(true);
  Send(area_, WM_LBUTTONDOWN, 40, 30);
  ASSERT_EQ(area_->GetSelectedItem(), second);
  Send(area_, WM_LBUTTONDOWN, 40, 10);
  EXPECT_EQ(area_->GetSelectedItem(), second) << "the button click keeps the selection, the area clears nothing";
  area_->SetSubWidgetNotSel(false);
  // The very same click now selects the first row, which shows that the flag, not the button
  // alone, kept the selection above.
  Send(area_, WM_LBUTTONDOWN, 40, 10);
  EXPECT_EQ(area_->GetSelectedItem(), first);
}

TEST_F(RowAreaTest, HoverVisibleChildShowsOnlyOnTheHoveredRow) {
  std::vector<ZuWidget*> buttons;
  for (int i = 0; i < 2; ++i) {
    ZuListItemBase* row = AddTemplateRow();
    auto* holder = new ZuWidget(row);
    // The child sits one level below the row, inside a holder, so the id in "hover_visible" has to
    // be looked up through all descendants and not just direct children.
    auto* del = new ZuWidget(holder);
    del->SetElementId(u"del");
    row->SetAttribute("hover_visible", "del");
    buttons.push_back(del);
  }
  ZuListItemBase* stray = AddTemplateRow();
  stray->SetAttribute("hover_visible", "nothing");
  host_.RepaintAll();
  EXPECT_FALSE(buttons[0]->IsVisible());
  EXPECT_FALSE(buttons[1]->IsVisible());
  EXPECT_FALSE(stray->HasHoverVisible()) << "an id that names no child is dropped";
  Hover(40, 30);
  EXPECT_FALSE(buttons[0]->IsVisible());
  EXPECT_TRUE(buttons[1]->IsVisible());
  Hover(40, 10);
  EXPECT_TRUE(buttons[0]->IsVisible());
  EXPECT_FALSE(buttons[1]->IsVisible());
}

TEST_F(RowAreaTest, TemplateRowsPaintTheirStyledBackgroundsAndCutLine) {
  StyleStateSet style;
  // In 0xAABBGGRR the low byte is red, so 0xFF0000FF is read back below as 0xFF0000.
  style.onmouseover().bk_color = 0xFF0000FFu;   // red
  style.onmouseover().border_color = 0xFF0000FFu;
  style.onmousepress().bk_color = 0xFFFF0000u;  // blue
  style.onmousepress().border_color = 0xFFFF0000u;
  ZuListItemBase* a = AddTemplateRow();
  ZuListItemBase* b = AddTemplateRow();
  a->SetClassStyle(&style);
  b->SetClassStyle(&style);
  b->SetAttribute("cut_line_color", "255,0,128,0");
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(50, 10), 0xFFFFFFu) << "neither hovered nor selected: no background";
  // Row b covers y = 20 to 39, so its bottom edge is at 40. The white pixel at 38 shows that the
  // line is thin and not a fill.
  EXPECT_EQ(host_.PixelAt(50, 40), 0x008000u) << "the cut line lies along the row's bottom edge";
  EXPECT_EQ(host_.PixelAt(50, 38), 0xFFFFFFu);
  Hover(50, 10);
  EXPECT_EQ(host_.PixelAt(50, 10), 0xFF0000u);
  velm::testing::Click(host_.window(), 50, 30);
  velm::testing::PumpUntilIdle();
  host_.RepaintAll();
  // The row is both under the mouse and selected here. The press style wins over the hover style,
  // so the pixel is blue and not red.
  EXPECT_EQ(host_.PixelAt(50, 30), 0x0000FFu);
}

// ---- Font and world rows ----

TEST_F(RowAreaTest, WorldRowDrawsItsFlagCentredAndItsNameAfterIt) {
  StyleStateSet style;
  style.normal().text_color = 0xFF000000u;
  SkinImage* sprite = MakeSkin(32, 16, {0xFF0000FFu, 0xFFFF0000u});  // blue | red
  area_->SetRowHeight(24);
  ListItemInfo info(u"", "cn");
  info.image = sprite;
  // Picks the right half of the sprite. A blue pixel in the flag would mean that the source
  // rectangle was ignored.
  info.source_rect = ZuRect().SetXYWH(16, 0, 16, 16);  // the red half
  info.padding_rect = ZuRect().SetXYWH(3, 0, 0, 0);
  auto* row = new ZuListWorldItem(nullptr, nullptr);
  row->SetInfo(info);
  row->SetClassStyle(&style);
  area_->AddItem(row);
  auto* unstyled = new ZuListWorldItem(nullptr, nullptr);
  unstyled->SetInfo(info);
  area_->AddItem(unstyled);
  host_.RepaintAll();
  // A 16-px flag in a 24-px row starts 4 px below the row's top, 3 px in.
  EXPECT_EQ(host_.PixelAt(3, 3), 0xFFFFFFu);
  // The flag covers x = 3 to 18 and y = 4 to 19. The checks take two opposite corners of it and
  // the pixels just outside.
  EXPECT_EQ(host_.PixelAt(3, 4), 0xFF0000u);
  EXPECT_EQ(host_.PixelAt(18, 19), 0xFF0000u);
  EXPECT_EQ(host_.PixelAt(19, 19), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(3, 20), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(3, 28), 0xFFFFFFu) << "a world row without a style class paints nothing";
  // The test owns the sprite and the rows draw from it, so it may go only after the last repaint.
  delete sprite;
}

TEST_F(RowAreaTest, FontRowsMarkTrueTypeAndOpenTypeAndPlaceTheSample) {
  // The marks get two colours that nothing else in these rows uses, so one pixel tells which mark
  // was drawn.
  InstallSkin(u"pop_win/true_type.png", 16, 16, {0xFF00FF00u});
  InstallSkin(u"pop_win/open_type.png", 16, 16, {0xFFFF00FFu});
  StyleStateSet style;
  style.normal().text_color = 0xFF000000u;
  style.onmouseover().text_color = 0xFF000000u;
  style.onmouseover().bk_color = 0xFFEEEEEEu;
  // Kind 4 gets the TrueType mark, 2 the OpenType mark and 1 none, in rows 1, 2 and 3.
  const int kinds[] = {4, 2, 1};
  std::vector<ZuListFontItem*> rows;
  for (int kind : kinds) {
    auto* row = new ZuListFontItem(nullptr, nullptr);
    row->SetFontInfo(ZuFontRecord{u"DejaVu Sans", kind}, u"AaBb");
    row->SetClassStyle(&style);
    area_->AddItem(row);
    rows.push_back(row);
  }
  auto* long_name = new ZuListFontItem(nullptr, nullptr);
  long_name->SetFontInfo(ZuFontRecord{u"DejaVu Sans Condensed Bold Oblique", 4}, u"AaBb");
  EXPECT_GT(long_name->GetNameWidth(), rows[0]->GetNameWidth());
  // This row was made just to measure its name and did not join the area, so the test deletes it
  // itself.
  delete long_name;
  host_.RepaintAll();
  // The mark is 16 px wide from x = 2, so x = 9 is inside it and x = 1, checked further down, is
  // left of it.
  EXPECT_EQ(host_.PixelAt(9, 10), 0x00FF00u) << "TrueType mark at (2, 2) of the row";
  EXPECT_EQ(host_.PixelAt(9, 30), 0xFF00FFu) << "OpenType mark";
  EXPECT_EQ(host_.PixelAt(9, 50), 0xFFFFFFu) << "type 1: no mark";
  EXPECT_EQ(host_.PixelAt(1, 10), 0xFFFFFFu);
  // The name starts 18 px in; nothing is drawn between the mark and the name.
  auto dark_in = [&](int x0, int x1, int y0) {
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y0 + 20; ++y)
        if ((host_.PixelAt(x, y) & 0xFF) < 0x80) return true;
    return false;
  };
  // Uses the third row because it has no mark. dark_in looks at the blue byte alone, so the green
  // TrueType mark (blue 0) would count as dark.
  EXPECT_FALSE(dark_in(0, 18, 40));
  EXPECT_TRUE(dark_in(18, 18 + rows[2]->GetNameWidth(), 40));
  // The sample follows the name, 21 px plus the name's width in.
  const int sample_x = 21 + rows[2]->GetNameWidth();
  // The name ends at 18 plus its width w and the sample starts at 21 + w. Starting one pixel later
  // leaves the two columns 19 + w and 20 + w to check.
  EXPECT_FALSE(dark_in(18 + rows[2]->GetNameWidth() + 1, sample_x, 40));
  EXPECT_TRUE(dark_in(sample_x, sample_x + 40, 40));
  if (const char* dir = std::getenv("VELM_SAVE_PNG")) host_.SavePng(std::string(dir) + "/font_rows.png");
}

TEST_F(RowAreaTest, AreaAddsTextFontAndWorldRowsAndFitsItsHeight) {
  StyleStateSet style;
  AddTextItem(area_, u"one", &style, nullptr);
  AddFontItem(area_, ZuFontRecord{u"DejaVu Sans", 4}, u"Aa", nullptr);
  ZuListWorldItem* world = AddWorldItem(area_, ListItemInfo(u"中国", "cn"), &style);
  ASSERT_EQ(area_->GetItemCount(), 3);
  EXPECT_EQ(area_->GetRow(1)->GetClassStyle(), &style);
  EXPECT_EQ(area_->GetRow(2)->GetClassStyle(), nullptr);
  EXPECT_EQ(area_->GetRow(3), world);
  EXPECT_EQ(world->GetText(), u"中国");
  EXPECT_EQ(world->GetInfo().key, "cn");
  // Fitted: three rows high, 3 px in from the parent's edges.
  EXPECT_EQ(area_->GetBounds(), ZuRect().SetXYWH(3, 3, 260 - 6, 60));
  EXPECT_EQ(GetHoverListItem(area_), nullptr);
  // The fitted area starts at y = 3, so row 1, the text row, covers y = 3 to 22 and takes this
  // click.
  velm::testing::Click(host_.window(), 40, 10);
  velm::testing::PumpUntilIdle();
  EXPECT_NE(area_->GetSelectedItem(), nullptr);
  EXPECT_EQ(GetSelectedListItem(area_), nullptr) << "a plain row is no list-view row";
}

}  // namespace
