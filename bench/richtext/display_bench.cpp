// Display benchmark: 1 MB of Chinese text (500,000 characters in paragraphs of 100 to 400) in a
// 600 px wide multi-line view, in the pinned font. Prints, in ms:
//   - layout of everything with background measuring off (the host refuses its timer; target < 150);
//   - the first screen with background measuring on (setting the text and drawing; target < 10);
//   - one repaint of a 1280x800 screen of text (target < 4).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "richtext/display/display_ml.h"
#include "richtext/engine/library.h"
#include "richtext/support/test_host.h"
#include "win/font_service.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::u16string ChineseText(size_t chars) {
  std::u16string s;
  s.reserve(chars + 8);
  std::mt19937 rng(7);
  while (s.size() < chars) {
    size_t para = 100 + rng() % 301;
    for (size_t i = 0; i < para && s.size() < chars; i++)
      s.push_back(i % 23 == 22 ? u'，' : static_cast<char16_t>(0x4E00 + rng() % 0x51A6));
    s.push_back(u'\r');
  }
  return s;
}

// The test host, drawing runs straight to its DC without recording them.
class BenchHost : public QuorTestHost {
 public:
  BenchHost() : QuorTestHost(kEngineViews) {}
  BOOL TxDrawText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip, const WCHAR* pch, UINT cch,
                  const INT* pdx) override {
    return ExtTextOutW(hdc, x, y, options, prcClip, pch, cch, pdx);
  }
  BOOL TxDrawSelectedText(BOOL fNarrow, UINT cp, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                          const WCHAR* pch, UINT cch, const INT* pdx) override {
    return TxDrawText(fNarrow, cp, hdc, x, y, options, prcClip, pch, cch, pdx);
  }
};

CHARFORMATW PinnedFormat() {
  auto names = velm::fonts::AddFontFile(VELM_TEST_FONT_PATH);
  std::u16string face = names.empty() ? std::u16string(u"WenQuanYi Micro Hei") : names.front();
  CHARFORMATW cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_ALL;
  cf.dwEffects = CFE_AUTOCOLOR;
  cf.yHeight = 240;
  cf.bCharSet = DEFAULT_CHARSET;
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; i++) cf.szFaceName[i] = face[i];
  return cf;
}

struct Engine {
  BenchHost host;
  explicit Engine(const CHARFORMATW& cf, RECT client, bool refuseTimers) {
    host.propertyBits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    host.charFormat = &cf;
    host.charFormatResult = S_OK;
    host.clientRect = client;
    host.refuseTimers = refuseTimers;
    if (!host.Create() || host.Activate() != S_OK) std::fprintf(stderr, "engine creation failed\n");
  }
  CDisplayML* View() { return static_cast<CDisplayML*>(host.Engine()->GetDisplay()); }
  void SetText(const std::u16string& s) { host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())); }
};

}  // namespace

int main(int argc, char** argv) {
  if (!QuorProcessAttach(QuorModuleHandle())) return 1;
  {
    const CHARFORMATW cf = PinnedFormat();
    const std::u16string text = ChineseText(500000);
    // "display_bench repaint N": only N repaints, for a profiler.
    if (argc == 3 && std::string(argv[1]) == "repaint") {
      Engine e(cf, RECT{0, 0, 1280, 800}, false);
      e.SetText(text);
      auto t0 = std::chrono::steady_clock::now();
      const int n = std::max(1, std::atoi(argv[2]));
      for (int i = 0; i < n; i++) e.host.Draw();
      std::printf("repaint: %.2f ms each\n", Ms(t0, std::chrono::steady_clock::now()) / n);
      QuorProcessDetach();
      return 0;
    }
    const RECT narrow = {0, 0, 600, 800};
    const int kRounds = 5;
    double layout = 1e9, firstScreen = 1e9, repaint = 1e9;
    LONG lines = 0;
    for (int round = 0; round < kRounds; round++) {
      // Background measuring off: everything is measured before the text is shown.
      {
        Engine e(cf, narrow, true);
        e.SetText(text);
        auto t0 = std::chrono::steady_clock::now();
        e.View()->MeasureAllLines(FALSE);
        auto t1 = std::chrono::steady_clock::now();
        layout = std::min(layout, Ms(t0, t1));
        lines = e.View()->MeasuredLineCount();
      }
      // Background measuring on: the text arrives and its first screen is drawn.
      {
        Engine e(cf, narrow, false);
        auto t0 = std::chrono::steady_clock::now();
        e.SetText(text);
        e.host.Draw();
        auto t1 = std::chrono::steady_clock::now();
        firstScreen = std::min(firstScreen, Ms(t0, t1));
      }
      // One repaint of a full screen.
      {
        Engine e(cf, RECT{0, 0, 1280, 800}, false);
        e.SetText(text);
        e.host.Draw();
        for (int i = 0; i < 5; i++) {
          auto t0 = std::chrono::steady_clock::now();
          e.host.Draw();
          auto t1 = std::chrono::steady_clock::now();
          repaint = std::min(repaint, Ms(t0, t1));
        }
      }
    }
    // For comparison: the same screen's lines drawn directly with ExtTextOutW (the glyphs' own cost).
    double direct = 1e9;
    {
      Engine e(cf, RECT{0, 0, 1280, 800}, false);
      e.SetText(text);
      e.host.Draw();
      CDisplayML* pdp = e.View();
      std::vector<std::u16string> shown;
      LONG y = 0, dy = 0;
      for (LONG i = 0; i < pdp->MeasuredLineCount() && y < 800; i++) {
        const CLine* li = pdp->LineAt(i);
        LONG cp = 0;
        pdp->GetLineStart(i, &cp);
        shown.push_back(text.substr(static_cast<size_t>(cp), static_cast<size_t>(li->_cch)));
        dy = li->_yHeight;
        y += dy;
      }
      HDC hdc = e.host.DC();
      HGDIOBJ old = SelectObject(hdc, CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                                  cf.szFaceName));
      for (int r = 0; r < 5; r++) {
        auto t0 = std::chrono::steady_clock::now();
        LONG yl = 0;
        for (const auto& l : shown) {
          RECT rc = {0, yl, 1280, yl + dy};
          ExtTextOutW(hdc, 0, yl, ETO_OPAQUE | ETO_CLIPPED, &rc, l.data(), static_cast<UINT>(l.size()), nullptr);
          yl += dy;
        }
        direct = std::min(direct, Ms(t0, std::chrono::steady_clock::now()));
      }
      DeleteObject(SelectObject(hdc, old));
    }
    std::printf("display: %zu characters, %ld lines at 600 px\n", text.size(), static_cast<long>(lines));
    std::printf("  layout of everything (background measuring off): %.1f ms (target < 150)\n", layout);
    std::printf("  first screen (background measuring on):          %.2f ms (target < 10)\n", firstScreen);
    std::printf("  repaint of a 1280x800 screen:                     %.2f ms (target < 4)\n", repaint);
    std::printf("  the same lines by ExtTextOutW alone:              %.2f ms\n", direct);
  }
  QuorProcessDetach();
  return 0;
}
