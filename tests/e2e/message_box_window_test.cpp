// The shipped message box as a user meets it: built from the shipped package's "MessageBox.xml" by
// the window factory on a headless window, modal over its owner, closed by its close button or by
// Alt+F4, its buttons found where its layouts put them. The controls' own "Button" is stood in for
// by the test button; the labels have no widget yet and are left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_message_box.h"
#include "gui/support/widget_test_host.h"

using namespace factory_test;

namespace {

const std::string kDist = VELM_DIST_DIR;

// The owner: a plain framework window with the shipped package open.
struct ShippedBoxOwner {
  ScopedFramework fw;
  ScopedWidgetTag button{"Button", &NewTestButton};
  std::unique_ptr<velm::testing::WidgetTestHost> host;
  ShippedBoxOwner() {
    GetPackageReader()->Reopen((kDist + "/res.dat").c_str());
    host = std::make_unique<velm::testing::WidgetTestHost>(500, 400);
    host->SetAttribute("bk_color", "255,16,32,48");
    host->RepaintAll();
  }
  HWND hwnd() const { return host->window(); }
};

// The centre of an element of the box in client coordinates.
POINT CentreOf(HWND box, const char16_t* id) {
  auto* native = static_cast<NativeWidget*>(GetPropW(box, u"ZuWidget"));
  ZuWidget* w = native ? native->FindElement(id) : nullptr;
  if (!w) return POINT{-1, -1};
  const ZuRect r = w->GetFrameRect();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST(ShippedMessageBoxWindow, ShowsItsLayoutAndClosesByItsCloseButtonOnly) {
  ShippedBoxOwner owner;
  ASSERT_TRUE(GetPackageReader()->IsOpen());
  HWND box = nullptr;
  RECT client{};
  POINT ok{}, close{};
  bool owner_disabled = false;
  uint32_t frame_px = 0, ok_px = 0, caption_px = 0;
  ModalSteps steps({
      [&] {
        box = GetActiveWindow();
        if (!box || box == owner.hwnd()) return false;
        velm::testing::PumpUntilIdle();
        GetClientRect(box, &client);
        owner_disabled = !IsWindowEnabled(owner.hwnd());
        ok = CentreOf(box, u"btn2");
        close = CentreOf(box, u"btn_close");
        frame_px = PixelAt(box, 60, 100);
        ok_px = PixelAt(box, ok.x, ok.y);
        caption_px = PixelAt(box, 100, 20);
        if (const char* out = std::getenv("VELM_E2E_PNG")) velm::testing::SavePng(box, out);
        velm::testing::Click(box, ok.x, ok.y);
        return true;
      },
      [&] {
        TestButton* b = ButtonOf(box, u"btn2");
        if (!b || b->clicks != 1) return false;
        EXPECT_TRUE(IsWindow(box));  // "btn2" closes nothing
        velm::testing::Click(box, close.x, close.y);
        return true;
      },
  });
  steps.Start();
  ZuGuiMessageBox message_box;
  message_box.Create(owner.hwnd());  // what the window handle's ShowMessageBox does
  EXPECT_EQ(steps.done(), 2u);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
  EXPECT_EQ(GetFocus(), owner.hwnd());

  // The layout's size and look: white body, the blue confirming button right below the caption (and
  // below the message, once labels are built), the close button at the caption's right end, the
  // caption strip in its grey.
  EXPECT_EQ(client.right - client.left, 360);
  EXPECT_EQ(client.bottom - client.top, 180);
  EXPECT_EQ(frame_px, 0xFFFFFFu);
  EXPECT_EQ(ok_px, 0x3884E0u);
  EXPECT_EQ(caption_px, 0xF4F6F9u);
  EXPECT_GT(ok.x, 180);
  EXPECT_GT(ok.y, 40);
  EXPECT_GT(close.x, 300);
  EXPECT_LT(close.y, 40);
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
