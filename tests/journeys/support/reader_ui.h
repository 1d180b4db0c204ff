// Where the reader's controls stand on the screen, from the package's own layouts (the system bar's
// buttons from the window's right edge, pop-ups centred in the window, the bookmark panel at its
// left with its width read from the screen), and the waits a person does before the next step: until
// a part of the screen shows text or a colour. Journeys find everything this way, never through the
// program.
#pragma once

#include <string>

#include "journeys/support/desktop.h"

namespace journey::ui {

// Colours of the package.
inline constexpr uint32_t kCaption = 0xF4F6F9;   // pop-up captions and the system bar
inline constexpr uint32_t kPopupWhite = 0xFFFFFF;
inline constexpr uint32_t kTipRed = 0xDC4848;    // tips and errors (220,72,72)
inline constexpr uint32_t kPrimary = 0x3884E0;   // primary buttons (56,132,224)

// A rectangle relative to the window's client area, on the screen.
inline Rect In(const Rect& win, int x, int y, int w, int h) { return Rect{win.x + x, win.y + y, w, h}; }
inline Rect Centre(const Rect& r) { return Rect{r.x + r.w / 2, r.y + r.h / 2, 0, 0}; }

// A pop-up of the package, w x h, centred in the window.
inline Rect Popup(const Rect& win, int w, int h) { return Rect{win.x + (win.w - w) / 2, win.y + (win.h - h) / 2, w, h}; }
inline Rect At(const Rect& popup, int x, int y, int w = 0, int h = 0) { return Rect{popup.x + x, popup.y + y, w, h}; }

// Dark text pixels (r+g+b below 480) in a rectangle of the screen.
inline int TextInk(const Rect& r) { return Desktop::Get().Capture(r).Darker(r, 480); }
// Pixels of a colour (within the tolerance) in a rectangle of the screen.
inline int Pixels(const Rect& r, uint32_t color, int tolerance = 24) {
  return Desktop::Get().Capture(r).Count(r, color, tolerance);
}
inline bool WaitInk(const Rect& r, int at_least, int timeout_ms = 8000) {
  return Desktop::WaitFor([&] { return TextInk(r) >= at_least; }, timeout_ms);
}
// The book's text on the window's page, read again while waiting (the window takes its reading
// place once the book is open), then a still screen.
inline bool WaitBookText(const Reader& reader, int timeout_ms = 15000) {
  const bool shown = Desktop::WaitFor([&] {
    const Rect w = reader.Window();
    return TextInk(Rect{w.x + w.w / 3, w.y + w.h / 4, w.w / 3, w.h / 2}) > 500;
  }, timeout_ms);
  if (shown) reader.WaitStill(500, 8000);
  return shown;
}
inline bool WaitNoInk(const Rect& r, int at_most, int timeout_ms = 8000) {
  return Desktop::WaitFor([&] { return TextInk(r) <= at_most; }, timeout_ms);
}
inline bool WaitPixels(const Rect& r, uint32_t color, int at_least, int timeout_ms = 8000, int tolerance = 24) {
  return Desktop::WaitFor([&] { return Pixels(r, color, tolerance) >= at_least; }, timeout_ms);
}
// A pop-up is open when most of its caption strip has the caption colour.
inline bool PopupOpen(const Rect& popup) {
  const Rect strip{popup.x + 40, popup.y + 6, popup.w - 100, 28};
  return Pixels(strip, kCaption, 3) > strip.w * strip.h * 6 / 10;
}
// A closing pop-up shrinks away for most of a second (taking no input meanwhile): closed means its
// caption has gone and its place on the screen is still, so what is read next is what lies under it.
inline bool WaitPopup(const Rect& popup, bool open = true, int timeout_ms = 8000) {
  if (!Desktop::WaitFor([&] { return PopupOpen(popup) == open; }, timeout_ms)) return false;
  return open || Desktop::Get().WaitStill(popup, 400, timeout_ms);
}

// A click that leaves the mouse off the control at once, so no tool tip opens over the window.
inline void ClickAway(int x, int y, int away_x, int away_y) {
  Desktop& d = Desktop::Get();
  d.Click(x, y);
  d.MoveTo(away_x, away_y);
}
inline void Click(const Rect& point) { Desktop::Get().Click(point.x, point.y); }

// The system bar (35 high unless the big card is shown), buttons from the right edge: close 44,
// maximise 40, minimise 40, the main menu 40, then the account area (220): sign-in 64, automatic
// sign-in 96 or the card 120 at its right end.
inline constexpr int kBarButtons = 44 + 40 + 40 + 40;
inline Rect MenuButton(const Rect& win) { return In(win, win.w - kBarButtons + 20, 17, 0, 0); }
inline Rect SignInButton(const Rect& win) { return In(win, win.w - kBarButtons - 32, 17, 0, 0); }
inline Rect AutoSignInButton(const Rect& win) { return In(win, win.w - kBarButtons - 48, 17, 0, 0); }
inline Rect Card(const Rect& win) { return In(win, win.w - kBarButtons - 120, 0, 120, 35); }
inline Rect CloseButton(const Rect& win, int bar_height = 35) { return In(win, win.w - 44, 0, 44, bar_height); }

// The main menu under its button: 打开书, 阅读历史, 设置, 新窗口, then 关于 and 技术支持.
inline Rect MainMenu(const Rect& win) { return In(win, win.w - kBarButtons + 40 - 180, 35, 180, 202); }
inline Rect MainMenuEntry(const Rect& win, int i) {
  const Rect m = MainMenu(win);
  return Rect{m.x + 60, m.y + 4 + 16 + 32 * i + (i >= 4 ? 1 : 0), 0, 0};
}
// Opens the main menu and chooses an entry; false when the menu did not open.
inline bool OpenFromMainMenu(const Rect& win, int entry) {
  Desktop& d = Desktop::Get();
  const Rect m = MainMenu(win);
  const Rect body{m.x + 20, m.y + 10, 120, 180};
  Click(MenuButton(win));
  if (!Desktop::WaitFor([&] { return Pixels(body, kPopupWhite, 3) > body.w * body.h * 4 / 10; }, 4000)) return false;
  d.WaitStill(m, 200, 3000);
  Click(MainMenuEntry(win, entry));
  return true;
}

// The user drop-down of the small card (330 x 305, 202 left of the card button and 20 down):
// the picture, the name, then 编辑资料, 更换头像, 退出登录.
inline Rect UserCard(const Rect& win) { return In(win, Card(win).x - win.x - 202, 20, 330, 305); }
inline Rect UserCardEntry(const Rect& win, int i) {
  const Rect c = UserCard(win);
  return Rect{c.x + 60, c.y + 146 + 34 * i, 0, 0};
}

// The bookmark panel at the left of the reading page: its list of 30-pixel rows the last 220 pixels,
// the tools ("书签", then "添加" 40 wide and 8 from the panel's edge) the 34 above. Its width is read
// from the screen: the separator line (220,224,230) that runs down its right edge.
inline constexpr uint32_t kPanelLine = 0xDCE0E6;
inline int BookmarkPanelWidth(const Rect& win) {
  const Rect band = In(win, 0, win.h - 250, win.w / 2, 240);
  const Shot s = Desktop::Get().Capture(band);
  for (int x = 1; x < band.w; ++x) {
    const Rect column{band.x + x, band.y, 1, band.h};
    if (s.Count(column, kPanelLine, 4) == band.h) return x;
  }
  return 0;
}
inline Rect AddBookmarkButton(const Rect& win, int panel_w) { return In(win, panel_w - 8 - 20, win.h - 237, 0, 0); }
inline Rect BookmarkRow(const Rect& win, int panel_w, int i) { return In(win, 0, win.h - 220 + 30 * i, panel_w, 30); }
// Parts of a row, from its ends: the label after its 14-pixel lead, then the page (as wide as its
// number; the label's box here leaves room for five digits) and, under the mouse, "改名" and "删除"
// (32 wide each, 2 apart), left of the list's scroll-bar strip (13 wide) at the row's right end.
constexpr int kListBarStrip = 13;
inline Rect BookmarkLabel(const Rect& row) { return Rect{row.x + 8, row.y + 4, row.w - 30 - 68 - kListBarStrip - 8, 22}; }
inline Rect BookmarkRowButtons(const Rect& row) { return Rect{row.right() - kListBarStrip - 68, row.y + 4, 66, 22}; }
inline Rect BookmarkRename(const Rect& row) { return Rect{row.right() - kListBarStrip - 68 + 16, row.y + 15, 0, 0}; }
inline Rect BookmarkDelete(const Rect& row) { return Rect{row.right() - kListBarStrip - 34 + 16, row.y + 15, 0, 0}; }

}  // namespace journey::ui
