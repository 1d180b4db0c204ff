// An edit box ("RichEdit", 480 x 320) over the engine (linked in) holding 10,000 lines of 40
// characters: the time of "Set", of a typed key at line 5,000 until the box is painted again
// (median and 99th percentile over 1,000 keys), and of one page of scrolling with a full repaint.
// Prints milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/core/zu_gui_args.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "richtext/engine/library.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
  QuorProcessAttach(QuorModuleHandle());
  SetVelmQuorExportForTesting(&VelmQuor);
  const int W = 480, H = 320, kLines = 10000, kLineChars = 40;

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, W, H);
  SelectObject(dc, bitmap);
  ReleaseDC(nullptr, screen);

  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, W, H));
  auto* box = new ZuRichEditWrapper(&root, nullptr, 0x202044, true);
  box->SetPos(ZuRect(0, 0, W, H));
  ZuRichEdit* edit = box->GetRichEdit();
  if (!edit || !edit->GetHost()) {
    std::printf("edit_box_bench: no engine\n");
    return 1;
  }
  // The box holds 0x7FFF units unless told otherwise, as an edit control does; the benchmark's text
  // is far longer, so the limit is raised the way a program raises it.
  edit->SendTextMessage(EM_EXLIMITTEXT, 0, 1 << 22);
  const ZuRect all(0, 0, W, H);
  auto paint = [&] { box->DoPaint(dc, all); };

  std::string text;
  text.reserve(static_cast<size_t>(kLines) * (kLineChars + 1));
  for (int i = 0; i < kLines; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < static_cast<size_t>(kLineChars)) line += static_cast<char>('a' + (line.size() % 26));
    text += line;
    if (i + 1 < kLines) text += "\r";
  }
  ZuGuiArgs set;
  set.SetChildString("Value", text);
  const auto s0 = Clock::now();
  box->ExecCommand(u"Set", &set);
  const auto s1 = Clock::now();
  paint();
  std::printf("edit_box_bench: Set of %d lines of %d characters: %.2f ms (%zu units held)\n", kLines, kLineChars,
              Ms(s0, s1), box->GetText().size());

  // Typing at line 5,000: each key through the widget's message relay, then a full repaint.
  const int at = 5000 * (kLineChars + 1);
  edit->SetFocus();
  edit->SetSelection(at, at);
  const size_t before = box->GetText().size();
  std::vector<double> keys;
  for (int i = 0; i < 1000; ++i) {
    ZuHandledFlag handled = 0;
    const auto k0 = Clock::now();
    edit->OnMessage(nullptr, WM_KEYDOWN, 'A', 1, &handled);
    edit->OnMessage(nullptr, WM_CHAR, 'a', 1, &handled);
    edit->OnMessage(nullptr, WM_KEYUP, 'A', 1, &handled);
    paint();
    keys.push_back(Ms(k0, Clock::now()));
  }
  std::printf("edit_box_bench: key to painted box at line 5000: median %.3f ms, p99 %.3f ms over 1000 keys "
              "(%zu characters typed)\n",
              Percentile(keys, 0.5), Percentile(keys, 0.99), box->GetText().size() - before);

  // One page of scrolling at a time, each with a full repaint.
  std::vector<double> pages;
  for (int y = H; y < 200 * H; y += H) {
    const auto p0 = Clock::now();
    edit->ScrollVerticalTo(y, 0);
    paint();
    pages.push_back(Ms(p0, Clock::now()));
  }
  std::printf("edit_box_bench: one page of scrolling with a full repaint of %dx%d: median %.3f ms, max %.3f ms\n", W,
              H, Percentile(pages, 0.5), Percentile(pages, 1.0));

  DeleteDC(dc);
  DeleteObject(bitmap);
  return 0;
}
