// The message box (modal over its owner, closed by its button or by a close sent to it) and the
// file dialog behind "SaveFile" and "OpenFile".
#include <SDL.h>
#include <gtest/gtest.h>

#include "gui/core/zu_message_box.h"
#include "win/dialog.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

const char kMain[] = R"(<Window Size="400,300" id="main"/>)";
const char kBox[] = R"(<Window Size="240,120" id="box">
  <Widget><Button id="btn2" bounds="20,70,60,30"/><Button id="btn_close" bounds="160,70,60,30"/></Widget>
</Window>)";

}  // namespace

TEST(MessageBox, RunsModallyOverItsOwnerUntilItsCloseButton) {
  LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
  HWND main = w.hwnd();
  HWND box = nullptr, box_owner = nullptr;
  bool owner_disabled = false, owner_topmost = true, box_topmost = true;
  ModalSteps steps({
      [&] {
        box = GetActiveWindow();
        box_owner = GetWindow(box, GW_OWNER);
        owner_disabled = !IsWindowEnabled(main);
        // The box stays above its owner as a window it owns; neither is put above other programs.
        owner_topmost = GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST;
        box_topmost = GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
        velm::testing::Click(box, 40, 85);
        return true;
      },
      [&] {
        if (ButtonOf(box, u"btn2")->clicks != 1) return false;
        EXPECT_TRUE(IsWindow(box));  // "btn2" closes nothing
        velm::testing::Click(box, 180, 85);
        return true;
      },
  });
  steps.Start();
  EXPECT_EQ(w.client.window->ShowMessageBox(), 0);
  EXPECT_EQ(steps.done(), 2u);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box, main);
  EXPECT_EQ(box_owner, main);
  EXPECT_TRUE(owner_disabled);
  EXPECT_FALSE(owner_topmost);
  EXPECT_FALSE(box_topmost);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetFocus(), main);
}

TEST(MessageBox, ACloseSentStraightToTheBoxAlsoEndsTheRun) {
  LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
  HWND main = w.hwnd();
  HWND box = nullptr;
  ModalSteps steps({[&] {
    box = GetActiveWindow();
    // Alt+F4: the system command sends WM_CLOSE to the window, past the modal loop.
    velm::testing::KeyDown(box, VK_MENU);
    velm::testing::KeyDown(box, VK_F4);
    velm::testing::KeyUp(box, VK_F4);
    velm::testing::KeyUp(box, VK_MENU);
    return true;
  }});
  steps.Start();
  w.client.window->ShowMessageBox();
  EXPECT_EQ(steps.done(), 1u);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_FALSE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The main window goes on working.
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(main));
}

// The box's keys: Return and Space press its confirming button ("btn2", which a bare box leaves
// doing nothing), Escape its close button; a notice's "btn2" closes it. Keys with Ctrl or Alt are
// not the box's.
TEST(MessageBox, ItsKeysPressItsButtons) {
  const struct {
    const char* name;
    std::vector<int> keys;  // pressed in turn, each down and up
    int held;               // a modifier held down over them, or 0
    int confirm_clicks;     // of "btn2"
    bool closed;            // the close button's click
  } cases[] = {
      {"Return", {VK_RETURN}, 0, 1, false},
      {"Space", {VK_SPACE}, 0, 1, false},
      {"Escape", {VK_ESCAPE}, 0, 0, true},
      {"Tab then Return", {VK_TAB, VK_RETURN}, 0, 1, false},
      {"Ctrl+Return", {VK_RETURN}, VK_CONTROL, 0, false},
      {"Alt+Escape", {VK_ESCAPE}, VK_MENU, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
    HWND box = nullptr;
    int confirm_clicks = -1;
    bool open_after_keys = false;
    ModalSteps steps({
        [&] {
          box = GetActiveWindow();
          if (c.held) velm::testing::KeyDown(box, c.held);
          for (int vk : c.keys) {
            velm::testing::KeyDown(box, vk);
            velm::testing::KeyUp(box, vk);
          }
          if (c.held) velm::testing::KeyUp(box, c.held);
          return true;
        },
        [&] {
          // The keys taken (or the box gone with them): what they did is read, then the box goes.
          velm::testing::PumpUntilIdle();
          open_after_keys = IsWindow(box);
          if (open_after_keys) {
            confirm_clicks = ButtonOf(box, u"btn2")->clicks;
            velm::testing::Click(box, 180, 85);
          }
          return true;
        },
    });
    steps.Start();
    w.client.window->ShowMessageBox();
    EXPECT_EQ(steps.done(), 2u);
    EXPECT_EQ(open_after_keys, !c.closed);
    if (!c.closed) {
      EXPECT_EQ(confirm_clicks, c.confirm_clicks);
    }
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(w.hwnd()));
  }
}

// A notice the framework gives (a box made with its text): Return closes it as its "确定" does.
TEST(MessageBox, ReturnClosesANotice) {
  LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
  HWND box = nullptr;
  ModalSteps steps({
      [&] {
        box = GetActiveWindow();
        velm::testing::KeyDown(box, VK_RETURN);
        velm::testing::KeyUp(box, VK_RETURN);
        return true;
      },
      [&] { return !IsWindow(box); },
  });
  steps.Start();
  ZuGuiMessageBox notice(u"没有找到文件对话框程序");
  notice.Create(w.hwnd());
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(steps.done(), 2u);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(w.hwnd()));
}

// A close of the owner from outside while the box is up. The desktop ending the program posts the
// owner a close: the box ends first, as its close button would end it, and the owner takes the close
// only once the code that showed the box has its answer (the window it runs in is still there).
// The window manager's close of the disabled owner closes nothing: it brings the box to the front.
TEST(MessageBox, AClosePostedToTheOwnerEndsTheBoxFirst) {
  LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
  HWND main = w.hwnd();
  HWND box = nullptr;
  bool showing = false;
  std::vector<bool> closes;  // for each close the owner took: whether the box was still showing
  struct Heard {
    bool* showing;
    std::vector<bool>* closes;
    void On(ZuObject*, ZuGuiArgs* a) {
      closes->push_back(*showing);
      a->SetChildString("Value", "false");  // kept open: the test reads on
    }
  } heard{&showing, &closes};
  auto* h = MakeZuEventHandler(&heard, &Heard::On);
  w.client.window->AddEventHandler(nullptr, u"main", u"NativeClose", h);
  h->Release();
  ModalSteps steps({
      [&] {
        box = GetActiveWindow();
        velm::testing::DesktopWindowEvent(main, SDL_WINDOWEVENT_CLOSE);
        return true;
      },
      [&] {
        velm::testing::PumpUntilIdle();
        EXPECT_TRUE(IsWindow(box)) << "the window manager's close of the owner closed its box";
        EXPECT_EQ(GetActiveWindow(), box);
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      },
      [&] { return !IsWindow(box); },
  });
  steps.Start();
  showing = true;
  w.client.window->ShowMessageBox();
  showing = false;
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_TRUE(closes.empty()) << "the owner took its close while the box was up";
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(steps.done(), 3u);
  EXPECT_EQ(closes, std::vector<bool>{false}) << "the owner's close did not come after the box";
}

// The thread's loop asked to quit while the box is up: the box ends, and the quit is left for that
// loop.
TEST(MessageBox, AQuitWhileTheBoxIsUpIsLeftForTheLoop) {
  LayoutWindow w(kMain, {{"MessageBox.xml", kBox}});
  HWND box = nullptr;
  ModalSteps steps({[&] {
    box = GetActiveWindow();
    PostQuitMessage(3);
    return true;
  }});
  steps.Start();
  w.client.window->ShowMessageBox();
  EXPECT_EQ(steps.done(), 1u);
  EXPECT_FALSE(IsWindow(box));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was taken by the box";
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(MessageBox, WithoutItsLayoutNothingIsShown) {
  LayoutWindow w(kMain);
  velm::ScopedDebugOutputCapture capture;
  EXPECT_EQ(w.client.window->ShowMessageBox(), 0);
  EXPECT_NE(capture.Text().find(u"找不到xml文档"), std::u16string::npos);
  EXPECT_TRUE(IsWindowEnabled(w.hwnd()));
}

// ---- File dialog ----

namespace {

class ScriptedDialogs : public velm::DialogProvider {
 public:
  ScriptedDialogs() { velm::SetDialogProvider(this); }
  ~ScriptedDialogs() override { velm::SetDialogProvider(nullptr); }
  bool ChooseFile(const velm::FileDialogRequest& request, std::u16string* path) override {
    requests.push_back(request);
    if (answer.empty()) return false;
    *path = answer;
    return true;
  }
  bool ChooseColor(const velm::ColorDialogRequest&, COLORREF*) override { return false; }
  std::vector<velm::FileDialogRequest> requests;
  std::u16string answer;
};

}  // namespace

TEST(FileDialog, SaveFileAsksWithTheBagsTextsAndWritesTheNarrowResult) {
  LayoutWindow w(kMain);
  ScriptedDialogs dialogs;
  dialogs.answer = u"/home/reader/书签.txt";
  ZuGuiArgs args;
  args.SetChildString("filter1", "Text (*.txt)");
  args.SetChildString("filter2", "*.txt");
  args.SetChildString("filename", "bookmarks");
  args.SetChildString("ext", "txt");
  args.SetChildString("title", "保存");
  w.root->ExecCommand(u"SaveFile", &args);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  const velm::FileDialogRequest& r = dialogs.requests[0];
  EXPECT_TRUE(r.save);
  EXPECT_TRUE(r.overwrite_prompt);
  EXPECT_EQ(r.title, u"保存");
  EXPECT_EQ(r.initial_file, u"bookmarks");
  EXPECT_EQ(r.default_ext, u"txt");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first, u"Text (*.txt)");
  EXPECT_EQ(r.filters[0].second, u"*.txt");
  EXPECT_EQ(args.GetChildString("result"), "/home/reader/\xE4\xB9\xA6\xE7\xAD\xBE.txt");
  // Empty filters give a list of terminators only: no filter is offered. A cancel writes nothing.
  dialogs.answer.clear();
  ZuGuiArgs empty;
  w.root->ExecCommand(u"SaveFile", &empty);
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_TRUE(dialogs.requests[1].filters.empty());
  EXPECT_EQ(empty.GetChild("result"), nullptr);
}

TEST(FileDialog, OpenFileStartsInTheWidePathAndWritesBothResults) {
  LayoutWindow w(kMain);
  ScriptedDialogs dialogs;
  dialogs.answer = u"/books/红楼梦.txt";
  ZuGuiArgs args;
  args.SetChildString("filter1", "Books");
  args.SetChildString("filter2", "*.txt");
  args.SetChildWString("path", u"/books");
  w.root->ExecCommand(u"OpenFile", &args);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_FALSE(dialogs.requests[0].save);
  EXPECT_EQ(dialogs.requests[0].initial_dir, u"/books");
  EXPECT_EQ(args.GetChildWString("resultw"), u"/books/红楼梦.txt");
  EXPECT_EQ(args.GetChildString("result"), "/books/\xE7\xBA\xA2\xE6\xA5\xBC\xE6\xA2\xA6.txt");
  // A "path" given only as narrow text leaves the start folder to the dialog.
  ZuGuiArgs narrow;
  narrow.SetChildString("path", "/books");
  w.root->ExecCommand(u"OpenFile", &narrow);
  EXPECT_TRUE(dialogs.requests[1].initial_dir.empty());
}

TEST(FileDialog, APathThatDoesNotFitIsNoResult) {
  LayoutWindow w(kMain);
  ScriptedDialogs dialogs;
  dialogs.answer = u"/" + std::u16string(kFileDialogPathChars, u'x');
  ZuGuiArgs args;
  w.root->ExecCommand(u"OpenFile", &args);
  EXPECT_EQ(args.GetChild("result"), nullptr);
  EXPECT_EQ(args.GetChild("resultw"), nullptr);
  // The longest path that fits comes back whole.
  dialogs.answer = u"/" + std::u16string(kFileDialogPathChars - 2, u'y');
  w.root->ExecCommand(u"OpenFile", &args);
  EXPECT_EQ(args.GetChildWString("resultw"), dialogs.answer);
}
