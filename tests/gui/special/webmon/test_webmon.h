// The scripted web-control library the web view tests load as libVelmWebMon.so: its browsers record
// every slot call and paint a known pattern. The test reaches the library's state through the
// export VelmTestWebMonState (found with GetProcAddress on the loaded library).
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "gui/special/zu_web_ctrl.h"

namespace webmon_test {

// The pattern slot 8 paints over the frame rectangle: the body and a 10 x 10 mark at its top-left.
constexpr COLORREF kBodyColor = RGB(0x30, 0x50, 0xA0);
constexpr COLORREF kMarkColor = RGB(0xE0, 0xA0, 0x20);

struct Call {
  int slot = 0;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  int args[12] = {};
  std::u16string text;
};

struct State {
  std::mutex mu;
  int execute_calls = 0;
  int execute_arg = -1;
  int created = 0;
  std::vector<std::u16string> urls;
  std::vector<RECT> create_rects;
  // Report new browsers from a thread of the library's own instead of the calling one.
  bool report_from_thread = false;
  // What slots 12 and 13 answer.
  RECT caret = {5, 6, 7, 20};
  bool editable = true;
  std::vector<Call> calls;
  ZuWebCtrlClient* last_client = nullptr;

  std::vector<Call> Calls(int slot) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.slot == slot) out.push_back(c);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu);
    calls.clear();
  }
};

}  // namespace webmon_test

extern "C" {
using VelmTestWebMonStateFn = webmon_test::State* (*)();
// Calls the client from a new thread (joined before it returns): 0 repaint request, 1 invalidated
// rectangle (10, 10, 30, 30), 2 OnPaint with flag 0.
using VelmTestWebMonCallFromThreadFn = void (*)(ZuWebCtrlClient* client, int kind);
}
