// Finding a word in a 42 MB book as a person does, through the find bar: the window goes on taking
// keys and painting while the book is searched, the hit near the end is shown lit, and after
// "没有找到" a search that then finds does not leave the red message beside its hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

constexpr uint32_t kNotFoundRed = 0xC83C32;  // the message's colour in the layout
constexpr uint32_t kHitYellow = 0xFFFF00;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Lines of Chinese text of 10 to 37 characters, a chapter title every 40 lines; UTF-8, CR LF.
std::string BigBook(size_t bytes) {
  static const char* kChars[] = {"天", "地", "玄", "黄", "宇", "宙", "洪", "荒", "日", "月", "盈", "昃",
                                 "辰", "宿", "列", "张", "寒", "来", "暑", "往", "秋", "收", "冬", "藏"};
  std::mt19937 rng(48);
  std::string book;
  book.reserve(bytes + 4096);
  for (int line = 1; book.size() < bytes; ++line) {
    book += line % 40 == 1 ? "第" + std::to_string(line / 40 + 1) + "章 " : "　　";
    const int n = 10 + static_cast<int>(rng() % 28);
    for (int i = 0; i < n; ++i) book += kChars[rng() % 24];
    book += "\r\n";
  }
  return book;
}

// A line of its own after the line end that follows `at`.
void InsertLine(std::string* book, size_t at, const std::string& line) {
  const size_t end = book->find("\r\n", at);
  book->insert(end + 2, line + "\r\n");
}

class FindJourney : public ::testing::Test {
 protected:
  void Start() {
    std::string text = BigBook(42u << 20);
    InsertLine(&text, text.size() / 2, "　　青鸟殷勤为探看");
    InsertLine(&text, text.size() * 97 / 100, "　　青鸟殷勤为探看");
    StartWith("find_big", text);
  }
  void StartWith(const std::string& name, const std::string& text) {
    reader_ = std::make_unique<Reader>(name);
    const fs::path book = reader_->WriteBook("book.txt", text);
    ASSERT_TRUE(reader_->Start(book.string(), 60000)) << reader_->Output();
    view_ = std::make_unique<ReaderView>(*reader_);
    ASSERT_TRUE(view_->WaitForText()) << "the book never showed";
    reader_->WaitStill();
  }
  void Click(const Point& p) {
    Desktop::Get().Click(p.x, p.y);
    reader_->WaitStill();
  }
  // "查找" clicked and the bar waited for, however late the program gets to the click.
  void OpenFindBar() {
    Click(view_->FindButton());
    ASSERT_TRUE(Desktop::WaitFor([&] { return view_->FindBarOpen(); }, 60000)) << "\"查找\" did not open the bar";
  }
  // The find box's text replaced by `text`, as typed, and read back through the clipboard. On a
  // loaded machine a click can come before the bar is open and in place, and the box then has no
  // keyboard: the box is clicked again, after "查找" when the bar is not shown (it opens and
  // closes the bar in turn, so it is clicked only then).
  void TypeInFindBox(const std::string& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      // A "查找" clicked already may not be handled yet, however still the screen looks: clicking it
      // again would close the bar it is about to open.
      if (!Desktop::WaitFor([&] { return view_->FindBarOpen(); }, 10000)) {
        Click(view_->FindButton());
        Desktop::WaitFor([&] { return view_->FindBarOpen(); }, 5000);
      }
      Click(view_->FindEdit());
      Desktop::Get().Key("ctrl+a");
      Desktop::Get().Type(text);
      reader_->WaitStill();
      Desktop::Get().Key("ctrl+a");
      Desktop::Get().Key("ctrl+c");
      const bool held = Desktop::WaitFor([&] { return Desktop::Get().ClipboardText("UTF8_STRING", 1000) == text; }, 3000);
      Desktop::Get().Key("End");
      reader_->WaitStill();
      if (held) return;
    }
    ADD_FAILURE() << "the find box never held " << text;
  }
  int Red() const {
    const Rect r = view_->NotFoundLabel();
    return Desktop::Get().Capture(r).Count(r, kNotFoundRed, 40);
  }
  int Yellow() const {
    const Rect v = view_->View(true);
    return Desktop::Get().Capture(v).Count(v, kHitYellow, 30);
  }
  // Milliseconds from `press` until the find box shows a change (polled every 2 ms), -1 if never.
  double UntilTheBoxChanges(const Shot& before, double press) const {
    const Rect box = view_->FindEditBox();
    double seen = -1;
    Desktop::WaitFor(
        [&] {
          if (Desktop::Get().Capture(box).Diff(before, box) < 10) return false;
          seen = NowMs() - press;
          return true;
        },
        10000, 2);
    return seen;
  }

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<ReaderView> view_;
};

TEST_F(FindJourney, TheWindowTakesKeysWhileTheBigBookIsSearched) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenFindBar());
  const Rect box = view_->FindEditBox();

  // How long a typed key takes to show in the box with nothing else going on.
  std::vector<double> idle;
  for (int i = 0; i < 3; ++i) {
    TypeInFindBox("不在书中的词");
    const Shot before = Desktop::Get().Capture(box);
    const double press = NowMs();
    Desktop::Get().Type("x");
    idle.push_back(UntilTheBoxChanges(before, press));
  }
  std::sort(idle.begin(), idle.end());

  // A search of the whole book for a word it lacks, and a key typed right after Enter: the key
  // shows as soon as it would without the search, the message once the book is searched.
  std::vector<double> busy;
  double message = -1;
  for (int i = 0; i < 3; ++i) {
    TypeInFindBox("不在书中的词");
    const Shot before = Desktop::Get().Capture(box);
    Desktop::Get().Key("Return");
    const double press = NowMs();
    Desktop::Get().Type("x");
    busy.push_back(UntilTheBoxChanges(before, press));
    ASSERT_TRUE(Desktop::WaitFor([&] { return Red() > 20; }, 30000)) << "no \"没有找到\" after the search";
    if (message < 0) message = NowMs() - press;
    // The message goes with the next hit (a chapter further on); the next round shows it anew.
    TypeInFindBox("第" + std::to_string(100 * (i + 1)) + "章");
    Desktop::Get().Key("Return");
    ASSERT_TRUE(Desktop::WaitFor([&] { return Red() == 0; }, 30000));
  }
  std::sort(busy.begin(), busy.end());
  std::printf("key shown: %.0f ms idle, %.0f ms with the search under way (medians); message after %.0f ms\n",
              idle[1], busy[1], message);
  ASSERT_GE(idle[1], 0) << "a typed key never showed";
  ASSERT_GE(busy[1], 0) << "a key typed during the search never showed";
  EXPECT_LT(busy[1], idle[1] + 150) << "the key waited for the search";
  EXPECT_TRUE(reader_->Running()) << reader_->Output();
}

// "查找" opens the bar with the caret in its box: a word typed at once, without a click, is searched.
TEST_F(FindJourney, TheOpenedBarTakesTheKeysTypedAtOnce) {
  std::string text = BigBook(256u << 10);
  InsertLine(&text, text.size() / 2, "　　青鸟殷勤为探看");
  ASSERT_NO_FATAL_FAILURE(StartWith("find_at_once", text));
  const Rect v = view_->View(true);
  const Shot before = Desktop::Get().Capture(v);
  Click(view_->FindButton());
  Desktop::Get().Type("青鸟殷勤");
  reader_->WaitStill();
  Desktop::Get().Key("Return");
  const bool lit =
      Desktop::WaitFor([&] { return Desktop::Get().Capture(v).Diff(before, v) > 500 && Yellow() > 100; }, 30000);
  if (!lit) reader_->KeepShot("typed_at_once");
  EXPECT_TRUE(lit) << "the word typed after \"查找\" was not found" << (Red() > 20 ? " (\"没有找到\" shown)" : "");

  // The bar closed by its "×", the keys are the book's again: "Right" turns the page at once.
  reader_->WaitStill();
  Click(view_->FindBarClose());
  const Rect page = view_->View();
  const Shot closed = Desktop::Get().Capture(page);
  Desktop::Get().Key("Right");
  EXPECT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().Capture(page).Diff(closed, page) > 500; }, 5000))
      << "\"Right\" after the find bar closed did not turn the page";
  EXPECT_TRUE(reader_->Running()) << reader_->Output();
}

// Home and End in the find box, as typed: End goes to the end of the text, Shift+End and Shift+Home
// select to the ends (what is typed next replaces the selection).
TEST_F(FindJourney, HomeAndEndReachTheEndsOfTheFindBox) {
  ASSERT_NO_FATAL_FAILURE(StartWith("find_home_end", BigBook(64u << 10)));
  ASSERT_NO_FATAL_FAILURE(OpenFindBar());
  // The box's whole text, as the clipboard takes it from Ctrl+A and Ctrl+C; the caret left at the end.
  auto box_reads = [&](const std::string& want) {
    Desktop::Get().Key("ctrl+a");
    Desktop::Get().Key("ctrl+c");
    std::string seen;
    const bool held = Desktop::WaitFor(
        [&] { return (seen = Desktop::Get().ClipboardText("UTF8_STRING", 1000)) == want; }, 3000);
    Desktop::Get().Key("ctrl+End");
    reader_->WaitStill();
    if (!held) reader_->KeepShot("box_" + want);
    return held ? std::string() : "the box reads \"" + seen + "\", not \"" + want + "\"";
  };
  TypeInFindBox("GPL");
  for (const char* key : {"Home", "a", "End", "b"}) {
    if (key[1]) Desktop::Get().Key(key); else Desktop::Get().Type(key);
  }
  EXPECT_EQ(box_reads("aGPLb"), "") << "End after typing at the start";
  Desktop::Get().Key("Home");
  Desktop::Get().Key("shift+End");
  Desktop::Get().Type("x");
  EXPECT_EQ(box_reads("x"), "") << "Shift+End from the start";
  Desktop::Get().Type("yz");
  Desktop::Get().Key("shift+Home");
  Desktop::Get().Type("w");
  EXPECT_EQ(box_reads("w"), "") << "Shift+Home from the end";
  EXPECT_TRUE(reader_->Running()) << reader_->Output();
}

TEST_F(FindJourney, HitsNearTheEndAndBackwardsAfterNotFound) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenFindBar());
  const Rect v = view_->View(true);

  // The word half way through the book, then again near its end: the view goes there each time and
  // shows it lit.
  TypeInFindBox("青鸟殷勤");
  for (const char* where : {"half_way", "near_end"}) {
    const Shot before = Desktop::Get().Capture(v);
    Desktop::Get().Key("Return");
    const bool lit = Desktop::WaitFor([&] { return Desktop::Get().Capture(v).Diff(before, v) > 500 && Yellow() > 100; },
                                      30000);
    if (!lit) reader_->KeepShot(std::string("no_hit_") + where);
    ASSERT_TRUE(lit) << "no match lit in yellow " << where << (Red() > 20 ? " (\"没有找到\" shown)" : "");
    reader_->WaitStill();
    reader_->KeepShot(std::string("hit_") + where);
    EXPECT_EQ(Red(), 0);
  }

  // "上一个" for a word the book lacks: "没有找到" in red.
  TypeInFindBox("不在书中的词");
  Click(view_->FindPreviousButton());
  ASSERT_TRUE(Desktop::WaitFor([&] { return Red() > 20; }, 30000)) << "no \"没有找到\"";
  reader_->KeepShot("not_found");

  // "上一个" for the word again: the hit half way through the book, and the message is gone.
  TypeInFindBox("青鸟殷勤");
  const Shot before = Desktop::Get().Capture(v);
  Click(view_->FindPreviousButton());
  ASSERT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().Capture(v).Diff(before, v) > 500 && Yellow() > 100; },
                               30000))
      << "the earlier hit was not shown";
  reader_->WaitStill();
  reader_->KeepShot("hit_backwards");
  EXPECT_EQ(Red(), 0) << "\"没有找到\" stayed beside the hit";
  EXPECT_TRUE(reader_->Running()) << reader_->Output();
}

}  // namespace
}  // namespace journey
