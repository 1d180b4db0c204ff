// The text widgets over the real engine (the library beside the test programs), in a headless
// window: double click, long lines, finding text and the password field's caret.
#include "common/zu_gui_args.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_element.h"
#include "text_test_util.h"

namespace {

using text_test::Point;
using text_test::Press;
using text_test::Route;
using text_test::TextFixture;

class RealEngineTest : public TextFixture {
 protected:
  RealEngineTest() : TextFixture(/*with_engine=*/false) {}
  ZuRichEdit* MakeEdit(int x, int y, uint32_t style = 0x80) {
    auto* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 0, 0, style, 1);
    edit->SetPos(ZuRect().SetXYWH(x, y, 150, 24));
    return edit;
  }
  ZuTextElement* MakeElement(int x, int y, int width = 150) {
    auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_NOHIDESEL, 0, nullptr);
    element->SetPos(ZuRect().SetXYWH(x, y, width, 40));
    return element;
  }
  static LRESULT LineCount(ZuTextBase* w) {
    LRESULT n = 0;
    w->SendTextMessage(EM_GETLINECOUNT, 0, 0, &n);
    return n;
  }
  static std::pair<int, int> Sel(ZuTextBase* w) {
    int s = -1, e = -1;
    w->GetSelection(&s, &e);
    return {s, e};
  }
};

TEST_F(RealEngineTest, TheLibraryBindsAndHoldsText) {
  ASSERT_NE(GetVelmQuorExport(), nullptr);
  ZuRichEdit* edit = MakeEdit(10, 10);
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetText(u"hello");
  EXPECT_EQ(edit->GetText(), u"hello");
}

// A multi-line box gets Enter as the platform delivers it (the key, the character the press
// translates to, the key's release): one press, one paragraph break. Backspace and Tab likewise.
TEST_F(RealEngineTest, OneEnterInAMultiLineBoxIsOneBreak) {
  ZuRichEdit* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 0, 0, ES_MULTILINE, 1);
  edit->SetPos(ZuRect().SetXYWH(10, 10, 200, 120));
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetText(u"ab");
  edit->SetFocus();
  edit->SetSelection(1, 1);
  auto press = [&](int vk, WPARAM ch) {
    Route(host(), WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    if (ch) Route(host(), WM_CHAR, ch, 1);
    Route(host(), WM_KEYUP, static_cast<WPARAM>(vk), 0xC0000001);
  };
  press(VK_RETURN, 13);
  EXPECT_EQ(LineCount(edit), 2);
  EXPECT_EQ(Sel(edit), std::make_pair(2, 2));
  press(VK_BACK, 8);
  EXPECT_EQ(LineCount(edit), 1);
  EXPECT_EQ(edit->GetText(), u"ab");
  press(VK_TAB, 9);
  EXPECT_EQ(edit->GetText(), u"a\tb");
}

TEST_F(RealEngineTest, DoubleClickSelectsAllUnlessReadOnly) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetText(u"hello");
  text_test::PlaceCursor(host(), 15, 15);
  Route(host(), WM_LBUTTONDBLCLK, MK_LBUTTON, Point(15, 15));
  EXPECT_EQ(Sel(edit), std::make_pair(0, 5));
  edit->SetReadOnly(true);
  edit->SetSelection(1, 1);
  Route(host(), WM_LBUTTONDBLCLK, MK_LBUTTON, Point(15, 15));
  EXPECT_EQ(Sel(edit), std::make_pair(1, 1));
}

TEST_F(RealEngineTest, GetLineStopsAt2048Units) {
  ZuTextElement* element = MakeElement(10, 10);
  ASSERT_NE(element->GetHost(), nullptr);
  element->SetText(std::u16string(3000, u'x') + u"\ry");
  const std::u16string line = element->GetLine(0);
  EXPECT_EQ(line.size(), 2048u);
  EXPECT_EQ(line, std::u16string(2048, u'x'));
}

TEST_F(RealEngineTest, FindTextBothWays) {
  ZuTextElement* element = MakeElement(10, 10, 300);
  ASSERT_NE(element->GetHost(), nullptr);
  element->SetText(u"one two one two");
  // Backward from the end: the last "one", then the first.
  element->SetSelection(15, 15);
  int pos = 0;
  ASSERT_TRUE(element->FindText(1, &pos, u"one", false));
  EXPECT_EQ(Sel(element), std::make_pair(8, 11));
  ASSERT_TRUE(element->FindText(1, &pos, u"one", false));
  EXPECT_EQ(Sel(element), std::make_pair(0, 3));
  EXPECT_FALSE(element->FindText(1, &pos, u"one", false));
  EXPECT_EQ(Sel(element), std::make_pair(0, 3));
  // Forward from the first hit: the next "two".
  ASSERT_TRUE(element->FindText(1, &pos, u"two", true));
  EXPECT_EQ(Sel(element), std::make_pair(4, 7));
  EXPECT_FALSE(element->FindText(1, &pos, u"three", true));
  EXPECT_EQ(Sel(element), std::make_pair(4, 7));
}

TEST_F(RealEngineTest, ForwardFindFindsTheFirstCharactersAndGoesOnPastAHit) {
  auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_MULTILINE | ES_NOHIDESEL, 0, nullptr);
  element->SetPos(ZuRect().SetXYWH(10, 10, 300, 80));
  ASSERT_NE(element->GetHost(), nullptr);
  // Three rows: a search from a fresh caret used to begin at the line count (3) and miss the first "map".
  element->SetText(u"map one\rmap two\rmap three");
  element->SetSelection(0, 0);
  int pos = 0;
  ASSERT_TRUE(element->FindText(1, &pos, u"map", true));
  EXPECT_EQ(Sel(element), std::make_pair(0, 3));
  ASSERT_TRUE(element->FindText(1, &pos, u"map", true));
  EXPECT_EQ(Sel(element), std::make_pair(8, 11));
  ASSERT_TRUE(element->FindText(1, &pos, u"map", true));
  EXPECT_EQ(Sel(element), std::make_pair(16, 19));
  EXPECT_FALSE(element->FindText(1, &pos, u"map", true));
  EXPECT_EQ(Sel(element), std::make_pair(16, 19));
}

TEST_F(RealEngineTest, PasswordPressPutsTheCaretInTheDotCell) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetPasswordMode();
  edit->SetText(u"12345");
  for (auto [x, caret] : {std::pair{14, 2}, std::pair{0, 0}, std::pair{140, 5}}) {
    Press(host(), 10 + x, 20);
    EXPECT_EQ(Sel(edit), std::make_pair(caret, caret)) << "x " << x;
  }
}

TEST_F(RealEngineTest, PasswordDotsStopAtTheEdge) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetPasswordMode();
  edit->SetText(std::u16string(60, u'k'));
  host()->RepaintAll();
  const std::vector<uint32_t> px = host()->Pixels();
  const int w = host()->width();
  const int row = 10 + (24 - 5) / 2 + 2;
  int dark_inside = 0, dark_outside = 0;
  for (int x = 0; x < w; ++x) {
    const bool dark = (px[static_cast<size_t>(row * w + x)] & 0xFF) < 0xC0;
    (x < 10 + 150 ? dark_inside : dark_outside) += dark;
  }
  EXPECT_GT(dark_inside, 40);
  EXPECT_EQ(dark_outside, 0);
}

}  // namespace

// Text given to a box that was placed but never drawn is laid out at the box's width at once: the
// line count right after "Set" is the one the first paint leaves (it was one character per line, the
// engine still at width 0, until the paint measured everything again). A narrower box is measured at
// its new width before it is drawn again.
TEST_F(RealEngineTest, SetBeforeTheFirstPaintMeasuresAtTheBoxWidth) {
  auto* box = new ZuRichEditWrapper(host(), host()->window(), 0x202044, true);
  box->SetPos(ZuRect().SetXYWH(10, 10, 260, 150));
  ZuRichEdit* edit = box->GetRichEdit();
  ASSERT_NE(edit->GetHost(), nullptr);
  std::string text;
  for (int i = 0; i < 30; ++i) text += (i ? "\r" : "") + std::string("line ") + std::to_string(i) + " of the forty characters!!";
  ZuGuiArgs set;
  set.SetChildString("Value", text);
  box->ExecCommand(u"Set", &set);
  const LRESULT unpainted = LineCount(edit);
  host()->PaintNow();
  const LRESULT painted = LineCount(edit);
  EXPECT_EQ(unpainted, painted);
  EXPECT_GE(painted, 30);
  EXPECT_LT(painted, 90);  // far from one character per line
  // Narrower: more lines, counted the same before and after the next paint.
  box->SetPos(ZuRect().SetXYWH(10, 10, 120, 150));
  const LRESULT narrow = LineCount(edit);
  host()->PaintNow();
  EXPECT_EQ(narrow, LineCount(edit));
  EXPECT_GT(narrow, painted);
}

// A field of width 0 still works (a character per line), and takes its width when it gets one.
TEST_F(RealEngineTest, ZeroWidthFieldKeepsWorking) {
  auto* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 0, 0, 0x202044, 1);
  edit->SetPos(ZuRect().SetXYWH(10, 10, 0, 24));
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetText(u"abc");
  EXPECT_EQ(edit->GetText(), u"abc");
  EXPECT_EQ(LineCount(edit), 3);
  host()->PaintNow();
  EXPECT_EQ(LineCount(edit), 3);
  edit->SetPos(ZuRect().SetXYWH(10, 10, 150, 24));
  EXPECT_EQ(LineCount(edit), 1);
}
