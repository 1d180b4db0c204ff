// The web view where no web-control library lies beside the program: the binding answers -1 and
// creates nothing, and the view draws and sends nothing.
#include <gtest/gtest.h>

#include "gui/special/zu_web_view.h"
#include "gui/support/widget_test_host.h"

namespace {

TEST(WebViewWithoutLibrary, NothingIsDrawnOrSent) {
  velm::testing::ScopedUiLoop loop;
  velm::testing::WidgetTestHost host(200, 160);
  host.SetAttribute("bk_color", "255,255,255,255");
  host.SetPos(ZuRect(0, 0, 200, 160));
  auto* view = new ZuWebView(&host);
  view->SetPos(ZuRect().SetXYWH(20, 20, 120, 100));
  view->SetAttribute("url", "http://example.test/");
  EXPECT_FALSE(GetWebMonLibrary()->loaded());
  EXPECT_EQ(GetWebMonLibrary()->ExecuteProcess(0), -1);
  EXPECT_EQ(view->browser(), nullptr);
  host.RepaintAll();
  for (int y = 0; y < 160; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(host.PixelAt(x, y), 0xFFFFFFu) << x << "," << y;
  ZuHandledFlag handled = FALSE;
  host.RouteMessage(host.window(), WM_LBUTTONDOWN, MK_LBUTTON, (60 << 16) | 60, &handled);
  host.RouteMessage(host.window(), WM_KEYDOWN, 'A', 0, &handled);
  EXPECT_TRUE(view->pressed_inside());  // the view keeps track, but has nothing to send to
}

}  // namespace
