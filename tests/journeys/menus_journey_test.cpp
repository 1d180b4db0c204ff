// The reader's menus as a person uses them, by mouse and by keys: the "视图" menu under its button,
// the "复制" pop-up beside a fresh selection and the page's right-click menu; and a tooltip, after
// which the wheel still scrolls the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

class MenusJourney : public CountingBookJourney {
 protected:
  void Open(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(StartWithCountingBook(name));
    reader_->WaitStill();
  }
  void Settle() { reader_->WaitStill(300); }
  // Whether `shown` comes true within a few seconds (a loaded machine paints late).
  static bool Until(const std::function<bool()>& shown) { return Desktop::WaitFor(shown, 8000); }
  // Another program owns the clipboard with this text (so a copy that follows is seen to replace it).
  void ClipboardFromElsewhere(const std::string& text) {
    const std::string cmd = "printf '%s' '" + text + "' | DISPLAY=" + Desktop::Get().display() +
                            " xclip -selection clipboard -i >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().ClipboardText("UTF8_STRING", 3000) == text; }, 15000));
  }
  // Waits until the clipboard holds a text other than `old`, as another client reads it; that text
  // (empty on time-out).
  static std::string NewClipboard(const std::string& old, int timeout_ms = 15000) {
    std::string got;
    Desktop::WaitFor(
        [&] {
          got = Desktop::Get().ClipboardText("UTF8_STRING", 3000);
          return !got.empty() && got != old;
        },
        timeout_ms, 200);
    return got != old ? got : std::string();
  }
  // Drags over the page's first row of text, from its start rightwards, and lets go.
  Point SelectFirstRow() {
    const std::vector<Band> bands = view_->Bands();
    EXPECT_FALSE(bands.empty());
    const Rect v = view_->View();
    const int y = bands.empty() ? v.y + 40 : (bands[0].top + bands[0].bottom) / 2;
    // The text begins at the page's left margin (40 pixels); the title row is about 150 wide.
    Desktop::Get().Drag(v.x + 44, y, v.x + 170, y, 16);
    Settle();
    return {v.x + 170, y};
  }
  // Ink of dark text (r+g+b below 330) in a rectangle: an enabled menu row's caption has plenty, a
  // disabled (grey) one none.
  static int DarkText(const Rect& r) { return Desktop::Get().Capture(r).Darker(r, 330); }
  // Pixels of the rectangle that changed since `before`, however slightly (a white menu over the
  // near-white page differs by a few levels only).
  static int Changed(const Shot& before, const Rect& r) { return Desktop::Get().Capture().Diff(before, r, 3); }
};

// The "视图" menu opens under its button with its four entries in rows; a click on an entry opens
// its option pop-up; Alt+V, Down and Enter do the same from the keyboard; Escape closes the menu.
TEST_F(MenusJourney, ViewMenuByClickAndByKeys) {
  ASSERT_NO_FATAL_FAILURE(Open("menu_view"));
  const Rect w = reader_->Window();
  const Point button = view_->ViewMenuButton();
  // The menu's place: under the button, four rows of 32 pixels.
  const Rect menu{button.x - 32, button.y + 18, 160, 136};
  const Rect middle{w.x + w.w / 2 - 150, w.y + w.h / 2 - 120, 300, 240};
  const Shot before = Desktop::Get().Capture();

  Desktop::Get().Click(button.x, button.y);
  EXPECT_TRUE(Until([&] { return Changed(before, menu) > 2000; })) << "no menu under the button";
  Settle();
  reader_->KeepShot("view_menu");
  // Each of the four rows carries its (enabled, dark) caption: the rows are not drawn over each other.
  for (int row = 0; row < 4; ++row) {
    const Rect r{menu.x + 8, menu.y + 4 + 32 * row + 6, 120, 20};
    EXPECT_TRUE(Until([&] { return DarkText(r) > 30; })) << "row " << row << " has no caption";
  }
  // The first entry opens the text-colour pop-up over the window.
  Desktop::Get().Click(menu.x + 60, menu.y + 4 + 16);
  Settle();
  reader_->KeepShot("text_colour_popup");
  EXPECT_TRUE(Until([&] { return Desktop::Get().Capture().Diff(before, middle) > 5000; })) << "no pop-up after the menu's first entry";
  EXPECT_TRUE(Until([&] { return Changed(before, menu) < 500; })) << "the menu stayed open";
  // Its "确定" button (the accent one) closes it.
  const Point ok = ReaderView::AccentIn({w.x + w.w / 4, w.y + w.h / 4, w.w / 2, w.h / 2 + 60});
  ASSERT_GE(ok.x, 0) << "no accent button in the pop-up";
  Desktop::Get().Click(ok.x, ok.y);
  Settle();
  EXPECT_TRUE(Until([&] { return Desktop::Get().Capture().Diff(before, middle) < 500; })) << "the pop-up did not close";

  // By keys: Alt+V opens it, Down twice reaches the second entry, Enter opens the shadow pop-up.
  Desktop::Get().Key("alt+v");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, menu) > 2000; })) << "Alt+V opened no menu";
  Desktop::Get().Key("Down");
  Desktop::Get().Key("Down");
  Settle();
  reader_->KeepShot("view_menu_keys");
  Desktop::Get().Key("Return");
  Settle();
  reader_->KeepShot("text_shadow_popup");
  EXPECT_TRUE(Until([&] { return Desktop::Get().Capture().Diff(before, middle) > 5000; })) << "Enter opened no pop-up";
  const Point ok2 = ReaderView::AccentIn({w.x + w.w / 4, w.y + w.h / 4, w.w / 2, w.h / 2 + 60});
  ASSERT_GE(ok2.x, 0);
  // "取消" stands left of "确定".
  Desktop::Get().Click(ok2.x - 92, ok2.y);
  Settle();
  EXPECT_TRUE(Until([&] { return Desktop::Get().Capture().Diff(before, middle) < 500; })) << "the shadow pop-up did not close";

  // Escape closes the menu and nothing else happens.
  Desktop::Get().Key("alt+v");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, menu) > 2000; }));
  Desktop::Get().Key("Escape");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, menu) < 500; })) << "Escape left the menu open";
  EXPECT_TRUE(reader_->Running());
}

// A selection made with the mouse offers "复制" beside it; a click copies to the desktop clipboard.
// The same pop-up works with Down and Enter, and Escape closes it.
// "新窗口" in the main menu (≡) starts a second reader, with no book: its own window shows the start
// page beside the first one, which keeps its book.
TEST_F(MenusJourney, NewWindowFromTheMainMenuStartsASecondReader) {
  ASSERT_NO_FATAL_FAILURE(Open("menu_new_window"));
  const Rect w = reader_->Window();
  const unsigned long first = reader_->WindowId();
  ASSERT_TRUE(ui::OpenFromMainMenu(w, 3)) << "no main menu";  // 新窗口
  Desktop::Window second;
  EXPECT_TRUE(Desktop::WaitFor(
      [&] {
        for (const auto& win : Desktop::Get().ManagedWindows())
          if (win.id != first && win.viewable && win.client.w > 600 && win.client.h > 400 && win.title == "TavoReader") {
            second = win;
            return true;
          }
        return false;
      },
      20000))
      << "no second reader window";
  if (second.id == 0) return;
  Desktop::Get().WaitStill(second.client, 400, 8000);
  reader_->KeepShot("new_window");
  // The second window shows the start page: its button to open a book, where the first window
  // shows text.
  EXPECT_NE(second.pid, 0);
  const Rect open_button{second.client.x + (second.client.w - 560) / 2 + 20, second.client.y + 36 + 41 + 40 + 44 + 30 + 4, 160, 28};
  EXPECT_GT(ui::Pixels(open_button, ui::kPrimary, 24), 500) << "the second reader does not show its start page";
  EXPECT_TRUE(reader_->Running());
}

TEST_F(MenusJourney, SelectionPopUpCopiesByClickAndByKeys) {
  ASSERT_NO_FATAL_FAILURE(Open("menu_selection"));
  ClipboardFromElsewhere("other");
  const Shot before = Desktop::Get().Capture();
  Point end = SelectFirstRow();
  reader_->KeepShot("selection_popup");
  const Rect popup{end.x, end.y, 120, 40};
  EXPECT_TRUE(Until([&] { return Changed(before, popup) > 800; })) << "no pop-up beside the selection";
  EXPECT_TRUE(Until([&] { return DarkText({popup.x + 10, popup.y + 8, 80, 24}) > 30; })) << "the pop-up has no \"复制\"";
  Desktop::Get().Click(popup.x + 60, popup.y + 20);
  const std::string got = NewClipboard("other");
  ASSERT_FALSE(got.empty()) << "the click on 复制 copied nothing";
  EXPECT_EQ(got.rfind("第1章", 0), 0u) << got;
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, popup) < 300; })) << "the pop-up stayed after the copy";

  // By keys.
  ClipboardFromElsewhere("other");
  end = SelectFirstRow();
  Desktop::Get().Key("Down");
  Settle();
  reader_->KeepShot("selection_popup_keys");
  Desktop::Get().Key("Return");
  const std::string by_keys = NewClipboard("other");
  ASSERT_FALSE(by_keys.empty()) << "Down and Enter on the pop-up copied nothing";
  EXPECT_EQ(by_keys.rfind("第1章", 0), 0u) << by_keys;

  // Escape closes it without a copy.
  ClipboardFromElsewhere("other");
  end = SelectFirstRow();
  EXPECT_TRUE(Until([&] { return Changed(before, {end.x, end.y, 120, 40}) > 800; }));
  Desktop::Get().Key("Escape");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, {end.x, end.y, 120, 40}) < 300; })) << "Escape left the pop-up open";
  EXPECT_EQ(Desktop::Get().ClipboardText(), "other");
}

// The right-click menu: "复制" is grey and does nothing without a selection; with the whole book
// selected (Ctrl+A) it copies. The menu key opens the same menu; Escape closes it.
TEST_F(MenusJourney, ContextMenuOffersCopyOnlyWithASelection) {
  ASSERT_NO_FATAL_FAILURE(Open("menu_context"));
  ClipboardFromElsewhere("other");
  const Rect v = view_->View();
  const Point at{v.x + v.w / 2, v.y + v.h / 2};
  const Shot before = Desktop::Get().Capture();
  Desktop::Get().Click(at.x, at.y, 3);
  Settle();
  reader_->KeepShot("context_menu_no_selection");
  const Rect menu{at.x, at.y, 120, 40};
  EXPECT_TRUE(Until([&] { return Changed(before, menu) > 800; })) << "no menu at the right click";
  Settle();
  EXPECT_LT(DarkText({menu.x + 10, menu.y + 8, 80, 24}), 5) << "复制 is offered with nothing selected";
  EXPECT_GT(Desktop::Get().Capture(menu).Ink({menu.x + 10, menu.y + 8, 80, 24}, 0xFFFFFF, 30), 20)
      << "the grey 复制 is not shown at all";
  Desktop::Get().Click(menu.x + 60, menu.y + 20);
  Settle();
  EXPECT_EQ(Desktop::Get().ClipboardText(), "other") << "the grey 复制 copied";
  Desktop::Get().Key("Escape");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(before, menu) < 300; })) << "Escape left the menu open";

  // The whole book selected: the menu's 复制 is dark and copies it.
  Desktop::Get().Click(at.x, at.y);
  Settle();
  Desktop::Get().Key("ctrl+a");
  Settle();
  Desktop::Get().Click(at.x, at.y, 3);
  Settle();
  reader_->KeepShot("context_menu_selection");
  EXPECT_TRUE(Until([&] { return DarkText({menu.x + 10, menu.y + 8, 80, 24}) > 30; })) << "复制 is not offered with the book selected";
  Desktop::Get().Click(menu.x + 60, menu.y + 20);
  const std::string whole = NewClipboard("other");
  ASSERT_FALSE(whole.empty()) << "复制 in the right-click menu copied nothing";
  EXPECT_NE(whole.find("第12章"), std::string::npos) << "not the whole book";

  // The menu key opens it as well (at the pointer, over the page), and Escape closes it.
  Desktop::Get().MoveTo(at.x, at.y);
  Settle();
  const Shot again = Desktop::Get().Capture();
  Desktop::Get().Key("Menu");
  Settle();
  reader_->KeepShot("context_menu_key");
  EXPECT_TRUE(Until([&] { return Changed(again, menu) > 800; })) << "the menu key opened no menu";
  Desktop::Get().Key("Escape");
  Settle();
  EXPECT_TRUE(Until([&] { return Changed(again, menu) < 300; }));
}

// A tooltip comes after a moment over a button, as a window of its own that the window manager
// neither frames nor activates; the wheel over the page still scrolls, before and after a click.
TEST_F(MenusJourney, TooltipLeavesTheWheelToThePage) {
  ASSERT_NO_FATAL_FAILURE(Open("menu_tooltip"));
  Desktop& desk = Desktop::Get();
  const unsigned long main = reader_->WindowId();
  const Point find = view_->FindButton();
  desk.MoveTo(find.x - 3, find.y);
  desk.MoveTo(find.x, find.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return !reader_->OtherWindows().empty(); }, 10000)) << "no tooltip came";
  reader_->KeepShot("tooltip");
  const auto tips = reader_->OtherWindows();
  for (const auto& managed : desk.ManagedWindows())
    for (const auto& tip : tips) EXPECT_NE(managed.id, tip.id) << "the tooltip is a window the window manager manages";
  EXPECT_EQ(desk.ActiveWindow(), main) << "the tooltip took the activation";

  const Rect v = view_->View();
  const int top = view_->FirstRowTop();
  desk.Wheel(v.x + v.w / 2, v.y + v.h / 2, -2);
  reader_->WaitStill();
  EXPECT_TRUE(Desktop::WaitFor([&] { return view_->FirstRowTop() != top; }, 5000)) << "the wheel stopped after the tooltip";
  EXPECT_TRUE(Desktop::WaitFor([&] { return reader_->OtherWindows().empty(); }, 5000)) << "the tooltip stayed";
  // Again over a button, then a click into the page and the wheel once more.
  desk.MoveTo(find.x - 3, find.y);
  desk.MoveTo(find.x, find.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return !reader_->OtherWindows().empty(); }, 10000));
  desk.Click(v.x + v.w / 2, v.y + v.h / 2);
  reader_->WaitStill();
  // The vertical bar's thumb, not the text: a notch may move the view within a page's empty paper.
  const Rect bar{v.right(), v.y, 13, v.h};
  const Shot clicked = desk.Capture(bar);
  desk.Wheel(v.x + v.w / 2, v.y + v.h / 2, 1);
  reader_->WaitStill();
  EXPECT_TRUE(Desktop::WaitFor([&] { return desk.Capture(bar).Diff(clicked, bar) > 20; }, 5000)) << "no wheel after a click";
  reader_->KeepShot("wheel_after_click");
  EXPECT_EQ(desk.ActiveWindow(), main);
}

}  // namespace
}  // namespace journey
