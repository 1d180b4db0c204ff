// The reader's own message box ("提示", where the desktop could show no file dialog) and the
// desktop's file dialog, as a person meets them: the box takes its keys (Return and Space its "确定",
// Escape its close); the box or dialog stays above the window it belongs to, and a click on that
// window, a task bar's button for it or its close brings the box or dialog to the front, while the
// window is never kept above other programs. And the end of the program (the desktop's SIGTERM or
// SIGHUP, the window manager's close) is clean whatever stands over the page: the box, a menu, a
// pop-up, a drag under way: code 0, the place read kept for the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

// The reader with no dialog program on its PATH (so "＋ 打开书" shows its own box) or with the
// desktop's, a book open at its first page.
struct Session {
  std::unique_ptr<Reader> reader;
  std::unique_ptr<ReaderView> view;
  fs::path book;

  bool Start(const std::string& name, bool dialog_program) {
    reader = std::make_unique<Reader>(name);
    Desktop::Get().SetClickMode(ClickMode::kGlide);
    if (!dialog_program) {
      const fs::path bin = reader->books().parent_path() / "bin";
      fs::create_directories(bin);
      reader->SetEnv("PATH", bin.string());
    }
    book = reader->WriteBook("山中.txt", CountingBook(12));
    return Restart();
  }
  bool Restart() {
    if (!reader->Start(book.string(), 60000)) return false;
    view = std::make_unique<ReaderView>(*reader);
    if (!view->WaitForText()) return false;
    reader->WaitStill();
    return true;
  }
  // A click on the page, then Page Down `presses` times; true once the page shows `rows` rows.
  bool Turn(int presses, int rows) {
    const Rect v = view->View();
    Desktop::Get().Click(v.x + v.w / 2, v.y + v.h - 60);
    for (int i = 0; i < presses; ++i) Desktop::Get().Key("Page_Down");
    return view->WaitForRows(rows);
  }
  // The reader's own box, while it shows.
  bool Box(Desktop::Window* out = nullptr) const { return MessageBoxShown(*reader, out); }
  // "＋ 打开书" with no dialog program: the box comes.
  bool OpenBox(Desktop::Window* box) {
    const Point open = view->MainOpenButton();
    Desktop::Get().Click(open.x, open.y);
    if (!Desktop::WaitFor([&] { return Box(box); }, 20000)) return false;
    Desktop::Get().WaitStill(box->client, 300, 4000);
    return true;
  }
};

// A point of the reader's window that none of `over` (windows in front of it) covers, with room
// for their frames: the middle of its right or left edge, or a corner.
Point Uncovered(const Rect& w, const std::vector<Rect>& over) {
  const Point candidates[] = {{w.right() - 40, w.y + w.h / 2}, {w.x + 40, w.y + w.h / 2},
                              {w.right() - 40, w.bottom() - 40}, {w.x + 40, w.bottom() - 40},
                              {w.right() - 40, w.y + 120},       {w.x + 40, w.y + 120}};
  for (const Point& p : candidates) {
    bool free = true;
    for (const Rect& r : over)
      if (p.x >= r.x - 40 && p.x < r.right() + 40 && p.y >= r.y - 40 && p.y < r.bottom() + 40) free = false;
    if (free) return p;
  }
  return candidates[0];
}

Rect Managed(unsigned long id) {
  for (const auto& m : Desktop::Get().ManagedWindows())
    if (m.id == id) return m.client;
  return Rect{};
}

// ---- The box's keys ----

struct KeyWay {
  const char* name;
  std::vector<std::string> keys;
};

class BoxKeysJourney : public ::testing::TestWithParam<KeyWay> {};

// Each way closes the box, with nothing else in the window; the keys after it are the page's again.
TEST_P(BoxKeysJourney, TheBoxTakesItsKeys) {
  Session s;
  ASSERT_TRUE(s.Start(std::string("box_keys_") + GetParam().name, false)) << s.reader->Output();
  ASSERT_TRUE(s.Turn(1, 2)) << "the keys did not turn the page before the box";
  Desktop::Window box;
  ASSERT_TRUE(s.OpenBox(&box)) << "no box" << s.reader->Output();
  EXPECT_EQ(Desktop::Get().ActiveWindow(), box.id) << "the box does not have the keyboard";
  for (const std::string& key : GetParam().keys) Desktop::Get().Key(key);
  EXPECT_TRUE(Desktop::WaitFor([&] { return !s.Box(); }, 10000)) << "the keys left the box open";
  s.reader->KeepShot("after_keys");
  EXPECT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().ActiveWindow() == s.reader->WindowId(); }, 10000))
      << "the window did not have the keyboard back";
  EXPECT_TRUE(s.Turn(2, 4)) << "the keys did not reach the page after the box: " << s.view->LeadingRows();
  EXPECT_TRUE(s.reader->Running());
}

INSTANTIATE_TEST_SUITE_P(Keys, BoxKeysJourney,
                         ::testing::Values(KeyWay{"Return", {"Return"}}, KeyWay{"KeypadEnter", {"KP_Enter"}},
                                           KeyWay{"Space", {"space"}}, KeyWay{"Escape", {"Escape"}},
                                           KeyWay{"TabThenReturn", {"Tab", "Return"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Above its window ----

// `front` (the box or the dialog) belongs to the reader's window: the desktop keeps it above that
// window (transient for it), and the window is not kept above other programs. With another
// program's window in front, a click on the reader's window, its task bar button and its close each
// bring `front` to the front with the keyboard, closing nothing; then its Escape gives the window its
// keys back, and the window is still kept above nothing.
void ExpectTheWindowToBringItToTheFront(Session& s, const Desktop::Window& front, const std::function<bool()>& up) {
  Desktop& desk = Desktop::Get();
  const unsigned long main = s.reader->WindowId();
  EXPECT_EQ(desk.TransientFor(front.id), main) << "not the window's own";
  EXPECT_FALSE(desk.KeptAbove(main)) << "the window is kept above other programs";
  EXPECT_FALSE(desk.KeptAbove(front.id)) << "kept above other programs";
  const Rect w = s.reader->Window();
  Rect elsewhere;
  const struct {
    const char* what;
    std::function<void()> act;
  } ways[] = {
      {"a click on the window",
       [&] {
         const Point bare = Uncovered(w, {front.client, elsewhere});
         desk.Click(bare.x, bare.y);
       }},
      {"the window's task bar button", [&] { desk.Activate(main); }},
      {"the window manager's close of the window", [&] { desk.CloseWindow(main); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    OtherClientWindow other("elsewhere");
    ASSERT_TRUE(other.ShowAndTakeTheKeyboard());
    elsewhere = Managed(other.id());
    way.act();
    EXPECT_TRUE(Desktop::WaitFor([&] { return desk.ActiveWindow() == front.id && desk.StandsAbove(front.id, main); }, 10000))
        << "not in front with the keyboard: active " << desk.ActiveWindow();
    s.reader->KeepShot(std::string("front_") + way.what);
    EXPECT_TRUE(up()) << "it went";
    EXPECT_TRUE(s.reader->Running()) << "the program ended under it";
  }
  desk.Key("Escape");
  ASSERT_TRUE(Desktop::WaitFor([&] { return !up(); }, 15000)) << "Escape left it open";
  EXPECT_FALSE(desk.KeptAbove(main)) << "the window is kept above other programs after it";
  EXPECT_TRUE(s.Turn(2, 3)) << "the keys did not reach the page after it: " << s.view->LeadingRows();
}

TEST(AboveItsWindowJourney, TheBox) {
  Session s;
  ASSERT_TRUE(s.Start("box_above", false)) << s.reader->Output();
  Desktop::Window box;
  ASSERT_TRUE(s.OpenBox(&box)) << "no box" << s.reader->Output();
  ExpectTheWindowToBringItToTheFront(s, box, [&] { return s.Box(); });
}

// The desktop's file dialog is the window's modal dialog the same way.
TEST(AboveItsWindowJourney, TheDesktopsFileDialog) {
  Session s;
  ASSERT_TRUE(s.Start("dialog_above", true)) << s.reader->Output();
  const Point open = s.view->MainOpenButton();
  Desktop::Get().Click(open.x, open.y);
  Desktop::Window dialog;
  ASSERT_TRUE(Desktop::WaitFor([&] { return FileDialogShown(&dialog); }, 30000)) << "no file dialog" << s.reader->Output();
  Desktop::Sleep(800);
  ExpectTheWindowToBringItToTheFront(s, dialog, [] { return FileDialogShown(); });
}

// ---- The end, whatever is up ----

enum class Up { kBox, kMainMenu, kPageMenu, kExitDialog, kAboutPage, kWindowMove, kPageDrag, kFindTextDrag };
enum class End { kSigterm, kSighup, kWindowManagersClose };

struct EndCase {
  Up up;
  End end;
};

std::string UpName(Up up) {
  switch (up) {
    case Up::kBox: return "Box";
    case Up::kMainMenu: return "MainMenu";
    case Up::kPageMenu: return "PageMenu";
    case Up::kExitDialog: return "ExitDialog";
    case Up::kAboutPage: return "AboutPage";
    case Up::kWindowMove: return "WindowMove";
    case Up::kPageDrag: return "PageDrag";
    case Up::kFindTextDrag: return "FindTextDrag";
  }
  return "";
}
std::string EndName(End end) {
  switch (end) {
    case End::kSigterm: return "Sigterm";
    case End::kSighup: return "Sighup";
    case End::kWindowManagersClose: return "WindowManagersClose";
  }
  return "";
}
std::string CaseName(const EndCase& c) { return UpName(c.up) + EndName(c.end); }
void PrintTo(const EndCase& c, std::ostream* os) { *os << CaseName(c); }

class EndJourney : public ::testing::TestWithParam<EndCase> {
 protected:
  // Brings up what the case has over the page; false (with the reason) when it did not come.
  ::testing::AssertionResult BringUp(Session& s) {
    Desktop& desk = Desktop::Get();
    const Rect w = s.reader->Window();
    const Rect v = s.view->View();
    switch (GetParam().up) {
      case Up::kBox: {
        Desktop::Window box;
        if (!s.OpenBox(&box)) return ::testing::AssertionFailure() << "no box";
        return ::testing::AssertionSuccess();
      }
      case Up::kMainMenu: {
        const Rect m = ui::MainMenu(w);
        const Rect body{m.x + 20, m.y + 10, 120, 180};
        ui::Click(ui::MenuButton(w));
        if (!Desktop::WaitFor([&] { return ui::Pixels(body, ui::kPopupWhite, 3) > body.w * body.h * 4 / 10; }, 8000))
          return ::testing::AssertionFailure() << "no main menu";
        return ::testing::AssertionSuccess();
      }
      case Up::kPageMenu: {
        const Point at{v.x + v.w / 2, v.y + v.h / 2};
        const Rect menu{at.x, at.y, 120, 40};
        const Shot before = desk.Capture();
        desk.Click(at.x, at.y, 3);
        if (!Desktop::WaitFor([&] { return desk.Capture().Diff(before, menu, 3) > 800; }, 8000))
          return ::testing::AssertionFailure() << "no menu at the right click";
        return ::testing::AssertionSuccess();
      }
      case Up::kFindTextDrag: {
        const Point find = s.view->FindButton();
        desk.Click(find.x, find.y);
        if (!Desktop::WaitFor([&] { return s.view->FindBarOpen(); }, 8000)) return ::testing::AssertionFailure() << "no find bar";
        const Point edit = s.view->FindEdit();
        desk.Click(edit.x, edit.y);
        desk.Type("山中山中");
        desk.Key("ctrl+a");
        Desktop::Sleep(500);
        const Rect box = s.view->FindEditBox();
        // The selected text taken and dragged out of the box, the button held.
        desk.MoveTo(box.x + 12, box.y + box.h / 2);
        desk.Press(1);
        for (int i = 1; i <= 10; ++i) {
          desk.MoveTo(box.x + 12 + 4 * i, box.y + box.h / 2 + 12 * i);
          Desktop::Sleep(40);
        }
        return ::testing::AssertionSuccess();
      }
      case Up::kExitDialog: {
        const Point close = s.view->CloseBox();
        desk.Click(close.x, close.y);
        const Rect area = ReaderView::ExitDialogArea(w);
        if (!Desktop::WaitFor([&] { return ReaderView::AccentIn(area).x >= 0; }, 8000))
          return ::testing::AssertionFailure() << "no exit dialog";
        return ::testing::AssertionSuccess();
      }
      case Up::kAboutPage: {
        if (!ui::OpenFromMainMenu(w, 4)) return ::testing::AssertionFailure() << "no main menu";
        if (!ui::WaitPopup(ui::Popup(w, 360, 220))) return ::testing::AssertionFailure() << "no about page";
        return ::testing::AssertionSuccess();
      }
      case Up::kWindowMove:
      case Up::kPageDrag: {
        // The title strip's empty middle moves the window; on the page the press selects text.
        const Point from = GetParam().up == Up::kWindowMove ? Point{w.x + w.w / 2, w.y + 17}
                                                             : Point{v.x + v.w / 3, v.y + v.h / 3};
        desk.MoveTo(from.x, from.y);
        desk.Press(1);
        for (int i = 1; i <= 10; ++i) {
          desk.MoveTo(from.x + 6 * i, from.y + 8 * i);
          Desktop::Sleep(40);
        }
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "unknown case";
  }
};

TEST_P(EndJourney, TheEndIsCleanAndKeepsThePlace) {
  Session s;
  ASSERT_TRUE(s.Start("end_" + CaseName(GetParam()), false)) << s.reader->Output();
  ASSERT_TRUE(s.Turn(3, 4)) << s.view->LeadingRows();
  const ::testing::AssertionResult up = BringUp(s);
  // A held button is let go whatever happens next.
  struct Release {
    bool held;
    ~Release() {
      if (held) Desktop::Get().Release(1);
    }
  } release{GetParam().up == Up::kWindowMove || GetParam().up == Up::kPageDrag || GetParam().up == Up::kFindTextDrag};
  ASSERT_TRUE(up);
  s.reader->KeepShot("up");
  switch (GetParam().end) {
    case End::kSigterm: s.reader->Signal(SIGTERM); break;
    case End::kSighup: s.reader->Signal(SIGHUP); break;
    case End::kWindowManagersClose: Desktop::Get().CloseWindow(s.reader->WindowId()); break;
  }
  EXPECT_EQ(s.reader->WaitExit(15000), 0) << "not a clean end\n" << s.reader->Output();
  if (release.held) {
    Desktop::Get().Release(1);
    release.held = false;
  }
  ASSERT_TRUE(s.Restart()) << s.reader->Output();
  EXPECT_TRUE(s.view->WaitForRows(4)) << "not reopened where it was: " << s.view->LeadingRows();
  s.reader->Kill();
}

std::vector<EndCase> EndCases() {
  std::vector<EndCase> out;
  for (Up up : {Up::kBox, Up::kMainMenu, Up::kPageMenu, Up::kExitDialog, Up::kAboutPage, Up::kWindowMove,
                Up::kPageDrag, Up::kFindTextDrag})
    for (End end : {End::kSigterm, End::kSighup, End::kWindowManagersClose}) {
      // The window manager's close of a window whose box is up brings the box to the front (above).
      if (up == Up::kBox && end == End::kWindowManagersClose) continue;
      out.push_back({up, end});
    }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Ends, EndJourney, ::testing::ValuesIn(EndCases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace journey
