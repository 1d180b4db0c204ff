/*
 * Takes the GUI library through its life: storing settings, creating windows before and after
 * initialisation, running the loop and shutting it down, plus the cursor resources. Settings live
 * in process-wide state that outlasts a test, so each test stores what it needs first. Window
 * creation reports failure through the client's callback with null handles, which the tests count
 * and inspect.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/at_exit.h"
#include "base/message_loop.h"
#include "gui/core/zu_ui_context.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_gui_init.h"

namespace {

struct Client : ZuGuiClient {
  int created = 0;
  // Both handles start at a non-null dummy value, so a null seen later proves that the callback
  // delivered it. They are compared and not dereferenced.
  HWND hwnd = reinterpret_cast<HWND>(1);
  ZuWidgetWindow* window = reinterpret_cast<ZuWidgetWindow*>(1);
  void OnCreated(HWND h, ZuWidgetWindow* w) override {
    ++created;
    hwnd = h;
    window = w;
  }
  void OnDocumentCreated(const WCHAR*) override {}
  const WCHAR* GetLayoutName() override { return u"ReaderViewer.xml"; }
};

TEST(GuiSettingsTest, PackageNameAndFlags) {
  ZuGuiInitParams p;
  p.use_package = 1;
  p.load_private_font = 1;
  p.dpi_aware = 1;
  StoreGuiSettings(p);
  EXPECT_TRUE(GetUseResourcePackage());
  EXPECT_TRUE(GetLoadPrivateFont());
  // This default holds while no name has been stored in the process: a null name keeps the earlier
  // one, so a test that stores a name must not run before this.
  EXPECT_EQ(GetPackageName(), u"res.dat");
  p.package_name = u"reader.res";
  p.second_name = u"second";
  StoreGuiSettings(p);
  EXPECT_EQ(GetPackageName(), u"reader.res");
  EXPECT_EQ(GetGuiSettings()->second_name, u"second");
  // A later null name leaves the stored one.
  p.package_name = nullptr;
  p.use_package = 0;
  StoreGuiSettings(p);
  EXPECT_EQ(GetPackageName(), u"reader.res");
  EXPECT_FALSE(GetUseResourcePackage());
}

TEST(GuiSettingsTest, SkinDirectoryFollowsTheMode) {
  ZuGuiInitParams p;
  p.use_package = 0;
  StoreGuiSettings(p);
  std::string loose = GetSkinDirectory();
  // Guards the subtraction below, which would wrap around for a path shorter than five characters.
  ASSERT_GE(loose.size(), 6u);
  EXPECT_EQ(loose.substr(loose.size() - 5), "skin/");
  EXPECT_EQ(loose[0], '/');
  p.use_package = 1;
  StoreGuiSettings(p);
  std::string pkg = GetSkinDirectory();
  // Package mode gives the module's directory itself, and loose mode the "skin/" directory inside
  // it.
  EXPECT_EQ(pkg + "skin/", loose);
  std::u16string wdir = GetModuleDirectoryW();
  // Narrowing unit by unit matches only while the module's path is plain ASCII.
  EXPECT_EQ(std::string(wdir.begin(), wdir.end()), pkg);
}

TEST(ScreenScaleTest, FactorRecordedButNeverHighDpi) {
  ScreenScale hi;
  hi.ComputeFromDpi(120);
  EXPECT_TRUE(hi.high_dpi());
  EXPECT_DOUBLE_EQ(hi.factor(), 1.35);
  // The raw flag is set at 120 dots per inch, yet the query still answers false, so callers of the
  // query do not see high DPI. The factor is 1.35 at 96 as well.
  EXPECT_FALSE(hi.IsHighDpi());
  ScreenScale normal;
  normal.ComputeFromDpi(96);
  EXPECT_FALSE(normal.high_dpi());
  EXPECT_DOUBLE_EQ(normal.factor(), 1.35);
  GetDpiScale()->Compute();  // the screen here has 96 logical pixels per inch
  EXPECT_FALSE(GetDpiScale()->high_dpi());
}

TEST(UiContextTest, NoLoopBeforeInit) {
  velm::ScopedDebugOutputCapture capture;
  EXPECT_FALSE(IsUiThread());
  EXPECT_EQ(GetUiLoopHolder()->GetUiLoop(), nullptr);
  // Without a UI thread nothing is created and the client hears of the failure.
  Client c;
  ZuGuiCreateWindow(&c, u"x.xml", nullptr);
  EXPECT_EQ(c.created, 1);
  EXPECT_EQ(c.hwnd, nullptr);
}

int g_exit_calls = 0;
void CountExit(void*) { ++g_exit_calls; }

TEST(UiContextTest, InitCreateRunAndShutDown) {
  ZuGuiInitParams p;
  p.use_package = 1;
  p.dpi_aware = 1;
  p.package_name = u"reader.res";
  ZuGuiInit(p);
  EXPECT_TRUE(IsUiThread());
  ASSERT_NE(GetUiLoopHolder()->GetUiLoop(), nullptr);
  EXPECT_EQ(GetUiLoopHolder()->GetUiLoop(), base::MessageLoop::current());
  EXPECT_EQ(GetPackageName(), u"reader.res");

  // From a worker thread: OnCreated(null, null) once, the debugger hears why, nothing is created.
  Client c;
  bool worker_ui = true;
  {
    velm::ScopedDebugOutputCapture capture;
    std::thread worker([&] {
      worker_ui = IsUiThread();
      ZuGuiCreateWindow(&c, u"ReaderViewer.xml", nullptr, 0);
      // A null client must be tolerated on the failure path too, where there is nobody to tell.
      ZuGuiCreateWindow(nullptr, u"ReaderViewer.xml", nullptr, 0);
    });
    // The worker writes these locals by reference, so it must finish before they are read and
    // before the capture ends.
    worker.join();
    EXPECT_NE(capture.Text().find(u">ZuGui:------ 窗口创建失败, 错误的线程调用。\r\n"), std::u16string::npos);
  }
  EXPECT_FALSE(worker_ui);
  EXPECT_EQ(c.created, 1);
  EXPECT_EQ(c.hwnd, nullptr);
  EXPECT_EQ(c.window, nullptr);

  // On the UI thread the widget factory looks for the layout: without a package the client hears
  // of the failure.
  Client ui;
  ui.Create(nullptr);
  EXPECT_EQ(ui.created, 1);
  EXPECT_EQ(ui.hwnd, nullptr);
  EXPECT_EQ(ui.window, nullptr);

  // Run until a quit is posted; then the context goes and its at-exit callbacks run.
  base::AtExitManager::RegisterCallback(&CountExit, nullptr);
  // Posted before the loop runs, so ZuGuiRun finds the quit task waiting and returns instead of
  // blocking the test.
  base::MessageLoop::current()->PostTask(FROM_HERE, base::MessageLoop::current()->QuitClosure());
  ZuGuiRun();
  // Shutdown happens inside ZuGuiRun: by its return the callback has run once and the thread is no
  // longer the UI thread.
  EXPECT_EQ(g_exit_calls, 1);
  EXPECT_FALSE(IsUiThread());
  EXPECT_EQ(base::MessageLoop::current(), nullptr);
}

TEST(CursorTest, LoadersAnswerTheSameEveryTime) {
  HCURSOR we = LoadSizeWECursor();
  // Repeated loads must give the same handle, so a caller can compare cursors by handle.
  EXPECT_EQ(LoadSizeWECursor(), we);
  HCURSOR ns = LoadSizeNSCursor();
  EXPECT_EQ(LoadSizeNSCursor(), ns);
  HCURSOR drag = LoadDragCursor();
  EXPECT_EQ(LoadDragCursor(), drag);
}

TEST(CursorTest, ImagesAreLibraryResources) {
  HMODULE m = GetFrameworkModule();
  ASSERT_NE(m, nullptr);
  for (int id : {109, 110, 113}) {
    // The images are looked up in the framework's own module by number, so the resource script
    // must keep these three identifiers.
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), RT_CURSOR);
    ASSERT_NE(r, nullptr) << id;
    EXPECT_EQ(SizeofResource(m, r), 326u);
    const uint8_t* cur = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur[2], 2);   // a cursor file
    EXPECT_EQ(cur[6], 32);  // 32 pixels wide
  }
}

}  // namespace
