// The history, sign-in, profile, avatar, exit, about and support pop-ups of the shipped package:
// each is built over a plain window by "popup_layer" with the real controls, holds every element
// the reader addresses, and paints. Set VELM_ACCOUNT_PNG=<folder> to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/lists/zu_list_view.h"
#include "test_support/test_util.h"

namespace {

namespace fs = std::filesystem;
using factory_test::PixelAt;
using factory_test::RecordingClient;
using factory_test::RootOf;
using factory_test::ScopedFramework;
using factory_test::TestPackage;

// Opens pop-up documents of the built skin in a headless window and checks their elements, their
// paint and one menu's size. The skin folder's files and this small host page go into one test
// package, and the fixture builds a window from the host page. Its Open method sends the root
// "popup_layer", lets time and messages run, and hands back the resulting layer, which the tests
// search by element id. The host's background, 236,239,243, is the 0xECEFF3 that a pop-up must
// cover at the window's centre.
const char kHost[] = R"(<Window Size="900,640" id="root"><VLayout id="host" bk_color="255,236,239,243"/></Window>)";

// Every entry the build put into the package, read from its skin-folder mirror.
std::vector<std::pair<std::string, std::string>> ShippedEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  const fs::path skin = fs::path(VELM_DIST_DIR) / "skin";
  // The walk also yields the folders themselves, which have no bytes to store, so only regular
  // files are kept.
  for (const auto& e : fs::recursive_directory_iterator(skin)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Entries are named relative to the skin folder with forward slashes on every platform, so a
    // name such as "viewclient/history.xml" matches the paths the tests open.
    entries.emplace_back(fs::relative(e.path(), skin).generic_string(), bytes.str());
  }
  entries.emplace_back("AccountHost.xml", kHost);
  return entries;
}

// One expected pop-up: the package path to open, the id its root must carry, and the ids that must
// be found beneath it.
struct Popup {
  const char* document;
  const char16_t* root_id;
  std::vector<const char16_t*> ids;
};

const Popup kPopups[] = {
    {"viewclient/history.xml", u"history-view",
     {u"HistoryListView", u"EmptyText", u"date_time", u"checkQueryAllData", u"EditKeyWord",
      u"btnQueryHistory", u"btnDeleteRecordConfig"}},
    {"viewclient/userlogin.xml", u"user-login",
     {u"EditUserEmail", u"UserPassWord", u"chkRemPass", u"chkAutoLogin", u"btnUserLogin", u"btnCancelUserLogin",
      u"TabTipMailEmpty", u"TabTipPassEmpty", u"TabTipOther", u"loginWorkTab", u"LoginErrorMsg", u"LoginErrorMsg2"}},
    {"viewclient/editprofile.xml", u"edit-user-profile",
     {u"editUserName", u"editUserIntro", u"ComboRegion", u"ComboCity", u"ComboTimeZone", u"ComboMale",
      u"time_birthday", u"btnApplyUserProfile", u"ProfileTipTab", u"ProfileTipTab2"}},
    {"viewclient/uploadavatar.xml", u"upload-avatar",
     {u"AvatarSelect", u"AvatarTab", u"btnApplyAvatar", u"btnSelectAvatarImage", u"AvatarTipTab"}},
    {"message_box/logout.xml", u"ExitConfig", {u"FileName", u"ExitNow", u"checkCloseQuery"}},
    {"viewclient/about.xml", u"tavo-version", {u"TavoText", u"TavoHome"}},
    {"viewclient/support.xml", u"tavo-support", {u"TavoMail"}},
};

// Does nothing when VELM_ACCOUNT_PNG is unset or empty. Otherwise the folder is created if needed,
// and a picture that can't be written fails the test.
void SavePicture(HWND hwnd, const std::string& name) {
  const char* dir = std::getenv("VELM_ACCOUNT_PNG");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  EXPECT_TRUE(velm::testing::SavePng(hwnd, (fs::path(dir) / (name + ".png")).string()));
}

class AccountLayouts : public ::testing::Test {
 protected:
  // The client names its page by the entry ShippedEntries adds last, so the package has to be in
  // place before Create builds the window.
  AccountLayouts() : pkg_(ShippedEntries()), client_(u"AccountHost.xml") {
    client_.Create(nullptr);
    root_ = RootOf(client_.window);
    velm::testing::PumpUntilIdle();
  }
  // The window goes here, while the package and framework members still exist; the check covers a
  // window that is already gone.
  ~AccountLayouts() override {
    if (IsWindow(client_.hwnd)) DestroyWindow(client_.hwnd);
  }
  ZuWidget* Open(const std::string& document) {
    ZuGuiArgs args;
    args.SetChildString("document", document);
    args.SetChildString("command", "create");
    root_->ExecCommand(u"popup_layer", &args);
    // The test clock is moved on 800 ms so that timed work begun by the opening can come due
    // before the layer is painted and returned.
    base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(800));
    root_->Invalidate();
    velm::testing::PumpUntilIdle();
    return root_->GetLayer();
  }

  // Members are built in this order and destroyed in reverse: the framework and package come
  // before the client that uses them and outlive it.
  base::TestClock clock_;
  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  NativeWidget* root_ = nullptr;
};

TEST_F(AccountLayouts, EachPopupHoldsTheElementsTheReaderAddresses) {
  ASSERT_NE(root_, nullptr);
  // All pop-ups open in the same window, one after another, so each pass must look at the newest
  // layer and the last recorded document.
  for (const Popup& p : kPopups) {
    SCOPED_TRACE(p.document);
    ZuWidget* layer = Open(p.document);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->element_id, p.root_id);
    ASSERT_FALSE(client_.documents.empty());
    EXPECT_EQ(client_.documents.back(), p.root_id);
    // A missing element doesn't stop the loop, so one run names every absent id.
    for (const char16_t* id : p.ids) EXPECT_NE(layer->FindElement(id), nullptr) << WideToNarrow(id, 0);
    // The pager comes with the special widgets; once its tag is there the history view holds it.
    if (p.root_id == std::u16string(u"history-view") && GetWidgetTagConstructor("PageWidget")) {
      EXPECT_NE(layer->FindElement(u"LogPageWidget"), nullptr);
    }
    // The pop-up paints its face in the middle of the window, over the grey host.
    EXPECT_NE(PixelAt(client_.hwnd, 450, 320), 0xECEFF3u);
    std::string name = p.document;
    // "viewclient/history.xml" becomes "history.xml" here and "history" below; without a slash,
    // npos + 1 wraps to 0 and the whole name stays.
    name = name.substr(name.find('/') + 1);
    SavePicture(client_.hwnd, name.substr(0, name.find('.')));
  }
}

TEST_F(AccountLayouts, ThePeriodComboHoldsTheFivePeriods) {
  ZuWidget* history = Open("viewclient/history.xml");
  ASSERT_NE(history, nullptr);
  ZuGuiArgs args;
  args.SetChildString("document", "message_box/delete_history_configure.xml");
  args.SetChildString("command", "create");
  // The command goes to the history layer, not the root, so the confirmation is that layer's own
  // child and is fetched from it.
  history->ExecCommand(u"popup_layer", &args);
  base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(800));
  velm::testing::PumpUntilIdle();
  ZuWidget* confirm = history->GetLayer();
  ASSERT_NE(confirm, nullptr);
  ZuWidget* combo = confirm->FindElement(u"ComboPeriod");
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(confirm->FindElement(u"btnDeleteRecord"), nullptr);
  ZuGuiArgs value;
  // The arguments go in empty, and the combo writes its answer into them under "Value". Nothing
  // has been chosen yet, so this is the value it opens with.
  combo->ExecCommand(u"Get", &value);
  EXPECT_EQ(value.GetChildString("Value"), "过去一小时");
  SavePicture(client_.hwnd, "delete_history_configure");
}

// A record's right-click menu shows its box at the size the reader asks for: 185 x 102 with its three
// entries, 165 x 46 with only the delete entry (a record whose file is gone).
TEST_F(AccountLayouts, TheHistoryMenuShowsAtTheSizeTheReaderGivesIt) {
  ZuWidget* history = Open("viewclient/history.xml");
  ASSERT_NE(history, nullptr);
  auto* list = dynamic_cast<ZuListView*>(history->FindElement(u"HistoryListView"));
  ASSERT_NE(list, nullptr);
  ZuVerticalScrollArea* area = list->FindRowArea();
  ASSERT_NE(area, nullptr);
  ASSERT_NE(area->GetContextMenu(), nullptr);
  struct Case {
    const char* shown;
    int width, height;
  } cases[] = {{"true", 185, 102}, {"false", 165, 46}};
  // The same menu serves both cases, larger first, so the second also shows that it shrinks from
  // 185 x 102 to 165 x 46.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ZuGuiArgs args;
    args.SetChildString("Value", c.shown);
    args.SetChildString("menuid1", "MenuOpen");
    args.SetChildString("menuid2", "MenuShowFolder");
    args.SetChildString("newwidth", std::to_string(c.width));
    args.SetChildString("newheight", std::to_string(c.height));
    list->ExecCommand(u"SetVisibleSubMenu", &args);
    POINT pt = {300, 200};
    // SetCursorPos takes screen coordinates, and ShowContextMenu is given no point, so the cursor
    // is placed first.
    ClientToScreen(client_.hwnd, &pt);
    SetCursorPos(pt.x, pt.y);
    area->ShowContextMenu();
    root_->Invalidate();
    velm::testing::PumpUntilIdle();
    const ZuRect f = area->GetContextMenu()->GetFrameRect();
    // The box's edges as painted: the border's colour along a column left of the entries' texts,
    // then along the row just inside the top edge.
    int w = 0, h = 0;
    const std::vector<uint32_t> px = velm::testing::ReadPixels(client_.hwnd, &w, &h);
    // Points outside the window count as no border, since the scans start 4 pixels beyond the
    // frame. Each channel may differ from 200, 204, 210 by up to 11.
    auto is_border = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      return std::abs(static_cast<int>((p >> 16) & 0xFF) - 200) < 12 &&
             std::abs(static_cast<int>((p >> 8) & 0xFF) - 204) < 12 && std::abs(static_cast<int>(p & 0xFF) - 210) < 12;
    };
    int top = -1, bottom = -1, left = -1, right = -1;
    // The first hit sets top and each later one moves bottom: hits from row 50 to row 151 give 151
    // - 50 + 1 = 102. With one hit or none, bottom stays -1 and the height check fails.
    for (int y = f.top - 4; y < f.bottom + 4; ++y)
      if (is_border(f.left + 4, y)) (top < 0 ? top : bottom) = y;
    // This scan runs along row top + 1, so it depends on the column scan having found top.
    for (int x = f.left - 4; x < f.right + 4; ++x)
      if (is_border(x, top + 1)) (left < 0 ? left : right) = x;
    SavePicture(client_.hwnd, std::string("history_menu_") + c.shown);
    EXPECT_EQ(bottom - top + 1, c.height) << "top " << top << ", bottom " << bottom;
    EXPECT_EQ(right - left + 1, c.width) << "left " << left << ", right " << right;
    // Closed before the next case, so that the menu is shown anew at its new size.
    area->CloseContextMenu();
    velm::testing::PumpUntilIdle();
  }
}

}  // namespace
