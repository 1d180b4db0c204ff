// The real browser library (libVelmWebMon.so over WebKitGTK, beside this program) in a window built
// from a layout: a page served from a thread of the test shows its colour at the web view's place;
// a click, typed text, a key and a wheel turn reach the page; closing the window takes the page down on
// the library's thread. A page that tries to save files (a download link, a blob, attachments) leaves
// the home and download folders as they were. Needs an X display: DISPLAY, or an Xvfb the test
// starts itself. The tests run with a home folder of their own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "base/path_service.h"
#include "base/utf_string_conversions.h"
#include "gui/core/window_fixture.h"
#include "gui/special/zu_web_view.h"
#include "support/x_session.h"

using namespace factory_test;

namespace {

constexpr uint32_t kPageColor = 0x2060C0;
constexpr uint32_t kClickedColor = 0xC03020;
constexpr uint32_t kTypedColor = 0x20A040;
constexpr uint32_t kWheelColor = 0x8040A0;
constexpr uint32_t kErasedColor = 0xE0C020;

// The page: one colour, another after a click, a third once "ok" was typed into its field, a fourth
// once its last letter was erased again, a fifth when the wheel turns towards the user.
const char kPage[] = R"(<!doctype html><html><head><style>
body { margin: 0; background: #2060c0; }
input { position: absolute; left: 0; top: 120px; width: 100px; height: 20px; border: 0; }
</style></head><body>
<input id="field">
<script>
document.addEventListener('click', function (e) {
  if (e.target.id != 'field') document.body.style.background = '#c03020';
});
document.addEventListener('wheel', function (e) {
  if (e.deltaY > 0) document.body.style.background = '#8040a0';
});
document.getElementById('field').addEventListener('input', function (e) {
  if (e.target.value == 'ok') document.body.style.background = '#20a040';
  if (e.target.value == 'o') document.body.style.background = '#e0c020';
});
</script></body></html>)";

// A page that tries every way a page can save a file, without any user action, then shows
// kDoneColor: a link with a "download" attribute, a blob saved through such a link, an attachment
// in a small frame and a navigation of the page itself to an attachment.
constexpr uint32_t kDoneColor = 0x20A040;
const char kDownloadPage[] = R"(<!doctype html><html><head><style>
body { margin: 0; background: #2060c0; }
iframe { position: absolute; left: 0; top: 180px; width: 4px; height: 4px; border: 0; }
</style></head><body>
<script>
function save(href, name) {
  var a = document.createElement('a');
  a.href = href;
  a.download = name;
  document.body.appendChild(a);
  a.click();
}
window.addEventListener('load', function () {
  save('/file.txt', 'dl-link.txt');
  setTimeout(function () {
    save(URL.createObjectURL(new Blob(['blob bytes'], {type: 'application/octet-stream'})), 'dl-blob.bin');
  }, 300);
  setTimeout(function () {
    var f = document.createElement('iframe');
    f.src = '/attachment?frame';
    document.body.appendChild(f);
  }, 600);
  setTimeout(function () { location.href = '/attachment?page'; }, 900);
  setTimeout(function () { document.body.style.background = '#20a040'; }, 1500);
});
</script></body></html>)";

// An X server of the test's own, kept until the process ends (the library's page thread stays
// connected to it until then).
pid_t g_xvfb = 0;

void StopXvfb() {
  velm_test::StopChild(g_xvfb);
  g_xvfb = 0;
}

// A display for the library: the one the test runs under, or a new Xvfb. Empty when neither works.
std::string EnsureDisplay() {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return d;
  const std::string display = velm_test::StartXvfb("640x480x24", {}, &g_xvfb);
  if (display.empty()) return {};
  // Registered before the library's thread exists, so it runs after that thread has stopped.
  std::atexit(StopXvfb);
  setenv("DISPLAY", display.c_str(), 1);
  return display;
}

namespace fs = std::filesystem;

// A home folder of the test's own, with a download folder named in its user-dirs.dirs, made before
// GTK starts (GLib reads these once). Nothing the pages do reaches the user's own home.
fs::path ScratchHome() {
  static const fs::path home = [] {
    char tmpl[] = "/tmp/velm_webkit_home_XXXXXX";
    fs::path h = mkdtemp(tmpl);
    fs::create_directories(h / ".config");
    fs::create_directories(h / "Downloads");
    std::ofstream(h / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local" / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h / ".cache").c_str(), 1);
    return h;
  }();
  return home;
}

// Every file and folder under the folder that is not hidden (the toolkits keep their own hidden
// folders in a home), and everything in its download folder.
std::set<std::string> VisibleEntries(const fs::path& home) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    entries.insert(fs::relative(it->path(), home).string());
  }
  return entries;
}

// WebKit's web-process sandbox is bubblewrap; where the machine cannot start it (no user namespaces
// in a container), this test alone runs its page without it, by WebKit's own switch.
void AllowPageWithoutSandboxIfNeeded() {
  if (std::system("bwrap --ro-bind / / true >/dev/null 2>&1") == 0) return;
  std::fprintf(stderr, "note: WebKit's sandbox (bwrap) cannot start here; this test runs its page without it\n");
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

std::string LibraryPath() {
  base::FilePath dir;
  base::PathService::Get(base::DIR_EXE, &dir);
  return base::UTF16ToUTF8(dir.value()) + "/libVelmWebMon.so";
}

// Pumps the window's thread until `done` holds; the page renders in other processes, so this waits
// in real time.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    velm::testing::PumpUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Serves the page on 127.0.0.1 from a thread of its own, with a plain file and an attachment
// beside it (the requests for the attachment are counted).
class PageServer {
 public:
  explicit PageServer(const char* page = kPage) {
    // One request per connection, so that stopping never waits for an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    server_.Get("/", [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    server_.Get("/file.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("link bytes", "text/plain");
    });
    server_.Get("/attachment", [this](const httplib::Request&, httplib::Response& res) {
      ++attachment_requests_;
      res.set_header("Content-Disposition", "attachment; filename=\"dl-attach.txt\"");
      res.set_content("attachment bytes", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  int attachment_requests() const { return attachment_requests_; }
  ~PageServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> attachment_requests_{0};
};

// The window of both tests: a white column, then the web view showing the server's page.
std::string WebLayout(int port) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="320,200" Title="web" id="root">
  <HLayout id="row" bk_color="255,255,255,255">
    <Widget id="left" width="60"/>
    <WebView id="web" url="http://127.0.0.1:)" +
         std::to_string(port) + R"(/"/>
  </HLayout>
</Window>)";
}

// What the WebKit tests need before their first page: the library, a display, a home of their own.
// Empty when they can run, else why not.
std::string PrepareWebKit() {
  if (access(LibraryPath().c_str(), F_OK) != 0)
    return "libVelmWebMon.so was not built (webkit2gtk-4.1 was not found when the build was configured)";
  ScratchHome();
  if (EnsureDisplay().empty()) return "no display: DISPLAY is not set and Xvfb could not be started";
  // Offscreen pages have nothing to tell the desktop's accessibility bus.
  setenv("NO_AT_BRIDGE", "1", 1);
  AllowPageWithoutSandboxIfNeeded();
  return {};
}

}  // namespace

TEST(WebViewWebKit, PageShowsTakesInputAndCloses) {
  if (const std::string why = PrepareWebKit(); !why.empty()) GTEST_SKIP() << why;

  PageServer server;
  ASSERT_GT(server.port(), 0);
  ScopedFramework fw;
  TestPackage pkg({{"Main.xml", WebLayout(server.port())}});
  RecordingClient client;
  client.Create(nullptr);
  HWND hwnd = client.hwnd;
  ASSERT_NE(hwnd, nullptr);
  auto* web = dynamic_cast<ZuWebView*>(RootOf(client.window)->FindElement(u"web"));
  ASSERT_NE(web, nullptr);
  // The browser is there at once; its page follows.
  ASSERT_NE(web->browser(), nullptr);

  // The page's colour at the view's place (the view starts 60 pixels in), white beside it.
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kPageColor; }))
      << std::hex << PixelAt(hwnd, 200, 60);
  EXPECT_EQ(PixelAt(hwnd, 61, 2), kPageColor);
  EXPECT_EQ(PixelAt(hwnd, 30, 60), 0xFFFFFFu);

  // A click outside the field reaches the page, which changes its colour.
  velm::testing::Click(hwnd, 250, 40);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kClickedColor; }))
      << std::hex << PixelAt(hwnd, 200, 60);

  // A click into the field gives it the focus; the caret query then finds it, and typed characters
  // reach it.
  velm::testing::Click(hwnd, 60 + 50, 130);
  ASSERT_TRUE(PumpUntil([&] {
    web->browser()->PrepareCaret();
    return web->browser()->IsEditable();
  }));
  RECT caret{};
  web->browser()->GetCaretRect(&caret);
  EXPECT_GE(caret.top, 110);
  EXPECT_LE(caret.bottom, 150);
  web->browser()->SendInput(WM_CHAR, u'o', 0);
  web->browser()->SendInput(WM_CHAR, u'k', 0);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kTypedColor; })) << std::hex << PixelAt(hwnd, 200, 60);
  // A key without text (Backspace) reaches the field too.
  web->browser()->SendInput(WM_KEYDOWN, VK_BACK, 0);
  web->browser()->SendInput(WM_KEYUP, VK_BACK, 0);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kErasedColor; })) << std::hex << PixelAt(hwnd, 200, 60);

  // A wheel turn over the view reaches the page.
  velm::testing::MouseMove(hwnd, 200, 60);
  velm::testing::Wheel(hwnd, -1);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kWheelColor; })) << std::hex << PixelAt(hwnd, 200, 60);
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) velm::testing::SavePng(hwnd, std::string(dir) + "/webkit.png");

  // Closing the window closes the browser; its page goes on the library's thread.
  void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto live_pages = reinterpret_cast<int (*)()>(dlsym(library, "VelmWebMonLivePages"));
  ASSERT_NE(live_pages, nullptr);
  EXPECT_EQ(live_pages(), 1);
  DestroyWindow(hwnd);
  EXPECT_TRUE(PumpUntil([&] { return live_pages() == 0; }, 10));
  dlclose(library);
}

TEST(WebViewWebKit, APageSavesNoFileByLinkBlobOrAttachment) {
  if (const std::string why = PrepareWebKit(); !why.empty()) GTEST_SKIP() << why;
  const fs::path home = ScratchHome();
  const std::set<std::string> before = VisibleEntries(home);
  ASSERT_EQ(before, std::set<std::string>{"Downloads"});

  PageServer server(kDownloadPage);
  ASSERT_GT(server.port(), 0);
  ScopedFramework fw;
  TestPackage pkg({{"Main.xml", WebLayout(server.port())}});
  RecordingClient client;
  client.Create(nullptr);
  HWND hwnd = client.hwnd;
  ASSERT_NE(hwnd, nullptr);

  // The page made every attempt (both attachments were asked for) and is still the one shown.
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(hwnd, 200, 60) == kDoneColor && server.attachment_requests() >= 2; }))
      << std::hex << PixelAt(hwnd, 200, 60) << std::dec << " attachment requests " << server.attachment_requests();
  // A download that had started would have written its few bytes by now.
  PumpUntil([] { return false; }, 3);
  EXPECT_EQ(VisibleEntries(home), before);
  DestroyWindow(hwnd);
  velm::testing::PumpUntilIdle();
}
