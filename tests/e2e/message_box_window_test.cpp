// The shipped message box as a user meets it: built from the shipped package's "MessageBox.xml" by
// the window factory on a headless window, modal over its owner, closed by its close button or by
// Alt+F4, its buttons found where its layout puts them. Every widget is the controls' own, so the
// pixels read back are what the program shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_message_box.h"
#include "gui/support/widget_test_host.h"

using namespace factory_test;

namespace {

const std::string kDist = VELM_DIST_DIR;

// The owner: a plain framework window with the shipped package open.
struct ShippedBoxOwner {
  ScopedFramework fw;
  std::unique_ptr<velm::testing::WidgetTestHost> host;
  ShippedBoxOwner() {
    GetPackageReader()->Reopen((kDist + "/res.dat").c_str());
    host = std::make_unique<velm::testing::WidgetTestHost>(500, 400);
    host->SetAttribute("bk_color", "255,16,32,48");
    host->RepaintAll();
  }
  HWND hwnd() const { return host->window(); }
};

ZuWidget* ElementOf(HWND box, const char16_t* id) {
  auto* native = static_cast<NativeWidget*>(GetPropW(box, u"ZuWidget"));
  return native ? native->FindElement(id) : nullptr;
}

ZuRect FrameOf(HWND box, const char16_t* id) {
  ZuWidget* w = ElementOf(box, id);
  return w ? w->GetFrameRect() : ZuRect(-1, -1, -1, -1);
}

POINT CentreOf(const ZuRect& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A snapshot of the box's pixels (0x00RRGGBB).
struct Shot {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  void Take(HWND hwnd) {
    px = velm::testing::ReadPixels(hwnd, &w, &h);
    for (uint32_t& p : px) p &= 0x00FFFFFF;
  }
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  }
  // Pixels inside r (shrunk by `inset`) for which `pick` holds.
  template <typename Pick>
  int Count(const ZuRect& r, int inset, Pick pick) const {
    int n = 0;
    for (int y = r.top + inset; y < r.bottom - inset; ++y)
      for (int x = r.left + inset; x < r.right - inset; ++x)
        if (pick(At(x, y))) ++n;
    return n;
  }
  // The first and last rows inside r holding a pixel for which `pick` holds; false when none does.
  template <typename Pick>
  bool RowSpan(const ZuRect& r, Pick pick, int* first, int* last) const {
    *first = -1;
    *last = -1;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (pick(At(x, y))) {
          if (*first < 0) *first = y;
          *last = y;
          break;
        }
    return *first >= 0;
  }
};

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
int Sum(uint32_t p) { return Channel(p, 16) + Channel(p, 8) + Channel(p, 0); }
bool IsDark(uint32_t p) { return Channel(p, 16) < 140 && Channel(p, 8) < 140 && Channel(p, 0) < 140; }
// Text strokes drawn over a face: lighter (or darker) than the face by a clear step.
auto LighterThan(uint32_t face) {
  return [face](uint32_t p) { return Sum(p) > Sum(face) + 90; };
}
auto DarkerThan(uint32_t face) {
  return [face](uint32_t p) { return Sum(p) < Sum(face) - 90; };
}
bool IsReddish(uint32_t p) { return Channel(p, 16) > 170 && Channel(p, 8) < 90 && Channel(p, 0) < 90; }

}  // namespace

TEST(ShippedMessageBoxWindow, ShowsItsLayoutAndClosesByItsCloseButtonOnly) {
  ShippedBoxOwner owner;
  ASSERT_TRUE(GetPackageReader()->IsOpen());
  HWND box = nullptr;
  RECT client{};
  ZuRect ok_rect, close_rect, title_rect, caption_rect;
  bool owner_disabled = false;
  int ok_clicks = 0;
  Shot shot, hovered;
  struct ClickCounter {
    int* count;
    void On(ZuObject*, ZuGuiArgs*) { ++*count; }
  } counter{&ok_clicks};
  ModalSteps steps({
      [&] {
        box = GetActiveWindow();
        if (!box || box == owner.hwnd()) return false;
        velm::testing::PumpUntilIdle();
        GetClientRect(box, &client);
        owner_disabled = !IsWindowEnabled(owner.hwnd());
        ok_rect = FrameOf(box, u"btn2");
        close_rect = FrameOf(box, u"btn_close");
        title_rect = FrameOf(box, u"msg_title");
        caption_rect = FrameOf(box, u"msg_caption");
        if (ZuWidget* ok = ElementOf(box, u"btn2")) {
          auto* h = MakeZuEventHandler<ClickCounter>(&counter, &ClickCounter::On);
          ok->BindEvent(u"clicked", h);
          h->Release();
        }
        shot.Take(box);
        if (const char* out = std::getenv("VELM_E2E_PNG")) velm::testing::SavePng(box, out);
        const POINT c = CentreOf(close_rect);
        velm::testing::MouseMove(box, c.x, c.y);
        return true;
      },
      [&] {
        velm::testing::PumpUntilIdle();
        hovered.Take(box);
        const POINT ok = CentreOf(ok_rect);
        velm::testing::MouseMove(box, ok.x, ok.y);
        velm::testing::Click(box, ok.x, ok.y);
        return true;
      },
      [&] {
        if (ok_clicks != 1) return false;
        EXPECT_TRUE(IsWindow(box));  // "btn2" closes nothing
        const POINT c = CentreOf(close_rect);
        velm::testing::Click(box, c.x, c.y);
        return true;
      },
  });
  steps.Start();
  ZuGuiMessageBox message_box;
  message_box.Create(owner.hwnd());  // what the window handle's ShowMessageBox does
  EXPECT_EQ(steps.done(), 3u);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  EXPECT_EQ(GetFocus(), owner.hwnd());
  EXPECT_EQ(ok_clicks, 1);

  // The layout's size and places: the confirming button below the message at the right, the close
  // button at the caption's right end.
  EXPECT_EQ(client.right - client.left, 360);
  EXPECT_EQ(client.bottom - client.top, 180);
  EXPECT_GT(ok_rect.left, 180);
  EXPECT_GT(ok_rect.top, 130);
  EXPECT_GT(close_rect.left, 300);
  EXPECT_LE(close_rect.bottom, 41);

  // White body, the caption strip in its grey.
  EXPECT_EQ(shot.At(60, 100), 0xFFFFFFu);
  EXPECT_EQ(shot.At(200, 20), 0xF4F6F9u);
  // The confirming button has its blue face over most of it, and a white caption on it.
  const int ok_area = ok_rect.Width() * ok_rect.Height();
  EXPECT_GT(shot.Count(ok_rect, 0, [](uint32_t p) { return p == 0x3884E0u; }), ok_area / 2);
  const int ok_caption = shot.Count(ok_rect, 3, LighterThan(0x3884E0u));
  EXPECT_GT(ok_caption, 20);
  EXPECT_LT(ok_caption, ok_area / 3);
  // The close button is flat on the caption strip with its grey cross; under the mouse it turns red
  // with a white cross.
  const int close_area = close_rect.Width() * close_rect.Height();
  EXPECT_GT(shot.Count(close_rect, 0, [](uint32_t p) { return p == 0xF4F6F9u; }), close_area / 2);
  EXPECT_GT(shot.Count(close_rect, 0, DarkerThan(0xF4F6F9u)), 5);
  EXPECT_GT(hovered.Count(close_rect, 0, IsReddish), close_area / 2);
  EXPECT_GT(hovered.Count(close_rect, 4, LighterThan(0xE81123u)), 5);
  // The title sits in the middle of its caption row, not at its top.
  int first = -1, last = -1;
  ASSERT_TRUE(shot.RowSpan(title_rect, IsDark, &first, &last));
  const int text_mid = (first + last) / 2, row_mid = (caption_rect.top + caption_rect.bottom) / 2;
  EXPECT_NEAR(text_mid, row_mid, 3) << "title rows " << first << ".." << last;
  EXPECT_GT(first, caption_rect.top + 6);
}

TEST(ShippedMessageBoxWindow, AltF4EndsTheRunAndTheOwnerWorksOn) {
  ShippedBoxOwner owner;
  HWND box = nullptr;
  ModalSteps steps({[&] {
    box = GetActiveWindow();
    if (!box || box == owner.hwnd()) return false;
    velm::testing::KeyDown(box, VK_MENU);
    velm::testing::KeyDown(box, VK_F4);
    velm::testing::KeyUp(box, VK_F4);
    velm::testing::KeyUp(box, VK_MENU);
    return true;
  }});
  steps.Start();
  ZuGuiMessageBox message_box;
  message_box.Create(owner.hwnd());
  EXPECT_EQ(steps.done(), 1u);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  EXPECT_FALSE(GetWindowLongW(owner.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  owner.host->RepaintAll();
  EXPECT_EQ(owner.host->PixelAt(10, 10), 0x102030u);
}
