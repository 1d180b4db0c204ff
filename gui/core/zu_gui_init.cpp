#include <atomic>
#include <memory>

#include "base/at_exit.h"
#include "base/message_loop.h"
#include "base/platform_thread.h"
#include "gdiplus.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/font_layer.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_gui_init.h"

namespace {

// Registered by a higher layer from a static initialiser, so constant-initialised.
ZuGuiPreload g_preload = nullptr;

// The UI context: the at-exit manager of the lazily created singletons and the UI message loop of
// the thread that initialised the framework.
struct GuiMainContext {
  base::AtExitManager at_exit;
  base::MessageLoopForUI loop;
  GuiMainContext() { GetUiLoopHolder()->Set(&loop); }
  ~GuiMainContext() { GetUiLoopHolder()->Set(nullptr); }
};

ULONG_PTR g_gdiplus_token = 0;

GuiMainContext* const kCreating = reinterpret_cast<GuiMainContext*>(1);
std::atomic<GuiMainContext*> g_context{nullptr};

GuiMainContext* GetGuiMainContext() {
  GuiMainContext* expected = nullptr;
  if (g_context.compare_exchange_strong(expected, kCreating)) {
    auto* c = new GuiMainContext();
    g_context.store(c);
    return c;
  }
  while ((expected = g_context.load()) == kCreating) base::PlatformThread::YieldCurrentThread();
  return expected;
}

void DestroyGuiMainContext() {
  GuiMainContext* c = g_context.exchange(nullptr);
  if (c && c != kCreating) delete c;
}

}  // namespace

void SetGuiInitPreload(ZuGuiPreload preload) { g_preload = preload; }

void ZuGuiClient::Create(HWND owner, int) { ZuGuiCreateWindow(this, GetLayoutName(), owner, 0); }

extern "C" void ZuGuiInit(ZuGuiInitParams params) {
  StoreGuiSettings(params);
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread and codecs on
  Gdiplus::GdiplusStartup(&g_gdiplus_token, &input, nullptr);
  GetGuiMainContext();
  GetDpiScale()->Compute();
  if (params.dpi_aware == 1) {
    // Neither library exists here; a missing library or function is skipped, as on old systems.
    if (HMODULE user = LoadLibraryW(u"user32.dll")) {
      using SetAware = BOOL (*)();
      if (auto fn = reinterpret_cast<SetAware>(GetProcAddress(user, "SetProcessDPIAware"))) fn();
      FreeLibrary(user);
    }
    if (HMODULE shcore = LoadLibraryW(u"Shcore.dll")) {
      using SetAwareness = HRESULT (*)(int);
      if (auto fn = reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"))) fn(2);
      FreeLibrary(shcore);
    }
  }
  InitFontLayer();
  // The text engine is bound by the first layout with a text box; it loads meanwhile.
  if (g_preload) g_preload();
  base::PlatformThread::SetName("ZuGuiMain");
}

extern "C" void ZuGuiCreateWindow(ZuGuiClient* client, const WCHAR* layout_name, HWND owner, int) {
  if (!IsUiThread()) {
    if (client) {
      client->OnCreated(nullptr, nullptr);
      OutputDebugStringW(u">ZuGui:------ 窗口创建失败, 错误的线程调用。\r\n");
    }
    return;
  }
  GetWidgetFactory()->CreateWindow(layout_name ? std::u16string(layout_name) : std::u16string(), client, owner);
}

extern "C" void ZuGuiRun() {
  OleInitialize(nullptr);
  if (base::MessageLoop* loop = base::MessageLoopForUI::current()) loop->Run();
  // Destroying the context runs the at-exit callbacks of the lazily created singletons.
  DestroyGuiMainContext();
  OleUninitialize();
  if (g_gdiplus_token) {
    Gdiplus::GdiplusShutdown(g_gdiplus_token);
    g_gdiplus_token = 0;
  }
}
