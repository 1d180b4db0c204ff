// The edit box's construction per tag, attributes, layout, painting, mouse and scroll bar, against the
// fake engine, in a headless window.
#include <cstdlib>

#include "gui/controls/zu_shadow_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "text_test_util.h"

namespace {

using text_test::Press;
using text_test::PutSkin;
using text_test::Route;
using text_test::TextFixture;

// Each look of the two frames: a 7-pixel cap colour at both ends and a middle colour.
struct Look {
  // Drawn in the first and last 7 columns of a half.
  uint32_t cap;
  uint32_t mid;
};
// The four looks share no colour, so one sampled pixel tells both which image was drawn and which
// of its halves.
const Look kReadOnlyNormal = {0x101080, 0x1010F0};
const Look kReadOnlyActive = {0x108010, 0x10F010};
const Look kEditableNormal = {0x801010, 0xF01010};
const Look kEditableActive = {0x808010, 0xF0F010};

// Registers the two frame images before a test makes its boxes. An image is 80 by 10, with the
// normal look in columns 0 to 39 and the active look in 40 to 79. Column 45 is active with hx = 5,
// so it gets the cap; column 60 has hx = 20 and gets the middle. Rows do not differ.
void PutFrames() {
  auto frame = [](Look normal, Look active) {
    // The looks are captured by value because the returned painter outlives the call that receives
    // them as parameters.
    return [normal, active](int x, int) {
      const Look& l = x < 40 ? normal : active;
      const int hx = x % 40;
      return hx < 7 || hx >= 33 ? l.cap : l.mid;
    };
  };
  PutSkin(u"pop_win/input.png", 80, 10, frame(kReadOnlyNormal, kReadOnlyActive));
  PutSkin(u"pop_win/input2.png", 80, 10, frame(kEditableNormal, kEditableActive));
}

class EditBoxTest : public TextFixture {
 protected:
  // Runs before the test body, so the images are in place when the first box is created.
  EditBoxTest() { PutFrames(); }
  // Creates a child of the host through the factory, as markup would, and places it in host
  // coordinates. A wrong type is recorded as a failure and null is returned.
  ZuRichEditWrapper* Make(const char* tag, const ZuRect& at) {
    ZuWidget* w = GetWidgetFactory()->CreateWidget(tag, host());
    auto* box = dynamic_cast<ZuRichEditWrapper*>(w);
    EXPECT_NE(box, nullptr) << tag;
    if (box) box->SetPos(at);
    return box;
  }
};

TEST_F(EditBoxTest, TagsMakeTheBoxWithTheirStyles) {
  struct Case {
    const char* tag;
    bool multi_line;
    bool read_only;
    // Compared for equality with the bits the engine reads under a full mask, so an unexpected
    // extra bit fails as well as a missing one.
    DWORD bits;
  } cases[] = {
      {"RichEdit", true, false, TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP},
      {"Edit", false, false, 0},
      {"RichEditRead", true, true, TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_WORDWRAP},
      {"EditRead", false, true, TXTBIT_READONLY},
  };
  // Boxes are 30 high and 40 apart, so those left over from earlier rounds do not overlap the new
  // one.
  int y = 0;
  for (const Case& c : cases) {
    ZuRichEditWrapper* box = Make(c.tag, ZuRect().SetXYWH(10, y, 100, 30));
    y += 40;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetWidgetClass(), u"ZuRichEidt");
    EXPECT_EQ(box->IsMultiLine(), c.multi_line) << c.tag;
    EXPECT_EQ(box->IsReadOnlyLook(), c.read_only) << c.tag;
    ASSERT_NE(box->GetRichEdit(), nullptr);
    // The inner edit never hides its selection without focus.
    EXPECT_EQ(EngineOf(box->GetRichEdit())->ReadPropertyBits(), c.bits) << c.tag;
    // Only the inner edit and the bar are children.
    EXPECT_EQ(box->GetChildCount(), 2);
    EXPECT_EQ(box->GetRichEdit()->GetTextColor(), 0xfe301c00u);
  }
}

TEST_F(EditBoxTest, InnerEditAndBarPlacement) {
  ZuRichEditWrapper* multi = Make("RichEdit", ZuRect().SetXYWH(10, 10, 120, 60));
  // The inset is 3 pixels, so a box 60 high leaves 54 for the edit and for the bar. The edit
  // covers x 3 to 107 and the bar 105 to 118, relative to the box.
  EXPECT_EQ(multi->GetRichEdit()->GetBounds(), ZuRect().SetXYWH(3, 3, 104, 54));
  EXPECT_EQ(multi->FindVScrollBar()->GetBounds(), ZuRect().SetXYWH(120 - 15, 3, 13, 54));
  // The frame rectangle is in window coordinates: the box's origin 10 plus the inset 3 gives 13.
  EXPECT_EQ(multi->GetRichEdit()->GetFrameRect(), ZuRect().SetXYWH(13, 13, 104, 54));
  ZuRichEditWrapper* single = Make("Edit", ZuRect().SetXYWH(10, 80, 120, 24));
  // A single line sits in the middle of the box, inside the inset (not at its top).
  const ZuRect line = single->GetRichEdit()->GetBounds();
  EXPECT_EQ(line.left, 3);
  EXPECT_EQ(line.right, 117);
  EXPECT_GE(line.top, 3);
  EXPECT_LE(line.bottom, 21);
  // For a centred line top + bottom equals the box height of 24. The tolerance of 1 allows for an
  // odd pixel that cannot be split.
  EXPECT_LE(std::abs(line.top + line.bottom - 24), 1) << "not centred";
  EXPECT_FALSE(single->FindVScrollBar()->IsVisible());
  // The same rectangle is set again before the bounds are read, so that the layout runs without
  // the inset. The edit then fills the box in height too, no longer centred as a single line.
  single->DisableInset();
  single->SetPos(ZuRect().SetXYWH(10, 80, 120, 24));
  EXPECT_EQ(single->GetRichEdit()->GetBounds(), ZuRect().SetXYWH(0, 0, 120, 24));
  // The box, not its children, is the mouse target.
  EXPECT_EQ(single->FindTargetAtPoint(20, 90), single);
}

TEST_F(EditBoxTest, BackgroundsPerTagAfterDefaultBk) {
  struct Case {
    const char* tag;
    Look normal;
    Look active;
  } cases[] = {{"RichEdit", kEditableNormal, kEditableActive},
               {"Edit", kEditableNormal, kEditableActive},
               {"RichEditRead", kReadOnlyNormal, kReadOnlyActive},
               {"EditRead", kReadOnlyNormal, kReadOnlyActive}};
  for (const Case& c : cases) {
    // The height of 10 equals the image height, so the caps keep their 7 pixels: x = 22 is 2
    // pixels into the box and falls in the cap, x = 70 in the middle.
    ZuRichEditWrapper* box = Make(c.tag, ZuRect().SetXYWH(20, 20, 100, 10));
    host()->RepaintAll();
    EXPECT_EQ(host()->PixelAt(70, 25), 0xFFFFFFu) << c.tag << ": no background before default_bk";
    box->SetAttribute("default_bk", "true");
    host()->RepaintAll();
    EXPECT_EQ(host()->PixelAt(70, 25), c.normal.mid) << c.tag;
    EXPECT_EQ(host()->PixelAt(22, 25), c.normal.cap) << c.tag;
    // A press inside shows the active half.
    Press(host(), 70, 25);
    host()->RepaintAll();
    EXPECT_EQ(host()->PixelAt(70, 25), c.active.mid) << c.tag;
    EXPECT_TRUE(box->IsActiveLook());
    // This point lies outside the box, so the press takes the active look away again.
    Press(host(), 300, 190);
    EXPECT_FALSE(box->IsActiveLook());
    // Any word but "true" turns it off again.
    box->SetAttribute("default_bk", "yes");
    EXPECT_FALSE(box->IsDefaultBackground());
    // The next tag's box uses the same place and expects a blank host at first, so this one has to
    // go.
    host()->DestroyChild(box);
  }
}

TEST_F(EditBoxTest, NineGridInTallBoxesThreeSlicesOtherwise) {
  // The image is 10 pixels high; a box of that height takes three slices: 7 pixels of cap at the left.
  ZuRichEditWrapper* flat = Make("Edit", ZuRect().SetXYWH(20, 20, 20, 10));
  flat->SetAttribute("default_bk", "true");
  // A taller box takes the nine-grid: only 3 pixels of margin, the middle stretched from there.
  ZuRichEditWrapper* tall = Make("Edit", ZuRect().SetXYWH(20, 60, 20, 24));
  tall->SetAttribute("default_bk", "true");
  host()->RepaintAll();
  // All three samples are read as offsets from the box's left edge at 20. Here the offset is 6,
  // the last column of the 7-pixel cap.
  EXPECT_EQ(host()->PixelAt(26, 25), kEditableNormal.cap);
  // The same offset of 6 lies past the 3-pixel margin. The 34 source columns between the margins
  // shrink to 14, so it shows roughly source column 10, which has the middle colour.
  EXPECT_EQ(host()->PixelAt(26, 72), kEditableNormal.mid);
  EXPECT_EQ(host()->PixelAt(21, 72), kEditableNormal.cap);
  // Saves the picture for viewing when the variable names a directory; no check depends on it.
  if (const char* dir = std::getenv("VELM_SAVE_PNG")) host()->SavePng(std::string(dir) + "/edit_box_frames.png");
}

TEST_F(EditBoxTest, PlaceholderPaddingAndFocus) {
  ZuRichEditWrapper* box = Make("Edit", ZuRect().SetXYWH(20, 20, 200, 30));
  box->SetAttribute("tooltip_text", "请输入");
  box->SetAttribute("tooltip_color", "255,255,0,0");
  box->SetAttribute("tooltip_text_padding", "4,2,6,3");
  // The attribute is written alpha, red, green, blue, while the stored value has red in the lowest
  // byte, so opaque red reads 0xFF0000FF.
  EXPECT_EQ(box->GetPlaceholderColor(), 0xFF0000FFu);
  const ZuRect b = box->GetBounds();
  // Left and top padding move the origin, and the sums 4 + 6 and 2 + 3 are added to the size. The
  // box of 200 by 30 at (20, 20) gives 210 by 35 at (24, 22).
  EXPECT_EQ(box->PlaceholderRect(), ZuRect().SetXYWH(b.left + 4, b.top + 2, b.Width() + 10, b.Height() + 5));
  // Counts strongly red pixels inside the box. The limit on green rules out the white background,
  // whose red is high too, while the loose limits still accept smoothed glyph edges.
  auto reddish = [this] {
    int n = 0;
    const std::vector<uint32_t> px = host()->Pixels();
    const int w = host()->width();
    for (int y = 20; y < 50; ++y)
      for (int x = 20; x < 220; ++x) {
        const uint32_t p = px[static_cast<size_t>(y * w + x)];
        n += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x90;
      }
    return n;
  };
  host()->RepaintAll();
  EXPECT_TRUE(box->IsPlaceholderShown());
  // A low threshold rather than an exact count, because the number of glyph pixels depends on the
  // font and its smoothing.
  EXPECT_GT(reddish(), 10);
  // Focused: hidden even though the text is empty.
  Press(host(), 50, 35);
  host()->RepaintAll();
  EXPECT_FALSE(box->IsPlaceholderShown());
  EXPECT_EQ(reddish(), 0);
  // Unfocused with text: hidden too.
  box->SetText(u"x");
  EXPECT_FALSE(box->IsPlaceholderShown());
  box->SetText(u"");
  EXPECT_TRUE(box->IsPlaceholderShown());
  // An empty tooltip_text never turns it off once on, nor on when off.
  box->SetAttribute("tooltip_text", "");
  // Two states part here: the box still counts as having a placeholder, but with an empty string
  // none is shown.
  EXPECT_TRUE(box->HasPlaceholder());
  EXPECT_FALSE(box->IsPlaceholderShown());
}

TEST_F(EditBoxTest, AutoHeightFollowsTheHostUpTo10000) {
  auto* column = new ZuVerticalLayout(host());
  auto* row = new ZuWidget(column);
  // A fixed starting height, so that the later checks can show the row taking over the box's
  // height.
  row->SetHeight(40);
  column->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
  ZuRichEditWrapper* box = dynamic_cast<ZuRichEditWrapper*>(GetWidgetFactory()->CreateWidget("RichEdit", row));
  box->SetPos(ZuRect().SetXYWH(0, 0, 280, 40));
  box->SetAttribute("auto_height", "true");
  // The test plays the engine's part and reports content heights directly. At 10001, one past the
  // limit, the height stays 40 although the content height is still recorded.
  box->OnScrollRange(10001);
  EXPECT_EQ(box->GetHeight(), 40);
  EXPECT_EQ(box->GetContentHeight(), 10001);
  box->OnScrollRange(10000);
  EXPECT_EQ(box->GetHeight(), 10000);
  EXPECT_EQ(row->GetHeight(), 10000);
  // The row gave up its fixed width and the column laid it out again at full width.
  EXPECT_EQ(row->GetWidth(), 300);
  // Auto height also shrinks: the range falls from 10000 to 64 and both box and row follow.
  box->OnScrollRange(64);
  EXPECT_EQ(box->GetHeight(), 64);
  EXPECT_EQ(row->GetFixedHeight(), 64);
  // Without auto height the bar takes the range instead.
  box->SetAttribute("auto_height", "false");
  box->OnScrollBarVisible(true);
  box->OnScrollRange(500);
  EXPECT_EQ(box->GetHeight(), 64);
  EXPECT_TRUE(box->FindVScrollBar()->IsVisible());
  // The furthest position is the content height less the visible height, where the last line
  // reaches the bottom of the edit.
  EXPECT_EQ(box->FindVScrollBar()->GetMaxPos(), 500 - box->GetRichEdit()->GetHeight());
  box->OnScrollBarVisible(false);
  EXPECT_FALSE(box->FindVScrollBar()->IsVisible());
}

TEST_F(EditBoxTest, ScrollBarMovesTheEngine) {
  ZuRichEditWrapper* box = Make("RichEdit", ZuRect().SetXYWH(10, 10, 150, 50));
  box->OnScrollBarVisible(true);
  box->OnScrollRange(400);
  ASSERT_TRUE(box->FindVScrollBar()->IsVisible());
  velm::testing::FakeTextServices* engine = EngineOf(box->GetRichEdit());
  // Drops what construction and layout sent, so the count below covers the scroll alone.
  engine->ClearMessages();
  box->OnScrollPosChanged(48, box->FindVScrollBar());
  ASSERT_EQ(engine->Count(WM_VSCROLL), 1);
  // WM_VSCROLL carries the position in the high word and the command in the low word. Position 48
  // gives 0x300000 plus SB_THUMBPOSITION.
  EXPECT_EQ(engine->messages().back().wp, static_cast<WPARAM>(48 * 0x10000 + SB_THUMBPOSITION));
  // The engine's own position reaches the bar.
  box->OnScrollPos(30);
  EXPECT_EQ(box->FindVScrollBar()->GetScrollPos(), 30);
}

TEST_F(EditBoxTest, ReadOnlyFalseKeepsTheReadOnlyLook) {
  ZuRichEditWrapper* box = Make("Edit", ZuRect().SetXYWH(10, 10, 150, 24));
  EXPECT_FALSE(box->IsReadOnlyLook());
  box->SetAttribute("read_only", "true");
  EXPECT_TRUE(box->IsReadOnlyLook());
  EXPECT_TRUE(box->GetRichEdit()->IsReadOnly());
  // The frame's look and the edit's flag are separate states. Turning the attribute off makes the
  // edit writable again, but the look set by the earlier "true" stays.
  box->SetAttribute("read_only", "false");
  EXPECT_FALSE(box->GetRichEdit()->IsReadOnly());
  EXPECT_TRUE(box->IsReadOnlyLook());
  box->SetAttribute("read_only", "maybe");
  EXPECT_FALSE(box->GetRichEdit()->IsReadOnly());
}

TEST_F(EditBoxTest, AttributeTable) {
  ZuRichEditWrapper* box = Make("Edit", ZuRect().SetXYWH(10, 10, 150, 24));
  box->SetAttribute("number", "true");
  EXPECT_TRUE(box->IsNumberMode());
  box->SetAttribute("number", "1");
  EXPECT_TRUE(box->IsNumberMode());
  box->SetAttribute("number", "false");
  EXPECT_FALSE(box->IsNumberMode());
  // A negative maximum leaves 999 in force.
  box->SetAttribute("number_max", "-4");
  EXPECT_EQ(box->GetNumberMax(), 999);
  box->SetAttribute("number_max", "40");
  EXPECT_EQ(box->GetNumberMax(), 40);
  box->SetAttribute("limit", "12");
  EXPECT_EQ(box->GetLimit(), 12);
  box->SetAttribute("sel_color", "255,1,2,3");
  box->SetAttribute("sel_color_text", "9,4,5,6");
  // System colours have the COLORREF layout, with red lowest and no alpha, so 1,2,3 becomes
  // 0x030201. The selection colour answers for the window colour as well.
  EXPECT_EQ(box->GetSysColor(COLOR_HIGHLIGHT), 0x030201u);
  EXPECT_EQ(box->GetSysColor(COLOR_WINDOW), 0x030201u);
  EXPECT_EQ(box->GetSysColor(COLOR_HIGHLIGHTTEXT), 0x060504u);
  EXPECT_EQ(box->GetSysColor(COLOR_WINDOWTEXT), 0x060504u);
  // An index the box does not override gets the system's own colour.
  EXPECT_EQ(box->GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
  // The host asks the box through the inner edit.
  EXPECT_EQ(box->GetRichEdit()->GetHost()->TxGetSysColor(COLOR_HIGHLIGHT), 0x030201u);
  box->SetAttribute("text_color", "255,10,20,30");
  // Unlike the system colours above, the text colour keeps its alpha in the top byte: 10,20,30
  // becomes 0x1E140A under 0xFF.
  EXPECT_EQ(box->GetRichEdit()->GetTextColor(), 0xFF1E140Au);
  box->SetAttribute("caret_color", "255,1,1,1");
  EXPECT_EQ(box->GetRichEdit()->GetCaretColor(), 0xFF010101u);
  box->SetAttribute("disable_tab", "true");
  EXPECT_TRUE(box->IsTabDisabled());
  // "text" fills the field but not the reference text.
  box->SetAttribute("text", "abc");
  EXPECT_EQ(box->GetText(), u"abc");
  EXPECT_EQ(box->GetCurrentText(), u"");
  box->SetAttribute("align", "center");
  EXPECT_EQ(box->GetRichEdit()->GetHost()->para_format().wAlignment, PFA_CENTER);
  box->SetAttribute("pass_word", "yes");
  EXPECT_FALSE(box->GetRichEdit()->IsPasswordMode());
  box->SetAttribute("pass_word", "true");
  EXPECT_TRUE(box->GetRichEdit()->IsPasswordMode());
  // parent_shadow without a shadow frame parent finds none.
  box->SetAttribute("parent_shadow", "true");
  EXPECT_EQ(box->GetShadowParent(), nullptr);
}

TEST_F(EditBoxTest, RightClickWithoutMenuOrOutsideDoesNothing) {
  ZuRichEditWrapper* box = Make("Edit", ZuRect().SetXYWH(10, 10, 150, 24));
  // The point is inside the box, which has no menu set. The release opens no context layer and
  // does not activate the box either.
  Route(host(), WM_RBUTTONUP, 0, text_test::Point(20, 20));
  EXPECT_EQ(host()->GetContextLayer(), nullptr);
  EXPECT_FALSE(box->IsActiveLook());
}

TEST_F(EditBoxTest, ShadowParentCarriesTheActiveLook) {
  ZuWidget* frame = GetWidgetFactory()->CreateWidget("ZuShadowWidget", host());
  ASSERT_NE(dynamic_cast<ZuShadowWidget*>(frame), nullptr);
  frame->SetPos(ZuRect().SetXYWH(0, 0, 200, 60));
  auto* box = dynamic_cast<ZuRichEditWrapper*>(GetWidgetFactory()->CreateWidget("Edit", frame));
  box->SetPos(ZuRect().SetXYWH(10, 10, 150, 24));
  box->SetAttribute("parent_shadow", "true");
  EXPECT_EQ(box->GetShadowParent(), frame);
  Press(host(), 20, 20);
  EXPECT_EQ(frame->GetActiveMark(), 1);
  // This point is still inside the frame, which ends at (200, 60), but outside the box. The mark
  // therefore follows the box's activity, not presses on the frame.
  Press(host(), 190, 55);
  EXPECT_EQ(frame->GetActiveMark(), 0);
}

}  // namespace
