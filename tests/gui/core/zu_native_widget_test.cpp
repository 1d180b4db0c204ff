// The native window: frameless geometry (hit codes, minimum size, borderless desktop window), the
// caption strip, the window commands and the "NativeClose" veto, "ExitMainLoop" ending ZuGuiRun,
// the maximise box, and the shadow companion (its bitmap composed, never shown).
#include <SDL.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_theme_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/png_fixture.h"
#include "test_support/test_util.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

// The desktop's window of a framework window, found by its unique title.
SDL_Window* DesktopWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 512; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (std::string(SDL_GetWindowTitle(w)) == title) return w;
  return nullptr;
}

LRESULT HitAt(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
}

}  // namespace

TEST(NativeWidget, ResizableWindowsAnswerBorderCodesInAFourPixelBand) {
  LayoutWindow w(R"(<Window Size="200,100" resizeable="true"/>)");
  ASSERT_TRUE(IsWindow(w.hwnd()));
  const struct {
    int x, y;
    LRESULT code;
  } cases[] = {{0, 0, HTTOPLEFT},      {4, 4, HTTOPLEFT},     {5, 0, HTTOP},          {195, 4, HTTOP},
               {196, 0, HTTOPRIGHT},   {199, 4, HTTOPRIGHT},  {0, 5, HTLEFT},         {4, 95, HTLEFT},
               {0, 96, HTBOTTOMLEFT},  {4, 99, HTBOTTOMLEFT}, {5, 96, HTBOTTOM},      {195, 99, HTBOTTOM},
               {196, 96, HTBOTTOMRIGHT}, {199, 99, HTBOTTOMRIGHT}, {196, 50, HTRIGHT}, {199, 5, HTRIGHT},
               {5, 5, HTCLIENT},       {100, 50, HTCLIENT},   {195, 95, HTCLIENT}};
  for (const auto& c : cases) EXPECT_EQ(HitAt(w.hwnd(), c.x, c.y), c.code) << c.x << "," << c.y;
  // The desktop moves and sizes the borderless window through these codes.
  EXPECT_EQ(velm::testing::DesktopHitTest(w.hwnd(), 0, 0), velm::testing::DesktopDrag::kTopLeft);
  EXPECT_EQ(velm::testing::DesktopHitTest(w.hwnd(), 199, 50), velm::testing::DesktopDrag::kRight);
  // Maximised, no border is left to drag.
  SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(HitAt(w.hwnd(), 0, 0), HTCLIENT);
}

namespace {

// A widget that marks every message it is forwarded as handled with 1, as the reading widget does.
class HandlesEverything : public ZuWidget {
 public:
  using ZuWidget::ZuWidget;
  int ForwardMessage(HWND, UINT, WPARAM, LPARAM, ZuHandledFlag* handled) override {
    if (handled) *handled = 1;
    return 1;
  }
};
ZuWidget* NewHandlesEverything(ZuWidget* parent) { return new HandlesEverything(parent); }

}  // namespace

TEST(NativeWidget, TheWindowsOwnAnswersStandOverAWidgetThatHandlesEveryMessage) {
  ScopedWidgetTag tag{"Widget", &NewHandlesEverything};
  LayoutWindow w(R"(<Window Size="200,100" resizeable="true"><Widget id="eater"/></Window>)");
  ASSERT_NE(dynamic_cast<HandlesEverything*>(w.root->FindElement(u"eater")), nullptr);
  EXPECT_EQ(HitAt(w.hwnd(), 199, 50), HTRIGHT);
  EXPECT_EQ(HitAt(w.hwnd(), 100, 99), HTBOTTOM);
  EXPECT_EQ(velm::testing::DesktopHitTest(w.hwnd(), 199, 99), velm::testing::DesktopDrag::kBottomRight);
  EXPECT_EQ(HitAt(w.hwnd(), 100, 50), HTCLIENT);
  // The default processing still maximises, restores, minimises and closes the window.
  SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(w.hwnd()));
  SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(w.hwnd()));
  RECT r{};
  GetWindowRect(w.hwnd(), &r);
  EXPECT_EQ(r.right - r.left, 200);
  w.root->ExecCommand(u"Minimize", nullptr);
  EXPECT_TRUE(IsIconic(w.hwnd()));
  SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(w.hwnd()));
  SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST(NativeWidget, FixedWindowsAreClientEverywhere) {
  LayoutWindow w(R"(<Window Size="200,100"/>)");
  for (POINT p : {POINT{0, 0}, POINT{199, 99}, POINT{100, 0}}) EXPECT_EQ(HitAt(w.hwnd(), p.x, p.y), HTCLIENT);
}

TEST(NativeWidget, IsABorderlessDesktopWindowThatCannotShrinkBelowItsLayoutSize) {
  LayoutWindow w(R"(<Window Size="300,200" Title="native_min_size_test" resizeable="true"/>)");
  SDL_Window* sdl = DesktopWindowTitled("native_min_size_test");
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  int mw = 0, mh = 0;
  SDL_GetWindowMinimumSize(sdl, &mw, &mh);
  EXPECT_EQ(mw, 300);
  EXPECT_EQ(mh, 200);
  MINMAXINFO info{};
  SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 300);
  EXPECT_EQ(info.ptMinTrackSize.y, 200);
  RECT r;
  GetWindowRect(w.hwnd(), &r);
  // Without a maximise box the window maximises to its layout size where it stands.
  EXPECT_EQ(info.ptMaxSize.x, 300);
  EXPECT_EQ(info.ptMaxPosition.x, r.left);
  EXPECT_EQ(info.ptMaxPosition.y, r.top);
  // A command that makes it smaller lowers the minimum with it.
  ZuGuiArgs args;
  args.SetChildString("Rect", "0,0,250,150");
  args.SetChildString("Direction", "down");
  w.root->ExecCommand(u"Resize", &args);
  SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 250);
  SDL_GetWindowMinimumSize(sdl, &mw, &mh);
  EXPECT_EQ(mw, 250);
  EXPECT_EQ(mh, 150);
}

TEST(NativeWidget, AMinimumOfItsOwnLetsTheWindowShrinkBelowTheSizeItOpensAt) {
  const struct {
    const char* min_size;
    int min_w, min_h;
  } cases[] = {{"200,150", 200, 150},   // smaller than "Size"
               {"500,150", 300, 150},   // never above the size it opens at
               {"0,0", 300, 200},       // nothing given: the layout size
               {"x", 300, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min_size);
    LayoutWindow w(std::string(R"(<Window Size="300,200" Title="native_own_min" resizeable="true" min_size=")") +
                   c.min_size + R"("/>)");
    SDL_Window* sdl = DesktopWindowTitled("native_own_min");
    ASSERT_NE(sdl, nullptr);
    int mw = 0, mh = 0;
    SDL_GetWindowMinimumSize(sdl, &mw, &mh);
    EXPECT_EQ(mw, c.min_w);
    EXPECT_EQ(mh, c.min_h);
    MINMAXINFO info{};
    SendMessageW(w.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, c.min_w);
    EXPECT_EQ(info.ptMinTrackSize.y, c.min_h);
    // Without a maximise box it still maximises to the size it opens at.
    EXPECT_EQ(info.ptMaxSize.x, 300);
    EXPECT_EQ(info.ptMaxSize.y, 200);
  }
}

TEST(NativeWidget, AWindowLaidOutForALargerScreenOpensOnThisOne) {
  RECT work{};
  // The user may size it: no larger than the work area, and on it.
  {
    LayoutWindow w(R"(<Window Size="4000,3000" Title="native_too_large" resizeable="true"/>)");
    // The display runs now: its work area.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_LT(work.right - work.left, 2500) << "the layouts here must be larger than the screen";
    ASSERT_LT(work.bottom - work.top, 1500);
    RECT r{};
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.left, work.left);
    EXPECT_EQ(r.top, work.top);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
  }
  // Only one side larger: that side shrinks, the other keeps its size, centred.
  {
    LayoutWindow w(R"(<Window Size="300,3000" Title="native_too_tall" resizeable="true"/>)");
    RECT r{};
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.top, work.top);
    EXPECT_EQ(r.bottom, work.bottom);
    EXPECT_EQ(r.left, (work.left + work.right) / 2 - 150);
  }
  // A window of a fixed size keeps it.
  {
    LayoutWindow w(R"(<Window Size="2500,1500" Title="native_too_large_fixed"/>)");
    RECT r{};
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 2500);
    EXPECT_EQ(r.bottom - r.top, 1500);
  }
}

TEST(NativeWidget, ResizeAndMoveCommandsKeepTheNamedEdges) {
  LayoutWindow w(R"(<Window Size="400,300"/>)");
  RECT start;
  GetWindowRect(w.hwnd(), &start);
  const int X = start.left, Y = start.top;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  const struct {
    const char* command;
    const char* key;
    const char* value;
    const char* direction;
    RECT want;  // left, top, width, height
  } cases[] = {
      {"Resize", "Rect", "9,9,300,200", "left", {X + 100, Y, 300, 200}},
      {"Resize", "Rect", "0,0,400,300", "right", {X + 100, Y, 400, 300}},
      {"Resize", "Rect", "0,0,300,200", "up", {X + 100, Y + 100, 300, 200}},
      {"Resize", "Rect", "0,0,400,300", "down", {X + 100, Y + 100, 400, 300}},
      {"Resize", "Rect", "0,0,200,100", "center", {X + 200, Y + 200, 200, 100}},
      {"Resize", "Rect", "0,0,999,999", "sideways", {X + 200, Y + 200, 200, 100}},
      {"Move", "Size", "300,200", "right_bottom", {sw - 300, sh - 200, 200, 100}},
      {"Move", "Size", "10,20", "left_top", {10, 20, 200, 100}},
      {"Move", "Size", "10,20", "right_top", {sw - 10, 20, 200, 100}},
      {"Move", "Size", "10", "left_bottom", {10, sh, 200, 100}},
  };
  for (const auto& c : cases) {
    ZuGuiArgs args;
    args.SetChildString(c.key, c.value);
    args.SetChildString("Direction", c.direction);
    w.root->ExecCommand(NarrowToWide(c.command, 0), &args);
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.left, c.want.left) << c.command << " " << c.direction;
    EXPECT_EQ(r.top, c.want.top) << c.command << " " << c.direction;
    EXPECT_EQ(r.right - r.left, c.want.right) << c.command << " " << c.direction;
    EXPECT_EQ(r.bottom - r.top, c.want.bottom) << c.command << " " << c.direction;
  }
}

namespace {

// The system commands a window was sent, recorded in front of its own procedure.
std::vector<WPARAM> g_syscommands;
WNDPROC g_native_proc = nullptr;
LRESULT CALLBACK RecordSysCommands(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND) g_syscommands.push_back(wp);
  return CallWindowProcW(g_native_proc, h, msg, wp, lp);
}

class DragWidget : public ZuWidget {
 public:
  using ZuWidget::ZuWidget;
  std::u16string GetWidgetClass() override { return u"ZuDrag"; }
};

}  // namespace

TEST(NativeWidget, PressesOnTheCaptionStripsEmptyAreaMoveTheWindowButNotOnControlsOrDragWidgets) {
  LayoutWindow w(R"(<Window Size="400,300">
      <Widget><Button id="in_strip" bounds="20,5,60,30"/><Button id="below" bounds="20,100,60,30"/></Widget>
    </Window>)");
  new DragWidget(w.root->GetChild(0));
  w.root->GetChild(0)->GetChild(2)->SetBoundsRect(ZuRect().SetXYWH(150, 5, 60, 30));
  auto* below = static_cast<TestButton*>(w.root->FindElement(u"below"));
  g_native_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordSysCommands)));
  const WPARAM kMoveByCaption = SC_MOVE | HTCAPTION;
  const struct {
    int x, y;
    bool moves;
  } cases[] = {{40, 20, false},   // over a button in the strip: the button keeps its press
               {100, 20, true},   // the strip's empty area
               {290, 39, true},   // the strip ends 100 pixels before the right edge
               {300, 20, false},  // the right end of the strip
               {170, 20, false},  // a drag widget
               {40, 40, false},   // below the strip
               {40, 110, false}};
  for (const auto& c : cases) {
    g_syscommands.clear();
    velm::testing::Click(w.hwnd(), c.x, c.y);
    velm::testing::PumpUntilIdle();
    const bool moved = std::count(g_syscommands.begin(), g_syscommands.end(), kMoveByCaption) == 1;
    EXPECT_EQ(moved, c.moves) << c.x << "," << c.y;
  }
  EXPECT_EQ(below->clicks, 1);
  EXPECT_EQ(static_cast<TestButton*>(w.root->FindElement(u"in_strip"))->clicks, 1);
}

TEST(NativeWidget, NativeCloseHandlersMayKeepTheWindow) {
  LayoutWindow w(R"(<Window Size="200,100" id="main"/>)");
  struct Veto {
    std::string answer;
    std::vector<std::string> heard;
    void On(ZuObject*, ZuGuiArgs* a) {
      heard.push_back(a->GetString() + "|" + a->GetChildString("ElementId") + "|" + a->GetChildString("EventName"));
      if (!answer.empty()) a->SetChildString("Value", answer);
    }
  } veto{"false", {}}, all{"", {}};
  auto* h = MakeZuEventHandler(&veto, &Veto::On);
  w.client.window->AddEventHandler(nullptr, u"main", u"NativeClose", h);
  h->Release();
  auto* a = MakeZuEventHandler(&all, &Veto::On);
  w.client.window->AddEventHandler(nullptr, u"main", u"AllEvent", a);
  a->Release();
  w.client.window->Close();
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(w.hwnd()));
  EXPECT_EQ(veto.heard, std::vector<std::string>{"main|main|NativeClose"});
  EXPECT_EQ(all.heard, std::vector<std::string>{"main|main|NativeClose"});
  // A minimised window whose close is refused comes back.
  SendMessageW(w.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w.hwnd()));
  SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsIconic(w.hwnd()));
  // Any other answer lets it close.
  veto.answer = "true";
  w.client.window->Close();
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST(NativeWidget, ExitMainLoopEndsZuGuiRunAndTheWindowGoes) {
  ZuGuiInitParams p;
  p.use_package = 1;
  ZuGuiInit(p);
  GetPackageReader()->ResetForTesting();
  ResetWidgetFactoryForTesting();
  TestPackage pkg({{"Main.xml", R"(<Window Size="200,100" id="main"/>)"}});
  RecordingClient client;
  client.Create(nullptr);
  ASSERT_TRUE(IsWindow(client.hwnd));
  ZuWidgetWindow* window = client.window;
  struct Exit {
    ZuWidgetWindow* window;
    void Run(ZuGuiArgs*) { window->ExecCmd(nullptr, u"main", u"ExitMainLoop", nullptr); }
  } exit{window};
  window->PostTask(MakeZuTask(&exit, &Exit::Run));
  ZuGuiRun();
  EXPECT_FALSE(IsWindow(client.hwnd));
  GetPackageReader()->ResetForTesting();
}

TEST(NativeWidget, TheMaximiseBoxFollowsTheWindow) {
  // A check box as the controls give it, registered with its window.
  struct Box : ZuWidget, ZuCheckBoxInterface {
    explicit Box(ZuWidget* p) : ZuWidget(p) {}
    bool IsChecked() override { return checked; }
    void SetCheck(bool c) override { checked = c; }
    void SetCheckNoNotify(bool c) override { checked = c; }
    bool checked = false;
  };
  LayoutWindow w(R"(<Window Size="200,100" resizeable="true"/>)");
  auto* box = new Box(w.root);
  w.root->AttachCheckBox(box);
  EXPECT_EQ(w.root->GetMaximizeBox(), box);
  w.root->OnCheckBoxChanged(box, true);
  EXPECT_TRUE(IsZoomed(w.hwnd()));
  EXPECT_TRUE(box->checked);
  w.root->OnCheckBoxClicked(box);
  EXPECT_FALSE(IsZoomed(w.hwnd()));
  EXPECT_FALSE(box->checked);
  // A widget that is no check box is not kept.
  ZuWidget* plain = new ZuWidget(w.root);
  w.root->AttachCheckBox(plain);
  EXPECT_EQ(w.root->GetMaximizeBox(), nullptr);
}

namespace {

// A 100 x 100 shadow image: dark and half transparent at the edge, fading to clear inside.
std::string ShadowPng() {
  PngSpec s;
  s.width = s.height = 100;
  s.data.resize(100 * 100 * 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int edge = std::min(std::min(x, y), std::min(99 - x, 99 - y));
      uint8_t* px = &s.data[static_cast<size_t>(y * 100 + x) * 4];
      px[0] = px[1] = px[2] = 0;
      px[3] = edge < 10 ? static_cast<uint8_t>(120 - edge * 12) : 0;
    }
  std::vector<uint8_t> bytes = EncodePng(s);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(NativeWidget, TheShadowCompanionComposesItsImageButIsNeverShown) {
  LayoutWindow w(R"(<Window Size="300,200" shadow="true" Title="shadow_owner"/>)",
                 {{"default/pop_win/shadow.png", ShadowPng()}});
  ZuThemeWidget* shadow = w.root->GetShadowWindow();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetOwnerWindow(), w.root);
  // It covers the window grown by 10, 9, 8 and 9 pixels, right behind it.
  w.root->PlaceShadowWindow();
  velm::testing::PumpUntilIdle();
  RECT wr, sr;
  GetWindowRect(w.hwnd(), &wr);
  GetWindowRect(shadow->GetHwnd(), &sr);
  EXPECT_EQ(sr.left, wr.left - 10);
  EXPECT_EQ(sr.top, wr.top - 9);
  EXPECT_EQ(sr.right, wr.right + 8);
  EXPECT_EQ(sr.bottom, wr.bottom + 9);
  EXPECT_TRUE(GetWindowLongW(shadow->GetHwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Refused by the desktop before any image is composed for it, then never tried again.
  EXPECT_EQ(shadow->composed_count(), 0);
  EXPECT_FALSE(shadow->IsComposing());
  InvalidateRect(shadow->GetHwnd(), nullptr, FALSE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(shadow->composed_count(), 0);
  // The bitmap: clear in the middle, shadowed at the edges.
  ZuMemoryDC mem;
  ASSERT_TRUE(shadow->ComposeImage(&mem));
  const int cw = mem.GetWidth(), ch = mem.GetHeight();
  auto alpha_at = [&](int x, int y) { return mem.GetPixels()[static_cast<size_t>((ch - 1 - y) * cw + x)] >> 24; };
  EXPECT_EQ(alpha_at(cw / 2, ch / 2), 0u);
  EXPECT_EQ(alpha_at(cw / 2, 60), 0u);
  EXPECT_GT(alpha_at(cw / 2, 0), 60u);
  EXPECT_GT(alpha_at(0, ch / 2), 60u);
  EXPECT_GT(alpha_at(cw - 1, ch - 1), 0u);
  // Never on screen: no opaque box round the window.
  SDL_Window* sdl = nullptr;
  for (Uint32 id = 1; id < 512 && !sdl; ++id)
    if (SDL_Window* s = SDL_GetWindowFromID(id); s && std::string(SDL_GetWindowTitle(s)).empty()) {
      int x, y;
      SDL_GetWindowPosition(s, &x, &y);
      if (x == sr.left && y == sr.top) sdl = s;
    }
  ASSERT_NE(sdl, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  // The companion goes with its window.
  HWND companion = shadow->GetHwnd();
  DestroyWindow(w.hwnd());
  EXPECT_FALSE(IsWindow(companion));
}

TEST(NativeWidget, ADelayedShadowPlacementIsCancelledWithItsWindow) {
  base::TestClock clock;
  LayoutWindow w(R"(<Window Size="300,200" shadow="true" shadow_type="custom"/>)");
  ASSERT_NE(w.root->GetShadowWindow(), nullptr);
  w.root->PlaceShadowWindowLater();
  DestroyWindow(w.hwnd());
  base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(400));
  SUCCEED();
}

TEST(NativeWidget, TooltipsShowTheHoveredWidgetsText) {
  LayoutWindow w(R"(<Window Size="300,200"><Widget><Widget id="tip" bounds="10,50,80,40" tooltip="提示文字"/></Widget></Window>)");
  EXPECT_EQ(w.root->GetTooltipWindow(), nullptr);
  velm::testing::MouseMove(w.hwnd(), 30, 60);
  velm::testing::PumpUntilIdle();
  SendMessageW(w.hwnd(), WM_MOUSEHOVER, 0, MAKELPARAM(30, 60));
  HWND tip = w.root->GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  WCHAR text[64] = {};
  info.lpszText = text;
  info.hwnd = w.hwnd();
  info.uId = reinterpret_cast<UINT_PTR>(w.hwnd());
  ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
  SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(text), u"提示文字");
  EXPECT_EQ(info.rect.left, 10);
  EXPECT_EQ(info.rect.top, 50);
}

namespace {

class FocusCounter : public ZuWidget {
 public:
  FocusCounter(ZuWidget* parent, std::u16string cls = u"ZuWidget") : ZuWidget(parent), cls_(std::move(cls)) {}
  void OnLoseFocus() override {
    ++lost;
    ZuWidget::OnLoseFocus();
  }
  std::u16string GetWidgetClass() override { return cls_; }
  int lost = 0;

 private:
  std::u16string cls_;
};

}  // namespace

TEST(NativeWidget, AContextLayerIsDrawnOverTheWindowAndClosedByAPressOutside) {
  LayoutWindow w(R"(<Window Size="300,200"><Widget id="body" bk_color="255,255,255,255"/></Window>)");
  auto* owner = new FocusCounter(w.root->GetChild(0));
  owner->SetBoundsRect(ZuRect().SetXYWH(0, 0, 40, 40));
  auto* menu = new FocusCounter(nullptr);
  menu->anime_interval = 0;
  menu->SetAttribute("bk_color", "255,0,0,255");
  menu->SetBoundsRect(ZuRect().SetXYWH(100, 50, 80, 60));
  menu->SetParent(owner);
  menu->ShowAsContextLayer();
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(w.root->GetContextLayer(), menu);
  EXPECT_EQ(PixelAt(w.hwnd(), 120, 70), 0x0000FFu);
  EXPECT_EQ(PixelAt(w.hwnd(), 20, 70), 0xFFFFFFu);
  // A press inside keeps it; the wheel and a press outside close it, the layer losing the focus
  // before its parent.
  velm::testing::Click(w.hwnd(), 120, 70);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(w.root->GetContextLayer(), menu);
  velm::testing::Click(w.hwnd(), 250, 100);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(w.root->GetContextLayer(), nullptr);
  EXPECT_EQ(menu->lost, 1);
  EXPECT_EQ(owner->lost, 1);
  EXPECT_EQ(PixelAt(w.hwnd(), 120, 70), 0xFFFFFFu);
  menu->ShowAsContextLayer();
  SendMessageW(w.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(w.root->GetContextLayer(), nullptr);
  // A drop-down list stays open under the wheel.
  auto* drop = new FocusCounter(nullptr, u"ZuDropDownWidget");
  drop->anime_interval = 0;
  drop->SetParent(owner);
  drop->ShowAsContextLayer();
  SendMessageW(w.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(w.root->GetContextLayer(), drop);
  w.root->HideContextLayer();
  delete menu;
  delete drop;
}

TEST(NativeWidget, ReloadSkinTakesOnlyAPackageBesideTheProgram) {
  LayoutWindow w(R"(<Window Size="300,200"/>)");
  const std::string name = "reload_" + std::to_string(getpid()) + ".res";
  const std::string beside = WideToNarrow(GetModuleDirectoryW(), 0) + name;
  ASSERT_TRUE(WriteZip(beside, {{"skin.css", Bytes("#reload_test{normal:{bkcolor:'255,1,2,3';};};")}}));
  // The package open now is the one the reads reach: does it hold the new package's entry?
  auto new_package_open = [&] {
    size_t n = 0;
    std::unique_ptr<uint8_t[]> entry(GetPackageReader()->ReadEntry(beside.c_str(), "skin.css", &n));
    return entry != nullptr;
  };
  ASSERT_FALSE(new_package_open());
  for (const std::string& refused : {"../" + name, "/tmp/" + name, std::string(), std::string("sub\\") + name}) {
    ZuGuiArgs args;
    args.SetChildString("file_name", refused);
    w.root->ExecCommand(u"ReloadSkin", &args);
    EXPECT_FALSE(new_package_open()) << refused;
  }
  ZuGuiArgs args;
  args.SetChildString("file_name", name);
  auto* css = new ZuGuiArgs();
  css->AddItemKeyValue("Value", "skin.css");
  css->AddItemKeyValue("Value", "missing.css");
  args.SetChild("css_list", css);
  w.root->ExecCommand(u"ReloadSkin", &args);
  EXPECT_TRUE(new_package_open());
  std::remove(beside.c_str());
}
