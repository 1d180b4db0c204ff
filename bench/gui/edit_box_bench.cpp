// An edit box ("RichEdit", 480 x 320) over the engine (linked in) holding 10,000 lines of 40
// characters: the time of "Set" (into a box never drawn, placed but not yet painted, and into a box
// already drawn once; the first "Set" of the process goes into a box never drawn), of a typed
// key at line 5,000 until the box is painted again (median and 99th percentile over 1,000 keys), and
// of one page of scrolling with a full repaint. Each "Set" figure is the median (and spread) of
// fresh boxes. Prints milliseconds. `edit_box_bench set N` runs only the "Set" rounds, N of them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/zu_gui_args.h"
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

int main(int argc, char** argv) {
  const bool set_only = argc > 1 && std::string(argv[1]) == "set";
  const int set_rounds = set_only && argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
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
  const ZuRect all(0, 0, W, H);
  auto make_box = [&]() -> ZuRichEditWrapper* {
    auto* b = new ZuRichEditWrapper(&root, nullptr, 0x202044, true);
    b->SetPos(ZuRect(0, 0, W, H));
    ZuRichEdit* e = b->GetRichEdit();
    if (!e || !e->GetHost()) return nullptr;
    // The box holds 0x7FFF units unless told otherwise, as an edit control does; the benchmark's
    // text is far longer, so the limit is raised the way a program raises it.
    e->SendTextMessage(EM_EXLIMITTEXT, 0, 1 << 22);
    return b;
  };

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

  // "Set" into fresh boxes: never drawn, and drawn once before. The line count the engine answers
  // right after "Set" into a box never drawn shows the width it laid the text out at.
  std::vector<double> shown, undrawn, shown_painted, undrawn_painted;
  LRESULT line_count = 0, undrawn_lines = 0;
  for (int r = 0; r < set_rounds; ++r) {
    for (const bool drawn : {false, true}) {
      ZuRichEditWrapper* b = make_box();
      if (!b) {
        std::printf("edit_box_bench: no engine\n");
        return 1;
      }
      if (drawn) b->DoPaint(dc, all);
      const auto s0 = Clock::now();
      b->ExecCommand(u"Set", &set);
      const double set_ms = Ms(s0, Clock::now());
      (drawn ? shown : undrawn).push_back(set_ms);
      if (!drawn && r == 0) b->GetRichEdit()->SendTextMessage(EM_GETLINECOUNT, 0, 0, &undrawn_lines);
      const auto p0 = Clock::now();
      b->DoPaint(dc, all);
      (drawn ? shown_painted : undrawn_painted).push_back(set_ms + Ms(p0, Clock::now()));
      if (drawn) b->GetRichEdit()->SendTextMessage(EM_GETLINECOUNT, 0, 0, &line_count);
      root.DestroyChild(b);
    }
  }
  std::printf("edit_box_bench: Set of %d lines of %d characters (%ld lines shown) into a drawn box: median %.2f ms "
              "(min %.2f, max %.2f over %d boxes)\n",
              kLines, kLineChars, static_cast<long>(line_count), Percentile(shown, 0.5), Percentile(shown, 0.0),
              Percentile(shown, 1.0), set_rounds);
  std::printf("edit_box_bench: the same Set into a box never drawn: median %.2f ms (min %.2f, max %.2f; "
              "%ld lines before its first paint)\n",
              Percentile(undrawn, 0.5), Percentile(undrawn, 0.0), Percentile(undrawn, 1.0),
              static_cast<long>(undrawn_lines));
  std::printf("edit_box_bench: the first Set of the process (fonts, widths and memory still cold) into a box never "
              "drawn: %.2f ms; then the first into a drawn box %.2f ms\n",
              undrawn.front(), shown.front());
  std::printf("edit_box_bench: Set until the box is painted: never drawn median %.2f ms (first %.2f), drawn median %.2f "
              "ms\n",
              Percentile(undrawn_painted, 0.5), undrawn_painted.front(), Percentile(shown_painted, 0.5));
  if (set_only) return 0;

  ZuRichEditWrapper* box = make_box();
  if (!box) return 1;
  ZuRichEdit* edit = box->GetRichEdit();
  auto paint = [&] { box->DoPaint(dc, all); };
  paint();
  box->ExecCommand(u"Set", &set);
  paint();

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
