// libVelmWebMon.so for the web view tests: scripted browsers that record their slot calls.
#include "test_webmon.h"

#include <thread>

namespace {

// The state is created on first use and never deleted, so it stays valid for threads or browsers
// that still record while the process shuts down.
webmon_test::State& TheState() {
  static webmon_test::State* state = new webmon_test::State();
  return *state;
}

webmon_test::Call Slot(int slot) {
  webmon_test::Call c;
  c.slot = slot;
  return c;
}

// Takes the state's mutex itself. That mutex is not recursive, so a caller must not already hold
// it.
void Record(webmon_test::Call call) {
  std::lock_guard<std::mutex> lock(TheState().mu);
  TheState().calls.push_back(std::move(call));
}

class ScriptedBrowser : public ZuWebBrowser {
 public:
  void LibrarySlot0() override { Record(Slot(0)); }
  void LibrarySlot1() override { Record(Slot(1)); }
  void LibrarySlot2() override { Record(Slot(2)); }
  void LibrarySlot3() override { Record(Slot(3)); }
  void LibrarySlot4() override { Record(Slot(4)); }
  // The browser owns itself: it must come from new, and no pointer to it may be used after this
  // call.
  void Close() override {
    Record(Slot(5));
    delete this;
  }
  void Resize(int width, int height) override {
    webmon_test::Call c = Slot(6);
    c.args[0] = width;
    c.args[1] = height;
    Record(c);
  }
  void SendInput(UINT message, WPARAM wparam, LPARAM lparam) override {
    webmon_test::Call c = Slot(7);
    c.message = message;
    c.wparam = wparam;
    c.lparam = lparam;
    Record(c);
  }
  void Paint(HDC hdc, int fl, int ft, int fr, int fb, int vl, int vt, int vr, int vb, int dl, int dt, int dr,
             int db) override {
    webmon_test::Call c = Slot(8);
    // The twelve edges are recorded in parameter order: args 0 to 3 hold the f rectangle, 4 to 7
    // the v one and 8 to 11 the d one. Only the first is painted.
    const int a[12] = {fl, ft, fr, fb, vl, vt, vr, vb, dl, dt, dr, db};
    for (int i = 0; i < 12; ++i) c.args[i] = a[i];
    Record(c);
    RECT body{fl, ft, fr, fb};
    HBRUSH b1 = CreateSolidBrush(webmon_test::kBodyColor);
    FillRect(hdc, &body, b1);
    DeleteObject(b1);
    // Filled after the body so that it stays on top. A frame starting at (5, 6) gets its mark from
    // there up to, but not including, x 15 and y 16.
    RECT mark{fl, ft, fl + 10, ft + 10};
    HBRUSH b2 = CreateSolidBrush(webmon_test::kMarkColor);
    FillRect(hdc, &mark, b2);
    DeleteObject(b2);
  }
  void LibrarySlot9() override { Record(Slot(9)); }
  void InsertText(const WCHAR* text) override {
    webmon_test::Call c = Slot(10);
    // A null text is recorded as an empty one, so the two look the same in the calls.
    c.text = text ? text : u"";
    Record(c);
  }
  void LibrarySlot11() override { Record(Slot(11)); }
  void GetCaretRect(RECT* out) override {
    // Record has released the mutex by the time it is locked again below; swapping the two lines
    // would deadlock.
    Record(Slot(12));
    std::lock_guard<std::mutex> lock(TheState().mu);
    if (out) *out = TheState().caret;
  }
  bool IsEditable() override {
    Record(Slot(13));
    std::lock_guard<std::mutex> lock(TheState().mu);
    return TheState().editable;
  }
  void PrepareCaret() override { Record(Slot(14)); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int VelmWebViewExecuteProcess(int arg) {
  std::lock_guard<std::mutex> lock(TheState().mu);
  ++TheState().execute_calls;
  TheState().execute_arg = arg;
  return 0;
}

extern "C" __attribute__((visibility("default"))) void VelmWebViewCreateBrowser(ZuWebCtrlClient* client,
                                                                               const WCHAR* url, HWND, RECT rect) {
  bool from_thread = false;
  {
    std::lock_guard<std::mutex> lock(TheState().mu);
    ++TheState().created;
    TheState().urls.push_back(url ? url : u"");
    TheState().create_rects.push_back(rect);
    TheState().last_client = client;
    // Copied under the lock because the callback runs after it is released: a client that calls a
    // browser slot from OnBrowserCreated gets to Record, which locks the same mutex.
    from_thread = TheState().report_from_thread;
  }
  auto* browser = new ScriptedBrowser();
  if (from_thread) {
    std::thread t([client, browser] { client->OnBrowserCreated(browser); });
    // Either way the client has been told before this export returns, so its callback must not
    // wait for the calling thread.
    t.join();
  } else {
    client->OnBrowserCreated(browser);
  }
}

// Hands out the live state, not a copy. Calls and Clear lock for themselves; direct access to the
// fields needs mu held while other threads may record.
extern "C" __attribute__((visibility("default"))) webmon_test::State* VelmTestWebMonState() { return &TheState(); }

extern "C" __attribute__((visibility("default"))) void VelmTestWebMonCallFromThread(ZuWebCtrlClient* client,
                                                                                   int kind) {
  // GetDisplayHandler also runs on the new thread. Any other kind calls nothing.
  std::thread t([client, kind] {
    if (kind == 0) client->OnRepaintRequested(0);
    if (kind == 1) client->GetDisplayHandler()->OnInvalidateRect(nullptr, 10, 10, 30, 30);
    if (kind == 2) client->GetDisplayHandler()->OnPaint(nullptr, 0, nullptr, nullptr);
  });
  t.join();
}
