// The small wide string (inline up to 62 characters) and the caret blinker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/message_loop.h"
#include "gui/core/zu_caret_mgr.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/small_wstring.h"
#include "test_support/test_util.h"

namespace {

std::u16string Text(int n, char16_t c = u'x') { return std::u16string(static_cast<size_t>(n), c); }

TEST(SmallWStringTest, InlineUpTo62AndHeapAbove) {
  SmallWString s;
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.Length(), 0);
  // The cases run in this order on one string, so each starts from the state the last one left. A
  // block holds the text and its terminator at 2 bytes each: 63 characters take 64 * 2 = 128 bytes
  // and 100 take 202. Going back to 62 or fewer frees the block.
  struct Case {
    int length;
    bool inline_after;
    size_t heap_bytes;
  } cases[] = {{62, true, 0}, {63, false, 128}, {10, true, 0}, {100, false, 202}, {70, false, 202}, {62, true, 0}};
  for (const Case& c : cases) {
    std::u16string t = Text(c.length);
    ASSERT_TRUE(s.Assign(t.c_str(), c.length));
    EXPECT_EQ(s.IsInline(), c.inline_after) << c.length;
    EXPECT_EQ(s.HeapBytes(), c.heap_bytes) << c.length;  // 70 after 100 reuses the block
    EXPECT_EQ(std::u16string(s.c_str()), t);
  }
  // Null text gives an empty string whatever length is passed, and a length of -1 means the text
  // is measured up to its terminator.
  s.Assign(nullptr, 5);
  EXPECT_EQ(s.Length(), 0);
  s.Assign(u"abc", -1);
  EXPECT_EQ(s.Length(), 3);
  SmallWString made(u"hello world", 5);
  EXPECT_EQ(std::u16string(made.c_str()), u"hello");
}

TEST(SmallWStringTest, AssigningFromItsOwnText) {
  SmallWString s;
  std::u16string long_text = Text(40, u'a') + Text(40, u'b');
  s.Assign(long_text.c_str(), 80);
  // The source lies inside the block being written, so the copy has to cope with overlap. What
  // remains is 30 times 'a' and 40 times 'b'.
  s.Assign(s.c_str() + 10, 70);  // overlaps the heap block
  EXPECT_EQ(std::u16string(s.c_str()), long_text.substr(10));
  // Here the text moves from the heap block into the object itself, so the block may be released
  // only after the copy. Skipping 30 leaves the 40 'b' characters.
  s.Assign(s.c_str() + 30, 40);  // back inline from the block
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(std::u16string(s.c_str()), long_text.substr(40));
  s.Assign(s.c_str() + 1, 5);  // overlapping inside the inline buffer
  EXPECT_EQ(std::u16string(s.c_str()), Text(5, u'b'));
}

TEST(SmallWStringTest, FormatAndTrimLeft) {
  SmallWString s;
  EXPECT_EQ(s.Format(u"%d/%d %s", 3, 120, u"页"), 7);
  EXPECT_EQ(std::u16string(s.c_str()), u"3/120 页");
  std::u16string long_arg = Text(2000);
  int n = s.Format(u"%s", long_arg.c_str());
  EXPECT_EQ(n, 1023);  // cut at the formatter's limit
  EXPECT_EQ(s.Length(), 1023);
  s.Assign(u"  \tword", -1);
  s.TrimLeft();
  EXPECT_EQ(std::u16string(s.c_str()), u"word");
  s.TrimLeft();
  EXPECT_EQ(std::u16string(s.c_str()), u"word");
  s.Assign(u" \t ", -1);
  s.TrimLeft();
  EXPECT_EQ(s.Length(), 0);
}

// A caret owner that records the repaint requests the blinker makes.
struct Edit : ZuWidget, ZuCaretPasswordOwner {
  explicit Edit(ZuWidget* parent) : ZuWidget(parent) {}
  bool WantsCaret() override { return wants; }
  ZuPoint GetCaretPos() override { return ZuPoint(12, 40); }
  bool IsPasswordMode() override { return password; }
  // The blinker's request reaches the edit itself when it has no parent; comparing child with this
  // keeps requests for other widgets out of the record.
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override {
    if (child == this) caret_rects.push_back(rect);
  }
  bool wants = true;
  bool password = false;
  std::vector<ZuRect> caret_rects;
};

struct Grand : ZuWidget {
  Grand() : ZuWidget(nullptr) {}
  void Invalidate() override { ++repaints; }
  int repaints = 0;
};

class Caret : public ::testing::Test {
 protected:
  // The blinker is shared between tests. ClearOwner alone leaves the timer running until the next
  // tick, so StopBlink is needed too, before the loop and clock of this test are destroyed.
  void TearDown() override {
    ZuCaretMgr* m = GetCaretBlinker();
    m->ClearOwner();
    m->StopBlink();
  }
  void Tick() { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ZuCaretMgr::kBlinkMs)); }
  base::TestClock clock_;
  base::MessageLoop loop_;
};

TEST_F(Caret, BlinksEvery550MsAndRepaintsTheCaretRectangle) {
  ZuCaretMgr* m = GetCaretBlinker();
  Edit edit(nullptr);
  EXPECT_TRUE(m->SetOwner(&edit));
  EXPECT_FALSE(m->SetOwner(&edit));
  EXPECT_TRUE(m->IsActive());
  m->SetWindow(nullptr);
  EXPECT_TRUE(m->IsBlinking());
  EXPECT_TRUE(m->IsVisible());
  std::vector<bool> shown;
  for (int i = 0; i < 3; ++i) {
    Tick();
    shown.push_back(m->IsVisible());
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));  // the first tick keeps it (restart)
  ASSERT_EQ(edit.caret_rects.size(), 3u);
  EXPECT_EQ(edit.caret_rects[0], ZuRect().SetXYWH(12, 40, 1, 30));
  // The third tick left the caret shown, so an ordinary fourth tick would hide it; seeing it still
  // shown proves that the restart took effect.
  m->SetRestart(true);  // the caret moved: shown at the next tick whatever it was
  Tick();
  EXPECT_TRUE(m->IsVisible());
  edit.wants = false;  // an owner that wants no caret gets no repaint, the timer keeps going
  Tick();
  // Three ticks and the restart tick made four requests, and the tick after wants was cleared
  // added none.
  EXPECT_EQ(edit.caret_rects.size(), 4u);
  EXPECT_TRUE(m->IsBlinking());
  // Releasing the owner stops the timer and hides the caret at once, whereas ClearOwner leaves
  // that to the next tick.
  m->ReleaseOwner(&edit);
  EXPECT_FALSE(m->IsBlinking());
  EXPECT_FALSE(m->IsVisible());
}

TEST_F(Caret, ClearOwnerStopsAtTheNextTickAndAGoneOwnerIsNeverReached) {
  ZuCaretMgr* m = GetCaretBlinker();
  {
    // The inner scope destroys the edit while it is still the owner and the timer is running,
    // which is the case the tick after the block must survive.
    Edit edit(nullptr);
    m->SetOwner(&edit);
    m->SetWindow(nullptr);
    m->ClearOwner();
    EXPECT_TRUE(m->IsBlinking());
    Tick();
    EXPECT_FALSE(m->IsBlinking());
    EXPECT_FALSE(m->IsVisible());
    m->SetOwner(&edit);
    m->SetWindow(nullptr);
  }
  Tick();  // the owner went away: the tick stops the blinker
  EXPECT_FALSE(m->IsBlinking());
  EXPECT_EQ(m->GetOwner(), nullptr);
}

TEST_F(Caret, PasswordEditsRepaintThroughTheirGrandparent) {
  ZuCaretMgr* m = GetCaretBlinker();
  Grand grand;
  auto* wrapper = new ZuWidget(&grand);
  auto* edit = new Edit(wrapper);
  edit->password = true;
  m->SetOwner(edit);
  m->SetWindow(nullptr);
  Tick();
  // The whole grandparent is repainted once and the edit gets no request for its caret rectangle,
  // so the two ways exclude each other.
  EXPECT_EQ(grand.repaints, 1);
  EXPECT_TRUE(edit->caret_rects.empty());
  m->ReleaseOwner(edit);
  // Without a grandparent the edit repaints its own caret rectangle.
  Edit lone(nullptr);
  lone.password = true;
  m->SetOwner(&lone);
  m->SetWindow(nullptr);
  Tick();
  EXPECT_EQ(lone.caret_rects.size(), 1u);
}

}  // namespace
