// Typing latency: one character typed at the end of a 100 KB document (51,200 Chinese characters)
// in a "VelmQuor20W" window under the offscreen driver, from WM_CHAR to the repainted line with the
// caret placed, over many keystrokes. Prints the median and the 99th percentile of the wall time,
// and of the thread's CPU time (which a busy machine's preemptions do not inflate).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "richtext/engine/library.h"
#include "richtext/public/rich_records.h"
#include "richtext/public/text_services.h"
#include "win32.h"

namespace {

// Adds seconds and nanoseconds as microseconds: 2 s and 500,000 ns give 2,000,500.
double ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// A small linear congruential generator with a fixed start gives the same text on each run. Its
// unsigned product wraps by design, and the choices use v >> 16 because the low bits of such a
// generator repeat after short periods.
std::u16string ChineseText(size_t cch) {
  std::u16string s;
  s.reserve(cch);
  unsigned v = 7;
  size_t sinceBreak = 0;
  while (s.size() < cch) {
    v = v * 1103515245u + 12345u;
    if (sinceBreak > 300 && (v >> 16) % 64 == 0) {
      s.push_back(u'\r');
      sinceBreak = 0;
    } else if (s.size() % 23 == 22) {
      s.push_back(u'，');
      sinceBreak++;
    } else {
      s.push_back(static_cast<char16_t>(0x4E00 + (v >> 16) % 3000));
      sinceBreak++;
    }
  }
  return s;
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

int main() {
  // The final 0 keeps a driver already set in the environment, so the bench can be run on another
  // one.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!QuorProcessAttach(QuorModuleHandle())) {
    std::fprintf(stderr, "the engine did not load\n");
    return 1;
  }
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"TypingBenchParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"TypingBenchParent", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                              0, 0, 640, 480, parent, nullptr, nullptr, nullptr);
  if (!edit) {
    std::fprintf(stderr, "no edit window\n");
    return 1;
  }
  // Leaves room for the 51,200 characters and the 2,000 typed after them.
  SendMessageW(edit, EM_EXLIMITTEXT, 0, 1 << 24);
  std::u16string text = ChineseText(51200);
  SetWindowTextW(edit, text.c_str());
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, -1, -1);
  // Paints the loaded document now, so that the first keystroke is not charged for it.
  UpdateWindow(edit);

  const int kStrokes = 2000;
  std::vector<double> us, cpu;
  us.reserve(kStrokes);
  cpu.reserve(kStrokes);
  for (int i = 0; i < kStrokes; i++) {
    // 37 and 3000 share no factor, so the 2,000 strokes all type different characters; stroke 100
    // gives 3700 % 3000 = 700, or U+50BC.
    WCHAR ch = static_cast<WCHAR>(0x4E00 + (i * 37) % 3000);
    // Processor time is read outside the two wall clock readings, so its span also covers storing
    // the wall time.
    const double c0 = ThreadCpuMicros();
    auto t0 = std::chrono::steady_clock::now();
    SendMessageW(edit, WM_CHAR, ch, 1);
    // Forces any pending repaint to happen here, inside the timed span, instead of when the queue
    // is next emptied.
    UpdateWindow(edit);
    POINT caret;
    GetCaretPos(&caret);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    cpu.push_back(ThreadCpuMicros() - c0);
    // Empties the queue between strokes, untimed, so leftover messages do not pile up.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // The percentiles are picked by position, which needs sorted values: index 1000 for the median
  // and 1980 for p99. Each list is sorted on its own, so equal positions need not be the same
  // keystroke.
  std::sort(us.begin(), us.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("typing at the end of %zu characters, %d keystrokes: median %.1f us, p99 %.1f us (thread CPU time: "
              "median %.1f us, p99 %.1f us)\n",
              text.size(), kStrokes, us[us.size() / 2], us[us.size() * 99 / 100], cpu[cpu.size() / 2],
              cpu[cpu.size() * 99 / 100]);
  // Destroying the parent destroys the edit window with it, before the engine is detached.
  DestroyWindow(parent);
  QuorProcessDetach();
  return 0;
}
