// Keys go where the click before them put the keyboard, in the order the X server took them, however
// soon they follow the click and however late the program or the window manager gets to it. With the
// find bar open, rounds of a click on the page, Page Down, a click in the find box, End and a letter
// are sent as a script sends them: each click with its keys in one go, or the keys 1 ms after their
// click; while the program is stopped and the rounds pile up; in storms of rounds; with the window
// manager stopped for seconds while it holds the click on the box; and after a click another client
// sends the window as an event; Page Down pressed while the button is held down on the page; a click
// on another reader's find box with its keys; storms of rounds written as a script writes them (every
// X event in one go); and a click on another program's window with keys while the reader is stopped.
// The page shows where the Page Downs took it (page p of the counting book shows p rows at its top,
// of a NumberedBook its number in two runs of rows), the find box's text (copied with Ctrl+A and
// Ctrl+C) which letters it got.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

using Step = Desktop::Step;

// `n` letters from `first` on: "abc" for ('a', 3).
std::string Letters(char first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i);
  return s;
}

// A reader started as a later run (its settings kept) with the counting book of 24 pages, its window
// where `place` ("left,right,top,bottom" on the screen) puts it, the book shown there.
std::unique_ptr<Reader> StartPlaced(const std::string& name, const std::string& place) {
  auto reader = std::make_unique<Reader>(name);
  reader->SetIni("APP", "HAJIME", "false");
  reader->SetIni("WINDOW", "POS", place);
  if (!reader->Start(reader->WriteBook("山中.txt", CountingBook(24)).string())) {
    ADD_FAILURE() << reader->Output();
    return nullptr;
  }
  if (!ReaderView(*reader).WaitForText()) {
    ADD_FAILURE() << "the book never showed";
    return nullptr;
  }
  reader->WaitForPlacementAfterOpen();
  return reader;
}

class KeysAfterClickJourney : public CountingBookJourney {
 protected:
  // The book open at its first page, the find bar open and the keyboard on the page: the counting
  // book of 24 pages, or with `numbered_pages` a NumberedBook of that many; with `place`, the counting
  // book in a window put there (StartPlaced).
  void Open(const std::string& name, int numbered_pages = 0, const std::string& place = "") {
    if (!place.empty()) {
      ASSERT_TRUE(reader_ = StartPlaced(name, place));
      view_ = std::make_unique<ReaderView>(*reader_);
    } else if (numbered_pages) {
      ASSERT_NO_FATAL_FAILURE(StartWithBook(name, Way{}, NumberedBook(numbered_pages)));
      ASSERT_TRUE(view_->WaitForNumberedPage(1)) << "page at the top: " << view_->NumberedPage();
    } else {
      ASSERT_NO_FATAL_FAILURE(StartWithCountingBook(name, Way{}, 24));
      ASSERT_TRUE(view_->WaitForRows(1)) << "rows at the top: " << view_->LeadingRows();
    }
    Click(view_->FindButton());
    ASSERT_TRUE(Desktop::WaitFor([&] { return view_->FindBarOpen(); }, 8000)) << "no find bar";
    Click(PagePoint());
  }
  void Click(const Point& p) {
    Desktop::Get().Click(p.x, p.y);
    reader_->WaitStill();
  }
  Point PagePoint() const {
    const Rect v = view_->View(true);
    return {v.x + v.w / 2, v.y + v.h - 60};
  }
  // A round: the page clicked and Page Down (or `turn`), then the find box clicked, End and the
  // letter; the keys right with their click or `gap_ms` after it, the next click a few milliseconds
  // later.
  std::vector<Step> Round(char letter, int gap_ms, const char* turn = "Page_Down") const {
    const Point page = PagePoint(), box = view_->FindEdit();
    std::vector<Step> steps = {Desktop::ClickStep(page.x, page.y)};
    if (gap_ms) steps.push_back(Desktop::PauseStep(gap_ms));
    steps.push_back(Desktop::KeyStep(turn));
    steps.push_back(Desktop::PauseStep(4));
    steps.push_back(Desktop::ClickStep(box.x, box.y));
    if (gap_ms) steps.push_back(Desktop::PauseStep(gap_ms));
    steps.push_back(Desktop::KeyStep("End"));
    steps.push_back(Desktop::KeyStep(std::string(1, letter)));
    steps.push_back(Desktop::PauseStep(4));
    return steps;
  }
  std::vector<Step> Rounds(int count, char first, int gap_ms) const {
    std::vector<Step> all;
    for (int i = 0; i < count; ++i) {
      const std::vector<Step> one = Round(static_cast<char>(first + i), gap_ms);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  // The find box's text, as Ctrl+A and Ctrl+C in it copy it.
  std::string BoxText() {
    Click(view_->FindEdit());
    Desktop::Get().Key("ctrl+a");
    Desktop::Get().Key("ctrl+c");
    std::string text;
    Desktop::WaitFor([&] { return !(text = Desktop::Get().ClipboardText("UTF8_STRING", 1000)).empty(); }, 6000);
    return text;
  }
  // After the rounds: the page they turned to and the letters the box got; then the keyboard is back
  // on the page and the box empty for what comes next.
  void Expect(int page, const std::string& letters) {
    EXPECT_TRUE(view_->WaitForRows(page, 30000, /*find_bar=*/true))
        << "the Page Downs did not take the book to page " << page << ": rows at the top "
        << view_->LeadingRows(true);
    reader_->WaitStill(500, 8000);
    EXPECT_EQ(BoxText(), letters) << "the letters typed after the clicks on the find box";
    Desktop::Get().Key("BackSpace");
    Click(PagePoint());
  }
};

// Ten rounds: each click with its keys in one go, then the keys 1 ms after their click.
TEST_F(KeysAfterClickJourney, RoundsWithTheKeysRightAfterTheirClick) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_rounds"));
  Desktop::Get().SendAtOnce(Rounds(5, 'a', 0));
  ASSERT_NO_FATAL_FAILURE(Expect(6, Letters('a', 5)));
  Desktop::Get().SendAtOnce(Rounds(5, 'f', 1));
  Expect(11, Letters('f', 5));
}

// Six rounds sent while the program is stopped (a loaded machine gives it no time), then it goes on:
// everything waits at once, and the server's order of it is all there is to go by.
TEST_F(KeysAfterClickJourney, RoundsPiledUpWhileTheProgramWasStopped) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_stopped"));
  for (int gap_ms : {0, 1}) {
    SCOPED_TRACE("keys " + std::to_string(gap_ms) + " ms after their click");
    const char first = gap_ms ? 'g' : 'a';
    reader_->Signal(SIGSTOP);
    Desktop::Sleep(200);
    Desktop::Get().SendAtOnce(Rounds(6, first, gap_ms));
    Desktop::Sleep(500);
    reader_->Signal(SIGCONT);
    ASSERT_NO_FATAL_FAILURE(Expect(gap_ms ? 13 : 7, Letters(first, 6)));
  }
}

// Storms of rounds: all at once, and a round every 2 ms.
TEST_F(KeysAfterClickJourney, StormsOfRounds) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_storms"));
  std::vector<Step> storm;
  for (int i = 0; i < 10; ++i) {
    std::vector<Step> one = Round(static_cast<char>('a' + i), 0);
    one.pop_back();  // no pause between the rounds
    storm.insert(storm.end(), one.begin(), one.end());
  }
  Desktop::Get().SendAtOnce(storm);
  ASSERT_NO_FATAL_FAILURE(Expect(11, Letters('a', 10)));
  std::vector<Step> paced;
  for (int i = 0; i < 10; ++i) {
    std::vector<Step> one = Round(static_cast<char>('k' + i), 0);
    one.back() = Desktop::PauseStep(2);
    paced.insert(paced.end(), one.begin(), one.end());
  }
  Desktop::Get().SendAtOnce(paced);
  Expect(21, Letters('k', 10));
}

// 84 rounds sent at once (over a thousand events waiting): 20 turn the page on, the others turn
// it back and on again in turn. Each key goes where its click put the keyboard: the book stands at
// page 21 (an End that reached the page would have taken it to the last) and the box has the 84
// letters in their order.
TEST_F(KeysAfterClickJourney, EightyFourRoundsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_84"));
  std::vector<Step> storm;
  std::string want;
  for (int i = 0; i < 84; ++i) {
    const char letter = static_cast<char>('a' + i % 26);
    want += letter;
    std::vector<Step> one = Round(letter, 0, i < 20 || i % 2 == 1 ? "Page_Down" : "Page_Up");
    one.pop_back();  // no pause between the rounds
    storm.insert(storm.end(), one.begin(), one.end());
  }
  Desktop::Get().SendAtOnce(storm);
  Expect(21, want);
}

// A storm as a script writes it: 84 rounds of a move to the find box, a click there, End and a
// letter, then a move to the page, a click there and Page Down: 1,008 XTest events written in one
// go (`gap_ms` 0), or each 2 ms after the one before. End typed right after the click on the box is
// the box's (on the page it would take the book to its last page), and every click comes with a
// move. The book has 172 pages: the Page Downs take it to page 85, and the box has the 84 letters in
// their order.
class KeysAfterClickStorm : public KeysAfterClickJourney, public ::testing::WithParamInterface<int> {};

TEST_P(KeysAfterClickStorm, EveryKeyGoesWhereItsClickPutTheKeyboard) {
  const int gap_ms = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_1008_" + std::to_string(gap_ms), /*numbered_pages=*/172));
  const Point page = PagePoint(), box = view_->FindEdit();
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<Step> storm;
  std::string want;
  for (int i = 0; i < 84; ++i) {
    const char letter = kLetters[i % 36];
    want += letter;
    for (const Step& step : {Desktop::ClickStep(box.x, box.y), Desktop::KeyStep("End"),
                             Desktop::KeyStep(std::string(1, letter)), Desktop::ClickStep(page.x, page.y),
                             Desktop::KeyStep("Page_Down")})
      storm.push_back(step);
  }
  Desktop::Get().SendStorm(storm, gap_ms);
  EXPECT_TRUE(view_->WaitForNumberedPage(85, 60000, /*find_bar=*/true))
      << "the Page Downs did not take the book to page 85: the page shown is " << view_->NumberedPage(true);
  reader_->KeepShot("after_the_storm");
  reader_->WaitStill(500, 8000);
  EXPECT_EQ(BoxText(), want) << "the letters typed after the clicks on the find box";
}

INSTANTIATE_TEST_SUITE_P(Storms, KeysAfterClickStorm, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "TwoMillisecondsApart" : "AllAtOnce";
                         });

// The window manager holds the click on the find box and does not run for 1 s, then 2.5 s; End and a
// letter are typed 30 ms after the click. They wait for the click and go to the box.
TEST_F(KeysAfterClickJourney, TheWindowManagerHoldsTheClickForSeconds) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_held"));
  const Point box = view_->FindEdit();
  Desktop& d = Desktop::Get();
  std::string want;
  for (int held_ms : {1000, 2500}) {
    SCOPED_TRACE("the window manager stopped for " + std::to_string(held_ms) + " ms");
    const char letter = held_ms == 1000 ? 'q' : 'r';
    want += letter;
    Click(PagePoint());
    d.HoldWindowManager(true);
    d.SendAtOnce({Desktop::ClickStep(box.x, box.y), Desktop::PauseStep(30), Desktop::KeyStep("End"),
                  Desktop::KeyStep(std::string(1, letter))});
    Desktop::Sleep(held_ms);
    d.HoldWindowManager(false);
    reader_->WaitStill(500, 8000);
  }
  EXPECT_TRUE(view_->WaitForRows(1, 10000, true)) << "End went to the page: rows " << view_->LeadingRows(true);
  EXPECT_EQ(BoxText(), want);
}

// A click sent to the window as an event (no pointer moves, the window manager takes no part) puts
// the keyboard where it lands, as a click does: in the find box, on the page, in the box again.
TEST_F(KeysAfterClickJourney, AClickSentAsAnEventPutsTheKeyboardWhereItLands) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_event"));
  const Rect win = reader_->Window();
  const Point box = view_->FindEdit(), page = PagePoint();
  Desktop& d = Desktop::Get();
  d.SendClickEvent(reader_->WindowId(), box.x - win.x, box.y - win.y);
  d.Key("End");
  d.Key("a");
  d.SendClickEvent(reader_->WindowId(), page.x - win.x, page.y - win.y);
  d.Key("Page_Down");
  d.SendClickEvent(reader_->WindowId(), box.x - win.x, box.y - win.y);
  d.Key("End");
  d.Key("b");
  EXPECT_TRUE(view_->WaitForRows(2, 10000, true)) << "Page Down after the click on the page: rows "
                                                   << view_->LeadingRows(true);
  EXPECT_EQ(BoxText(), "ab");
}

// The find box has the keyboard; the keyboard goes to another program's window and comes back to
// the reader, as the desktop moves it: the other window shown and closed again, the window
// manager's Alt+Tab there and back, a task bar's button for the other window then the reader's. The
// typing that follows goes to the find box again, as on every desktop (End there moves its caret;
// on the page it would go to the book's last page), never to the page.
TEST_F(KeysAfterClickJourney, TheFindBoxHasTheKeysAgainWhenTheWindowHasTheKeyboardBack) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_refocus"));
  Desktop& d = Desktop::Get();
  const unsigned long reader = reader_->WindowId();
  struct Way {
    const char* what;
    std::function<bool(OtherClientWindow&)> away_and_back;
  } ways[] = {
      {"another program's window shown, then closed",
       [&](OtherClientWindow& other) {
         if (!other.ShowAndTakeTheKeyboard()) return false;
         other.Close();
         return true;
       }},
      {"the window manager's Alt+Tab there and back",
       [&](OtherClientWindow& other) {
         if (!other.ShowAndTakeTheKeyboard()) return false;
         d.Activate(reader);
         if (!Desktop::WaitFor([&] { return d.ActiveWindow() == reader; }, 10000)) return false;
         d.Key("alt+Tab", 1000);
         if (!Desktop::WaitFor([&] { return d.ActiveWindow() == other.id(); }, 10000)) return false;
         Desktop::Sleep(300);
         d.Key("alt+Tab", 1000);
         return true;
       }},
      {"a task bar's buttons",
       [&](OtherClientWindow& other) {
         if (!other.ShowAndTakeTheKeyboard()) return false;
         Desktop::Sleep(300);
         d.Activate(reader);
         return true;
       }},
  };
  std::string want;
  char letter = 'a';
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    Click(view_->FindEdit());
    d.Key("End");
    d.Key(std::string(1, letter));
    want += letter++;
    OtherClientWindow other("另一个程序");
    ASSERT_TRUE(way.away_and_back(other)) << "the keyboard did not go to the other window";
    ASSERT_TRUE(Desktop::WaitFor([&] { return d.ActiveWindow() == reader; }, 10000))
        << "the keyboard did not come back to the reader";
    other.Close();
    reader_->WaitStill(300, 4000);
    d.Key("End");
    d.Key(std::string(1, letter));
    want += letter++;
    EXPECT_TRUE(view_->WaitForRows(1, 15000, true)) << "End went to the page: rows " << view_->LeadingRows(true);
    reader_->KeepShot(std::string("refocused_") + letter);
  }
  EXPECT_EQ(BoxText(), want) << "the letters typed after the keyboard came back";
}

// The reader is stopped (a busy machine gives it no time) while a person clicks another program's
// window and types there right away, then comes back with a click in the reader's find box and types
// on; the reader goes on only then. What was typed after the click on the other window is that
// program's, however late the reader gets to it, and what was typed after the way back is the find
// box's (End there moves its caret; on the page it would take the book to its last page). Five times:
// with the other window beside the reader, and lying over it (raised without the keyboard, as a
// window that opens without it), the reader raised over the place clicked on the way back.
class KeysAfterClickOnAnotherProgram : public KeysAfterClickJourney, public ::testing::WithParamInterface<bool> {};

TEST_P(KeysAfterClickOnAnotherProgram, KeysTypedThereWhileTheReaderWasStoppedGoThere) {
  const bool over = GetParam();
  // The other program's window is 300 x 200, near the screen's top left: the reader right of it, or
  // under it.
  ASSERT_NO_FATAL_FAILURE(Open(std::string("keys_after_click_other_stopped_") + (over ? "over" : "beside"), 0,
                               over ? "0,1440,0,860" : "400,1440,0,860"));
  Desktop& d = Desktop::Get();
  const unsigned long reader = reader_->WindowId();
  OtherClientWindow other("另一个程序");
  ASSERT_TRUE(other.ShowAndTakeTheKeyboard()) << "the other program's window never had the keyboard";
  Rect area;
  for (const auto& w : d.ManagedWindows())
    if (w.id == other.id()) area = w.client;
  const Point there{area.x + area.w / 2, area.y + area.h / 2};
  const Rect win = reader_->Window();
  ASSERT_EQ(there.x >= win.x && there.x < win.right() && there.y >= win.y && there.y < win.bottom(), over)
      << "the reader's window and the other program's";
  const Point box = view_->FindEdit();
  const auto other_on_top = [&] { return d.Capture({there.x, there.y, 1, 1}).At(there.x, there.y) == 0x808080u; };
  std::string to_other, to_box;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Click(box);
    ASSERT_TRUE(Desktop::WaitFor([&] { return d.ActiveWindow() == reader; }, 10000)) << "the reader has no keyboard";
    if (over) {
      other.Raise();
      ASSERT_TRUE(Desktop::WaitFor(other_on_top, 10000)) << "the other program's window is not over the reader";
      ASSERT_EQ(d.ActiveWindow(), reader) << "raising the other program's window took the keyboard";
    }
    reader_->Signal(SIGSTOP);
    Desktop::Sleep(100);
    const char away = static_cast<char>('a' + round), back = static_cast<char>('p' + round);
    d.SendAtOnce({Desktop::ClickStep(there.x, there.y), Desktop::KeyStep("End"), Desktop::KeyStep(std::string(1, away))});
    to_other += away;
    const bool went = Desktop::WaitFor([&] { return d.ActiveWindow() == other.id(); }, 10000);
    d.SendAtOnce({Desktop::ClickStep(box.x, box.y)});
    const bool came_back = Desktop::WaitFor([&] { return d.ActiveWindow() == reader; }, 10000);
    d.Key("End");
    d.Key(std::string(1, back));
    to_box += back;
    Desktop::Sleep(200);
    reader_->Signal(SIGCONT);
    ASSERT_TRUE(went) << "the click did not give the other program's window the keyboard";
    ASSERT_TRUE(came_back) << "the click in the find box did not give the reader the keyboard back";
    reader_->WaitStill(500, 8000);
  }
  EXPECT_TRUE(view_->WaitForRows(1, 10000, true)) << "End went to the page: rows " << view_->LeadingRows(true);
  EXPECT_EQ(other.Typed(), to_other) << "the letters typed right after the clicks on the other program's window";
  EXPECT_EQ(BoxText(), to_box) << "the letters typed after the way back to the find box";
}

INSTANTIATE_TEST_SUITE_P(Places, KeysAfterClickOnAnotherProgram, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OverTheReader" : "BesideTheReader";
                         });

// The button held down on the page (a selection being dragged) and Page Down pressed meanwhile: the
// page turns at once, the button still down, round after round (not after the 10 s a key waits at
// most for a click the window manager holds).
TEST_F(KeysAfterClickJourney, AKeyPressedWhileTheButtonIsHeldOnThePageActsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open("keys_after_click_held_button"));
  Desktop& d = Desktop::Get();
  for (int page = 2; page <= 5; ++page) {
    SCOPED_TRACE("Page Down to page " + std::to_string(page));
    const Point p = PagePoint();
    d.MoveTo(p.x, p.y);
    d.Press(1);
    reader_->WaitStill(300, 3000);
    d.Key("Page_Down");
    EXPECT_TRUE(view_->WaitForRows(page, 7000, /*find_bar=*/true))
        << "Page Down with the button held did not turn the page within 7 s: rows " << view_->LeadingRows(true);
    d.Release(1);
    reader_->WaitStill();
    ASSERT_TRUE(view_->WaitForRows(page, 15000, /*find_bar=*/true)) << "rows " << view_->LeadingRows(true);
  }
}

// Two readers side by side, the first one's page with the keyboard: a click on the other's find box
// with End and a letter right after it (in one go, and 1 ms later). The window manager holds the
// click, so the server gives the keys to the first reader, whose window still had the keyboard: they
// go on to the window the click gave the keyboard to, round after round, and the first reader's
// page stays where it was.
TEST_F(KeysAfterClickJourney, KeysTypedWithAClickOnAnotherReadersWindowGoThere) {
  // The first reader on the left of the screen, the other on the right (each 800 wide at least).
  ASSERT_TRUE(reader_ = StartPlaced("keys_after_click_two", "0,800,0,860"));
  view_ = std::make_unique<ReaderView>(*reader_);
  std::unique_ptr<Reader> other = StartPlaced("keys_after_click_two_other", "640,1440,0,860");
  ASSERT_TRUE(other);
  ReaderView other_view(*other);
  ASSERT_LT(view_->FindEdit().x, other->Window().x) << "the windows overlap where the first one's box is";
  Click(other_view.FindButton());
  ASSERT_TRUE(Desktop::WaitFor([&] { return other_view.FindBarOpen(); }, 8000)) << "no find bar in the other reader";
  Desktop& d = Desktop::Get();
  std::string want;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The keyboard on the first reader's page.
    Click(PagePoint());
    ASSERT_TRUE(Desktop::WaitFor([&] { return d.ActiveWindow() == reader_->WindowId(); }, 8000));
    const char letter = static_cast<char>('a' + round);
    want += letter;
    const Point box = other_view.FindEdit();
    std::vector<Step> steps = {Desktop::ClickStep(box.x, box.y)};
    if (round % 2) steps.push_back(Desktop::PauseStep(1));
    steps.push_back(Desktop::KeyStep("End"));
    steps.push_back(Desktop::KeyStep(std::string(1, letter)));
    d.SendAtOnce(steps);
    other->WaitStill(500, 8000);
  }
  EXPECT_TRUE(view_->WaitForRows(1, 5000)) << "End went to the first reader's page: rows " << view_->LeadingRows();
  // The other reader's box has every letter (copied with Ctrl+A and Ctrl+C in it).
  Click(other_view.FindEdit());
  d.Key("ctrl+a");
  d.Key("ctrl+c");
  std::string text;
  Desktop::WaitFor([&] { return !(text = d.ClipboardText("UTF8_STRING", 1000)).empty(); }, 6000);
  EXPECT_EQ(text, want) << "the letters typed right after the clicks on the other reader's find box";
}

}  // namespace
}  // namespace journey
