// The about and support pages, reached from the system bar's main menu without an account.
#include <gtest/gtest.h>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"

namespace journey {
namespace {

using namespace ui;

TEST(AboutJourney, AboutAndSupportOpenFromTheMainMenu) {
  Reader reader("about");
  ASSERT_TRUE(reader.Start()) << reader.Output();
  const Rect win = reader.Window();
  Desktop& d = Desktop::Get();

  ASSERT_TRUE(OpenFromMainMenu(win, 4)) << "no main menu";  // 关于 TavoReader
  const Rect about = Popup(win, 360, 220);
  ASSERT_TRUE(WaitPopup(about)) << "the about page does not open";
  // The version, the notice and the home page address the reader fills in.
  ASSERT_TRUE(WaitInk(At(about, 20, 98, 320, 24), 80)) << "no notice on the about page";
  EXPECT_GT(TextInk(At(about, 20, 64, 320, 34)), 80) << "no version";
  EXPECT_GT(Pixels(At(about, 40, 128, 280, 24), kPrimary, 60), 40) << "no home page address";
  d.WaitStill(about, 300, 4000);
  reader.KeepShot("about");
  d.Click(At(about, 340, 20).x, At(about, 340, 20).y);  // ×
  ASSERT_TRUE(WaitPopup(about, /*open=*/false));

  ASSERT_TRUE(OpenFromMainMenu(win, 5)) << "no main menu";  // 技术支持
  const Rect support = Popup(win, 360, 190);
  ASSERT_TRUE(WaitPopup(support)) << "the support page does not open";
  d.WaitStill(support, 300, 4000);
  reader.KeepShot("support");
  EXPECT_GT(Pixels(At(support, 20, 104, 320, 22), kPrimary, 60), 40) << "no support address";
  EXPECT_GT(TextInk(At(support, 20, 78, 320, 22)), 80);
}

// Escape closes the about and the support page and the settings, as their "×" does.
TEST(AboutJourney, EscapeClosesThePages) {
  Reader reader("about_escape");
  ASSERT_TRUE(reader.Start()) << reader.Output();
  const Rect win = reader.Window();
  Desktop& d = Desktop::Get();
  ASSERT_TRUE(OpenFromMainMenu(win, 4)) << "no main menu";  // 关于 TavoReader
  const Rect about = Popup(win, 360, 220);
  ASSERT_TRUE(WaitPopup(about)) << "the about page does not open";
  d.WaitStill(about, 300, 4000);
  d.Key("Escape");
  EXPECT_TRUE(WaitPopup(about, /*open=*/false)) << "Escape did not close the about page";
  ASSERT_TRUE(OpenFromMainMenu(win, 5)) << "no main menu";  // 技术支持
  const Rect support = Popup(win, 360, 190);
  ASSERT_TRUE(WaitPopup(support)) << "the support page does not open";
  d.WaitStill(support, 300, 4000);
  d.Key("Escape");
  EXPECT_TRUE(WaitPopup(support, /*open=*/false)) << "Escape did not close the support page";
  // The settings close on it too, as on "取消".
  ASSERT_TRUE(OpenFromMainMenu(win, 2)) << "no main menu";  // 设置
  const Rect settings = Popup(win, 420, 350);
  ASSERT_TRUE(WaitPopup(settings)) << "the settings do not open";
  d.WaitStill(settings, 300, 4000);
  d.Key("Escape");
  EXPECT_TRUE(WaitPopup(settings, /*open=*/false)) << "Escape did not close the settings";
}

}  // namespace
}  // namespace journey
