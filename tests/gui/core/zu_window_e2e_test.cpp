// A window from a layout end to end, headless: its script colours a panel through excCmd, its onload
// shows another panel, and a click on a button recolours the first; a handler bound through the
// window handle hears the click with the element and event names.
#include <gtest/gtest.h>

#include "gui/core/zu_native_widget.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="320,200" Title="e2e" id="root">
  <Widget id="body" bk_color="255,255,255,255">
    <Widget id="panel" bounds="20,60,100,60" bk_color="255,0,0,255"/>
    <Widget id="later" bounds="160,60,100,60" bk_color="255,0,255,0" visible="false"/>
    <Button id="paint" bounds="20,140,80,40" bk_color="255,90,90,90"
            onclick="$('#panel').SetBkColor('RValue':'255','GValue':'200','BValue':'0');"/>
    <script>
      window.excCmd('', 'panel', 'SetBkColor', {RValue: 200, GValue: 0, BValue: 0});
      window.onload = function () { window.excCmd('', 'later', 'SetVisible', {Value: 'true'}); };
    </script>
  </Widget>
</Window>)";

struct ClickLog {
  std::vector<std::string> seen;
  void OnEvent(ZuObject*, ZuGuiArgs* args) {
    seen.push_back(args->GetChildString("ElementId") + "/" + args->GetChildString("EventName"));
  }
};

}  // namespace

TEST(WindowEndToEnd, ScriptsColourPanelsAndAClickRecoloursThem) {
  ScopedFramework fw;
  ScopedWidgetTag button("Button", &NewTestButton);
  TestPackage pkg({{"Main.xml", kLayout}});
  RecordingClient client;
  ClickLog log;
  client.on_created = [&](HWND, ZuWidgetWindow* window) {
    auto* handler = MakeZuEventHandler<ClickLog>(&log, &ClickLog::OnEvent);
    window->AddEventHandler(nullptr, u"paint", u"AllEvent", handler);
    handler->Release();
  };
  client.Create(nullptr);
  ASSERT_EQ(client.created, 1);
  ASSERT_NE(client.hwnd, nullptr);
  EXPECT_FALSE(client.visible_when_created);
  velm::testing::PumpUntilIdle();
  HWND hwnd = client.hwnd;
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // The script ran while the tree was built; the onload function after the window was shown.
  EXPECT_EQ(PixelAt(hwnd, 50, 90), 0xC80000u);
  EXPECT_EQ(PixelAt(hwnd, 200, 90), 0x00FF00u);
  EXPECT_EQ(PixelAt(hwnd, 5, 5), 0xFFFFFFu);

  velm::testing::Click(hwnd, 40, 160);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(PixelAt(hwnd, 50, 90), 0xFFC800u);
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], "paint/BtnClicked");
  if (const char* out = std::getenv("VELM_E2E_PNG")) velm::testing::SavePng(hwnd, out);
  DestroyWindow(hwnd);
}
